#pragma once
// What the chart tests share: the day their clock is set to, the folder of their PDFs and
// grabs, running an outside reader, and the fixture on a copy of the client database for
// "Muster GmbH" in EUR with a sum that isql-fb computes on the database file for comparison.
#include "testing/TempDir.h"
#include "velmaro/core/data/testing/ClientDatenbankTest.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace diagramm_test {

inline const QDate kHeute(2026, 6, 15);

inline QString ausgabeOrdner()
{
    const QString d = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::tempPath() + QStringLiteral("/reports/charts"));
    QDir().mkpath(d);
    return d;
}

// the standard output of the program run with argumente (at most 30 s)
inline QString ausfuehren(const QString& programm, const QStringList& argumente)
{
    QProcess p;
    p.start(programm, argumente);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class DiagrammeTestBasis : public core_testing::ClientDatenbankTest
{
protected:
    void einstellungenAnpassen() override
    {
        Global->FirmenDaten->Name = QStringLiteral("Muster GmbH");
        Global->Anwendungsparameter->Waehrung = QStringLiteral("EUR");
    }
    // the calendar tables of an installed database: the twelve months in German, the years
    // 2000 to 2040
    void kalenderFuellen()
    {
        QString kalender;
        const QLocale deutsch(QLocale::German, QLocale::Germany);
        for (int m = 1; m <= 12; ++m)
            kalender
                += QStringLiteral("update or insert into SYS_MONTHS (ID, MONTHDESCR_LONG01, MONTHDESCR_SHORT01) values "
                                  "(%1, '%2', '%3') matching (ID);")
                       .arg(m)
                       .arg(deutsch.monthName(m), deutsch.monthName(m, QLocale::ShortFormat).remove('.'));
        for (int j = 2000; j <= 2040; ++j)
            kalender += QStringLiteral("update or insert into SYS_YEARS (ID) values (%1) matching (ID);").arg(j);
        sql(kalender);
    }
    // one sum, run by isql-fb on the database file
    double isqlSumme(const QString& select) const
    {
        testing_support::TempDir dir("isql");
        const QString datei = QString::fromStdString((dir.path() / "summe.sql").string());
        QFile f(datei);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("set list on;\nselect cast(%1 as numeric(18,2)) as S from rdb$database;\n")
                    .arg(select)
                    .toUtf8());
        f.close();
        QProcess p;
        p.start(QStringLiteral("isql-fb"),
            { QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-i"), datei,
                QString::fromStdString(db_->path().string()) });
        EXPECT_TRUE(p.waitForFinished(60000));
        const QString aus = QString::fromUtf8(p.readAllStandardOutput());
        const auto m = QRegularExpression(QStringLiteral("^S\\s+(-?[0-9.]+)\\s*$"), QRegularExpression::MultilineOption)
                           .match(aus);
        EXPECT_TRUE(m.hasMatch()) << aus.toStdString() << p.readAllStandardError().toStdString();
        return m.captured(1).toDouble();
    }
};

} // namespace diagramm_test
