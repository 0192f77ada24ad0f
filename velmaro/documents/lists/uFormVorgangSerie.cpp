/*
 * Lets the user create or change a recurring invoice, made of a base invoice, a day of the month,
 * a step in months and an optional end. Both entry points run through serieDialog, which chooses
 * the transaction, fills the dialog before it is shown and saves only after OK. The dialog's state
 * lives in Daten, and laden_ separates values set by code from the user's own changes. The base
 * invoice is passed in, newly made by the engine, or picked in a second dialog that searches the
 * invoices and hands back an ID. The final function enters both entry points in the engine's
 * service table.
 */
#include "velmaro/documents/lists/uFormVorgangSerie.h"
#include "velmaro/documents/lists/uLegendenText.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/ColumnChooser.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/grid/LayoutStore.h"
#include "platform/ui/lists/SearchBar.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uRechnungSerie.h"
#include "velmaro/documents/engine/uVorgangsOperationen.h"
#include "velmaro/documents/lists/uFrameRechnungen.h"
#include "velmaro/documents/lists/uFrameVorgangsListe.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace {

// the savepoint that holds the dialog's changes in the caller's transaction
const QString kSicherungspunkt = QStringLiteral("VorgangSerie");

// An invalid date becomes an empty QVariant, so that a missing last run, next run or end is bound
// as no value.
QVariant nullDatum(const QDate& d)
{
    return d.isValid() ? QVariant(d) : QVariant();
}

// a file of the settings folder
QString einstellungsdatei(const QString& name)
{
    // Without global paths, or with an empty settings folder, the file is looked for in the
    // current working directory.
    const QString ordner = Global && Global->Pfade ? Global->Pfade->Settings : QString();
    return QDir(ordner.isEmpty() ? QDir::currentPath() : ordner).filePath(name);
}

} // namespace

// ---- the series dialog

