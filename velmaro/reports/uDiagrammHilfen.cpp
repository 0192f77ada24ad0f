/*
 * Small helpers for the charts: rounding, label cuts, the ranking with its remainder, the year
 * check and the forecast months. The label functions build on TextKuerzen, and TRangliste counts
 * the groups in hinzufuegen so that zeilen can tell whether a remainder row is due.
 */
#include "velmaro/reports/uDiagrammHilfen.h"

#include "platform/rtl/GermanFormat.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"

#include <cfenv>
#include <cmath>

double RundenHalbGerade(double wert)
{
    const int vorher = std::fegetround();
    // nearbyint follows the current rounding mode, so the mode is set here and put back
    // afterwards.
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(wert);
    std::fesetround(vorher);
    return r;
}

QString TextKuerzen(const QString& text, int max)
{
    return text.size() > max ? text.left(max) + QStringLiteral("...") : text;
}

QString ArtikelBeschreibungLabel(const QString& beschreibung)
{
    // The cut comes before the search for a line break: a break after ten characters leaves those
    // ten and drops the dots too.
    QString t
        = beschreibung.isEmpty() ? QStringLiteral("(nicht im Artikelstamm vorhanden)") : TextKuerzen(beschreibung, 35);
    const qsizetype lf = t.indexOf(QLatin1Char('\n'));
    if (lf >= 0)
        t.truncate(lf);
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return t.left(50);
}

QString KundenLabel(const QString& name, const QString& ort)
{
    return TextKuerzen(name + QStringLiteral(", ") + ort, 45);
}

bool TRangliste::hinzufuegen(const TDiagrammZeile& z)
{
    ++gruppen_;
    if (gruppen_ <= einzeln_) {
        oben_.push_back(z);
        return true;
    }
    // Each quantity is rounded before it is added: 1.5 and 2.5 give 2 + 2 = 4. The amounts stay
    // unrounded.
    restAnzahl_ += RundenHalbGerade(z.anzahl);
    restBetrag_ += z.betrag;
    return false;
}

std::vector<TDiagrammZeile> TRangliste::zeilen() const
{
    std::vector<TDiagrammZeile> l;
    for (const TDiagrammZeile& z : oben_)
        if (!nullAusblenden_ || z.betrag != 0)
            l.push_back(z);
    if (gruppen_ > einzeln_)
        l.push_back({ restLabel_, {}, restAnzahl_, restBetrag_ });
    return l;
}

bool DiagrammJahrPruefen(int jahr)
{
    if (jahr > 1900 && jahr <= 9999)
        return true;
    HinweisAnzeigen(QStringLiteral("Bitte geben Sie ein gültiges Jahr ein!"));
    return false;
}

TDiagrammUhr StandardUhr()
{
    return [] { return QDate::currentDate(); };
}

std::vector<TMonatsBereich> VorschauMonate(const QDate& heute)
{
    std::vector<TMonatsBereich> l;
    QDate von = heute;
    for (int i = 0; i < 6; ++i) {
        const QDate bis(von.year(), von.month(), von.daysInMonth());
        l.push_back({ von, bis });
        // From 31 January addMonths gives the last day of February; only its year and month are
        // used, so the next range starts on 1 February.
        const QDate naechster = von.addMonths(1);
        von = QDate(naechster.year(), naechster.month(), 1);
    }
    return l;
}

QString MonatsName(const QDate& d)
{
    return rtl::MonthName(d.month());
}
