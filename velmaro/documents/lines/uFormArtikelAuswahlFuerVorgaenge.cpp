/*
 * Lets the user tick articles in a modal dialog and leaves the ticked ones in a result list that
 * outlives it, one list for sales and one for purchasing. AuswahlAnzeigen() sets a savepoint in
 * the document transaction, has ListeLesen() copy the matching articles into an in-memory table,
 * and runs the dialog. The grid works on that table, so ticks touch no database row.
 * ActionUebernehmenExecute() copies the ticked rows into the list of the mode and sets the result
 * to 1; any other way out rolls back to the savepoint. New articles are created through a slot
 * that other code fills, after which the list is read again.
 */
#include "velmaro/documents/lines/uFormArtikelAuswahlFuerVorgaenge.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/lines/uPositionenGemeinsam.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <map>

using positionen::S;

namespace {

constexpr int kRechtArtikelstamm = 5; // USERRIGHT05: article master data
constexpr int kNichtGespeichert = -1000;

// Mode 1 selects the purchasing list, every other value the sales list. The lists are static, so
// references handed out stay valid after the dialog is gone, but the next take-over in the same
// mode replaces their contents.
QList<TArtikel>& ergebnisliste(int modus)
{
    static QList<TArtikel> verkauf, einkauf;
    return modus == 1 ? einkauf : verkauf;
}

} // namespace

TFormArtikelAuswahlFuerVorgaenge::TFormArtikelAuswahlFuerVorgaenge(int modus, QWidget* parent)
    : ui::DialogBase(parent)
    , modus_(modus)
{
    setObjectName(S("FormArtikelAuswahlFuerVorgaenge"));
    setWindowTitle(S("Artikelauswahl..."));
    setFixedSize(760, 480);
    // The query gets no Qt parent and is deleted in the destructor. Its transaction is set only in
    // ListeLesen().
    IBOQueryBAS_ARTICLES = new fb::Query(DataModuleMain->IB_ConnectionMain);
    IBOQueryBAS_ARTICLES->setFetchWholeRows(true);

    Artikel.addField(S("TMPSELECT"), memtable::FieldType::Boolean);
    Artikel.addField(S("ID"), memtable::FieldType::Integer);
    Artikel.addField(S("ARTNO"), memtable::FieldType::String);
    Artikel.addField(S("ARTCATEGORYLABEL"), memtable::FieldType::String);
    Artikel.addField(S("DESCRIPTION"), memtable::FieldType::Memo);
    Artikel.addField(S("DRAWING_EXISTS"), memtable::FieldType::Integer);
    Artikel.addField(S("VATCODE"), memtable::FieldType::Integer);

    QWidget* client = clientArea();
    auto* layout = new QVBoxLayout(client);
    cxGridArtikel = ui::make<ui::DataGrid>(client, S("cxGridArtikel"));
    cxGridArtikelDBTableView1 = cxGridArtikel->addView(S("cxGridArtikelDBTableView1"));
    // The grid is bound to the in-memory table and not to the query, which is why ListeLesen() can
    // close the query once the rows are copied.
    DataSourceArtikel = new ui::DataSource(Artikel, this);
    cxGridArtikelDBTableView1->setDataSource(DataSourceArtikel);
    cxGridArtikelDBTableView1->setRootIsDecorated(false);
    {
        std::vector<ui::GridColumn> sp(5);
        sp[0].field = S("TMPSELECT");
        sp[0].caption = S(" ");
        sp[0].width = 28;
        sp[0].editor = ui::EditorKind::Check; // ticked by a click or the space bar
        sp[1].field = S("ARTNO");
        sp[1].caption = S("Artikel-Nr.");
        sp[1].width = 100;
        sp[2].field = S("ARTCATEGORYLABEL");
        sp[2].caption = S("Artikelkategorie");
        sp[2].width = 130;
        sp[3].field = S("DESCRIPTION");
        sp[3].caption = S("Artikelbezeichnung");
        sp[3].width = 360;
        sp[4].field = S("DRAWING_EXISTS");
        sp[4].caption = S("Zeichnung");
        sp[4].width = 70;
        // DRAWING_EXISTS holds 0 or 1; the list turns 1 into the word and leaves the cell empty
        // for 0.
        sp[4].valueList = { { 0, QString() }, { 1, S("Zeichnung") } };
        cxGridArtikelDBTableView1->setColumns(std::move(sp));
    }
    // Only clicks in the tick column toggle; a click elsewhere just selects the row.
    connect(cxGridArtikelDBTableView1, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) {
        if (i.column() == 0)
            HakenUmschalten();
    });
    // The filter sees the space bar before the view does, see eventFilter().
    cxGridArtikelDBTableView1->installEventFilter(this);
    layout->addWidget(cxGridArtikel, 1);

    CheckBoxAnsichtEinzeilig = ui::make<QCheckBox>(footer(), S("CheckBoxAnsichtEinzeilig"), S("Ansicht einzeilig"));
    CheckBoxAnsichtEinzeilig->setChecked(true);
    connect(CheckBoxAnsichtEinzeilig, &QCheckBox::toggled, this, [this](bool einzeilig) {
        // The two settings go together: equal row heights are valid only while no text wraps, and
        // wrapped descriptions need rows of their own height.
        cxGridArtikelDBTableView1->setWordWrap(!einzeilig);
        cxGridArtikelDBTableView1->setUniformRowHeights(einzeilig);
    });
    // Position 0 puts the check box to the left of the buttons. The cast yields null for any other
    // kind of layout, and the insertion is then skipped.
    if (auto* fuss = qobject_cast<QHBoxLayout*>(footer()->layout()))
        fuss->insertWidget(0, CheckBoxAnsichtEinzeilig);

    ActionNeuerArtikel = actions().add(S("ActionNeuerArtikel"), S("Neuen Artikel anlegen..."), QKeySequence(Qt::Key_F2),
        [this] { ActionNeuerArtikelExecute(); });
    ActionUebernehmen = actions().add(
        S("ActionUebernehmen"), S("Übernehmen"), QKeySequence(Qt::Key_F11), [this] { ActionUebernehmenExecute(); });
    ActionUebernehmen->setToolTip(S("Klicken Sie hier, um die ausgewählten\rArtikel zu übernehmen."));
    ActionAbbrechen = actions().add(
        S("ActionAbbrechen"), S("Abbrechen"), QKeySequence(Qt::Key_F12), [this] { ActionAbbrechenExecute(); });
    addFooterButton(ActionNeuerArtikel, S("ButtonNeuerArtikel"));
    addFooterButton(ActionUebernehmen, S("ButtonUebernehmen"), true);
    addFooterButton(ActionAbbrechen, S("ButtonAbbrechen"));
    // Needs both the user right and a filled slot. This is evaluated once, when the dialog is
    // built.
    ActionNeuerArtikel->setEnabled(
        BenutzerRecht(kRechtArtikelstamm) && bool(uFormArtikelAuswahlFuerVorgaenge::ArtikelNeu()));
}

