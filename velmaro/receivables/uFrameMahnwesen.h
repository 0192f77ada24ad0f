#pragma once
// Frame 7 of the main window, "Mahnungen": the invoices and the customer accounts due for
// dunning, the ticks of the rows to dun, and the letters printed or previewed by the document
// engine, which raises the levels when the user confirms. The ticks live in the frame alone:
// no invoice or customer row is written or locked for them.
#include "platform/ui/lists/ListFrame.h"
#include "velmaro/core/mainwindow/uFrameHalter.h"

#include <QDate>
#include <QSet>

#include <functional>
#include <memory>

class QMenu;
class QTabWidget;
class QToolButton;
namespace fb {
class Query;
}

// what the frame calls of screens that are not part of it; empty: not offered
struct TMahnwesenDienste
{
    // opens the invoice in the document editor: above 0 when it was changed
    std::function<int(int rechnungID)> RechnungOeffnen;
    // the dunning letters (one per invoice, or one per customer account): 1 raised, 0 not
    // raised, 255 after an error the routine showed
    std::function<int(const QList<int>& ids, bool kundenkonten, bool vorschau)> MahnungDrucken;
};
TMahnwesenDienste& MahnwesenDienste();

// the due conditions of the dunning list as a where clause with the date parameter :HEUTE
QString MahnFaelligBedingung(const QString& tabelle = {});

class TFrameMahnwesen : public ui::ListFrame
{
    Q_OBJECT
public:
    explicit TFrameMahnwesen(ui::FrameHost* host, QWidget* parent = nullptr);
    ~TFrameMahnwesen() override;

    void Aktivieren(QWidget* panel);
    void Deaktivieren();
    // the layouts of both views (the list frame alone keeps the view shown)
    void LayoutsLaden();
    void LayoutsSichern();

    // the day the lists count as today (tests fix it); taken when a list is rebuilt
    std::function<QDate()> Heute;

    bool KontenAktiv() const;
    void TabWechseln(int tab);
    void AktionenEinstellen();
    // ticks of the active list
    void AlleAuswaehlen();
    void MarkierteAuswaehlen();
    void AlleAbwaehlen();
    void Umschalten(const QVariant& id);
    const QSet<int>& Ausgewaehlt() const;
    void MahnungDrucken(bool vorschau);
    void Mahnstatus();
    void RechnungOeffnen();

    std::unique_ptr<fb::Query> IBOQueryMOV_INVOICES;
    std::unique_ptr<fb::Query> IBOQueryOffeneKundenkonten;
    ui::DataSource* DataSourceRechnungen = nullptr;
    ui::DataSource* DataSourceKonten = nullptr;
    QTabWidget* PageControl = nullptr;
    ui::DataGrid* cxGridRechnungen = nullptr;
    ui::DataGrid* cxGridKonten = nullptr;
    ui::GridView* cxGrid1DBTableViewMahnungenEinzeln = nullptr;
    ui::GridView* cxGrid1DBTableViewMahnungenKonten = nullptr;
    QToolButton* ButtonWeitereFunktionen = nullptr;
    QMenu* PopupMenuWeitereFunktionen = nullptr;

    // the customer entries of the menus, filled for the customer of the focused row
    QMenu *MenuAnrufen = nullptr, *MenuBrief = nullptr, *MenuEmail = nullptr, *MenuVorgang = nullptr;
    void KundenMenusAnpassen();

    QAction *ActionWaehlen, *ActionMarkierte, *ActionAbwaehlen, *ActionMahnungenSeitenansicht, *ActionMahnungenDrucken,
        *ActionMahnstatus, *ActionWeitereFunktionen, *ActionRechnungOeffnen;

protected:
    void createFrame() override;
    void AfterScroll() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void listeOeffnen();
    void editionEinstellen();
    ui::GridView* aktiveAnsicht() const;
    fb::Query& aktiveListe() const;
    QSet<int>& ticks();

    std::unique_ptr<fb::Query> kunde_;
    QDate heute_;
    QSet<int> rechnungen_, konten_;
    bool edition3_ = false;
};

// the holder of the program's frame (none before its first activation; tests free it)
TFrameHalter<TFrameMahnwesen>& FrameMahnwesenHalter();
bool FrameMahnwesenActivate(QWidget* panel, ui::FrameHost* host = nullptr);
bool FrameMahnwesenDeactivate();
// enters frame 7 in the main window's frame register and fills its hooks with the engine
void MahnwesenFrameRegistrieren();
