#pragma once
// The designer window's page canvas (bands in millimetres, select, drag, resize, arrow keys, field
// drops) and its field list, with the grid and band captions they share with the window.
#include "platform/report/model/Template.h"

#include <QDragMoveEvent>
#include <QTreeWidget>
#include <QWidget>

#include <vector>

namespace report {

class DesignerWindow;

namespace designer {

inline constexpr double kGrid = 0.5; // mm
inline constexpr double kCaption = 5; // mm above each band for its name
inline constexpr double kGap = 2; // mm between bands
inline constexpr const char* kFieldMime = "application/x-velmaro-report-field";

// a length in millimetres on the designer's grid
double snap(double mm);
// the German name of a band's kind with its own name in brackets
QString bandCaption(const Band& b);

} // namespace designer

// the page canvas of the window's design tab
class DesignCanvas : public QWidget
{
public:
    explicit DesignCanvas(DesignerWindow& w);

    double zoom = 1.0;
    double pxPerMm() const { return logicalDpiX() / 25.4 * zoom; }

    // top of each band in canvas millimetres
    std::vector<double> bandTops() const;
    QSize sizeHint() const override;
    void relayout();

protected:
    void paintEvent(QPaintEvent*) override;
    void drawComponent(QPainter& p, const Component& c, QPointF origin, double s);

    // the band under a canvas point and the point in band millimetres
    int bandAt(QPointF px, QPointF& mm) const;
    static Component* hit(const std::vector<Component*>& list, QPointF mm);
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override { e->acceptProposedAction(); }
    void dropEvent(QDropEvent* e) override;

private:
    DesignerWindow& w_;
    bool dragging_ = false, resizing_ = false, moved_ = false;
    QPointF press_;
    QRectF start_;
};

// the field list drags "pipeline\nfield"
class FieldTree : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;

protected:
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
};

} // namespace report
