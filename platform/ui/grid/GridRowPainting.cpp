// How a grid paints its rows: the preview line under each data row, group rows with their
// mark and summaries, and the summary bands.
#include "platform/ui/grid/CellEditors.h"
#include "platform/ui/grid/GridHeader.h"
#include "platform/ui/grid/GridView.h"

#include "platform/rtl/Rtf.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace ui {

// Keeps at least one line (0 becomes 1) and runs setPreviewShown() with the present switch, so
// that hidden columns and row heights follow the new field.
void GridView::setPreviewField(const QString& field, int lines)
{
    previewField_ = field;
    previewLines_ = std::max(1, lines);
    setPreviewShown(previewOn_);
}

void GridView::setPreviewShown(bool on)
{
    // rows with previews alternate their colours by data row, over cells and preview alike
    if (previewShown())
        setAlternatingRowColors(alternateRows_);
    previewOn_ = on;
    if (previewShown()) {
        alternateRows_ = alternatingRowColors();
        setAlternatingRowColors(false);
    }
    // rows with a preview are taller than group rows: heights per row, each of them fixed
    // (CellEditors::sizeHint), so a long list still lays out without measuring its cells
    setUniformRowHeights(!previewShown());
    editors_->forgetRowHeight();
    // Hides the new preview column through isPreviewColumn() and shows the former one again if
    // nothing else hides it.
    applyColumns();
    scheduleDelayedItemsLayout();
    viewport()->update();
}

bool GridView::isPreviewColumn(int column) const
{
    return previewShown() && column >= 0 && size_t(column) < rows_->columns().size()
        && rows_->columns()[size_t(column)].field.compare(previewField_, Qt::CaseInsensitive) == 0;
}

// Takes the first name there is: the column's header, the label in the row source for a field
// without a column, then the field name itself.
QString GridView::previewCaption() const
{
    const int col = rows_->columnOfField(previewField_);
    if (col >= 0)
        return rows_->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString();
    RowSource* src = rows_->rowSource();
    const int f = src ? src->fieldIndex(previewField_) : -1;
    return f >= 0 ? src->field(f).label : previewField_;
}

// The field need not be a column of the grid: without one, the value is read straight from the row
// source. A row out of range, a missing source and a null value all give an empty text.
QString GridView::previewText(int viewRow) const
{
    RowSource* src = rows_->rowSource();
    if (!src || previewField_.isEmpty() || viewRow < 0 || viewRow >= proxy_->rowCount())
        return {};
    const int row = sourceRowOf(viewRow);
    const int col = rows_->columnOfField(previewField_);
    QVariant v;
    if (col >= 0) {
        v = rows_->value(row, col);
    } else if (const int f = src->fieldIndex(previewField_); f >= 0) {
        const int dr = rows_->dataRow(row);
        // A row without a data row (one being inserted) has no index to read by, so it takes the
        // current values, as does the current row during an edit.
        const bool inEdit = dr < 0 || (src->state() == EditState::Edit && dr == src->currentRow());
        v = inEdit ? src->currentValue(f) : src->value(dr, f);
    }
    if (v.isNull() || !v.isValid())
        return {};
    // formatted notes (RTF) show their text
    return rtl::memoText(v);
}

// The 4 extra pixels are the margins of 2 above and below that drawPreview() leaves: two lines of
// 15 make 34. A result of 0 means no preview, which previewRect() relies on.
int GridView::previewHeight() const
{
    return previewShown() ? previewLines_ * fontMetrics().lineSpacing() + 4 : 0;
}

QRect GridView::previewRect(int viewRow) const
{
    const QModelIndex i = viewIndex(viewRow, 0);
    const int h = previewHeight();
    if (!i.isValid() || h == 0)
        return {};
    const QRect row = visualRect(i);
    return QRect(0, row.bottom() + 1 - h, viewport()->width(), h);
}

