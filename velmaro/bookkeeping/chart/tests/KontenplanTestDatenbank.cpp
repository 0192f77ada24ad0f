/*
 * Builds a small, known chart of accounts in the client test database and offers the helpers that
 * the chart tests share. SetUp turns each semicolon-separated line of Zeilen() into an insert,
 * runs one script that first empties the chart table, and then sets the booking year, the user and
 * the user's right. That order puts the base fixture first, because it supplies the database the
 * script runs in. Tests change data through the program's own dialogs and read the result back
 * with konten().
 */
#include "velmaro/bookkeeping/chart/tests/KontenplanTestDatenbank.h"

#include "platform/fb/Statement.h"
#include "testing/TempDir.h"
#include "testing/TestEnv.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"

#include <QDir>

namespace {

// the texts of the file's fields 2, 3 and 6; the others are numbers
bool textFeld(int i)
{
    return i == 1 || i == 2 || i == 5;
}

// The 25 names stand in the same order as the fields of a line in Zeilen(); a column added here
// needs a field in every line.
const char* const kSpalten
    = "ID, KIND, ACCOUNTTEXT, AUTOACCOUNT, USTCODE, CATEGORY, TERNVERSION, PRIORITY, VATDEFAULT, "
      "BOOKINGTEXTID, TAXID, NONREMOVABLEPERC, NONREMOVABLEACCOUNTNO, BEGINBALANCE, BOOKINGYEAR, "
      "REPORTVAT, POSVATNOTIFICATION, POSVATDECLARATION, EUER_SH, EUER_POSTOTAL, EUER_CATEGORY, "
      "EUER_POSS, EUER_CATEGORY_S, EUER_POSH, EUER_CATEGORY_H";

} // namespace

const QStringList& KontenplanTest::Zeilen()
{
    // Accounts 1000 and 4400 exist in both years, 4401 only in 2007 and 5000 only in 2008. Tests
    // rely on this and on the count of ten accounts for 2007.
    static const QStringList zeilen {
        QStringLiteral("44;;Konto 44;0;0;Ausgabe;1;2;;;;;;;2007;;;;;;;;;;"),
        QStringLiteral("440;;Konto 440;0;0;Ausgabe;1;2;;;;;;;2007;;;;;;;;;;"),
        QStringLiteral("1000;F;Kasse;0;0;Geld;1;1;0;;;0;;1234.56;2007;0;;;0;;;;;;"),
        QStringLiteral("1000;F;Kasse;0;0;Geld;1;1;0;;;0;;-50.5;2008;0;;;0;;;;;;"),
        QStringLiteral("4400;E;Erlöse 19 % USt;1;1;Einnahme;1;1;19;;;0;;0;2007;1;81;81;0;102;2;;;;"),
        QStringLiteral("4400;E;Erlöse 19 % Umsatzsteuer;1;1;Einnahme;1;1;19;;;0;;0;2008;1;81;81;0;102;2;;;;"),
        QStringLiteral("4401;E;Erlöse ermäßigt;0;1;Einnahme;1;2;7.5;;;;;;2007;1;86;86;0;;;;;;"),
        QStringLiteral("4500;;Büro;0;2;Ausgabe;1;2;19;;;10;4501;;2007;0;;;1;;;140;3;150;3"),
        QStringLiteral("4501;;Biro;0;2;Ausgabe;1;2;;;;;;;2007;;;;;;;;;;"),
        QStringLiteral("4502;;Buero;0;2;Ausgabe;1;2;;;;;;;2007;;;;;;;;;;"),
        QStringLiteral("4600;;O'Brien;0;0;Ausgabe;1;4;;;;;;;2007;;;;;;;;;;"),
        QStringLiteral("4700;;50% Anteil;0;0;Ausgabe;1;3;;;;;;;2007;;;;;;;;;;"),
        QStringLiteral("5000;;Neu in 2008;0;0;;1;2;;;;;;;2008;;;;;;;;;;"),
    };
    return zeilen;
}

