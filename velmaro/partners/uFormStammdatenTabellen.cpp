/*
 * Runs one dialog class for eleven small lookup tables, which differ only in their entry in
 * kMitglieder. The Bearbeiten functions go through ausfuehren, which builds the form, opens and
 * positions it, shows it and picks the id to return. Edits in the grid are checked by vorSpeichern
 * before each post, and NachSpeichern removes rows left without a name afterwards, from a timer or
 * directly through zeileBeenden. There is no way to discard: closing saves the open row and
 * commits the main transaction, while a transaction handed in by the caller is not ended by
 * FormCloseQuery.
 */
#include "velmaro/partners/uFormStammdatenTabellen.h"

#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridHeader.h"
#include "platform/ui/grid/GridView.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/partners/uStammdatenEditoren.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

// Describes one lookup table. The entries of kMitglieder are filled by position, so a new field
// belongs at the end, or all of them must be adjusted. Tabelle, NameSpalte and Generator are
// pasted into SQL text or link definitions and must be plain identifiers. DoppeltMeldung and
// ZweiteSpalte also act as switches: null turns the duplicate check or the second column off.
struct TStammdatenBeschreibung
{
    TStammdatenTabelle Art;
    const char* Form;
    const char* Caption;
    const char* Tabelle;
    const char* Generator;
    const char* NameSpalte;
    const char* NameTitel;
    const char* ZweiteSpalte = nullptr; // machines: the cost rate; countries: the code
    const char* ZweiterTitel = nullptr;
    bool AlleZeilen = false; // titles and salutations show row 0 too
    const char* DoppeltMeldung = nullptr; // price lists and properties: trimmed, checked upper-cased
    bool OhneEnter = false; // New only focuses the grid
    const char* Frage = "";
    QStringList Ruecksetzungen {};
};

