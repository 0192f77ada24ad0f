// The checks before a run of the booking-record generator: the standard accounts of the
// bookkeeping settings that the chosen sources need, and the accounts of articles, cash-book
// entries and bank connections of the period that the chart of accounts of the booking year
// lacks.
#include "velmaro/bookkeeping/records/uFO_FibuTabelleFuellenDM.h"

#include "platform/fb/Statement.h"
#include "platform/rtl/NumberFormat.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"

namespace {

// Two decimals are always shown, so a rate of 5.5 is written with a trailing zero.
QString satzText(double satz)
{
    return rtl::FormatFloat(QStringLiteral("0.00"), satz) + u'%';
}

} // namespace

// All missing accounts are collected instead of stopping at the first, so that the user can
// complete the settings in one go. An account below 1 counts as undefined, which includes the 0
// the fields start with; the parameters must therefore be taken over before this check. Messages
// are appended, the list is not emptied here.
void TFO_FibuTabelleFuellenDM::EinstellungenPruefen(bool rechnungen, bool bank, bool kasse)
{
    QStringList& m = Einstellungsmeldungen;
    if (KontoDebitor < 1)
        m << QStringLiteral("Standardkonto Debitoren ist nicht definiert!");
    if (rechnungen) {
        if (KontoErloese[0] < 1)
            m << QStringLiteral("Standardkonto Erlöse (ohne MwSt.) ist nicht definiert!");
        // A code without a rate above 0 needs no account: with a rate of 0 for code 4, an empty
        // KontoErloese[4] gives no message. Code 0 has no rate and is checked on its own above.
        for (int n = 1; n <= 4; ++n)
            if (KontoErloese[n] < 1 && satz(n) > 0)
                m << QStringLiteral("Standardkonto Erlöse (") + satzText(satz(n))
                        + QStringLiteral(" MwSt.) ist nicht definiert!");
        for (int n = 1; n <= 4; ++n)
            if (KontoMwSt[n] < 1 && satz(n) > 0)
                m << QStringLiteral("Konto für eingenommene Umsatzsteuer ") + satzText(satz(n))
                        + QStringLiteral(" ist nicht definiert!");
    }
    // Bank and cash book share one list of accounts, so a run with only one of the two is checked
    // against all of them.
    if (bank || kasse) {
        for (int n = 1; n <= 4; ++n)
            if (KontoVorsteuer[n] < 1 && satz(n) > 0)
                m << QStringLiteral("Konto für abziehbare Vorsteuer ") + satzText(satz(n))
                        + QStringLiteral(" ist nicht definiert!");
        if (KontoKasse < 1)
            m << QStringLiteral("Konto der Kasse ist nicht definiert!");
        if (KontoSkonti < 1)
            m << QStringLiteral("Konto für gewährte Skonti ist nicht definiert!");
        if (KontoZuschlaege < 1)
            m << QStringLiteral("Konto für Zuschläge (Mahngebühren, etc.) ist nicht definiert!");
        if (KontoKreditkarten < 1)
            m << QStringLiteral("Konto für Provisionen Kreditkarten ist nicht definiert!");
        if (KontoBankgebuehren < 1)
            m << QStringLiteral("Konto für Bankgebühren ist nicht definiert!");
        // under taxation on payments received the transfer rows need the cash-basis accounts
        if (Global->Anwendungsparameter->FibuVersteuerungsArt == 2) {
            // The second argument selects the kind of account: 0 the revenue account, 1 the
            // account for the VAT due. Code 0 carries no VAT, so only its revenue account is
            // checked.
            if (HoleIstVersteuerungsErloesKontoZuMehrwertSteuerSatzCode(0, 0) < 1)
                m << QStringLiteral("Standardkonto Ist-Erlöse (ohne MwSt.) ist nicht definiert!");
            for (int n = 1; n <= 4; ++n)
                if (HoleIstVersteuerungsErloesKontoZuMehrwertSteuerSatzCode(n, 0) < 1 && satz(n) > 0)
                    m << QStringLiteral("Standardkonto Ist-Erlöse (") + satzText(satz(n))
                            + QStringLiteral(" MwSt.) ist nicht definiert!");
            for (int n = 1; n <= 4; ++n)
                if (HoleIstVersteuerungsErloesKontoZuMehrwertSteuerSatzCode(n, 1) < 1 && satz(n) > 0)
                    m << QStringLiteral("Konto für fällige Umsatzsteuer ") + satzText(satz(n))
                            + QStringLiteral(" ist nicht definiert!");
        }
    }
}

// Adds one framed section to the chart messages. Without lines there is no heading either, so the
// list stays empty as long as no account is missing. The frame is as long as the heading, and the
// empty string at the end separates the section from the next.
void TFO_FibuTabelleFuellenDM::pruefblock(const QString& ueberschrift, const QStringList& zeilen)
{
    if (zeilen.isEmpty())
        return;
    const QString trenner(ueberschrift.size(), u'#');
    Kontenplanmeldungen << trenner << ueberschrift << trenner << zeilen << QString();
}

