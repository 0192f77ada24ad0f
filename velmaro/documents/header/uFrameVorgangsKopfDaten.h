#pragma once
// The further data of the open document's header (number, date, terms, order category,
// clerk, the customer's reference and, for invoices, the payment state with its links to the
// payments made and the dunning history), one page per document kind, and the dialog
// "Weitere Daten..." that shows the frame alone.
#include "platform/ui/core/DialogBase.h"
#include "platform/ui/core/Frame.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QWidget;
namespace fb {
class Query;
}
namespace ui {
class DataSource;
class LinkLabel;
class LookupCombo;
class ValueListCombo;
} // namespace ui

class TFrameVorgangsKopfDaten : public ui::Frame
{
    Q_OBJECT
public:
    explicit TFrameVorgangsKopfDaten(QWidget* parent = nullptr);
    ~TFrameVorgangsKopfDaten() override;

    // the page of each kind: TabSheetAngebot, TabSheetAuftrag, TabSheetLieferschein,
    // TabSheetRechnung, TabSheetBrief; the page tabs are not shown
    QStackedWidget* PageControlKopfdaten;
    std::map<int, QWidget*> Seiten; // by TVorgangsart

    // the engine's current header while active, nothing otherwise
    ui::DataSource* DataSourceKopf;
    // lookup lists on the main connection
    std::unique_ptr<fb::Query> IBOQuerySUP_PAYCONDITIONS, IBOQueryBAS_EMPLOYEES, IBOQuerySUP_ORDERCATEGORIES,
        IBOQuerySUP_DELCONDITIONS;
    ui::DataSource *DataSourceSUP_PAYCONDITIONS, *DataSourceBAS_EMPLOYEES, *DataSourceSUP_ORDERCATEGORIES,
        *DataSourceSUP_DELCONDITIONS;

    // the invoice page's own controls
    ui::ValueListCombo* wwDBComboBoxZahlungsstatus;
    QLabel* LabelZahlungsstatus;
    ui::LookupCombo* wwDBLookupComboZahlungsbedingungRechnung;
    QLineEdit* EditKundenReferenzRechnung; // the order's CUSTORDERNO of a 1:1 invoice
    ui::LinkLabel* RzURLLabelGeleisteteZahlungen;
    ui::LinkLabel* RzURLLabelMahnhistory;

    // the payment state at activation, updated whenever this frame changes PAYSTATE
    unsigned char ZahlungsstatusAlt = 0;
    int ZahlungsstatusIndexAlt = -1;
    unsigned char ZahlungsstatusNeu = 0; // the result of the last payment dialog

    // refreshes the editor's payment and dunning state line (after the dunning history)
    std::function<void()> RechnungszustandsAnzeige;

    // binds the page of the open document's kind and opens the lookup lists
    void Aktivieren();
    // posts the header when it is being edited and unbinds every control (the flag has no effect)
    void Deaktivieren(bool flag = true);
    bool aktiv() const { return aktiv_; }

    // the payment state chosen in the combo (item index)
    void ZahlungsstatusGewaehlt(int index);
    // "(Geleistete Zahlungen...)"
    void GeleisteteZahlungenKlick();
    // "Mahnhistory..."
    void MahnhistoryKlick();

private:
    fb::Query* kopf() const;
    void zahlungenLinkZeigen(bool an);
    void zahlungenLoeschen();
    void zahlungsstatusSetzen(int status);
    ui::LookupCombo* lookup(QWidget* seite, const QString& name, ui::DataSource* liste, const QStringList& felder,
        const char* feld, const QString& meldung);
    QWidget* seite(int art, const QString& name, const QString& titel);
    // the invoice page's customer reference and its links to the payments and the dunning history
    void rechnungsVerweiseBauen(QWidget* s);
    bool aktiv_ = false;
};

// "Weitere Daten...": the frame with OK, "Abbrechen" and "Weitere Funktionen"
class TFormVorgangsKopfDaten : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormVorgangsKopfDaten(QWidget* parent = nullptr);

    TFrameVorgangsKopfDaten* FrameVorgangsKopfDaten1;
    QAction* ActionOK;
    QAction* ActionAbbrechen;
    QAction* ActionWeitereFunktionen;
    QAction* ActionEinleitungstext;
    QAction* ActionSchlusstext;
};

// Shows the header dialog of the open document: 1 confirmed (header posted), 0 cancelled
// (header changes cancelled), -1 after an error (header changes cancelled).
signed char VorgangsKopfDatenZeigen();
