#pragma once
// Frame 16 of the main window, "Zahlungseingänge": the payment groups of a period, one line
// per group with customer, clerk, assignment text and amount, the rows of the current group
// below, and the operations on payments: new, delete (group or row), reversal, change of
// origin, ESR import, the open-items exchange and the printed list 27.
#include "platform/report/data/Pipeline.h"
#include "platform/ui/lists/ListFrame.h"
#include "velmaro/core/mainwindow/uFrameHalter.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QMenu;
class QToolButton;
namespace fb {
class Query;
class Transaction;
} // namespace fb
namespace ui {
class DataSource;
class DbDateEdit;
}

// The hooks of the frame's outside services; an empty hook leaves its entry without effect.
struct TZahlungseingangDienste
{
    // the open-items exchange with the outside banking program: above 0 when it changed data
    std::function<int(int modus)> OPOSAusfuehren;
    // the list preview (vorschau) or the direct print of a list by its number and default template
    std::function<void(const report::PipelineSet& daten, const QString& vorlage, const QString& liste, bool vorschau)>
        ListeAusgeben;
};
TZahlungseingangDienste& ZahlungseingangDienste();
// Hands daten to ListeAusgeben (nothing without it) with quelle frozen meanwhile, so that the
// list on the screen keeps its rows while the output reads them.
void ZahlungslisteAusgeben(ui::DataSource& quelle, const report::PipelineSet& daten, const QString& vorlage,
    const QString& liste, bool vorschau);

// One row of the payment group as the assignment text reads it.
struct TZuordnungsZeile
{
    double Betrag = 0;
    int RechnungsNr = 0; // 0: the row has no invoice
    QString Notiz;
};

// The assignment text of a group of several rows with different invoices: for one row
// "Re: <no>" (or its note), else one line per row "<amount> = Re: <no>" or "<amount> = <note>";
// "(diverse Rechnungen)" when the text would be longer than 250 characters.
QString ZuordnungsText(const QList<TZuordnungsZeile>& zeilen, const QString& betragsformat);

class TFrameZahlungseingang : public ui::ListFrame
{
    Q_OBJECT
public:
    explicit TFrameZahlungseingang(ui::FrameHost* host, QWidget* parent = nullptr);
    ~TFrameZahlungseingang() override;

    void Aktivieren(QWidget* panel);
    void Deaktivieren();

    // the own accounts (ID, LABEL) of the origin column and "Herkunft ändern..."
    void HerkunftFuellen();
    // reopens the list for the period shown in the date pickers when it differs
    void ZeitraumPruefen();
    void ZeitraumSetzen(const QDate& von, const QDate& bis);
    void AktionenEinstellen();
    void DetailsLaden();
    int AktuelleGruppe() const;

    void Neu();
    void Bearbeiten();
    void LoeschenGruppe();
    // a group the bookkeeping has already is neither deleted nor changed: said so, with the
    // reversal offered; false when the group was not exported
    bool ExportiertZurueckbuchen(int gruppe, const QString& verweigert);
    void LoeschenZeile();
    void Rueckbuchung();
    void HerkunftAendern();
    void Drucken(bool vorschau);
    void ESRImport();
    void OPOS();

    std::unique_ptr<fb::Query> IBOQueryMOV_PAYMENTS;
    std::unique_ptr<fb::Query> IBOQueryMOV_PAYMENTS_Details;
    ui::DataSource* DataSourceMOV_PAYMENTS = nullptr;
    ui::DataSource* DataSourceMOV_PAYMENTS_Details = nullptr;
    ui::DataGrid* cxGrid1 = nullptr;
    ui::GridView* cxGrid1DBTableViewZahlungseingaenge = nullptr;
    ui::DataGrid* cxGridDetails = nullptr;
    ui::GridView* cxGridDBTableView1 = nullptr;
    ui::DetailsArea* Details = nullptr;
    ui::DbDateEdit *DateEditVon = nullptr, *DateEditBis = nullptr;
    QToolButton* ButtonDetails = nullptr;
    QToolButton* ButtonWeitereFunktionen = nullptr;
    QMenu* PopupMenuWeitereFunktionen = nullptr;
    QMenu* PopupMenuGrid = nullptr;
    QList<QPair<int, QString>> Herkunft; // the origin list

    QAction *ActionLoeschenKomplett, *ActionLoeschenEinzeln, *ActionRueckbuchung, *ActionHerkunftBestimmen,
        *ActionSeitenansicht, *ActionDrucken, *ActionDetails, *ActionWinDataOPOS, *ActionESRImport;

protected:
    void createFrame() override;
    void AfterScroll() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void listeOeffnen(const QVariant& gruppe = {});
    void titel();
    bool detailsFokus_ = false;
    QDate von_, bis_;
};

// the holder of the program's frame (none before its first activation; tests free it)
TFrameHalter<TFrameZahlungseingang>& FrameZahlungseingangHalter();
bool FrameZahlungseingangActivate(QWidget* panel, ui::FrameHost* host = nullptr);
bool FrameZahlungseingangDeactivate();
void FrameZahlungseingangFreigeben();
// enters frame 16 in the main window's frame register
void ZahlungseingangFrameRegistrieren();
