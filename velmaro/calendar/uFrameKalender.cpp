/*
 * Shows the calendar as a frame inside a panel of the main window and carries its changes to the
 * database. One long-lived query decides which rows are visible; eintraegeLaden joins them with
 * the series occurrences from CalendarStore, keeps the result in eintraege_ and hands it to the
 * scheduler view. An event key is the position in eintraege_ plus one, and selection, moving and
 * deleting find their entry through it. Changes run through schreiben in a short transaction of
 * their own, followed by Aktualisieren. Aktivieren has to run before the frame is usable, and
 * Deaktivieren stores the settings and closes the query again.
 */
#include "velmaro/calendar/uFrameKalender.h"

#include "velmaro/calendar/uFormErinnerung.h"
#include "velmaro/calendar/uFormKalenderEintrag.h"
#include "velmaro/calendar/uFormSerienauswahl.h"
#include "velmaro/calendar/uKalenderAustausch.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/mainwindow/uFrameRegister.h"
#include "velmaro/core/routines/MyINIRoutines.h"

#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/CommandTable.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/schedule/DateNavigator.h"
#include "platform/ui/schedule/SchedulePrint.h"
#include "platform/ui/schedule/SchedulerView.h"
#include "platform/ui/widgets/PropertyStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace calendar {

namespace {

using ui::schedule::Grouping;
using ui::schedule::ViewMode;

// the document kinds of the side bar: caption, kind, object name
struct Vorgangsart
{
    // Holds UTF-8, because of the umlauts, and is therefore read with fromUtf8; the other two
    // strings are read as Latin-1.
    const char* caption;
    // The value that a row of this kind carries in ITEMKIND.
    int kind;
    const char* name;
    const char* parameter;
};
// The position in this table is also the index into VorgangBoxen, into the result of
// Vorgangsparameter and the number in the STATE keys of the settings. Reordering the rows would
// assign stored ticks to other kinds and break the named box pointers set in vorgaengeAnlegen.
constexpr Vorgangsart kVorgaenge[6] = {
    { "Briefe", 7, "cxCheckBoxBriefe", "ITEMBRIEFE" },
    { "Angebote", 1, "cxCheckBoxAngebote", "ITEMANGEBOTE" },
    { "Aufträge", 2, "cxCheckBoxAuftraege", "ITEMAUFTRAEGE" },
    { "Lieferscheine", 3, "cxCheckBoxLieferscheine", "ITEMLIEFERSCHEINE" },
    { "Rechnungen", 4, "cxCheckBoxRechnungen", "ITEMRECHNUNGEN" },
    { "Bestellungen", 8, "cxCheckBoxBestellungen", "ITEMBESTELLUNGEN" },
};
// a kind that never occurs stands for an unticked box
constexpr int kNichtGezeigt = 100;
// How many days before today the query's START lies when the frame opens; NavigatorPeriode moves
// it further back on demand.
constexpr int kStartTageZurueck = 30;
constexpr int kKalenderGruppeHoehe = 130;
// Height of one box row. It is added for each calendar in the calendar group and taken off for
// each hidden box in the document group.
constexpr int kKalenderZeile = 20;
constexpr int kVorgaengeHoehe = 145;
constexpr int kEditionPartner = 3;
const QString kSektion = QStringLiteral("VORGAENGE");
const QString kEreignis = QStringLiteral("MOV_CALENDARITEMS");

// The one frame instance. The QPointer turns null by itself when Qt destroys the widget along with
// its parent, so a later activation builds a new frame instead of using a dangling pointer.
QPointer<TFrameKalender>& frame()
{
    static QPointer<TFrameKalender> f;
    return f;
}

void hinweis(const QString& text, ui::Icon icon = ui::Icon::Warning)
{
    ui::MessageRequest r;
    r.icon = icon;
    r.text = text;
    ui::showMessage(r);
}

// Any answer but Yes counts as a refusal. The parameter nein only selects which button stands
// beside Yes, such as Cancel for import and export.
bool frage(const QString& text, ui::Button nein = ui::No)
{
    ui::MessageRequest r;
    r.icon = ui::Icon::Question;
    r.text = text;
    r.buttons = ui::buttons(ui::Yes, nein);
    return ui::showMessage(r) == ui::Yes;
}

// The return after the switch covers a value outside the four views and falls back to the week.
ViewMode modus(Ansicht a)
{
    switch (a) {
    case Ansicht::Tag:
        return ViewMode::Day;
    case Ansicht::Arbeitswoche:
        return ViewMode::WorkWeek;
    case Ansicht::Woche:
        return ViewMode::Week;
    case Ansicht::Monat:
        return ViewMode::Month;
    }
    return ViewMode::Week;
}

// Without the global front end data the edition counts as 2, which differs from kEditionPartner,
// so Aktivieren hides no document boxes then.
int edition()
{
    return Global && Global->Frontend ? Global->Frontend->Edition : 2;
}

using K = TFrameKalender;

// the frame's commands in the order of the action list
constexpr ui::Command<K> kBefehle[] = {
    { &K::ActionHeute, "ActionHeute", "Heute", 0, [](K& k) { k.ActionHeuteExecute(); } },
    { &K::ActionTagesansicht, "ActionTagesansicht", "Tagesansicht", 0, [](K& k) { k.ansichtWaehlen(Ansicht::Tag); } },
    { &K::ActionArbeitswochenansicht, "ActionArbeitswochenansicht", "Arbeitswochenansicht", 0,
        [](K& k) { k.ansichtWaehlen(Ansicht::Arbeitswoche); } },
    { &K::ActionWochenansicht, "ActionWochenansicht", "Wochenansicht", 0,
        [](K& k) { k.ansichtWaehlen(Ansicht::Woche); } },
    { &K::ActionMonatsansicht, "ActionMonatsansicht", "Monatsansicht", 0,
        [](K& k) { k.ansichtWaehlen(Ansicht::Monat); } },
    { &K::ActionNeu, "ActionNeu", "&Neu...", Qt::Key_F10, [](K& k) { k.ActionNeuExecute(); } },
    { &K::ActionBearbeiten, "ActionBearbeiten", "&Bearbeiten...", Qt::Key_F11,
        [](K& k) { k.ActionBearbeitenExecute(); } },
    { &K::ActionLoeschen, "ActionLoeschen", "&Löschen", Qt::Key_F12, [](K& k) { k.ActionLoeschenExecute(); } },
    { &K::ActionSeitenvorschau, "ActionSeitenvorschau", "Seitenvorschau...", Qt::Key_F3,
        [](K& k) { k.ActionSeitenvorschauExecute(); } },
    { &K::ActionImport, "ActionImport", "&Import aus iCalendar-Datei...", 0, [](K& k) { k.ActionImportExecute(); } },
    { &K::ActionExport, "ActionExport", "&Export in iCalendar-Datei...", 0, [](K& k) { k.ActionExportExecute(); } },
};

} // namespace

