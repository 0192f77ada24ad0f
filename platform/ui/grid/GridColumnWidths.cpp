// The widths of a grid's columns: each as wide as its caption, its dates and its short texts
// need, fitted to the view in automatic mode; the texts a width cuts and the columns out of view.
#include "platform/ui/grid/GridHeader.h"
#include "platform/ui/grid/GridView.h"

#include <QFontMetricsF>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace ui {

namespace {

// the room beside a cell's text (or beside its symbol) on either side, together
int cellMargin(const GridView& view)
{
    return 2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1);
}

// the cells as their painters measure them: text, a symbol before it, margins
QStyleOptionViewItem cellMeasureOption(const GridView& view)
{
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.font = view.font();
    option.fontMetrics = view.fontMetrics();
    option.widget = &view;
    option.decorationSize = view.iconSize().isValid()
        ? view.iconSize()
        : QSize(view.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &view),
            view.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &view));
    option.features = QStyleOptionViewItem::HasDisplay;
    return option;
}

// the width a cell needs to show its text whole; 0 for a text that may be cut (long, several
// lines) or none
int cellTextWidth(const GridView& view, const QStyleOptionViewItem& option, const QModelIndex& i)
{
    constexpr int kKurzerText = 24;
    const QString text = i.data(Qt::DisplayRole).toString();
    if (text.isEmpty() || text.size() > kKurzerText || text.contains(QLatin1Char('\n')))
        return 0;
    const int rand = cellMargin(view);
    // the grid's own cells are their text and a symbol; a column's own painter measures its cell
    const int symbol = i.data(Qt::DecorationRole).isValid() ? option.decorationSize.width() + rand : 0;
    // (the painter lays the text out in fractions of a pixel: a width of its rounded advance
    // can cut the last letter)
    int breite = int(std::ceil(QFontMetricsF(view.font()).horizontalAdvance(text))) + rand + symbol;
    if (QAbstractItemDelegate* maler = view.itemDelegateForIndex(i); maler && maler != view.itemDelegate())
        breite = std::max(breite, maler->sizeHint(option, i).width());
    return breite;
}

// the width a shown column needs in either mode: its caption, a date whole, and the short texts
// (codes, numbers, states) of the first rows whole; a long text may be cut
int neededWidth(const GridView& view, const GridHeader& header, int column)
{
    const auto& cols = view.rowModel()->columns();
    if (column < 0 || size_t(column) >= cols.size())
        return 0;
    const int rand = cellMargin(view);
    int breite = header.captionWidth(column);
    // a date column shows its dates whole
    RowSource* quelle = view.rowModel()->rowSource();
    const int f = quelle ? quelle->fieldIndex(cols[size_t(column)].field) : -1;
    if (f >= 0 && quelle->field(f).isDate())
        breite = std::max(breite, view.fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000")) + rand);
    // the short texts of the rows shown first: a number, a code or a state is read whole
    constexpr int kZeilen = 60;
    const QAbstractItemModel* m = view.model();
    if (!m)
        return breite;
    const QStyleOptionViewItem option = cellMeasureOption(view);
    // the data rows, in their groups where the view groups them (a group row speaks for its
    // group in the first column)
    for (int r = 0; r < std::min(view.viewRowCount(), kZeilen); ++r)
        breite = std::max(breite, cellTextWidth(view, option, view.viewIndex(r, column)));
    return breite;
}

} // namespace

void GridView::setAutoColumnWidth(bool on)
{
    autoWidth_ = on;
    if (on) {
        fitColumns();
        return;
    }
    // the columns at their own widths, each at least as wide as it needs
    const auto& cols = rows_->columns();
    fitting_ = true;
    for (size_t i = 0; i < cols.size(); ++i)
        header()->resizeSection(int(i),
            isColumnHidden(int(i)) ? cols[i].width : std::max(cols[i].width, neededWidth(*this, *header_, int(i))));
    fitting_ = false;
}

void GridView::fitColumns()
{
    if (!autoWidth_ || fitting_)
        return;
    const auto& cols = rows_->columns();
    std::vector<int> shown;
    for (int i : visualOrder())
        if (i >= 0 && size_t(i) < cols.size() && !isColumnHidden(i))
            shown.push_back(i);
    if (shown.empty())
        return;
    // the columns narrower by their share than they need keep that width; the others share
    // what is left, in their ratio
    std::map<int, int> noetig;
    for (int i : shown)
        noetig[i] = neededWidth(*this, *header_, i);
    std::map<int, int> breite;
    std::set<int> fest;
    for (bool weiter = true; weiter;) {
        weiter = false;
        int frei = viewport()->width();
        double anteile = 0;
        for (int i : shown) {
            if (fest.count(i))
                frei -= breite[i];
            else
                anteile += std::max(1, cols[size_t(i)].width);
        }
        for (int i : shown) {
            if (fest.count(i))
                continue;
            const int mindest = noetig[i];
            const int anteil = anteile > 0 ? int(std::max(1, cols[size_t(i)].width) * std::max(0, frei) / anteile) : 0;
            breite[i] = std::max(anteil, mindest);
            if (anteil < mindest) {
                fest.insert(i);
                weiter = true;
            }
        }
    }
    // the last column takes what rounding left over
    int summe = 0;
    for (int i : shown)
        summe += breite[i];
    if (summe < viewport()->width() && !fest.count(shown.back()))
        breite[shown.back()] += viewport()->width() - summe;
    fitting_ = true;
    for (int i : shown)
        header()->resizeSection(i, breite[i]);
    fitting_ = false;
}

std::vector<GridView::ClippedText> GridView::clippedTexts() const
{
    std::vector<ClippedText> cut;
    const auto& cols = rows_->columns();
    const QAbstractItemModel* m = model();
    const QStyleOptionViewItem option = cellMeasureOption(*this);
    for (int c : visualOrder()) {
        if (c < 0 || size_t(c) >= cols.size() || isColumnHidden(c))
            continue;
        const int breite = columnWidth(c);
        const QString caption = rows_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        if (const int text = header_->captionTextWidth(c), room = header_->captionRoom(c); text > room)
            cut.push_back({ c, -1, caption, breite - room + text, breite });
        if (!m)
            continue;
        // the rows in view, from the first one the viewport shows to the last
        for (QModelIndex i = indexAt(QPoint(1, 1)); i.isValid() && visualRect(i).top() < viewport()->height();
             i = indexBelow(i)) {
            const QModelIndex zelle = i.sibling(i.row(), c);
            if (viewRowOf(zelle) < 0)
                continue; // a group or footer row
            if (const int noetig = cellTextWidth(*this, option, zelle); noetig > breite) {
                cut.push_back({ c, viewRowOf(zelle), zelle.data(Qt::DisplayRole).toString(), noetig, breite });
                break; // a column's rows are alike: the first cut one tells
            }
        }
    }
    return cut;
}

std::vector<int> GridView::columnsOutOfView() const
{
    std::vector<int> weg;
    const auto& cols = rows_->columns();
    for (int c : visualOrder())
        if (c >= 0 && size_t(c) < cols.size() && !isColumnHidden(c)
            && (header_->sectionViewportPosition(c) < 0
                || header_->sectionViewportPosition(c) + columnWidth(c) > viewport()->width()))
            weg.push_back(c);
    return weg;
}

} // namespace ui
