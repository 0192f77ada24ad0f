/*
 * Holds the self-drawn controls: edit, group box, label, tab rows, entry tree and tool-bar fields.
 * Default colours come from KitColour, and the group box takes its background from the nearest
 * CColoredDialog above it. The tree keeps icon and description of its entries in a side table that
 * its painting, width measuring and hover tracking all consult, so an entry needs
 * SetItemProperties before it appears. The tree reports through notify, and the tool-bar controls
 * through command with an id.
 */
#include "gui/src/app/controls/CustomControls.h"

#include "gui/src/app/controls/ColoredDialog.h"
#include "gui/src/app/resources/ResourceLibrary.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionTab>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>

namespace gui {

namespace {
// Shared by ContentWidth and CTreeCtrlEx::paintEvent, so the measured width follows the painted
// one.
constexpr int kEntryIconSize = 48;
} // namespace

// Maps an index to a role of the current application palette. The window colour is the Base role,
// the one text fields use, while an unknown index gets the Window role. Controls that store the
// result in their constructor keep it when the palette changes later.
QColor KitColour(int index)
{
    const QPalette p = QApplication::palette();
    switch (index) {
    case kColourActiveCaption:
        return p.color(QPalette::Active, QPalette::Highlight);
    case kColourWindow:
        return p.color(QPalette::Base);
    case kColourWindowText:
        return p.color(QPalette::Text);
    case kColourActiveBorder:
        return p.color(QPalette::Mid);
    default:
        return p.color(QPalette::Window);
    }
}

// ---- edit

CEditEx::CEditEx(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MeasureLineHeight();
    connect(this, &QPlainTextEdit::textChanged, this, &CEditEx::UpdateScrollBar);
    // after a vertical scroll the whole control is repainted
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
}

void CEditEx::MeasureLineHeight()
{
    // Kept in a field because UpdateScrollBar needs it on every text change; changeEvent measures
    // again when the font changes.
    lineHeight_ = QFontMetrics(font()).lineSpacing();
}

int CEditEx::LineCount() const
{
    int lines = 0;
    // Counts lines as displayed, not paragraphs: two short paragraphs and one wrapped into four
    // rows give 1 + 1 + 4 = 6. A block that is not laid out yet counts as one.
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        lines += b.layout() && b.layout()->lineCount() > 0 ? b.layout()->lineCount() : 1;
    return lines;
}

void CEditEx::AppendText(const QString& text)
{
    // The visible cursor moves to the end, so a selection made by the user is lost. The text joins
    // the last line directly; callers supply their own line breaks.
    QTextCursor c = textCursor();
    c.movePosition(QTextCursor::End);
    setTextCursor(c);
    ensureCursorVisible();
    c.insertText(text);
    // insertText moved only the local copy of the cursor; setting it again lets the view scroll to
    // the new end.
    setTextCursor(c);
    ensureCursorVisible();
    UpdateScrollBar();
}

void CEditEx::UpdateScrollBar()
{
    const int client = viewport()->height();
    // With a line height of 16 and a viewport of 100, six lines (96) fit and a seventh (112)
    // brings the bar up.
    const bool needed = LineCount() * lineHeight_ > client;
    setVerticalScrollBarPolicy(needed ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void CEditEx::resizeEvent(QResizeEvent* e)
{
    QPlainTextEdit::resizeEvent(e);
    UpdateScrollBar();
}

void CEditEx::changeEvent(QEvent* e)
{
    QPlainTextEdit::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        // The height must be measured first, because UpdateScrollBar multiplies by it.
        MeasureLineHeight();
        UpdateScrollBar();
    }
}

// ---- group box

CGroupBoxEx::CGroupBoxEx(const QString& title, QWidget* parent)
    : QGroupBox(title, parent)
{
}

void CGroupBoxEx::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // the background is what the dialog paints under the box
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        // Parents are searched upwards because the box may sit inside plain container widgets.
        // Without a coloured dialog above it, the box paints no background at all.
        if (auto* dialog = qobject_cast<CColoredDialog*>(w)) {
            CColoredDialog::ControlBackground under;
            dialog->GetControlBackground(this, &under);
            if (!under.bitmap.isNull())
                p.drawPixmap(0, 0, under.bitmap);
            else if (under.colour.isValid())
                p.fillRect(rect(), under.colour);
            break;
        }
    }
    const QRect r = rect().adjusted(0, 0, -1, -1);
    const QFontMetrics fm(font());
    const QString caption = title().isEmpty() ? QString() : QStringLiteral(" %1 ").arg(title());
    const int captionWidth = caption.isEmpty() ? 0 : fm.horizontalAdvance(caption);
    const int captionHeight = fm.height();
    // The upper frame line runs through the middle of the caption, so a font height of 16 puts it
    // 8 pixels down.
    const int top = r.top() + captionHeight / 2;
    constexpr int kCut = 3; // corners cut by a three-step diagonal
    p.setPen(KitColour(kColourActiveBorder));
    QPolygon frame;
    // The line starts right of the caption, runs clockwise and stops 10 pixels from the left edge,
    // which leaves a gap as wide as the caption. Without a title the width is 0, both ends meet
    // and the frame is closed.
    frame << QPoint(r.left() + 10 + captionWidth, top) << QPoint(r.right() - kCut, top) << QPoint(r.right(), top + kCut)
          << QPoint(r.right(), r.bottom() - kCut) << QPoint(r.right() - kCut, r.bottom())
          << QPoint(r.left() + kCut, r.bottom()) << QPoint(r.left(), r.bottom() - kCut) << QPoint(r.left(), top + kCut)
          << QPoint(r.left() + kCut, top) << QPoint(r.left() + 10, top);
    p.drawPolyline(frame);
    if (!caption.isEmpty()) {
        p.setPen(KitColour(kColourActiveCaption));
        p.drawText(QRect(r.left() + 10, r.top(), captionWidth, captionHeight),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, caption);
    }
}