// Null before the first activation and again once the widget has been destroyed, so callers have
// to check the result.
TFrameKalender* FrameKalender()
{
    return frame();
}

TFrameKalender::TFrameKalender(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FrameKalender"));
    komponentenAnlegen();
}

TFrameKalender::~TFrameKalender()
{
    // The global may still point to this frame's data source; clear it first so that nobody
    // follows it after the delete.
    if (AktuellesFrameDataSet == DataSourceKalender)
        AktuellesFrameDataSet = nullptr;
    // The data source refers to the query and was created without a parent, so it is deleted by
    // hand here, while the query still exists.
    delete DataSourceKalender;
    DataSourceKalender = nullptr;
    // An exception leaving a destructor would end the program, hence the catch for everything. The
    // query is closed before the commit, and both pointers are tested because construction may
    // have set up neither.
    try {
        if (IBOQueryMOV_CALENDARITEMS2)
            IBOQueryMOV_CALENDARITEMS2->close();
        if (IB_TransactionKalender && IB_TransactionKalender->started())
            IB_TransactionKalender->commit();
    } catch (...) {
        // the connection is already gone; nothing of the frame's was pending
    }
}

QString TFrameKalender::IniDatei()
{
    // Folder and file name are joined without a separator, so Settings has to end with one.
    // Without path data the name stays relative to the working directory.
    const QString ordner = Global && Global->Pfade ? Global->Pfade->Settings : QString();
    return ordner + QStringLiteral("FrameKalender.ini");
}

// The order matters: the actions must exist before ansichtAnlegen puts them on buttons, and the
// scheduler and navigator before ansichtVerbinden connects them. The action list stays suspended
// until Aktivieren resumes it.
void TFrameKalender::komponentenAnlegen()
{
    ActionList1 = new ui::ActionList(this);
    ui::addCommands(*ActionList1, *this, kBefehle);
    for (QAction* a : { ActionTagesansicht, ActionArbeitswochenansicht, ActionWochenansicht, ActionMonatsansicht }) {
        a->setCheckable(true);
        // The four view actions share one group, so that checking one releases the others;
        // ansichtWaehlen only ever checks the new one and relies on that.
        ActionList1->setGroup(a, 1);
    }
    ActionWochenansicht->setChecked(true);

    auto* haupt = new QHBoxLayout(this);
    haupt->setContentsMargins(4, 4, 4, 4);
    seitenleisteAnlegen(haupt);
    ansichtAnlegen(haupt);
    ansichtVerbinden();
    abfrageAnlegen();
    ActionList1->suspend();
}

// the side bar: navigator, document kinds, calendars
void TFrameKalender::seitenleisteAnlegen(QHBoxLayout* haupt)
{
    auto* seite = new QVBoxLayout;
    haupt->addLayout(seite);
    cxDateNavigator1 = new ui::schedule::DateNavigator(this);
    cxDateNavigator1->setObjectName(QStringLiteral("cxDateNavigator1"));
    cxDateNavigator1->setFixedWidth(220);
    seite->addWidget(cxDateNavigator1);
    seite->addWidget(vorgaengeAnlegen());
    seite->addWidget(kalenderwahlAnlegen());
    seite->addStretch();
}

// the document kinds shown
QGroupBox* TFrameKalender::vorgaengeAnlegen()
{
    GroupVorgaenge = new QGroupBox(QStringLiteral("Vorgänge"), this);
    GroupVorgaenge->setObjectName(QStringLiteral("GroupVorgaenge"));
    GroupVorgaenge->setToolTip(
        QStringLiteral("Bestimmen Sie die Vorgangsarten, die im Kalender angezeigt werden sollen"));
    GroupVorgaenge->setFixedWidth(220);
    auto* vl = new QVBoxLayout(GroupVorgaenge);
    vl->setSpacing(2);
    for (int i = 0; i < 6; ++i) {
        auto* b = new QCheckBox(QString::fromUtf8(kVorgaenge[i].caption), GroupVorgaenge);
        b->setObjectName(QString::fromLatin1(kVorgaenge[i].name));
        vl->addWidget(b);
        VorgangBoxen[size_t(i)] = b;
        // Ticking a box changes the parameters first and then reruns the query. While the query is
        // closed only the parameters are set, and they take effect at the next open. The query is
        // created after these boxes, so no box may be toggled before abfrageAnlegen has run.
        connect(b, &QCheckBox::toggled, this, [this] {
            parameterSetzen();
            if (IBOQueryMOV_CALENDARITEMS2->active())
                Aktualisieren();
        });
    }
    vl->addStretch();
    // The named pointers are aliases into VorgangBoxen and follow the row order of kVorgaenge.
    cxCheckBoxBriefe = VorgangBoxen[0];
    cxCheckBoxAngebote = VorgangBoxen[1];
    cxCheckBoxAuftraege = VorgangBoxen[2];
    cxCheckBoxLieferscheine = VorgangBoxen[3];
    cxCheckBoxRechnungen = VorgangBoxen[4];
    cxCheckBoxBestellungen = VorgangBoxen[5];
    return GroupVorgaenge;
}

// how the calendars show, and which (the boxes of the calendars come with the settings)
QGroupBox* TFrameKalender::kalenderwahlAnlegen()
{
    GroupKalender = new QGroupBox(QStringLiteral("Kalender"), this);
    GroupKalender->setObjectName(QStringLiteral("GroupKalender"));
    GroupKalender->setFixedWidth(220);
    auto* kl = new QVBoxLayout(GroupKalender);
    kl->setSpacing(2);
    cxRadioGroupGruppierung = new QWidget(GroupKalender);
    cxRadioGroupGruppierung->setObjectName(QStringLiteral("cxRadioGroupGruppierung"));
    cxRadioGroupGruppierung->setToolTip(QStringLiteral("Bestimmen Sie hier, wie die Kalender angezeigt werden sollen"));
    auto* rl = new QVBoxLayout(cxRadioGroupGruppierung);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(0);
    rbKombiniert
        = ui::make<QRadioButton>(cxRadioGroupGruppierung, QStringLiteral("rbKombiniert"), QStringLiteral("Kombiniert"));
    rbNebeneinander = ui::make<QRadioButton>(
        cxRadioGroupGruppierung, QStringLiteral("rbNebeneinander"), QStringLiteral("Nebeneinander"));
    rbUntereinander = ui::make<QRadioButton>(
        cxRadioGroupGruppierung, QStringLiteral("rbUntereinander"), QStringLiteral("Untereinander"));
    // Checked before the signals are connected: gruppierungAnwenden needs cxScheduler1, which is
    // created only later in ansichtAnlegen.
    rbKombiniert->setChecked(true);
    for (QRadioButton* r : { rbKombiniert, rbNebeneinander, rbUntereinander }) {
        rl->addWidget(r);
        // A change of choice fires toggled twice, once for the button going off and once for the
        // one going on. Acting on the latter alone applies the grouping once.
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                gruppierungAnwenden();
        });
    }
    kl->addWidget(cxRadioGroupGruppierung);
    cxCheckGroupKalender = new QWidget(GroupKalender);
    cxCheckGroupKalender->setObjectName(QStringLiteral("cxCheckGroupKalender"));
    cxCheckGroupKalender->setToolTip(QStringLiteral("Bestimmen Sie hier, welche Kalender angezeigt werden sollen"));
    auto* cl = new QVBoxLayout(cxCheckGroupKalender);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(0);
    kl->addWidget(cxCheckGroupKalender);
    kl->addStretch();
    return GroupKalender;
}