TFormVorgangSerie::TFormVorgangSerie(fb::Transaction& t, QWidget* parent)
    : ui::DialogBase(parent)
    , t_(t)
{
    setObjectName(QStringLiteral("FormVorgangSerie"));
    setWindowTitle(QStringLiteral("Abo-Rechnung"));
    setMinimumWidth(480);
    auto* haupt = new QVBoxLayout(clientArea());

    GroupBoxBasis
        = ui::make<QGroupBox>(clientArea(), QStringLiteral("GroupBoxBasis"), QStringLiteral("Basis Rechnung"));
    auto* basis = new QVBoxLayout(GroupBoxBasis);
    PanelRechnung = ui::make<QWidget>(GroupBoxBasis, QStringLiteral("PanelRechnung"));
    auto* daten = new QGridLayout(PanelRechnung);
    daten->setContentsMargins(0, 0, 0, 0);
    // Each caption is paired with the address of the member that takes its value label, so one
    // loop builds the rows and fills the members. RechnungZeigen writes the texts later.
    const std::pair<const char*, QLabel**> felder[] = { { "Rechnungs-Nr.", &LabelRechnungsNr },
        { "Rechnungsdatum", &LabelRechnungsdatum }, { "Nachname / Firma", &LabelName } };
    int zeile = 0;
    for (const auto& [text, label] : felder) {
        daten->addWidget(new QLabel(QString::fromUtf8(text) + u':', PanelRechnung), zeile, 0);
        *label = new QLabel(PanelRechnung);
        QFont f = (*label)->font();
        f.setBold(true);
        (*label)->setFont(f);
        daten->addWidget(*label, zeile++, 1);
    }
    daten->setColumnStretch(1, 1);
    basis->addWidget(PanelRechnung);
    PanelKnoepfe = ui::make<QWidget>(GroupBoxBasis, QStringLiteral("PanelKnoepfe"));
    auto* knoepfe = new QHBoxLayout(PanelKnoepfe);
    knoepfe->setContentsMargins(0, 0, 0, 0);
    ActionNeueRechnung = actions().add(QStringLiteral("ActionNeueRechnung"), QStringLiteral("Neue Rechnung..."),
        QKeySequence(Qt::Key_F8), [this] { NeueRechnung(); });
    ActionRechnungAuswaehlen = actions().add(QStringLiteral("ActionRechnungAuswaehlen"),
        QStringLiteral("Rechnung auswählen..."), QKeySequence(Qt::Key_F9), [this] { RechnungAuswaehlen(); });
    for (QAction* a : { ActionNeueRechnung, ActionRechnungAuswaehlen }) {
        auto* b = new QPushButton(a->text(), PanelKnoepfe);
        // Cutting the six letters of "Action" gives the button its name: ActionNeueRechnung
        // becomes ButtonNeueRechnung. Renaming an action therefore renames its button too.
        b->setObjectName(QStringLiteral("Button") + a->objectName().mid(6));
        b->setToolTip(a == ActionNeueRechnung ? QStringLiteral("Eine neue Rechnung als Basis der Abo-Rechnung anlegen")
                                              : QStringLiteral("Eine bestehende 1:1 Rechnung als Basis auswählen"));
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        knoepfe->addWidget(b);
    }
    basis->addWidget(PanelKnoepfe);
    // Only one of the two panels is visible at a time: the buttons until there is a base invoice,
    // then its data. RechnungZeigen makes the switch.
    PanelRechnung->hide();
    haupt->addWidget(GroupBoxBasis);

    auto* intervall = new QGroupBox(QStringLiteral("Abo-Intervall"), clientArea());
    auto* satz = new QHBoxLayout(intervall);
    satz->addWidget(new QLabel(QStringLiteral("Diese Rechnung soll jeweils am"), intervall));
    SpinEditTag = ui::make<QSpinBox>(intervall, QStringLiteral("SpinEditTag"));
    // SerieLaden clamps stored values to the same range as this box and the one for the months.
    // Change the limits in both places together.
    SpinEditTag->setRange(1, 31);
    SpinEditTag->setToolTip(QStringLiteral("Tag des Monats, an dem die Rechnung erzeugt wird|31 steht für den "
                                           "letzten Tag des Monats"));
    satz->addWidget(SpinEditTag);
    satz->addWidget(new QLabel(QStringLiteral("Tag jeden"), intervall));
    SpinEditMonate = ui::make<QSpinBox>(intervall, QStringLiteral("SpinEditMonate"));
    SpinEditMonate->setRange(1, 999);
    SpinEditMonate->setToolTip(QStringLiteral("Anzahl der Monate zwischen zwei Rechnungen"));
    satz->addWidget(SpinEditMonate);
    satz->addWidget(new QLabel(QStringLiteral("Monats erzeugt werden."), intervall));
    satz->addStretch(1);
    haupt->addWidget(intervall);

    auto* dauer = new QGroupBox(QStringLiteral("Abo-Dauer"), clientArea());
    dauer->setObjectName(QStringLiteral("RadioGroupDauer"));
    dauer->setToolTip(QStringLiteral("Bis wann sollen Rechnungen erzeugt werden?"));
    auto* d = new QGridLayout(dauer);
    RadioKeinEnddatum
        = ui::make<QRadioButton>(dauer, QStringLiteral("RadioKeinEnddatum"), QStringLiteral("Kein Enddatum"));
    RadioEndetAm = ui::make<QRadioButton>(dauer, QStringLiteral("RadioEndetAm"), QStringLiteral("Endet am:"));
    DateEditEnde = ui::make<QDateEdit>(dauer, QStringLiteral("DateEditEnde"));
    DateEditEnde->setCalendarPopup(true);
    DateEditEnde->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    DateEditEnde->setDate(QDate::currentDate());
    DateEditEnde->setEnabled(false);
    RadioKeinEnddatum->setChecked(true);
    d->addWidget(RadioKeinEnddatum, 0, 0);
    d->addWidget(RadioEndetAm, 1, 0);
    d->addWidget(DateEditEnde, 1, 1);
    d->setColumnStretch(2, 1);
    haupt->addWidget(dauer);

    ActionOK = actions().add(
        QStringLiteral("ActionOK"), QStringLiteral("OK"), QKeySequence(Qt::Key_F11), [this] { setModalResult(mrOk); });
    ActionAbbrechen = actions().add(QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"),
        QKeySequence(Qt::Key_F12), [this] { setModalResult(mrCancel); });
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    // OK stays locked until RechnungZeigen has shown a base invoice, so Speichern is not reached
    // without one. FormCloseQuery also reads this state to tell whether there is anything to save.
    ActionOK->setEnabled(false);
    setEnterAsTab(true);

    // The values are set before the signals are connected, so showing the defaults does not count
    // as a change.
    SpinEditTag->setValue(Daten.DAYOFMONTH);
    SpinEditMonate->setValue(Daten.MONTHSTEP);
    // Daten follows the box even while laden_ is set. Only the mark for a change is held back
    // then.
    connect(SpinEditTag, &QSpinBox::valueChanged, this, [this](int tag) {
        Daten.DAYOFMONTH = tag;
        Geaendert = Geaendert || !laden_;
    });
    connect(SpinEditMonate, &QSpinBox::valueChanged, this, [this](int monate) {
        Daten.MONTHSTEP = monate;
        Geaendert = Geaendert || !laden_;
    });
    // The two options exclude each other, so this one signal reports the switch in both
    // directions.
    connect(RadioEndetAm, &QRadioButton::toggled, this, [this] {
        if (!laden_)
            EndeUmschalten();
    });
    // The picker counts only while the end option is chosen and the user moves it. During loading
    // and in EndeUmschalten the code sets END_DATE itself.
    connect(DateEditEnde, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (!laden_ && RadioEndetAm->isChecked()) {
            Daten.END_DATE = d;
            Geaendert = true;
        }
    });
}