// ---- static text

CStaticEx::CStaticEx(const QString& text, QWidget* parent)
    : QLabel(text, parent)
    , textColour_(KitColour(kColourWindowText))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    SetTextColour(textColour_);
}

void CStaticEx::SetFontWeight(int weight, int height)
{
    QFont f = QApplication::font();
    // A weight of 0 or less returns to the application font and ignores the height. Otherwise the
    // present font is altered, so its family and other traits stay.
    if (weight > 0) {
        f = font();
        // the Windows weights and Qt's are the same scale (400 normal, 700 bold)
        f.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
        // The sign of the height is dropped, so -12 and 12 both give 12 pixels; 0 keeps the size.
        if (height != 0)
            f.setPixelSize(std::abs(height));
    }
    setFont(f);
    if (isVisible())
        update();
}

void CStaticEx::SetTextColour(const QColor& colour)
{
    textColour_ = colour;
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, colour);
    setPalette(pal);
}

void CStaticEx::SetText(const QString& text)
{
    // A hidden label must leave here, since the show() below would reveal it.
    if (!isVisible()) {
        setText(text);
        return;
    }
    // Hiding makes the parent repaint the area, which the label needs because it fills no
    // background of its own.
    hide();
    setText(text);
    show();
}

// ---- tab row

CTabCtrlEx::CTabCtrlEx(QWidget* parent)
    : QTabBar(parent)
    , background_(KitColour(kColourWindow))
{
    setDrawBase(false);
    setExpanding(false);
}

void CTabCtrlEx::SetBackgroundColour(const QColor& colour)
{
    background_ = colour;
    update();
}

