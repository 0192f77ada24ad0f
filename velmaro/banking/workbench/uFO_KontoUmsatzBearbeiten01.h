#pragma once
// "Buchung": one statement line shown, typed (for accounts kept by hand) and assigned: to no
// category, to one booking account with a VAT rate, to a customer payment (invoices and
// customer credit) or split over several payment rows. It shows the engine's booking
// suggestion and steps to the previous or next line not fully assigned. Every write goes
// through the statement-line engine, in its transaction.
#include "platform/ui/core/DialogBase.h"

#include <QDate>
#include <QList>
#include <QString>

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QToolButton;

namespace banking {

class TFO_KontoUmsatzBearbeitenDM;
class TKategorieAuswahl;

class TFO_KontoUmsatzBearbeiten01 : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFO_KontoUmsatzBearbeiten01(TFO_KontoUmsatzBearbeitenDM& dm, QWidget* parent = nullptr);

    // one payment row of the line as the dialog shows it
    struct TPosition
    {
        int ID = 0;
        int RechnungsID = 0, KundenID = 0, Konto = 0;
        int MwSt = -1;
        double Betrag = 0;
        int Art = 0; // the display kind: 20 income/expense, 1 credit, 10-14 invoice rows
        QString Info;
    };
    QList<TPosition> Positionen;

    // the line's own fields and its rows into the dialog
    void UmsatzAnzeigen();
    // category, pages and labels from the line's rows (hides and drops a suggestion)
    void ZeileAuswerten();
    // the suggestion of the engine, for a line without rows
    void VorschlagSetzen();
    // the category text changed: its page, the amount and VAT fields, the rows it invalidates
    void KategorieGeaendert(const QString& text);
    int Kategoriecode() const { return kategorieCode_; }

    bool DatenPruefen();
    bool DatenSpeichern();
    bool Speichern(); // check, then save
    void Navigieren(bool vor);
    bool Gespeichert = false; // saved on closing the window

    void NeuZuRechnungKunde();
    void NeueEinnahmeAusgabe();
    void PositionBearbeiten();
    void PositionLoeschen();
    void RechnungOderKundeFinden();
    void ZuordnungLoeschen();
    void KontoWaehlen();

    QLabel* LabelKontobezeichnung = nullptr;
    QLineEdit *cxDBTextEditEmpfaenger = nullptr, *cxDBTextEditEmpfKonto = nullptr, *cxDBTextEditEmpfBLZ = nullptr,
              *cxDBTextEditBuchungsart = nullptr;
    QDateEdit *cxDBDateEditBuchungsdatum = nullptr, *cxDBDateEditWertstellung = nullptr;
    QPlainTextEdit* cxDBMemoVerwendung = nullptr;
    QDoubleSpinBox* cxDBCurrencyEditBetrag = nullptr;
    TKategorieAuswahl* cxPopupEditKategorie = nullptr;
    QComboBox* cxImageComboBoxMehrwertsteuer = nullptr;
    QLabel *LabelMehrwertsteuer = nullptr, *LabelKontoBLZ = nullptr, *LabelWertstellung = nullptr,
           *LabelBuchungsart = nullptr;
    QStackedWidget* PageControlZuordnung = nullptr;
    QWidget *TabSheetLeer = nullptr, *TabSheetSplitt = nullptr, *TabSheetRechnungswahl = nullptr;
    QWidget* PageControlOben = nullptr;
    QTableWidget* cxGridPositionen = nullptr;
    QLabel* LabelSumme = nullptr;
    QLabel *LabelRechnungNr = nullptr, *LabelKunde = nullptr;
    QFrame* PanelVorschlag = nullptr;
    QLabel* LabelVorschlag = nullptr;
    QMenu* PopupMenuNeu = nullptr;
    QToolButton* ButtonNeu = nullptr;

    QAction *ActionOK = nullptr, *ActionAbbrechen = nullptr, *ActionNeues = nullptr, *ActionNeuZuRechnung = nullptr,
            *ActionNeueEinAusgabe = nullptr, *ActionBearbeiten = nullptr, *ActionLoeschen = nullptr,
            *ActionKontoWaehlen = nullptr, *ActionVorheriger = nullptr, *ActionNaechster = nullptr,
            *ActionRechnungOderKundeFinden = nullptr, *ActionKundenRechnungZuordnungLoeschen = nullptr,
            *ActionVorschlagVerwerfen = nullptr;

protected:
    void FormShow() override;
    void FormCloseQuery(int result, bool& canClose) override;

private:
    struct Aufbau; // the tables of the commands
    QPushButton* obenAnlegen(QWidget* c);
    QFrame* vorschlagAnlegen(QWidget* c);
    QStackedWidget* zuordnungAnlegen(QWidget* c);
    void positionenLaden();
    void seiteZeigen(int code);
    void betragGeaendert();
    void splittAktionen();
    bool feldSchreiben(); // the line's own fields of a hand-kept account
    void navigationAnpassen();

    TFO_KontoUmsatzBearbeitenDM& dm_;
    QDate buchungsdatum_, wertstellung_; // as read (an empty value date stays invalid)
    int kategorieCode_ = 0;
    QString kategorieText_;
    bool auswerten_ = false; // the category follows the rows: no question
    bool schliessen_ = false; // "Abbrechen" or a saved close
    bool laden_ = false;
};

// fills the engine's dialog slot with this dialog
void KontoUmsatzDialogEinrichten();

} // namespace banking
