/*
 * Shows one page of a rendered document at a time, with zooming, scrolling and clickable regions.
 * The zoom, fixed or fitted to the viewport, gives a resolution from which page size, page origin,
 * region rectangles and the cached page image are all derived, so painting and hit testing agree.
 * Changes of document, zoom or widget size go through relayout(), which sets the scroll ranges and
 * reports a new zoom. A click on a region first runs the region's script program against the
 * rendered rows and is then passed on as a signal.
 */
#include "platform/report/widgets/PreviewWidget.h"

#include "platform/report/layout/PagePainter.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace report {

namespace {
constexpr int kWheelSteps = 100; // the plain wheel scrolls 1/100 of the range per notch
constexpr int kMinPercent = 5;
constexpr int kMaxPercent = 1000;
} // namespace

PreviewWidget::PreviewWidget(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    QLinearGradient g(0, 0, 0, 1);
    // Lets the gradient run from 0 to 1 over the filled area, whatever the viewport's height.
    g.setCoordinateMode(QGradient::ObjectBoundingMode);
    g.setColorAt(0, QColor(0xB0, 0xB8, 0xC8));
    g.setColorAt(1, QColor(0x70, 0x78, 0x88));
    background_ = QBrush(g);
    // Without tracking, move events arrive only while a button is held, and the hand cursor would
    // not appear on hovering.
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

void PreviewWidget::setDocument(RenderedDocument doc)
{
    doc_ = std::move(doc);
    // The new document may have the same page index and pixel size as the old one, so the cache
    // must be dropped explicitly or the old image would stay.
    cachedPage_ = -1;
    // page_ counts from 0, with -1 for an empty document; goToPage() counts from 1.
    page_ = doc_.pages.empty() ? -1 : 0;
    relayout();
    emit pageChanged(currentPage(), pageCount());
}

double PreviewWidget::screenDpi() const
{
    return logicalDpiX() > 0 ? logicalDpiX() : 96.0;
}

double PreviewWidget::dpi() const
{
    return screenDpi() * zoom() / 100.0;
}

int PreviewWidget::zoom() const
{
    // An empty document has no page to fit, so the fixed percentage is used.
    if (mode_ == ZoomMode::Percent || doc_.pages.empty())
        return percent_;
    const QSizeF mm = doc_.page.pageSize();
    const QSize vp = viewport()->size();
    const double pxPerMmAt100 = screenDpi() / 25.4;
    const double byWidth = (vp.width() - 2 * kMargin) / (mm.width() * pxPerMmAt100);
    const double byHeight = (vp.height() - 2 * kMargin) / (mm.height() * pxPerMmAt100);
    const double f = mode_ == ZoomMode::PageWidth ? byWidth : std::min(byWidth, byHeight);
    // Rounded down so that the fitted page does not outgrow its space. At 96 dpi a page 210 mm
    // wide takes about 794 pixels; with 600 pixels left between the margins the factor is 0.756,
    // giving 75 percent.
    return std::clamp(int(std::floor(f * 100)), kMinPercent, kMaxPercent);
}

void PreviewWidget::setZoom(int percent)
{
    percent_ = std::clamp(percent, kMinPercent, kMaxPercent);
    mode_ = ZoomMode::Percent;
    relayout();
}

void PreviewWidget::setZoomMode(ZoomMode mode)
{
    // Freezes the zoom in effect, so leaving a fitted mode does not make the page jump. It must be
    // read before mode_ changes, as zoom() depends on the mode.
    if (mode == ZoomMode::Percent)
        percent_ = zoom();
    mode_ = mode;
    relayout();
}

void PreviewWidget::goToPage(int page)
{
    if (doc_.pages.empty())
        return;
    // Out-of-range numbers go to the nearest end: in a document of 10 pages, 0 shows the first and
    // 12 the last. Asking for the page already shown emits nothing.
    const int p = std::clamp(page, 1, pageCount()) - 1;
    if (p == page_)
        return;
    page_ = p;
    verticalScrollBar()->setValue(0);
    viewport()->update();
    emit pageChanged(currentPage(), pageCount());
}

void PreviewWidget::setBackground(const QBrush& brush)
{
    background_ = brush;
    viewport()->update();
}

void PreviewWidget::setClickable(std::function<bool(const HitRegion&)> predicate)
{
    clickable_ = std::move(predicate);
}

QSize PreviewWidget::pageSizePx() const
{
    const QSizeF mm = doc_.page.pageSize();
    const double s = dpi() / 25.4;
    return QSize(qRound(mm.width() * s), qRound(mm.height() * s));
}

QPoint PreviewWidget::pageOrigin() const
{
    const QSize page = pageSizePx();
    const QSize vp = viewport()->size();
    // Each axis is decided separately: centred when page and margins fit, otherwise shifted by the
    // scroll bar. A page 794 pixels wide in a viewport of 1000 starts at 103 if the margins fit.
    const int x = page.width() + 2 * kMargin <= vp.width() ? (vp.width() - page.width()) / 2
                                                           : kMargin - horizontalScrollBar()->value();
    const int y = page.height() + 2 * kMargin <= vp.height() ? (vp.height() - page.height()) / 2
                                                             : kMargin - verticalScrollBar()->value();
    return { x, y };
}

void PreviewWidget::relayout()
{
    const QSize page = pageSizePx();
    const QSize vp = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, page.width() + 2 * kMargin - vp.width()));
    verticalScrollBar()->setRange(0, std::max(0, page.height() + 2 * kMargin - vp.height()));
    horizontalScrollBar()->setPageStep(vp.width());
    verticalScrollBar()->setPageStep(vp.height());
    const int z = zoom();
    if (z != lastEmittedZoom_) {
        // Stored before the signal, so that a slot which sets the same zoom again does not set off
        // another one.
        lastEmittedZoom_ = z;
        emit zoomChanged(z);
    }
    viewport()->update();
}