TFormVorgangSerie::~TFormVorgangSerie() = default;

// Runs when the user switches between an open and a fixed end. Choosing the end always starts
// again at the earliest allowed day: with a last execution on the 15th of March, the picker's
// minimum, its date and END_DATE all become that day, and a date picked earlier is dropped.
// Switching back empties END_DATE.
void TFormVorgangSerie::EndeUmschalten()
{
    const bool ende = RadioEndetAm->isChecked();
    DateEditEnde->setEnabled(ende);
    Geaendert = true;
    if (ende) {
        // the end lies not before the last execution (today without one)
        const QDate ab = Daten.LASTEXEC.isValid() ? Daten.LASTEXEC : QDate::currentDate();
        // Setting the minimum can already move the picker's date and raise its signal. With laden_
        // set the handler ignores both steps, and END_DATE is written once below.
        laden_ = true;
        DateEditEnde->setMinimumDate(ab);
        DateEditEnde->setDate(ab);
        laden_ = false;
        Daten.END_DATE = ab;
    } else {
        Daten.END_DATE = QDate();
    }
}

// Fills Daten from the stored row first, then the controls from Daten, then the base invoice. A
// missing row throws, which serieDialog turns into an error box and the result 255.
void TFormVorgangSerie::SerieLaden(int serieID)
{
    fb::Cursor q(t_.connection(), &t_);
    q.setSql(QStringLiteral("select ID, INVID, DAYOFMONTH, MONTHSTEP, LASTEXEC, NEXTEXEC, END_DATE from "
                            "MOV_INVOICES_SERIES where ID = :ID"));
    q.paramByName(QStringLiteral("ID")).setInteger(serieID);
    q.open();
    if (q.eof())
        throw std::runtime_error("Die Abo-Rechnung wurde nicht gefunden.");
    Daten.ID = q.fieldByName(QStringLiteral("ID")).asInteger();
    Daten.INVID = q.fieldByName(QStringLiteral("INVID")).asInteger();
    // A stored 0 becomes 1 and a stored 40 becomes 31, so that Daten holds just what the box can
    // show. The step in months is treated the same way.
    Daten.DAYOFMONTH = std::clamp(q.fieldByName(QStringLiteral("DAYOFMONTH")).asInteger(), 1, 31);
    Daten.MONTHSTEP = std::clamp(q.fieldByName(QStringLiteral("MONTHSTEP")).asInteger(), 1, 999);
    Daten.LASTEXEC = q.fieldByName(QStringLiteral("LASTEXEC")).asDate();
    Daten.NEXTEXEC = q.fieldByName(QStringLiteral("NEXTEXEC")).asDate();
    Daten.END_DATE = q.fieldByName(QStringLiteral("END_DATE")).asDate();
    q.close();
    // Without this mark, checking the end option would run EndeUmschalten, which replaces the
    // stored end with the last execution and reports a change.
    laden_ = true;
    SpinEditTag->setValue(Daten.DAYOFMONTH);
    SpinEditMonate->setValue(Daten.MONTHSTEP);
    if (Daten.END_DATE.isValid()) {
        // the stored end stays, its picker waits for the option to change again
        RadioEndetAm->setChecked(true);
        DateEditEnde->setDate(Daten.END_DATE);
    }
    laden_ = false;
    // Has to come after Daten is filled, because RechnungZeigen looks at its ID and LASTEXEC to
    // tell a new series from a stored one.
    RechnungZeigen(Daten.INVID);
}

// Shows the base invoice and moves the dialog from choosing to confirming. It is the one place
// that unlocks OK, so both the loaded and the newly chosen invoice pass through here.
void TFormVorgangSerie::RechnungZeigen(int rechnungID)
{
    fb::Cursor q(t_.connection(), &t_);
    q.setSql(QStringLiteral(
        "select ID, INVNO, INVDATE, NAME1, INVID_SERIESBASE, SERIESID from MOV_INVOICES where ID = :ID"));
    q.paramByName(QStringLiteral("ID")).setInteger(rechnungID);
    q.open();
    if (q.eof())
        throw std::runtime_error("Die Basis-Rechnung wurde nicht gefunden.");
    LabelRechnungsNr->setText(q.fieldByName(QStringLiteral("INVNO")).asString());
    LabelRechnungsdatum->setText(rtl::DateToStr(q.fieldByName(QStringLiteral("INVDATE")).asDate()));
    LabelName->setText(q.fieldByName(QStringLiteral("NAME1")).asString());
    // Remembers which base the invoice row already names. Speichern compares it with INVID and
    // marks the invoice only when the two differ.
    basisSerie_ = q.fieldByName(QStringLiteral("INVID_SERIESBASE")).asInteger();
    // Only a series not yet saved borrows the invoice date as its last execution. A stored series
    // with an empty LASTEXEC keeps it empty.
    if (Daten.LASTEXEC.isNull() && Daten.ID == 0)
        Daten.LASTEXEC = q.fieldByName(QStringLiteral("INVDATE")).asDate();
    q.close();
    PanelKnoepfe->hide();
    PanelRechnung->show();
    ActionOK->setEnabled(true);
}

