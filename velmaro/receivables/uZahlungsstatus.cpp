/*
 * Turns payment sums into invoice states and writes payment rows. Inserting a row leaves the
 * invoice untouched, so a caller that needs a current PAYSTATE runs the recomputation after its
 * inserts, in the same transaction. Both database routines work inside the caller's transaction
 * and leave its end to the caller.
 */
#include "velmaro/receivables/uZahlungsstatus.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/Money.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/ScreenCursor.h"

#include <QDateTime>
#include <QStringList>

#include <cmath>
#include <exception>

namespace {

const QString AutomatischErfasst = QStringLiteral(" (automatisch erfasst)");

// The prefix is decoded as UTF-8 because "Bankgebühr" has an umlaut. Number 4711 with automatisch
// gives "Zahlung zur Rechnung-Nr.: 4711 (automatisch erfasst)"; the suffix brings its own blank.
QString nummerText(const char* anfang, int rechnungsNr, bool automatisch)
{
    return QString::fromUtf8(anfang) + QString::number(rechnungsNr) + (automatisch ? AutomatischErfasst : QString());
}

} // namespace

QString ZahlungsstatusText(int status)
{
    switch (status) {
    case zsOffen:
        return QStringLiteral("offen");
    case zsTeilweiseBezahlt:
        return QStringLiteral("teilweise bezahlt");
    case zsVollstaendigBezahlt:
        return QStringLiteral("vollständig bezahlt");
    case zsInPruefung:
        return QStringLiteral("in Prüfung");
    case zsUneinbringbar:
        return QStringLiteral("uneinbringbar");
    default:
        return {};
    }
}

QString ZahlungNotiz(int rechnungsNr, bool automatisch)
{
    return nummerText("Zahlung zur Rechnung-Nr.: ", rechnungsNr, automatisch);
}

QString SkontoNotiz(int rechnungsNr, bool automatisch)
{
    return nummerText("Skonto zur Rechnung-Nr.: ", rechnungsNr, automatisch);
}

QString ZuschlagNotiz(int rechnungsNr, bool automatisch)
{
    return nummerText("Zuschlag zur Rechnung-Nr.: ", rechnungsNr, automatisch);
}

QString ProvisionNotiz(int rechnungsNr)
{
    return nummerText("Provision zur Rechnung-Nr.: ", rechnungsNr, false);
}

QString BankgebuehrNotiz(int rechnungsNr)
{
    return nummerText("Bankgebühr zur Rechnung-Nr.: ", rechnungsNr, false);
}

QString GuthabenNotiz()
{
    return QStringLiteral("Guthaben des Kunden");
}

QString VerrechnetesGuthabenNotiz()
{
    return QStringLiteral("Verrechnetes Guthaben (automatisch erfasst)");
}

QString RueckbuchungNotiz(const QDate& zahlungsdatum)
{
    return QStringLiteral("Rückbuchung der Zahlung vom ") + rtl::DateToStr(zahlungsdatum);
}

QString RueckbuchungBankgebuehrNotiz(const QDate& zahlungsdatum)
{
    return QStringLiteral("Bankgebühr der Rückbuchung der Zahlung vom ") + rtl::DateToStr(zahlungsdatum);
}

TZahlungsstatus ZahlungsstatusErmitteln(double rechnungsbetrag, double bezahlt)
{
    // For a total of 119.00, a paid sum of 50.00 gives 20 and 119.00 gives 30. The sign test comes
    // first, so 0 or -5.00 gives 10, even for an invoice total of 0.
    const rtl::Money gezahlt = rtl::Money::fromAmount(bezahlt);
    if (gezahlt.sign() <= 0)
        return zsOffen;
    return rtl::Money::fromAmount(rechnungsbetrag) > gezahlt ? zsTeilweiseBezahlt : zsVollstaendigBezahlt;
}

rtl::Money OffenerBetrag(double rechnungsbetrag, double bezahlt)
{
    // Rounding follows the subtraction, so it happens once, on the difference. An overpayment
    // comes out negative: 100 less 120 is -20.
    return (rtl::Money::fromDouble(rechnungsbetrag) - rtl::Money::fromDouble(bezahlt)).rounded();
}

