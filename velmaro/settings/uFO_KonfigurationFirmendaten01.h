#pragma once
// The dialog "Konfiguration": a side bar with the five groups (company data, settings,
// number ranges, default print templates, user-definable fields) over the data module of
// the company settings. Values are read when it shows, checked and saved group by group at
// OK; a failing check or write keeps it open on the failing group.
#include "platform/ui/core/DialogBase.h"

#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;
class QTabWidget;
class TFO_KonfigurationFirmendatenDM;
class TFirmendatenSeite;
namespace ui {
class DataSource;
class GridView;
} // namespace ui

// one group's part of the reading, checking and saving sequences; false stops the sequence
// (the step has shown its message and, when checking, focused the offending control)
class TKonfigurationSchritt
{
public:
    virtual ~TKonfigurationSchritt() = default;
    virtual bool auslesen() = 0;
    virtual bool pruefen() = 0;
    virtual bool speichern() = 0;
};

// the five groups of the side bar
enum TKonfigurationGruppe : int {
    kgFirmendaten = 1,
    kgEinstellungen,
    kgNummernkreise,
    kgAusgabeoptionen,
    kgIndivFelder,
};

// a default print template: its drop-down, category folder and option
struct TStdVorlage
{
    const char* name; // "Angebote" in "Das Feld "Standard-Vorlage Angebote" ..."
    const char* label;
    const char* control;
    const char* kategorie;
    int option;
};

// one template of a category folder: what a drop-down shows ("Rechnung (deutsch)") and the
// name stored in the option ("Rechnung Standard.01")
struct TVorlagenEintrag
{
    QString text;
    QString wert;
};
// the templates of a category ("01" .. "07") in the folder of the client database in use
QList<TVorlagenEintrag> VorlagenDerKategorie(const QString& kategorie);

class TFO_KonfigurationFirmendaten01 : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFO_KonfigurationFirmendaten01(TFO_KonfigurationFirmendatenDM& dm, QWidget* parent = nullptr);
    ~TFO_KonfigurationFirmendaten01() override;

    // the group pages that the settings and number-range steps fill
    QWidget* GruppenSeite(int gruppe) const;
    // adds the step of a group (2 settings, 3 number ranges) to the three sequences
    void SchrittSetzen(int gruppe, std::unique_ptr<TKonfigurationSchritt> schritt);

    void GroupBarUmschalten(int gruppe);
    int AktuelleGruppe() const;

    // read, check and save in this order; each step only after the previous one succeeded
    bool EinstellungenAuslesen();
    bool EinstellungenPruefen();
    bool EinstellungenSpeichern();

    // fills the template drop-downs of a category ("01" .. "07") from its folder
    void VorlagenAuslesen(const QString& kategorie);
    // enables or greys the delivery-note and invoice field groups
    void IndividuelleFelderAusAuftragAuswerten(bool gemeinsam);

    QListWidget* SideBar = nullptr;
    QLabel* LabelTitel = nullptr;
    QStackedWidget* GroupBars = nullptr;
    TFirmendatenSeite* Firmendaten = nullptr;
    QLineEdit *EditFirmenname = nullptr, *EditSteuernummer = nullptr, *EditPLZ = nullptr;
    QComboBox *ComboLand = nullptr, *ComboBundesland = nullptr, *ComboFinanzamt = nullptr;
    std::array<QLabel*, 7> LabelFinanzamt {};
    std::array<QComboBox*, 9> ComboVorlagen {}; // in the order of StdVorlagen()
    std::array<QLabel*, 9> LabelVorlagen {};
    QTabWidget* TabIndivFelder = nullptr;
    std::array<ui::GridView*, 8> GridIndivFelder {};
    QCheckBox* CheckBoxWerteUebergeben = nullptr;

    static const std::array<TStdVorlage, 9>& StdVorlagen();

protected:
    void FormShow() override;
    void FormActivate() override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void FormCloseQuery(int result, bool& canClose) override;

private:
    void vorlagenAufbauen(QWidget* seite);
    // hides what the edition lacks and colours the captions
    void EditionAnwenden();
    void felderAufbauen(QWidget* seite);
    bool vorlagenAuslesen();
    bool vorlagenPruefen();
    bool vorlagenSpeichern();
    void fehlerZeigen(int gruppe, QWidget* feld, const QString& text);

    TFO_KonfigurationFirmendatenDM& dm_;
    ui::DataSource* firma_ = nullptr;
    std::array<std::unique_ptr<TKonfigurationSchritt>, 6> schritte_ {};
    std::array<QStringList, 9> vorlagenWerte_ {};
    bool lesen_ = false;
    bool perKnopf_ = false;
};

// shows the dialog on the module's page and field group and returns its modal result
int KonfigurationDialogZeigen(TFO_KonfigurationFirmendatenDM& dm);