// Makes an invoice the base of the series. Daten is touched only after the row was found, so a
// wrong ID throws and leaves the state as it was.
void TFormVorgangSerie::RechnungUebernehmen(int rechnungID)
{
    fb::Cursor q(t_.connection(), &t_);
    q.setSql(QStringLiteral("select INVDATE from MOV_INVOICES where ID = :ID"));
    q.paramByName(QStringLiteral("ID")).setInteger(rechnungID);
    q.open();
    if (q.eof())
        throw std::runtime_error("Die Basis-Rechnung wurde nicht gefunden.");
    const QDate datum = q.fieldByName(QStringLiteral("INVDATE")).asDate();
    q.close();
    Daten.INVID = rechnungID;
    // The base invoice counts as the first execution, so its date goes into the calculation of the
    // next one in Speichern.
    Daten.LASTEXEC = datum;
    Geaendert = true;
    laden_ = true;
    // An invoice dated the 17th proposes day 17 for the series, and one without a date proposes
    // day 1.
    Daten.DAYOFMONTH = datum.isValid() ? datum.day() : 1;
    SpinEditTag->setValue(Daten.DAYOFMONTH);
    laden_ = false;
    RechnungZeigen(rechnungID);
}

void TFormVorgangSerie::NeueRechnung()
{
    // the invoice the engine saved, by its ID: a result of 1 names no invoice
    int rechnung = 0;
    if (::RechnungNeu(0, rechnung) < 1 || rechnung < 1)
        return;
    // the new invoice was committed by the engine: a snapshot of the dialog's own sees it after
    // a restart (a caller's transaction is the caller's)
    if (property("eigeneTransaktion").toBool()) {
        // This commit writes nothing of the dialog's own, since the series is stored only in
        // Speichern, after the dialog has closed.
        t_.commit();
        t_.start();
    }
    RechnungUebernehmen(rechnung);
    // from now on the dialog can only be confirmed
    ActionAbbrechen->setEnabled(false);
}

void TFormVorgangSerie::RechnungAuswaehlen()
{
    // The leading colons are needed: the method has the same name as the global function that
    // opens the search dialog. A cancelled search gives -1000 and ends at the next check.
    const int rechnung = ::RechnungAuswaehlen(t_);
    if (rechnung < 1)
        return;
    int auftrag = 0;
    // Only a result of exactly 1 lets the invoice through. If the engine's data module is absent,
    // the invoice is refused with the same message, and the dialog keeps its state.
    if (!DataModuleVorgaenge || DataModuleVorgaenge->IstRechnung1zu1(rechnung, auftrag, &t_) != 1) {
        ui::showMessage({ ui::Icon::None, windowTitle(),
            QStringLiteral(
                "Diese Rechnung ist keine 1:1 Rechnung und kann daher nicht als Abo-Rechnung verwendet werden!") });
        return;
    }
    RechnungUebernehmen(rechnung);
}

