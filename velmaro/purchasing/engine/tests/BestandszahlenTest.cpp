// The stock figures of the engine against plain sums of the same rows, computed by the
// database's own command-line tool: the probe program prints what the engine computes.
#include "testing/TempDir.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/purchasing/engine/tests/EinkaufLagerTestDatenbank.h"
#include "velmaro/purchasing/engine/uDataModuleEinkaufLager.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

using einkauf_test::EinkaufLagerTest;

namespace {

// Both readers below run a child process on the database file and return one line of the same
// layout, so the engine's program and isql can be compared as text. The expected figures in the
// tests follow from the rows inserted here.
class BestandszahlenTest : public EinkaufLagerTest
{
protected:
    QString vorlagenDaten() const override
    {
        return EinkaufLagerTest::vorlagenDaten()
            + QStringLiteral(
                "insert into BAS_ARTICLES (ID, ARTNO, STOCKKIND) values (801, 'Z-1', 2);"
                "insert into BAS_ARTICLES (ID, ARTNO, STOCKKIND) values (802, 'Z-2', 2);"
                "insert into MOV_STOCKMOVEMENTS (ID, ARTID, AMOUNT) values (1, 801, 10.25);"
                "insert into MOV_STOCKMOVEMENTS (ID, ARTID, AMOUNT) values (2, 801, -3);"
                "insert into MOV_STOCKMOVEMENTS (ID, ARTID, AMOUNT) values (3, 801, null);"
                "insert into MOV_STOCKMOVEMENTS (ID, ARTID, AMOUNT) values (4, 802, 1);"
                "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, EDITDATE, LOCATION) values (901, 1, 2, '2025-01-01', "
                "1);"
                "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, EDITDATE, LOCATION) values (902, 2, 1, '2025-01-01', "
                "1);"
                // open, delivered, open without flag, far in the future, and a quote's line
                "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, POSID, ARTID, INPUTAMOUNT, DELINPUTAMOUNT, "
                "DELCOMPLETE, DELDATE) values (911, 901, 1, 801, 5, 1.5, 0, '2025-06-01');"
                "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, POSID, ARTID, INPUTAMOUNT, DELINPUTAMOUNT, "
                "DELCOMPLETE, DELDATE) values (912, 901, 2, 801, 7, 7, 1, '2025-06-01');"
                "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, POSID, ARTID, INPUTAMOUNT, DELINPUTAMOUNT, "
                "DELCOMPLETE, DELDATE) values (913, 901, 3, 801, 2, null, null, '2025-12-01');"
                "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, POSID, ARTID, INPUTAMOUNT, DELINPUTAMOUNT, "
                "DELCOMPLETE, DELDATE) values (914, 901, 4, 801, 4, 0, 0, '2099-12-31');"
                "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, POSID, ARTID, INPUTAMOUNT, DELINPUTAMOUNT, "
                "DELCOMPLETE, DELDATE) values (915, 902, 1, 801, 100, 0, 0, '2025-06-01');"
                "insert into MOV_PURCHASE (ID, PURCHASENO, PURCHASESTATE, EDITDATE, LOCATION) values (951, 1, 10, "
                "'2025-01-01', 1);"
                "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, POSID, ARTID, AMOUNT, DELAMOUNT, DELCOMPLETE, "
                "DELDATE_PLANNED) values (961, 951, 1, 801, 20, 8, 0, '2025-05-01');"
                "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, POSID, ARTID, AMOUNT, DELAMOUNT, DELCOMPLETE, "
                "DELDATE_PLANNED) values (962, 951, 2, 801, 9, 9, 1, '2025-05-01');"
                "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, POSID, ARTID, AMOUNT, DELAMOUNT, DELCOMPLETE, "
                "DELDATE_PLANNED) values (963, 951, 3, 801, 6, null, null, '2025-09-01');"
                "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, POSID, ARTID, AMOUNT, DELAMOUNT, DELCOMPLETE, "
                "DELDATE_PLANNED) values (964, 951, 4, 801, 3, 0, 0, '2099-12-31');"
                "insert into MOV_PURCHASE_ADVICES (ID, ARTID, AMOUNT, LASTPURCHASEDATE) values (971, 801, 5, "
                "'2025-05-01');"
                "insert into MOV_PURCHASE_ADVICES (ID, ARTID, AMOUNT, LASTPURCHASEDATE, PURCHASEPOSID) values (972, "
                "801, 7, '2025-05-01', 961);");
    }

