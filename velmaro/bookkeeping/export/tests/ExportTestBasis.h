#pragma once
// What the bookkeeping export tests share: a copy of the client database whose export tables
// start empty, and a temporary folder whose "Export" subfolder receives the files.
#include "velmaro/core/data/testing/ClientDatenbankTest.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/data/uGlobalTeile.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace export_test {

class ExportTestBasis : public core_testing::ClientDatenbankTest
{
protected:
    void SetUp() override
    {
        core_testing::ClientDatenbankTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(ordner_.isValid());
        sql(QStringLiteral("delete from MOV_FINACC_ACCRECORDS;\ndelete from MOV_FINACC_DEBTCRED;\n"));
    }
    // reads the settings of the bookkeeping systems that the set-up wrote and leaves the
    // program's transaction committed
    static void einstellungenLesen()
    {
        Global->FIBUExport->HoleDaten();
        if (DataModuleMain->IB_TransactionMain().started())
            DataModuleMain->IB_TransactionMain().commit();
    }
    QString exportOrdner() const { return ordner_.path() + QStringLiteral("/Export"); }
    // the files of the export folder by name
    QStringList dateien() const { return QDir(exportOrdner()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    QTemporaryDir ordner_;
};

} // namespace export_test
