// Cleaning and dialling numbers, the gateway request of a short message against a server of
// the test on 127.0.0.1 and the dialog "SMS-Versand".
#include "velmaro/output/tests/KommTestHilfen.h"
#include "velmaro/output/uFO_SMSSchicken01.h"
#include "velmaro/output/uUN_Telefon.h"

#include "platform/net/testing/LocalHttpServer.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "testing/TempDir.h"
#include "testing/TestEnv.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/uProgrammPfade.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using namespace output;

// The program folder is put up before the globals and removed after them, so Global exists only
// while its folder does. Each test gets both anew, and a setting written in one test can't reach
// the next.
class TelefonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home_ = std::make_unique<testing_support::ProgramFolder>();
        GlobalErzeugen();
    }
    void TearDown() override
    {
        GlobalFreigeben();
        home_.reset();
    }
    // Writes straight to the settings file and leaves Global as it is. The tests call the function
    // under test right afterwards, so that function has to read the setting at each call.
    static void einstellung(const QString& schluessel, const QString& wert)
    {
        WriteINI(TPfade::EinstellungsDatei(), kSystemKonfiguration, schluessel, wert);
    }

    std::unique_ptr<testing_support::ProgramFolder> home_;
};

// Numbers without a leading "+" keep only their digits, and with the flag set one more zero goes
// in front: "052 / 1-2" gives "05212" or "005212". Numbers with "+" keep blanks and brackets, lose
// the hyphen and the zero of "(0)", and never get the extra zero. An empty number with the flag
// set still becomes "0".
TEST(TelefonNummerSaeubernTest, Nummern)
{
    const struct
    {
        const char* nummer;
        bool null;
        const char* sauber;
    } faelle[] = {
        { "052 / 1-2", false, "05212" },
        { "052 / 1-2", true, "005212" },
        { "+49 (0)52 1-2", false, "+49 ()52 12" },
        { "+49 (0)52 1-2", true, "+49 ()52 12" },
        { "+41 (0)44-123 45 67", false, "+41 ()44123 45 67" },
        { "0171/12", false, "017112" },
        { " Tel.: 0521 12 (Büro) ", false, "052112" },
        { "--", false, "" },
        { "", true, "0" },
    };
    for (const auto& f : faelle)
        EXPECT_EQ(TelefonNummerSaeubern(QString::fromUtf8(f.nummer), f.null), QString::fromUtf8(f.sauber))
            << f.nummer << " " << f.null;
}

TEST_F(TelefonTest, EinstellungFuehrendeNullUndWaehlBefehl)
{
    // The overload without a flag takes the leading zero from the settings; with no entry there it
    // is off.
    EXPECT_EQ(TelefonNummerSaeubern(QStringLiteral("052 / 1-2")), QStringLiteral("05212"));
    einstellung(kTapiFuehrendeNull, QStringLiteral("true"));
    EXPECT_EQ(TelefonNummerSaeubern(QStringLiteral("052 / 1-2")), QStringLiteral("005212"));
    einstellung(kTapiFuehrendeNull, QStringLiteral("False"));

    // the dial command gets the cleaned number as one argument
    testing_support::TempDir dir;
    const QString protokoll = QString::fromStdString((dir / "gewaehlt.txt").string());
    // The stored command already has an argument of its own. The helper logs one argument per
    // line, so the order and the splitting of the arguments can be read from the log.
    einstellung(kWaehlBefehl, komm_test::mitschreiber(dir, "waehlen", protokoll) + QStringLiteral(" --sofort"));
    EXPECT_TRUE(TelefonNummmerWaehlen(QStringLiteral("+49 (0)52 1-2")));
    QElapsedTimer uhr;
    uhr.start();
    // The dial command runs as a process of its own and may still be writing when the call
    // returns. Two line ends mean that both arguments are logged; after ten seconds the loop gives
    // up and the comparison below fails instead of hanging.
    while (komm_test::lesen(protokoll).count(u'\n') < 2 && uhr.elapsed() < 10000)
        QThread::msleep(20);
    // The number has a blank in it but stands on one line, so it was not split into two arguments.
    EXPECT_EQ(komm_test::lesen(protokoll), QStringLiteral("--sofort\n+49 ()52 12\n"));
    // Nothing is left of a text without digits, and an empty number is not dialled.
    EXPECT_FALSE(TelefonNummmerWaehlen(QStringLiteral("keine Nummer")));
}

