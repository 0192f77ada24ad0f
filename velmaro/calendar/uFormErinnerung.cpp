/*
 * Lists a user's due reminders in a dialog, refreshes them once a second and lets the user close,
 * postpone or open them. ErinnerungenZeigen is the way in; it creates the dialog or reuses the
 * registered one, and Oeffnen loads the rows and starts the timer. Aktualisieren reads the rows
 * into zeilen_ and anzeigen copies them to the tree, so tree row i always has to match zeilen_[i]:
 * the handlers find the entry's id through that index. The button handlers stop the timer before
 * they act, then either end the dialog or let the refresh go on.
 */
#include "velmaro/calendar/uFormErinnerung.h"

#include "platform/rtl/GermanFormat.h"
#include "velmaro/calendar/uFormKalenderEintrag.h"
#include "velmaro/calendar/uKalenderEintrag.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/widgets/ActionButton.h"
#include "platform/ui/widgets/GradientPanel.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace calendar {

namespace {

constexpr int kAktualisierungMs = 1000;
constexpr qint64 kMinute = 60, kStunde = 3600, kTag = 86400, kWoche = 7 * 86400;
constexpr int kFuenfMinuten = 5;

// The one dialog that exists at a time. QPointer turns null by itself when the dialog is
// destroyed, so an exception that unwinds ErinnerungenZeigen leaves no dangling pointer behind.
QPointer<TFormErinnerung>& fenster()
{
    static QPointer<TFormErinnerung> f;
    return f;
}

QDateTime jetzt()
{
    // The first pair of brackets fetches the replaceable clock, the second calls it. With no clock
    // set, the system time is used.
    return ErinnerungsUhr() ? ErinnerungsUhr()() : QDateTime::currentDateTime();
}

void klang()
{
    if (ErinnerungsKlang())
        ErinnerungsKlang()();
    else
        QApplication::beep();
}

void fehlerZeigen(const QString& text)
{
    ui::MessageRequest r;
    r.icon = ui::Icon::Error;
    r.text = text;
    ui::showMessage(r);
}

} // namespace

// Returns a reference to the static function object, so a caller can assign its own clock; an
// empty one restores the system time.
std::function<QDateTime()>& ErinnerungsUhr()
{
    static std::function<QDateTime()> uhr;
    return uhr;
}

std::function<void()>& ErinnerungsKlang()
{
    static std::function<void()> k;
    return k;
}

// Uses the largest unit of which at least two whole ones fit, rounded down. Examples: 5400 s is
// only one whole hour and gives "90 Minuten", 7200 s gives "2 Stunden", and 13 days are one whole
// week and give "13 Tagen".
QString FaelligIn(const QDateTime& jetzt, const QDateTime& beginn)
{
    const qint64 sekunden = jetzt.secsTo(beginn);
    // A begin at this very second does not count as future and reads "seit 0 Minuten".
    const bool zukunft = sekunden > 0;
    const qint64 s = zukunft ? sekunden : -sekunden;
    QString text;
    if (s / kWoche >= 2)
        text = QStringLiteral("%1 Wochen").arg(s / kWoche);
    else if (s / kTag >= 2)
        text = QStringLiteral("%1 Tagen").arg(s / kTag);
    else if (s / kStunde >= 2)
        text = QStringLiteral("%1 Stunden").arg(s / kStunde);
    else
        text = QStringLiteral("%1 Minuten").arg(s / kMinute);
    return zukunft ? text : QStringLiteral("seit ") + text;
}

QString BeginnText(const QDateTime& beginn)
{
    return QStringLiteral("Beginn: ") + rtl::FormatDateTime(beginn, QStringLiteral("dddd, d. MMMM yyyy HH:mm"));
}

