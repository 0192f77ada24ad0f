/*
 * Edits delivery conditions through one live query that feeds both the list and the bound fields
 * beside it. Rows are posted one at a time into the main transaction, with beforePost refusing a
 * row without a name. FormCloseQuery then decides over all of them at once by commit or rollback.
 * Oeffnen must run before the dialog is shown, since the constructor only prepares the query. The
 * flags geschrieben_ and beendet_ carry what happened from the posts to the closing.
 */
#include "velmaro/partners/uFormStammdatenLieferbedingungen.h"

#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/ChangeWatch.h"
#include "platform/ui/core/CommandTable.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/FieldLink.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridView.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/partners/uStammdatenEditoren.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>

TFormStammdatenLieferbedingungen::TFormStammdatenLieferbedingungen(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormStammdatenLieferbedingungen"));
    setWindowTitle(QStringLiteral("Parvelin - Stammdaten Lieferbedingungen"));
    IBOQuerySUP_DELCONDITIONS = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain);
    // Row 0 stands for "no condition" and is left out, so it can be neither edited nor deleted
    // here. Deleting a condition sets its references to this 0.
    IBOQuerySUP_DELCONDITIONS->setSql(
        QStringLiteral("select * from SUP_DELCONDITIONS where ID > 0 order by LABEL collate DE_DE"));
    IBOQuerySUP_DELCONDITIONS->setRequestLive(true);
    IBOQuerySUP_DELCONDITIONS->setGeneratorLinks({ QStringLiteral("ID=SUP_DCOND_PRIMARYKEY") });
    // The hook uses DBEditName, which is created further down. That works because it runs only
    // when a row is posted. Throwing stops the post, and the focus is set beforehand because
    // nothing after the throw is reached.
    IBOQuerySUP_DELCONDITIONS->beforePost = [this](fb::Query& q) {
        AenderungsStempelSetzen(q);
        if (q.fieldByName(QStringLiteral("LABEL")).asString().isEmpty()) {
            DBEditName->setFocus();
            throw TSpeichernAbgelehnt({ ui::Icon::Error, QStringLiteral("Fehlende Eingaben..."),
                QStringLiteral("Sie müssen den Namen der Lieferbedingung eingeben!"), ui::buttons(ui::Ok) });
        }
    };
    // After a post the query is no longer in edit or insert state, so its state alone would not
    // tell FormCloseQuery that there is uncommitted work.
    IBOQuerySUP_DELCONDITIONS->afterPost = [this](fb::Query&) { geschrieben_ = true; };
    DataSourceSUP_DELCONDITIONS = new ui::DataSource(*IBOQuerySUP_DELCONDITIONS, this);
    ui::DataSource* ds = DataSourceSUP_DELCONDITIONS;

    QWidget* client = clientArea();
    client->setMinimumSize(600, 400);
    auto* grid = ui::make<ui::DataGrid>(client, QStringLiteral("Grid"));
    grid->setGeometry(6, 6, 220, 388);
    GridView = grid->addView(QStringLiteral("GridDBTableView"));
    GridView->setDataSource(ds);
    ui::GridColumn name;
    name.field = QStringLiteral("LABEL");
    name.caption = QStringLiteral("Lieferbedingungen");
    name.width = 200;
    GridView->setColumns({ name });
    GridView->setSelectionBehavior(QAbstractItemView::SelectRows);
    EditorRasterGestalten(*GridView);
    GridView->installEventFilter(this);

    auto beschriftung = [client](const QString& text, int y) {
        auto* l = new QLabel(text, client);
        l->setGeometry(236, y, 356, 18);
    };
    beschriftung(QStringLiteral("Name der Lieferbedingung:"), 6);
    DBEditName = ui::make<QLineEdit>(client, QStringLiteral("DBEditName"));
    DBEditName->setGeometry(236, 24, 356, 22);
    ui::bind(DBEditName, ds, QStringLiteral("LABEL"));
    // Puts the caption at y and the 84 high text field 18 below it. For y = 54 the field covers 72
    // to 156, which leaves 4 pixels before the next caption at 160.
    auto memo = [&](const QString& text, const QString& objekt, const char* spalte, int y) {
        beschriftung(text, y);
        auto* m = ui::make<QPlainTextEdit>(client, objekt);
        m->setGeometry(236, y + 18, 356, 84);
        ui::bind(m, ds, QString::fromLatin1(spalte));
        return m;
    };
    DBMemoAngebot = memo(QStringLiteral("Text auf Angeboten:"), QStringLiteral("DBMemoAngebot"), "TEXT_OFFER", 54);
    DBMemoAuftrag
        = memo(QStringLiteral("Text auf Auftragsbestätigungen:"), QStringLiteral("DBMemoAuftrag"), "TEXT_ORDER", 160);
    DBMemoLieferschein
        = memo(QStringLiteral("Text auf Lieferscheinen:"), QStringLiteral("DBMemoLieferschein"), "TEXT_DELIVERY", 266);

    using F = TFormStammdatenLieferbedingungen;
    // Cancel and OK only set the modal result. Saving, asking and discarding happen in
    // FormCloseQuery, so closing by another way passes the same checks.
    static constexpr ui::Command<F> kBefehle[] = {
        { &F::ActionNeu, "ActionNeu", "Neu", Qt::Key_F2, [](F& f) { f.ActionNeuExecute(); } },
        { &F::ActionLoeschen, "ActionLoeschen", "Löschen", Qt::Key_F3, [](F& f) { f.ActionLoeschenExecute(); } },
        { &F::ActionAbbrechen, "ActionAbbrechen", "Abbrechen", Qt::Key_F12, [](F& f) { f.setModalResult(mrCancel); } },
        { &F::ActionOK, "ActionOK", "OK", Qt::Key_F11, [](F& f) { f.setModalResult(mrOk); } },
    };
    ui::addCommands(actions(), *this, kBefehle);
    ActionLoeschen->setEnabled(false);
    ActionNeu->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    ActionLoeschen->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    ActionOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ActionAbbrechen->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    EditorFussGestalten(*this);
    addFooterButton(ActionNeu, QStringLiteral("RzBitBtnNeu"));
    addFooterButton(ActionLoeschen, QStringLiteral("RzBitBtnLoeschen"));
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);

    // Moving to another row, changing a field and reading the data again can each change whether
    // the current row has a name, so all three update the delete action.
    connect(ds, &ui::DataSource::scrolled, this, [this] { enablen(); });
    connect(ds, &ui::DataSource::fieldChanged, this, [this] { enablen(); });
    connect(ds, &ui::DataSource::refreshed, this, [this] { enablen(); });
}

