/*
 * Shows the pre-returns of the data module's query in a two-column grid and lets the user create,
 * open and delete them; a second dialog picks the period as a code from 1 to 16. Grid rows and
 * query rows share their numbers, so selecting a grid row moves the query, and the data module's
 * methods are then called without a row argument. After an action has run, listeAnzeigen()
 * rebuilds the grid from the query. Meanwhile fuellen_ mutes the selection handler, and geaendert_
 * records whether the close box has to ask.
 */
#include "velmaro/bookkeeping/taxforms/uFO_USTVoranmeldungen01.h"

#include "platform/fb/Query.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/CommandTable.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "velmaro/bookkeeping/chart/uFibuGrundlagen.h"
#include "velmaro/bookkeeping/taxforms/uFO_USTVoranmeldungenDM.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Falls back to two decimals with grouping when the global object, its parameters or the
// configured price format is missing.
QString betragsformat()
{
    const QString f = Global && Global->Anwendungsparameter ? Global->Anwendungsparameter->Preisformat : QString();
    return f.isEmpty() ? QStringLiteral("#,##0.00") : f;
}

} // namespace

// Keeps a reference to dm, which must outlive the window. The grid is filled later, in FormShow().
TFO_USTVoranmeldungen01::TFO_USTVoranmeldungen01(TFO_USTVoranmeldungenDM& dm, QWidget* parent)
    : ui::DialogBase(parent)
    , dm_(dm)
{
    setObjectName(QStringLiteral("FO_USTVoranmeldungen01"));
    setWindowTitle(QStringLiteral("Umsatzsteuer-Voranmeldungen..."));
    QWidget* client = clientArea();
    auto* spalte = new QVBoxLayout(client);
    cxGridUSTVoranmeldungen = new QTableWidget(0, 2, client);
    cxGridUSTVoranmeldungen->setObjectName(QStringLiteral("cxGridUSTVoranmeldungen"));
    cxGridUSTVoranmeldungen->setHorizontalHeaderLabels(
        { QStringLiteral("Voranmeldungszeitraum"), QStringLiteral("Vorauszahlung") });
    cxGridUSTVoranmeldungen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGridUSTVoranmeldungen->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGridUSTVoranmeldungen->setSelectionMode(QAbstractItemView::SingleSelection);
    // Sorting must stay off: the selection handler passes the grid row to moveTo() as the query
    // row, and a sorted grid would select a different record.
    cxGridUSTVoranmeldungen->setSortingEnabled(false);
    cxGridUSTVoranmeldungen->verticalHeader()->hide();
    cxGridUSTVoranmeldungen->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    cxGridUSTVoranmeldungen->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    spalte->addWidget(cxGridUSTVoranmeldungen);
    // Ignores changes made while the grid is being filled and the row -1 that Qt reports when no
    // cell is current. Otherwise moving the selection alone already sets geaendert_, so the close
    // box then asks.
    connect(cxGridUSTVoranmeldungen, &QTableWidget::currentCellChanged, this, [this](int zeile) {
        if (fuellen_ || zeile < 0)
            return;
        dm_.IBOQueryUSTVoranmeldungen().moveTo(zeile);
        geaendert_ = true;
    });
    connect(cxGridUSTVoranmeldungen, &QTableWidget::cellDoubleClicked, this, [this] { ActionAusfuehrenExecute(); });

    using F = TFO_USTVoranmeldungen01;
    // ActionSchliessen ends with mrOk directly and so does not go through the question in
    // reject().
    static constexpr ui::Command<F> kBefehle[] = {
        { &F::ActionNeu, "ActionNeu", "Neue Voranmeldung...", Qt::Key_F4, [](F& f) { f.ActionNeuExecute(); } },
        { &F::ActionAusfuehren, "ActionAusfuehren", "Ausführen...", Qt::Key_F5,
            [](F& f) { f.ActionAusfuehrenExecute(); } },
        { &F::ActionLoeschen, "ActionLoeschen", "Löschen", Qt::Key_F6, [](F& f) { f.ActionLoeschenExecute(); } },
        { &F::ActionSchliessen, "ActionSchliessen", "Schließen", Qt::Key_F12, [](F& f) { f.setModalResult(mrOk); } },
    };
    // Has to run before the footer buttons are added, because they use the action pointers named
    // in the table.
    ui::addCommands(actions(), *this, kBefehle);
    addFooterButton(ActionNeu, QStringLiteral("ButtonNeu"));
    addFooterButton(ActionAusfuehren, QStringLiteral("ButtonAusfuehren"), true);
    addFooterButton(ActionLoeschen, QStringLiteral("ButtonLoeschen"));
    addFooterButton(ActionSchliessen, QStringLiteral("ButtonSchliessen"));
    resize(560, 420);
}