TFormErinnerung::TFormErinnerung(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormErinnerung"));
    setWindowTitle(QStringLiteral("Erinnerung"));
    auto* l = new QVBoxLayout(clientArea());
    LabelBetreff = new QLabel(clientArea());
    LabelBetreff->setObjectName(QStringLiteral("LabelBetreff"));
    QFont fett = LabelBetreff->font();
    fett.setBold(true);
    LabelBetreff->setFont(fett);
    LabelBeginn = new QLabel(clientArea());
    LabelBeginn->setObjectName(QStringLiteral("LabelBeginn"));
    l->addWidget(LabelBetreff);
    l->addWidget(LabelBeginn);

    cxGridErinnerungen = new QTreeWidget(clientArea());
    cxGridErinnerungen->setObjectName(QStringLiteral("cxGridErinnerungen"));
    cxGridErinnerungen->setColumnCount(2);
    cxGridErinnerungen->setHeaderLabels({ QStringLiteral("Betreff"), QStringLiteral("Fällig in") });
    cxGridErinnerungen->setRootIsDecorated(false);
    cxGridErinnerungen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGridErinnerungen->header()->setSectionsMovable(false);
    cxGridErinnerungen->header()->setStretchLastSection(false);
    cxGridErinnerungen->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    cxGridErinnerungen->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    cxGridErinnerungen->setMinimumHeight(150);
    l->addWidget(cxGridErinnerungen, 1);
    // Keeps the two labels at the top in step with the selected row.
    connect(cxGridErinnerungen, &QTreeWidget::currentItemChanged, this, [this] { kopfZeigen(); });
    connect(cxGridErinnerungen, &QTreeWidget::itemDoubleClicked, this, [this] { ButtonElementOeffnenClick(); });

    auto* knoepfe = new QHBoxLayout;
    // Creates action and button from one name, stores the action in the member passed by reference
    // and binds it to the handler.
    auto knopf = [&](QAction*& a, const QString& name, const QString& text, void (TFormErinnerung::*fn)()) {
        a = actions().add(QStringLiteral("Action") + name, text, {}, [this, fn] { (this->*fn)(); });
        auto* b = new ui::ActionButton(a, clientArea());
        b->setObjectName(QStringLiteral("Button") + name);
        return b;
    };
    knoepfe->addWidget(knopf(ActionAlleSchliessen, QStringLiteral("AlleSchliessen"), QStringLiteral("Alle schließen"),
        &TFormErinnerung::ButtonAlleSchliessenClick));
    knoepfe->addStretch();
    knoepfe->addWidget(knopf(ActionElementOeffnen, QStringLiteral("ElementOeffnen"), QStringLiteral("Element öffnen"),
        &TFormErinnerung::ButtonElementOeffnenClick));
    knoepfe->addWidget(knopf(ActionSchliessen, QStringLiteral("Schliessen"), QStringLiteral("Schließen"),
        &TFormErinnerung::ButtonSchliessenClick));
    l->addLayout(knoepfe);

    LabelHinweis = new QLabel(QStringLiteral("Klicken Sie auf \"Erneut erinnern\", um nach Ablauf des unten\n"
                                             "gewählten Zeitraums erneut erinnert zu werden."),
        clientArea());
    LabelHinweis->setObjectName(QStringLiteral("LabelHinweis"));
    l->addWidget(LabelHinweis);
    auto* unten = new QHBoxLayout;
    cbAdvanceTime = new QComboBox(clientArea());
    cbAdvanceTime->setObjectName(QStringLiteral("cbAdvanceTime"));
    unten->addWidget(cbAdvanceTime, 1);
    unten->addWidget(knopf(ActionErneutErinnern, QStringLiteral("ErneutErinnern"), QStringLiteral("Erneut erinnern"),
        &TFormErinnerung::ButtonErneutErinnernClick));
    l->addLayout(unten);
    footer()->hide();

    // Only prepared here. It starts through ThreadTimerDeAktivieren, once Oeffnen has marked the
    // dialog as open.
    timer_ = new QTimer(this);
    timer_->setInterval(kAktualisierungMs);
    connect(timer_, &QTimer::timeout, this, [this] { Aktualisieren(); });
    setFixedSize(460, 380);
}