    // the figures as plain sums over the same rows, run by isql-fb on the database file
    QString isqlZahlen(int artId, const QString& datum) const
    {
        // The bound is inclusive, so without a date the lines of 2099-12-31 still count: 914 with
        // 4 reserved and 964 with 3 ordered.
        const QString bis = datum.isEmpty() ? QStringLiteral("2099-12-31") : datum;
        const QString skript = QStringLiteral(
            "set list on;\n"
            "select cast(coalesce(sum(AMOUNT), 0) as numeric(18,2)) as R from MOV_STOCKMOVEMENTS where ARTID = %1;\n"
            "select cast(coalesce(sum(p.INPUTAMOUNT), 0) - coalesce(sum(p.DELINPUTAMOUNT), 0) as numeric(18,2)) as S "
            "from MOV_ORDERS_POSITIONS p join MOV_ORDERS o on o.ID = p.ORDERID where p.ARTID = %1 and "
            "(p.DELCOMPLETE = 0 or p.DELCOMPLETE is null) and o.ORDERTYPE = 2 and p.DELDATE <= '%2';\n"
            "select cast(coalesce(sum(AMOUNT), 0) - coalesce(sum(DELAMOUNT), 0) as numeric(18,2)) as O "
            "from MOV_PURCHASE_POSITIONS where ARTID = %1 and (DELCOMPLETE = 0 or DELCOMPLETE is null) and "
            "DELDATE_PLANNED <= '%2';\n"
            "select cast(coalesce(sum(AMOUNT), 0) as numeric(18,2)) as P from MOV_PURCHASE_ADVICES where ARTID = %1 "
            "and PURCHASEPOSID is null;\n")
                                   .arg(artId)
                                   .arg(bis);
        testing_support::TempDir dir("isql");
        const QString datei = QString::fromStdString((dir.path() / "zahlen.sql").string());
        QFile f(datei);
        // EXPECT rather than ASSERT, because googletest's ASSERT macros need a function returning
        // void. After a failure the function therefore runs on.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(skript.toUtf8());
        // Closing writes out what QFile still buffers; isql would otherwise read an incomplete
        // script.
        f.close();
        QProcess p;
        p.start(QStringLiteral("isql-fb"),
            { QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-i"), datei,
                QString::fromStdString(db_->path().string()) });
        EXPECT_TRUE(p.waitForFinished(60000));
        const QString aus = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        QStringList werte;
        // The order of the names fixes the indexes into werte used below. A value that isql did
        // not print becomes "?", so the comparison fails and its message shows which figure is
        // absent.
        for (const char* name : { "R", "S", "O", "P" }) {
            const auto m = QRegularExpression(
                QStringLiteral("^%1\\s+(-?[0-9.]+)\\s*$").arg(QLatin1String(name)), QRegularExpression::MultilineOption)
                               .match(aus);
            werte << (m.hasMatch() ? m.captured(1) : QStringLiteral("?"));
        }
        return QStringLiteral("real=%1 reserved=%2 ordered=%3 proposed=%4").arg(werte[0], werte[1], werte[2], werte[3]);
    }

    // Runs the program named by the environment variable VELMARO_STOCK_PROBE with database path,
    // article id and optional date. Its output is trimmed because isqlZahlen returns no line end.
    QString probe(int artId, const QString& datum) const
    {
        QStringList args { QString::fromStdString(db_->path().string()), QString::number(artId) };
        // Without a date the third argument is left out altogether, not passed as an empty string.
        if (!datum.isEmpty())
            args << datum;
        QProcess p;
        p.start(QString::fromLocal8Bit(qgetenv("VELMARO_STOCK_PROBE")), args);
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
};

// First checks the engine inside this process, then compares program, isql and fixed figures per
// case. The order matters, since the second half needs the database file released.
TEST_F(BestandszahlenTest, TheProbePrintsWhatPlainSumsGive)
{
    // the engine's figures in this process first
    double reserviert = 0, bestellt = 0;
    ASSERT_EQ(DataModuleEinkaufLagerErzeugen(), 1);
    // A null QDate sets no limit: the 4 pieces due in 2099 are part of the 9.5.
    ASSERT_EQ(DataModuleEinkaufLager->AnzahlReservierteArtikelBisDatum(nullptr, 801, QDate(), reserviert), 1);
    ASSERT_EQ(DataModuleEinkaufLager->AnzahlBestellteArtikelBisDatum(nullptr, 801, QDate(), bestellt), 1);
    // open: 3.5 + 2 + 4 reserved (the quote and the delivered line do not count), 12 + 6 + 3 ordered
    EXPECT_DOUBLE_EQ(reserviert, 9.5);
    EXPECT_DOUBLE_EQ(bestellt, 21);
    // the file is handed to other processes: this one lets go of it
    DataModuleEinkaufLagerFreigeben();
    // Comes after the module is released, as the engine works on this connection. TearDown
    // releases the module once more, so that release has to tolerate a second call.
    DataModuleMain->IB_ConnectionMain.disconnect();

    struct Fall
    {
        int artId;
        const char* datum;
        const char* erwartet;
    };
    const Fall faelle[] = {
        { 801, "", "real=7.25 reserved=9.50 ordered=21.00 proposed=5.00" },
        { 801, "2025-07-01", "real=7.25 reserved=3.50 ordered=12.00 proposed=5.00" },
        { 801, "2025-12-01", "real=7.25 reserved=5.50 ordered=18.00 proposed=5.00" },
        { 802, "", "real=1.00 reserved=0.00 ordered=0.00 proposed=0.00" },
        { 803, "2025-07-01", "real=0.00 reserved=0.00 ordered=0.00 proposed=0.00" },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(testing::Message() << f.artId << " " << f.datum);
        const QString datum = QString::fromUtf8(f.datum);
        const QString ausProbe = probe(f.artId, datum);
        EXPECT_EQ(ausProbe, isqlZahlen(f.artId, datum));
        // The literal guards against the program and the script sharing the same wrong condition,
        // which the comparison with isql cannot notice.
        EXPECT_EQ(ausProbe, QString::fromUtf8(f.erwartet));
    }
}

// Covers no arguments, a missing article id, an id that is not a number and a date that is not in
// ISO form. Exit code 2 stands for a refused command line, unlike the 0 of a successful run.
TEST_F(BestandszahlenTest, TheProbeRefusesAWrongCommandLine)
{
    for (const QStringList& args : { QStringList {}, QStringList { QStringLiteral("x.fdb") },
             QStringList { QStringLiteral("x.fdb"), QStringLiteral("abc") },
             QStringList { QStringLiteral("x.fdb"), QStringLiteral("1"), QStringLiteral("31.12.2025") } }) {
        QProcess p;
        p.start(QString::fromLocal8Bit(qgetenv("VELMARO_STOCK_PROBE")), args);
        // A program that cannot be started makes waitForFinished return false, so the test stops
        // before reading a meaningless exit code.
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 2) << args.join(QLatin1Char(' ')).toStdString();
    }
}

} // namespace