TFormArtikelAuswahlFuerVorgaenge::~TFormArtikelAuswahlFuerVorgaenge()
{
    // The data source is a child of the dialog and is therefore destroyed after the member table
    // Artikel. Detaching it first keeps it from referring to a table that no longer exists.
    DataSourceArtikel->clearDataSet();
    delete IBOQueryBAS_ARTICLES;
}

void TFormArtikelAuswahlFuerVorgaenge::ListeLesen()
{
    // the ticks survive a new reading
    std::map<int, bool> haken;
    // On the first call the table is not open yet and there are no ticks to save.
    if (Artikel.active()) {
        // These are column indexes; reading by row and column leaves the current row where it is.
        const int id = Artikel.fieldByName(S("ID")), tick = Artikel.fieldByName(S("TMPSELECT"));
        for (int r = 0; r < Artikel.rowCount(); ++r)
            if (Artikel.value(r, tick).toBool())
                haken[Artikel.value(r, id).toInt()] = true;
    }
    // The category names are read once into a map, so that the article loop needs no further query
    // per row.
    std::map<int, QString> kategorien;
    {
        fb::Cursor c(DataModuleMain->IB_ConnectionMain, &DataModuleVorgaenge->IB_TransactionVorgang);
        c.setSql(S("select ID, LABEL from SUP_ARTCATEGORIES"));
        for (c.open(); !c.eof(); c.next())
            kategorien[c.fields(0).asInteger()] = c.fields(1).asString();
        c.close();
    }
    fb::Query& q = *IBOQueryBAS_ARTICLES;
    q.close();
    // Reading in the document transaction makes an article visible that was just created there
    // through ArtikelNeu() and is not yet committed.
    q.setTransaction(&DataModuleVorgaenge->IB_TransactionVorgang);
    // Both statements select by the same conditions and differ in the description: the first reads
    // it whole, the second cuts it to 1024 with f_blobleft.
    q.setSql(Global->Anwendungsparameter->LinuxDBServer()
            ? S("select ID, ARTNO, ARTKIND, ARTCATEGORY, DESCRIPTION, DRAWING1, VATCODE from BAS_ARTICLES WHERE (ID > "
                "0) AND ((STOCKKIND <> :STOCKKIND) or (STOCKKIND is null)) AND ((ARTKIND=0) OR (ARTKIND IS NULL) OR "
                "(ARTKIND=:VGA)) AND "
                "((ARCHIV<:ARCHIVIERT) or (ARCHIV is null)) order by ARTNO Collate DE_DE")
            : S("select ID, ARTNO, ARTKIND, ARTCATEGORY, f_blobleft(BAS_ARTICLES.DESCRIPTION,1024) as DESCRIPTION, "
                "DRAWING1, VATCODE from BAS_ARTICLES WHERE (BAS_ARTICLES.ID > 0) AND ((STOCKKIND <> :STOCKKIND) or "
                "(STOCKKIND is null)) AND "
                "((ARTKIND=0) OR (ARTKIND IS NULL) OR (ARTKIND=:VGA)) AND ((BAS_ARTICLES.ARCHIV<:ARCHIVIERT) or "
                "(BAS_ARTICLES.ARCHIV is null)) order by ARTNO Collate DE_DE"));
    // Purchasing leaves out articles with STOCKKIND 3. For sales the parameter is -1, so only a
    // row with that very value would be dropped; NULL passes in both modes.
    q.paramByName(S("STOCKKIND")).setInteger(modus_ == 1 ? 3 : -1);
    // ARTKIND 0 or NULL is listed in both modes, ARTKIND 1 in purchasing only.
    q.paramByName(S("VGA")).setInteger(modus_ == 1 ? 1 : -1);
    // The statement compares with "less than": 2 admits ARCHIV values 0 and 1, while 1 admits only
    // 0. Rows with NULL are listed either way.
    q.paramByName(S("ARCHIVIERT")).setInteger(ArchivAnzeigeModus == 2 ? 2 : 1);
    q.open();
    // The rows are rebuilt from here on, so the ticks had to be collected above.
    Artikel.close();
    Artikel.open();
    for (q.first(); !q.eof(); q.next()) {
        const int id = q.fieldByName(S("ID")).asInteger();
        const fb::Field kategorie = q.fieldByName(S("ARTCATEGORY"));
        Artikel.append();
        // Ticks come back by article id, not by row, so a new article sorted in between does not
        // shift them. An article no longer selected loses its tick.
        Artikel.setValue(S("TMPSELECT"), haken.count(id) > 0);
        Artikel.setValue(S("ID"), id);
        Artikel.setValue(S("ARTNO"), q.fieldByName(S("ARTNO")).asString());
        // An id without a category row yields an empty label, since operator[] adds an empty
        // string for it.
        Artikel.setValue(S("ARTCATEGORYLABEL"), kategorie.isNull() ? QString() : kategorien[kategorie.asInteger()]);
        Artikel.setValue(S("DESCRIPTION"), q.fieldByName(S("DESCRIPTION")).asString());
        Artikel.setValue(S("DRAWING_EXISTS"), q.fieldByName(S("DRAWING1")).asString().isEmpty() ? 0 : 1);
        Artikel.setValue(
            S("VATCODE"), q.fieldByName(S("VATCODE")).isNull() ? 0 : q.fieldByName(S("VATCODE")).asInteger());
        Artikel.post();
    }
    q.close();
    Artikel.first();
    // The command depends on there being rows, not on ticks; a take-over without ticks is answered
    // with a message.
    ActionUebernehmen->setEnabled(!Artikel.isEmpty());
    cxGridArtikelDBTableView1->setFilterButtonsShown(!Artikel.isEmpty());
}

