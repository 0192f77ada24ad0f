// The chain of schema steps from the base database of version 2.00.000.0 to 4.01.012, and a
// failing step.
#include "velmaro/dbadmin/tests/StepsFixture.h"

using namespace steps_test;

namespace {

// Returns the logged versions in NR order. The commit at the end closes the read transaction, so
// the helper leaves none open on the connection.
QStringList versionsLog(fb::Connection& c)
{
    QStringList l;
    fb::Cursor q(c);
    q.setSql("select VERSION from VERSIONSLOG order by NR");
    q.open();
    while (!q.eof()) {
        l << q.fields(0).asString();
        q.next();
    }
    q.close();
    c.defaultTransaction().commit();
    return l;
}

TEST(Kette, LaeuftVonDerBasisBis_4_01_012UndSchreibtJedeVersionEinmal)
{
    auto c = verbinden(stufe4012());
    EXPECT_EQ(wert(*c, "select OPTIONVALUE from SYS_OPTIONS where ID = 17").toString(), "4.01.012");
    QStringList erwartet;
    bool drin = false;
    for (const QString& v : dbadmin::kettenVersionen()) {
        if (drin)
            erwartet << v;
        if (v == "2.00.000.0")
            drin = true;
        if (v == "4.01.012")
            break;
    }
    EXPECT_EQ(versionsLog(*c), erwartet);
    // SQL dialect 3 from 4.00.014 on
    EXPECT_EQ(c->databaseSqlDialect(), 3);
    EXPECT_EQ(c->sqlDialect(), 3);
    // the driver set the generators to the table maxima
    EXPECT_EQ(c->genId("BAS_CUST_PRIMARYKEY", 0), 4);
}

TEST(Kette, EinScheiternderSchrittHinterlaesstDieLetzteGuteVersion)
{
    // no VAT rate in the settings file: step 3.01.011 fails
    auto db = testing_support::TestDatabase::fromTemplate(
        "steps-base",
        [](fb::Connection& c) {
            skript(c, skriptText("base_2_00_000_0.sql"));
            skript(c, KaufTabellen);
            skript(c, Bestand);
        },
        1);
    auto c = verbinden(*db);
    versionSetzen(*c, "2.00.000.0");
    programmOrdner();
    standardEinstellungen();
    // The entry exists but holds a word instead of a number, which gives the conversion message
    // expected below. It has to follow standardEinstellungen() so that the bad value is the one in
    // force.
    einstellung("VAT1Percent", "neunzehn");
    dbadmin::UpdateKontext k = kontextFuer(*c);
    {
        ui::test::MessageScript m;
        m.expect("ist erforderlich.", ui::Yes);
        m.expect("'neunzehn' ist kein gültiger Gleitkommawert", ui::Ok);
        m.expect("Das Update Ihrer Velmaro - Version war nicht erfolgreich!", ui::Ok);
        m.expect("Die Angaben der Zahlungsarten haben sich geändert", ui::Ok);
        EXPECT_FALSE(dbadmin::VersionPruefen(k, ketteBis("4.01.012")));
        // Stops the test here if fewer than three messages came, since index 2 is read next.
        ASSERT_GE(m.shown().size(), 3);
        EXPECT_EQ(m.shown()[2].caption, "Update nicht erfolgreich");
    }
    standardEinstellungen();
    // The failed run may leave the connection closed, and the queries below need it open.
    if (!c->connected())
        dbadmin::datenbankVerbinden(*c);
    // 3.01.010 is the last version reached before the failing step 3.01.011, so completed steps
    // stay recorded.
    EXPECT_EQ(wert(*c, "select OPTIONVALUE from SYS_OPTIONS where ID = 17").toString(), "3.01.010");
    EXPECT_EQ(wert(*c, "select count(*) from SYS_OPTIONS where ID between 54 and 60").toInt(), 0);
}

} // namespace
