// The debtor records of the booking-record generator: a customer's name, address, VAT id and
// (for a German customer) bank connection written to MOV_FINACC_DEBTCRED when a debtor account
// is booked for the first time or its data changed since its last record.
#include "velmaro/bookkeeping/records/uFO_FibuTabelleFuellenDM.h"

#include "platform/fb/Statement.h"
#include "velmaro/bookkeeping/chart/uFibuGrundlagen.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/routines/MyStringRoutines.h"

#include <QDateTime>

// The account is resolved to its customer, whose data is compared with the newest debtor record of
// the account; a new row is written only for a first or changed record. The result is 0 for the
// standard account, for a number no customer or several customers carry, and for unchanged data.
// The row belongs to the transaction of the run and vanishes with its rollback; database errors go
// up to the caller.
int TFO_FibuTabelleFuellenDM::DebitorUebergeben(int konto)
{
    if (konto == KontoDebitor)
        return 0;
    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    fb::Cursor k(c, transaktion_.get());
    k.setSql(QStringLiteral(
        "SELECT BAS_CUSTOMERS.ID, BAS_CUSTOMERS.NAME1, BAS_CUSTOMERS.NAME2, BAS_CUSTOMERS.STREET, "
        "BAS_CUSTOMERS.COUNTRY, BAS_CUSTOMERS.ZIPCODE, BAS_CUSTOMERS.CITY, BAS_CUSTOMERS.VATID, "
        "BAS_CUSTOMERS_BANKACCOUNTS.BANKCODE, BAS_CUSTOMERS_BANKACCOUNTS.CUSTACCNO AS BANKACCOUNTNO FROM "
        "BAS_CUSTOMERS LEFT OUTER JOIN BAS_CUSTOMERS_BANKACCOUNTS ON BAS_CUSTOMERS.BANKACCOUNT = "
        "BAS_CUSTOMERS_BANKACCOUNTS.ID WHERE BAS_CUSTOMERS.DEBITORNO = :DEBITORNO"));
    // Debtor numbers are stored as text, so the account is passed as its decimal digits.
    k.paramByName(QStringLiteral("DEBITORNO")).setString(QString::number(konto));
    k.open();
    if (k.eof())
        return 0;
    // the values as the debtor record holds them
    struct Spalte
    {
        const char* name;
        int laenge;
    };
    // Order matters: index 3 is the country, the first seven are always written, the last two are
    // the bank connection. The lengths apply before the comparison: a name of 45 characters is cut
    // to 40 and then equals its stored form, where the full name would count as a change in each
    // run.
    static const Spalte spalten[] = { { "NAME1", 40 }, { "NAME2", 40 }, { "STREET", 40 }, { "COUNTRY", 3 },
        { "ZIPCODE", 10 }, { "CITY", 40 }, { "VATID", 20 }, { "BANKCODE", 40 }, { "BANKACCOUNTNO", 40 } };
    QStringList werte;
    for (const Spalte& s : spalten)
        werte << k.fieldByName(QLatin1String(s.name)).asString().left(s.laenge);
    // The values are taken first because this step moves the cursor off the row. A second row
    // makes the customer ambiguous, so neither is written.
    if (k.next())
        return 0; // more than one customer with this debtor number
    k.close();

    fb::Cursor alt(c, transaktion_.get());
    // The highest ID comes first, so only the latest record counts: data that changes from A to B
    // and back to A is written again.
    alt.setSql(QStringLiteral("SELECT * FROM MOV_FINACC_DEBTCRED WHERE ACCOUNTNO=:ACCOUNTNO order by ID desc"));
    alt.paramByName(QStringLiteral("ACCOUNTNO")).setInteger(konto);
    alt.open();
    // 1 marks the first record of an account, 2 a further one after a change.
    int vorgang = 1;
    if (!alt.eof()) {
        bool gleich = true;
        for (int i = 0; i < int(std::size(spalten)); ++i)
            if (alt.fieldByName(QLatin1String(spalten[i].name)).asString() != werte.at(i))
                gleich = false;
        if (gleich)
            return 0;
        vorgang = 2;
    }
    alt.close();
    // Only exactly "D" counts as German; an empty country is treated as foreign.
    const bool inland = werte.at(3) == QLatin1String("D");
    fb::Statement s(c, transaktion_.get());
    s.setSql(QStringLiteral(
        "INSERT INTO MOV_FINACC_DEBTCRED (ID, LOCATION, INSERTUSER, INSERTDATE, EDITUSER, EDITDATE, PROCEEDING_CODE, "
        "ACCOUNTNO, NAME1, NAME2, STREET, COUNTRY, ZIPCODE, CITY, VATID, BANKCODE, BANKACCOUNTNO) VALUES "
        "(GEN_ID(MOV_FIA_DCR_PRIMARYKEY, 1), :LOCATION, :INSERTUSER, :INSERTDATE, :EDITUSER, :EDITDATE, "
        ":PROCEEDING_CODE, :ACCOUNTNO, :NAME1, :NAME2, :STREET, :COUNTRY, :ZIPCODE, :CITY, :VATID, :BANKCODE, "
        ":BANKACCOUNTNO)"));
    const QDateTime jetzt = QDateTime::currentDateTime();
    s.paramByName(QStringLiteral("LOCATION")).setInteger(FibuStandort());
    s.paramByName(QStringLiteral("INSERTUSER")).setInteger(FibuBenutzer());
    s.paramByName(QStringLiteral("INSERTDATE")).setDateTime(jetzt);
    s.paramByName(QStringLiteral("EDITUSER")).setInteger(FibuBenutzer());
    s.paramByName(QStringLiteral("EDITDATE")).setDateTime(jetzt);
    s.paramByName(QStringLiteral("PROCEEDING_CODE")).setInteger(vorgang);
    s.paramByName(QStringLiteral("ACCOUNTNO")).setInteger(konto);
    for (int i = 0; i < 7; ++i)
        s.paramByName(QLatin1String(spalten[i].name)).setString(werte.at(i));
    for (int i = 7; i < 9; ++i) {
        // For a foreign customer both bank columns are stored as null.
        if (inland)
            s.paramByName(QLatin1String(spalten[i].name)).setString(werte.at(i));
        else
            s.paramByName(QLatin1String(spalten[i].name)).clear();
    }
    s.execute();
    return 1;
}

// Each customer goes through DebitorUebergeben, which skips the unchanged ones. If two customers
// share a number, both calls return 0 and neither gets a record. The query reads the customers
// while the inserts go to another table, so the loop does not meet its own rows.
void TFO_FibuTabelleFuellenDM::AlleDebitorenUebergeben()
{
    fb::Cursor q(DataModuleMain->IB_ConnectionMain, transaktion_.get());
    q.setSql(QStringLiteral("SELECT ID,  DEBITORNO as ACCOUNTNO FROM BAS_CUSTOMERS WHERE (DEBITORNO <> '') AND (not "
                            "(DEBITORNO IS NULL) AND (ID>0))"));
    for (q.open(); !q.eof(); q.next()) {
        int nummer = 0;
        // Accounts are integers, so a debtor number that does not convert has no account to hand
        // over.
        if (!alsInt(q.fieldByName(QStringLiteral("ACCOUNTNO")).asString(), nummer))
            continue;
        try {
            DebitorUebergeben(nummer);
        } catch (const std::exception&) {
            // the next customer follows
        }
    }
}
