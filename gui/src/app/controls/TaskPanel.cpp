/*
 * Shows a panel of collapsible groups holding clickable links and wrapped text lines. Reposition()
 * turns the groups into layout_, a list of rectangles that painting, clicks, hover and tooltips
 * all look up, so it has to run after groups, items or their visibility change. A click on a link
 * triggers its QAction, which comes out as itemClicked(). UpdateCommandUI() asks the update_
 * callback for the state of the links and copies it to the items and their actions. layout_ and
 * hot_ point at parts owned by groups_, so they must be cleared along with them.
 */
#include "gui/src/app/controls/TaskPanel.h"

#include "gui/src/app/resources/ResourceLibrary.h"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace gui {

namespace {
constexpr int kItemHeight = 22;
constexpr int kIconSize = 16;
constexpr int kTextLineGap = 2;
} // namespace

// ---- items and groups

QString CTaskPanelGroupItem::TextOfKind(const QString& s, int kind)
{
    // The text is split at line breaks. For "A\nB\n&C" kind 1 gives B, kind 2 gives C and kind 3
    // gives A.
    switch (kind) {
    case 1: {
        const qsizetype first = s.indexOf(u'\n');
        // Without a line break there is no second part, so the result is empty, whereas kinds 2
        // and 3 fall back to the whole string.
        if (first < 0)
            return QString();
        const qsizetype second = s.indexOf(u'\n', first + 1);
        return second < 0 ? s.mid(first + 1) : s.mid(first + 1, second - first - 1);
    }
    case 2: {
        // lastIndexOf() gives -1 when there is no line break, and mid(0) then takes the whole
        // string. The ampersands are removed from this kind alone.
        QString last = s.mid(s.lastIndexOf(u'\n') + 1);
        last.remove(u'&');
        return last;
    }
    case 3: {
        const qsizetype first = s.indexOf(u'\n');
        return first < 0 ? s : s.left(first);
    }
    default:
        return s;
    }
}

QString CTaskPanelGroupItem::GetText(int kind) const
{
    // Resource 0 means no text, and every kind of an empty string is empty.
    return TextOfKind(textResource != 0 ? MakeResString(textResource) : QString(), kind);
}

CTaskPanelGroup::CTaskPanelGroup(uint32_t groupId)
    : id(groupId)
{
}

// Adds the bare item without a QAction, so a click on it does nothing; CTaskPanel::AddLink() adds
// the action. The group owns the item, and the returned pointer survives later additions because
// the list holds unique_ptrs.
CTaskPanelGroupItem* CTaskPanelGroup::AddLink(uint32_t itemId, int iconIndex, uint32_t flags)
{
    auto item = std::make_unique<CTaskPanelGroupItem>();
    item->id = itemId;
    item->iconIndex = iconIndex;
    item->type = CTaskPanelGroupItem::Link;
    item->flags = flags;
    items.push_back(std::move(item));
    return items.back().get();
}

CTaskPanelGroupItem* CTaskPanelGroup::AddText(const QString& text)
{
    auto item = std::make_unique<CTaskPanelGroupItem>();
    item->type = CTaskPanelGroupItem::Text;
    item->caption = text;
    items.push_back(std::move(item));
    return items.back().get();
}

// Text lines are passed over whatever their id. If an id occurs twice, the first link wins.
CTaskPanelGroupItem* CTaskPanelGroup::FindItem(uint32_t itemId) const
{
    for (const auto& i : items)
        if (i->id == itemId && i->type == CTaskPanelGroupItem::Link)
            return i.get();
    return nullptr;
}

// The list holds plain pointers and may contain null entries, which are skipped.
CTaskPanelGroup* CTaskList::Find(uint32_t groupId) const
{
    for (CTaskPanelGroup* g : *this)
        if (g && g->id == groupId)
            return g;
    return nullptr;
}

// ---- look