void TFO_USTVoranmeldungen01::FormShow()
{
    // The flag is cleared after filling, so only what happens from here on counts as a change.
    listeAnzeigen();
    geaendert_ = false;
}

void TFO_USTVoranmeldungen01::listeAnzeigen()
{
    fb::Query& q = dm_.IBOQueryUSTVoranmeldungen();
    // Resizing the grid and setting the current cell both emit currentCellChanged. Without this
    // flag the handler would move the query and mark a change during a mere redraw.
    fuellen_ = true;
    const int aktuell = q.recNo();
    const int zeitraum = q.fieldIndex(QStringLiteral("TIMESLICE"));
    const int betrag = q.fieldIndex(QStringLiteral("V_83"));
    const QString format = betragsformat();
    // An inactive query gives an empty grid, which also makes zustand() disable opening and
    // deleting.
    cxGridUSTVoranmeldungen->setRowCount(q.active() ? q.rowCount() : 0);
    for (int z = 0; z < cxGridUSTVoranmeldungen->rowCount(); ++z) {
        cxGridUSTVoranmeldungen->setItem(z, 0, new QTableWidgetItem(q.text(z, zeitraum)));
        // A NULL advance payment leaves the cell blank, which keeps it distinct from an amount of
        // zero.
        auto* wert = new QTableWidgetItem(
            q.isNull(z, betrag) ? QString() : rtl::FormatFloat(format, q.value(z, betrag).toDouble()));
        wert->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        cxGridUSTVoranmeldungen->setItem(z, 1, wert);
    }
    // Restores the selection from the query's position read above. A position outside the grid, as
    // with an empty list, selects nothing.
    if (aktuell >= 0 && aktuell < cxGridUSTVoranmeldungen->rowCount())
        cxGridUSTVoranmeldungen->setCurrentCell(aktuell, 0);
    fuellen_ = false;
    zustand();
}

void TFO_USTVoranmeldungen01::zustand()
{
    const bool zeilen = cxGridUSTVoranmeldungen->rowCount() > 0;
    ActionAusfuehren->setEnabled(zeilen);
    ActionLoeschen->setEnabled(zeilen);
}

void TFO_USTVoranmeldungen01::ActionNeuExecute()
{
    // A cancelled period dialog returns 0 and leaves the list untouched.
    const int code = uFO_USTVoranmeldungszeitraumDM::Anzeigen(&dm_.IB_TransactionUSTVoranmeldungen());
    if (code <= 0)
        return;
    try {
        if (dm_.NeueVoranmeldungHinzufuegen(code))
            geaendert_ = true;
    } catch (const std::exception& e) {
        MeldungAnzeigen(QString::fromStdString(e.what()));
    }
    // Runs after a failure too, so the grid shows the state the query is in once the message is
    // closed.
    listeAnzeigen();
}

void TFO_USTVoranmeldungen01::ActionAusfuehrenExecute()
{
    if (cxGridUSTVoranmeldungen->rowCount() == 0)
        return;
    // Stays 0 when Ausfuehren() throws, so an error leaves the window open. Only a result of 2
    // closes it, passed on to the caller as kErgebnisOnlineUpdate (20).
    int ergebnis = 0;
    try {
        ergebnis = dm_.Ausfuehren();
    } catch (const std::exception& e) {
        MeldungAnzeigen(QString::fromStdString(e.what()));
    }
    listeAnzeigen();
    if (ergebnis == 2)
        setModalResult(kErgebnisOnlineUpdate);
}

void TFO_USTVoranmeldungen01::ActionLoeschenExecute()
{
    try {
        if (dm_.VoranmeldungLoeschen())
            geaendert_ = true;
    } catch (const std::exception& e) {
        MeldungAnzeigen(QString::fromStdString(e.what()));
    }
    // Redrawing also updates the actions: once the last row is gone, opening and deleting are
    // disabled.
    listeAnzeigen();
}