void TFormErinnerung::Oeffnen(int benutzer)
{
    benutzer_ = benutzer;
    // Has to come before Aktualisieren, which returns at once while offen_ is false.
    offen_ = true;
    Aktualisieren();
    // Rows are sorted by reminder time, so each opening begins at the longest due one, whatever
    // row the tree still had selected from before.
    if (cxGridErinnerungen->topLevelItemCount() > 0)
        cxGridErinnerungen->setCurrentItem(cxGridErinnerungen->topLevelItem(0));
    ThreadTimerDeAktivieren(true);
}

void TFormErinnerung::Schliessen()
{
    ThreadTimerDeAktivieren(false);
    offen_ = false;
    // The tree keeps its items until the next anzeigen. Code that takes a row number from the tree
    // therefore has to check it against zeilen_.size().
    zeilen_.clear();
}

void TFormErinnerung::ThreadTimerDeAktivieren(bool an)
{
    // A request to start is ignored, and the timer stopped, when the dialog is not open.
    if (an && offen_)
        timer_->start();
    else
        timer_->stop();
}

bool TFormErinnerung::timerAktiv() const
{
    return timer_->isActive();
}

int TFormErinnerung::aktuelleZeile() const
{
    const QTreeWidgetItem* i = cxGridErinnerungen->currentItem();
    // Gives -1 without a selection. The const_cast is needed because indexOfTopLevelItem takes a
    // non-const pointer; the item is not changed.
    return i ? cxGridErinnerungen->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(i)) : -1;
}

void TFormErinnerung::Aktualisieren()
{
    if (!offen_)
        return;
    // Remembers the selected entry by its id, because its row number can change with the reload; 0
    // stands for no selection.
    const int aktuell
        = aktuelleZeile() >= 0 && size_t(aktuelleZeile()) < zeilen_.size() ? zeilen_[size_t(aktuelleZeile())].id : 0;
    // Filled apart from zeilen_, so a read that fails halfway leaves the old rows, which still
    // match the tree.
    std::vector<Zeile> neu;
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    t.setIsolation(fb::Isolation::ReadCommitted);
    try {
        t.start();
        fb::Cursor c(DataModuleMain->IB_ConnectionMain, &t);
        // Due means the reminder time has been reached, the current second included. Besides the
        // user's own entries it takes those under EMPLID -1000. Setting REMIND to 0 or moving
        // REMINDTIMESTAMP into the future is what takes an entry off this list.
        c.setSql(
            QStringLiteral("select ID, LABEL, REMINDTIMESTAMP, ITEMBEGIN, REMIND from MOV_CALENDARITEMS "
                           "where (EMPLID = :EMPLID or EMPLID = -1000) and REMIND = 1 and REMINDTIMESTAMP <= :JETZT "
                           "order by REMINDTIMESTAMP, ID"));
        c.paramByName(QStringLiteral("EMPLID")).setInteger(benutzer_);
        c.paramByName(QStringLiteral("JETZT")).setDateTime(jetzt());
        for (c.open(); !c.eof(); c.next())
            neu.push_back(
                { c.fieldByName(QStringLiteral("ID")).asInteger(), c.fieldByName(QStringLiteral("LABEL")).asString(),
                    c.fieldByName(QStringLiteral("REMINDTIMESTAMP")).asDateTime(),
                    c.fieldByName(QStringLiteral("ITEMBEGIN")).asDateTime() });
        c.close();
        t.commit();
    } catch (const std::exception& e) {
        // start itself may have thrown, and then there is nothing to roll back.
        if (t.started())
            t.rollback();
        // the timer stops so one error is not shown every second
        ThreadTimerDeAktivieren(false);
        fehlerZeigen(QString::fromUtf8(e.what()));
        return;
    }
    zeilen_ = std::move(neu);
    anzeigen();
    // Selects the same entry at its new place. With ids 5, 7, 9 and 7 selected, closing 5
    // elsewhere moves 7 from row 1 to row 0, while the tree's current item would still be row 1,
    // now showing 9.
    for (int i = 0; i < int(zeilen_.size()); ++i)
        if (zeilen_[size_t(i)].id == aktuell)
            cxGridErinnerungen->setCurrentItem(cxGridErinnerungen->topLevelItem(i));
    if (!cxGridErinnerungen->currentItem() && cxGridErinnerungen->topLevelItemCount() > 0)
        cxGridErinnerungen->setCurrentItem(cxGridErinnerungen->topLevelItem(0));
    // Called directly because a tree item can stay current while its text now belongs to another
    // entry; no change signal comes then.
    kopfZeigen();
}