// tool bar, view and footer
void TFrameKalender::ansichtAnlegen(QHBoxLayout* haupt)
{
    auto* rechts = new QVBoxLayout;
    haupt->addLayout(rechts, 1);
    auto* leiste = new QHBoxLayout;
    rechts->addLayout(leiste);
    for (QAction* a :
        { ActionHeute, ActionTagesansicht, ActionArbeitswochenansicht, ActionWochenansicht, ActionMonatsansicht }) {
        auto* b = new QToolButton(this);
        b->setDefaultAction(a);
        // Cuts off the six letters of "Action", so ActionHeute gives ButtonHeute.
        b->setObjectName(QStringLiteral("Button") + a->objectName().mid(6));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // a narrow window takes the room of the row's end, never a button's text
        b->setSizePolicy(QSizePolicy::Minimum, b->sizePolicy().verticalPolicy());
        leiste->addWidget(b);
    }
    leiste->addStretch();

    cxScheduler1 = new ui::schedule::SchedulerView(this);
    cxScheduler1->setObjectName(QStringLiteral("cxScheduler1"));
    rechts->addWidget(cxScheduler1, 1);
    auto* fuss = new QHBoxLayout;
    rechts->addLayout(fuss);
    for (QAction* a : { ActionNeu, ActionBearbeiten, ActionLoeschen, ActionSeitenvorschau }) {
        auto* b = new QPushButton(a->text(), this);
        b->setObjectName(QStringLiteral("Button") + a->objectName().mid(6));
        // A QPushButton has no default action as the tool buttons above do, so the click and the
        // enabled state are connected by hand. The text is copied once and does not follow later
        // changes of the action.
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
        fuss->addWidget(b);
    }
    fuss->addStretch();
    // the exchange sits at the footer's end: the view buttons above fill the row in a narrow
    // window
    auto* austausch = new QToolButton(this);
    austausch->setObjectName(QStringLiteral("ButtonImportExport"));
    austausch->setText(QStringLiteral("Import / Export iCalendar"));
    austausch->setPopupMode(QToolButton::InstantPopup);
    auto* menue = new QMenu(austausch);
    menue->addAction(ActionImport);
    menue->addAction(ActionExport);
    austausch->setMenu(menue);
    fuss->addWidget(austausch);
}

// what the view and the navigator set off
void TFrameKalender::ansichtVerbinden()
{
    // The view asks here whether an event may be dragged. A key outside 1 to the size of
    // eintraege_ is refused; verschoben checks the entry again and also the target calendar.
    cxScheduler1->canMove = [this](const ui::schedule::Event& ev) {
        return ev.key >= 1 && size_t(ev.key) <= eintraege_.size() && Verschiebbar(eintraege_[size_t(ev.key - 1)]);
    };
    connect(cxScheduler1, &ui::schedule::SchedulerView::selectionChanged, this, [this] { auswahlGeaendert(); });
    connect(
        cxScheduler1, &ui::schedule::SchedulerView::eventDoubleClicked, this, [this] { ActionBearbeitenExecute(); });
    connect(cxScheduler1, &ui::schedule::SchedulerView::emptyDoubleClicked, this, [this] {
        ActionNeuExecute();
        if (cxScheduler1->selectedKeys().size() == 1)
            ActionBearbeitenExecute();
    });
    connect(cxScheduler1, &ui::schedule::SchedulerView::deleteRequested, this, [this] { ActionLoeschenExecute(); });
    connect(cxScheduler1, &ui::schedule::SchedulerView::eventMoved, this, &TFrameKalender::verschoben);
    connect(cxScheduler1, &ui::schedule::SchedulerView::contextMenuAt, this, &TFrameKalender::kontextmenue);
    connect(cxDateNavigator1, &ui::schedule::DateNavigator::selectionChanged, this,
        [this](const QDate& a, const QDate& b) { NavigatorAuswahl(a, b); });
    connect(cxDateNavigator1, &ui::schedule::DateNavigator::periodChanged, this,
        [this](const QDate& d) { NavigatorPeriode(d); });
}

// the entries of the shown kinds from START on; every series pattern whatever its start
void TFrameKalender::abfrageAnlegen()
{
    // A transaction separate from those of schreiben. With ReadCommitted a refresh sees what
    // schreiben has committed in the meantime, although this transaction stays open as long as the
    // frame is active.
    IB_TransactionKalender = std::make_unique<fb::Transaction>(DataModuleMain->IB_ConnectionMain);
    IB_TransactionKalender->setIsolation(fb::Isolation::ReadCommitted);
    IBOQueryMOV_CALENDARITEMS2
        = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain, IB_TransactionKalender.get());
    // Both halves leave out private entries of other users. Rows with ITEMKIND 0 or null pass
    // whatever boxes are ticked. EVENTTYPE 1 passes without a test of date or kind, because a
    // pattern that began long ago can still have occurrences in the visible days; eintraegeLaden
    // tests the kind of those occurrences later. EMPLID, START and the six kinds must be set
    // before the query opens.
    IBOQueryMOV_CALENDARITEMS2->setSql(QStringLiteral(
        "select * from MOV_CALENDARITEMS where (not (PRIVAT > 0 and EMPLID <> :EMPLID) and ITEMBEGIN >= :START "
        "and (ITEMKIND = 0 or ITEMKIND is null or ITEMKIND = :ITEMBRIEFE or ITEMKIND = :ITEMANGEBOTE "
        "or ITEMKIND = :ITEMAUFTRAEGE or ITEMKIND = :ITEMLIEFERSCHEINE or ITEMKIND = :ITEMRECHNUNGEN "
        "or ITEMKIND = :ITEMBESTELLUNGEN)) or (EVENTTYPE = 1 and not (PRIVAT > 0 and EMPLID <> :EMPLID)) "
        "order by ITEMBEGIN"));
    DataSourceKalender = new ui::DataSource(*IBOQueryMOV_CALENDARITEMS2);
    // This signal is how rows reach the view after a refresh; Aktualisieren does not load them
    // itself when the query is open.
    connect(DataSourceKalender, &ui::DataSource::refreshed, this, [this] { eintraegeLaden(); });
}