QColor CTaskPanelPaintManager::Blend(const QColor& a, const QColor& b, int weight)
{
    // weight is the share of x out of 255, so 255 gives pure a and 0 pure b. Mixing 0 and 240 with
    // weight 128 gives 240 * 127 / 255 = 119, rounded down.
    auto mix = [weight](int x, int y) { return (x * weight + y * (255 - weight)) / 255; };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

// Derives the four gradient colours from two. Themes other than kOwnTheme keep the colours they
// have.
void CTaskPanelPaintManager::SetCaptionColours(const QColor& upper, const QColor& lower)
{
    if (theme != kOwnTheme)
        return;
    // No lower colour, or plain black, means a flat look: caption and face both take the upper
    // colour.
    if (!lower.isValid() || lower == QColor(0, 0, 0)) {
        captionTop = captionBottom = faceTop = faceBottom = upper;
        return;
    }
    const QColor light(240, 240, 240);
    // The face is lightened towards light grey, the upper end by about half and the lower by about
    // a quarter; the caption is then mixed from the two results. For a channel of 100 above and
    // 200 below, the face runs from 169 to 209 and the caption from 195 to 201.
    faceTop = Blend(upper, light, 128);
    faceBottom = Blend(lower, light, 192);
    const QColor e = Blend(faceTop, faceBottom, 85);
    captionTop = e;
    captionBottom = Blend(e, faceBottom, 128);
}

// ---- panel

CTaskPanel::CTaskPanel(QWidget* parent)
    : QWidget(parent)
{
    // Without tracking, move events would arrive only while a button is held, and links would not
    // light up under the pointer.
    setMouseTracking(true);
    setAutoFillBackground(false);
    // Tells Qt not to clear the widget first, which obliges paintEvent() to fill the whole area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CTaskPanel::~CTaskPanel() = default;

// The group has no rectangle until Reposition() runs, so before that it is neither painted nor
// clickable.
CTaskPanelGroup* CTaskPanel::AddGroup(uint32_t groupId, int iconIndex)
{
    auto g = std::make_unique<CTaskPanelGroup>(groupId);
    g->iconIndex = iconIndex;
    groups_.push_back(std::move(g));
    return groups_.back().get();
}

CTaskPanelGroup* CTaskPanel::FindGroup(uint32_t groupId) const
{
    for (const auto& g : groups_)
        if (g->id == groupId)
            return g.get();
    return nullptr;
}

// group must not be null. The action belongs to the panel, not to the item, which is why
// RemoveAll() deletes it explicitly.
CTaskPanelGroupItem* CTaskPanel::AddLink(CTaskPanelGroup* group, uint32_t itemId, int iconIndex, uint32_t flags)
{
    CTaskPanelGroupItem* item = group->AddLink(itemId, iconIndex, flags);
    auto* action = new QAction(this);
    action->setObjectName(QStringLiteral("TaskPanelCommand%1").arg(itemId));
    // Triggering a checkable action flips the action's own check mark. Painting uses item->checked
    // instead, and the next UpdateCommandUI() writes that value back to the action.
    action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this, itemId] { emit itemClicked(itemId); });
    item->action = action;
    return item;
}

void CTaskPanel::RemoveAll()
{
    for (const auto& g : groups_)
        for (const auto& i : g->items)
            if (i->action)
                delete i->action.data();
    groups_.clear();
    // The rectangles and hot_ still hold the addresses of the deleted parts, and the next paint or
    // mouse move would use them.
    layout_.clear();
    hot_ = nullptr;
}

QFont CTaskPanel::CaptionFont() const
{
    QFont f = font();
    f.setBold(true);
    return f;
}

int CTaskPanel::CaptionHeight(const CTaskPanelGroup& g) const
{
    const QFontMetrics fm(CaptionFont());
    // The minimum of 10 keeps the wrap width positive on a very narrow panel. With width 230 and
    // margin 10 it is 230 - 20 - 40 = 170.
    const int w = std::max(10, width() - 2 * paint_.margin - 27 - 13);
    return fm.boundingRect(QRect(0, 0, w, 1000), Qt::TextWordWrap, g.caption).height() + 10;
}