// Replaces the painting of QTabBar completely, so style sheets and the platform style have no
// effect on the look of the tabs. Only the geometry still comes from tabRect.
void CTabCtrlEx::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), background_);
    const QColor face = KitColour(kColourWindow);
    for (int i = 0; i < count(); ++i) {
        QRect r = tabRect(i);
        const QString text = tabText(i).left(254);
        const bool selected = i == currentIndex();
        QRect textRect = r;
        if (selected) {
            p.fillRect(r, face);
        } else {
            // Tabs that are not selected start two pixels lower, which makes the selected one
            // stand out.
            r.setTop(r.top() + 2);
            p.fillRect(r, face);
            textRect = r;
        }
        // a thin outline so the tabs stand apart on the window colour
        p.setPen(KitColour(kColourActiveBorder));
        // Left, top and right only: the open lower edge lets a tab run into the page below.
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topRight(), r.bottomRight());
        int x = textRect.left() + 6;
        const QIcon icon = tabIcon(i);
        if (!icon.isNull()) {
            const int y = textRect.top() + (textRect.height() - 16) / 2;
            icon.paint(&p, QRect(x, y, 16, 16));
            // 16 pixels of icon and a gap of 4.
            x += 20;
        }
        QFont f = font();
        f.setBold(selected);
        p.setFont(f);
        p.setPen(KitColour(kColourWindowText));
        // In a row 30 high an unselected tab has 28 left, and its text area 25, so the
        // bottom-aligned text ends 3 pixels above the lower edge.
        const QRect tr(x, textRect.top(), textRect.right() - x - 4, textRect.height() - (selected ? 0 : 3));
        p.drawText(tr, Qt::AlignHCenter | (selected ? Qt::AlignVCenter : Qt::AlignBottom) | Qt::TextSingleLine, text);
    }
}

// ---- tree as a list of large entries

CTreeCtrlEx::CTreeCtrlEx(QWidget* parent)
    : QTreeWidget(parent)
    , background_(KitColour(kColourWindow))
    , textColour_(KitColour(kColourWindowText))
{
    setHeaderHidden(true);
    setRootIsDecorated(false);
    // Without tracking, move events arrive only while a button is held, and entries would not turn
    // hot under the pointer.
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFocusPolicy(Qt::StrongFocus);
}

void CTreeCtrlEx::SetItemProperties(QTreeWidgetItem* item, const QIcon& icon, uint32_t textId)
{
    SetItemProperties(item, icon, textId != 0 ? MakeResString(textId) : QString());
}

void CTreeCtrlEx::SetItemProperties(QTreeWidgetItem* item, const QIcon& icon, const QString& text)
{
    if (!item)
        return;
    // Setting an item again replaces its earlier icon and text.
    properties_.insert(item, _TREEITEM_PROPERTIES { icon, text });
    // Covers entries added after SetItemHeight, which only reaches those present when it is
    // called.
    if (itemHeight_ > 0)
        item->setSizeHint(0, QSize(0, itemHeight_));
    viewport()->update();
}

// Gives the width that shows each label on one line. Labels are measured in bold, the wider case,
// so the result does not depend on which entry is bold at the moment. A widest text of 120 gives
// 48 + 15 + 120 + 16 = 199; a tree without text gives 0.
int CTreeCtrlEx::ContentWidth() const
{
    constexpr int kTextGap = 12 + 3; // icon to text, as painted
    constexpr int kRightMargin = 16;
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics normal(font()), strong(bold);
    int widest = 0;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        widest = std::max(widest, strong.horizontalAdvance(item->text(0).left(260)));
        if (const _TREEITEM_PROPERTIES* props = ItemProperties(item))
            widest = std::max(widest, normal.horizontalAdvance(props->text));
    }
    return widest > 0 ? kEntryIconSize + kTextGap + widest + kRightMargin : 0;
}

const _TREEITEM_PROPERTIES* CTreeCtrlEx::ItemProperties(QTreeWidgetItem* item) const
{
    auto it = properties_.constFind(item);
    // The pointer leads into the table, so use it before the next SetItemProperties call, which
    // may move the entries.
    return it == properties_.cend() ? nullptr : &it.value();
}