// Gives the kind itself for a ticked box and the kind plus 100 for an unticked one: Rechnungen
// yields 4 when ticked and 104 when not, and 104 matches no row. eintraegeLaden uses the same
// values to filter occurrences.
std::array<int, 6> TFrameKalender::Vorgangsparameter() const
{
    std::array<int, 6> out {};
    for (int i = 0; i < 6; ++i)
        out[size_t(i)] = kVorgaenge[i].kind + (VorgangBoxen[size_t(i)]->isChecked() ? 0 : kNichtGezeigt);
    return out;
}

void TFrameKalender::parameterSetzen()
{
    fb::Query& q = *IBOQueryMOV_CALENDARITEMS2;
    const auto werte = Vorgangsparameter();
    for (int i = 0; i < 6; ++i)
        q.paramByName(QString::fromLatin1(kVorgaenge[i].parameter)).setInteger(werte[size_t(i)]);
}

// Runs at each showing of the frame, not just the first. It rebuilds the calendar boxes, restores
// the settings, opens the query and selects today, in that order, since each step builds on the
// one before. aktiv_ stays false until the end, so that signals of the navigator during the setup
// are ignored.
void TFrameKalender::Aktivieren(QWidget* panel)
{
    ui::WaitCursor sanduhr;
    aktiv_ = false;
    if (panel) {
        // Changing the parent hides a widget in Qt; the show() near the end makes it visible
        // again.
        if (parentWidget() != panel)
            setParent(panel);
        if (!panel->layout()) {
            auto* l = new QVBoxLayout(panel);
            l->setContentsMargins(0, 0, 0, 0);
        }
        if (panel->layout()->indexOf(this) < 0)
            panel->layout()->addWidget(this);
    }

    // calendars and their boxes
    schreiben([this](CalendarStore& s) {
        // This only reads, so false is returned and schreiben ends the transaction with a
        // rollback.
        ressourcen_ = s.resources(true);
        return false;
    });
    kalenderGruppeAufbauen();

    // the document kinds as stored; missing or malformed values leave a box unticked
    const QString ini = IniDatei();
    for (int i = 0; i < 6; ++i) {
        QCheckBox* b = VorgangBoxen[size_t(i)];
        // Without the blocker each setChecked could set the parameters and rerun the query;
        // parameterSetzen runs once for all boxes further down.
        const QSignalBlocker still(b);
        bool ok = false;
        const int wert = ReadINI(ini, kSektion, QStringLiteral("STATE%1").arg(i)).trimmed().toInt(&ok);
        // A stored "1" or any larger number ticks the box; "0", an empty value or text that is no
        // number does not.
        b->setChecked(ok && wert >= 1);
        b->setEnabled(true);
        b->setVisible(true);
    }
    // With all six boxes the group is 145 high; in the partner edition two rows of 20 go away,
    // which leaves 105.
    int hoehe = kVorgaengeHoehe;
    if (edition() == kEditionPartner) {
        for (QCheckBox* b : { cxCheckBoxAuftraege, cxCheckBoxLieferscheine }) {
            const QSignalBlocker still(b);
            // Unticking matters as well as hiding: the parameters become 102 and 103, so the query
            // returns no documents of these two kinds. Deaktivieren then stores "0" for both.
            b->setChecked(false);
            b->setEnabled(false);
            b->setVisible(false);
            hoehe -= kKalenderZeile;
        }
    }
    GroupVorgaenge->setFixedHeight(hoehe);

    auswahlStart_ = QDate::currentDate();
    // Deaktivieren writes the same four properties to the same file; a name changed in one list
    // has to change in the other.
    ui::PropertyStore(this, ini)
        .add(QStringLiteral("ActionTagesansicht"), "checked")
        .add(QStringLiteral("ActionArbeitswochenansicht"), "checked")
        .add(QStringLiteral("ActionWochenansicht"), "checked")
        .add(QStringLiteral("ActionMonatsansicht"), "checked")
        .restore();
    // The new boxes were ticked before their signals were connected, so their state has to be
    // passed to the view once by hand.
    kalenderGruppeAnwenden();
    gruppierungAnwenden();

    // the entries from a month back
    try {
        // Closed first, because a second activation may find the query still open with the old
        // parameters. If opening fails, the message appears and the frame goes on with a closed
        // query, for which eintraegeLaden shows no entries.
        fb::Query& q = *IBOQueryMOV_CALENDARITEMS2;
        q.close();
        if (!IB_TransactionKalender->started())
            IB_TransactionKalender->start();
        parameterSetzen();
        q.paramByName(QStringLiteral("EMPLID")).setInteger(AktuelleBenutzerID);
        // Kept in start_ because NavigatorPeriode compares against it. On 31 May the window starts
        // on 1 May at midnight.
        start_ = QDate::currentDate().addDays(-kStartTageZurueck);
        q.paramByName(QStringLiteral("START")).setDateTime(QDateTime(start_, QTime(0, 0)));
        q.open();
    } catch (const std::exception& e) {
        hinweis(QString::fromUtf8(e.what()), ui::Icon::Error);
    }

    ActionList1->resume();
    // Has to be read before the next calls: ansichtWaehlen(Monat) checks the month action and
    // would overwrite the restored choice. With none of the actions checked the week applies.
    Ansicht gewaehlt = Ansicht::Woche;
    if (ActionTagesansicht->isChecked())
        gewaehlt = Ansicht::Tag;
    else if (ActionArbeitswochenansicht->isChecked())
        gewaehlt = Ansicht::Arbeitswoche;
    else if (ActionMonatsansicht->isChecked())
        gewaehlt = Ansicht::Monat;
    ansichtWaehlen(Ansicht::Monat);
    ansichtWaehlen(gewaehlt);
    ActionHeuteExecute();

    ContainerAktionBeiFocuswechsel(this, true);
    // ansichtWaehlen loads only when the query is open, so this call also refills, or empties, the
    // view after a failed open.
    eintraegeLaden();

    // There is no grid here, so the globals of the current frame get null for grid and grid view
    // and only the data source. Deaktivieren and the destructor take the data source out again.
    AktuellesFrameGrid = nullptr;
    AktuelleFrameGridView = nullptr;
    AktuellesFrameDataSet = DataSourceKalender;
    FrameMenueBeschriftung = QStringLiteral("Kalender");
    // From here on the navigator's selection and period changes are acted on.
    aktiv_ = true;
    show();
    if (Global && Global->Anwendungsparameter && Global->Anwendungsparameter->VerwendeEvents && FormMain)
        FormMain->registerEvent(kEreignis);
}

