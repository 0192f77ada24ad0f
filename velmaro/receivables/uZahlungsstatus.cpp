#include "velmaro/receivables/uZahlungsstatus.h"

#include "platform/fb/Statement.h"
#include "platform/ui/core/ScreenCursor.h"

#include <cmath>
#include <exception>

namespace {

const QString AutomatischErfasst = QStringLiteral(" (automatisch erfasst)");

QString nummerText(const char* anfang, int rechnungsNr, bool automatisch)
{
    return QString::fromUtf8(anfang) + QString::number(rechnungsNr) + (automatisch ? AutomatischErfasst : QString());
}

// amounts are stored with two decimals: compared as whole cents, free of summed-double errors
qint64 cents(double betrag)
{
    return std::llround(betrag * 100.0);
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

QString RueckbuchungNotiz(const QDate& zahlungsdatum)
{
    return QStringLiteral("Rückbuchung der Zahlung vom ") + zahlungsdatum.toString(QStringLiteral("dd.MM.yyyy"));
}

QString RueckbuchungBankgebuehrNotiz(const QDate& zahlungsdatum)
{
    return QStringLiteral("Bankgebühr der Rückbuchung der Zahlung vom ")
        + zahlungsdatum.toString(QStringLiteral("dd.MM.yyyy"));
}

TZahlungsstatus ZahlungsstatusErmitteln(double rechnungsbetrag, double bezahlt)
{
    const qint64 gezahlt = cents(bezahlt);
    if (gezahlt <= 0)
        return zsOffen;
    return cents(rechnungsbetrag) > gezahlt ? zsTeilweiseBezahlt : zsVollstaendigBezahlt;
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
        const double brutto = s.hasRow() && !s.fieldByName(QStringLiteral("TOTALGROSS")).isNull()
            ? s.fieldByName(QStringLiteral("TOTALGROSS")).asDouble()
            : 0.0;

        // what counts as paid: every row of the invoice except surcharges
        s.setSql(QStringLiteral("select sum(AMOUNT) as GEZAHLT from MOV_PAYMENTS where ((FINANCIALACCOUNTING<>2) or "
                                "(FINANCIALACCOUNTING is null)) and (INVID=:INVID)"));
        s.paramByName(QStringLiteral("INVID")).setInteger(rechnungID);
        s.execute();
        const double bezahlt = s.hasRow() && !s.fieldByName(QStringLiteral("GEZAHLT")).isNull()
            ? s.fieldByName(QStringLiteral("GEZAHLT")).asDouble()
            : 0.0;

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
