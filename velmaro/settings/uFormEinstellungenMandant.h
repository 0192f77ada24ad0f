#pragma once
// The dialog "mandantenspezifische Einstellungen": the client firm's settings and number
// ranges on their own, with the same pages, checks and writes as the groups of
// "Konfiguration", in a transaction of its own that OK commits and Abbrechen rolls back.
#include "platform/ui/core/DialogBase.h"

#include <memory>

class QTabWidget;
class TEinstellungenGruppe;
class TNummernkreiseSchritt;
class TFO_KonfigurationFirmendatenDM;

class TFormEinstellungenMandant : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormEinstellungenMandant(TFO_KonfigurationFirmendatenDM& dm, QWidget* parent = nullptr);
    ~TFormEinstellungenMandant() override;

    QTabWidget* Seiten = nullptr;
    std::unique_ptr<TEinstellungenGruppe> Einstellungen;
    std::unique_ptr<TNummernkreiseSchritt> Nummernkreise;

protected:
    void FormShow() override;
    void FormCloseQuery(int result, bool& canClose) override;

private:
    bool gelesen_ = false;
};

// Shows the dialog; after OK the changes are committed and the settings in memory reloaded,
// so they apply without a new login. True after OK.
bool MandantenEinstellungenBearbeiten();
