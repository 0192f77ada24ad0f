/*
 * Lets the user tick positions of one order and print their routing sheets, their drawings or
 * both. The ticks live in the TMPSELECT column of the position table, not in the dialog: a change
 * in the grid is posted from a zero timer, and the print run and the bulk commands work on the
 * table. Actions that depend on the ticks therefore first post a pending edit, and those that
 * change the table past the query read the rows again. LaufzettelDrucken() is the entry: it checks
 * that no other user holds the order, then builds the form, calls Oeffnen() and runs it modally.
 * Ticks are cleared on opening and on closing.
 */
#include "velmaro/documents/routing/uFormLaufzettelDrucken.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/CommandTable.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/widgets/ActionButton.h"
#include "velmaro/articles/uFormArtikelZeichnungen.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/routing/uLaufzettel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QLabel* fett(QWidget* parent, const char* name)
{
    auto* l = ui::make<QLabel>(parent, QLatin1String(name));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

} // namespace

// Builds the widgets and the query but reads nothing yet; the order ID is bound and the rows are
// fetched in Oeffnen(). The transaction is kept by reference and has to outlive the form.
TFormLaufzettelDrucken::TFormLaufzettelDrucken(int auftragID, fb::Transaction& transaktion, QWidget* parent)
    : ui::DialogBase(parent)
    , auftragID_(auftragID)
    , transaktion_(transaktion)
{
    setObjectName(QStringLiteral("FormLaufzettelDrucken"));
    setWindowTitle(QStringLiteral("Ausdruck Laufzettel / Zeichnungen"));
    setFixedSize(559, 362);

    IBOQueryPositionen = std::make_unique<fb::Query>(transaktion.connection(), &transaktion);
    IBOQueryPositionen->setSql(QStringLiteral("select * from MOV_ORDERS_POSITIONS where ORDERID=:ID order by POSID"));
    // The rows must be editable, because a tick in the grid is written back through this query's
    // own edit and post.
    IBOQueryPositionen->setRequestLive(true);
    IBOQueryPositionen->setFetchWholeRows(true);
    DataSourcePositionen = new ui::DataSource(*IBOQueryPositionen, this);
    // a tick is saved at once, once the grid has handed the value over
    connect(DataSourcePositionen, &ui::DataSource::fieldChanged, this, [this](int feld) {
        // Only the tick column triggers saving. The flag keeps several changes before the next
        // pass of the event loop down to one timer.
        if (IBOQueryPositionen->fieldIndex(QStringLiteral("TMPSELECT")) == feld && !speichernGeplant_) {
            speichernGeplant_ = true;
            // Posting right here would change the state of the query while the grid is still
            // handing over its value. With the form as context, a timer still pending when the
            // form is destroyed does not fire.
            QTimer::singleShot(0, this, [this] { tickSpeichern(); });
        }
    });

    auto* haupt = new QVBoxLayout(clientArea());
    haupt->setContentsMargins(8, 8, 8, 8);
    auto* erklaerung = new QLabel(
        QStringLiteral("Wählen Sie bitte die Auftragspositionen aus, für die ein Laufzettel bzw. die Artikelzeichnung "
                       "ausgedruckt werden sollen. Sie können sowohl den Laufzettel als auch die Zeichnung einzeln "
                       "nachdrucken."),
        clientArea());
    erklaerung->setWordWrap(true);
    haupt->addWidget(erklaerung);
    auto* kopf = new QGridLayout;
    kopf->addWidget(new QLabel(QStringLiteral("Auftrag Nr.:"), clientArea()), 0, 0);
    LabelAuftragNr = fett(clientArea(), "LabelAuftragNr");
    kopf->addWidget(LabelAuftragNr, 0, 1);
    kopf->addWidget(new QLabel(QStringLiteral("Kunde:"), clientArea()), 1, 0);
    LabelKunde = fett(clientArea(), "LabelKunde");
    kopf->addWidget(LabelKunde, 1, 1);
    kopf->setColumnStretch(1, 1);
    haupt->addLayout(kopf);

    cxGrid = ui::make<ui::DataGrid>(clientArea(), QStringLiteral("cxGrid"));
    cxGridView = cxGrid->addView(QStringLiteral("cxGridView"));
    cxGridView->setDataSource(DataSourcePositionen);
    ui::GridColumn auswahl = ui::gridColumn("TMPSELECT", QStringLiteral(" "), 24);
    auswahl.editor = ui::EditorKind::Check;
    auswahl.readOnly = false;
    ui::GridColumn anzahl = ui::gridColumn("AMOUNT", QStringLiteral("Anzahl"), 60);
    anzahl.alignment = Qt::AlignRight | Qt::AlignVCenter;
    anzahl.displayFormat = QStringLiteral("#,##0.##");
    cxGridView->setColumns({ auswahl, ui::gridColumn("POSID", QStringLiteral("Pos."), 36), anzahl,
        ui::gridColumn("ARTNO", QStringLiteral("Artikel-Nr."), 100),
        ui::gridColumn("ARTDESCR", QStringLiteral("Artikelbezeichnung"), 280) });
    cxGridView->setEditable(true);
    // the position number on grey
    cxGridView->onCellStyle = [](int, QStyleOptionViewItem& o) {
        // Column 1 is POSID in the list given to setColumns() above; the number has to follow if
        // the columns are rearranged.
        if (o.index.column() != 1)
            return;
        const QColor grau(0xD8, 0xD8, 0xD8);
        o.backgroundBrush = grau;
    };
    haupt->addWidget(cxGrid, 1);

    using F = TFormLaufzettelDrucken;
    static constexpr ui::Command<F> kBefehle[] = {
        { &F::ActionAlleAuswaehlen, "ActionAlleAuswaehlen", "Alle auswählen", 0, [](F& f) { f.AlleMarkieren(true); } },
        { &F::ActionAlleAbwaehlen, "ActionAlleAbwaehlen", "Alle abwählen", 0, [](F& f) { f.AlleMarkieren(false); } },
        { &F::ActionNurLaufzettel, "ActionNurLaufzettel", "Nur Laufzettel drucken", 0,
            [](F& f) { f.Drucken(true, false); } },
        { &F::ActionNurZeichnung, "ActionNurZeichnung", "Nur Zeichnung drucken", 0,
            [](F& f) { f.Drucken(false, true); } },
        { &F::ActionBeides, "ActionBeides", "Beides drucken", 0, [](F& f) { f.Drucken(true, true); } },
        { &F::ActionZeichnungScannen, "ActionZeichnungScannen", "Zeichnung scannen...", 0,
            [](F& f) { f.ZeichnungScannen(); } },
        { &F::ActionSchliessen, "ActionSchliessen", "&Schließen", Qt::Key_F12,
            [](F& f) { f.setModalResult(mrCancel); } },
    };
    // Creates the actions and stores them in the members named in the table, so it has to come
    // before the buttons below, which take those pointers.
    ui::addCommands(actions(), *this, kBefehle);

    auto* auswahlZeile = new QHBoxLayout;
    auswahlZeile->addWidget(new ui::ActionButton(ActionAlleAuswaehlen, clientArea()));
    auswahlZeile->addWidget(new ui::ActionButton(ActionAlleAbwaehlen, clientArea()));
    auswahlZeile->addStretch();
    auswahlZeile->addWidget(new ui::ActionButton(ActionZeichnungScannen, clientArea()));
    haupt->addLayout(auswahlZeile);
    addFooterButton(ActionNurLaufzettel, QStringLiteral("RzBitBtnNurLaufzettel"));
    addFooterButton(ActionNurZeichnung, QStringLiteral("RzBitBtnNurZeichnung"));
    addFooterButton(ActionBeides, QStringLiteral("RzBitBtnBeides"), true);
    addFooterButton(ActionSchliessen, QStringLiteral("RzBitBtnSchliessen"));
    setSizeGripEnabled(false);
}

