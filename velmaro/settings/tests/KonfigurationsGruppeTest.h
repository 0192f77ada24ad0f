#pragma once
// The fixture of the tests of one group of "Konfiguration": the dialog runs with the step
// Schritt in the group it fills, the layout fields without their pre-set, and the options it
// writes noted in werte_ (and stored); dialog() fills in the company and the templates that
// a save needs before the test's steps.
#include "platform/fb/Query.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/testing/ModalScript.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/settings/tests/FirmendatenTestDatenbank.h"
#include "velmaro/settings/uFO_KonfigurationFirmendaten01.h"
#include "velmaro/settings/uFO_KonfigurationFirmendatenDM.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>

#include <functional>
#include <map>
#include <memory>

namespace firmendaten_test {

template<class Schritt> class KonfigurationsGruppeTest : public FirmendatenTest
{
protected:
    explicit KonfigurationsGruppeTest(int gruppe)
        : gruppe_(gruppe)
    {
    }

    void SetUp() override
    {
        FirmendatenTest::SetUp();
        if (IsSkipped())
            return;
        alt_ = KonfigurationFirmendatenDienste();
        auto& d = KonfigurationFirmendatenDienste();
        d.LayoutFelderVorbelegen = [](fb::Query&) { return 1; };
        d.SchritteEinsetzen = [this](TFO_KonfigurationFirmendaten01& f) {
            auto s = std::make_unique<Schritt>(f, *FO_KonfigurationFirmendatenDM);
            schritt_ = s.get();
            f.SchrittSetzen(gruppe_, std::move(s));
        };
        d.OptionSchreiben = [this](fb::Transaction* t, int id, const QString& wert) {
            werte_[id] = wert;
            return DataModuleMain->SchreibeOptionsWert(t, id, wert);
        };
    }
    void TearDown() override
    {
        KonfigurationFirmendatenDienste() = alt_;
        FirmendatenTest::TearDown();
    }
    static void firmaUndVorlagen(TFO_KonfigurationFirmendaten01& f)
    {
        fb::Query& q = *FO_KonfigurationFirmendatenDM->IBOQueryBAS_COMPANY;
        if (q.state() == fb::DataSetState::Browse)
            q.edit();
        for (const auto& [feld, wert] :
            std::map<QString, QString> { { "NAME1", "Muster GmbH" }, { "STREET", "Hauptstr. 1" },
                { "COMPANYKIND", "GmbH" }, { "ZIPCODE", "77654" }, { "CITY", "Offenburg" } })
            q.fieldByName(feld).setString(wert);
        for (QComboBox* c : f.ComboVorlagen) {
            if (c->count() == 0)
                c->addItem(QStringLiteral("Standard"));
            c->setCurrentIndex(0);
        }
    }
    // the stored value of option id
    QString option(int id) const
    {
        return text(QStringLiteral("select OPTIONVALUE from SYS_OPTIONS where ID = %1").arg(id));
    }
    // runs the dialog with `schritte` and answers OK (true) or cancel
    bool dialog(const std::function<void(TFO_KonfigurationFirmendaten01&)>& schritte)
    {
        ui::test::ModalScript modal;
        modal.on(QStringLiteral("FO_KonfigurationFirmendaten01"), [&](QDialog& d) {
            auto& f = static_cast<TFO_KonfigurationFirmendaten01&>(d);
            firmaUndVorlagen(f);
            schritte(f);
            if (f.isVisible())
                f.actions().action(QStringLiteral("Action_Abbrechen"))->trigger();
        });
        return Anzeigen(nullptr, 0, -1);
    }
    static void ok(TFO_KonfigurationFirmendaten01& f) { f.actions().action(QStringLiteral("Action_OK"))->trigger(); }

    TKonfigurationFirmendatenDienste alt_;
    Schritt* schritt_ = nullptr;
    std::map<int, QString> werte_;

private:
    int gruppe_;
};

} // namespace firmendaten_test
