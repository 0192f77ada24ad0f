/*
 * Turns the text items of a laid-out report into one sheet in two passes. The first pass groups
 * pointers to the items by band instance and collects their left edges; the second numbers the
 * edges as columns and writes row after row. The pointers refer into the document, which has to
 * stay unchanged until the end.
 */
#include "platform/desktop/Workbook.h"
#include "platform/report/Error.h"
#include "platform/report/output/Sheet.h"

#include <QDate>
#include <QFileInfo>

#include <map>
#include <set>

namespace report {

void writeSheet(const RenderedDocument& doc, const QString& path)
{
    std::set<int> lefts;
    std::map<int, std::vector<const DisplayItem*>> rows; // by band instance, in print order
    for (const RenderedPage& page : doc.pages)
        for (const DisplayItem& it : page.items) {
            if (it.type != DisplayItem::Type::Text || it.instance < 0)
                continue;
            if (it.lines.empty() && !it.value.isValid())
                continue;
            // Items are skipped before this point, so none of those opens an empty column. Left
            // edges of 9.6 and 10.4 both round to 10 and share a column.
            lefts.insert(qRound(it.rect.left()));
            rows[it.instance].push_back(&it);
        }
    std::map<int, int> columnOf;
    for (int left : lefts)
        columnOf.emplace(left, int(columnOf.size()));

    desktop::Workbook book(path);
    if (!book.addSheet(doc.name.isEmpty() ? QFileInfo(path).completeBaseName() : doc.name))
        throw Error(QStringLiteral("Die Tabelle kann nicht angelegt werden."), path);
    // Counted apart from the instance number: instances 3, 7 and 9 fill rows 0, 1 and 2 without
    // gaps.
    int row = 0;
    for (auto& [instance, items] : rows) {
        std::stable_sort(items.begin(), items.end(),
            [](const DisplayItem* a, const DisplayItem* b) { return a->rect.left() < b->rect.left(); });
        std::map<int, std::vector<const DisplayItem*>> cells;
        for (const DisplayItem* it : items)
            cells[columnOf.at(qRound(it->rect.left()))].push_back(it);
        for (const auto& [column, inCell] : cells) {
            const QVariant& v = inCell.front()->value;
            // Only an item alone in its cell keeps its type; joined items need text.
            if (inCell.size() == 1 && desktop::isNumberValue(v)) {
                book.writeNumber(row, column, v.toDouble(), inCell.front()->format);
            } else if (inCell.size() == 1 && (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)) {
                book.write(row, column, v);
            } else {
                // several items at one left edge share the cell as text
                QStringList texts;
                for (const DisplayItem* it : inCell) {
                    QStringList lines;
                    for (const TextLine& l : it->lines)
                        lines.append(l.text);
                    texts.append(lines.join(QLatin1Char('\n')));
                }
                book.write(row, column, texts.join(QLatin1Char(' ')));
            }
        }
        ++row;
    }
    if (!book.close())
        throw Error(QStringLiteral("Die Tabelle kann nicht geschrieben werden."), path);
}

} // namespace report
