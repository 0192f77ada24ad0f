/*
 * Extends the engine fixture with master data, a fixed locale, user and day, and with helpers to
 * open a header and check what was stored. A test usually puts a header query into the engine with
 * oeffnen or bearbeiten, lets the engine work, fetches the row with zeile and hands it to pruefen.
 * Since zeile reads over an attachment of its own, it sees only committed rows, so the test has to
 * commit first. That attachment is created on demand and must be gone before the base class tears
 * down.
 */
#include "velmaro/documents/engine/testing/KopfTest.h"

#include "platform/fb/Statement.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uGlobalTeile.h"

#include <QLocale>

namespace vorgang_test {

// The type of the expected value picks the comparison, not the type of the column. SCOPED_TRACE
// adds the column name to each failure message.
void pruefen(const QVariantMap& zeile, const std::vector<Soll>& soll)
{
    for (const Soll& s : soll) {
        SCOPED_TRACE(s.spalte);
        // A missing column ends pruefen at once, leaving the remaining columns unchecked; the
        // calling test runs on unless it tests HasFatalFailure().
        ASSERT_TRUE(zeile.contains(QString::fromLatin1(s.spalte)));
        const QVariant ist = zeile.value(QString::fromLatin1(s.spalte));
        if (s.wert.isNull()) {
            EXPECT_TRUE(ist.isNull()) << ist.toString().toStdString();
        } else if (s.wert.typeId() == QMetaType::QDate) {
            // Going through QDateTime lets a DATE and a TIMESTAMP column match the same expected
            // day; the time of day is dropped.
            EXPECT_EQ(ist.toDateTime().date(), s.wert.toDate());
        } else if (s.wert.typeId() == QMetaType::Double || s.wert.typeId() == QMetaType::Int) {
            // Both sides are compared as double, so an expected int 14 matches a column holding
            // 14.00.
            EXPECT_DOUBLE_EQ(ist.toDouble(), s.wert.toDouble());
        } else {
            EXPECT_EQ(ist.toString(), s.wert.toString());
        }
    }
}

// Options 6 and 7 name delivery terms 21 and payment terms 11, while customer 501 carries its own
// terms 22 and 12, so a test can tell which source a header took. Customer 503 has terms 11 and
// VATFREE 1. Text modules 906 and 907 share kind 6, but only 906 is marked as default. The
// customer id 501 is also used by stammdatenAnlegen, so mind this when combining the two.
QString KopfTest::vorlagenDaten() const
{
    // The base data runs first. The options use "update or insert" because their rows may exist
    // already, and the last statement changes text module 5 in place, which has an effect only if
    // that row is there.
    return VorgangTest::vorlagenDaten()
        + QStringLiteral(
            "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (6, '21') matching (ID);"
            "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (7, '11') matching (ID);"
            "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (49, '10') matching (ID);"
            "insert into BAS_EMPLOYEES (ID, ADDRESS, TITLE, NAME1, NAME2) values (7, 'Frau', 'Dr.', 'Muster', "
            "'Erika');"
            "insert into SUP_PAYCONDITIONS (ID, LABEL, KIND, PAYDAYS, CASHDISCDAYS, CASHDISCPERC, PAYED, REMINDDAYS1, "
            "REMINDDAYS2, REMINDDAYS3, REMINDDAYS4, BANKINGDESC1) values (11, 'Standard', 1, 14, 8, 2, 0, 7, 10, 14, "
            "21, 'Standardtext');"
            "insert into SUP_PAYCONDITIONS (ID, LABEL, KIND, PAYDAYS, CASHDISCDAYS, CASHDISCPERC, PAYED, REMINDDAYS1, "
            "REMINDDAYS2, REMINDDAYS3, REMINDDAYS4) values (12, 'Kundenziel', 1, 30, 10, 3, 0, 5, 6, 9, 8);"
            "insert into SUP_PAYCONDITIONS (ID, LABEL, KIND, PAYDAYS, PAYED) values (13, 'Bar', 2, 0, 1);"
            "insert into SUP_PAYCONDITIONS (ID, LABEL, KIND, PAYDAYS, PAYED, BANKINGDESC1, BANKINGDESC2) values (14, "
            "'Lastschrift', 3, 5, 0, 'Einzug', 'vom Konto');"
            "insert into SUP_DELCONDITIONS (ID, LABEL) values (21, 'Frei Haus');"
            "insert into SUP_DELCONDITIONS (ID, LABEL) values (22, 'Abholung');"
            "insert into BAS_CUSTOMERS (ID, CUSTNO, CUSTKIND, ADDRESS, NAME1, STREET, COUNTRY, ZIPCODE, CITY, "
            "INVNAME1, INVSTREET, INVCOUNTRY, INVZIPCODE, INVCITY, PAYCONDITIONS, DELCONDITIONS, DISCOUNT, VATFREE, "
            "VATID, CONTACTIDORD, CONTACTIDINV, RATELISTID) values (501, 501, 1, 'Firma', 'Kunde GmbH', 'Ring 1', "
            "'A', '1010', 'Wien', 'Kunde Buchhaltung', 'Gasse 2', 'A', '8010', 'Graz', 12, 22, 5, 0, 'ATU1', 601, "
            "602, 0);"
            "insert into BAS_CUSTOMERS_CONTACTS (ID, CUSTID, CONTADDR, CONTNAME1, CONTNAME2) values (601, 501, "
            "'Herr', 'Auftrag', 'Anton');"
            "insert into BAS_CUSTOMERS_CONTACTS (ID, CUSTID, CONTADDR, CONTNAME1, CONTNAME2) values (602, 501, "
            "'Frau', 'Rechnung', 'Rita');"
            "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, VATFREE, PAYCONDITIONS) values (503, 503, 'Export AG', 1, "
            "11);"
            "insert into BAS_SUPPLIER (ID, SUPPNO, ADDRESS, NAME1, STREET, COUNTRY, ZIPCODE, CITY, DISCOUNT, VATFREE, "
            "CONTACTIDMAIN) values (701, 701, 'Firma', 'Lieferant KG', 'Weg 3', 'D', '20095', 'Hamburg', 4, 0, 801);"
            "insert into BAS_SUPPLIER_CONTACTS (ID, SUPPLIERID, CONTADDR, CONTNAME1, CONTNAME2) values (801, 701, "
            "'Herr', 'Einkauf', 'Emil');"
            "insert into SYS_TEXTMODULES (ID, LANGUAGEID, KIND, DEFAULTTXT, LABEL, TEXTMODULE_INTRO, TEXTMODULE_END) "
            "values (901, 1, 1, 1, 'Angebot', 'Angebot Anfang', 'Angebot Ende');"
            "insert into SYS_TEXTMODULES (ID, LANGUAGEID, KIND, DEFAULTTXT, LABEL, TEXTMODULE_INTRO, TEXTMODULE_END) "
            "values (902, 1, 2, 1, 'Auftrag', 'Auftrag Anfang', 'Auftrag Ende');"
            "insert into SYS_TEXTMODULES (ID, LANGUAGEID, KIND, DEFAULTTXT, LABEL, TEXTMODULE_INTRO, TEXTMODULE_END) "
            "values (903, 1, 3, 1, 'Lieferschein', 'Lieferschein Anfang', 'Lieferschein Ende');"
            "insert into SYS_TEXTMODULES (ID, LANGUAGEID, KIND, DEFAULTTXT, LABEL, TEXTMODULE_INTRO, TEXTMODULE_END) "
            "values (904, 1, 4, 1, 'Rechnung', 'Rechnung Anfang', 'Rechnung Ende');"
            "insert into SYS_TEXTMODULES (ID, LANGUAGEID, KIND, DEFAULTTXT, LABEL, TEXTMODULE_INTRO, TEXTMODULE_END) "
            "values (906, 1, 6, 1, 'Anschreiben', 'Sehr geehrte Damen und Herren,', 'Mit freundlichen Grüßen');"
            "insert into SYS_TEXTMODULES (ID, LANGUAGEID, KIND, DEFAULTTXT, LABEL, TEXTMODULE_INTRO, TEXTMODULE_END) "
            "values (907, 1, 6, 0, 'Mahnung formlos', 'Leider vermissen wir', 'Hochachtungsvoll');"
            "update SYS_TEXTMODULES set TEXTMODULE_END = 'Bestellung Ende' where ID = 5;");
}

void KopfTest::SetUp()
{
    VorgangTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here before engine and globals are touched.
    if (IsSkipped() || HasFatalFailure())
        return;
    // a German workstation reads the stored VAT rates ("19,00")
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Global->User->ID = Mitarbeiter;
    Global->Location->ID = Standort;
    Global->Anwendungsparameter->HoleDaten();
    Global->Kunde->HoleDaten();
    Global->Reportvorlagen->HoleDaten();
    // Replaces the engine's clock, so expected dates can be written as constants: 30 days after 2
    // March 2026 is always 1 April 2026.
    engine().Heute = [] { return Heute; };
}

void KopfTest::TearDown()
{
    // The default locale belongs to the whole process and would otherwise carry over into the next
    // test.
    QLocale::setDefault(QLocale::c());
    // The reader's attachment is closed before the base class tears down the database it is
    // connected to.
    leser_.reset();
    VorgangTest::TearDown();
}

fb::Connection& KopfTest::leser() const
{
    // Tests that never read back open no second attachment; leser_ is mutable so that the const
    // readers can create it.
    if (!leser_)
        leser_ = db_->connect();
    return *leser_;
}

QVariantMap KopfTest::zeile(const QString& select) const
{
    fb::Connection& c = leser();
    fb::Cursor q(c);
    q.setSql(select);
    q.open();
    QVariantMap m;
    // Only the first row is taken. NULL becomes an invalid QVariant, which pruefen matches against
    // an empty expected value; without a row the map stays empty and pruefen fails on its first
    // column.
    if (!q.eof())
        for (int i = 0; i < q.fieldCount(); ++i)
            m.insert(q.column(i).name, q.fields(i).isNull() ? QVariant() : q.fields(i).value());
    q.close();
    // Ending the transaction makes the next call start a new one, which sees rows committed in the
    // meantime.
    c.defaultTransaction().commit();
    return m;
}

void KopfTest::oeffnen(TVorgangsart art, fb::Query& kopf)
{
    // The reset comes before kind and header are set, so that it clears the previous document's
    // state and not the new one's. The engine receives the address of kopf, so the query must
    // outlive its use there.
    engine().VorgangsstatusZuruecksetzen();
    engine().Vorgangsart = art;
    engine().wwDataSourceAktuellerVorgangskopf.SetDataSet(&kopf);
}

void KopfTest::bearbeiten(TVorgangsart art, fb::Query& kopf, int id)
{
    oeffnen(art, kopf);
    // Closing first makes open() run the select again with the new id. The query's first parameter
    // must be the header's ID.
    kopf.close();
    kopf.params(0).setInteger(id);
    kopf.open();
    // On a missing row this returns before edit(), and the calling test goes on with a query that
    // is not in edit state.
    ASSERT_FALSE(kopf.isEmpty());
    kopf.edit();
}

} // namespace vorgang_test
