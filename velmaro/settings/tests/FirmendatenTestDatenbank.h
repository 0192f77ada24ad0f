#pragma once
// The company settings' tests on a copy of the client database: the committed values of
// another attachment and a place for the grabs.
#include "platform/fb/Statement.h"
#include "platform/ui/testing/UiTest.h"
#include "velmaro/core/data/testing/ClientDatenbankTest.h"
#include "velmaro/core/data/uGlobalTeile.h"

#include <QDir>

namespace firmendaten_test {

class FirmendatenTest : public core_testing::ClientDatenbankTest
{
protected:
    void SetUp() override
    {
        ClientDatenbankTest::SetUp();
        if (IsSkipped())
            return;
        Global->Kunde->Country = QStringLiteral("AT");
        Global->User->ID = 7;
        Global->Location->ID = 3;
    }

    // the first value of `select` as committed, "<none>" without a row, "<null>"
    QString text(const QString& select) const { return einzelText(select); }

    static void grab(QWidget* w, const QString& name)
    {
        const QString dir = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::tempPath());
        QDir().mkpath(dir);
        EXPECT_TRUE(ui::test::grabTo(w, dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
};

} // namespace firmendaten_test
