/*
 * Works on customer rows by plain SQL, without the edit form: proposing a number, taking over a
 * payment condition, deleting a customer, clearing references to a contact, and collecting the
 * start values of a new row. The last of these calls the number routine and returns a list of
 * columns and values, so nothing is written until the caller puts the list into a row. Options and
 * the connection come from DataModuleMain, which must therefore exist. The statements are not
 * committed here.
 */
#include "velmaro/partners/uFormKunden.h"

#include "platform/fb/Error.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/partners/uDokumenteOrdner.h"
#include "velmaro/partners/uPartnerLoeschen.h"

#include <QDateTime>

namespace {

int ganzzahl(fb::Statement& q)
{
    // The max query returns one row even when no customer matches, with NULL in it; both that and
    // a missing row become 0.
    return q.hasRow() && !q.fields(0).isNull() ? q.fields(0).asInteger() : 0;
}

} // namespace

int NaechsteKundennummerErmitteln(int id)
{
    bool ok = false;
    // An option that is empty or not a number counts as start 0, so numbering then begins right
    // after the largest number found.
    int start = DataModuleMain->HoleOptionsWert(1).trimmed().toInt(&ok);
    if (!ok)
        start = 0;
    auto& c = DataModuleMain->IB_ConnectionMain;
    fb::Statement anzahl(c);
    // Rows with an ID of 0 or less, such as -1000 to which Loeschen moves documents, are not
    // counted as customers.
    anzahl.setSql(QStringLiteral("select count(*) as ANZAHL from BAS_CUSTOMERS where ID > 0"));
    anzahl.execute();
    if (ganzzahl(anzahl) == 0)
        return start;
    fb::Statement max(c);
    // Without the ID test a customer being renumbered would push the proposal up by his own
    // number.
    max.setSql(QStringLiteral("select max(CUSTNO) as MAX_CUSTNO from BAS_CUSTOMERS where (ID > 0) and (ID <> :ID)"));
    max.paramByName(QStringLiteral("ID")).setInteger(id);
    max.execute();
    const int groesste = ganzzahl(max);
    // With start 1000 a largest number of 1204 gives 1205, while a largest number of 900 gives
    // 1000, so the start acts as a lower bound.
    return groesste >= start ? groesste + 1 : start;
}

void ZuletztVerwendeteZahlungsartSetzen(int kundeId)
{
    auto& c = DataModuleMain->IB_ConnectionMain;
    fb::Statement q(c);
    // Sorted newest first, because only the first row is read.
    q.setSql(QStringLiteral(
        "SELECT ID, INVDATE, PAYCONDITION, CUSTID FROM MOV_INVOICES WHERE CUSTID=:CUSTID ORDER BY INVDATE DESC"));
    q.paramByName(QStringLiteral("CUSTID")).setInteger(kundeId);
    q.execute();
    // No invoice leaves -1 and a NULL condition gives 0; both end at the test below and keep the
    // customer's present default.
    int zahlart = -1;
    if (q.hasRow()) {
        const fb::Field f = q.fieldByName(QStringLiteral("PAYCONDITION"));
        zahlart = f.isNull() ? 0 : f.asInteger();
    }
    if (zahlart <= 0)
        return;
    fb::Statement u(c);
    u.setSql(QStringLiteral("UPDATE BAS_CUSTOMERS SET PAYCONDITIONS=:ZAHLART WHERE ID=:CUSTID"));
    u.paramByName(QStringLiteral("ZAHLART")).setInteger(zahlart);
    u.paramByName(QStringLiteral("CUSTID")).setInteger(kundeId);
    u.execute();
}