namespace {

const QString kAchtung = QStringLiteral("\r\n\r\nACHTUNG: ");

// The entries are found by Art, so their order matters only for the first one, which is the
// fallback. Each statement in Ruecksetzungen sets a reference to 0 and takes the deleted row's id
// as :ID. Deleting unit 7, for example, first turns UNITCODE 7 into 0 in the articles.
const TStammdatenBeschreibung kMitglieder[] = {
    { TStammdatenTabelle::Kundenkategorien, "FormStammdatenKundenkategorien", "Stammdaten Kundenkategorien",
        "SUP_CUSTCATEGORIES", "SUP_CUSTC_PRIMARYKEY", "LABEL", "Kundenkategorien", nullptr, nullptr, false, nullptr,
        false,
        "Möchten Sie die aktuelle Kundenkategorie wirklich löschen?\r\n\r\nACHTUNG: Bei allen Kunden, die dieser "
        "Kundenkategorie angehören, wird die Kundenkategorie auf \"(keine Zuordnung)\" zurückgesetzt!",
        { QStringLiteral("update BAS_CUSTOMERS set CUSTCATEGORY = 0 where CUSTCATEGORY = :ID") } },
    { TStammdatenTabelle::Preislisten, "FormStammdatenPreislisten", "Stammdaten Preislisten", "SUP_RATELISTS",
        "SUP_RATELISTS_PRIMARYKEY", "RATELIST", "Bezeichnung", nullptr, nullptr, false,
        "Diese Preisliste exisitert bereits!", false,
        "Möchten Sie die aktuelle Preisliste wirklich löschen?\r\n\r\nACHTUNG: Alle enthaltenen Preise dieser "
        "Preisliste werden gelöscht und zugeordnete Kunden werden der Standard-Preisliste zugeordnet!",
        {} },
    { TStammdatenTabelle::Artikelkategorien, "FormStammdatenArtikelkategorien", "Stammdaten Artikelkategorien",
        "SUP_ARTCATEGORIES", "SUP_ARTC_PRIMARYKEY", "LABEL", "Artikelkategorien", nullptr, nullptr, false, nullptr,
        false,
        "Möchten Sie die aktuelle Artikelkategorie wirklich löschen?\r\n\r\nACHTUNG: Bei allen Artikeln, die dieser "
        "Artikelkategorie angehören, wird die Kategorie auf \"(keine Zuordnung)\" zurückgesetzt!",
        { QStringLiteral("update BAS_ARTICLES set ARTCATEGORY = 0 where ARTCATEGORY = :ID") } },
    { TStammdatenTabelle::Maschinen, "FormStammdatenMaschinen", "Stammdaten Maschinen", "SUP_MACHINES",
        "SUP_MACH_PRIMARYKEY", "LABEL", "Maschinen", "COSTSPERHOUR", "Kostensatz pro Stunde", false, nullptr, true,
        "Möchten Sie die aktuelle Maschine wirklich löschen?\r\n\r\nACHTUNG: Bei allen Artikeln, die diese Maschine in "
        "den Produktionsvorgängen verwenden,\r\nwird die Maschine auf \"(k.A.)\" zurückgesetzt!",
        { QStringLiteral("update BAS_ARTICLES_PRODUCTION set MACHINE = 0 where MACHINE = :ID") } },
    { TStammdatenTabelle::ArtikelEigenschaften, "FormStammdatenArtikelEigenschaften", "Stammdaten Artikelmerkmale",
        "SUP_ARTICLES_PROPERTIES", "SUP_ART_PROPS_PRIMARYKEY", "LABEL", "Artikelmerkmal", nullptr, nullptr, false,
        "Dieses Merkmal exisitert bereits!", false, "Möchten Sie das aktuelle Artikelmerkmal wirklich löschen?", {} },
    { TStammdatenTabelle::Produktionsvorgaenge, "FormStammdatenProduktionsvorgaenge", "Stammdaten Produktionsvorgänge",
        "SUP_PRODSTEPS", "SUP_PRST_PRIMARYKEY", "LABEL", "Produktionsvorgänge", nullptr, nullptr, false, nullptr, true,
        "Möchten Sie den aktuellen Produktionsvorgang wirklich löschen?\r\n\r\nACHTUNG: Bei allen Artikeln, bei denen "
        "dieser Produktionsvorgang anfällt,\r\nwird der Produktionsvorgang auf \"(k.A.)\" zurückgesetzt!",
        { QStringLiteral("update BAS_ARTICLES_PRODUCTION set PRODSTEP = 0 where PRODSTEP = :ID") } },
    { TStammdatenTabelle::Auftragsarten, "FormStammdatenAuftragsarten", "Stammdaten Auftragsarten",
        "SUP_ORDERCATEGORIES", "SUP_ORDC_PRIMARYKEY", "LABEL", "Bezeichnung", nullptr, nullptr, false, nullptr, false,
        "Möchten Sie die aktuelle Auftragsart wirklich löschen?\r\n\r\nACHTUNG: Bei allen Angeboten/Aufträgen, die "
        "dieser Auftragsart angehören, wird die Kategorie auf \"(keine Zuordnung)\" zurückgesetzt!",
        { QStringLiteral("update MOV_ORDERS set ORDERCATEGORY = 0 where ORDERCATEGORY = :ID") } },
    { TStammdatenTabelle::Titel, "FormStammdatenTitel", "Stammdaten Titel", "SUP_TITLES", "SUP_TITL_PRIMARYKEY",
        "LABEL", "Titel", nullptr, nullptr, true, nullptr, false, "Möchten Sie diesen Titel wirklich löschen?", {} },
    { TStammdatenTabelle::Einheiten, "FormStammdatenEinheiten", "Stammdaten Einheiten", "SUP_ARTICLES_UNITS",
        "SUP_ARTUN_PRIMARYKEY", "LABEL", "Einheiten", nullptr, nullptr, false, nullptr, false,
        "Möchten Sie die aktuelle Einheit wirklich löschen?\r\n\r\nACHTUNG: Bei allen Artikeln, die diese Einheit "
        "verwenden, wird die Einheit auf \"Stk.\" gesetzt!",
        { QStringLiteral("update BAS_ARTICLES set UNITCODE = 0 where UNITCODE = :ID") } },
    { TStammdatenTabelle::Anreden, "FormStammdatenAnreden", "Stammdaten Anreden", "SUP_ADDRESSES",
        "SUP_ADDR_PRIMARYKEY", "LABEL", "Anreden", nullptr, nullptr, true, nullptr, false,
        "Möchten Sie diese Anrede wirklich löschen?", {} },
    { TStammdatenTabelle::Laender, "FormStammdatenLaender", "Stammdaten Länder", "SUP_COUNTRIES", "SUP_CNTR_PRIMARYKEY",
        "COUNTRY", "Land", "CODE", "Kürzel", false, nullptr, false, "Möchten Sie das aktuelle Land wirklich löschen?",
        {} },
};

// Returns a reference into the static table, so the form can keep a pointer to it for its whole
// life. A kind without an entry gets the first one.
const TStammdatenBeschreibung& beschreibung(TStammdatenTabelle art)
{
    for (const auto& b : kMitglieder)
        if (b.Art == art)
            return b;
    return kMitglieder[0];
}

// The descriptors are narrow strings with umlauts, so they must be read as UTF-8.
QString S(const char* s)
{
    return QString::fromUtf8(s);
}

// Tells keys that enter text from keys that only move or switch. Whatever is not listed counts as
// typing, so Space and Backspace do too, while F1 to F12 are excluded by range. Delete is listed
// although eventFilter handles it before asking here.
bool istTippTaste(int key)
{
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Pause:
    case Qt::Key_CapsLock:
    case Qt::Key_Escape:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Insert:
    case Qt::Key_Delete:
    case Qt::Key_Meta:
    case Qt::Key_Menu:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return false;
    default:
        return !(key >= Qt::Key_F1 && key <= Qt::Key_F12);
    }
}

} // namespace

