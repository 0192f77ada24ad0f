#include "platform/desktop/Workbook.h"
#include "platform/report/Error.h"
#include "platform/report/output/Sheet.h"

#include <QDate>
#include <QFileInfo>

#include <map>
#include <set>

namespace report {

namespace {

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

struct Cell
{
    const DisplayItem* item;
    int column;
};

} // namespace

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
            lefts.insert(qRound(it.rect.left()));
            rows[it.instance].push_back(&it);
        }
    std::map<int, int> columnOf;
    for (int left : lefts)
        columnOf.emplace(left, int(columnOf.size()));

    desktop::Workbook book(path);
    if (!book.addSheet(doc.name.isEmpty() ? QFileInfo(path).completeBaseName() : doc.name))
        throw Error(QStringLiteral("Die Tabelle kann nicht angelegt werden."), path);
    int row = 0;
    for (auto& [instance, items] : rows) {
        std::stable_sort(items.begin(), items.end(),
            [](const DisplayItem* a, const DisplayItem* b) { return a->rect.left() < b->rect.left(); });
        std::map<int, QString> texts; // cells with more than one item get their texts joined
        for (const DisplayItem* it : items) {
            const int column = columnOf.at(qRound(it->rect.left()));
            QStringList lines;
            for (const TextLine& l : it->lines)
                lines.append(l.text);
            const QVariant& v = it->value;
            if (!texts.contains(column) && isNumber(v)) {
                book.writeNumber(row, column, v.toDouble(), it->format);
                texts[column]; // taken
            } else if (!texts.contains(column)
                && (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)) {
                book.write(row, column, v);
                texts[column];
            } else {
                QString& t = texts[column];
                t += (t.isEmpty() ? QString() : QStringLiteral(" ")) + lines.join(QLatin1Char('\n'));
                book.write(row, column, t);
            }
        }
        ++row;
    }
    if (!book.close())
        throw Error(QStringLiteral("Die Tabelle kann nicht geschrieben werden."), path);
}

} // namespace report