TFormLaufzettelDrucken::~TFormLaufzettelDrucken() = default;

// Fills the header labels and loads the positions; called once after construction and before the
// form is shown. An order without a header is no error here: the labels show placeholders and the
// dialog still opens.
void TFormLaufzettelDrucken::Oeffnen()
{
    fb::Cursor kopf(transaktion_.connection(), &transaktion_);
    kopf.setSql(QStringLiteral("select ID, ORDERNO, NAME1, CUSTORDERNO from MOV_ORDERS where ID=:ID"));
    kopf.paramByName(QStringLiteral("ID")).setInteger(auftragID_);
    kopf.open();
    if (kopf.eof()) {
        LabelAuftragNr->setText(QStringLiteral("(fehlt)"));
        LabelKunde->setText(QStringLiteral("(nicht bekannt)"));
    } else {
        LabelAuftragNr->setText(kopf.fieldByName(QStringLiteral("ORDERNO")).asString());
        const fb::Field name = kopf.fieldByName(QStringLiteral("NAME1"));
        // A null name, an empty one and one of blanks alone all end as an empty string and so get
        // the same placeholder.
        const QString kunde = name.isNull() ? QString() : name.asString().trimmed();
        LabelKunde->setText(kunde.isEmpty() ? QStringLiteral("(nicht bekannt)") : kunde);
    }
    kopf.close();
    // ticks an earlier run left behind (a crash, another workstation) are not printed again
    AuswahlAufheben(transaktion_, auftragID_);
    // Opened only after the ticks are cleared, so the rows are read without them.
    IBOQueryPositionen->paramByName(QStringLiteral("ID")).setInteger(auftragID_);
    IBOQueryPositionen->open();
}