TFormStammdatenTabelle::TFormStammdatenTabelle(TStammdatenTabelle art, fb::Transaction* transaktion, QWidget* parent)
    : ui::DialogBase(parent)
    , b_(&beschreibung(art))
    , transaktion_(transaktion)
{
    setObjectName(S(b_->Form));
    setWindowTitle(S(b_->Caption));
    fb::Connection& c = DataModuleMain->IB_ConnectionMain;

    IBOQueryTabelle = std::make_unique<fb::Query>(c, transaktion);
    // For machines this gives "select * from SUP_MACHINES where ID > 0 order by LABEL collate
    // DE_DE". Titles and salutations have no where clause and so show row 0 as well.
    IBOQueryTabelle->setSql(
        QStringLiteral("select * from %1%2 order by %3 collate DE_DE")
            .arg(S(b_->Tabelle), b_->AlleZeilen ? QString() : QStringLiteral(" where ID > 0"), S(b_->NameSpalte)));
    IBOQueryTabelle->setRequestLive(true);
    IBOQueryTabelle->setGeneratorLinks({ QStringLiteral("ID=") + S(b_->Generator) });
    // vorSpeichern may throw and so stop the post. The hook after the post only makes a note,
    // because the data set is still busy posting at that moment.
    IBOQueryTabelle->beforePost = [this](fb::Query& q) { vorSpeichern(q); };
    IBOQueryTabelle->afterPost = [this](fb::Query& q) { nachSpeichernVormerken(q); };
    // A new machine starts with a cost rate of 0 instead of an empty field.
    if (art == TStammdatenTabelle::Maschinen)
        IBOQueryTabelle->onNewRecord
            = [](fb::Query& q) { q.fieldByName(QStringLiteral("COSTSPERHOUR")).setDouble(0.0); };
    // The second query exists only for tables with a duplicate message and stays null for the
    // others, so any use must be guarded by the same test. It runs in the same transaction as the
    // edited query and therefore also sees rows posted but not yet committed.
    if (b_->DoppeltMeldung) {
        IBOQueryDoppelt = std::make_unique<fb::Query>(c, transaktion);
        IBOQueryDoppelt->setSql(
            QStringLiteral("select * from %1 where upper(%2) = :NAME").arg(S(b_->Tabelle), S(b_->NameSpalte)));
    }

    DataSourceTabelle = new ui::DataSource(*IBOQueryTabelle, this);
    QWidget* client = clientArea();
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(6, 6, 6, 6);
    Grid = ui::make<ui::DataGrid>(client, QStringLiteral("Grid"));
    GridView = Grid->addView(QStringLiteral("GridDBTableView"));
    GridView->setDataSource(DataSourceTabelle);
    std::vector<ui::GridColumn> spalten;
    ui::GridColumn name;
    name.field = S(b_->NameSpalte);
    name.caption = S(b_->NameTitel);
    // With a second column the widths are 220 + 140 = 360 in a dialog 440 wide, without it 300 in
    // one 380 wide. The resize at the end of the constructor tests the same field.
    name.width = b_->ZweiteSpalte ? 220 : 300;
    name.readOnly = false;
    spalten.push_back(name);
    if (b_->ZweiteSpalte) {
        ui::GridColumn zweite;
        zweite.field = S(b_->ZweiteSpalte);
        zweite.caption = S(b_->ZweiterTitel);
        zweite.width = 140;
        zweite.readOnly = false;
        if (art == TStammdatenTabelle::Maschinen) {
            zweite.displayFormat = QStringLiteral("#,##0.00 €");
            zweite.alignment = Qt::AlignRight | Qt::AlignVCenter;
        }
        spalten.push_back(zweite);
    }
    GridView->setColumns(std::move(spalten));
    GridView->setEditable(true);
    if (art == TStammdatenTabelle::Laender)
        GridView->header()->setSectionResizeMode(QHeaderView::Fixed);
    EditorRasterGestalten(*GridView);
    // The filter catches keys pressed in the grid itself, for the Delete key and for enabling the
    // buttons when typing starts.
    GridView->installEventFilter(this);
    layout->addWidget(Grid);

    ActionNeu = actions().add(
        QStringLiteral("ActionNeu"), QStringLiteral("Neu"), QKeySequence(Qt::Key_F2), [this] { ActionNeuExecute(); });
    ActionLoeschen = actions().add(QStringLiteral("ActionLoeschen"), QStringLiteral("Löschen"),
        QKeySequence(Qt::Key_F3), [this] { ActionLoeschenExecute(); });
    ActionSchliessen = actions().add(QStringLiteral("ActionSchliessen"), QStringLiteral("Schließen"),
        QKeySequence(Qt::Key_F12), [this] { ActionSchliessenExecute(); });
    ActionNeu->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    ActionLoeschen->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    ActionSchliessen->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    EditorFussGestalten(*this);
    addFooterButton(ActionNeu, QStringLiteral("RzBitBtnNeu"));
    addFooterButton(ActionLoeschen, QStringLiteral("RzBitBtnLoeschen"));
    addFooterButton(ActionSchliessen, QStringLiteral("RzBitBtnSchliessen"), true);

    // Each of these events can change whether the current row may be deleted.
    connect(DataSourceTabelle, &ui::DataSource::scrolled, this, [this] { enablen(); });
    connect(DataSourceTabelle, &ui::DataSource::fieldChanged, this, [this] { enablen(); });
    connect(DataSourceTabelle, &ui::DataSource::refreshed, this, [this] { enablen(); });
    resize(b_->ZweiteSpalte ? 440 : 380, 420);
}

