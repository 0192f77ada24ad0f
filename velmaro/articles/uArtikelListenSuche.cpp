/*
 * Drives the search of an article list and supplies its gross price and guarded form call. A
 * search checks the text against the current column, then leaves the filtering to the search bar
 * and adjusts the button that brings all rows back. The pointers in the passed structure and its
 * title callback are used unchecked, so the list must fill them first; only the row source may be
 * missing.
 */
#include "velmaro/articles/uArtikelListenSuche.h"

#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/data/RowSource.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/lists/SearchBar.h"
#include "velmaro/core/data/uFormMainWerte.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

QVariant wert(const ui::RowSource& q, int zeile, const char* feld)
{
    return q.value(zeile, q.fieldIndex(QLatin1String(feld)));
}

} // namespace

bool ArtikelListeSuchen(const TArtikelListenSuche& s)
{
    // the price column takes numbers only: "12,5" looks for prices beginning with 12.5
    const QString text = s.suche->RzEditSucheingabe->text().trimmed();
    if (!text.isEmpty() && s.suche->currentField() == QLatin1String("PRICE")) {
        if (!rtl::StrToFloatGerman(text)) {
            ui::showMessage({ ui::Icon::Error, QStringLiteral("Ungültige Eingabe..."),
                QStringLiteral("Der Wert muss nummerisch sein!"), ui::buttons(ui::Ok) });
            // Dropping the filter keeps the rows of an earlier search from standing beside the
            // rejected text.
            if (ui::RowSource* src = s.daten->source())
                src->setFilterText(QString());
            s.suche->RzEditSucheingabe->selectAll();
            s.alleAnzeigen->setVisible(s.alleAnzeigenBeiFehler);
            s.titelSetzen();
            return false;
        }
    }
    const bool ok = s.suche->search();
    s.alleAnzeigen->setVisible(!text.isEmpty());
    s.suche->RzEditSucheingabe->selectAll();
    return ok;
}

void ArtikelListeAlleAnzeigen(const TArtikelListenSuche& s)
{
    if (ui::RowSource* src = s.daten->source())
        src->setFilterText(QString());
    s.suche->RzEditSucheingabe->clear();
    s.alleAnzeigen->hide();
    s.liste->focusFirst();
    s.titelSetzen();
}

// An empty value, not 0, is returned when there is no positive net price.
QVariant ArtikelBruttoPreis(const ui::RowSource& q, int zeile)
{
    const QVariant netto = wert(q, zeile, "PRICE");
    if (netto.isNull() || netto.toDouble() <= 0)
        return {};
    const int code = wert(q, zeile, "VATCODE").toInt();
    // Codes below 1 carry no tax, 1 takes the first rate and anything higher the second. At a rate
    // of 20, a net price of 10 becomes 12.
    const double satz = code < 1 ? 0 : (code == 1 ? MehrwertSteuerSatz1 : MehrwertSteuerSatz2);
    if (satz <= 0)
        return netto.toDouble();
    return netto.toDouble() * (1 + satz / 100);
}

int ArtikelFormularAusfuehren(const std::function<int()>& zeigen)
{
    try {
        return zeigen();
    } catch (const std::exception& e) {
        ui::showMessage(
            { ui::Icon::Error, QStringLiteral("Fehler..."), QString::fromUtf8(e.what()), ui::buttons(ui::Ok) });
        return -1000;
    }
}
