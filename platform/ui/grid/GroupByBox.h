#pragma once
// The group-by box above a grid's view: a column header dragged here groups by that column
// (where it is dropped among the grouped ones); a button dragged to the headers or dropped
// into empty space outside the box ungroups it, dragged inside the box reorders the
// groups; a click turns the group's order.
#include <QPointer>
#include <QWidget>

namespace ui {

class GridView;

class GroupByBox : public QWidget
{
    Q_OBJECT
public:
    explicit GroupByBox(QWidget* parent = nullptr);
    void setView(GridView* view);
    GridView* view() const { return view_; }

    static QString hintText(); // shown while nothing is grouped
    QStringList fields() const; // the grouped fields as the buttons show them
    QRect buttonRect(int i) const;
    // the place among the grouped columns a drop at pos goes to
    int dropIndexAt(const QPoint& pos) const;
    // a column dropped at pos: grouped there (or moved there when it is grouped already)
    void dropColumn(const QString& field, const QPoint& pos);
    // the group's order turns between ascending and descending
    void toggleOrder(const QString& field);
    // the end of a button's drag: let go where nothing took it (result IgnoreAction) and
    // outside the box, it ungroups; a drag cancelled with Esc changes nothing
    void buttonDragEnded(const QString& field, Qt::DropAction result, bool cancelled, const QPoint& globalPos);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    QString captionOf(const QString& field) const;
    int buttonAt(const QPoint& pos) const;
    QPointer<GridView> view_;
    int pressed_ = -1;
    QPoint pressPos_;
    QMetaObject::Connection conn_;
};

} // namespace ui
