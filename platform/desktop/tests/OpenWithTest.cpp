// The desktop's opener: files and web addresses reach it as one argument of their own;
// missing files and other kinds of address never start it.
#include "platform/desktop/OpenWith.h"

#include "testing/TempDir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

namespace {

class OpenWith : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // a stand-in opener that writes down its arguments, one a line
        protokoll = QString::fromStdString((dir / "aufrufe.txt").string());
        const auto p = dir.writeFile("opener",
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + protokoll.toStdString() + "'; done\n");
        QFile::setPermissions(QString::fromStdString(p.string()), QFile::ReadOwner | QFile::ExeOwner);
        desktop::setOpener(QString::fromStdString(p.string()));
    }
    void TearDown() override { desktop::setOpener({}); }

    // the opener runs detached: wait until it has written down its call
    QString aufrufe(int zeilen)
    {
        QElapsedTimer t;
        t.start();
        QString text;
        while (t.elapsed() < 10000) {
            QFile f(protokoll);
            if (f.open(QIODevice::ReadOnly))
                text = QString::fromUtf8(f.readAll());
            if (text.count(u'\n') >= zeilen)
                break;
            QThread::msleep(20);
        }
        return text;
    }

    testing_support::TempDir dir;
    QString protokoll;
};

TEST_F(OpenWith, DateiMitAbsolutemPfad)
{
    dir.writeFile("-n Liste.xlsx", "x");
    const QString datei = QString::fromStdString((dir / "-n Liste.xlsx").string());
    EXPECT_TRUE(desktop::openFile(datei));
    EXPECT_EQ(aufrufe(1), datei + "\n");
    EXPECT_FALSE(desktop::openFile(datei + ".fehlt"));
    EXPECT_FALSE(desktop::openFile(QString()));
}

TEST_F(OpenWith, NurWebUndMailAdressen)
{
    struct Fall
    {
        const char* adresse;
        bool geoeffnet;
    };
    const Fall faelle[] = {
        { "http://www.example.org/forum", true },
        { "mailto: info@example.org", true },
        { "https://example.org/a b", true },
        { "file:///etc/passwd", false },
        { "--help", false },
        { "javascript:alert(1)", false },
        { "tel:+49-521-12", true },
        { "", false },
    };
    int erwartet = 0;
    for (const Fall& f : faelle) {
        EXPECT_EQ(desktop::openUrl(QString::fromUtf8(f.adresse)), f.geoeffnet) << f.adresse;
        erwartet += f.geoeffnet;
    }
    // each call runs on its own: the order of the lines is not fixed
    QStringList zeilen = aufrufe(erwartet).split(u'\n', Qt::SkipEmptyParts);
    zeilen.sort();
    EXPECT_EQ(zeilen,
        QStringList({ "http://www.example.org/forum", "https://example.org/a%20b", "mailto:%20info@example.org",
            "tel:+49-521-12" }));
}

TEST(OpenWithOhneProgramm, FehltDerOeffnerGibtEsFalse)
{
    desktop::setOpener(QStringLiteral("/kein/solches/programm"));
    testing_support::TempDir dir;
    dir.writeFile("a.txt", "x");
    EXPECT_FALSE(desktop::openFile(QString::fromStdString((dir / "a.txt").string())));
    desktop::setOpener({});
}

} // namespace

namespace {

// The desktop's answer for a file type: a stand-in xdg-mime on the search path names a
// program for WordPerfect files or none.
TEST(ProgrammFuerDatei, FragtXdgMimeNachDemStandardprogramm)
{
    testing_support::TempDir dir;
    const QByteArray alterPfad = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(dir.str()));
    struct Fall
    {
        const char* antwort;
        const char* datei;
        bool gefunden;
    } faelle[] = {
        { "wordperfect.desktop", "Seriendruck Kunden.wpd", true }, { "", "Seriendruck Kunden.wpd", false },
        { "wordperfect.desktop", "ohne-art.zzqq", false }, // no known type: never asked
    };
    for (const Fall& f : faelle) {
        const auto p = dir.writeFile("xdg-mime",
            std::string("#!/bin/sh\n[ \"$1 $2 $3\" = 'query default application/vnd.wordperfect' ] && echo '")
                + f.antwort + "'\nexit 0\n");
        QFile::setPermissions(QString::fromStdString(p.string()), QFile::ReadOwner | QFile::ExeOwner);
        EXPECT_EQ(desktop::hasApplicationFor(QString::fromUtf8(f.datei)), f.gefunden) << f.antwort << " " << f.datei;
    }
    qputenv("PATH", alterPfad);
    // without xdg-mime nothing is found
    qputenv("PATH", QByteArray::fromStdString((dir / "leer").string()));
    EXPECT_FALSE(desktop::hasApplicationFor(QStringLiteral("a.wpd")));
    qputenv("PATH", alterPfad);
}

} // namespace
