// The programs the desktop services start inherit none of this process's open files: a
// viewer or mail program left open would otherwise keep the database engine's files and
// locks and block backup, restore and the next log-in. Each stand-in writes down what its
// descriptors name while this process holds a file open as the engine holds its database.
#include "platform/desktop/MailHandOver.h"
#include "platform/desktop/OpenWith.h"

#include "testing/StandIn.h"
#include "testing/TempDir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <unistd.h>

namespace {

using Umgebung = testing_support::ScopedEnv;

class KindDeskriptoren : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gehalten = dir.writeFile("Beispieldaten.fdb", "x").string();
        // opened as the engine opens its files: without close-on-exec
        fd = ::open(gehalten.c_str(), O_RDWR);
        ASSERT_GE(fd, 3);
    }
    void TearDown() override
    {
        if (fd >= 0)
            ::close(fd);
        desktop::setOpener({});
    }

    // a stand-in `name` that writes the targets of its shell's descriptors into `log`, one a
    // line, then "ende"
    std::string deskriptorenSchreiber(const std::string& name, const std::string& log) const
    {
        const std::filesystem::path p = dir.writeFile(name,
            "#!/bin/sh\nfor f in /proc/$$/fd/*; do readlink \"$f\"; done >> '" + log + "'\necho ende >> '" + log
                + "'\n");
        std::filesystem::permissions(p, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec,
            std::filesystem::perm_options::replace);
        return p.string();
    }

    // the stand-in may run detached: waits until it has written its list
    static QString liste(const std::string& log)
    {
        QElapsedTimer t;
        t.start();
        QString text;
        while (t.elapsed() < 10000) {
            QFile f(QString::fromStdString(log));
            if (f.open(QIODevice::ReadOnly))
                text = QString::fromUtf8(f.readAll());
            if (text.contains(QStringLiteral("ende\n")))
                break;
            QThread::msleep(20);
        }
        return text;
    }

    testing_support::TempDir dir;
    std::string gehalten;
    int fd = -1;
};

TEST_F(KindDeskriptoren, GestarteteProgrammeErbenKeineOffeneDatei)
{
    struct Fall
    {
        const char* name;
        std::function<void(const std::string& programm)> starten;
    };
    const QString pfad = QString::fromLocal8Bit(qgetenv("PATH"));
    const Fall faelle[] = {
        { "oeffner",
            [&](const std::string& programm) {
                desktop::setOpener(QString::fromStdString(programm));
                EXPECT_TRUE(desktop::openFile(QString::fromStdString(gehalten)));
            } },
        { "xdg-mime",
            [&](const std::string&) {
                // found first on the search path
                Umgebung suchpfad("PATH", dir.str() + ":" + pfad.toStdString());
                desktop::hasApplicationFor(QStringLiteral("Brief.pdf"));
            } },
        { "mailer",
            [&](const std::string& programm) {
                Umgebung mailer("MAILER", programm);
                desktop::MailEntwurf e;
                e.an = { QStringLiteral("a@b.de") };
                const desktop::MailErgebnis r = desktop::mailUebergeben(e);
                EXPECT_EQ(r.status, desktop::MailStatus::Uebergeben) << r.fehler.toStdString();
            } },
        { "waehlen",
            [&](const std::string& programm) {
                EXPECT_TRUE(desktop::nummerWaehlen(QStringLiteral("0521 12"), QString::fromStdString(programm)));
            } },
    };
    for (const Fall& f : faelle) {
        const std::string log = (dir / (std::string(f.name) + ".txt")).string();
        f.starten(deskriptorenSchreiber(f.name, log));
        const QString text = liste(log);
        EXPECT_TRUE(text.endsWith(QStringLiteral("ende\n"))) << f.name << ": " << text.toStdString();
        EXPECT_FALSE(text.contains(QString::fromStdString(gehalten))) << f.name << ": " << text.toStdString();
    }
}

} // namespace