// Writes the series and the mark on its base invoice, but does not end the transaction.
// serieDialog commits or releases the savepoint afterwards, so both writes stand or fall together.
void TFormVorgangSerie::Speichern()
{
    // A new series is written even if Geaendert is false, because the entry point resets that mark
    // after filling the dialog. An unchanged stored series keeps its row, including NEXTEXEC.
    if (Geaendert || Daten.ID == 0) {
        QDate naechstes;
        const int r
            = RechnungSerieNaechstesDatum(Daten.DAYOFMONTH, Daten.MONTHSTEP, naechstes, Daten.LASTEXEC, Daten.END_DATE);
        // Any result other than 1 leaves the series without a next execution, and the column is
        // then bound as empty.
        Daten.NEXTEXEC = r == 1 ? naechstes : QDate();
        fb::Statement s(t_.connection(), &t_);
        if (Daten.ID == 0) {
            fb::Cursor g(t_.connection(), &t_);
            // RDB$DATABASE has exactly one row, so the generator advances once. Generators stand
            // outside transactions in Firebird: if the save is rolled back, the number is not
            // given out again and a gap remains.
            g.setSql(QStringLiteral("select gen_id(MOV_INV_SERIES_PRIMARYKEY, 1) from RDB$DATABASE"));
            g.open();
            Daten.ID = g.fields(0).asInteger();
            g.close();
            s.setSql(QStringLiteral(
                "insert into MOV_INVOICES_SERIES (ID, INVID, LOCATION, DAYOFMONTH, MONTHSTEP, LASTEXEC, NEXTEXEC, "
                "END_DATE) values (:ID, :INVID, :LOCATION, :DAYOFMONTH, :MONTHSTEP, :LASTEXEC, :NEXTEXEC, :END_DATE)"));
            // The location is bound for the insert only. An update leaves the row's location
            // alone, so editing elsewhere does not move a series. Without a current location, 0 is
            // stored.
            s.paramByName(QStringLiteral("LOCATION")).setInteger(Global && Global->Location ? Global->Location->ID : 0);
        } else {
            s.setSql(QStringLiteral(
                "update MOV_INVOICES_SERIES set INVID = :INVID, DAYOFMONTH = :DAYOFMONTH, MONTHSTEP = :MONTHSTEP, "
                "LASTEXEC = :LASTEXEC, NEXTEXEC = :NEXTEXEC, END_DATE = :END_DATE where ID = :ID"));
        }
        // The parameters from here on have the same names in the insert and the update, so one
        // block binds them for both. A column added to one statement has to be added to the other
        // as well.
        s.paramByName(QStringLiteral("ID")).setInteger(Daten.ID);
        s.paramByName(QStringLiteral("INVID")).setInteger(Daten.INVID);
        s.paramByName(QStringLiteral("DAYOFMONTH")).setInteger(Daten.DAYOFMONTH);
        s.paramByName(QStringLiteral("MONTHSTEP")).setInteger(Daten.MONTHSTEP);
        s.paramByName(QStringLiteral("LASTEXEC")).setValue(nullDatum(Daten.LASTEXEC));
        s.paramByName(QStringLiteral("NEXTEXEC")).setValue(nullDatum(Daten.NEXTEXEC));
        s.paramByName(QStringLiteral("END_DATE")).setValue(nullDatum(Daten.END_DATE));
        s.execute();
    }
    // The base invoice points to itself: for invoice 812 in series 40, INVID_SERIESBASE becomes
    // 812 and SERIESID 40. With SERIESID filled, the invoice search no longer offers it. This runs
    // after the block above, because a new series gets its ID there.
    if (basisSerie_ != Daten.INVID) {
        fb::Statement b(t_.connection(), &t_);
        b.setSql(QStringLiteral("update MOV_INVOICES set INVID_SERIESBASE = :ID, SERIESID = :SERIESID where ID = :ID"));
        b.paramByName(QStringLiteral("ID")).setInteger(Daten.INVID);
        b.paramByName(QStringLiteral("SERIESID")).setInteger(Daten.ID);
        b.execute();
        basisSerie_ = Daten.INVID;
    }
}

// Only mrOk and mrAbort close the dialog. Every other result, such as F12, is stopped here and
// turned into one of these two or into a question. serieDialog saves on mrOk alone, so mrAbort
// means that the changes are dropped.
void TFormVorgangSerie::FormCloseQuery(int result, bool& canClose)
{
    if (result == mrOk || result == mrAbort)
        return;
    canClose = false;
    // Cancelling is locked once NeueRechnung has made an invoice. That invoice is already
    // committed, so leaving the dialog then always means saving the series.
    if (!ActionAbbrechen->isEnabled()) {
        setModalResult(mrOk);
        return;
    }
    // Without a base invoice there is nothing that could be saved, so the dialog closes without
    // asking.
    if (!ActionOK->isEnabled()) {
        setModalResult(mrAbort);
        return;
    }
    const int antwort = ui::showMessage({ ui::Icon::Question, QStringLiteral("Daten wurden geändert..."),
        QStringLiteral("Sie haben Änderungen an den aktuellen Daten vorgenommen.\n\r\n\rMöchten Sie diese Änderungen "
                       "speichern?"),
        ui::buttons(ui::Yes, ui::No, ui::Cancel) });
    // Yes and No set a final result. Cancel sets none, and since canClose is already false the
    // dialog stays open.
    if (antwort == ui::Yes)
        setModalResult(mrOk);
    else if (antwort == ui::No)
        setModalResult(mrAbort);
}