void TFormErinnerung::anzeigen()
{
    // Adding and removing items can change the current one; without the block kopfZeigen would run
    // while tree and rows do not match yet.
    const QSignalBlocker still(cxGridErinnerungen);
    // Taken once, so that all rows are measured against the same moment.
    const QDateTime t = jetzt();
    // the rows are kept when only the texts change, so the selection stays
    while (cxGridErinnerungen->topLevelItemCount() > int(zeilen_.size()))
        delete cxGridErinnerungen->takeTopLevelItem(cxGridErinnerungen->topLevelItemCount() - 1);
    while (cxGridErinnerungen->topLevelItemCount() < int(zeilen_.size()))
        cxGridErinnerungen->addTopLevelItem(new QTreeWidgetItem);
    for (int i = 0; i < int(zeilen_.size()); ++i) {
        QTreeWidgetItem* item = cxGridErinnerungen->topLevelItem(i);
        const Zeile& z = zeilen_[size_t(i)];
        item->setText(0, z.betreff.isEmpty() ? QStringLiteral("Unbenannt") : z.betreff);
        item->setText(1, FaelligIn(t, z.beginn));
    }
}

void TFormErinnerung::kopfZeigen()
{
    const int i = aktuelleZeile();
    // Covers both no selection and a row left in the tree after Schliessen has emptied zeilen_.
    if (i < 0 || size_t(i) >= zeilen_.size()) {
        LabelBetreff->clear();
        LabelBeginn->clear();
        return;
    }
    const Zeile& z = zeilen_[size_t(i)];
    LabelBetreff->setText(z.betreff.isEmpty() ? QStringLiteral("Unbenannt") : z.betreff);
    LabelBeginn->setText(BeginnText(z.beginn));
}

// Runs one update in a transaction of its own. On failure it rolls back, shows the error and
// returns false instead of throwing.
bool TFormErinnerung::schreiben(const QString& sql, int id, const QDateTime& zeit)
{
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    try {
        t.start();
        fb::Statement s(DataModuleMain->IB_ConnectionMain, &t);
        s.setSql(sql);
        s.paramByName(QStringLiteral("ID")).setInteger(id);
        // The time is bound only when valid; statements without a :ZEIT parameter are called
        // without one.
        if (zeit.isValid())
            s.paramByName(QStringLiteral("ZEIT")).setDateTime(zeit);
        s.execute();
        t.commit();
        return true;
    } catch (const std::exception& e) {
        if (t.started())
            t.rollback();
        fehlerZeigen(QString::fromUtf8(e.what()));
        return false;
    }
}

// Common end of the handlers that deal with one entry. The reload must come first, since the empty
// list it may leave decides whether the dialog closes or the refresh resumes.
void TFormErinnerung::weiter()
{
    Aktualisieren();
    cxGridErinnerungen->setFocus();
    if (zeilen_.empty())
        setModalResult(mrOk);
    else
        ThreadTimerDeAktivieren(true);
}

void TFormErinnerung::ButtonSchliessenClick()
{
    ThreadTimerDeAktivieren(false);
    const int i = aktuelleZeile();
    // Closing a reminder only clears REMIND; the calendar entry stays.
    if (i >= 0 && size_t(i) < zeilen_.size())
        schreiben(QStringLiteral("update MOV_CALENDARITEMS set REMIND = 0 where ID = :ID"), zeilen_[size_t(i)].id);
    weiter();
}