TFormStammdatenLieferbedingungen::~TFormStammdatenLieferbedingungen()
{
    // The data source is a child of the form and is deleted by the base class, after the member
    // query has already been destroyed. It therefore has to let go of the query here.
    DataSourceSUP_DELCONDITIONS->clearDataSet();
}

void TFormStammdatenLieferbedingungen::Oeffnen()
{
    IBOQuerySUP_DELCONDITIONS->open();
    enablen();
}

void TFormStammdatenLieferbedingungen::enablen()
{
    fb::Query& q = *IBOQuerySUP_DELCONDITIONS;
    // An appended row counts as a row even while recNo is negative. Without a row the name field
    // is not read at all, thanks to the short-circuit in the next line.
    const bool zeile = q.active() && (q.recNo() >= 0 || q.state() == fb::DataSetState::Insert);
    ActionLoeschen->setEnabled(zeile && !q.fieldByName(QStringLiteral("LABEL")).asString().isEmpty());
}

void TFormStammdatenLieferbedingungen::ActionNeuExecute()
{
    // The current row is saved first. If it is refused, for instance for lack of a name, no
    // further row is appended and the user stays on the refused one.
    if (!ZeileSpeichern(*IBOQuerySUP_DELCONDITIONS))
        return;
    IBOQuerySUP_DELCONDITIONS->append();
    DBEditName->setFocus();
}

void TFormStammdatenLieferbedingungen::ActionLoeschenExecute()
{
    // The Delete key reaches this method through eventFilter without a look at the action's
    // enabled state, so the case of an empty list has to be caught here.
    if (IBOQuerySUP_DELCONDITIONS->recNo() < 0 && IBOQuerySUP_DELCONDITIONS->state() == fb::DataSetState::Browse)
        return;
    if (!FrageJaNein(QStringLiteral("Löschbestätigung..."),
            QStringLiteral("Möchten Sie die aktuelle Lieferbedingung wirklich löschen?\r\n\r\nACHTUNG: Bei allen "
                           "Angeboten, Aufträgen und Lieferscheinen, die diese Lieferbedingung verwenden, wird die "
                           "Lieferbedingung auf \"(keine Angabe)\" zurückgesetzt!")))
        return;
    AktuellesLoeschen();
    GridView->setFocus();
}

