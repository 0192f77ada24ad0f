#pragma once
// Shows a laid-out report one page at a time: zoom (whole page, page width, percent),
// paging, the caller's gradient behind the page, pages painted when shown at the zoom's
// resolution. Clickable regions report the printed field under the mouse; mapToWidget
// lays editors over a printed value.
#include "platform/report/layout/RenderedDocument.h"

#include <QAbstractScrollArea>
#include <QBrush>
#include <QImage>

#include <functional>

namespace report {

class PreviewWidget : public QAbstractScrollArea
{
    Q_OBJECT
public:
    enum class ZoomMode { WholePage, PageWidth, Percent };
    static constexpr int kMargin = 10; // pixels around the page

    explicit PreviewWidget(QWidget* parent = nullptr);

    void setDocument(RenderedDocument doc);
    const RenderedDocument& document() const { return doc_; }

    // percent of the natural size; switches to ZoomMode::Percent
    void setZoom(int percent);
    // the zoom in effect (whole page and page width compute it from the window)
    int zoom() const;
    void setZoomMode(ZoomMode mode);
    ZoomMode zoomMode() const { return mode_; }

    int currentPage() const { return page_ + 1; } // 1-based; 0 without pages
    int pageCount() const { return doc_.pageCount(); }
    void goToPage(int page); // 1-based, clamped
    void firstPage() { goToPage(1); }
    void prevPage() { goToPage(currentPage() - 1); }
    void nextPage() { goToPage(currentPage() + 1); }
    void lastPage() { goToPage(pageCount()); }

    // the brush behind the page (the edition's gradient)
    void setBackground(const QBrush& brush);
    // which printed regions react to the mouse; none without a predicate
    void setClickable(std::function<bool(const HitRegion&)> predicate);
    // a rectangle of a page in millimetres as viewport coordinates (empty when the page is
    // not shown)
    QRect mapToWidget(int page, const QRectF& rectMm) const;

signals:
    void pageChanged(int current, int count);
    void zoomChanged(int percent);
    // Ctrl + wheel: each window decides how to zoom (its own limits)
    void ctrlWheel(int notches);
    // after the region's onClick program (if any) ran on the clicked row
    void regionClicked(const report::HitRegion& region, const QRect& widgetRect);
    // a click program that stopped with a fault (German text with program and line)
    void programFailed(const QString& text);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    double dpi() const; // device-independent pixels per inch at the zoom in effect
    double screenDpi() const;
    QSize pageSizePx() const;
    QPoint pageOrigin() const; // top-left of the page in the viewport
    void relayout();
    const HitRegion* regionAt(const QPoint& pos) const;
    void runClickProgram(const HitRegion& region);

    RenderedDocument doc_;
    int page_ = -1;
    ZoomMode mode_ = ZoomMode::WholePage;
    int percent_ = 100;
    int lastEmittedZoom_ = -1;
    QBrush background_;
    std::function<bool(const HitRegion&)> clickable_;
    mutable QImage cache_; // the current page at the current zoom
    mutable int cachedPage_ = -1;
    mutable QSize cachedSize_;
};

} // namespace report