unsigned char ZahlungsstatusDerRechnungAktualisieren(int rechnungID, int& status, fb::Transaction& transaktion)
{
    ui::WaitCursor warten;
    try {
        fb::Connection& v = transaktion.connection();
        fb::Statement s(v, &transaktion);
        s.setSql(QStringLiteral("select ID, TOTALGROSS from MOV_INVOICES where ID=:ID"));
        s.paramByName(QStringLiteral("ID")).setInteger(rechnungID);
        s.execute();
        // A missing invoice and a null total both count as 0.
        const double brutto = s.hasRow() && !s.fieldByName(QStringLiteral("TOTALGROSS")).isNull()
            ? s.fieldByName(QStringLiteral("TOTALGROSS")).asDouble()
            : 0.0;

        // what counts as paid: every row of the invoice except surcharges
        s.setSql(QStringLiteral("select sum(AMOUNT) as GEZAHLT from MOV_PAYMENTS where ((FINANCIALACCOUNTING<>2) or "
                                "(FINANCIALACCOUNTING is null)) and (INVID=:INVID)"));
        // In SQL null <> 2 is unknown, so without the second condition rows with an empty kind
        // would drop out of the sum. Discounts do count: 98 paid and 2 discount settle an invoice
        // of 100.
        s.paramByName(QStringLiteral("INVID")).setInteger(rechnungID);
        s.execute();
        // A sum over no rows still returns one row, holding null; an invoice without payments
        // therefore reads as 0.
        const double bezahlt = s.hasRow() && !s.fieldByName(QStringLiteral("GEZAHLT")).isNull()
            ? s.fieldByName(QStringLiteral("GEZAHLT")).asDouble()
            : 0.0;

        // The state comes from the two sums alone, so the update below also replaces a 40 or 50
        // that was set by hand.
        status = ZahlungsstatusErmitteln(brutto, bezahlt);
        s.setSql(QStringLiteral("update MOV_INVOICES set PAYSTATE = :PAYSTATE where ID = :ID"));
        s.paramByName(QStringLiteral("PAYSTATE")).setInteger(status);
        s.paramByName(QStringLiteral("ID")).setInteger(rechnungID);
        s.execute();
        return 1;
    } catch (const std::exception&) {
        // the transaction is the caller's: it decides what the failed recomputation means
        return 255;
    }
}

int ZahlungszeileEinfuegen(fb::Transaction& transaktion, const TNeueZahlungszeile& z)
{
    fb::Connection& v = transaktion.connection();
    // Generator values are not taken back by a rollback, so the IDs can have gaps.
    const int id = int(v.genId(QStringLiteral("MOV_PAYM_PRIMARYKEY")));
    // Names and values stay together in one list, from which the column list, the placeholders and
    // the bindings are built. A new column needs one entry here and the three cannot drift apart.
    std::vector<std::pair<const char*, QVariant>> spalten { { "ID", id }, { "MAINPAYMENTID", z.gruppe },
        { "LOCATION", z.standort }, { "EDITUSER", z.benutzer }, { "EDITDATE", QDateTime::currentDateTime() },
        { "EMPLID", z.mitarbeiter }, { "PAYDATE", z.zeitpunkt.isValid() ? QVariant(z.zeitpunkt) : QVariant(z.datum) },
        { "CUSTID", z.kunde }, { "INVID", z.rechnung }, { "AMOUNT", z.betrag }, { "FINANCIALACCOUNTING", z.art },
        { "ACCOUNTNOID", z.konto }, { "CASHBOOKID", z.kassenbuch }, { "NOTES", z.notiz } };
    // Leaving the column out lets the database default apply, which writing null would not.
    if (z.mitarbeiterName)
        spalten.emplace_back("EMPLNAME", z.mitarbeiterName->left(30));
    if (z.mwst)
        spalten.emplace_back("VATCODE", *z.mwst);
    QStringList namen, parameter;
    for (const auto& [name, wert] : spalten) {
        namen << QLatin1String(name);
        parameter << QLatin1Char(':') + QLatin1String(name);
    }
    fb::Statement s(v, &transaktion);
    s.setSql(QStringLiteral("insert into MOV_PAYMENTS (%1) values (%2)")
                 .arg(namen.join(QStringLiteral(", ")), parameter.join(QStringLiteral(", "))));
    for (const auto& [name, wert] : spalten)
        s.paramByName(QLatin1String(name)).setValue(wert);
    // Nothing is caught here: unlike in the status routine, a database error reaches the caller as
    // an exception.
    s.execute();
    return id;
}