void TFO_USTVoranmeldungen01::reject()
{
    // Yes closes with mrOk, No leaves the switch and rejects below, and any other answer returns
    // with the window still open. Without changes the window is rejected at once.
    if (geaendert_) {
        switch (MeldungDatensatzGeaendert(this)) {
        case ui::Yes:
            setModalResult(mrOk);
            return;
        case ui::No:
            break;
        default:
            return; // stays open
        }
    }
    ui::DialogBase::reject();
}

// --- the period dialog ---------------------------------------------------------------------------

TFO_USTVoranmeldungszeitraum01::TFO_USTVoranmeldungszeitraum01(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FO_USTVoranmeldungszeitraum01"));
    setWindowTitle(QStringLiteral("Voranmeldungszeitraum"));
    QWidget* client = clientArea();
    QVBoxLayout* spalte = FibuKopfSpalte(client,
        QStringLiteral("Geben Sie hier den Zeitraum an, für den die Umsatzsteuer-Voranmeldung "
                       "erstellt werden soll."),
        true);
    auto* gitter = new QGridLayout;
    spalte->addLayout(gitter);
    auto* gruppe = new QButtonGroup(this);
    // The code serves as button id, array position plus one and grid place. Code 6 gives row 5 % 4
    // = 1 and column 5 / 4 = 1; code 14, the second quarter, gives row 14 - 13 = 1 in column 3.
    for (int code = 1; code <= 16; ++code) {
        // The last two characters of the heading built with 0 are dropped, leaving the bare period
        // name. chopped() requires a text of at least two characters.
        const QString text = TFO_USTVoranmeldungenDM::ZeitraumUeberschriftErmitteln(code, 0).chopped(2);
        auto* r = new QRadioButton(text, client);
        r->setObjectName(QStringLiteral("RadioButton%1").arg(code, 2, 10, QLatin1Char('0')));
        gruppe->addButton(r, code);
        // months in three columns of four, the quarters in a fourth column
        if (code <= 12)
            gitter->addWidget(r, (code - 1) % 4, (code - 1) / 4);
        else
            gitter->addWidget(r, code - 13, 3);
        RadioButtons[size_t(code - 1)] = r;
    }
    // Checked before the signals are connected, so code_ relies on its initial value 1, which must
    // match this first button.
    RadioButtons[0]->setChecked(true);
    connect(gruppe, &QButtonGroup::idClicked, this, [this](int code) { code_ = code; });
    // Unlike idClicked, this also reports a button checked by code. Changing from 3 to 7 sends a
    // signal for each button; the test on an drops the one for 3, so code_ becomes 7 whichever
    // comes first.
    connect(gruppe, &QButtonGroup::idToggled, this, [this](int code, bool an) {
        if (an)
            code_ = code;
    });
    spalte->addStretch(1);
    std::tie(ActionOK, ActionAbbrechen) = FibuFussOkAbbrechen(
        *this, QStringLiteral("ActionOK"), QStringLiteral("OK"), [this] { setModalResult(mrOk); },
        [this] {
            // Cancelling has already been decided here, so reject() must not ask again.
            abbrechen_ = true;
            setModalResult(mrCancel);
        });
    resize(480, 260);
}

void TFO_USTVoranmeldungszeitraum01::reject()
{
    // The callback can accept without a check because a period is selected from the start.
    if (!abbrechen_ && !FibuSchliessenOhneSpeichern(this, [this] { setModalResult(mrOk); }))
        return;
    ui::DialogBase::reject();
}

namespace uFO_USTVoranmeldungszeitraumDM {

int Anzeigen(fb::Transaction* transaktion)
{
    (void)transaktion; // the dialog touches no data
    TFO_USTVoranmeldungszeitraum01 dialog;
    // 0 cannot be mistaken for a choice, since the codes start at 1; ActionNeuExecute() relies on
    // this to detect a cancel.
    return ui::execModal(dialog) == ui::DialogBase::mrOk ? dialog.Code() : 0;
}

} // namespace uFO_USTVoranmeldungszeitraumDM