int TFormStammdatenLieferbedingungen::AktuellesLoeschen()
{
    fb::Query& q = *IBOQuerySUP_DELCONDITIONS;
    // Pending changes are posted before deleting, which also runs the name check. The result is
    // 255 as well when that save is refused or there is no current row.
    if (!ZeileSpeichern(q) || q.recNo() < 0)
        return 255;
    const int id = q.fieldByName(QStringLiteral("ID")).asInteger();
    try {
        // The updates detach customers, orders, deliveries and the stored option from the
        // condition before its number disappears. The option holds its value as text, so it is
        // compared with :IDTEXT and reset to '0' in quotes, while the other columns are compared
        // with the numeric :ID.
        ZeileMitVerweisenLoeschen(nullptr, QStringLiteral("SUP_DELCONDITIONS"), id,
            { QStringLiteral("update BAS_CUSTOMERS set DELCONDITIONS = 0 where DELCONDITIONS = :ID"),
                QStringLiteral("update MOV_ORDERS set DELCONDITION = 0 where DELCONDITION = :ID"),
                QStringLiteral("update MOV_DELIVERIES set DELCONDITION = 0 where DELCONDITION = :ID"),
                QStringLiteral(
                    "update SYS_OPTIONS set OPTIONVALUE = '0' where (ID = 6) and (OPTIONVALUE = :IDTEXT)") });
        q.refresh();
    } catch (const std::exception& e) {
        FehlerZeigen(QStringLiteral("Fehler beim Löschen..."), QString::fromUtf8(e.what()));
        return 255;
    }
    enablen();
    return 1;
}

void TFormStammdatenLieferbedingungen::FormCloseQuery(int result, bool& canClose)
{
    // Once the transaction has been ended, a second close query must not commit or roll back
    // again.
    if (beendet_)
        return;
    fb::Query& q = *IBOQuerySUP_DELCONDITIONS;
    fb::Transaction& haupt = DataModuleMain->IB_TransactionMain();
    // Text still waiting in a bound field is written to the query first. This has to come before
    // the state is read below, or the last input would count neither as a change nor as part of
    // the saved row.
    for (QWidget* w : findChildren<QWidget*>())
        if (auto* link = ui::FieldLink::of(w); link && link->pending())
            link->write();
    bool speichern = result == mrOk;
    const bool offen = q.state() == fb::DataSetState::Edit || q.state() == fb::DataSetState::Insert;
    if (!speichern) {
        // the row being edited and the rows saved meanwhile are kept only on the answer Yes
        const ui::CloseChoice wahl = ui::closeChoice(offen || geschrieben_);
        if (wahl == ui::CloseChoice::Stay) {
            canClose = false;
            return;
        }
        speichern = wahl == ui::CloseChoice::Save;
    }
    if (speichern) {
        // A refused row keeps the dialog open, and nothing is committed until it has been
        // corrected or discarded.
        if (!ZeileSpeichern(q)) {
            canClose = false;
            return;
        }
        // This ends the connection's main transaction, so it also covers any other work pending
        // there. The same holds for the rollback below.
        if (haupt.started())
            haupt.commit();
    } else {
        // The row in edit is dropped first, so that the query holds no half-entered row when the
        // transaction goes back.
        q.cancel();
        if (haupt.started())
            haupt.rollback();
    }
    beendet_ = true;
}

bool TFormStammdatenLieferbedingungen::eventFilter(QObject* o, QEvent* e)
{
    // The filter sits on the list only, so Delete keeps its normal meaning in the text fields.
    if (o == GridView && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
        ActionLoeschenExecute();
        return true;
    }
    return ui::DialogBase::eventFilter(o, e);
}

namespace uFormStammdatenLieferbedingungen {
int Bearbeiten(int id)
{
    TFormStammdatenLieferbedingungen form;
    form.Oeffnen();
    ui::execModal(form);
    return id;
}
}