TFormStammdatenTabelle::~TFormStammdatenTabelle()
{
    // the grid lets go of the data set before it goes
    DataSourceTabelle->clearDataSet();
}

void TFormStammdatenTabelle::Oeffnen(int id, bool positionieren)
{
    IBOQueryTabelle->open();
    // The result of locate is not looked at: an id that is not in the list causes no message.
    if (positionieren)
        IBOQueryTabelle->locate(QStringLiteral("ID"), id);
    enablen();
}

int TFormStammdatenTabelle::AktuelleID() const
{
    // 0 means that there is no current row. In titles and salutations 0 is also the id of a real
    // row, so callers have to look at AlleZeilen to tell the two apart.
    if (!IBOQueryTabelle->active() || IBOQueryTabelle->recNo() < 0)
        return 0;
    return IBOQueryTabelle->fieldByName(QStringLiteral("ID")).asInteger();
}

QString TFormStammdatenTabelle::name() const
{
    // Gives an empty name without a current row, so enablen needs no test of its own for that
    // case.
    if (!IBOQueryTabelle->active() || IBOQueryTabelle->recNo() < 0)
        return {};
    return IBOQueryTabelle->fieldByName(S(b_->NameSpalte)).asString();
}

void TFormStammdatenTabelle::FormShow()
{
    GridView->setFocus();
}

void TFormStammdatenTabelle::enablen()
{
    bool loeschbar = !name().isEmpty();
    // A country needs its code as well as its name. The field is read only when name() was not
    // empty, which implies an open query with a current row.
    if (b_->Art == TStammdatenTabelle::Laender)
        loeschbar = loeschbar && !IBOQueryTabelle->fieldByName(QStringLiteral("CODE")).asString().isEmpty();
    ActionLoeschen->setEnabled(loeschbar);
}