// the value percent-encoded by Python's urllib, the reference of the gateway requests
QStringList pythonQuote(const QStringList& werte)
{
    QProcess py;
    py.start(QStringLiteral("python3"),
        QStringList { QStringLiteral("-c"),
            QStringLiteral("import sys, urllib.parse\nfor v in sys.argv[1:]: print(urllib.parse.quote(v, safe=''))") }
            + werte);
    // A failed EXPECT doesn't leave the helper, so the callers check the number of results with
    // ASSERT before they use an index.
    EXPECT_TRUE(py.waitForFinished(120000));
    // Dropping empty parts removes the piece after the last line end. An empty input value would
    // vanish the same way and shift the later ones, so pass only values with content.
    return QString::fromUtf8(py.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// The account values hold blanks, "&", "=" and "+", which would change the query if they went in
// unencoded: "Firma+Co" has to arrive as "Firma%2BCo".
TSMSVersand versand(const QString& basis, const char* anbieter)
{
    TSMSVersand s;
    s.Anbieter = QString::fromLatin1(anbieter);
    s.Benutzer = QStringLiteral("kunde 1");
    s.Passwort = QStringLiteral("p&ss w=rd");
    s.Absender = QStringLiteral("Firma+Co");
    // The templates write "&&" between the fields, and the finished request has a single "&"
    // there. One template has "<benutzer>" in small letters, so placeholders must be found without
    // regard to case.
    s.HTTPString = basis
        + (s.Anbieter == QLatin1String(TSMSVersand::AnbieterBName)
                ? QStringLiteral("/gateway/?u=<BENUTZER>&&p=<PASSWORT>&&to=<ZIEL>&&text=<TEXT>&&type=standard&&from="
                                 "<ABSENDER>")
                : QStringLiteral("/cgi-perl/prepaid/private/smsversand.cgi?von=<benutzer>&&passwort=<PASSWORT>&&"
                                 "absender=<ABSENDER>&&ziel=<ZIEL>&&text=<TEXT>"));
    return s;
}

TEST_F(TelefonTest, AnfrageDerBeidenAnbieter)
{
    // The text stands here without its outer blanks because the request trims it. The target keeps
    // its blanks, as cleaning leaves them in a number with "+".
    const QStringList q = pythonQuote({ "kunde 1", "p&ss w=rd", "Firma+Co", "+49 171 1", "Grüße & mehr" });
    ASSERT_EQ(q.size(), 5);
    const QUrl a = SMSAnfrage(versand(QStringLiteral("https://sms.example"), TSMSVersand::AnbieterAName),
        QStringLiteral("+49 171 1"), QStringLiteral(" Grüße & mehr "));
    // FullyEncoded keeps the percent signs in the string; the default format would decode part of
    // them and the comparison would fail.
    EXPECT_EQ(a.toString(QUrl::FullyEncoded),
        QStringLiteral("https://sms.example/cgi-perl/prepaid/private/smsversand.cgi?von=") + q[0]
            + QStringLiteral("&passwort=") + q[1] + QStringLiteral("&absender=") + q[2] + QStringLiteral("&ziel=")
            + q[3] + QStringLiteral("&text=") + q[4]);

    // no request without target, template or a secure gateway
    const TSMSVersand b = versand(QStringLiteral("https://sms.example"), TSMSVersand::AnbieterBName);
    EXPECT_TRUE(SMSAnfrage(b, QString(), QStringLiteral("x")).isEmpty());
    // "--" is not empty as typed but is empty after cleaning, so the check has to look at the
    // cleaned number.
    EXPECT_TRUE(SMSAnfrage(b, QStringLiteral("--"), QStringLiteral("x")).isEmpty());
    EXPECT_TRUE(SMSAnfrage(TSMSVersand(), QStringLiteral("0171"), QStringLiteral("x")).isEmpty());
    for (const char* basis : { "http://sms.example", "http://gateway.example", "ftp://127.0.0.1", "https://" })
        EXPECT_TRUE(SMSAnfrage(versand(QString::fromLatin1(basis), TSMSVersand::AnbieterBName), QStringLiteral("0171"),
            QStringLiteral("x"))
                        .isEmpty())
            << basis;
}

TEST_F(TelefonTest, DialogSendetUndZeigtNurDieAntwort)
{
    net::test::LocalHttpServer server;
    // a gateway that repeats the password in its answer
    server.antwort(QStringLiteral("/gateway/"), "OK 1 SMS versandt (p&ss w=rd)", 200, "text/plain");
    *Global->SMSVersand = versand(server.url(QString()), TSMSVersand::AnbieterBName);

    // The order is that of the template: user, password, target, text, sender. The target is the
    // cleaned form of "0171/12".
    const QStringList q = pythonQuote({ "kunde 1", "p&ss w=rd", "017112", "Grüße & mehr", "Firma+Co" });
    ASSERT_EQ(q.size(), 5);
    ui::test::MessageScript meldungen;
    meldungen.expect(QStringLiteral("OK 1 SMS versandt"), ui::Ok);
    ui::test::ModalScript dialoge;
    // The handler has to be registered before SMSSenden(), which runs the dialog, and has to close
    // the dialog at its end so that the call returns.
    dialoge.on(QStringLiteral("TFO_SMSSchicken01"), [](QDialog& d) {
        auto& f = static_cast<TFO_SMSSchicken01&>(d);
        EXPECT_EQ(f.windowTitle(), QStringLiteral("SMS-Versand"));
        // The field shows the number as it was passed in; cleaning happens only for the request.
        EXPECT_EQ(f.EditEmpfaenger->text(), QStringLiteral("0171/12"));
        f.MemoText->setPlainText(QString(200, u'x'));
        EXPECT_EQ(f.MemoText->toPlainText().size(), kMaxSMSZeichen);
        f.MemoText->setPlainText(QStringLiteral(" Grüße & mehr "));
        // Enter moves on instead of breaking the line
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // sendEvent() delivers the key at once, so the text can be checked on the next line.
        QCoreApplication::sendEvent(f.MemoText, &enter);
        EXPECT_EQ(f.MemoText->toPlainText(), QStringLiteral(" Grüße & mehr "));
        f.grab().save(QString::fromStdString(testing_support::TestOutputFile("output", "sms-dialog.png")));
        EXPECT_EQ(f.ActionSenden->shortcut(), QKeySequence(Qt::Key_F11));
        EXPECT_EQ(f.ActionAbbrechen->shortcut(), QKeySequence(Qt::Key_F12));
        f.ActionSenden->trigger();
        EXPECT_TRUE(f.isVisible()); // it stays open for the next message
        f.ActionAbbrechen->trigger();
    });
    SMSSenden(QStringLiteral("0171/12"));

    EXPECT_EQ(server.anfragen(),
        QStringList({ QStringLiteral("/gateway/?u=") + q[0] + QStringLiteral("&p=") + q[1] + QStringLiteral("&to=")
            + q[2] + QStringLiteral("&text=") + q[3] + QStringLiteral("&type=standard&from=") + q[4] }));
    // With no message shown, the loop below would run zero times and pass without checking
    // anything.
    ASSERT_EQ(meldungen.shown().size(), 1);
    for (const ui::MessageRequest& m : meldungen.shown()) {
        EXPECT_FALSE(m.text.contains(QLatin1String("p&ss"))) << m.text.toStdString();
        // The password must not show in its encoded form either, as it stands in the request.
        EXPECT_FALSE(m.text.contains(q[1])) << m.text.toStdString();
    }
}

// An answer with status 500 leads to no message, and the request is not repeated.
TEST_F(TelefonTest, GatewayNichtErreichbarBleibtStill)
{
    net::test::LocalHttpServer server;
    server.antwort(QStringLiteral("/gateway/"), "Fehler", 500, "text/plain");
    *Global->SMSVersand = versand(server.url(QString()), TSMSVersand::AnbieterBName);
    ui::test::MessageScript keineMeldung;
    ui::test::ModalScript dialoge;
    dialoge.on(QStringLiteral("TFO_SMSSchicken01"), [](QDialog& d) {
        auto& f = static_cast<TFO_SMSSchicken01&>(d);
        f.EditEmpfaenger->setText(QStringLiteral("0171"));
        f.MemoText->setPlainText(QStringLiteral("Hallo"));
        f.ActionSenden->trigger();
        f.ActionAbbrechen->trigger();
    });
    // Without a number the dialog still opens, and the recipient is typed in there.
    SMSSenden(QString());
    EXPECT_EQ(server.anfragen().size(), 1);
}

} // namespace
