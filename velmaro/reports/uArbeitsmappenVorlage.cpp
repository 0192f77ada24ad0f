/*
 * Turns a template workbook into a filled report. ArbeitsmappeLesen loads each sheet into a
 * TArbeitsblatt with positions counted from 0; ArbeitsmappeFuellen then finds the data row of each
 * sheet, writes it once per row of the data, shifts the rows below it and passes every cell
 * through ersetzen. Formulas for the shift and the tag lookup depend on the 0-based positions.
 */
#include "velmaro/reports/uArbeitsmappenVorlage.h"

#include "platform/desktop/CellWorkbook.h"
#include "platform/desktop/Workbook.h"

#include <QRegularExpression>

namespace {

const QRegularExpression& feldMarke()
{
    static const QRegularExpression re(QStringLiteral("<#Datenquelle\\.([A-Za-z0-9_]+)>"));
    return re;
}

const QRegularExpression& parameterMarke()
{
    static const QRegularExpression re(QStringLiteral("<#ParameterWert([0-5])>"));
    return re;
}

// a cell's text with its tags replaced: a cell that is one tag keeps the value's type
QVariant ersetzen(const QVariant& zelle, const TArbeitsmappenDaten& d, const QVariantList* zeile)
{
    if (zelle.typeId() != QMetaType::QString)
        return zelle;
    const QString text = zelle.toString();
    auto wertVon = [&](const QRegularExpressionMatch& m) -> QVariant {
        // A parameter tag beyond the end of the list shows "!NV" instead of an empty cell.
        if (m.captured(0).startsWith(QLatin1String("<#ParameterWert")))
            return d.parameter.value(m.captured(1).toInt(), QStringLiteral("!NV"));
        // Outside the data row there is no current row, so a field tag there gives an empty value.
        if (!zeile)
            return {};
        // The tag's name is upper-cased but the search is case-sensitive, so felder must hold
        // upper-case names.
        const int i = d.felder.indexOf(m.captured(1).toUpper());
        return i < 0 ? QVariant() : zeile->value(i);
    };
    // Only a match that covers the whole text returns the raw value, so a number stays a number;
    // mixed text falls through and becomes a string.
    for (const QRegularExpression* re : { &feldMarke(), &parameterMarke() }) {
        const QRegularExpressionMatch m = re->match(text);
        if (m.hasMatch() && m.capturedLength(0) == text.size())
            return wertVon(m);
    }
    QString aus;
    int pos = 0;
    static const QRegularExpression alle(QStringLiteral("<#(Datenquelle\\.[A-Za-z0-9_]+|ParameterWert[0-5])>"));
    auto it = alle.globalMatch(text);
    // With parameters A and B, "Von <#ParameterWert0> bis <#ParameterWert1>" becomes "Von A bis
    // B": the first tag spans 4 to 21, so pos moves to 21 and " bis " is copied next.
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        aus += text.mid(pos, m.capturedStart(0) - pos);
        // Group 1 of the combined pattern still has its prefix; matching the tag again yields the
        // bare field name or digit that wertVon expects.
        const QRegularExpressionMatch genau
            = (m.captured(1).startsWith(QLatin1String("Param")) ? parameterMarke() : feldMarke()).match(m.captured(0));
        aus += wertVon(genau).toString();
        pos = m.capturedEnd(0);
    }
    return aus + text.mid(pos);
}

} // namespace

bool ArbeitsmappeLesen(const QString& datei, QList<TArbeitsblatt>& blaetter)
{
    blaetter.clear();
    desktop::CellWorkbook mappe;
    if (!mappe.load(datei))
        return false;
    for (const QString& name : mappe.sheetNames()) {
        const desktop::CellSheet& quelle = *mappe.sheet(name);
        TArbeitsblatt b;
        b.name = name;
        // the cell workbook counts rows and columns from 1
        for (auto it = quelle.cells().begin(); it != quelle.cells().end(); ++it)
            if (it.value().value.isValid())
                b.zellen.insert({ it.key().first - 1, it.key().second - 1 }, it.value().value);
        for (auto it = quelle.columnWidths().begin(); it != quelle.columnWidths().end(); ++it)
            b.spaltenBreiten.insert(it.key() - 1, it.value());
        blaetter << b;
    }
    return !blaetter.isEmpty();
}

bool ArbeitsmappeFuellen(const QString& vorlage, const QString& ziel, const TArbeitsmappenDaten& daten)
{
    QList<TArbeitsblatt> blaetter;
    if (!ArbeitsmappeLesen(vorlage, blaetter))
        return false;
    desktop::Workbook mappe(ziel);
    for (const TArbeitsblatt& b : blaetter) {
        if (!mappe.addSheet(b.name))
            return false;
        for (auto it = b.spaltenBreiten.begin(); it != b.spaltenBreiten.end(); ++it)
            mappe.setColumnWidth(it.key(), it.value());
        // the first row with a field tag is the data row
        int datenZeile = -1;
        // The map is sorted by row, then column, so the first hit is the topmost tagged row.
        for (auto it = b.zellen.begin(); it != b.zellen.end() && datenZeile < 0; ++it)
            if (it.value().typeId() == QMetaType::QString && feldMarke().match(it.value().toString()).hasMatch())
                datenZeile = it.key().first;
        // With the data row at 4 and three data rows, rows 4 to 6 are written and template row 5
        // moves to 7. Without data the offset is -1: the tagged row vanishes and row 5 moves up to
        // 4.
        const int zusatz = datenZeile < 0 ? 0 : int(daten.zeilen.size()) - 1;
        for (auto it = b.zellen.begin(); it != b.zellen.end(); ++it) {
            const auto [zeile, spalte] = it.key();
            if (zeile == datenZeile) {
                for (size_t i = 0; i < daten.zeilen.size(); ++i)
                    mappe.write(zeile + int(i), spalte, ersetzen(it.value(), daten, &daten.zeilen[i]));
            } else {
                mappe.write(datenZeile >= 0 && zeile > datenZeile ? zeile + zusatz : zeile, spalte,
                    ersetzen(it.value(), daten, nullptr));
            }
        }
    }
    return mappe.close();
}
