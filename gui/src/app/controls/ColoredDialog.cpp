/*
 * Paints the common background of dialogs, opens their help, and supplies the main splitter and
 * the base of page windows. paintEvent and RenderBackground both draw through PaintBackground, and
 * with a skin set GetControlBackground cuts its piece from that same rendering, so a child can
 * match the pixels around it. F1 and the help buttons both end in OnHelp, which works out the
 * context at that moment. A page window builds its inner child in the constructor but handles its
 * labels only when InitialUpdate brings the right hint.
 */
#include "gui/src/app/controls/ColoredDialog.h"

#include "gui/src/app/foundation/HelpService.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSplitterHandle>

namespace gui {

namespace {

constexpr uint32_t kDefaultHelpContext = 125;
constexpr uint32_t kCommandHelpBase = 0x10000;
constexpr uint32_t kDialogHelpBase = 0x20000;
constexpr uint32_t kFirstCommandContext = 0x8000;

QColor WindowColour()
{
    return QApplication::palette().color(QPalette::Base);
}

// a splitter bar filled with the bar colour, its border drawn as a dark line
class CColoredSplitterHandle : public QSplitterHandle
{
public:
    CColoredSplitterHandle(Qt::Orientation o, CColoredSplitterWnd* parent)
        : QSplitterHandle(o, parent)
        , owner_(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), owner_->barColour());
        if (owner_->borderWidth() > 0) {
            p.setPen(owner_->borderColour());
            // A horizontal splitter sets its panes side by side, so its bar stands upright and the
            // border runs down the left and right edges.
            if (orientation() == Qt::Horizontal) {
                p.drawLine(0, 0, 0, height() - 1);
                p.drawLine(width() - 1, 0, width() - 1, height() - 1);
            } else {
                p.drawLine(0, 0, width() - 1, 0);
                p.drawLine(0, height() - 1, width() - 1, height() - 1);
            }
        }
    }

private:
    // Not owned; the splitter is also the Qt parent of the handle and so outlives it.
    CColoredSplitterWnd* owner_;
};

} // namespace

// ---- coloured dialog

CColoredDialog::CColoredDialog(uint32_t templateId, uint32_t style, QWidget* parent)
    : QDialog(parent)
    , templateId_(templateId)
    , style_(style)
    , background_(246, 249, 252)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void CColoredDialog::SetBackgroundColour(const QColor& colour)
{
    // Without a skin PaintBackground takes its flat branch even if the SkinBitmap bit is set, and
    // GetControlBackground answers with the colour.
    skin_ = QPixmap();
    background_ = colour;
    update();
}

void CColoredDialog::SetSkinBitmap(const QPixmap& bitmap)
{
    skin_ = bitmap;
    update();
}

uint32_t CColoredDialog::HelpContext() const
{
    // With no context set the result is 125 + 0x20000 = 0x2007D; a context of 0x8003 gives
    // 0x18003.
    uint32_t context = helpContext_ != 0 ? helpContext_ : kDefaultHelpContext;
    return context + (context < kFirstCommandContext ? kDialogHelpBase : kCommandHelpBase);
}

void CColoredDialog::OnHelp()
{
    HelpService::Open(HelpContext());
}

void CColoredDialog::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F1 && !(e->modifiers() & Qt::ShiftModifier)) {
        OnHelp();
        return;
    }
    QDialog::keyPressEvent(e);
}

void CColoredDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // the help buttons of the dialog open its help
    for (QDialogButtonBox* box : findChildren<QDialogButtonBox*>()) {
        // A dialog can be shown many times. The property marks boxes already connected, since a
        // second connection would open the help twice per click; boxes added between two shows are
        // still picked up.
        if (box->property("helpConnected").toBool())
            continue;
        box->setProperty("helpConnected", true);
        connect(box, &QDialogButtonBox::helpRequested, this, &CColoredDialog::OnHelp);
    }
}

