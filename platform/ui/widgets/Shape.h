#pragma once
#include <QColor>
#include <QWidget>

namespace ui {

// A rectangle outline (and optional fill) drawn inside the widget's bounds.
class Shape : public QWidget
{
    Q_OBJECT
public:
    explicit Shape(QWidget* parent = nullptr);
    void setPen(const QColor& color, int width);
    void setBrush(const QColor& fill); // invalid colour: no fill
    QColor penColor() const { return pen_; }
    int penWidth() const { return width_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QColor pen_ = Qt::black;
    QColor fill_;
    int width_ = 1;
};

} // namespace ui