void TFormArtikelAuswahlFuerVorgaenge::HakenUmschalten()
{
    // Without a current row, as in an empty list, there is nothing to toggle.
    if (Artikel.recNo() < 0)
        return;
    const bool an = Artikel.value(S("TMPSELECT")).toBool();
    Artikel.edit();
    Artikel.setValue(S("TMPSELECT"), !an);
    // Posted at once, so the tick counts even if the user goes straight on to take over.
    Artikel.post();
}

bool TFormArtikelAuswahlFuerVorgaenge::eventFilter(QObject* o, QEvent* e)
{
    if (o == cxGridArtikelDBTableView1 && e->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space) {
        HakenUmschalten();
        // Reports the key as handled, so the view does not process the space bar as well. The tick
        // changes whichever column has the focus.
        return true;
    }
    return ui::DialogBase::eventFilter(o, e);
}

void TFormArtikelAuswahlFuerVorgaenge::ActionUebernehmenExecute()
{
    // A row still in edit is posted first, so that its tick is among the values read below.
    if (Artikel.state() == memtable::State::Edit)
        Artikel.post();
    ui::WaitCursor sanduhr;
    QList<TArtikel>& liste = ergebnisliste(modus_);
    // The list is emptied before the ticks are checked, so an attempt without any tick also
    // discards the previous selection of this mode.
    liste.clear();
    const int tick = Artikel.fieldByName(S("TMPSELECT"));
    for (int r = 0; r < Artikel.rowCount(); ++r) {
        if (!Artikel.value(r, tick).toBool())
            continue;
        TArtikel a;
        a.ID = Artikel.value(r, Artikel.fieldByName(S("ID"))).toInt();
        a.ARTNO = Artikel.value(r, Artikel.fieldByName(S("ARTNO"))).toString();
        a.DESCRIPTION = Artikel.value(r, Artikel.fieldByName(S("DESCRIPTION"))).toString();
        a.VATCODE = Artikel.value(r, Artikel.fieldByName(S("VATCODE"))).toInt();
        liste.push_back(a);
    }
    if (liste.isEmpty()) {
        ui::showMessage(
            { ui::Icon::Error, S("Artikelauswahl..."), S("Sie haben keine Artikel ausgewählt!"), ui::buttons(ui::Ok) });
        // No modal result is set, so the dialog stays open and the user can still tick something.
        return;
    }
    // AuswahlAnzeigen() decides by this value, not by the modal result.
    ergebnis_ = 1;
    setModalResult(mrOk);
}