void KontenplanTest::SetUp()
{
    core_testing::ClientDatenbankTest::SetUp();
    // A skip or fatal failure in the base only leaves the base's own SetUp, so it has to be
    // checked before the database is used.
    if (IsSkipped() || HasFatalFailure())
        return;
    QString skript = QStringLiteral("delete from BAS_FINACC_PLAN;\n");
    for (const QString& z : Zeilen()) {
        QStringList werte;
        const QStringList felder = z.split(u';');
        for (int i = 0; i < felder.size(); ++i) {
            const QString& f = felder.at(i);
            // An empty field becomes NULL, for texts as well; quotes inside a text are doubled, so
            // O'Brien is written as 'O''Brien'.
            if (f.isEmpty())
                werte << QStringLiteral("NULL");
            else if (textFeld(i))
                werte << u'\'' + QString(f).replace(u'\'', QStringLiteral("''")) + u'\'';
            else
                werte << f;
        }
        skript += QStringLiteral("insert into BAS_FINACC_PLAN (LOCATION, INSERTUSER, EDITUSER, %1) values (1000, 1, 1, "
                                 "%2);\n")
                      .arg(QLatin1String(kSpalten), werte.join(QStringLiteral(", ")));
    }
    // no account in use, no standard account set
    skript += QStringLiteral(
        "update MOV_PAYMENTS set ACCOUNTNO = NULL;\n"
        "update BAS_ARTICLES set FINANCIALACCOUNTVAT0 = NULL, FINANCIALACCOUNTVAT1 = NULL, FINANCIALACCOUNTVAT2 = "
        "NULL;\n"
        "update BAS_CUSTOMERS_BANKACCOUNTS set FINANCIALACCOUNT = NULL;\n"
        "update SYS_OPTIONS set OPTIONVALUE = '' where ID between 550 and 574 and ID not in (565, 566, 567, 569);\n");
    sql(skript);
    buchungsjahrSetzen(2008);
    // User 7 differs from the 1 that the script writes as INSERTUSER and EDITUSER, so tests can
    // tell rows saved by the program from fixture rows.
    Global->User->ID = kBenutzer;
    rechtSetzen(true);
    QDir().mkpath(SkrOrdner());
}

QString KontenplanTest::GoldeneDatei()
{
    return QString::fromStdString(
        (testing_support::sourceDir() / "velmaro/bookkeeping/chart/tests/data/chart.fkp").string());
}

QString KontenplanTest::SkrOrdner() const
{
    return QString::fromStdString((home_->path() / "SKR").string()) + u'/';
}

QString KontenplanTest::Ausgabe(const QString& name)
{
    return QString::fromStdString(testing_support::TestOutputFile("bookkeeping", name.toStdString()));
}

QList<int> KontenplanTest::konten(int jahr) const
{
    // A connection of its own sees only what others have committed, so an account still pending in
    // a dialog's transaction is not listed.
    auto c = db_->connect();
    fb::Cursor q(*c);
    q.setSql(QStringLiteral("select ID from BAS_FINACC_PLAN where BOOKINGYEAR = :J order by ID"));
    q.paramByName(QStringLiteral("J")).setInteger(jahr);
    QList<int> ids;
    for (q.open(); !q.eof(); q.next())
        ids << q.fields(0).asInteger();
    q.close();
    c->defaultTransaction().commit();
    return ids;
}

void KontenplanTest::buchungsjahrSetzen(int jahr)
{
    ASSERT_EQ(DataModuleMain->SchreibeOptionsWert(14, QString::number(jahr)), 1);
    DataModuleMain->IB_TransactionMain().commit();
    Global->Anwendungsparameter->AktuellesBuchungsjahr = short(jahr);
}

void KontenplanTest::rechtSetzen(bool darf)
{
    Global->User->StammdatenAendern = darf;
}