void TFormErinnerung::ButtonAlleSchliessenClick()
{
    // The loop runs over zeilen_ itself, which a refresh would replace under it.
    ThreadTimerDeAktivieren(false);
    // Each entry is written in its own transaction, so one that fails shows its error without
    // undoing those before it.
    for (const Zeile& z : zeilen_)
        schreiben(QStringLiteral("update MOV_CALENDARITEMS set REMIND = 0 where ID = :ID"), z.id);
    setModalResult(mrOk);
}

void TFormErinnerung::ButtonErneutErinnernClick()
{
    ThreadTimerDeAktivieren(false);
    const int i = aktuelleZeile();
    const int k = cbAdvanceTime->currentIndex();
    // k is -1 when no interval is selected; then nothing is written and the list is only reloaded.
    if (i >= 0 && size_t(i) < zeilen_.size() && k >= 0) {
        const int minuten = cbAdvanceTime->itemData(k).toInt();
        // only the moment of the reminder changes; the entry's editor and edit time stay
        schreiben(QStringLiteral("update MOV_CALENDARITEMS set REMINDTIMESTAMP = :ZEIT where ID = :ID"),
            zeilen_[size_t(i)].id, jetzt().addSecs(qint64(minuten) * kMinute));
    }
    weiter();
}

void TFormErinnerung::ButtonElementOeffnenClick()
{
    ThreadTimerDeAktivieren(false);
    const int i = aktuelleZeile();
    // Only a positive result from the editor leads to a reload, which may also end the dialog.
    // Otherwise the list stays as it is and just the timer starts again.
    if (i >= 0 && size_t(i) < zeilen_.size() && cxShowEventEditorByID(zeilen_[size_t(i)].id) > 0) {
        weiter();
        return;
    }
    ThreadTimerDeAktivieren(true);
}

void TFormErinnerung::FormShow()
{
    // The dialog can be shown more than once, and without clearing the intervals would pile up.
    cbAdvanceTime->clear();
    for (const ReminderInterval& r : reminderIntervals())
        if (r.minutes > 0)
            cbAdvanceTime->addItem(r.caption, r.minutes);
    // Looks the entry up by its minutes, not by its caption. If there is none, findData gives -1
    // and nothing is selected.
    cbAdvanceTime->setCurrentIndex(cbAdvanceTime->findData(kFuenfMinuten));
    klang();
}

void TFormErinnerung::FormClose(int)
{
    // Schliessen may run again in ErinnerungenZeigen; a second call changes nothing.
    Schliessen();
}

TFormErinnerung* FormErinnerung()
{
    return fenster();
}

// Returns 1 when it ran through, even if nothing was due and no dialog appeared, and -1 after an
// error has been shown.
int ErinnerungenZeigen()
{
    try {
        if (!fenster()) {
            TFormErinnerung f;
            // Registered before the modal loop starts, so a call arriving while the dialog is open
            // finds it below and refreshes it instead of creating a second one.
            fenster() = &f;
            f.Oeffnen(AktuelleBenutzerID);
            if (!f.Zeilen().empty())
                ui::execModal(f);
            f.Schliessen();
            fenster() = nullptr;
            return 1;
        }
        TFormErinnerung& f = *fenster();
        // Already on screen: reload, bring it to the front and sound again, leaving the selection
        // to Aktualisieren.
        if (f.isVisible()) {
            f.Aktualisieren();
            f.raise();
            f.activateWindow();
            klang();
            return 1;
        }
        // Resets the old state first, so that Oeffnen starts without the earlier rows and for the
        // user who is current now.
        f.Schliessen();
        f.Oeffnen(AktuelleBenutzerID);
        f.show();
        return 1;
    } catch (const std::exception& e) {
        fehlerZeigen(QString::fromUtf8(e.what()));
        return -1;
    }
}

} // namespace calendar