void TFormArtikelAuswahlFuerVorgaenge::ActionAbbrechenExecute()
{
    // 0 is also the initial value, so closing the window by its button ends in the same rollback.
    ergebnis_ = 0;
    setModalResult(mrCancel);
}

void TFormArtikelAuswahlFuerVorgaenge::ActionNeuerArtikelExecute()
{
    // the right is checked here too, not only by the command's state
    const auto& neu = uFormArtikelAuswahlFuerVorgaenge::ArtikelNeu();
    if (!BenutzerRecht(kRechtArtikelstamm) || !neu)
        return;
    if (Artikel.state() == memtable::State::Edit)
        Artikel.post();
    const int id = neu(DataModuleVorgaenge->IB_TransactionVorgang, S("-1"));
    // No article was saved, so the list and the current row stay as they are.
    if (id == kNichtGespeichert)
        return;
    ListeLesen();
    // The new article becomes the current row but is not ticked; the user still has to choose it.
    Artikel.locate(S("ID"), id);
}

namespace uFormArtikelAuswahlFuerVorgaenge {

const QList<TArtikel>& ArtikellisteVerkauf()
{
    return ergebnisliste(0);
}

const QList<TArtikel>& ArtikellisteEinkauf()
{
    return ergebnisliste(1);
}

std::function<int(fb::Transaction&, const QString&)>& ArtikelNeu()
{
    // A local static exists from the first call on, so code that fills the slot during program
    // start does not depend on the order in which files are initialised.
    static std::function<int(fb::Transaction&, const QString&)> dienst;
    return dienst;
}
VELMARO_PLATZ_VERZEICHNEN(ArtikelNeu, bool(ArtikelNeu()))

int AuswahlAnzeigen(int modus)
{
    ui::WaitCursor sanduhr;
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    int ergebnis = 0;
    // Set before the dialog is built, so that everything done in the transaction while it is open
    // lies behind the savepoint.
    e.SavepointSetzen(S("Artikelwahl"));
    {
        // The inner block destroys the dialog and its query before the savepoint is released or
        // rolled back.
        TFormArtikelAuswahlFuerVorgaenge form(modus, ui::mainWindow());
        form.ListeLesen();
        ui::execModal(form);
        ergebnis = form.Ergebnis();
    }
    // the close button acts as "Abbrechen"
    if (ergebnis == 1)
        e.SavepointFreigeben(S("Artikelwahl"));
    else {
        // Undoes what was done in the document transaction since the savepoint, such as an article
        // created there. Rolling back leaves the savepoint itself in place, hence the release that
        // follows.
        e.SavepointZuruecksetzen(S("Artikelwahl"));
        e.SavepointFreigeben(S("Artikelwahl"));
    }
    return ergebnis;
}

} // namespace uFormArtikelAuswahlFuerVorgaenge
