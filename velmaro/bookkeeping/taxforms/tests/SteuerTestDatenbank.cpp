/*
 * Puts the client database into a known state before a test and gives the tests short calls to add
 * and read rows. SetUp empties the tables, inserts one firm, replaces the tax-office lookup and
 * stores the booking year; TearDown takes the lookup away again. The insert helpers build SQL text
 * and hand it to the base class. Reading goes the other way: wert opens a connection of its own,
 * so a test sees a value there once the code under test has committed it.
 */
#include "velmaro/bookkeeping/taxforms/tests/SteuerTestDatenbank.h"

#include "platform/fb/Connection.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "velmaro/bookkeeping/taxforms/uDataModuleSteuerVordrucke.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"

#include <QLocale>

namespace {

QString datum(const QDate& d)
{
    return u'\'' + d.toString(QStringLiteral("yyyy-MM-dd")) + u'\'';
}

} // namespace

void SteuerTest::SetUp()
{
    core_testing::ClientDatenbankTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so it has to be
    // asked for here before the database is touched.
    if (IsSkipped() || HasFatalFailure())
        return;
    // The viewer tests compare printed German numbers such as "2.000" and "320,00".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    sql(QStringLiteral(
        "delete from MOV_FINACC_ACCRECORDS;\ndelete from BAS_FINACC_PLAN;\ndelete from MOV_TAX_USTVA;\n"
        "delete from MOV_TAX_EUER;\ndelete from BAS_COMPANY;\n"
        "insert into BAS_COMPANY (ID, NAME1, NAME2, COMPANYKIND, STREET, ZIPCODE, CITY, PHONE1, EMAIL, TAXNUMBER, "
        "TAXOFFICE) values (1, 'Muster GmbH', 'Büro Nord', 'Handel', 'Hafenstr. 5', '20457', 'Hamburg', "
        "'040 123456', 'info@muster.example', '46/123/45678', '2801');\n"));
    // Knows the one number stored as TAXOFFICE above; for another it returns false and leaves amt
    // untouched.
    SteuerVordruckeDienste().FinanzamtLesen = [](const QString& bufa, TFinanzamtDaten& amt) {
        if (bufa != QLatin1String("2801"))
            return false;
        amt = { QStringLiteral("Hamburg-Mitte"), QStringLiteral("Steinstr. 10"), QStringLiteral("20095"),
            QStringLiteral("Hamburg") };
        return true;
    };
    Global->Anwendungsparameter->AktuellesBuchungsjahr = 2006;
    ASSERT_EQ(DataModuleMain->SchreibeOptionsWert(14, QStringLiteral("2006")), 1);
    DataModuleMain->IB_TransactionMain().commit();
}

void SteuerTest::TearDown()
{
    // Hooks set by tests capture local variables by reference, which are gone once the test body
    // ends.
    SteuerVordruckeDienste() = {};
    core_testing::ClientDatenbankTest::TearDown();
}

void SteuerTest::konto(int id, int jahr, int ustva)
{
    // QString::arg fills both places of %1, so account 8400 also gets the text 'Konto 8400'.
    sql(QStringLiteral("insert into BAS_FINACC_PLAN (ID, BOOKINGYEAR, ACCOUNTTEXT, POSVATNOTIFICATION) values (%1, "
                       "%2, 'Konto %1', %3);")
            .arg(id)
            .arg(jahr)
            .arg(ustva > 0 ? QString::number(ustva) : QStringLiteral("null")));
}

void SteuerTest::euerKonto(int id, int jahr, int sh, int block, int pos, int blockS, int posS, int blockH, int posH)
{
    // Zero or less becomes SQL null, meaning no position; sh is written as given, since 0 is a
    // value there.
    auto n = [](int v) { return v > 0 ? QString::number(v) : QStringLiteral("null"); };
    sql(QStringLiteral("insert into BAS_FINACC_PLAN (ID, BOOKINGYEAR, ACCOUNTTEXT, EUER_SH, EUER_CATEGORY, "
                       "EUER_POSTOTAL, EUER_CATEGORY_S, EUER_POSS, EUER_CATEGORY_H, EUER_POSH) values (%1, %2, "
                       "'Konto %1', %3, %4, %5, %6, %7, %8, %9);")
            .arg(id)
            .arg(jahr)
            .arg(sh)
            .arg(n(block), n(pos), n(blockS), n(posS), n(blockH), n(posH)));
}

void SteuerTest::buchung(const QDate& d, int konto, int gegenkonto, double netto)
{
    // %5 serves net and gross alike. QString::number writes a decimal point whatever the default
    // locale, as SQL needs.
    sql(QStringLiteral("insert into MOV_FINACC_ACCRECORDS (ID, ACCOUNTING_DATE, ACCOUNTNO, CONTRA_ACCOUNTNO, "
                       "AMOUNTNET, AMOUNTGROSS) values (%1, %2, %3, %4, %5, %5);")
            .arg(naechsteBuchung_++)
            .arg(datum(d))
            .arg(konto)
            .arg(gegenkonto)
            .arg(QString::number(netto, 'f', 2)));
}

int SteuerTest::voranmeldung(const QDate& von, const QDate& bis, int jahr)
{
    const int id = zahl(QStringLiteral("select coalesce(max(ID), 0) + 1 from MOV_TAX_USTVA"));
    sql(QStringLiteral("insert into MOV_TAX_USTVA (ID, DATE_FROM, DATE_TO, TIMESLICE_YEAR, TIMESLICE, V_10, V_22, "
                       "V_29, V_26) values (%1, %2, %3, %4, 'Zeitraum', 0, 0, 0, 0);")
            .arg(id)
            .arg(datum(von), datum(bis))
            .arg(jahr));
    return id;
}

QVariant SteuerTest::wert(const QString& tabelle, int id, const QString& feld) const
{
    auto c = db_->connect();
    QVariant v;
    {
        fb::Cursor q(*c);
        // the names come from the tests themselves
        q.setSql(QStringLiteral("select %1 from %2 where ID = :ID").arg(feld, tabelle));
        q.paramByName(QStringLiteral("ID")).setInteger(id);
        q.open();
        // A missing row and a NULL field both come back as an invalid QVariant.
        if (!q.eof() && !q.fieldByName(feld).isNull())
            v = q.fieldByName(feld).value();
        q.close();
    }
    c->defaultTransaction().commit();
    return v;
}

int SteuerTest::anzahl(const QString& tabelle) const
{
    return zahl(QStringLiteral("select count(*) from ") + tabelle);
}
