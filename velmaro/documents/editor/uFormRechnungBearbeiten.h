#pragma once
// The one window in which a quote, order, delivery note, invoice or letter is edited: the
// document as a live preview whose regions open their dialogs ("Druckansicht"), the input
// frames ("Eingabemaske") and a side bar with user fields, direct-debit data, texts and notes
// ("Erweitert"); OK, "Abbrechen" and the kind's function buttons end it with the result the
// engine acts on. An issued invoice is locked here (the state line below the tabs tells its
// payment and dunning state); an administrator may release it.
#include "platform/ui/core/DialogBase.h"
#include "velmaro/documents/engine/uVorgangsTypen.h"

#include <functional>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class TFrameBriefText;
class TFrameLieferscheinPositionenAnzeigen;
class TFrameRechnungsPositionenAnzeigen;
class TFrameVorgangAdresseingabe;
class TFrameVorgangLastschrift;
class TFrameVorgangsKopfDaten;
class TFrameVorgangsPositionenBearbeiten;
class TSeitenansicht;
namespace ui {
class ActionButton;
class DataSource;
} // namespace ui

class TFormRechnungBearbeiten : public ui::DialogBase
{
    Q_OBJECT
public:
    enum Tab { Druckansicht = 0, Eingabemaske = 1, Erweitert = 2 };
    // the results the engine acts on: 1 save, 3 discard, 20 and 21 the function buttons
    enum Ergebnis { Speichern = 1, Verwerfen = 3, Funktion1 = 20, Funktion2 = 21 };

    explicit TFormRechnungBearbeiten(QWidget* parent = nullptr);
    ~TFormRechnungBearbeiten() override;

    // the window settings' file in the settings folder
    static QString Einstellungsdatei();
    // the region of a report field ("Kopfdaten", "Vorgangsadresse", "Einleitungstext",
    // "Schlusstext", "Positionen"); empty for a field without one
    static QString Region(const QString& feld);

    // caption, function buttons, position area and panels of the kind of the open document
    void LayoutSetzen(TVorgangsart art);
    // activates a tab (as every change of the current tab does); an error is shown and the
    // change refused
    void TabSheetAktivieren(int index);
    // a click on the report field in the preview: the region's dialog, then the preview
    void ReportKlickVerarbeiten(const QString& feld);
    // applies the issued-state lock of an invoice to the controls of a tab
    void SperrStatusVerarbeiten(int tab, bool neuZeichnen);
    // the payment and dunning state line of an invoice
    void RechnungszustandsAnzeige();
    // labels the five user fields of the kind; editable: label and edit enabled when active
    void IndividuelleFelderBeschriften(bool bearbeitbar);

    QTabWidget* PageControl;
    QWidget* TabSheetDruckansicht;
    QWidget* TabSheetEingabemaske;
    QWidget* TabSheetErweitert;
    TSeitenansicht* FrameSeitenansicht = nullptr;
    TFrameVorgangAdresseingabe* FrameVorgangAdresseingabe1;
    TFrameVorgangsKopfDaten* FrameVorgangsKopfDaten1;
    TFrameVorgangsPositionenBearbeiten* FrameVorgangsPositionenBearbeiten1;
    TFrameRechnungsPositionenAnzeigen* FrameRechnungsPositionenAnzeigen1;
    TFrameLieferscheinPositionenAnzeigen* FrameLieferscheinPositionenAnzeigen1;
    TFrameVorgangLastschrift* FrameVorgangLastschrift1;
    TFrameBriefText* FrameBriefText1;
    // the side bar's sections
    QGroupBox* SektionIndividuell;
    QGroupBox* SektionLastschrift;
    QGroupBox* SektionTexte;
    QGroupBox* SektionSonstiges;
    QLabel* LabelIndFeld[5];
    QLineEdit* EditIndFeld[5];
    QPlainTextEdit* MemoEinleitungstext;
    QPlainTextEdit* MemoSchlusstext;
    QLabel* LabelProjekt;
    QPlainTextEdit* MemoProjekt;
    QPlainTextEdit* MemoAnmerkungen;
    QFrame* PanelMeldungen;
    QLabel* LabelMeldungLinks;
    QLabel* LabelMahnstufe;
    QAction* ActionDrucken;
    QAction* ActionMR20;
    QAction* ActionMR21;
    QAction* ActionEntsperren;
    QAction* ActionOK;
    QAction* ActionAbbrechen;
    ui::ActionButton* RzBitBtnVorgangsFunktion1;
    ui::ActionButton* RzBitBtnVorgangsFunktion2;
    // the first function button of an invoice: "Bearbeitung freigeben" (by the lock)
    ui::ActionButton* RzBitBtnEntsperren;

    bool EingabemaskeAktiv = false;
    bool DruckansichtVeraltet = true;
    bool ErweitertAktiv = false;
    bool BearbeitungFreigegeben = false;
    // the tab stored in the window settings, taken once the window is laid out
    int GespeicherterTab = Druckansicht;

    void ActionOKExecute();
    void ActionDruckenExecute();
    // "Bearbeitung freigeben": administrators only (refused in the handler for anybody else)
    void ActionEntsperrenExecute();
    // "Anderen Textbaustein verwenden..." of the side bar (not posted until the next tab or OK)
    void AnderenTextbausteinVerwenden();

protected:
    void FormShow() override;
    void FormCloseQuery(int result, bool& canClose) override;
    void FormClose(int result) override;

private:
    // the page "Erweitert" and the footer
    void erweitertSeiteBauen();
    void knopfleisteBauen();
    // OK and "Ja" on closing: false keeps the window open
    bool bestaetigen(bool schliessen);
    void funktion(int ergebnis, bool positionenZuerst);
    void eingabemaskeVerlassen(bool speichern);
    void erweitertVerlassen();
    void vorschauErneuern();
    void tabGewechselt(int index);
    void einstellungenLesen();
    void einstellungenSchreiben();
    void kopfPosten();
    bool istRechnung() const;
    int gesperrt() const;

    ui::DataSource* kopfQuelle_ = nullptr;
    ui::DataSource* projektQuelle_ = nullptr;
    TVorgangsart art_ = vaKeiner;
    int tab_ = Druckansicht;
    bool tabWechsel_ = false;
    bool einsZuEins_ = false;
};

// "Individuelle Felder definieren...": the company configuration on its user-field page with
// the kind's sub-page; true when it was saved. Filled by the program.
std::function<bool(int unterseite)>& IndividuelleFelderDefinieren();

// The entry routines: the window for the document the engine opened, its modal result (1
// save, 3 discard, 20 and 21 the function buttons of quotes and orders).
int RechnungZeigen();
int AngebotZeigen();
int AuftragZeigen();
int LieferscheinZeigen();
int BriefZeigen();

// fills the engine's editor slots with these routines
void VorgangsEditorEinrichten();
