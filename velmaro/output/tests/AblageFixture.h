#pragma once
// A temporary program folder with the settings object's folders read from it and client
// database 0 logged in; no database is attached.
#include "testing/TempDir.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/uProgrammPfade.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

namespace ablage_test {

inline QByteArray lesen(const QString& pfad)
{
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<fehlt>");
}

class AblageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home_ = std::make_unique<testing_support::ProgramFolder>();
        GlobalErzeugen();
        Global->Pfade->HoleDaten();
        AktuelleDatenbankNummer = 0;
    }
    void TearDown() override
    {
        AktuelleDatenbankNummer = 0;
        GlobalFreigeben();
        home_.reset();
    }

    // the program folder, ending with '/'
    static QString programm() { return ProgrammOrdner(); }
    // writes a file below the program folder (folders created)
    static void datei(const QString& relativ, const QByteArray& inhalt)
    {
        const QString pfad = programm() + relativ;
        QDir().mkpath(QFileInfo(pfad).absolutePath());
        QFile f(pfad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << pfad.toStdString();
        f.write(inhalt);
    }

    std::unique_ptr<testing_support::ProgramFolder> home_;
};

} // namespace ablage_test