// Checks and completes a row just before it is posted; throwing TSpeichernAbgelehnt refuses it. An
// empty name is let through here, because NachSpeichern deals with such rows once they are stored.
void TFormStammdatenTabelle::vorSpeichern(fb::Query& q)
{
    const fb::Field name = q.fieldByName(S(b_->NameSpalte));
    if (b_->DoppeltMeldung) {
        const QString getrimmt = name.asString().trimmed();
        // The trimmed name is written back only if it differs. " Export " is stored as "Export"
        // and looked up as "EXPORT" against the upper-cased column.
        if (getrimmt != name.asString())
            name.setString(getrimmt);
        if (!getrimmt.isEmpty()) {
            // The query is closed before the parameter changes and again right after the test, so
            // each check runs afresh and leaves no result open.
            IBOQueryDoppelt->close();
            IBOQueryDoppelt->paramByName(QStringLiteral("NAME")).setString(getrimmt.toUpper());
            IBOQueryDoppelt->open();
            const bool vorhanden = !IBOQueryDoppelt->isEmpty();
            IBOQueryDoppelt->close();
            if (vorhanden)
                throw TSpeichernAbgelehnt({ ui::Icon::None, QString(), S(b_->DoppeltMeldung), ui::buttons(ui::Ok) });
        }
    }
    if (b_->Art == TStammdatenTabelle::Maschinen) {
        // exact comparison in the main transaction
        fb::Statement s(DataModuleMain->IB_ConnectionMain);
        // Excluding the row's own id lets a machine be saved with its name unchanged, for instance
        // when only the cost rate was edited.
        s.setSql(QStringLiteral("SELECT ID FROM SUP_MACHINES WHERE LABEL = :MLABEL AND ID <> :ID"));
        s.paramByName(QStringLiteral("MLABEL")).setString(name.asString());
        s.paramByName(QStringLiteral("ID")).setInteger(q.fieldByName(QStringLiteral("ID")).asInteger());
        s.execute();
        if (s.hasRow())
            throw TSpeichernAbgelehnt({ ui::Icon::None, QString(),
                QStringLiteral("Dieser Name existiert bereits. Wählen Sie bitte einen anderen Namen!"),
                ui::buttons(ui::Ok) });
    }
    // The change stamp is set last, so a refused row does not get one.
    AenderungsStempelSetzen(q);
}

void TFormStammdatenTabelle::nachSpeichernVormerken(fb::Query& q)
{
    // Deleting and refreshing inside the post hook would change the data set in the middle of its
    // own post. The id is only noted, and a zero timer does the work once control is back in the
    // event loop. Several posts before that share one timer, and the last id counts. With the form
    // as context object, the timer does nothing after the form is destroyed.
    nachSpeichernId_ = q.fieldByName(QStringLiteral("ID")).asInteger();
    if (!nachSpeichernOffen_) {
        nachSpeichernOffen_ = true;
        QTimer::singleShot(0, this, [this] { NachSpeichern(); });
    }
}

void TFormStammdatenTabelle::NachSpeichern()
{
    // The timer and zeileBeenden both come here, and whichever is first does the work. The other
    // finds the flag cleared and leaves.
    if (!nachSpeichernOffen_)
        return;
    nachSpeichernOffen_ = false;
    fb::Query& q = *IBOQueryTabelle;
    // a cell editor still open may have put the saved row back into edit without a change
    if (q.state() == fb::DataSetState::Edit && !q.modified())
        q.cancel();
    // While a row is being edited or entered, nothing is deleted or refreshed, so the input is not
    // disturbed.
    if (!q.active() || q.state() != fb::DataSetState::Browse)
        return;
    // The user may have moved on since the post, so the saved row is made current again before its
    // fields are read.
    if (!q.locate(QStringLiteral("ID"), nachSpeichernId_))
        return;
    const QString name = q.fieldByName(S(b_->NameSpalte)).asString();
    bool verschwindet = name.isEmpty();
    // A country is dropped only when both name and code are empty. With "Österreich" and no code
    // it stays, and the warning asks for the rest; with both filled in nothing happens.
    if (b_->Art == TStammdatenTabelle::Laender) {
        const QString code = q.fieldByName(QStringLiteral("CODE")).asString();
        verschwindet = name.isEmpty() && code.isEmpty();
        if (!verschwindet && (name.isEmpty() || code.isEmpty()))
            ui::showMessage({ ui::Icon::Warning, QStringLiteral("Unvollständige Angaben..."),
                QStringLiteral("Ihre Angaben sind unvollständig!\r\nEs fehlt entweder das Land oder das Länderkürzel."),
                ui::buttons(ui::Ok) });
    }
    if (!verschwindet)
        return;
    // a row without a name is not kept; what pointed at it goes back to the none entry
    try {
        ZeileMitVerweisenLoeschen(transaktion_, S(b_->Tabelle), nachSpeichernId_, b_->Ruecksetzungen);
        // The list is read again so that the removed row disappears from the grid.
        q.refresh();
    } catch (const std::exception& e) {
        FehlerZeigen(QStringLiteral("Fehler beim Löschen..."), QString::fromUtf8(e.what()));
    }
}

