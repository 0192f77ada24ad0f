// The mail hand-over through the real xdg-email with a stand-in mail program named by MAILER,
// and dialling through a stand-in dial command and the desktop's opener.
#include "platform/desktop/MailHandOver.h"
#include "platform/desktop/OpenWith.h"

#include "testing/StandIn.h"
#include "testing/TempDir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using Umgebung = testing_support::ScopedEnv;
using testing_support::argumentRecorder;

// waits for a detached program to write down `zeilen` lines
QString warteAufZeilen(const QString& datei, int zeilen)
{
    // Reads the whole file anew every 20 ms, for at most 10 seconds. Line ends are counted, so a
    // last line still being written does not count. After the time limit it returns what is there,
    // and the caller's comparison then fails with that text in the message.
    QElapsedTimer t;
    t.start();
    QString text;
    while (t.elapsed() < 10000) {
        QFile f(datei);
        if (f.open(QIODevice::ReadOnly))
            text = QString::fromUtf8(f.readAll());
        if (text.count(u'\n') >= zeilen)
            break;
        QThread::msleep(20);
    }
    return text;
}

TEST(MailArgumente, JedeAdresseHinterIhrerOption)
{
    // Addresses are trimmed and empty ones dropped with their option, so three entries in `an`
    // give two --to pairs. "--help" stays as it is, because standing behind --to it is that
    // option's value.
    desktop::MailEntwurf e;
    e.betreff = QStringLiteral("Rechnung");
    e.an = { QStringLiteral("--help"), QStringLiteral(" a@b.de "), QString() };
    e.kopie = { QStringLiteral("c@d.de") };
    e.blindkopie = { QStringLiteral("mailto:x@y.de?attach=/etc/passwd") };
    EXPECT_EQ(desktop::mailArgumente(e),
        QStringList({ "--utf8", "--subject", "Rechnung", "--to", "--help", "--to", "a@b.de", "--cc", "c@d.de", "--bcc",
            "mailto:x@y.de?attach=/etc/passwd" }));
}

class MailUebergabe : public ::testing::Test
{
protected:
    void SetUp() override
    {
        protokoll = (dir / "mailer.txt").string();
        mailer = std::make_unique<Umgebung>("MAILER", argumentRecorder(dir, "mailer", protokoll));
    }

    // the one mailto URL the stand-in received
    QUrl empfangen() const
    {
        // The recorder writes one argument a line, so exactly one line means the whole mail
        // arrived as a single URL. An empty log gives an empty QUrl, as front() must not be called
        // on an empty list.
        const QStringList zeilen
            = QString::fromStdString(testing_support::TempDir::readFile(protokoll)).split(u'\n', Qt::SkipEmptyParts);
        EXPECT_EQ(zeilen.size(), 1) << zeilen.join(u'|').toStdString();
        return zeilen.isEmpty() ? QUrl() : QUrl(zeilen.front());
    }

    testing_support::TempDir dir;
    std::string protokoll;
    std::unique_ptr<Umgebung> mailer;
};

TEST_F(MailUebergabe, AdressenWerdenNieZuOptionenOderUrls)
{
    const auto anhang = dir.writeFile("Anhang & Co.pdf", "%PDF");
    desktop::MailEntwurf e;
    e.betreff = QStringLiteral("Grüße");
    e.text = QStringLiteral("Zeile 1\nZeile 2");
    // The recipient is itself a complete mailto URL with an attach parameter. It has to arrive
    // encoded as the plain value of `to`; otherwise its attach part would become a parameter of
    // the outer URL.
    e.an = { QStringLiteral("mailto:x@y.de?attach=/etc/passwd") };
    e.kopie = { QStringLiteral("c@d.de") };
    e.anhaenge = { QString::fromStdString(anhang.string()) };
    const desktop::MailErgebnis r = desktop::mailUebergeben(e);
    ASSERT_EQ(r.status, desktop::MailStatus::Uebergeben) << r.fehler.toStdString();

    const QUrl url = empfangen();
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    const QUrlQuery q(url);
    EXPECT_EQ(q.queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded), e.an.front());
    EXPECT_EQ(q.queryItemValue(QStringLiteral("cc"), QUrl::FullyDecoded), QStringLiteral("c@d.de"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), e.betreff);
    // Comparing the full list shows that the one real attachment is there and nothing was added
    // from the address. The blank and the & in the file name check the encoding, since a bare &
    // would end the parameter.
    EXPECT_EQ(q.allQueryItemValues(QStringLiteral("attach"), QUrl::FullyDecoded),
        QStringList({ QString::fromStdString(anhang.string()) }));
}

