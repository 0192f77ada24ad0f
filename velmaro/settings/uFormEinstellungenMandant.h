#pragma once
// The dialog "mandantenspezifische Einstellungen": the client firm's settings, default print
// templates and number ranges on their own, with the same pages, checks and writes as the
// groups of "Konfiguration", in one row of pages and in a transaction of its own that OK
// commits and Abbrechen rolls back.
#include "platform/ui/core/DialogBase.h"

#include <QStringList>

#include <array>
#include <memory>

class QComboBox;
class QLabel;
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
    QWidget *SeiteDruckvorlagen = nullptr, *SeiteNummernkreise = nullptr;
    std::unique_ptr<TEinstellungenGruppe> Einstellungen;
    std::unique_ptr<TNummernkreiseSchritt> Nummernkreise;
    // the default template per document kind (options 70 .. 78), in the order of the
    // "Konfiguration" dialog's template drop-downs
    std::array<QComboBox*, 9> ComboVorlagen {};
    std::array<QLabel*, 9> LabelVorlagen {};
    void VorlagenAuslesen();

protected:
    void FormShow() override;
    void FormCloseQuery(int result, bool& canClose) override;

private:
    void druckvorlagenAufbauen();
    bool vorlagenSpeichern();

    TFO_KonfigurationFirmendatenDM& dm_;
    std::array<QStringList, 9> vorlagenWerte_ {};
    bool gelesen_ = false;
};

// Shows the dialog; after OK the changes are committed and the settings in memory reloaded,
// so they apply without a new login. True after OK.
bool MandantenEinstellungenBearbeiten();