bool TFormStammdatenTabelle::zeileBeenden()
{
    // Saves the open row and does the follow-up work at once instead of waiting for the timer, so
    // the caller goes on with a settled list. The result tells only whether the save was accepted:
    // a row without a name can be accepted and then removed.
    const bool ok = ZeileSpeichern(*IBOQueryTabelle);
    NachSpeichern();
    return ok;
}

void TFormStammdatenTabelle::ActionNeuExecute()
{
    // A refused row has to be corrected first, so no second new row is begun on top of it.
    if (!zeileBeenden())
        return;
    IBOQueryTabelle->append();
    GridView->setFocus();
    if (!b_->OhneEnter) {
        // typing starts in the name cell at once
        const int zeile = GridView->focusedRow();
        // Without a focused row there is no cell to open. Machines and production steps skip this
        // part through OhneEnter, so there the new row only gets the focus.
        if (zeile >= 0)
            GridView->edit(GridView->viewIndex(zeile, GridView->columnIndex(S(b_->NameSpalte))));
    }
}

void TFormStammdatenTabelle::ActionLoeschenExecute()
{
    if (!ActionLoeschen->isEnabled())
        return;
    if (!FrageJaNein(QStringLiteral("Löschbestätigung..."), S(b_->Frage)))
        return;
    // A row still being entered must be in the table before it can be deleted with its references,
    // so it is posted first. If the post is refused, nothing is deleted.
    if (!zeileBeenden())
        return;
    const int id = AktuelleID();
    // In lists that leave out row 0, an id of 0 means there is no current row. Titles and
    // salutations show row 0, so there the 0 is let through as a real id.
    if (id == 0 && !b_->AlleZeilen)
        return;
    try {
        ZeileMitVerweisenLoeschen(transaktion_, S(b_->Tabelle), id, b_->Ruecksetzungen);
        IBOQueryTabelle->refresh();
    } catch (const std::exception& e) {
        FehlerZeigen(QStringLiteral("Fehler beim Löschen..."), QString::fromUtf8(e.what()));
    }
    // Runs after a failure too, so the delete action matches whatever row is current now.
    enablen();
    GridView->setFocus();
}

void TFormStammdatenTabelle::ActionSchliessenExecute()
{
    // The result has no influence on saving, since FormCloseQuery ignores it and treats every way
    // of closing alike.
    setModalResult(mrOk);
}

void TFormStammdatenTabelle::FormCloseQuery(int, bool& canClose)
{
    // The work of closing is done once; a repeated query must not save or commit again.
    if (geschlossen_)
        return;
    // a row still being edited is saved: a name typed into a new row is never lost on closing
    if (!zeileBeenden()) {
        // a refused name keeps the dialog open for correction
        canClose = false;
        return;
    }
    NachSpeichern();
    // The main transaction is committed even if the form works in one from the caller. Ending that
    // other transaction remains the caller's task.
    fb::Transaction& haupt = DataModuleMain->IB_TransactionMain();
    if (haupt.started())
        haupt.commit();
    geschlossen_ = true;
}

bool TFormStammdatenTabelle::eventFilter(QObject* o, QEvent* e)
{
    if (o == GridView && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Delete) {
            // Delete removes a row only in browse state and with the action enabled. In the other
            // cases the key is still swallowed, so it does not reach the grid.
            if (IBOQueryTabelle->state() == fb::DataSetState::Browse && ActionLoeschen->isEnabled())
                ActionLoeschenExecute();
            return true;
        }
        // A typed character is not in the query yet, so enablen cannot know of it. The buttons are
        // enabled right away, and the key then goes on to the base class.
        if (istTippTaste(key)) {
            ActionNeu->setEnabled(true);
            ActionLoeschen->setEnabled(true);
        }
    }
    return ui::DialogBase::eventFilter(o, e);
}

