/*
 * Runs a modal dialog that puts the client firm's settings, default print templates and number
 * ranges into one row of tabs and works in the transaction of a data module supplied by its
 * caller. MandantenEinstellungenBearbeiten creates that data module, shows the dialog and then
 * commits or rolls back, so the dialog itself does not end the transaction. Values are read on the
 * first show and written only when the dialog closes with mrOk. After a failed check or write the
 * dialog stays open, and what was already written remains pending in the transaction.
 */
#include "velmaro/settings/uFormEinstellungenMandant.h"

#include "platform/fb/Transaction.h"
#include "platform/ui/core/ChangeWatch.h"
#include "platform/ui/core/Modal.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/output/uVorlagenAblage.h"
#include "velmaro/settings/uEinstellungenGruppe.h"
#include "velmaro/settings/uFO_KonfigurationFirmendatenDM.h"
#include "velmaro/settings/uNummernkreise.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// the pages in their tab order, by object name
const char* const kSeitenFolge[] = { "RzGroupEinstellungen_Grundeinstellungen", "TabSheetDruckvorlagen",
    "TabSheetNummernkreise", "RzGroupEinstellungen_Kalender", "RzGroupEinstellungen_Netzwerk",
    "RzGroupEinstellungen_ESR", "RzGroupEinstellungen_Sonstiges" };

// vorlagenSpeichern takes any result other than 1 as a failure. A function set in
// KonfigurationFirmendatenDienste replaces the write through DataModuleMain.
int optionSchreiben(TFO_KonfigurationFirmendatenDM& dm, int id, const QString& wert)
{
    if (auto& f = KonfigurationFirmendatenDienste().OptionSchreiben)
        return f(dm.Transaktion, id, wert);
    return DataModuleMain->SchreibeOptionsWert(dm.Transaktion, id, wert);
}

} // namespace

TFormEinstellungenMandant::TFormEinstellungenMandant(TFO_KonfigurationFirmendatenDM& dm, QWidget* parent)
    : ui::DialogBase(parent)
    , dm_(dm)
{
    setObjectName(QStringLiteral("FormEinstellungenMandant"));
    setWindowTitle(QStringLiteral("mandantenspezifische Einstellungen"));
    setEnterAsTab(true);
    // what the user changed decides whether closing without OK asks
    ui::ChangeWatch::of(*this);
    const auto [ok, abbrechen] = addOkCancel(QStringLiteral("ActionOK"), QStringLiteral("&OK"),
        QStringLiteral("ActionAbbrechen"), QStringLiteral("&Abbrechen"), mrAbort);

    QWidget* client = clientArea();
    client->setMinimumSize(760, 560);
    auto* layout = new QVBoxLayout(client);
    Seiten = new QTabWidget(client);
    Seiten->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(Seiten);
    // the settings pages go straight into the row of pages; templates and number ranges
    // take their places after "Grundeinstellungen"
    Einstellungen = std::make_unique<TEinstellungenGruppe>(Seiten, dm);
    druckvorlagenAufbauen();
    SeiteNummernkreise = new QWidget(Seiten);
    SeiteNummernkreise->setObjectName(QStringLiteral("TabSheetNummernkreise"));
    Seiten->addTab(SeiteNummernkreise, QStringLiteral("Nummernkreise"));
    Nummernkreise = std::make_unique<TNummernkreiseSchritt>(
        SeiteNummernkreise, dm, [this] { Seiten->setCurrentWidget(SeiteNummernkreise); });
    // ziel is the next place from the left and grows only when a page is found, so a name without
    // a page leaves no gap: if the second were absent, the third would move to place 1. QTabWidget
    // keeps its pages in step with the tab bar, so widget(i) stays right after each move.
    int ziel = 0;
    for (const char* name : kSeitenFolge) {
        for (int i = 0; i < Seiten->count(); ++i)
            if (Seiten->widget(i)->objectName() == QLatin1String(name)) {
                Seiten->tabBar()->moveTab(i, ziel++);
                break;
            }
    }
    Seiten->setCurrentIndex(0);

    addFooterButton(abbrechen, QStringLiteral("BitBtnAbbrechen"));
    addFooterButton(ok, QStringLiteral("BitBtnOK"), true);
}

void TFormEinstellungenMandant::druckvorlagenAufbauen()
{
    SeiteDruckvorlagen = new QWidget(Seiten);
    SeiteDruckvorlagen->setObjectName(QStringLiteral("TabSheetDruckvorlagen"));
    auto* g = new QGridLayout(SeiteDruckvorlagen);
    const auto& vorlagen = TFO_KonfigurationFirmendaten01::StdVorlagen();
    // the controls of this dialog
    const char* const namen[]
        = { "wwDBComboBoxVorlageAngebot", "wwDBComboBoxVorlageAuftrag", "wwDBComboBoxVorlageLieferschein",
              "wwDBComboBoxVorlageRechnung", "wwDBComboBoxVorlageGutschrift", "wwDBComboBoxVorlageMahnungEinzeln",
              "wwDBComboBoxVorlageMahnungKundenkonten", "wwDBComboBoxVorlageBrief", "wwDBComboBoxVorlageBestellung" };
    // Names, labels and combos are matched to StdVorlagen by index alone, so a change of order or
    // number there has to be repeated in namen and in the nine-element arrays.
    for (size_t i = 0; i < vorlagen.size(); ++i) {
        LabelVorlagen[i] = new QLabel(QString::fromUtf8(vorlagen[i].label), SeiteDruckvorlagen);
        ComboVorlagen[i] = new QComboBox(SeiteDruckvorlagen);
        ComboVorlagen[i]->setObjectName(QLatin1String(namen[i]));
        ComboVorlagen[i]->setToolTip(
            QStringLiteral("Die Vorlage, mit der %1 gedruckt werden").arg(QString::fromUtf8(vorlagen[i].name)));
        g->addWidget(LabelVorlagen[i], int(i), 0);
        g->addWidget(ComboVorlagen[i], int(i), 1);
    }
    g->setColumnStretch(1, 1);
    g->setRowStretch(int(vorlagen.size()), 1);
    Seiten->addTab(SeiteDruckvorlagen, QStringLiteral("Druckvorlagen"));
    // the distributor edition has no orders, delivery notes and dunning per customer account
    const bool edition3 = Global && Global->Frontend && Global->Frontend->Edition == 3;
    // Only the visibility changes. The hidden combos are still filled by VorlagenAuslesen and
    // written by vorlagenSpeichern.
    for (size_t i : { size_t(1), size_t(2), size_t(6) }) {
        LabelVorlagen[i]->setVisible(!edition3);
        ComboVorlagen[i]->setVisible(!edition3);
    }
}

