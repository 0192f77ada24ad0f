#pragma once
// A program folder with the settings file of an installation and a database made by the
// schema tool, for runs of both tools in mode "U".
#include "testing/TempDir.h"
#include "testing/TestEnv.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

namespace tools_test {

inline QString q(const std::filesystem::path& p)
{
    return QString::fromStdString(p.string());
}

struct Lauf
{
    int code = -1;
    QString output;
};

// the tools and the schema tool, as the tests' registration names them
inline QString programm(const char* name)
{
    return QString::fromStdString(testing_support::PathFromEnv(name));
}

inline Lauf starte(const QString& program, const QStringList& args, const QString& home = {})
{
    QProcess p;
    if (!home.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELMARO_HOME", home);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
    }
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(300000);
    return { p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll()) };
}

// Makes the database file ziel with the schema tool ("create ziel args...") through the
// tests' stand-in velmaro/dbadmin/tests/dbtool_vorlage.sh: the tool runs once per test run
// for each list of arguments, its file a template in the run's temporary folder that every
// later call (of any test program of the run) gets a copy of.
inline Lauf angelegt(const QString& ziel, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELMARO_DBTOOL_ECHT", programm("DBTOOL"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    const QString stellvertreter = q(testing_support::sourceDir() / "velmaro/dbadmin/tests/dbtool_vorlage.sh");
    p.start("bash", QStringList { stellvertreter, "create", ziel } + args);
    p.waitForFinished(300000);
    return { p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll()) };
}

// Runs SQL through the server's own query tool on a database ("file" or "server:file"); the
// credentials of VELMARO_FB_USER / VELMARO_FB_PASSWORD (else SYSDBA) reach it through its
// environment.
inline Lauf isqlIn(const QString& db, const QString& sql)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ISC_USER", qEnvironmentVariable("VELMARO_FB_USER", "SYSDBA"));
    if (qEnvironmentVariableIsSet("VELMARO_FB_PASSWORD"))
        env.insert("ISC_PASSWORD", qEnvironmentVariable("VELMARO_FB_PASSWORD"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("isql-fb", { "-q", "-b", db });
    p.write(("set heading off;\n" + sql + "\ncommit;\n").toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(120000);
    return { p.exitCode(), QString::fromUtf8(p.readAll()) };
}

// Rows per user table of a database, counted by one run of the query tool.
inline QMap<QString, qint64> zeilenIn(const QString& db)
{
    QMap<QString, qint64> out;
    const Lauf c = isqlIn(db,
        "set term ^;\n"
        "execute block returns (t varchar(63) character set unicode_fss, n bigint) as\n"
        "begin\n"
        "  for select trim(rdb$relation_name) from rdb$relations\n"
        "      where rdb$system_flag = 0 and rdb$view_blr is null order by 1 into :t do\n"
        "  begin\n"
        "    execute statement 'select count(*) from \"' || replace(t, '\"', '\"\"') || '\"' into :n;\n"
        "    suspend;\n"
        "  end\n"
        "end^\n"
        "set term ;^");
    for (const QString& line : c.output.split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.simplified().split(' ');
        if (fields.size() == 2)
            out.insert(fields[0], fields[1].toLongLong());
    }
    return out;
}

class UpdateFixture : public ::testing::Test
{
protected:
    testing_support::TempDir home { "toolsupd" };
    QString db;

    void SetUp() override
    {
        db = q(home / "db/FIRMA.FDB");
        std::filesystem::create_directories(home / "db");
        home.writeFile("velmaro", "");
        home.writeFile("velmaro.ini",
            "[Database Server]\nProgramUser=SYSDBA\nProgramPassword=masterkey\n"
            "[Database 0]\nDBName=Firma\nServerIP=localhost\nServerType=LOCAL\nDatabasePath="
                + db.toStdString()
                + "\n"
                  "[Database 1]\nDBName=Fehlt\nServerIP=localhost\nServerType=LOCAL\nDatabasePath="
                + (home / "db/FEHLT.FDB").string() + "\n");
        const Lauf made = angelegt(db, QStringList { "--sample" } + weitereErstellArgumente());
        ASSERT_EQ(made.code, 0) << made.output.toStdString();
    }
    // what a derived fixture adds to the schema tool's "create", e.g. an older version
    virtual QStringList weitereErstellArgumente() const { return {}; }

    QMap<QString, qint64> zeilen() const { return zeilenIn(db); }
    Lauf isql(const QString& sql) const { return isqlIn(db, sql); }

    QString upd() const { return q(home / "UPDBCK"); }

    // What a tool in mode "U" did with SIGTERM (a logout, a service stop) while its backup
    // program ran: the stand-in in the server folder of the program folder, where the tools
    // look first, stays until it is ended; savrow's engine has attached before it starts.
    struct Beendet
    {
        bool rechtzeitig = false; // the tool ended by itself, before the backup program would have
        bool normal = false; // by its own exit, not by the signal
        int code = -1;
        bool gbakEnde = false; // the backup program was ended within five seconds of the request
        QString output;
    };
    Beendet beendetWaehrendGbak(const char* werkzeug, const QString& nummer = QStringLiteral("0"))
    {
        const std::string laeuft = (home / "gbak-laeuft").string();
        const auto gbak
            = home.writeFile("DB-Server/bin/gbak", "#!/bin/sh\necho $$ > '" + laeuft + "'\nexec sleep 120\n");
        std::filesystem::permissions(gbak, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELMARO_HOME", q(home.path()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(programm(werkzeug), { "U", nummer });
        Beendet b;
        qint64 gbakPid = 0;
        for (int i = 0; i < 600 && gbakPid <= 0 && p.state() != QProcess::NotRunning; ++i) {
            p.waitForFinished(100);
            gbakPid = QString::fromStdString(testing_support::TempDir::readFile(laeuft)).trimmed().toLongLong();
        }
        if (gbakPid <= 0) {
            p.kill();
            p.waitForFinished();
            b.output = "the backup program did not start: " + QString::fromUtf8(p.readAll());
            return b;
        }
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        // The backup program goes at once. The tool's own exit follows; under the sanitizers
        // their leak check at exit alone takes seconds on a busy machine, so the tool has until
        // the stand-in would have ended by itself (a tool that ran on would still be waiting).
        for (int i = 0; i < 50 && !b.gbakEnde; ++i) {
            b.gbakEnde = ::kill(static_cast<pid_t>(gbakPid), 0) != 0;
            if (!b.gbakEnde)
                QThread::msleep(100);
        }
        if (!b.gbakEnde)
            ::kill(static_cast<pid_t>(gbakPid), SIGKILL);
        b.rechtzeitig = p.state() == QProcess::NotRunning || p.waitForFinished(60000);
        if (!b.rechtzeitig) {
            p.kill();
            p.waitForFinished();
        }
        b.normal = p.exitStatus() == QProcess::NormalExit;
        b.code = p.exitCode();
        b.output = QString::fromUtf8(p.readAll());
        std::filesystem::remove(gbak);
        return b;
    }
};

} // namespace tools_test