namespace {

// what the id does: 0 not used, 1 positions when above 0, 2 always positions
int ausfuehren(TStammdatenTabelle art, fb::Transaction* t, int id, int positionieren, bool aktuelleZurueck)
{
    TFormStammdatenTabelle form(art, t);
    // With mode 1, id 0 leaves the position alone and id 5 looks for row 5. With mode 2, row 0 is
    // looked for as well.
    form.Oeffnen(id, positionieren == 2 || (positionieren == 1 && id > 0));
    ui::execModal(form);
    // The form and its query are still open after the modal loop, so the row current at closing
    // can be read. It may be 0 when the list is empty.
    return aktuelleZurueck ? form.AktuelleID() : id;
}

} // namespace

namespace uFormStammdatenKundenkategorien {
int Bearbeiten(int id)
{
    // The id passed in comes back unchanged, so the caller does not learn which row was current at
    // closing.
    return ausfuehren(TStammdatenTabelle::Kundenkategorien, nullptr, id, 0, false);
}
}
namespace uFormStammdatenPreislisten {
int Bearbeiten(int id)
{
    // Price lists return the row current at closing, so the dialog also serves as a picker. An id
    // of 0 or less does not position the list.
    return ausfuehren(TStammdatenTabelle::Preislisten, nullptr, id, 1, true);
}
int Bearbeiten(int id, fb::Transaction& transaktion)
{
    // Unlike the overload above, this one looks for any id, including 0. The price lists are read
    // and changed in the caller's transaction, which must stay valid until the dialog has closed.
    return ausfuehren(TStammdatenTabelle::Preislisten, &transaktion, id, 2, true);
}
}
namespace uFormStammdatenArtikelkategorien {
int Bearbeiten(int id)
{
    return ausfuehren(TStammdatenTabelle::Artikelkategorien, nullptr, id, 0, false);
}
int Bearbeiten(int id, fb::Transaction& transaktion)
{
    // Edits take place in the caller's transaction and become permanent only when the caller
    // commits it.
    return ausfuehren(TStammdatenTabelle::Artikelkategorien, &transaktion, id, 0, false);
}
}
namespace uFormStammdatenMaschinen {
int Bearbeiten(int id)
{
    // Machines open on the row of the given id, but the id returned is still the one passed in.
    return ausfuehren(TStammdatenTabelle::Maschinen, nullptr, id, 2, false);
}
int Bearbeiten(int id, fb::Transaction& transaktion)
{
    return ausfuehren(TStammdatenTabelle::Maschinen, &transaktion, id, 2, false);
}
}
namespace uFormStammdatenArtikelEigenschaften {
void Bearbeiten(int id)
{
    // The id is handed through but has no effect here: mode 0 does not position, and the return
    // value is dropped.
    ausfuehren(TStammdatenTabelle::ArtikelEigenschaften, nullptr, id, 0, false);
}
void Bearbeiten(int id, fb::Transaction& transaktion)
{
    ausfuehren(TStammdatenTabelle::ArtikelEigenschaften, &transaktion, id, 0, false);
}
}
namespace uFormStammdatenProduktionsvorgaenge {
int Bearbeiten(int id)
{
    // Opens on the production step passed in, yet a different row chosen in the dialog is not
    // reported back.
    return ausfuehren(TStammdatenTabelle::Produktionsvorgaenge, nullptr, id, 2, false);
}
int Bearbeiten(int id, fb::Transaction& transaktion)
{
    return ausfuehren(TStammdatenTabelle::Produktionsvorgaenge, &transaktion, id, 2, false);
}
}
namespace uFormStammdatenAuftragsarten {
int Bearbeiten(int id)
{
    return ausfuehren(TStammdatenTabelle::Auftragsarten, nullptr, id, 0, false);
}
}
namespace uFormStammdatenTitel {
int Bearbeiten(int id)
{
    // This list includes row 0, so the entry that other lists hide can be edited here. The same
    // goes for the salutations.
    return ausfuehren(TStammdatenTabelle::Titel, nullptr, id, 0, false);
}
}
namespace uFormStammdatenEinheiten {
int Bearbeiten(int id)
{
    return ausfuehren(TStammdatenTabelle::Einheiten, nullptr, id, 0, false);
}
}
namespace uFormStammdatenAnreden {
int Bearbeiten(int id)
{
    return ausfuehren(TStammdatenTabelle::Anreden, nullptr, id, 0, false);
}
}
namespace uFormStammdatenLaender {
int Bearbeiten(int id)
{
    // The list opens without positioning on the given country.
    return ausfuehren(TStammdatenTabelle::Laender, nullptr, id, 0, false);
}
}