bool CTreeCtrlEx::SetWatermark(const QPixmap& bitmap)
{
    if (bitmap.isNull()) {
        watermark_ = QPixmap();
        viewport()->update();
        return true;
    }
    // The margins must leave at least one pixel each way, so left 20 and right 0 refuse a bitmap
    // 20 wide. A refused bitmap leaves the old one in place. The check uses the margins held now,
    // so call SetMargins first.
    if (marginLeft_ + marginRight_ >= bitmap.width() || marginTop_ + marginBottom_ >= bitmap.height())
        return false;
    watermark_ = bitmap;
    viewport()->update();
    return true;
}

void CTreeCtrlEx::SetMargins(int left, int top, int right, int bottom)
{
    marginLeft_ = left;
    marginTop_ = top;
    marginRight_ = right;
    marginBottom_ = bottom;
    viewport()->update();
}

void CTreeCtrlEx::SetItemHeight(int height)
{
    itemHeight_ = height;
    for (int i = 0; i < topLevelItemCount(); ++i)
        topLevelItem(i)->setSizeHint(0, QSize(0, height));
    // Changed size hints alone do not move the rows that are already laid out.
    doItemsLayout();
}

void CTreeCtrlEx::SetBackgroundColour(const QColor& colour)
{
    background_ = colour;
    viewport()->update();
}

// Draws everything itself without calling the base class, so top-level entries lacking properties,
// and child items, stay invisible even though they exist in the tree.
void CTreeCtrlEx::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    const QRect area = viewport()->rect();
    // the background: a colour, or the watermark in the bottom-right corner with its
    // margins stretched over the rest
    p.fillRect(area, background_);
    if (!watermark_.isNull()) {
        // A 200 x 150 bitmap with margins left 20 and top 30 has an inner part of 180 x 120. In a
        // 500 x 400 viewport it lands at (320, 280).
        const QRect inner(marginLeft_, marginTop_, watermark_.width() - marginLeft_ - marginRight_,
            watermark_.height() - marginTop_ - marginBottom_);
        const QRect target(
            area.right() + 1 - inner.width(), area.bottom() + 1 - inner.height(), inner.width(), inner.height());
        p.drawPixmap(target, watermark_, inner);
        // Stretches the left margin strip across the space beside the picture, in the example from
        // 20 to 320 pixels. This happens only when the picture touches the right edge; the next
        // step does the same upwards, and the top-left corner keeps the plain colour.
        if (marginRight_ == 0 && marginLeft_ > 0)
            p.drawPixmap(QRect(0, target.top(), target.left(), target.height()), watermark_,
                QRect(0, marginTop_, marginLeft_, inner.height()));
        if (marginBottom_ == 0 && marginTop_ > 0)
            p.drawPixmap(QRect(target.left(), 0, target.width(), target.top()), watermark_,
                QRect(marginLeft_, 0, inner.width(), marginTop_));
    }

    // the entries that have properties
    QFont normal = font();
    QFont underlined = normal;
    underlined.setUnderline(true);
    QFont bold = normal;
    bold.setBold(true);
    QFont boldUnderlined = bold;
    boldUnderlined.setUnderline(true);
    int textLeft = -1;
    p.setPen(textColour_);
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        const _TREEITEM_PROPERTIES* props = ItemProperties(item);
        const QRect row = visualItemRect(item);
        if (!props || row.isEmpty() || !row.intersects(area))
            continue;
        const int middle = row.top() + row.height() / 2;
        const int edge = row.left() + kEntryIconSize + 12;
        // The leftmost edge met so far serves all rows, which lines their texts up in one column.
        if (textLeft < 0 || edge < textLeft)
            textLeft = edge;
        if (!props->icon.isNull())
            props->icon.paint(&p, QRect(row.left(), middle - kEntryIconSize / 2, kEntryIconSize, kEntryIconSize));
        const bool hot = item == hot_;
        const bool isBold = item->font(0).bold();
        p.setFont(isBold ? (hot ? boldUnderlined : bold) : (hot ? underlined : normal));
        const QFontMetrics fm(p.font());
        // The label sits on the row's middle and the description hangs below it, with 2 pixels of
        // space on each side. The offset of 3 completes the gap of 15 counted in ContentWidth.
        p.drawText(QRect(textLeft + 3, middle - 2 - fm.height(), row.right() - textLeft - 3, fm.height()),
            Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, item->text(0).left(260));
        if (!props->text.isEmpty()) {
            p.setFont(normal);
            p.drawText(QRect(textLeft + 3, middle + 2, row.right() - textLeft - 3, row.bottom() - middle - 2),
                Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, props->text);
        }
        if (item == currentItem()) {
            // the caret: a small triangle at the left of the row's middle
            QPolygon caret;
            caret << QPoint(row.left(), middle - 3) << QPoint(row.left() + 3, middle) << QPoint(row.left(), middle + 3);
            p.setBrush(textColour_);
            p.drawPolygon(caret);
            p.setBrush(Qt::NoBrush);
        }
    }
}

