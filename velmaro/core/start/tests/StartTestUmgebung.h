#pragma once
// A program folder with a settings file whose "Database 1" names a small client database
// with the users ANNA (password "Geheim1", "Anna Berger") and kasse; the start-up's global
// state is reset before and after each test.
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "velmaro/core/data/testing/CoreTestDatenbank.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/login/uFormLogin.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/start/Velmaro.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>

namespace start_test {

class StartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        core_test::programmWerteZuruecksetzen();
        umgebung = std::make_unique<core_test::CoreTestUmgebung>(1);
        schreibe(QStringLiteral("Database 1"), QStringLiteral("ServerIP"), QStringLiteral("localhost"));
        AnwendungsstartDienste().Farbtiefe = [] { return short(32); };
    }
    void TearDown() override
    {
        ProgrammBeenden();
        GlobalFreigeben();
        DataModuleMainDienste() = TDataModuleMainDienste();
        AnwendungsstartDienste() = TAnwendungsstartDienste();
        core_test::programmWerteZuruecksetzen();
        umgebung.reset();
    }

    QString ini() const { return umgebung->ini(); }
    void schreibe(const QString& abschnitt, const QString& schluessel, const QString& wert) const
    {
        ASSERT_TRUE(WriteINI(ini(), abschnitt, schluessel, wert));
    }
    QString lies(const QString& abschnitt, const QString& schluessel) const
    {
        return ReadINI(ini(), abschnitt, schluessel);
    }

    std::unique_ptr<core_test::CoreTestUmgebung> umgebung;
};

// fills in the login dialog and presses OK
inline ui::test::ModalScript::Fn anmelden(const QString& name, const QString& kennwort)
{
    return [name, kennwort](QDialog& d) {
        auto* f = ui::test::find<QLineEdit>(d, QStringLiteral("RzEditName"));
        auto* k = ui::test::find<QLineEdit>(d, QStringLiteral("RzEditPassword"));
        ASSERT_TRUE(f && k);
        f->setText(name);
        k->setText(kennwort);
        EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionOK")));
    };
}

inline ui::test::ModalScript::Fn abbrechen()
{
    return [](QDialog& d) { EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionAbbrechen"))); };
}

} // namespace start_test