namespace uFormKunden {

int Loeschen(int id, bool fragen)
{
    TPartnerLoeschung l;
    l.Tabelle = QStringLiteral("BAS_CUSTOMERS");
    l.NummernSpalte = QStringLiteral("CUSTNO");
    l.Ordner = [](const QString& nummer, const QString& name) { return KundenDokumenteOrdner(nummer, name); };
    // Documents are kept and moved to customer -1000, while prices, contacts and bank accounts go
    // with him. The customer row stands last, after everything that refers to it.
    l.Anweisungen = {
        QStringLiteral("UPDATE MOV_LETTERS SET CUSTID=-1000, CONTACTID=NULL where CUSTID = :ID"),
        QStringLiteral("UPDATE MOV_ORDERS SET CUSTID=-1000, CONTACTID=NULL where CUSTID = :ID"),
        QStringLiteral("UPDATE MOV_DELIVERIES SET CUSTID=-1000, CONTACTID=NULL where CUSTID = :ID"),
        QStringLiteral("UPDATE MOV_INVOICES SET CUSTID=-1000, CONTACTID=NULL where CUSTID = :ID"),
        QStringLiteral("delete from BAS_ARTICLES_PRICES where CUSTID = :ID"),
        QStringLiteral("delete from BAS_CUSTOMERS_CONTACTS where CUSTID = :ID"),
        QStringLiteral("delete from BAS_CUSTOMERS_BANKACCOUNTS where CUSTID = :ID"),
        QStringLiteral("delete from BAS_CUSTOMERS where ID = :ID"),
    };
    return PartnerLoeschen(l, id, fragen);
}

void KontaktVerweiseZuruecksetzen(int kontaktId, fb::Transaction* transaktion)
{
    // Each pair holds a statement and the name of its one parameter, which differs between the
    // statements. Customers get NULL, documents get -100.
    static const char* const anweisungen[][2] = {
        { "update BAS_CUSTOMERS set CONTACTIDORD = null where CONTACTIDORD = :CONTACTIDORD", "CONTACTIDORD" },
        { "update BAS_CUSTOMERS set CONTACTIDDEL = null where CONTACTIDDEL = :CONTACTIDDEL", "CONTACTIDDEL" },
        { "update BAS_CUSTOMERS set CONTACTIDINV = null where CONTACTIDINV = :CONTACTIDINV", "CONTACTIDINV" },
        { "update MOV_ORDERS set CONTACTID = -100 where CONTACTID=:CONTACTID", "CONTACTID" },
        { "update MOV_DELIVERIES set CONTACTID = -100 where CONTACTID=:CONTACTID", "CONTACTID" },
        { "update MOV_INVOICES set CONTACTID = -100 where CONTACTID=:CONTACTID", "CONTACTID" },
        { "update MOV_LETTERS set CONTACTID = -100 where CONTACTID=:CONTACTID", "CONTACTID" },
    };
    for (const auto& a : anweisungen) {
        fb::Statement u(DataModuleMain->IB_ConnectionMain, transaktion);
        u.setSql(QString::fromLatin1(a[0]));
        u.paramByName(QString::fromLatin1(a[1])).setInteger(kontaktId);
        u.execute();
    }
}

TParameterListe NeuerKundeStartwerte(const TParameterListe& vorgaben)
{
    TParameterListe w;
    // Overwrites a column already in the list at its old place, so a column occurs once and the
    // order stays that of its first setting.
    auto setzen = [&w](const QString& spalte, const QVariant& wert) {
        for (auto& p : w)
            if (p.first == spalte) {
                p.second = wert;
                return;
            }
        w.emplace_back(spalte, wert);
    };
    auto optionZahl = [](int option) { return DataModuleMain->HoleOptionsWert(option).trimmed().toInt(); };
    // 0 matches no counted row, so the number of every existing customer is taken into account.
    const int nummer = NaechsteKundennummerErmitteln(0);
    setzen(QStringLiteral("CUSTNO"), nummer);
    if (DataModuleMain->HoleOptionsWert(565).trimmed() == QLatin1String("1"))
        setzen(QStringLiteral("DEBITORNO"), QString::number(nummer));
    setzen(QStringLiteral("LOCATION"), DataModuleMain->LocationNummer());
    const QString land = DataModuleMain->HoleOptionsWert(61);
    setzen(QStringLiteral("COUNTRY"), land);
    setzen(QStringLiteral("DELCOUNTRY"), land);
    setzen(QStringLiteral("INVCOUNTRY"), land);
    setzen(QStringLiteral("CUSTCATEGORY"), 0);
    setzen(QStringLiteral("DISCOUNT"), 0);
    setzen(QStringLiteral("PAYCONDITIONS"), optionZahl(7));
    setzen(QStringLiteral("DELCONDITIONS"), optionZahl(6));
    setzen(QStringLiteral("VATFREE"), 0);
    setzen(QStringLiteral("EDITUSER"), AktuelleBenutzerID);
    setzen(QStringLiteral("EDITDATE"), QDateTime::currentDateTime());
    // A negative limit means none; the dialog then leaves its limit box unchecked.
    setzen(QStringLiteral("LIMIT"), -1);
    setzen(QStringLiteral("WEBSHOP"), 0);
    setzen(QStringLiteral("WS_SETINACTIV"), 0);
    // name and address values go into the main, the delivery and the invoice address
    static const QStringList anschrift = { QStringLiteral("ADDRESS"), QStringLiteral("TITLE"), QStringLiteral("NAME1"),
        QStringLiteral("NAME2"), QStringLiteral("NAME3"), QStringLiteral("STREET"), QStringLiteral("COUNTRY"),
        QStringLiteral("ZIPCODE"), QStringLiteral("CITY") };
    // The caller's values come last so that they win over the defaults. A given STREET also sets
    // DELSTREET and INVSTREET, and a given COUNTRY replaces option 61 in all three addresses.
    for (const auto& [spalte, wert] : vorgaben) {
        setzen(spalte, wert);
        if (anschrift.contains(spalte)) {
            setzen(QStringLiteral("DEL") + spalte, wert);
            setzen(QStringLiteral("INV") + spalte, wert);
        }
    }
    return w;
}

} // namespace uFormKunden