// Paints the selection and the row colour itself, because drawRow() gives the tree view only the
// part above this band.
void GridView::drawPreview(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int h = previewHeight();
    // Measured up from the row's bottom edge: a row at y 100, 50 high, with a preview of 34 has
    // its band from 116 to 149.
    const QRect band(0, option.rect.bottom() + 1 - h, viewport()->width(), h);
    const bool selected = selectionModel()->isSelected(index);
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    if (selected)
        painter->fillRect(band, palette().brush(group, QPalette::Highlight));
    else
        painter->fillRect(
            band, option.backgroundBrush.style() != Qt::NoBrush ? option.backgroundBrush : palette().base());
    // Read after the background is filled, so a row without preview text still shows an unbroken
    // colour.
    const QString text = previewText(viewRowOf(index));
    if (text.isEmpty())
        return;
    // the lines that fit, the last one cut off with an ellipsis when more text follows
    const QRect area = band.adjusted(kGroupIndent + 8, 2, -4, -2);
    QFont f = option.font;
    f.setItalic(true);
    painter->save();
    painter->setFont(f);
    painter->setPen(selected ? palette().color(group, QPalette::HighlightedText) : palette().color(QPalette::Link));
    const QFontMetrics fm(f);
    QString rest = text;
    rest.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    int y = area.top();
    // Each pass takes one paragraph off rest and puts back what did not fit. With two lines and
    // room for "one two", the text "one two three four" draws "one two", then "three four".
    for (int line = 0; line < previewLines_ && !rest.isEmpty(); ++line) {
        const qsizetype nl = rest.indexOf(u'\n');
        QString para = nl < 0 ? rest : rest.left(nl);
        rest = nl < 0 ? QString() : rest.mid(nl + 1);
        // as many words of the paragraph as fit on the line
        QString shown = para;
        // The last line is not wrapped; eliding cuts it instead.
        if (fm.horizontalAdvance(para) > area.width() && line + 1 < previewLines_) {
            qsizetype cut = para.size();
            // Goes back one space at a time: "one two three" is tried at 13 characters, then 7,
            // then 3, until the part before the cut fits.
            while (cut > 0 && fm.horizontalAdvance(para.left(cut)) > area.width())
                cut = para.lastIndexOf(u' ', cut - 1);
            if (cut <= 0)
                cut = std::max<qsizetype>(1, fm.elidedText(para, Qt::ElideNone, area.width()).size());
            shown = para.left(cut);
            // The remainder goes in front of the later paragraphs with its line break kept, so
            // they still start on lines of their own.
            rest = para.mid(cut).trimmed() + (rest.isEmpty() ? QString() : QStringLiteral("\n") + rest);
        }
        // Joins all that is left into the last line, with line breaks as spaces. The ellipsis then
        // appears only if the joined text is too wide.
        if (line + 1 == previewLines_ && !rest.isEmpty())
            shown += QStringLiteral(" ") + rest.simplified();
        painter->drawText(QRect(area.left(), y, area.width(), fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
            fm.elidedText(shown, Qt::ElideRight, area.width()));
        y += fm.lineSpacing();
    }
    painter->restore();
}

// Level 0 starts at x 2, level 1 at kGroupIndent + 2. mousePressEvent() tests clicks against the
// same rectangle, so a change here moves the mark and its click area together.
QRect GridView::groupMarkRect(const QRect& row, int level) const
{
    return QRect(kGroupIndent * level + 2, row.top(), kGroupIndent, row.height());
}

void GridView::drawGroupRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // one band over the whole width: the open or closed mark by depth, then the text
    const QRect band(0, option.rect.top(), viewport()->width(), option.rect.height());
    painter->fillRect(band, palette().button());
    painter->setPen(palette().mid().color());
    painter->drawLine(band.bottomLeft(), band.bottomRight());
    const QRect mark = groupMarkRect(band, index.data(GroupLevelRole).toInt());
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = QRect(0, 0, 9, 9);
    arrow.rect.moveCenter(mark.center());
    style()->drawPrimitive(
        isExpanded(index) ? QStyle::PE_IndicatorArrowDown : QStyle::PE_IndicatorArrowRight, &arrow, painter, this);
    QFont f = option.font;
    f.setBold(true);
    painter->setFont(f);
    painter->setPen(palette().buttonText().color());
    // The mark's right edge serves as the text's offset because the band starts at x 0; the text
    // thus moves in with the level.
    painter->drawText(band.adjusted(mark.right() + 4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
        index.data(Qt::DisplayRole).toString());
}

// textOf is asked by logical column, and dx shifts the header's section positions into the
// painter's coordinates. Hidden columns and empty texts draw nothing.
void GridView::paintSummaries(QPainter& p, int dx, const QRect& band, const std::function<QString(int)>& textOf) const
{
    const auto& cols = rows_->columns();
    const QFontMetrics fm(p.font());
    for (size_t i = 0; i < cols.size(); ++i) {
        if (isColumnHidden(int(i)))
            continue;
        const QString text = textOf(int(i));
        if (text.isEmpty())
            continue;
        const int x = header()->sectionViewportPosition(int(i)) + dx;
        QRect r(x + 3, band.top() + 2, header()->sectionSize(int(i)) - 6, band.height() - 4);
        // a text wider than its column runs over into the neighbour rather than being cut
        const int w = fm.horizontalAdvance(text);
        // A column at x 100, 60 wide, leaves 103 to 156 for the text. One 80 wide grows left to 76
        // if right-aligned, otherwise it grows to the right from 103.
        if (w > r.width()) {
            if (cols[i].alignment & Qt::AlignRight)
                r.setLeft(r.right() - w);
            else
                r.setWidth(w);
        }
        p.drawText(r, int(cols[i].alignment) | Qt::AlignVCenter, text);
    }
}

// Group rows and group footers are painted here alone and return early. Data rows pass through
// onCellStyle and the tree view, with the preview added last.
void GridView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (grouped()) {
        switch (groups_->kind(index)) {
        case GroupModel::GroupRow: {
            drawGroupRow(painter, option, index);
            // Compares row and parent but not the column, since the band stands for the whole row
            // whichever cell is current.
            if (currentIndex().isValid() && currentIndex().row() == index.row()
                && currentIndex().parent() == index.parent() && hasFocus()) {
                QPen pen(palette().highlight().color());
                pen.setStyle(Qt::DotLine);
                painter->setPen(pen);
                // One pixel less each way, because the outline is drawn just outside the
                // rectangle's width and height.
                painter->drawRect(QRect(0, option.rect.top(), viewport()->width() - 1, option.rect.height() - 1));
            }
            return;
        }
        case GroupModel::FooterRow: {
            const QRect band(0, option.rect.top(), viewport()->width(), option.rect.height());
            painter->fillRect(band, palette().window());
            painter->setFont(option.font);
            painter->setPen(palette().windowText().color());
            const QModelIndex parent = index.parent();
            paintSummaries(*painter, 0, band,
                [&](int col) { return groups_->index(index.row(), col, parent).data(Qt::DisplayRole).toString(); });
            return;
        }
        default:
            break;
        }
    }
    QStyleOptionViewItem o = option;
    if (onCellStyle)
        if (const int row = dataRowOf(index); row >= 0)
            onCellStyle(row, o);
    if (!previewShown())
        return QTreeView::drawRow(painter, o, index);
    // the cells above, the preview below them over the whole width
    if (alternateRows_ && (viewRowOf(index) & 1) && o.backgroundBrush.style() == Qt::NoBrush)
        o.backgroundBrush = palette().alternateBase();
    if (o.backgroundBrush.style() != Qt::NoBrush)
        painter->fillRect(QRect(0, o.rect.top(), viewport()->width(), o.rect.height()), o.backgroundBrush);
    QStyleOptionViewItem cells = o;
    // Only the cells' copy is shortened: of a row 50 high with a preview of 34 they get 16.
    // drawPreview() needs the full height in o, as it measures from the bottom.
    cells.rect.setHeight(o.rect.height() - previewHeight());
    QTreeView::drawRow(painter, cells, index);
    drawPreview(painter, o, index);
}

} // namespace ui