QRect PreviewWidget::mapToWidget(int page, const QRectF& rectMm) const
{
    // Only the page shown has a place in the widget; for others the result is an empty rectangle,
    // which contains no point.
    if (page != page_)
        return QRect();
    const double s = dpi() / 25.4;
    const QPoint o = pageOrigin();
    return QRectF(o.x() + rectMm.x() * s, o.y() + rectMm.y() * s, rectMm.width() * s, rectMm.height() * s)
        .toAlignedRect();
}

void PreviewWidget::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), background_);
    if (page_ < 0)
        return;
    const QSize size = pageSizePx();
    const qreal ratio = devicePixelRatioF();
    // The size stands for the zoom here, so scrolling reuses the image while a new page or size
    // renders it again.
    if (cachedPage_ != page_ || cachedSize_ != size) {
        // painted lazily: only the page shown, at the resolution of the zoom
        cache_ = QImage(size * ratio, QImage::Format_RGB32);
        // The image has physical pixels but is drawn on in logical ones: at ratio 2 a page of 794
        // by 1123 gets 1588 by 2246 pixels and stays sharp.
        cache_.setDevicePixelRatio(ratio);
        cache_.fill(Qt::white);
        QPainter ip(&cache_);
        PagePainter::paint(doc_, page_, ip, dpi(), Target::Screen);
        cachedPage_ = page_;
        cachedSize_ = size;
    }
    const QPoint o = pageOrigin();
    p.fillRect(QRect(o + QPoint(4, 4), size), QColor(0, 0, 0, 90)); // shadow
    p.drawImage(o, cache_);
    p.setPen(QColor(0x40, 0x40, 0x40));
    // A one-pixel pen draws one pixel beyond the rectangle's width and height, so the frame is
    // reduced to end on the page's edge.
    p.drawRect(QRect(o, size).adjusted(0, 0, -1, -1));
}

void PreviewWidget::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    relayout();
}

void PreviewWidget::scrollContentsBy(int, int)
{
    viewport()->update();
}