void CColoredDialog::PaintBackground(QPainter& p, const QSize& size) const
{
    const int W = size.width();
    const int H = size.height();
    const int w = skin_.width();
    const int h = skin_.height();
    if ((style_ & SkinBitmap) && w > 0 && h > 0) {
        // the skin in nine parts: fixed corners, stretched edges and centre
        constexpr int x0 = 0, y0 = 0;
        // For a 100 x 120 skin on a 400 x 300 dialog the right column starts at 400 - 100 + 47 =
        // 347 and is 53 wide, the bottom row starts at 300 - 120 + 80 = 260 and is 40 high. The
        // centre then spans 45 to 347 and 50 to 260, so the nine parts meet without gaps.
        p.drawPixmap(QRect(x0, y0, 45, 50), skin_, QRect(0, 0, 45, 50));
        p.drawPixmap(QRect(x0 + W - w + 47, y0, w - 47, 50), skin_, QRect(47, 0, w - 47, 50));
        p.drawPixmap(QRect(x0, y0 + H - h + 80, 45, h - 80), skin_, QRect(0, 80, 45, h - 80));
        p.drawPixmap(QRect(x0 + W - w + 47, y0 + H - h + 80, w - 47, h - 80), skin_, QRect(47, 80, w - 47, h - 80));
        p.drawPixmap(QRect(x0 + 45, y0, W - w + 2, 50), skin_, QRect(45, 0, 2, 50));
        p.drawPixmap(QRect(x0, y0 + 50, 45, H - h + 30), skin_, QRect(0, 50, 45, 30));
        p.drawPixmap(QRect(x0 + 45, y0 + 50, W - w + 2, H - h + 30), skin_, QRect(45, 50, 2, 30));
        p.drawPixmap(QRect(x0 + W - w + 47, y0 + 50, w - 47, H - h + 30), skin_, QRect(47, 50, w - 47, 30));
        p.drawPixmap(QRect(x0 + 45, y0 + H - h + 80, W - w + 2, h - 80), skin_, QRect(45, 80, 2, h - 80));
        return;
    }
    const QColor window = WindowColour();
    p.fillRect(QRect(0, 0, W, H), window);
    // background_ shows only as the panel; a plain dialog, or one whose colour equals the window
    // colour, stays a single flat fill.
    if ((style_ & RoundedPanel) && background_ != window) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(background_);
        p.setPen(QPen(QApplication::palette().color(QPalette::Dark), 1));
        // The half-pixel offsets centre the one-pixel pen on whole pixels, which keeps the
        // straight edges sharp under antialiasing. The panel ends 44.5 pixels above the bottom
        // edge.
        p.drawRoundedRect(QRectF(10.5, 10.5, W - 21, H - 55), 5, 5);
    }
}

QPixmap CColoredDialog::RenderBackground() const
{
    QPixmap pixmap(size());
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    PaintBackground(p, size());
    return pixmap;
}

void CColoredDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintBackground(p, size());
}

void CColoredDialog::GetControlBackground(QWidget* control, ControlBackground* target) const
{
    if (!target)
        return;
    // Only one field of the target is written, here the colour and below the bitmap. Callers
    // should pass a fresh structure and test the bitmap first, as CGroupBoxEx does.
    if (skin_.isNull() || !control) {
        target->colour = background_;
        return;
    }
    // mapTo needs the control to be a descendant of this dialog. The whole background is rendered
    // for each call, so the cost grows with the dialog and not with the control.
    const QRect r(control->mapTo(this, QPoint(0, 0)), control->size());
    target->bitmap = RenderBackground().copy(r);
}

// ---- splitter

CColoredSplitterWnd::CColoredSplitterWnd(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent)
{
    setHandleWidth(6);
    setChildrenCollapsible(false);
}

QSplitterHandle* CColoredSplitterWnd::createHandle()
{
    // The base class calls this whenever it needs a bar and takes the handle over as its child.
    return new CColoredSplitterHandle(orientation(), this);
}

// ---- inner window of a page view

CImageOperationWnd::CImageOperationWnd(InnerFactory inner, const QColor& background, QWidget* parent)
    : QWidget(parent)
    , background_(background)
{
    if (inner) {
        // The factory gets this window as parent, so Qt deletes the child with it. It runs before
        // any derived constructor body, and it may return null.
        inner_ = inner(this);
        if (inner_) {
            inner_->setProperty("controlId", kInnerWindowId);
            inner_->show();
        }
    }
}

QColor CImageOperationWnd::BackgroundColour() const
{
    // The palette is read on each call, so a window without its own colour follows palette
    // changes.
    return background_.isValid() ? background_ : WindowColour();
}

bool CImageOperationWnd::InitialUpdate(int hint)
{
    if (hint != kInitialUpdateHint)
        return false;
    OnInitialUpdate();
    return true;
}

void CImageOperationWnd::OnInitialUpdate()
{
    // the static texts of the layout are drawn by the window, not shown as controls
    for (QLabel* label : findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        label->hide();
        int flags = 0;
        if (label->textFormat() == Qt::PlainText)
            flags |= Qt::TextHideMnemonic;
        const Qt::Alignment a = label->alignment();
        if (a & Qt::AlignHCenter)
            flags |= Qt::AlignHCenter;
        else if (a & Qt::AlignRight)
            flags |= Qt::AlignRight;
        flags |= label->wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine;
        // A label not recorded here makes StaticTextFlags return -1. Running the update again just
        // overwrites the same entries.
        statics_.insert(label, flags);
    }
}

void CImageOperationWnd::DrawBackground(QPainter& p)
{
    p.fillRect(rect(), BackgroundColour());
}

void CImageOperationWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    DrawBackground(p);
}

void CImageOperationWnd::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (inner_)
        inner_->setGeometry(0, 0, width(), height());
}

} // namespace gui