// Stacks captions and items from top to bottom, with y as the next free pixel row. With margin 10,
// a caption 24 high and two links, the caption covers rows 10 to 33, the links start at 39 and 61,
// and the next group starts at 98.
void CTaskPanel::Reposition()
{
    layout_.clear();
    const int m = paint_.margin;
    const int w = width() - 2 * m;
    int y = m;
    const QFontMetrics fm(font());
    for (const auto& g : groups_) {
        const QRect caption(m, y, w, CaptionHeight(*g));
        layout_.push_back({ g.get(), caption });
        // QRect::bottom() is the last row inside the rectangle, hence the 1.
        y = caption.bottom() + 1;
        if (g->expanded) {
            y += m / 2;
            for (const auto& i : g->items) {
                // A hidden link gets no rectangle, and neither do the items of a collapsed group.
                // That alone keeps them from being painted or hit.
                if (i->type == CTaskPanelGroupItem::Link && !(i->flags & kItemShown))
                    continue;
                int h = kItemHeight;
                if (i->type == CTaskPanelGroupItem::Text) {
                    // Bold text is wider and may wrap into more lines, so it is measured in the
                    // font it is painted with.
                    QFont f = font();
                    f.setBold(i->bold);
                    h = QFontMetrics(f)
                            .boundingRect(QRect(0, 0, w - 2 * m, 1000), Qt::TextWordWrap, i->caption)
                            .height()
                        + kTextLineGap * 2;
                }
                layout_.push_back({ i.get(), QRect(m + m, y, w - 2 * m, h) });
                y += h;
            }
            y += m / 2;
        }
        y += m;
    }
    // Raising the minimum height can resize the panel and re-enter this method through
    // resizeEvent(). layout_ is complete by now, and at the same width the second run finds the
    // same height.
    contentHeight_ = y;
    // a scroll area around the panel scrolls over all groups
    setMinimumHeight(contentHeight_);
    update();
}

// A group that is not laid out gives a null rectangle, which contains no point and counts as
// empty; callers rely on both. ItemRect() works the same way.
QRect CTaskPanel::CaptionRect(const CTaskPanelGroup* group) const
{
    for (const Layout& l : layout_)
        if (l.part == group)
            return l.rect;
    return QRect();
}

QRect CTaskPanel::ItemRect(const CTaskPanelGroupItem* item) const
{
    for (const Layout& l : layout_)
        if (l.part == item)
            return l.rect;
    return QRect();
}

// Disabled links are returned too, so that they can show their tooltip; callers that act on the
// link check enabled themselves.
CTaskPanelGroupItem* CTaskPanel::ItemAt(const QPoint& pos) const
{
    for (const auto& g : groups_)
        for (const auto& i : g->items)
            if (i->type == CTaskPanelGroupItem::Link && ItemRect(i.get()).contains(pos))
                return i.get();
    return nullptr;
}

void CTaskPanel::ClickAt(const QPoint& pos)
{
    if (CTaskPanelGroupItem* item = ItemAt(pos)) {
        if (item->enabled && item->action)
            item->action->trigger();
        // A disabled link still uses up the click.
        return;
    }
    for (const auto& g : groups_) {
        if (CaptionRect(g.get()).contains(pos)) {
            g->expanded = !g->expanded;
            // The new layout is in place before the signal goes out, so receivers see the final
            // rectangles. The return after it ends the loop, since a receiver may have changed
            // groups_.
            Reposition();
            emit groupExpanded(g->id, g->expanded);
            return;
        }
    }
}