namespace {

// the transaction protocol of both entry points: the caller's transaction under a savepoint,
// else the dialog's own, committed after OK
int serieDialog(fb::Transaction* aufrufer, bool neu, const std::function<void(TFormVorgangSerie&)>& vorbereiten)
{
    // Declared before the try block, so that the transaction still exists when the error handler
    // rolls it back.
    std::unique_ptr<fb::Transaction> eigene;
    fb::Transaction* t = aufrufer;
    if (!t) {
        eigene = std::make_unique<fb::Transaction>(DataModuleMain->IB_ConnectionMain);
        eigene->setIsolation(fb::Isolation::Concurrency);
        t = eigene.get();
    }
    const char* routine = neu ? "VorgangSerieNeu" : "VorgangSerieBearbeiten";
    try {
        if (!t->started())
            t->start();
        // Changes the caller made earlier lie before the savepoint, so undoing the dialog does not
        // touch them.
        if (aufrufer)
            t->savepoint(kSicherungspunkt);
        int ergebnis = 0;
        {
            // The hourglass covers building and loading only. Being optional, it can end before
            // the modal loop starts while the dialog itself lives on.
            std::optional<ui::WaitCursor> sanduhr(std::in_place);
            TFormVorgangSerie f(*t);
            // NeueRechnung reads this property to decide whether it may restart the transaction,
            // so it has to be set before the dialog runs.
            f.setProperty("eigeneTransaktion", aufrufer == nullptr);
            vorbereiten(f);
            sanduhr.reset();
            if (ui::execModal(f) == ui::DialogBase::mrOk) {
                f.Speichern();
                // A result of 0 stands for "not saved" and decides below between keeping and
                // undoing. An edit therefore reports 1, and a new series its ID.
                ergebnis = neu ? f.Daten.ID : 1;
            }
        }
        if (aufrufer) {
            // After OK the savepoint is only released, which leaves the changes in the caller's
            // transaction for the caller to commit. Otherwise they are undone first.
            if (ergebnis == 0)
                t->rollbackTo(kSicherungspunkt);
            t->releaseSavepoint(kSicherungspunkt);
        } else if (ergebnis != 0) {
            t->commit();
        } else {
            t->rollback();
        }
        return ergebnis;
    } catch (const std::exception& fehler) {
        try {
            if (aufrufer) {
                t->rollbackTo(kSicherungspunkt);
                t->releaseSavepoint(kSicherungspunkt);
            } else if (t->started()) {
                // The error may come from starting the transaction itself, so the dialog's own one
                // is rolled back only if it is running.
                t->rollback();
            }
        } catch (const std::exception&) {
            // the first error is the one to tell
        }
        if (neu)
            ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler..."),
                QStringLiteral("In der Funktion \"VorgangSerieNeu\" ist ein Fehler aufgetreten.") });
        else
            ui::showMessage({ ui::Icon::None, QStringLiteral("Fehler..."),
                QStringLiteral("In der Funktion \"%1\" ist ein Fehler aufgetreten.\n\n%2")
                    .arg(QLatin1String(routine), QString::fromUtf8(fehler.what())) });
        // The two entry points report an error differently: -1 for a new series, where a positive
        // number is an ID, and 255 for an edit, where 1 means saved.
        return neu ? -1 : 255;
    }
}

} // namespace

// Returns the new series' ID, 0 if the user gave up, or -1 after an error. With an invoice ID
// below 1 the dialog opens without a base and offers the two buttons for finding one.
int VorgangSerieNeu(int rechnungID, fb::Transaction* t)
{
    return serieDialog(t, true, [rechnungID](TFormVorgangSerie& f) {
        if (rechnungID >= 1)
            f.RechnungUebernehmen(rechnungID);
        // Taking over the invoice has set the mark, but prefilled values are not the user's
        // changes.
        f.Geaendert = false;
    });
}

// Returns 1 after saving, 0 if the user gave up and 255 after an error.
int VorgangSerieBearbeiten(int serieID, fb::Transaction* t)
{
    return serieDialog(t, false, [serieID](TFormVorgangSerie& f) {
        f.SerieLaden(serieID);
        f.Geaendert = false;
    });
}

// ---- the invoice search

