#pragma once
// The import wizard for customers and articles from a workbook: create or choose an import
// workbook, edit it, analyse it into the wizard's open import transaction, then take the data
// over (commit, workbook marked) or discard them (rollback, protocol copy).
#include "platform/fb/Transaction.h"
#include "platform/ui/core/DialogBase.h"
#include "velmaro/interchange/workbook/uExcelImportRahmen.h"

#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QProgressBar;
class QStackedWidget;
namespace ui {
class GradientPanel;
}

class TFormExcelImport : public ui::DialogBase
{
    Q_OBJECT
public:
    // modus 0 customers, 1 articles
    explicit TFormExcelImport(int modus, QWidget* parent = nullptr);
    ~TFormExcelImport() override;

    // the analyses; 1 at the end of the run or after a cancel, -1 after a failure
    int ExcelKundenImport(const QString& datei);
    int ExcelArtikelImport(const QString& datei);

    // the handlers of the links and buttons
    void RzURLLabel1Click(); // customers: create an import file
    void RzURLLabel5Click(); // customers: choose an import file
    void RzURLLabel2Click(); // customers: open the file for editing
    void RzURLLabel3Click(); // customers: analyse
    void RzURLLabel6Click(); // articles: create
    void RzURLLabel10Click(); // articles: choose
    void RzURLLabel7Click(); // articles: edit
    void RzURLLabel8Click(); // articles: analyse
    void RzURLLabel1ProtokollClick(); // show the marked workbook
    void RzBitBtnUebernehmenClick(); // take over
    void RzBitBtnAbbrechenClick(); // discard
    void RzBitBtnImportAbbruchClick(); // cancel the running analysis
    void RzBitBtnSchliessenClick(); // close

    int ImportModus;
    QString ModusWort;
    QString VorlagenPfad;
    QString ImportDatei; // empty when none is chosen
    bool AbbruchGewuenscht = false;
    int AnzahlVerarbeitet = 0;
    fb::Transaction IBOTransactionImport;

    QStackedWidget* PageControl;
    QAction* ActionUebernehmen;
    QAction* ActionImportAbbruch;
    QAction* ActionVerwerfen;
    QAction* ActionSchliessen;
    QLabel* LabelErgebnis;
    QLabel* LabelFortschritt;
    QLabel* LabelAugenblick;
    QLabel* LabelProtokoll;
    QLabel* RzURLLabel1Protokoll;
    QProgressBar* ProgressBar;

protected:
    void showEvent(QShowEvent* e) override;
    void FormActivate() override;
    void FormCloseQuery(int result, bool& canClose) override;
    void FormClose(int result) override;

private:
    // the widgets of one start page
    struct Startseite
    {
        QWidget* seite = nullptr;
        QLabel* schritt1 = nullptr;
        QLabel* erzeugen = nullptr;
        QLabel* auswaehlen = nullptr;
        QLabel* datei = nullptr;
        QLabel* schritt2 = nullptr;
        QLabel* bearbeiten = nullptr;
        QLabel* schritt3 = nullptr;
        QLabel* analysieren = nullptr;
    };
    Startseite startseiteAnlegen(int modus);
    QWidget* fortschrittsseiteAnlegen();
    Startseite& start() { return ImportModus == excelimport::ImportArtikel ? artikel_ : kunden_; }
    excelimport::TImportModus modus() const { return excelimport::TImportModus(ImportModus); }

    void erzeugen();
    void auswaehlen();
    void bearbeiten();
    void analysieren();
    int analyse(const QString& datei);
    void schritteZuruecksetzen();
    void schritt1Fertig();
    void dateiAnzeigen(const QString& pfad);
    void zaehlerAnzeigen(const excelimport::TImportZaehler* z);
    void startseiteZeigen();
    void zurueckrollen();
    void fehler(const QString& text, const QString& ueberschrift = QStringLiteral("Fehler... "));
    // hands the workbook to the desktop's program for it; a message when there is none
    bool oeffnen(const QString& datei);

    Startseite kunden_, artikel_;
    std::vector<excelimport::TNeuerSchluessel> neueSchluessel_;
    bool laeuft_ = false;
    QLabel* werte_[7] {}; // analysed, without errors, corrected, sum, new, to update, not importable
    ui::GradientPanel* RzBackgroundFrameFooter = nullptr;
    QLabel* ImageFooter = nullptr;
};

// Shows the wizard modally for customers (0) or articles (1).
void ImportAssistentenZeigen(int modus);