// Brings the links up to date with the program state. Checking an action here does not run its
// command, because setChecked() does not emit triggered().
void CTaskPanel::UpdateCommandUI(bool disableIfNoHandler)
{
    // A hidden panel inside a parent skips the work; one without a parent is updated even while
    // hidden.
    if (!isVisible() && parentWidget())
        return;
    bool changed = false;
    for (const auto& g : groups_) {
        for (const auto& i : g->items) {
            if (i->type != CTaskPanelGroupItem::Link)
                continue;
            // The callback starts from the present values, so whatever it leaves alone stays as it
            // is.
            bool enabled = i->enabled, checked = i->checked;
            QString text;
            const bool handled = update_ && update_(i->id, &enabled, &checked, &text);
            // Since the next pass starts from the stored value, a link disabled here stays
            // disabled until a handler or other code enables it.
            if (!handled && disableIfNoHandler)
                enabled = false;
            if (enabled != i->enabled || checked != i->checked || (!text.isEmpty() && text != i->caption))
                changed = true;
            i->enabled = enabled;
            if (i->checkable)
                i->checked = checked;
            // An empty text means no new caption, not an empty one.
            if (!text.isEmpty())
                i->caption = text;
            if (i->action) {
                i->action->setEnabled(i->enabled);
                i->action->setChecked(i->checked);
                i->action->setText(i->caption);
            }
        }
    }
    // A repaint is enough without Reposition(): links have a fixed height and one line, so a new
    // caption moves nothing.
    if (changed)
        update();
}

QSize CTaskPanel::sizeHint() const
{
    return QSize(230, std::max(contentHeight_, 200));
}

void CTaskPanel::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The wrapped heights of captions and text lines depend on the width.
    Reposition();
}