void CTreeCtrlEx::SetHot(QTreeWidgetItem* item)
{
    // Mouse moves arrive in quick succession; leaving here limits repaints and notifications to
    // real changes.
    if (item == hot_)
        return;
    hot_ = item;
    viewport()->update();
    emit notify(kNotifyHotItemChanged);
}

void CTreeCtrlEx::mouseMoveEvent(QMouseEvent* e)
{
    QTreeWidget::mouseMoveEvent(e);
    QTreeWidgetItem* item = itemAt(e->position().toPoint());
    // Entries without properties are not painted, so they must not turn hot either.
    SetHot(item && ItemProperties(item) ? item : nullptr);
}

void CTreeCtrlEx::leaveEvent(QEvent* e)
{
    QTreeWidget::leaveEvent(e);
    SetHot(nullptr);
}

void CTreeCtrlEx::keyPressEvent(QKeyEvent* e)
{
    // The space key is consumed here and does not reach the selection handling of QTreeWidget.
    // With no current item it passes on as usual.
    if (e->key() == Qt::Key_Space && currentItem()) {
        emit notify(kNotifyActivate);
        return;
    }
    QTreeWidget::keyPressEvent(e);
}

// ---- tool-bar controls

CControlEdit::CControlEdit(QWidget* parent)
    : QLineEdit(parent)
{
    connect(this, &QLineEdit::returnPressed, this, [this] { emit command(kCmdEditExecuted); });
}

CControlComboBox::CControlComboBox(QWidget* parent)
    : QComboBox(parent)
{
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int) {
        // The command is sent from the event loop, after the box has finished its own handling of
        // the choice, so a receiver may refill the box. With this as context the call is dropped
        // if the box is destroyed first.
        QMetaObject::invokeMethod(
            this, [this] { emit command(kCmdComboSelected); }, Qt::QueuedConnection);
    });
}

// Measures the entries present now, so call it again after filling the box. A widest text of 150,
// a scroll bar of 17 and a frame of 1 give 150 + 17 + 2 + 8 = 177. Only the minimum is set, and
// the list may still be wider.
void CControlComboBox::FitDropDownWidth()
{
    const QFontMetrics fm(view()->font());
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, fm.horizontalAdvance(itemText(i)));
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    view()->setMinimumWidth(widest + scrollBar + 2 * view()->frameWidth() + 8);
}

int CControlComboBox::DropDownWidth() const
{
    return view()->minimumWidth();
}

CTabControl::CTabControl(QWidget* parent)
    : QTabBar(parent)
{
    connect(this, &QTabBar::currentChanged, this, [this](int index) {
        // The index is -1 once the last tab is gone. The command id is kept as the data of the
        // tab; a tab without data sends 0. Changes made by code send the command just like a
        // click.
        if (index >= 0)
            emit command(tabData(index).toUInt());
    });
}

} // namespace gui
