#pragma once
// The window "Vordruckausgabe": one tax-form row printed into the template of the official
// form, its form values edited right on the page (an editor laid over the clicked value, the
// row saved and the page redrawn after each change), zoom and paging, the background choice,
// and the outputs print, PDF, fax, mail and the ELSTER hand-over.
#include "platform/report/data/Pipeline.h"
#include "platform/ui/core/DialogBase.h"
#include "velmaro/bookkeeping/taxforms/uDataModuleSteuerVordrucke.h"

#include <QKeySequence>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QVBoxLayout;

namespace fb {
class Query;
}

namespace ui {
class GradientPanel;
}

namespace report {
class PreviewWidget;
class Report;
struct HitRegion;
} // namespace report

// The open row of a tax form as the template's pipeline "Daten": the row's columns and the
// calculated adviser block; form values carry the origin "Daten", the other columns their name.
class TSteuerVordruckDaten : public report::Pipeline
{
public:
    TSteuerVordruckDaten(TSteuerTabelle art, fb::Query& q);
    QList<report::FieldDef> fields() const override;
    int rowCount() const override { return 1; }
    QVariant value(int row, const QString& field) const override;

private:
    TSteuerTabelle art_;
    fb::Query& q_;
};

class TFormSteuerVordruckAnzeigen : public ui::DialogBase
{
    Q_OBJECT
public:
    // the form kind ("EUER", "USTVA", "USTEKL") on the row the data module holds open
    TFormSteuerVordruckAnzeigen(TDataModuleSteuerVordrucke& dm, TSteuerTabelle art, QWidget* parent = nullptr);
    ~TFormSteuerVordruckAnzeigen() override;

    // the template file of the form kind in the tax-form folder of the client's list templates
    static QString VorlagenDatei(TSteuerTabelle art);
    // the file that keeps the window's size and position (in the settings folder)
    static QString EinstellungsDatei();
    // loads the template, hooks the clicks and prints it to the screen; throws on errors
    void VorlageLaden();
    // prints the row to the screen again, keeping the page
    void NeuZeichnen();

    // --- handlers
    void ReportElementClick(const report::HitRegion& region, const QRect& rechteck);
    void EditorVerlassen();
    void DokumentAusgeben(int art);
    void ElsterVersandExecute();
    void SeiteEinrichtenExecute();
    void HintergrundGewaehlt(int wert);
    void Zoomen(int prozent);
    void SeitenStand();

    report::PreviewWidget* ppViewer = nullptr;
    QLineEdit* RzDBEditEingabe = nullptr;
    QLineEdit* RzDBNumericEditEingabe = nullptr;
    QDateEdit* RzDBDateTimeEditEingabe = nullptr;
    QLineEdit* EditSeite = nullptr;
    QComboBox* ComboBoxHintergrund = nullptr;
    QAction *ActionOK = nullptr, *ActionAbbrechen = nullptr;
    QAction *ActionDrucken = nullptr, *ActionPDFExport = nullptr, *ActionFaxen = nullptr, *ActionEMail = nullptr;
    QAction *ActionElster = nullptr, *ActionSeiteEinrichten = nullptr;
    QAction *ActionVerkleinern = nullptr, *ActionVergroessern = nullptr, *ActionGanzeSeite = nullptr;
    QAction *ActionSeitenbreite = nullptr, *Action100 = nullptr;
    QAction *ActionErsteSeite = nullptr, *ActionSeiteZurueck = nullptr, *ActionSeiteVor = nullptr,
            *ActionLetzteSeite = nullptr;

    report::Report* Bericht() const { return report_.get(); }
    const QString& Titel() const { return titel_; }
    // the field the visible editor is bound to (empty: no editor shown)
    const QString& EditorFeld() const { return editorFeld_; }

protected:
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;
    void FormClose(int result) override;

private:
    QAction* aktion(const char* name, const QString& text, std::function<void()> fn, const QKeySequence& key = {});
    // the toolbar of zoom, pages and background, laid into spalte; the in-place editors over the page
    ui::GradientPanel* werkzeugleisteBauen(QWidget* client, QVBoxLayout* spalte);
    void eingabefelderBauen();
    void editorenVerstecken();
    bool eingabeUebernehmen(); // writes a changed editor into the row; true when written
    void speichernUndZeichnen();
    void checkboxKlick(const QString& feld);
    void advisorKlick();
    bool editierbar(const report::HitRegion& r) const;

    TDataModuleSteuerVordrucke& dm_;
    TSteuerTabelle art_;
    fb::Query& q_;
    std::unique_ptr<report::Report> report_;
    QString titel_, editorFeld_, editorStart_;
    int hintergrund_ = 0;
    bool klickLaeuft_ = false, ausgabeLaeuft_ = false;
};

// Shows the row the data module holds open in the viewer: 1 OK, 2 closed after an online
// update from the ELSTER wizard, 0 closed otherwise, -1 an error (shown).
int SteuerVordruckAnzeigen(const QString& name);
