#pragma once
// The chart fixture of the bookkeeping tests: the client database of the program's version
// with a chart of two booking years (2007 and 2008, the lines of tests/data/chart.fkp), no
// account in use, no standard accounts set, 2008 the current booking year and a user who
// may change master data.
#include "velmaro/core/data/testing/ClientDatenbankTest.h"

#include <QList>
#include <QString>
#include <QStringList>

class KontenplanTest : public core_testing::ClientDatenbankTest
{
protected:
    void SetUp() override;

    // the lines of the fixture (as in the golden chart file)
    static const QStringList& Zeilen();
    // the golden chart file and the folder of the program's chart files
    static QString GoldeneDatei();
    QString SkrOrdner() const;
    static QString Ausgabe(const QString& name);

    // the committed account numbers of a year, ascending
    QList<int> konten(int jahr) const;
    // the current booking year in memory and as option 14
    void buchungsjahrSetzen(int jahr);
    // the user's right to change master data
    void rechtSetzen(bool darf);

    static constexpr int kBenutzer = 7;
};