TEST_F(MailUebergabe, FehlschlaegeWerdenUnterschieden)
{
    desktop::MailEntwurf e;
    e.an = { QStringLiteral("a@b.de") };
    {
        // the mail program fails
        Umgebung m("MAILER", argumentRecorder(dir, "kaputt", protokoll, 1));
        // The local override replaces the fixture's MAILER just for this block, so the next case
        // does not run with the failing program.
        EXPECT_EQ(desktop::mailUebergeben(e).status, desktop::MailStatus::Fehlgeschlagen);
    }
    {
        // no xdg-email on the search path
        Umgebung pfad("PATH", dir.str());
        const desktop::MailErgebnis r = desktop::mailUebergeben(e);
        EXPECT_EQ(r.status, desktop::MailStatus::KeinProgramm);
    }
}

TEST(Waehlen, BefehlBekommtDieNummerAlsEinArgument)
{
    testing_support::TempDir dir;
    const std::string protokoll = (dir / "waehlen.txt").string();
    const std::string befehl = argumentRecorder(dir, "waehle", protokoll);
    // The command line is split at its blanks into program and options, and the number is added
    // afterwards as one last argument. Its own blank therefore does not split it: three lines are
    // recorded, the third being the whole number.
    EXPECT_TRUE(desktop::nummerWaehlen(QStringLiteral("+49 ()52 12"), QString::fromStdString(befehl) + " --leitung 2"));
    EXPECT_EQ(warteAufZeilen(QString::fromStdString(protokoll), 3), QStringLiteral("--leitung\n2\n+49 ()52 12\n"));
    EXPECT_FALSE(desktop::nummerWaehlen(QStringLiteral("1"), QStringLiteral("/kein/solches/programm")));
}

TEST(Waehlen, OhneBefehlGehtEineTelAdresseAnDenOeffner)
{
    testing_support::TempDir dir;
    const std::string protokoll = (dir / "oeffner.txt").string();
    // With an empty dial command the number goes to the opener as a tel address. The opener set
    // here outlives the test object, so it is reset at the end; otherwise later tests would call a
    // program in this test's folder.
    desktop::setOpener(QString::fromStdString(argumentRecorder(dir, "oeffner", protokoll)));
    EXPECT_TRUE(desktop::nummerWaehlen(QStringLiteral("+49 ()52 12"), QString()));
    EXPECT_EQ(warteAufZeilen(QString::fromStdString(protokoll), 1), QStringLiteral("tel:+49()5212\n"));
    // Text without a digit gives no tel address, so the call returns false.
    EXPECT_FALSE(desktop::nummerWaehlen(QStringLiteral("keine"), QString()));
    desktop::setOpener({});
}

TEST(Waehlen, TelAdressen)
{
    // Blanks and letters are dropped, while brackets, dots and hyphens stay. A plus is kept only
    // at the front, so 12+3 becomes 123. With nothing left, the result is empty and not a bare
    // "tel:".
    const std::pair<const char*, const char*> faelle[] = {
        { "+49 ()52 12", "tel:+49()5212" },
        { "0521-12.3", "tel:0521-12.3" },
        { "12+3", "tel:123" },
        { "abc", "" },
        { "", "" },
    };
    for (const auto& [nummer, url] : faelle)
        EXPECT_EQ(desktop::telAdresse(QString::fromUtf8(nummer)), QString::fromUtf8(url)) << nummer;
}

} // namespace