void CTaskPanel::PaintGroup(QPainter& p, const CTaskPanelGroup& g)
{
    const QRect caption = CaptionRect(&g);
    if (caption.isEmpty())
        return;
    // the face below the caption, with its border on the left, bottom and right
    int faceBottom = caption.bottom();
    // Finds the lowest item of this group and adds the half margin that Reposition() leaves below
    // the items. With margin 10, a last item ending at row 82 gives a face down to row 87. If no
    // item is laid out, the value stays at the caption and no face is drawn.
    for (const Layout& l : layout_)
        for (const auto& i : g.items)
            if (l.part == i.get())
                faceBottom = std::max(faceBottom, l.rect.bottom() + paint_.margin / 2);
    if (g.expanded && faceBottom > caption.bottom()) {
        const QRect face(caption.left(), caption.bottom() + 1, caption.width(), faceBottom - caption.bottom());
        QLinearGradient grad(face.topLeft(), face.bottomLeft());
        grad.setColorAt(0, paint_.faceTop);
        grad.setColorAt(1, paint_.faceBottom);
        p.fillRect(face, grad);
        p.setPen(paint_.border);
        p.drawLine(face.bottomLeft(), face.topLeft());
        p.drawLine(face.bottomLeft(), face.bottomRight());
        p.drawLine(face.bottomRight(), face.topRight());
    }

    // the caption bar: gradient, black frame, grip and arrow
    QLinearGradient grad(caption.topLeft(), caption.bottomLeft());
    grad.setColorAt(0, paint_.captionTop);
    grad.setColorAt(1, paint_.captionBottom);
    p.fillRect(caption, grad);
    p.setPen(paint_.border);
    // A one pixel pen draws the right and bottom lines just outside the given rectangle, so it is
    // made one pixel smaller.
    p.drawRect(caption.adjusted(0, 0, -1, -1));
    const int middle = caption.top() + caption.height() / 2;
    // Five rows two pixels apart, from middle - 4 to middle + 4. Each light dot sits one pixel
    // right of and below a dark one, which makes the grip look raised.
    for (int i = 0; i <= 4; ++i) {
        const int y = middle + 2 * i - 4;
        p.setPen(QColor(89, 98, 109));
        p.drawPoint(caption.left() + 4, y - 1);
        p.drawPoint(caption.left() + 7, y - 1);
        p.setPen(QColor(222, 237, 255));
        p.drawPoint(caption.left() + 5, y);
        p.drawPoint(caption.left() + 8, y);
    }
    const int right = caption.right() - 12;
    p.setPen(Qt::NoPen);
    p.setBrush(paint_.captionText);
    QPolygon arrow;
    // Points up while the group is open and down while it is collapsed.
    if (g.expanded)
        arrow << QPoint(right - 8, middle + 2) << QPoint(right, middle + 2) << QPoint(right - 4, middle - 2);
    else
        arrow << QPoint(right - 8, middle - 2) << QPoint(right, middle - 2) << QPoint(right - 4, middle + 2);
    p.drawPolygon(arrow);
    // Without this the arrow's brush would stay set for later shapes.
    p.setBrush(Qt::NoBrush);
    p.setFont(CaptionFont());
    p.setPen(isEnabled() ? paint_.captionText : palette().color(QPalette::Disabled, QPalette::Text));
    p.drawText(caption.adjusted(14 + 13, 5, -13 - 14, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, g.caption);

    if (!g.expanded)
        return;
    // the links and text lines
    const QColor linkColour = palette().color(QPalette::ButtonText);
    const QColor hotColour = palette().color(QPalette::Highlight);
    const QColor grey = palette().color(QPalette::Disabled, QPalette::Text);
    for (const auto& i : g.items) {
        const QRect r = ItemRect(i.get());
        if (r.isEmpty())
            continue;
        QFont f = font();
        f.setBold(i->bold);
        if (i->type == CTaskPanelGroupItem::Text) {
            p.setFont(f);
            p.setPen(linkColour);
            p.drawText(r.adjusted(0, kTextLineGap, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, i->caption);
            continue;
        }
        // A disabled link under the pointer is not highlighted.
        const bool hot = i.get() == hot_ && i->enabled;
        if (i->checked) {
            p.setPen(hotColour);
            p.setBrush(QColor(hotColour.red(), hotColour.green(), hotColour.blue(), 40));
            p.drawRect(r.adjusted(-2, 0, -1, -1));
            p.setBrush(Qt::NoBrush);
        }
        int x = r.left();
        if (i->iconIndex >= 0 && static_cast<size_t>(i->iconIndex) < images_.size()) {
            images_[static_cast<size_t>(i->iconIndex)].paint(&p,
                QRect(x, r.top() + (r.height() - kIconSize) / 2, kIconSize, kIconSize), Qt::AlignCenter,
                i->enabled ? QIcon::Normal : QIcon::Disabled);
        }
        // The icon's space is kept even when the index is out of range and nothing is drawn, so
        // the captions line up.
        x += kIconSize + 6;
        f.setUnderline(hot);
        p.setFont(f);
        p.setPen(!i->enabled ? grey : (hot ? hotColour : linkColour));
        p.drawText(QRect(x, r.top(), r.right() - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            i->caption);
    }
}

void CTaskPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(255, 255, 255));
    for (const auto& g : groups_)
        PaintGroup(p, *g);
}

void CTaskPanel::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        ClickAt(e->position().toPoint());
    // a right click is swallowed
}

void CTaskPanel::mouseMoveEvent(QMouseEvent* e)
{
    const CTaskPanelGroupItem* item = ItemAt(e->position().toPoint());
    // Acts only when the pointer reaches another link or leaves one, so moves within a link cause
    // no repaint.
    if (item != hot_) {
        hot_ = item;
        setCursor(item && item->enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void CTaskPanel::leaveEvent(QEvent*)
{
    if (hot_) {
        hot_ = nullptr;
        update();
    }
}

// Tooltips are answered here because links and captions are painted areas, not widgets with tips
// of their own. A link without a tip shows none.
bool CTaskPanel::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QPoint pos = help->pos();
        QString tip;
        if (const CTaskPanelGroupItem* item = ItemAt(pos))
            tip = item->tooltip;
        else
            for (const auto& g : groups_)
                if (CaptionRect(g.get()).contains(pos))
                    tip = g->tooltip;
        // Hides a tip still showing from the part the pointer was on before.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(e);
}

} // namespace gui