TFormRechnungSuche::TFormRechnungSuche(fb::Transaction& t, QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormRechnungSuche"));
    setWindowTitle(QStringLiteral("Rechnung auswählen..."));
    setMinimumSize(795, 500);
    auto* haupt = new QVBoxLayout(clientArea());
    auto* kopf = new QHBoxLayout;
    kopf->addWidget(new QLabel(QStringLiteral("Suchen nach:"), clientArea()));
    EditSuche = ui::make<QLineEdit>(clientArea(), QStringLiteral("EditSuche"));
    kopf->addWidget(EditSuche, 1);
    kopf->addWidget(new QLabel(QStringLiteral("In Spalte:"), clientArea()));
    ComboBoxSpalte = ui::make<QComboBox>(clientArea(), QStringLiteral("ComboBoxSpalte"));
    ComboBoxSpalte->setMaxVisibleItems(20);
    ComboBoxSpalte->setMinimumWidth(160);
    kopf->addWidget(ComboBoxSpalte);
    ButtonAlleAnzeigen = ui::make<QToolButton>(clientArea(), QStringLiteral("ButtonAlleAnzeigen"));
    ButtonAlleAnzeigen->setText(QStringLiteral("Alle anzeigen"));
    ButtonAlleAnzeigen->hide();
    kopf->addWidget(ButtonAlleAnzeigen);
    haupt->addLayout(kopf);

    // every invoice that is neither the base of a series nor made by one
    Rechnungen = std::make_unique<fb::Query>(t.connection(), &t);
    Rechnungen->setSql(RechnungsSql(QStringLiteral("((ID>0) AND ((SERIESID is null) or (SERIESID=0)))")));
    Rechnungen->setFilterCaseInsensitive(true);
    // AktuelleID takes the key of the focused row as the invoice's ID, so ID has to remain the
    // only key field.
    Rechnungen->setKeyLinks({ QStringLiteral("ID") });
    DataSourceRechnungen = new ui::DataSource(*Rechnungen, this);
    Grid = ui::make<ui::DataGrid>(clientArea(), QStringLiteral("cxGrid1"));
    View = Grid->addView(QStringLiteral("cxGrid1DBTableViewRechnungen"));
    View->setDataSource(DataSourceRechnungen);
    std::vector<ui::GridColumn> spalten = RechnungsSpalten();
    for (ui::GridColumn& c : spalten)
        if (c.field == QLatin1String("EMPLNAME1") || c.field == QLatin1String("FAELLIGAM")
            || c.field == QLatin1String("OFFENERBETRAG"))
            c.visibility = ui::ColumnVisibility::Offered;
        else if (c.field == QLatin1String("xORDERCATEGORY"))
            c.visibility = ui::ColumnVisibility::Shown;
        else if (c.field == QLatin1String("xMAHNSTATUS"))
            c.visibility = ui::ColumnVisibility::Never;
    View->setColumns(std::move(spalten));
    View->setEditable(false);
    QList<QPair<QColor, QString>> legende = RechnungsLegende();
    // This relies on the dunning entry being the last one. An entry appended to RechnungsLegende
    // would be removed in its place. The symbol cell and the text under the grid share the
    // shortened list.
    legende.removeLast(); // no dunning here
    TFrameVorgangsListe::SymbolzelleSetzen(View, 0, legende);
    haupt->addWidget(Grid, 1);
    auto* symbole = new QHBoxLayout;
    auto* text = new QLabel(LegendenText(legende), clientArea());
    text->setWordWrap(true);
    symbole->addWidget(text, 1);
    haupt->addLayout(symbole);

    ActionUebernehmen = actions().add(
        QStringLiteral("ActionUebernehmen"), QStringLiteral("Übernehmen"), QKeySequence(Qt::Key_F11), [this] {
            Ergebnis = AktuelleID();
            setModalResult(mrOk);
        });
    ActionAbbrechen = actions().add(
        QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"), QKeySequence(Qt::Key_F12), [this] {
            // Callers test for a result below 1, so this value cannot be mistaken for an invoice.
            Ergebnis = -1000;
            setModalResult(mrCancel);
        });
    addFooterButton(ActionUebernehmen, QStringLiteral("RzBitBtnUebernehmen"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    auto* menue = new QMenu(this);
    menue->addAction(ActionUebernehmen);
    menue->setDefaultAction(ActionUebernehmen);
    menue->addAction(QStringLiteral("Spalten definieren..."), View, [this] { ui::ColumnChooser::edit(*View); });
    View->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(View, &QWidget::customContextMenuRequested, this,
        [this, menue](const QPoint& p) { menue->popup(View->viewport()->mapToGlobal(p)); });
    // Goes through the action, so a double click follows the same lock as the button and F11.
    View->onDblClick = [this](const QModelIndex&) {
        if (ActionUebernehmen->isEnabled())
            ActionUebernehmen->trigger();
    };
    EditSuche->installEventFilter(this);
    connect(EditSuche, &QLineEdit::returnPressed, this, [this] { Suchen(); });
    // The signal comes only from a choice by the user, so filling the list below starts no search.
    // If the current text was already searched, a new column only returns the focus to the input.
    // Otherwise the search runs at once.
    connect(ComboBoxSpalte, &QComboBox::activated, this, [this] {
        if (sucheAusgefuehrt_)
            EditSuche->setFocus();
        else
            Suchen();
    });
    connect(ButtonAlleAnzeigen, &QToolButton::clicked, this, [this] { AlleAnzeigen(); });
    connect(DataSourceRechnungen, &ui::DataSource::refreshed, this, [this] { Freigeben(); });

    // the layout and the search column of the last use
    ui::LayoutStore::restore(*View, einstellungsdatei(QStringLiteral("GridFormRechnungSuche.INI")));
    Rechnungen->open();
    // Built after the layout is restored, so the list follows the order and selection of columns
    // the user last had. Calculated columns and fields starting with x are left out, because
    // Suchen puts the field name straight into the filter.
    for (int i : View->visualOrder()) {
        const ui::GridColumn& c = View->columns()[size_t(i)];
        if (c.visible() && !c.calc && !c.caption.trimmed().isEmpty() && !c.field.startsWith(u'x'))
            ComboBoxSpalte->addItem(c.caption, c.field);
    }
    const QSettings ini(einstellungsdatei(QStringLiteral("FormRechnungSuche.INI")), QSettings::IniFormat);
    // The column is remembered by its caption. If that caption is no longer in the list, the first
    // entry is chosen.
    const int spalte = ComboBoxSpalte->findText(ini.value(QStringLiteral("FormRechnungSuche/Suchspalte")).toString());
    ComboBoxSpalte->setCurrentIndex(spalte >= 0 ? spalte : 0);
    View->focusFirst();
    Freigeben();
}

TFormRechnungSuche::~TFormRechnungSuche()
{
    QSettings ini(einstellungsdatei(QStringLiteral("FormRechnungSuche.INI")), QSettings::IniFormat);
    ini.setValue(QStringLiteral("FormRechnungSuche/Suchspalte"), ComboBoxSpalte->currentText());
    ui::LayoutStore::store(*View, einstellungsdatei(QStringLiteral("GridFormRechnungSuche.INI")));
    // The data source is a child of the form and is destroyed only after the member Rechnungen. It
    // therefore has to let go of the query first.
    DataSourceRechnungen->clearDataSet();
    Rechnungen->close();
}

// Accepting needs an open query and a focused row with a positive ID. Whatever moves the focus or
// changes the rows has to call this afterwards, or the action keeps its old state.
void TFormRechnungSuche::Freigeben()
{
    ActionUebernehmen->setEnabled(Rechnungen->active() && AktuelleID() > 0);
}

int TFormRechnungSuche::AktuelleID() const
{
    const QVariant id = View->focusedKey();
    return id.isValid() && !id.isNull() ? id.toInt() : 0;
}

// Filters the open query by the chosen column instead of building a new statement. Empty input, or
// no column, shows all rows and still counts as a search done.
void TFormRechnungSuche::Suchen()
{
    const QString eingabe = EditSuche->text();
    const QString feld = ComboBoxSpalte->currentData().toString();
    if (eingabe.isEmpty() || feld.isEmpty()) {
        AlleAnzeigen();
        sucheAusgefuehrt_ = true;
        return;
    }
    const ui::WaitCursor sanduhr;
    QString text = eingabe;
    // The input M?ier* becomes M_ier% and is searched as %M_ier%%, which finds both Maier and
    // Meier GmbH, wherever the text stands in the column.
    text.replace(u'*', u'%');
    text.replace(u'?', u'_');
    // every kind of column is searched as text; the input is a bound literal of the filter
    Rechnungen->setFilter(u'"' + feld + QStringLiteral("\" like ") + ui::SearchBar::literal(u'%' + text + u'%'));
    Rechnungen->setFiltered(true);
    View->focusFirst();
    EditSuche->selectAll();
    ButtonAlleAnzeigen->show();
    sucheAusgefuehrt_ = true;
    Freigeben();
}

void TFormRechnungSuche::AlleAnzeigen()
{
    // The filter is switched off before its text is emptied, so the query is not filtered by an
    // empty condition.
    Rechnungen->setFiltered(false);
    Rechnungen->setFilter(QString());
    View->focusFirst();
    EditSuche->clear();
    ButtonAlleAnzeigen->hide();
    Freigeben();
}

// Lets the arrow keys move through the grid while the focus stays in the search field. Up on row 0
// gives -1 and is ignored. The key is consumed either way, so the input field does not see it.
bool TFormRechnungSuche::eventFilter(QObject* o, QEvent* e)
{
    if (o == EditSuche && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) {
            const int zeile = View->focusedRow() + (k->key() == Qt::Key_Up ? -1 : 1);
            if (zeile >= 0)
                View->focusRow(zeile);
            Freigeben();
            return true;
        }
        // Any other key may change the text, so the last search no longer counts as done. Return
        // is left out because it starts the search itself.
        if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter)
            sucheAusgefuehrt_ = false;
    }
    return ui::DialogBase::eventFilter(o, e);
}

int RechnungAuswaehlen(fb::Transaction& t)
{
    // Building the form already opens the query, so the hourglass covers that and ends before the
    // dialog waits for the user.
    std::optional<ui::WaitCursor> sanduhr(std::in_place);
    TFormRechnungSuche f(t);
    sanduhr.reset();
    ui::execModal(f);
    return f.Ergebnis;
}

// The engine reaches both dialogs through this table, so this has to run before the engine is to
// open one.
void VorgangSerieRegistrieren()
{
    VorgaengeDienste().VorgangSerieNeu = VorgangSerieNeu;
    VorgaengeDienste().VorgangSerieBearbeiten = VorgangSerieBearbeiten;
}
