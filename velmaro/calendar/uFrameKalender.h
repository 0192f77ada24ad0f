#pragma once
// The calendar page of the main window (frame 25): the entries of the shown calendars and
// document kinds in a day, work-week, week or month view, the side bar choosing calendars,
// kinds and grouping, new, edit and delete through the entry editor, the print preview of
// the view and the exchange of all entries with an iCalendar file.
#include "velmaro/calendar/uKalenderEintrag.h"

#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <QDate>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QGroupBox;
class QHBoxLayout;
class QRadioButton;
class QVBoxLayout;

namespace ui {
class ActionList;
class DataSource;
namespace schedule {
class DateNavigator;
class SchedulerView;
} // namespace schedule
} // namespace ui

namespace calendar {

// frame number of the calendar in the main window
constexpr int kFrameKalender = 25;

// the view codes the frame keeps
enum class Ansicht { Tag = 0, Woche = 1, Monat = 2, Arbeitswoche = 3 };

class TFrameKalender : public QWidget
{
    Q_OBJECT
public:
    explicit TFrameKalender(QWidget* parent = nullptr);
    ~TFrameKalender() override;

    // builds the frame into the panel, reads its settings and opens the entries
    void Aktivieren(QWidget* panel);
    // stores the settings, closes the entries and hides the frame
    void Deaktivieren();

    // the six kind parameters in the order of the boxes (kind, or kind + 100 unticked)
    std::array<int, 6> Vorgangsparameter() const;
    QDate Start() const { return start_; }
    Ansicht aktuelleAnsicht() const { return ansicht_; }
    // the entries shown, by the view's key - 1
    const std::vector<Entry>& Eintraege() const { return eintraege_; }
    // the entries of the selected events
    std::vector<Entry> Markiert() const;
    // reads the entries again (after changes here or an event of another workstation)
    void Aktualisieren();
    // the folder of FrameKalender.ini
    static QString IniDatei();

    // the date navigator's selection (the rule that picks the view)
    void NavigatorAuswahl(const QDate& first, const QDate& last);
    // the date navigator shows another period; START only moves back
    void NavigatorPeriode(const QDate& firstDate);

    // the before-delete rule of one entry; true when it may be deleted (asked first)
    bool LoeschenPruefen(const Entry& e, bool fragen);
    // whether an entry may be dragged or resized
    bool Verschiebbar(const Entry& e) const;

    void ActionNeuExecute();
    void ActionBearbeitenExecute();
    void ActionLoeschenExecute();
    void ActionHeuteExecute();
    void ActionSeitenvorschauExecute();
    void ActionExportExecute();
    void ActionImportExecute();
    void ansichtWaehlen(Ansicht a);

    // ---- components
    ui::schedule::SchedulerView* cxScheduler1 = nullptr;
    ui::schedule::DateNavigator* cxDateNavigator1 = nullptr;
    QGroupBox *GroupVorgaenge = nullptr, *GroupKalender = nullptr;
    std::array<QCheckBox*, 6> VorgangBoxen {};
    QCheckBox *cxCheckBoxBriefe = nullptr, *cxCheckBoxAngebote = nullptr, *cxCheckBoxAuftraege = nullptr,
              *cxCheckBoxLieferscheine = nullptr, *cxCheckBoxRechnungen = nullptr, *cxCheckBoxBestellungen = nullptr;
    QWidget* cxRadioGroupGruppierung = nullptr;
    QRadioButton *rbKombiniert = nullptr, *rbNebeneinander = nullptr, *rbUntereinander = nullptr;
    QWidget* cxCheckGroupKalender = nullptr;
    std::vector<QCheckBox*> KalenderBoxen;
    ui::ActionList* ActionList1 = nullptr;
    QAction *ActionHeute = nullptr, *ActionTagesansicht = nullptr, *ActionArbeitswochenansicht = nullptr,
            *ActionWochenansicht = nullptr, *ActionMonatsansicht = nullptr, *ActionNeu = nullptr,
            *ActionBearbeiten = nullptr, *ActionLoeschen = nullptr, *ActionSeitenvorschau = nullptr,
            *ActionImport = nullptr, *ActionExport = nullptr;
    std::unique_ptr<fb::Transaction> IB_TransactionKalender;
    std::unique_ptr<fb::Query> IBOQueryMOV_CALENDARITEMS2;
    ui::DataSource* DataSourceKalender = nullptr;

private:
    // the frame's parts, made in this order
    void komponentenAnlegen();
    void seitenleisteAnlegen(QHBoxLayout* haupt);
    QGroupBox* vorgaengeAnlegen();
    QGroupBox* kalenderwahlAnlegen();
    void ansichtAnlegen(QHBoxLayout* haupt);
    void ansichtVerbinden();
    void abfrageAnlegen();
    void parameterSetzen();
    void kalenderGruppeAufbauen();
    void kalenderGruppeAnwenden();
    void gruppierungAnwenden();
    void eintraegeLaden();
    void auswahlGeaendert();
    void verschoben(int key, const QDateTime& start, const QDateTime& finish, int resourceId);
    void kontextmenue(const QPoint& pos, int key);
    // runs f on a store in a transaction of its own; committed when f returns true
    bool schreiben(const std::function<bool(CalendarStore&)>& f);
    void loeschen(const Entry& e);

    std::vector<Entry> eintraege_;
    std::vector<CalendarStore::Resource> ressourcen_;
    QDate start_;
    QDate auswahlStart_;
    Ansicht ansicht_ = Ansicht::Woche;
    bool aktiv_ = false;
};

// the one calendar frame (created on the first activation), or nullptr
TFrameKalender* FrameKalender();
bool FrameKalenderActivate(QWidget* panel);
bool FrameKalenderDeactivate();
// registers frame 25 with the main window and the reminder window with the main data
// module's reminder poll
void KalenderRegistrieren();

} // namespace calendar