// Each chosen source is searched for accounts that have no row in BAS_FINACC_PLAN for the current
// booking year. Period and booking year must be set before the call. The findings only go to
// Kontenplanmeldungen; nothing is written to the database.
void TFO_FibuTabelleFuellenDM::KontenplanPruefen(bool rechnungen, bool bank, bool kasse)
{
    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    // runs a check query over the period and adds a line per row it finds
    auto lesen = [this, &c](const QString& sql, QStringList& zeilen, auto zeile) {
        fb::Cursor q(c, transaktion_.get());
        q.setSql(sql);
        // All three parameters are set for each query, so any SQL passed in has to contain VON,
        // BIS and JAHR. BIS is compared with "<" because the end of the period is exclusive.
        q.paramByName(QStringLiteral("VON")).setDate(ZeitraumVon);
        q.paramByName(QStringLiteral("BIS")).setDate(ZeitraumBis);
        // The chart is kept per year: an account that exists only in the chart of another year is
        // reported as missing.
        q.paramByName(QStringLiteral("JAHR")).setInteger(Global->Anwendungsparameter->AktuellesBuchungsjahr);
        for (q.open(); !q.eof(); q.next())
            zeilen << zeile(q);
    };
    // one check query with a block of its own
    auto block = [this, &lesen](const QString& ueberschrift, const QString& sql, auto zeile) {
        // A fresh list per query gives each its own heading. The invoice check calls lesen
        // directly instead, since its three queries share one section.
        QStringList zeilen;
        lesen(sql, zeilen, zeile);
        pruefblock(ueberschrift, zeilen);
    };
    if (rechnungen) {
        QStringList zeilen;
        for (int code = 0; code <= 2; ++code) {
            // Articles have one revenue account column per VAT code. For code 1 the query reads
            // A.FINANCIALACCOUNTVAT1 and only the invoice lines with VATCODE 1, so an account is
            // checked only if a locked invoice of the period uses it.
            const QString spalte = QStringLiteral("A.FINANCIALACCOUNTVAT%1").arg(code);
            // The first arg replaces every %1 by the column, the second puts the code in place of
            // %2. An article without an account for the code is not reported, and the grouping
            // gives one line per article and account, however many invoices contain it.
            lesen(QStringLiteral("SELECT A.ARTNO, %1 AS KONTO FROM MOV_INVOICES_POSITIONS IP "
                                 "INNER JOIN MOV_INVOICES I ON IP.INVID = I.ID "
                                 "INNER JOIN BAS_ARTICLES A ON IP.ARTID = A.ID "
                                 "WHERE (I.LOCKED > 0) AND (I.INVDATE >= :VON) AND (I.INVDATE < :BIS) "
                                 "AND (IP.VATCODE = %2) AND (%1 > 0) AND NOT EXISTS (SELECT P.ID FROM "
                                 "BAS_FINACC_PLAN P WHERE (P.ID = %1) AND (P.BOOKINGYEAR = :JAHR)) "
                                 "GROUP BY %1, A.ARTNO")
                      .arg(spalte)
                      .arg(code),
                zeilen, [](fb::Cursor& q) -> QString {
                    // The alias KONTO lets one line function serve all three columns.
                    return QStringLiteral("Stammdaten: \"") + q.fieldByName(QStringLiteral("ARTNO")).asString()
                        + QStringLiteral("\" - Erlöskonto: ") + q.fieldByName(QStringLiteral("KONTO")).asString();
                });
        }
        pruefblock(QStringLiteral("Folgende Erlöskonten der Stammdaten sind im Kontenplan nicht vorhanden"), zeilen);
    }
    // entries without an account of their own take the standard cash-book accounts
    if (kasse)
        block(QStringLiteral("Folgende Konten im Kassenbuch sind im Kontenplan nicht vorhanden"),
            QStringLiteral(
                "SELECT ACCOUNTNO, NOTES, PAYDATE FROM MOV_PAYMENTS WHERE (PAYDATE >= :VON) AND (PAYDATE < :BIS) "
                "AND (CASHBOOKID <> 0) AND NOT (COALESCE(CUSTID, 0) > 0) AND (ACCOUNTNO > 0) AND NOT EXISTS "
                "(SELECT P.ID FROM BAS_FINACC_PLAN P WHERE (P.ID = MOV_PAYMENTS.ACCOUNTNO) AND (P.BOOKINGYEAR = "
                ":JAHR))"),
            [](fb::Cursor& q) -> QString {
                // Entries are not grouped: each gets its own line, with date and text to find it
                // in the cash book. Payments of a customer are left out by the query, where a null
                // CUSTID counts as 0.
                return QStringLiteral("Datum: ")
                    + q.fieldByName(QStringLiteral("PAYDATE")).asDate().toString(QStringLiteral("dd.MM.yy"))
                    + QStringLiteral(", Text: \"") + q.fieldByName(QStringLiteral("NOTES")).asString()
                    + QStringLiteral("\", Konto: ") + q.fieldByName(QStringLiteral("ACCOUNTNO")).asString();
            });
    // This query has no test for an account above 0, so a bank connection without a bookkeeping
    // account is reported too: null equals no row of the chart. Several payments over one
    // connection give a single line.
    if (bank)
        block(QStringLiteral("Die Fibu-Konten folgender Bankverbindungen sind im Kontenplan nicht vorhanden"),
            QStringLiteral(
                "SELECT B.FINANCIALACCOUNT, B.LABEL FROM MOV_PAYMENTS Z INNER JOIN BAS_CUSTOMERS_BANKACCOUNTS B "
                "ON Z.ACCOUNTNOID = B.ID WHERE (Z.PAYDATE >= :VON) AND (Z.PAYDATE < :BIS) AND (Z.ACCOUNTNOID > 0) "
                "AND NOT EXISTS (SELECT P.ID FROM BAS_FINACC_PLAN P WHERE (P.ID = B.FINANCIALACCOUNT) AND "
                "(P.BOOKINGYEAR = :JAHR)) GROUP BY B.FINANCIALACCOUNT, B.LABEL"),
            [](fb::Cursor& q) -> QString {
                return QStringLiteral("Bankverbindung: ") + q.fieldByName(QStringLiteral("LABEL")).asString();
            });
}
