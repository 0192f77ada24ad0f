#pragma once
// A plain panel: a filled background in its colour and an optional border on chosen sides
// (flat lines or raised).
#include <QColor>
#include <QFrame>

namespace ui {

class Panel : public QFrame
{
    Q_OBJECT
public:
    explicit Panel(QWidget* parent = nullptr);

    void setColor(const QColor& c);
    QColor color() const { return color_; }
    // the sides the border is drawn on (none by default)
    void setBorderSides(Qt::Edges sides);
    Qt::Edges borderSides() const { return sides_; }
    // a flat border is one dark line; otherwise a light and a dark line (raised)
    void setFlatBorder(bool flat);
    bool flatBorder() const { return flat_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QColor color_;
    Qt::Edges sides_ {};
    bool flat_ = false;
};

} // namespace ui