void TFormLaufzettelDrucken::tickSpeichern()
{
    // Reset before posting, so that a later tick can schedule its own save even if post() throws.
    // The actions also call this method directly; the timer that fires afterwards then finds no
    // open edit and does nothing.
    speichernGeplant_ = false;
    if (IBOQueryPositionen->state() == fb::DataSetState::Edit)
        IBOQueryPositionen->post();
}

// Needed after the table was changed past the query. An edit still open is dropped, since its old
// values must not be written over the new ones; then the rows are read again and the cursor goes
// back to its former row number, which still fits because the order by POSID is unchanged.
void TFormLaufzettelDrucken::neuLesen()
{
    if (IBOQueryPositionen->state() == fb::DataSetState::Edit)
        IBOQueryPositionen->cancel();
    const int zeile = IBOQueryPositionen->recNo();
    IBOQueryPositionen->refresh();
    if (zeile > 0)
        IBOQueryPositionen->moveTo(zeile);
}

void TFormLaufzettelDrucken::AlleMarkieren(bool markiert)
{
    // A tick still in edit is written first, so it cannot be posted over the bulk update later.
    tickSpeichern();
    fb::Statement s(transaktion_.connection(), &transaktion_);
    s.setSql(
        QStringLiteral("update MOV_ORDERS_POSITIONS set TMPSELECT=%1 where ORDERID=:ORDERID").arg(markiert ? 1 : 0));
    s.paramByName(QStringLiteral("ORDERID")).setInteger(auftragID_);
    s.execute();
    // The update reaches its commit point before the rows are read again.
    transaktion_.autoCommitPoint();
    neuLesen();
}

void TFormLaufzettelDrucken::Drucken(bool laufzettel, bool zeichnungen)
{
    // The print run gets only the order ID and finds the positions by their saved ticks, so a tick
    // made just before the click has to be in the table. The run clears the ticks when it ends,
    // hence the reading again afterwards.
    tickSpeichern();
    ProduktionsdatenDrucken(auftragID_, laufzettel, zeichnungen, transaktion_);
    neuLesen();
}

// Works on the current row of the grid, not on the ticked ones. With no rows, or with a position
// whose ARTID is null or 0, it does nothing and shows no message.
void TFormLaufzettelDrucken::ZeichnungScannen()
{
    tickSpeichern();
    if (!IBOQueryPositionen->active() || IBOQueryPositionen->eof())
        return;
    const fb::Field artikel = IBOQueryPositionen->fieldByName(QStringLiteral("ARTID"));
    if (artikel.isNull() || artikel.asInteger() <= 0)
        return;
    uFormArtikelZeichnungen::Bearbeiten(artikel.asInteger(), &transaktion_);
}

void TFormLaufzettelDrucken::FormClose(int result)
{
    (void)result;
    // Post before clearing: in the reverse order the pending edit would put its tick back into the
    // table. The result does not matter, as the ticks go however the dialog is closed.
    tickSpeichern();
    AuswahlAufheben(transaktion_, auftragID_);
}

void LaufzettelDrucken(int auftragID, fb::Transaction& transaktion)
{
    // Without the data module the check is left out and the dialog opens directly.
    if (DataModuleVorgaenge) {
        // the probe runs in a short transaction of its own that does not wait for locks: the
        // caller's (the main transaction) would wait for the other user instead of telling
        fb::Transaction probe(transaktion.connection());
        probe.setIsolation(fb::Isolation::Concurrency);
        probe.setLockWait(false);
        const bool belegt = DataModuleVorgaenge->AuftragDatenSatzInBearbeitung(auftragID, &probe, false);
        // Ended before the message or the dialog appears, so the probe holds nothing while the
        // user takes time to react.
        if (probe.started())
            probe.rollback();
        if (belegt) {
            ui::showMessage({ ui::Icon::None, QString(),
                QStringLiteral("Dieser Vorgang wird derzeit von einem anderen Benutzer bearbeitet!") });
            return;
        }
    }
    std::unique_ptr<TFormLaufzettelDrucken> form;
    {
        // The block ends the wait cursor before execModal(), so it shows only while the form is
        // built and loaded.
        const ui::WaitCursor sanduhr;
        form = std::make_unique<TFormLaufzettelDrucken>(auftragID, transaktion);
        form->Oeffnen();
    }
    ui::execModal(*form);
    // The query is closed explicitly while the form and the caller's transaction both still exist.
    form->IBOQueryPositionen->close();
}