// The counterpart of Aktivieren. The widget is hidden and taken out of the layout but not
// destroyed, so the next activation reuses the same object. aktiv_ is cleared first, which stops
// the navigator handlers from reopening the query.
void TFrameKalender::Deaktivieren()
{
    ui::WaitCursor sanduhr;
    aktiv_ = false;
    const QString ini = IniDatei();
    ui::PropertyStore(this, ini)
        .add(QStringLiteral("ActionTagesansicht"), "checked")
        .add(QStringLiteral("ActionArbeitswochenansicht"), "checked")
        .add(QStringLiteral("ActionWochenansicht"), "checked")
        .add(QStringLiteral("ActionMonatsansicht"), "checked")
        .store();
    for (int i = 0; i < 6; ++i)
        WriteINI(ini, kSektion, QStringLiteral("STATE%1").arg(i),
            VorgangBoxen[size_t(i)]->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    // The query is closed before its transaction is committed. An error is only reported, so the
    // frame is still detached and hidden afterwards.
    try {
        IBOQueryMOV_CALENDARITEMS2->close();
        if (IB_TransactionKalender->started())
            IB_TransactionKalender->commit();
    } catch (const std::exception& e) {
        hinweis(QString::fromUtf8(e.what()), ui::Icon::Error);
    }
    if (AktuellesFrameDataSet == DataSourceKalender)
        AktuellesFrameDataSet = nullptr;
    if (QWidget* p = parentWidget(); p && p->layout())
        p->layout()->removeWidget(this);
    hide();
    ActionList1->suspend();
}

// Boxes are rebuilt from ressourcen_ on each activation, and their ticks are not stored: at the
// start the user's own and the common calendar are ticked, the others are not.
void TFrameKalender::kalenderGruppeAufbauen()
{
    for (QCheckBox* b : KalenderBoxen)
        delete b;
    KalenderBoxen.clear();
    int hoehe = kKalenderGruppeHoehe;
    for (const auto& r : ressourcen_) {
        auto* b = new QCheckBox(r.name, cxCheckGroupKalender);
        b->setObjectName(QStringLiteral("Kalender%1").arg(r.id));
        b->setProperty("ressource", r.id);
        b->setChecked(r.id == AktuelleBenutzerID || r.id == kCommonCalendar);
        cxCheckGroupKalender->layout()->addWidget(b);
        connect(b, &QCheckBox::toggled, this, [this] { kalenderGruppeAnwenden(); });
        KalenderBoxen.push_back(b);
        // One row of 20 for each calendar on top of the base of 130, so three calendars give 190.
        hoehe += kKalenderZeile;
    }
    GroupKalender->setFixedHeight(hoehe);
    std::vector<ui::schedule::Resource> res;
    for (const auto& r : ressourcen_)
        res.push_back({ r.id, r.name, true });
    cxScheduler1->setResources(std::move(res));
}

// Only switches the visibility in the view. eintraege_ keeps the entries of hidden calendars, so
// no reload is needed when a box is ticked again.
void TFrameKalender::kalenderGruppeAnwenden()
{
    for (QCheckBox* b : KalenderBoxen)
        cxScheduler1->setResourceVisible(b->property("ressource").toInt(), b->isChecked());
    auswahlGeaendert();
}

void TFrameKalender::gruppierungAnwenden()
{
    // When neither of the two other buttons is checked, rbKombiniert is, and no grouping applies.
    cxScheduler1->setGrouping(rbNebeneinander->isChecked() ? Grouping::ByResource
            : rbUntereinander->isChecked()                 ? Grouping::ByDate
                                                           : Grouping::None);
}

// Runs f with a store on a transaction of its own, and serves for reading too. True from f
// commits, false rolls back, an exception rolls back and shows its text. The result is true only
// after a successful commit. The store lives just for the call, so f must not keep a reference to
// it.
bool TFrameKalender::schreiben(const std::function<bool(CalendarStore&)>& f)
{
    auto& c = DataModuleMain->IB_ConnectionMain;
    // Local and separate from IB_TransactionKalender, so that the commit or rollback here does not
    // end the transaction of the open query.
    fb::Transaction t(c);
    try {
        t.start();
        CalendarStore store(c, t, AktuelleBenutzerID, BenutzerRecht04);
        const bool geschrieben = f(store);
        if (geschrieben)
            t.commit();
        else
            t.rollback();
        return geschrieben;
    } catch (const std::exception& e) {
        if (t.started())
            t.rollback();
        hinweis(QString::fromUtf8(e.what()), ui::Icon::Error);
        return false;
    }
}

// An open query is refreshed and its rows arrive through the refreshed signal of the data source.
// With a closed query there is nothing to refresh, so the view is filled directly.
void TFrameKalender::Aktualisieren()
{
    fb::Query& q = *IBOQueryMOV_CALENDARITEMS2;
    if (!q.active()) {
        eintraegeLaden();
        return;
    }
    try {
        q.refresh();
    } catch (const std::exception& e) {
        hinweis(QString::fromUtf8(e.what()), ui::Icon::Error);
    }
}

// Replaces eintraege_ and all events of the view. Keys handed out before are no longer valid
// afterwards, so code that needs an entry across a reload has to copy it first, as Markiert does.
void TFrameKalender::eintraegeLaden()
{
    // the rows the query holds decide what is shown; the store adds the occurrences of the
    // series among them
    std::set<int> zeilen;
    fb::Query& q = *IBOQueryMOV_CALENDARITEMS2;
    if (q.active()) {
        // The loop needs the ids of the whole result, so the remaining rows are fetched before
        // rowCount is read.
        q.fetchAll();
        const int idFeld = q.fieldIndex(QStringLiteral("ID"));
        for (int r = 0; r < q.rowCount(); ++r)
            zeilen.insert(q.value(r, idFeld).toInt());
    }
    // The end is midnight after the last day shown in either the view or the navigator, so that
    // this day is covered in full: a last day of 31 May gives 1 June 00:00.
    const QDate bis = std::max(cxScheduler1->lastDay(), cxDateNavigator1->lastDate()).addDays(1);
    // The view can show days before start_, so the earlier of both counts. Before the first
    // activation has set start_, the view's first day is taken alone.
    const QDate von = std::min(start_.isValid() ? start_ : cxScheduler1->firstDay(), cxScheduler1->firstDay());
    std::vector<Entry> geladen;
    schreiben([&](CalendarStore& s) {
        geladen = s.load(QDateTime(von, QTime(0, 0)), QDateTime(bis, QTime(0, 0)));
        return false;
    });
    const auto art = Vorgangsparameter();
    eintraege_.clear();
    for (Entry& e : geladen) {
        // A stored entry has an id above 0 and must be among the query's rows. A calculated
        // occurrence has no such id and goes by its pattern's row. Its kind is tested here because
        // the query lets patterns through whatever their kind: with Rechnungen unticked the list
        // holds 104, so an occurrence of kind 4 drops out.
        const bool gezeigt = e.id > 0 ? zeilen.count(e.id) > 0
                                      : zeilen.count(e.parentId.value_or(0)) > 0
                && (e.itemKind.value_or(0) == 0
                    || std::find(art.begin(), art.end(), e.itemKind.value_or(0)) != art.end());
        if (gezeigt)
            eintraege_.push_back(std::move(e));
    }
    std::vector<ui::schedule::Event> events;
    for (std::size_t i = 0; i < eintraege_.size(); ++i) {
        const Entry& e = eintraege_[i];
        ui::schedule::Event ev;
        // Counted from 1, since key 0 means "no entry" in kontextmenue. The first entry gets key 1
        // and is found again as eintraege_[0].
        ev.key = int(i) + 1;
        // An entry without an owner belongs to the common calendar; the permission checks below
        // read a missing owner in the same way.
        ev.resourceId = e.emplId.value_or(kCommonCalendar);
        ev.start = e.begin;
        ev.finish = e.end;
        ev.caption = e.label.isEmpty() ? QStringLiteral("Unbenannt") : e.label;
        ev.location = e.slocation;
        ev.color = colorFromColorref(e.itemColor);
        ev.allDay = e.allDay();
        events.push_back(std::move(ev));
    }
    cxScheduler1->setEvents(std::move(events));
    auswahlGeaendert();
}

// Returns copies, which stay valid when a reload replaces eintraege_. Keys outside the current
// list are skipped.
std::vector<Entry> TFrameKalender::Markiert() const
{
    std::vector<Entry> out;
    for (int k : cxScheduler1->selectedKeys())
        if (k >= 1 && size_t(k) <= eintraege_.size())
            out.push_back(eintraege_[size_t(k - 1)]);
    return out;
}

void TFrameKalender::auswahlGeaendert()
{
    // Edit and delete need a selected event. The footer buttons follow through the changed signal
    // of their actions.
    const bool markiert = !cxScheduler1->selectedKeys().empty();
    ActionList1->setEnabled(ActionBearbeiten, markiert);
    ActionList1->setEnabled(ActionLoeschen, markiert);
}

// Switches the view and keeps the day. The start of the current selection wins over auswahlStart_,
// so a caller that wants another day has to select it in the scheduler first, as NavigatorAuswahl
// and ActionHeuteExecute do. The navigator is then set to the month and the days the view shows.
void TFrameKalender::ansichtWaehlen(Ansicht a)
{
    if (!cxScheduler1->selectionStart().isNull() && cxScheduler1->selectionStart().isValid())
        auswahlStart_ = cxScheduler1->selectionStart().date();
    if (!auswahlStart_.isValid())
        auswahlStart_ = QDate::currentDate();
    ansicht_ = a;
    QAction* aktion = a == Ansicht::Tag ? ActionTagesansicht
        : a == Ansicht::Arbeitswoche    ? ActionArbeitswochenansicht
        : a == Ansicht::Woche           ? ActionWochenansicht
                                        : ActionMonatsansicht;
    aktion->setChecked(true);
    cxScheduler1->setViewMode(modus(a));
    cxScheduler1->setDate(auswahlStart_);
    // Reduces the selection to one whole day in the user's own calendar; the end is midnight of
    // the following day.
    cxScheduler1->selectRange(
        QDateTime(auswahlStart_, QTime(0, 0)), QDateTime(auswahlStart_.addDays(1), QTime(0, 0)), AktuelleBenutzerID);
    cxDateNavigator1->setMonth(auswahlStart_);
    cxDateNavigator1->select(cxScheduler1->firstDay(), cxScheduler1->lastDay());
    // Other days may be visible now, and the period that eintraegeLaden reads depends on them.
    if (IBOQueryMOV_CALENDARITEMS2->active())
        eintraegeLaden();
}

// Derives the view from the length of the range picked in the navigator. tage is the distance, one
// less than the number of days: Monday to Friday gives 4 and the work week, Monday to Sunday 6 and
// the week, a single day 0, and ten days give 9 and thus the month. Coming from the day view, any
// longer range leads to the work week.
void TFrameKalender::NavigatorAuswahl(const QDate& first, const QDate& last)
{
    if (!aktiv_ || !first.isValid())
        return;
    const qint64 tage = first.daysTo(last);
    Ansicht a;
    if (ansicht_ == Ansicht::Tag)
        a = tage >= 1 ? Ansicht::Arbeitswoche : Ansicht::Tag;
    else if (tage == 0)
        a = Ansicht::Tag;
    else if (tage == 4)
        a = Ansicht::Arbeitswoche;
    else if (tage == 6)
        a = Ansicht::Woche;
    else
        a = Ansicht::Monat;
    // Must come before ansichtWaehlen, which takes its day from the scheduler's selection and
    // would otherwise return to the old one.
    cxScheduler1->selectRange(
        QDateTime(first, QTime(0, 0)), QDateTime(last.addDays(1), QTime(0, 0)), cxScheduler1->selectionResource());
    auswahlStart_ = first;
    ansichtWaehlen(a);
}

void TFrameKalender::NavigatorPeriode(const QDate& firstDate)
{
    // START only moves back while the frame is open
    if (!aktiv_)
        return;
    // dayOfWeek counts from Monday as 1 to Sunday as 7, so this is the Sunday before the first
    // day: a Wednesday goes back 3 days, a Sunday a whole week. That leaves room for days of the
    // previous month.
    const QDate frueh = firstDate.addDays(-firstDate.dayOfWeek());
    if (start_.isValid() && start_ > frueh && IBOQueryMOV_CALENDARITEMS2->active()) {
        start_ = frueh;
        try {
            // START is changed while the query is closed and applies from the reopening. EMPLID
            // and the kinds keep the values they were given earlier.
            IBOQueryMOV_CALENDARITEMS2->close();
            IBOQueryMOV_CALENDARITEMS2->paramByName(QStringLiteral("START"))
                .setDateTime(QDateTime(start_, QTime(0, 0)));
            IBOQueryMOV_CALENDARITEMS2->open();
        } catch (const std::exception& e) {
            hinweis(QString::fromUtf8(e.what()), ui::Icon::Error);
        }
        eintraegeLaden();
    }
}

void TFrameKalender::ActionHeuteExecute()
{
    const QDate heute = QDate::currentDate();
    // the second calendar of the list: the first after the common one
    int kalender = AktuelleBenutzerID;
    // With a single calendar that one is used, and without any the user's own id stays.
    if (ressourcen_.size() >= 2)
        kalender = ressourcen_[1].id;
    else if (!ressourcen_.empty())
        kalender = ressourcen_[0].id;
    auswahlStart_ = heute;
    // Selected twice on purpose: the first call makes ansichtWaehlen take today as its day, but
    // ansichtWaehlen then selects the user's own calendar, so the second call puts the chosen
    // calendar back.
    cxScheduler1->selectRange(QDateTime(heute, QTime(0, 0)), QDateTime(heute.addDays(1), QTime(0, 0)), kalender);
    ansichtWaehlen(ansicht_);
    cxScheduler1->selectRange(QDateTime(heute, QTime(0, 0)), QDateTime(heute.addDays(1), QTime(0, 0)), kalender);
}

// Entries linked to documents never move. Others may be moved in one's own or the common calendar,
// and in those of other users only with BenutzerRecht04.
bool TFrameKalender::Verschiebbar(const Entry& e) const
{
    if (e.isDocument())
        return false;
    const int eigner = e.emplId.value_or(kCommonCalendar);
    return eigner == AktuelleBenutzerID || eigner == kCommonCalendar || BenutzerRecht04;
}

// The refusals come before the question, so nobody is asked about an entry that may not be deleted
// anyway. With fragen false the question is left out, but a refusal still shows its message; the
// multiple deletion and the editor use it like that.
bool TFrameKalender::LoeschenPruefen(const Entry& e, bool fragen)
{
    if (e.isDocument()) {
        hinweis(QStringLiteral("Einträge, die mit Vorgängen verknüpft sind, können nicht gelöscht werden!"));
        return false;
    }
    const int eigner = e.emplId.value_or(kCommonCalendar);
    if (eigner != AktuelleBenutzerID && eigner != kCommonCalendar && !BenutzerRecht04) {
        hinweis(QStringLiteral("Es können keine Einträge anderer Benutzer gelöscht werden!"));
        return false;
    }
    return !fragen || frage(QStringLiteral("Soll der markierte Eintrag wirklich gelöscht werden?"));
}

// Does not check permissions; callers run LoeschenPruefen first. For an occurrence the user
// chooses between the whole series and this one date. Cancelling, or a pattern that can no longer
// be found, returns false and leaves the data unchanged.
void TFrameKalender::loeschen(const Entry& e)
{
    schreiben([&](CalendarStore& s) {
        if (e.eventType == EventType::Occurrence || e.eventType == EventType::ChangedOccurrence) {
            const auto muster = s.byId(e.parentId.value_or(0));
            if (!muster)
                return false;
            TFormSerienauswahl auswahl(TFormSerienauswahl::Modus::Loeschen, e.label, this);
            if (ui::execModal(auswahl) != ui::DialogBase::mrOk)
                return false;
            if (auswahl.serie())
                return s.remove(muster->id);
            // A single occurrence is identified by its pattern and its index in the series, since
            // a calculated one has no row of its own to delete.
            s.removeOccurrence(*muster, e.recurrenceIndex);
            return true;
        }
        return s.remove(e.id);
    });
}

void TFrameKalender::ActionLoeschenExecute()
{
    const auto markiert = Markiert();
    if (markiert.empty())
        return;
    if (markiert.size() == 1) {
        if (LoeschenPruefen(markiert.front(), true))
            loeschen(markiert.front());
    } else {
        if (!frage(QStringLiteral("Sollen die markierten Einträge wirklich gelöscht werden?")))
            return;
        // the same rules as for one entry: document entries and other users' entries stay
        for (const Entry& e : markiert)
            if (LoeschenPruefen(e, false))
                loeschen(e);
    }
    // Cleared before the reload, because the selected keys are positions and could mean other
    // entries in the new list.
    cxScheduler1->clearSelection();
    Aktualisieren();
}

void TFrameKalender::ActionNeuExecute()
{
    ui::WaitCursor sanduhr;
    Entry e;
    QDateTime von = cxScheduler1->selectionStart(), bis = cxScheduler1->selectionFinish();
    // Without a selection the new entry covers the whole of today.
    if (!von.isValid()) {
        von = QDateTime(QDate::currentDate(), QTime(0, 0));
        bis = von.addDays(1);
    }
    e.begin = von;
    e.end = bis;
    // All-day means from midnight to midnight over at least one day: 3 May 00:00 to 4 May 00:00
    // counts as such, 09:00 to 10:00 does not.
    e.setAllDay(von.time() == QTime(0, 0) && bis.time() == QTime(0, 0) && von.daysTo(bis) >= 1);
    const int kalender = cxScheduler1->selectionResource();
    // A selection resource of 0 puts the entry into the user's own calendar.
    e.emplId = kalender != 0 ? kalender : AktuelleBenutzerID;
    e.itemKind = 0;
    GeheZu ziel;
    // The editor runs inside the transaction, so whatever it does through the store is committed
    // or dropped as a whole, depending on geschrieben.
    schreiben([&](CalendarStore& s) {
        EditorOptionen o;
        o.geheZu = true;
        const EditorErgebnis r = cxShowEventEditor(s, e, o, s.resources(true));
        ziel = r.geheZu;
        return r.geschrieben;
    });
    Aktualisieren();
    // The jump waits until the transaction has ended and the view is up to date. It needs both a
    // kind of at least 0 and an id above 0.
    if (ziel.kind >= 0 && ziel.id > 0)
        GeheZuPartner(ziel.kind, ziel.id);
}

void TFrameKalender::ActionBearbeitenExecute()
{
    const auto markiert = Markiert();
    if (markiert.empty())
        return;
    // With several entries marked, only the first is opened.
    const Entry e = markiert.front();
    GeheZu ziel;
    schreiben([&](CalendarStore& s) {
        EditorOptionen o;
        o.geheZu = true;
        o.serie = e.isSeries();
        const int eigner = e.emplId.value_or(kCommonCalendar);
        // The same ownership rule as for moving and deleting: an entry of another user opens
        // read-only unless BenutzerRecht04 is set.
        o.nurLesen = eigner != AktuelleBenutzerID && eigner != kCommonCalendar && !BenutzerRecht04;
        // Passes false, so the check itself shows refusals but asks no question.
        o.loeschenPruefen = [this](const Entry& x) { return LoeschenPruefen(x, false); };
        const EditorErgebnis r = cxShowEventEditor(s, e, o, s.resources(false));
        ziel = r.geheZu;
        return r.geschrieben;
    });
    Aktualisieren();
    if (ziel.kind >= 0 && ziel.id > 0)
        GeheZuPartner(ziel.kind, ziel.id);
}

// Takes over a drag in the view. Two checks apply: the entry must be movable, and the calendar it
// lands in must be one's own, the common one or allowed by BenutzerRecht04.
void TFrameKalender::verschoben(int key, const QDateTime& start, const QDateTime& finish, int resourceId)
{
    if (key < 1 || size_t(key) > eintraege_.size())
        return;
    Entry e = eintraege_[size_t(key - 1)];
    if (!Verschiebbar(e))
        return;
    // another calendar than one's own or the common one only with the right
    if (resourceId != AktuelleBenutzerID && resourceId != kCommonCalendar && !BenutzerRecht04)
        return;
    schreiben([&](CalendarStore& s) {
        e.begin = start;
        e.end = finish;
        e.emplId = resourceId;
        if (e.eventType == EventType::Occurrence || e.eventType == EventType::ChangedOccurrence) {
            const auto muster = s.byId(e.parentId.value_or(0));
            if (!muster)
                return false;
            // Moving one occurrence leaves the pattern as it is and records the new times for this
            // index alone.
            s.changeOccurrence(*muster, e.recurrenceIndex, e);
            return true;
        }
        // A pattern itself is not moved, as that would shift the whole series. Nothing is written,
        // and the reload below brings the view back to the stored state.
        if (e.eventType == EventType::Pattern)
            return false;
        s.post(e);
        return true;
    });
    Aktualisieren();
}

void TFrameKalender::kontextmenue(const QPoint& pos, int key)
{
    QMenu m(this);
    m.setObjectName(QStringLiteral("PopupMenuKalender"));
    m.addAction(ActionNeu);
    // Key 0 means a click on free space, where there is nothing to edit or delete.
    if (key) {
        m.addAction(ActionBearbeiten);
        m.setDefaultAction(ActionBearbeiten);
        m.addAction(ActionLoeschen);
    }
    m.addSeparator();
    m.addAction(ActionHeute);
    m.exec(pos);
}

void TFrameKalender::ActionSeitenvorschauExecute()
{
    ui::schedule::SchedulePrintJob job;
    job.title = QStringLiteral("Kalender");
    job.from = cxScheduler1->firstDay();
    job.to = cxScheduler1->lastDay();
    // The work week view shows no weekends, so its printout leaves them out too; the other views
    // print them.
    job.printWeekends = ansicht_ != Ansicht::Arbeitswoche;
    ui::schedule::previewSchedule(*cxScheduler1, job, this);
}

void TFrameKalender::ActionExportExecute()
{
    if (!frage(QStringLiteral("Wollen Sie wirklich alle Einträge in eine iCalendar-Datei exportieren?"), ui::Cancel))
        return;
    ui::FileRequest anfrage;
    anfrage.caption = QStringLiteral("Export in iCalendar-Datei");
    anfrage.fileName = QStringLiteral("Kalender.ics");
    anfrage.filters = { QStringLiteral("iCalendar-Dateien (*.ics)") };
    anfrage.defaultSuffix = QStringLiteral("ics");
    anfrage.parent = this;
    const QString datei = ui::saveFileName(anfrage);
    if (datei.isEmpty())
        return;
    // Lets the closed file dialog disappear and the frame repaint before the reading and writing
    // keep the window busy.
    QApplication::processEvents();
    repaint();
    ui::WaitCursor sanduhr;
    QString fehler;
    std::vector<Entry> alle;
    schreiben([&](CalendarStore& s) {
        std::set<int> gezeigt;
        for (QCheckBox* b : KalenderBoxen)
            if (b->isChecked())
                gezeigt.insert(b->property("ressource").toInt());
        // Document entries and entries of unticked calendars are left out. The period shown and
        // the boxes of the document kinds play no part, as s.all() is used instead of eintraege_.
        for (Entry& e : s.all())
            if (!e.isDocument() && gezeigt.count(e.emplId.value_or(kCommonCalendar)))
                alle.push_back(std::move(e));
        return false;
    });
    if (KalenderExportieren(alle, datei, fehler))
        hinweis(QStringLiteral("Daten wurden erfolgreich exportiert."), ui::Icon::Information);
    else
        hinweis(fehler, ui::Icon::Error);
}

void TFrameKalender::ActionImportExecute()
{
    if (!frage(QStringLiteral("Wollen Sie wirklich alle Einträge der iCalendar-Datei \nin den Kalender importieren?"),
            ui::Cancel))
        return;
    ui::FileRequest anfrage;
    anfrage.caption = QStringLiteral("Import aus iCalendar-Datei");
    anfrage.filters = { QStringLiteral("iCalendar-Dateien (*.ics)") };
    anfrage.parent = this;
    const QString datei = ui::openFileName(anfrage);
    if (datei.isEmpty())
        return;
    ui::WaitCursor sanduhr;
    QString fehler;
    bool ok = false;
    ImportErgebnis ergebnis;
    schreiben([&](CalendarStore& s) {
        // A negative result means failure: ok becomes false and schreiben rolls back what the
        // import had written through s. Zero or more counts as success and is committed.
        ok = KalenderImportieren(s, datei, fehler, &ergebnis) >= 0;
        return ok;
    });
    Aktualisieren();
    if (!ok)
        hinweis(fehler, ui::Icon::Error);
    else if (!ergebnis.nichtImportiert.isEmpty())
        hinweis(QStringLiteral("%1 Termine der Datei wurden nicht importiert:\n\n%2")
                    .arg(ergebnis.nichtImportiert.size())
                    .arg(ergebnis.nichtImportiert.join(QLatin1Char('\n'))),
            ui::Icon::Warning);
    else
        hinweis(QStringLiteral("Daten wurden erfolgreich importiert."), ui::Icon::Information);
}

// Creates the frame on the first call, or again after the old one was destroyed with its panel,
// and then activates it. The panel owns it as its parent.
bool FrameKalenderActivate(QWidget* panel)
{
    if (!frame())
        frame() = new TFrameKalender(panel);
    frame()->Aktivieren(panel);
    return false;
}

// Does nothing when no frame exists.
bool FrameKalenderDeactivate()
{
    if (frame())
        frame()->Deaktivieren();
    return false;
}

// Connects the calendar with the rest of the program: the reminders through the services of the
// main data module, the frame through its two callbacks. The results of both frame functions are
// ignored there.
void KalenderRegistrieren()
{
    DataModuleMainDienste().ErinnerungenZeigen = [] { return ErinnerungenZeigen(); };
    FrameRegistrieren(kFrameKalender,
        { QStringLiteral("FrameKalender"), [](QWidget* panel) { FrameKalenderActivate(panel); },
            [] { FrameKalenderDeactivate(); } });
}

} // namespace calendar