// Fills each drop-down and, in the same order, vorlagenWerte_: the combo shows the text, and the
// value at the same index is what gets stored.
void TFormEinstellungenMandant::VorlagenAuslesen()
{
    const auto& vorlagen = TFO_KonfigurationFirmendaten01::StdVorlagen();
    for (size_t i = 0; i < vorlagen.size(); ++i) {
        ComboVorlagen[i]->clear();
        vorlagenWerte_[i].clear();
        for (const TVorlagenEintrag& e : VorlagenDerKategorie(QString::fromLatin1(vorlagen[i].kategorie))) {
            ComboVorlagen[i]->addItem(e.text);
            vorlagenWerte_[i] << e.wert;
        }
        // indexOf gives -1 when the current default is not among the entries. The combo then shows
        // no selection, and vorlagenSpeichern passes over that kind.
        const QString name = output::StandardName(output::TStandardVorlage(vorlagen[i].option));
        ComboVorlagen[i]->setCurrentIndex(int(vorlagenWerte_[i].indexOf(name)));
    }
}

bool TFormEinstellungenMandant::vorlagenSpeichern()
{
    // a kind without a chosen template keeps what is stored
    const auto& vorlagen = TFO_KonfigurationFirmendaten01::StdVorlagen();
    for (size_t i = 0; i < vorlagen.size(); ++i) {
        const int index = ComboVorlagen[i]->currentIndex();
        if (index < 0)
            continue;
        if (optionSchreiben(dm_, vorlagen[i].option, vorlagenWerte_[i].value(index)) != 1) {
            Seiten->setCurrentWidget(SeiteDruckvorlagen);
            ComboVorlagen[i]->setFocus();
            MeldungAnzeigen(QStringLiteral("Es ist ein Fehler beim Speichern der Standard-Druckvorlagen aufgetreten!"));
            return false;
        }
    }
    return true;
}

TFormEinstellungenMandant::~TFormEinstellungenMandant() = default;

void TFormEinstellungenMandant::FormShow()
{
    // A second show must not read again, as that would replace what the user has entered since.
    if (gelesen_)
        return;
    gelesen_ = true;
    setWindowTitle(QStringLiteral("mandantenspezifische Einstellungen, aktueller Mandant: ") + AktuellerMandantenname);
    if (Einstellungen->auslesen()) {
        VorlagenAuslesen();
        Nummernkreise->auslesen();
    }
}

void TFormEinstellungenMandant::FormCloseQuery(int result, bool& canClose)
{
    if (result != mrOk) {
        // "Abbrechen", Escape or the close box: a question only when something was changed
        const ui::CloseChoice wahl = ui::closeChoice(*this);
        // Save writes nothing at this point. It refuses this close and sets mrOk, because checks
        // and writes belong to the branch for that result.
        if (wahl == ui::CloseChoice::Stay)
            canClose = false;
        else if (wahl == ui::CloseChoice::Save) {
            canClose = false;
            setModalResult(mrOk);
        }
        return;
    }
    // The chain ends at the first step that returns false, so a failed check leaves nothing
    // written. Exceptions are caught to keep the dialog open as well.
    try {
        // every check before the first write
        if (!Einstellungen->pruefen() || !Nummernkreise->pruefen() || !Einstellungen->speichern()
            || !vorlagenSpeichern() || !Nummernkreise->speichern())
            canClose = false;
    } catch (const std::exception& e) {
        MeldungAnzeigen(QString::fromUtf8(e.what()));
        canClose = false;
    }
}

bool MandantenEinstellungenBearbeiten()
{
    TFO_KonfigurationFirmendatenDM dm(nullptr);
    TFO_KonfigurationFirmendatenDM* vorher = FO_KonfigurationFirmendatenDM;
    FO_KonfigurationFirmendatenDM = &dm;
    // Puts the previous global pointer back on every way out, exceptions included. Being declared
    // after dm, it does so before dm is destroyed.
    struct Zurueck
    {
        TFO_KonfigurationFirmendatenDM* alt;
        ~Zurueck() { FO_KonfigurationFirmendatenDM = alt; }
    } zurueck { vorher };
    dm.Oeffnen(false);
    bool ok = false;
    {
        // The form holds a reference to dm, so this block destroys it before the transaction ends
        // and dm is closed.
        TFormEinstellungenMandant f(dm);
        ok = ui::execModal(f) == ui::DialogBase::mrOk;
    }
    if (dm.Transaktion->inTransaction()) {
        if (ok)
            dm.Transaktion->commit();
        else
            dm.Transaktion->rollback();
    }
    dm.Schliessen();
    // After a cancel nothing new was stored, so the settings in memory can stay as they are.
    if (ok)
        TGlobal::EinstellungenLaden();
    return ok;
}