void PreviewWidget::wheelEvent(QWheelEvent* e)
{
    const int notches = e->angleDelta().y() / 120;
    if (e->modifiers() & Qt::ControlModifier) {
        // Only reported; the zoom changes if the receiver sets it.
        if (notches != 0)
            emit ctrlWheel(notches);
        e->accept();
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    // At least one pixel, since a range below 100 would otherwise give a step of 0 and the wheel
    // would do nothing.
    const int step = std::max(1, (bar->maximum() - bar->minimum()) / kWheelSteps);
    bar->setValue(bar->value() - notches * step);
    e->accept();
}

const HitRegion* PreviewWidget::regionAt(const QPoint& pos) const
{
    // Without a predicate nothing is clickable. The pointer returned leads into doc_ and is valid
    // only until the document is replaced.
    if (!clickable_ || page_ < 0)
        return nullptr;
    // the innermost (last printed) region wins
    for (auto it = doc_.regions.rbegin(); it != doc_.regions.rend(); ++it)
        if (it->page == page_ && mapToWidget(page_, it->rectMm).contains(pos) && clickable_(*it))
            return &*it;
    return nullptr;
}

namespace {
// what a click program sees: the rows of the render, the clicked row of its pipeline
// (the first row of any other); property changes have no printed instance left to change
class ClickContext : public script::Context
{
public:
    // Keeps references only, so document and region must outlive the context; it is used just for
    // the duration of one run.
    ClickContext(const RenderedDocument& doc, const HitRegion& r)
        : doc_(doc)
        , r_(r)
    {
    }
    std::optional<QVariant> field(const QString& pipeline, const QString& field) override
    {
        // Row sets are keyed by upper-case pipeline names. An unknown pipeline or field gives no
        // value at all, which is distinct from a field whose value is null.
        const auto it = doc_.rowSets.find(pipeline.toUpper());
        if (it == doc_.rowSets.end())
            return std::nullopt;
        const RowSet& rs = *it->second;
        const int f = rs.fieldIndex(field);
        if (f < 0)
            return std::nullopt;
        const int row = rs.name.compare(r_.pipeline, Qt::CaseInsensitive) == 0 ? r_.setRow : 0;
        return rs.value(row, f);
    }
    std::optional<QVariant> variable(const QString& name) override
    {
        if (name.compare(QLatin1String("Line"), Qt::CaseInsensitive) == 0)
            return qlonglong(r_.setRow + 1);
        if (name.compare(QLatin1String("Page"), Qt::CaseInsensitive) == 0)
            return qlonglong(doc_.pages[size_t(r_.page)].number);
        if (name.compare(QLatin1String("PageCount"), Qt::CaseInsensitive) == 0)
            return qlonglong(doc_.pages[size_t(r_.page)].count);
        return std::nullopt;
    }
    bool setProperty(const QString&, const QString&, const QVariant&) override { return true; }

private:
    const RenderedDocument& doc_;
    const HitRegion& r_;
};
} // namespace

void PreviewWidget::runClickProgram(const HitRegion& region)
{
    if (region.onClick.isEmpty())
        return;
    const auto it = doc_.clickPrograms.find(region.onClick.toUpper());
    if (it == doc_.clickPrograms.end())
        return;
    ClickContext context(doc_, region);
    try {
        script::run(it->second, context);
    } catch (const Error& e) {
        // A failing program ends here as a signal, so the click is still reported by
        // mousePressEvent().
        emit programFailed(e.text());
    }
}

void PreviewWidget::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        if (const HitRegion* r = regionAt(e->position().toPoint())) {
            // A copy, because slots run during the click may set a new document, which would leave
            // the pointer dangling.
            const HitRegion copy = *r;
            runClickProgram(copy);
            emit regionClicked(copy, mapToWidget(page_, copy.rectMm));
            return;
        }
    QAbstractScrollArea::mousePressEvent(e);
}

void PreviewWidget::mouseMoveEvent(QMouseEvent* e)
{
    // Uses the same test as a click, so the hand appears exactly where a press would hit a region.
    viewport()->setCursor(regionAt(e->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QAbstractScrollArea::mouseMoveEvent(e);
}

void PreviewWidget::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_PageDown:
        nextPage();
        break;
    case Qt::Key_PageUp:
        prevPage();
        break;
    case Qt::Key_Home:
        // Home and End turn pages only together with Ctrl; alone they are consumed without effect.
        if (e->modifiers() & Qt::ControlModifier)
            firstPage();
        break;
    case Qt::Key_End:
        if (e->modifiers() & Qt::ControlModifier)
            lastPage();
        break;
    default:
        QAbstractScrollArea::keyPressEvent(e);
    }
}

} // namespace report
