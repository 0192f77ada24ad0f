#pragma once
// A numbered list of pictures of one size (the icons of actions, menus and side bars).
// Another list can be appended; a greyed copy serves disabled looks. `symbol` paints the
// program's own icons: a letter on a rounded square in a colour.
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QSize>

namespace ui {

class ImageList : public QObject
{
    Q_OBJECT
public:
    explicit ImageList(QSize size, QObject* parent = nullptr);

    QSize size() const { return size_; }
    int count() const { return static_cast<int>(pictures_.size()); }
    // adds a picture scaled to the list's size; returns its index
    int add(const QPixmap& picture);
    int add(const QIcon& icon);
    // appends every picture of another list (scaled to this size); returns the first new index
    int append(const ImageList& other);
    void clear() { pictures_.clear(); }
    // the picture at index, or a null picture for an index outside the list
    QPixmap picture(int index) const;
    QIcon icon(int index) const;
    // a grey-scale copy of the list
    void fillGrey(const ImageList& from);

    static QPixmap symbol(const QString& letters, const QColor& color, QSize size);
    static QPixmap greyed(const QPixmap& picture);

private:
    QSize size_;
    QList<QPixmap> pictures_;
};

} // namespace ui
