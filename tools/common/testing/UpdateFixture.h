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
#include <gtest/gtest.h>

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
};

} // namespace tools_test
