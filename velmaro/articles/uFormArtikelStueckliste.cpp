// The pages "Material" and "Produktion" of the article form: the bill of materials and the
// production steps as live grids in the form's transaction, with the row check, deleting and
// renumbering, row copies between articles, new step names and the reference editors.
#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/CommandTable.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/LookupCombo.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/widgets/PageControl.h"
#include "velmaro/articles/uFormArtikel.h"
#include "velmaro/articles/uFormArtikelSeitenTeile.h"
#include "velmaro/core/data/RowClipboard.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/uGlobal.h"
#include "velmaro/partners/uFormStammdatenTabellen.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <stdexcept>

using artikel_seiten::anwendungsname;
using artikel_seiten::bearbeitet;
using artikel_seiten::f;
using artikel_seiten::fehler;
using artikel_seiten::idSpalte;
using artikel_seiten::spalte;
using artikel_seiten::verbindung;
using artikel_seiten::zahlSpalte;

namespace {

// a refused bill-of-materials row: the row check has told the user already
class TZeileAbgelehnt : public std::runtime_error
{
public:
    // The text stays empty because MaterialPosten catches this type ahead of std::exception and
    // shows no message for it.
    TZeileAbgelehnt()
        : std::runtime_error(std::string())
    {
    }
};

// a page of the parts lists: a box with its title over the whole page holding an editable grid
// over quelle whose rows are selected several at a time (its view named after the grid); the page
QWidget* stuecklistenSeite(const QString& name, const QString& boxName, const QString& titel, const QString& rasterName,
    ui::DataSource* quelle, ui::DataGrid*& raster, ui::GridView*& ansicht)
{
    auto* seite = new QWidget;
    seite->setObjectName(name);
    auto* layout = new QVBoxLayout(seite);
    auto* gruppe = ui::make<QGroupBox>(seite, boxName, titel);
    auto* gruppeLayout = new QVBoxLayout(gruppe);
    // raster and ansicht are references to the caller's members, so the form's grid pointers are
    // set from here on.
    raster = ui::make<ui::DataGrid>(gruppe, rasterName);
    ansicht = raster->addView(rasterName + QStringLiteral("View"));
    ansicht->setDataSource(quelle);
    ansicht->setEditable(true);
    ansicht->setSelectionMode(QAbstractItemView::ExtendedSelection);
    gruppeLayout->addWidget(raster);
    layout->addWidget(gruppe, 1);
    return seite;
}

// q as the live query over a parts table of the article whose id artikel holds (its rows by
// position, new ids from generator): a new row takes the article, the location, what vorgaben
// sets and the next position number read in the transaction transaktion points to then
void stuecklisteOeffnen(fb::Query& q, const QString& tabelle, const QString& generator, TStuecklistenTabelle art,
    fb::Transaction* const& transaktion, const int& artikel, std::function<void(fb::Query&)> vorgaben = {})
{
    // The table name is put in as text because an SQL parameter cannot stand for an identifier.
    // ARTID is a real parameter, which stuecklisteLesen binds before it opens the query.
    q.setSql(QStringLiteral("select * from %1 where ARTID=:ARTID order by POSID").arg(tabelle));
    q.setRequestLive(true);
    q.setUpdateTable(tabelle);
    q.setGeneratorLinks({ QStringLiteral("ID=") + generator });
    // transaktion and artikel are captured by reference: callers pass the form's transaktion_ and
    // id_, so a new row takes the article that is loaded at that moment, not the one at the time
    // the page was built. Both members must therefore outlive the query, and a local variable or a
    // temporary must not be passed. art and vorgaben are kept as the handler's own values.
    q.onNewRecord = [&transaktion, &artikel, art, vorgaben = std::move(vorgaben)](fb::Query& neu) {
        neu.fieldByName(f("ARTID")).setInteger(artikel);
        neu.fieldByName(f("LOCATION")).setInteger(DataModuleMain->LocationNummer());
        if (vorgaben)
            vorgaben(neu);
        neu.fieldByName(f("POSID")).setInteger(NeuePosId(transaktion, art, artikel));
    };
}

} // namespace

// Each page other than Produktion counts as Material, so a command triggered while a third page is
// open works on the bill of materials.
TStuecklistenTabelle TFormArtikel::aktuelleStueckliste() const
{
    return PageControlArtikel->activePageIndex() == SeitenIndex(QStringLiteral("Produktion"))
        ? TStuecklistenTabelle::Produktion
        : TStuecklistenTabelle::Material;
}

// Builds the queries, data sources and grid but opens nothing: the rows come with stuecklisteLesen
// and the choice of articles with auswahlLesen, once id_ is known.
QWidget* TFormArtikel::materialSeite()
{
    fb::Connection& c = verbindung();
    IBOQueryBAS_ARTICLES_MATERIAL = std::make_unique<fb::Query>(c, transaktion_);
    fb::Query& m = *IBOQueryBAS_ARTICLES_MATERIAL;
    stuecklisteOeffnen(m, QStringLiteral("BAS_ARTICLES_MATERIAL"), QStringLiteral("BAS_ART_MAT_PRIMARYKEY"),
        TStuecklistenTabelle::Material, transaktion_, id_);
    // The check hangs on the query, so it meets a post the grid starts by itself as well as one
    // from MaterialPosten.
    m.beforePost = [this](fb::Query& q) { materialPruefen(q); };
    IBOQueryArtikelAuswahl = std::make_unique<fb::Query>(c, transaktion_);
    // Leaves out the article itself, so it cannot be picked here as its own part. ARTID is bound
    // in auswahlLesen.
    IBOQueryArtikelAuswahl->setSql(
        QStringLiteral("select ID, ARTNO, substring(DESCRIPTION from 1 for 100) as KURZTEXT from BAS_ARTICLES "
                       "WHERE (ID > 0) and (ID<>:ARTID) order by ARTNO"));
    DataSourceMaterial = new ui::DataSource(m, this);
    DataSourceArtikelAuswahl = new ui::DataSource(*IBOQueryArtikelAuswahl, this);

    QWidget* seite = stuecklistenSeite(QStringLiteral("TabSheetMaterial"), QStringLiteral("GroupBoxMaterialbedarf"),
        QStringLiteral("Materialbedarf für diesen Artikel"), QStringLiteral("wwDBGridMaterialbedarf"),
        DataSourceMaterial, wwDBGridMaterialbedarf, GridViewMaterial);
    // The row stores only the ID of the contained article. The editor offers number and short
    // text, while the cells show the ARTNO that auswahlLesen puts into the column's value list.
    ui::GridColumn teil = spalte("ARTIDCONT", QStringLiteral("Enthaltene Artikel"), 260);
    teil.editor = ui::EditorKind::Lookup;
    teil.lookup
        = { DataSourceArtikelAuswahl, QStringLiteral("ID"), { QStringLiteral("ARTNO"), QStringLiteral("KURZTEXT") } };
    GridViewMaterial->setColumns({ idSpalte(), zahlSpalte("POSID", QStringLiteral("Pos."), 50, QStringLiteral("00")),
        teil, zahlSpalte("QUANTITY", QStringLiteral("Menge"), 80, QStringLiteral("#,##0.00")),
        zahlSpalte("DIAMETER_MM", QStringLiteral("Angabe 1"), 80, QStringLiteral("#,##0.00")),
        zahlSpalte("THICKNESS_MM", QStringLiteral("Angabe 2"), 80, QStringLiteral("#,##0.00")),
        zahlSpalte("LENGTH_MM", QStringLiteral("Angabe 3"), 80, QStringLiteral("#,##0.00")) });
    return seite;
}

// Must run after materialSeite: the loop at its end fits the context menu to both grids and uses
// GridViewMaterial.
QWidget* TFormArtikel::produktionSeite()
{
    fb::Connection& c = verbindung();
    IBOQueryBAS_ARTICLES_PRODUCTION = std::make_unique<fb::Query>(c, transaktion_);
    fb::Query& p = *IBOQueryBAS_ARTICLES_PRODUCTION;
    stuecklisteOeffnen(p, QStringLiteral("BAS_ARTICLES_PRODUCTION"), QStringLiteral("BAS_ART_PROD_PRIMARYKEY"),
        TStuecklistenTabelle::Produktion, transaktion_, id_,
        [](fb::Query& q) { q.fieldByName(f("MACHINE")).setString(QStringLiteral("0")); });
    // Unlike the material rows, these have no row check; each post only stamps user and time.
    p.beforePost = [](fb::Query& q) {
        q.fieldByName(f("EDITUSER")).setInteger(AktuelleBenutzerID);
        q.fieldByName(f("EDITDATE")).setDateTime(QDateTime::currentDateTime());
    };
    IBOQuerySUP_PRODSTEPS = std::make_unique<fb::Query>(c, transaktion_);
    IBOQuerySUP_PRODSTEPS->setSql(
        QStringLiteral("select ID, LABEL, LOCATION, EDITUSER, EDITDATE from SUP_PRODSTEPS order by LABEL"));
    // MACHINE holds the machine's id as text
    IBOQuerySUP_MACHINES = std::make_unique<fb::Query>(c, transaktion_);
    // The cast gives the lookup's key the same text type as MACHINE, so id 12 is offered as "12"
    // and can match the stored value.
    IBOQuerySUP_MACHINES->setSql(
        QStringLiteral("select cast(ID as varchar(30)) as ID, LABEL from SUP_MACHINES order by LABEL"));
    DataSourceProduktion = new ui::DataSource(p, this);
    DataSourceProduktionsvorgaenge = new ui::DataSource(*IBOQuerySUP_PRODSTEPS, this);
    DataSourceMaschinen = new ui::DataSource(*IBOQuerySUP_MACHINES, this);

    QWidget* seite = stuecklistenSeite(QStringLiteral("TabSheetProduktion"), QStringLiteral("GroupBoxProduktion"),
        QStringLiteral("Produktionsvorgänge für diesen Artikel"), QStringLiteral("wwDBGridProduktionsvorgang"),
        DataSourceProduktion, wwDBGridProduktionsvorgang, GridViewProduktion);
    ui::GridColumn schritt = spalte("PRODSTEP", QStringLiteral("Produktionsvorgang"), 180);
    schritt.editor = ui::EditorKind::Lookup;
    schritt.lookup = { DataSourceProduktionsvorgaenge, QStringLiteral("ID"), { QStringLiteral("LABEL") } };
    // a name typed that is not in the list may be added to the steps
    schritt.createEditor = [this](QWidget* parent) -> QWidget* {
        auto* box = new ui::LookupCombo(parent);
        box->setLookup(DataSourceProduktionsvorgaenge, QStringLiteral("ID"), { QStringLiteral("LABEL") });
        box->setEditable(true);
        // Keeps Qt from adding typed text to the list by itself, as such an entry would have no
        // ID; new steps come in only through ProduktionsvorgangNeu.
        box->setInsertPolicy(QComboBox::NoInsert);
        connect(box->lineEdit(), &QLineEdit::editingFinished, this, [this, box] {
            const QString name = box->lineEdit()->text().trimmed();
            // MatchFixedString ignores case, so typing "sägen" when "Sägen" exists raises no
            // question. The order of the conditions matters: the user is asked only for a name
            // that is neither empty nor found, and the box rereads its list only after the step
            // was really added.
            if (!name.isEmpty() && box->findText(name, Qt::MatchFixedString) < 0 && ProduktionsvorgangNeu(name))
                box->refreshLookup();
        });
        return box;
    };
    ui::GridColumn maschine = spalte("MACHINE", QStringLiteral("Maschine"), 140);
    maschine.editor = ui::EditorKind::Lookup;
    maschine.lookup = { DataSourceMaschinen, QStringLiteral("ID"), { QStringLiteral("LABEL") } };
    GridViewProduktion->setColumns({ idSpalte(), zahlSpalte("POSID", QStringLiteral("Pos."), 50, QStringLiteral("00")),
        schritt, maschine, zahlSpalte("DURATIONMINUTES", QStringLiteral("Dauer Minuten"), 100, QStringLiteral("0.00")),
        spalte("ADDINFO01", QStringLiteral("Zusatzangabe"), 130),
        spalte("NOTES", QStringLiteral("Anmerkungen"), 180) });
    // the steps' rows are twice as high as text rows
    GridViewProduktion->setStyleSheet(
        QStringLiteral("QTreeView::item { height: %1px; }").arg(2 * GridViewProduktion->fontMetrics().height() + 4));

    // the context menus of both grids
    auto& a = actions();
    using F = TFormArtikel;
    // The lambdas capture nothing, which lets the table be constexpr. These commands ask for the
    // open page when they are triggered, whereas the context menu entries below are bound to the
    // list of their own grid.
    static constexpr ui::Command<F> kBefehle[] = {
        { &F::ActionZeilenKopieren, "ActionZeilenKopieren", "&Markierte Zeilen kopieren", 0,
            [](F& f) { f.StuecklistenZeilenKopieren(f.aktuelleStueckliste()); } },
        { &F::ActionZeilenEinfuegen, "ActionZeilenEinfuegen", "Zeilen ein&fügen", 0,
            [](F& f) { f.StuecklistenZeilenEinfuegen(f.aktuelleStueckliste()); } },
        { &F::ActionProduktionsvorgaengeOeffnen, "ActionProduktionsvorgaengeOeffnen",
            "Stammdaten Produktionsvorgänge öffnen...", 0, [](F& f) { f.ProduktionsvorgaengeOeffnen(); } },
        { &F::ActionMaschinenOeffnen, "ActionMaschinenOeffnen", "Stammdaten Maschinen öffnen...", 0,
            [](F& f) { f.MaschinenOeffnen(); } },
    };
    // Has to come before the loop, which puts ActionProduktionsvorgaengeOeffnen and
    // ActionMaschinenOeffnen into the production menu.
    ui::addCommands(a, *this, kBefehle);
    for (TStuecklistenTabelle t : { TStuecklistenTabelle::Material, TStuecklistenTabelle::Produktion }) {
        ui::GridView* v = t == TStuecklistenTabelle::Material ? GridViewMaterial : GridViewProduktion;
        auto* menu = new QMenu(v);
        // the edits of the cell being edited
        auto zelle = [](auto f) {
            // The focused widget is looked up when the entry is chosen, not when the menu is
            // built, because a cell's editor exists only while the cell is edited. If the focus is
            // not in a line edit, the entry does nothing.
            return [f] {
                if (auto* e = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
                    (e->*f)();
            };
        };
        menu->addAction(QStringLiteral("&Rückgängig"), this, zelle(&QLineEdit::undo));
        menu->addAction(QStringLiteral("&Ausschneiden"), this, zelle(&QLineEdit::cut));
        menu->addAction(QStringLiteral("&Kopieren"), this, zelle(&QLineEdit::copy));
        menu->addAction(QStringLiteral("&Einfügen"), this, zelle(&QLineEdit::paste));
        menu->addSeparator();
        menu->addAction(QStringLiteral("&Neue Zeile"), this,
            [this, t] { t == TStuecklistenTabelle::Material ? MaterialZeileNeu() : ProduktionZeileNeu(); });
        menu->addAction(QStringLiteral("Zeile &löschen"), this, [this, t] { StuecklistenZeilenLoeschen(t); });
        menu->addSeparator();
        // Each menu has its own copy entry instead of the shared ActionZeilenKopieren, so it can
        // be enabled by the selection of its own grid.
        QAction* kopieren = menu->addAction(
            QStringLiteral("&Markierte Zeilen kopieren"), this, [this, t] { StuecklistenZeilenKopieren(t); });
        menu->addAction(QStringLiteral("Zeilen ein&fügen"), this, [this, t] { StuecklistenZeilenEinfuegen(t); });
        if (t == TStuecklistenTabelle::Produktion) {
            menu->addSeparator();
            menu->addAction(ActionProduktionsvorgaengeOeffnen);
            menu->addAction(ActionMaschinenOeffnen);
        }
        // copying needs marked rows
        v->onSelectionChanged = [this, v] { ActionZeilenKopieren->setEnabled(!v->selectedKeys().isEmpty()); };
        v->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(v, &QWidget::customContextMenuRequested, this, [v, menu, kopieren](const QPoint& pos) {
            // Set anew at each opening, from the rows marked at that moment.
            kopieren->setEnabled(!v->selectedKeys().isEmpty());
            menu->popup(v->viewport()->mapToGlobal(pos));
        });
    }
    return seite;
}

// ---- Material and Produktion ------------------------------------------------------------------

void TFormArtikel::stuecklisteLesen(TStuecklistenTabelle tabelle)
{
    fb::Query& q
        = tabelle == TStuecklistenTabelle::Material ? *IBOQueryBAS_ARTICLES_MATERIAL : *IBOQueryBAS_ARTICLES_PRODUCTION;
    // A new ARTID takes effect only with a new open, so the query is closed first. Callers also
    // use this to show rows that statements deleted or inserted past the query; it sees them
    // because it runs in the same transaction.
    q.close();
    q.paramByName(f("ARTID")).setInteger(id_);
    q.open();
    q.first();
}

// Reads the choice lists again and turns them into value lists for the columns, so that a cell
// shows a label where the row stores an id. For Material the list depends on id_, so it must be
// read again when the article changes; for Produktion both steps and machines are reread,
// whichever of them was edited.
void TFormArtikel::auswahlLesen(TStuecklistenTabelle tabelle)
{
    // the grid shows the names of the lists it chooses from
    auto lesen = [](fb::Query& q, ui::GridView* v, const char* feld, const char* name) {
        q.close();
        q.open();
        std::vector<ui::ValueListItem> liste;
        for (q.first(); !q.eof(); q.next())
            liste.push_back({ q.fieldByName(f("ID")).value(), q.fieldByName(QLatin1String(name)).asString() });
        // The loop leaves the query at its end; the lookup editors share it through their data
        // source, so it is put back to the first row.
        q.first();
        // A view without this column is passed over, and the list just read is dropped.
        if (ui::GridColumn* c = v->column(QLatin1String(feld))) {
            c->valueList = std::move(liste);
            v->applyColumns();
        }
    };
    if (tabelle == TStuecklistenTabelle::Material) {
        IBOQueryArtikelAuswahl->close();
        IBOQueryArtikelAuswahl->paramByName(f("ARTID")).setInteger(id_);
        lesen(*IBOQueryArtikelAuswahl, GridViewMaterial, "ARTIDCONT", "ARTNO");
    } else {
        lesen(*IBOQuerySUP_PRODSTEPS, GridViewProduktion, "PRODSTEP", "LABEL");
        lesen(*IBOQuerySUP_MACHINES, GridViewProduktion, "MACHINE", "LABEL");
    }
}

// Runs before each post of a material row. MaterialZeilePruefen does the checking and returns the
// user's answer; a refusal is passed on as an exception, since this handler has no return value
// with which to stop the post.
void TFormArtikel::materialPruefen(fb::Query& q)
{
    const TMaterialPruefung p = MaterialZeilePruefen(
        transaktion_, id_, q.fieldByName(f("ARTIDCONT")).asInteger(), q.fieldByName(f("QUANTITY")).asDouble());
    if (!p.Ok()) {
        // An answer other than Retry means the row is to be given up. With Retry the flag is
        // false, the row stays open, and materialFeld_ tells MaterialPosten which field to go back
        // to.
        materialAbbrechen_ = p.Antwort != ui::Retry;
        materialFeld_ = p.Feld;
        if (materialAbbrechen_) {
            // a post the grid started: the row goes once the refusal has passed
            QTimer::singleShot(0, this, [this] {
                // Cancelling at once would take the row away in the middle of its own post, so the
                // timer waits until the exception has unwound to the event loop. If MaterialPosten
                // started the post, it has already cancelled the row and cleared the flag; testing
                // the flag here then keeps a row opened since from being cancelled by mistake.
                if (bearbeitet(*IBOQueryBAS_ARTICLES_MATERIAL) && materialAbbrechen_)
                    IBOQueryBAS_ARTICLES_MATERIAL->cancel();
                materialAbbrechen_ = false;
            });
        }
        throw TZeileAbgelehnt();
    }
    // Reached only by an accepted row; the stamps are set before the write, so they go into the
    // same post.
    q.fieldByName(f("EDITUSER")).setInteger(AktuelleBenutzerID);
    q.fieldByName(f("EDITDATE")).setDateTime(QDateTime::currentDateTime());
}

// True means no row is pending any more, including the case that there was none or the query is
// closed. On false the caller must stop, because the row was refused, dropped or could not be
// saved.
bool TFormArtikel::MaterialPosten()
{
    fb::Query& m = *IBOQueryBAS_ARTICLES_MATERIAL;
    if (!m.active() || !bearbeitet(m))
        return true;
    try {
        m.post();
        return true;
    } catch (const TZeileAbgelehnt&) {
        // This handler must stand before the one for std::exception, from which the refusal
        // derives; otherwise the user would get a second, blank error message.
        if (materialAbbrechen_) {
            m.cancel();
            materialAbbrechen_ = false;
        } else {
            // Wiederholen: back to the field that needs a value
            SeiteZeigen(QStringLiteral("Material"));
            // The refused row has not been cancelled, so the row in focus is still the one to
            // correct.
            const int zeile = GridViewMaterial->focusedRow();
            GridViewMaterial->setCurrentIndex(
                GridViewMaterial->viewIndex(zeile, GridViewMaterial->columnIndex(materialFeld_)));
            GridViewMaterial->setFocus();
        }
    } catch (const std::exception& e) {
        fehler(QStringLiteral("Fehler beim Speichern..."), QString::fromUtf8(e.what()));
    }
    return false;
}

// There is no refusal to handle here, only errors from the post itself. The row is not cancelled
// after one, so the user's entries are not thrown away by this method.
bool TFormArtikel::ProduktionPosten()
{
    fb::Query& p = *IBOQueryBAS_ARTICLES_PRODUCTION;
    if (!p.active() || !bearbeitet(p))
        return true;
    try {
        p.post();
        return true;
    } catch (const std::exception& e) {
        fehler(QStringLiteral("Fehler beim Speichern..."), QString::fromUtf8(e.what()));
    }
    return false;
}

// The pending row is posted first, and nothing is appended if that fails. This way its position is
// already stored when onNewRecord asks for the next one.
void TFormArtikel::MaterialZeileNeu()
{
    if (!MaterialPosten())
        return;
    IBOQueryBAS_ARTICLES_MATERIAL->append();
    // View rows count from 0: with four rows after the append, row 3 gets the focus.
    GridViewMaterial->focusRow(GridViewMaterial->viewRowCount() - 1);
}

// Same order as for a material row: post, append, then focus the last row of the view.
void TFormArtikel::ProduktionZeileNeu()
{
    if (!ProduktionPosten())
        return;
    IBOQueryBAS_ARTICLES_PRODUCTION->append();
    GridViewProduktion->focusRow(GridViewProduktion->viewRowCount() - 1);
}

// Deletes the marked rows or the current one after a question, closes up the positions and reads
// the grid again. The deletes run as statements in the form's transaction, not through the live
// query.
void TFormArtikel::StuecklistenZeilenLoeschen(TStuecklistenTabelle tabelle)
{
    const bool material = tabelle == TStuecklistenTabelle::Material;
    fb::Query& q = material ? *IBOQueryBAS_ARTICLES_MATERIAL : *IBOQueryBAS_ARTICLES_PRODUCTION;
    ui::GridView* v = material ? GridViewMaterial : GridViewProduktion;
    if (!q.active())
        return;
    if (ui::showMessage({ ui::Icon::Question, QStringLiteral("Löschbestätigung..."),
            QStringLiteral("Sollen die ausgewählten Zeilen wirklich gelöscht werden?"), ui::buttons(ui::Yes, ui::No) })
        != ui::Yes)
        return;
    // A pending edit is discarded, not posted, so a half-filled row cannot stop the deletion
    // through its row check.
    if (bearbeitet(q))
        q.cancel();
    QVariantList marken = v->selectedKeys();
    // Fewer than two marks are not taken as a multiple selection: the query's current row is
    // deleted instead. With three rows marked, their three ids are used. With no current row the
    // list stays empty, and no delete is executed.
    if (marken.size() < 2) {
        marken.clear();
        if (q.recNo() >= 0 && !q.fieldByName(f("ID")).isNull())
            marken << q.fieldByName(f("ID")).asInteger();
    }
    try {
        fb::Statement weg(verbindung(), transaktion_);
        // Testing ARTID besides ID keeps the statement to rows of the article being edited, even
        // if an id belongs elsewhere.
        weg.setSql(
            QStringLiteral("delete from %1 where ID=:ID and ARTID=:ARTID")
                .arg(material ? QStringLiteral("BAS_ARTICLES_MATERIAL") : QStringLiteral("BAS_ARTICLES_PRODUCTION")));
        for (const QVariant& id : marken) {
            weg.paramByName(f("ID")).setInteger(id.toInt());
            weg.paramByName(f("ARTID")).setInteger(id_);
            weg.execute();
        }
        // Once after the loop, so that the numbers are given only to the rows that remain.
        PositionenNeuNummerieren(transaktion_, tabelle, id_);
    } catch (const std::exception& e) {
        fehler(QStringLiteral("Fehler beim Löschen..."), QString::fromUtf8(e.what()));
    }
    // These steps also follow an error, so the grid shows what the transaction really holds. The
    // marks go first, since they may name rows that no longer exist.
    v->clearSelection();
    stuecklisteLesen(tabelle);
    v->focusFirst();
}

// Puts only row ids on the clipboard, no values. The pending row is therefore posted first,
// because the rows are looked up again when they are pasted.
void TFormArtikel::StuecklistenZeilenKopieren(TStuecklistenTabelle tabelle)
{
    const bool material = tabelle == TStuecklistenTabelle::Material;
    if (!(material ? MaterialPosten() : ProduktionPosten()))
        return;
    ui::GridView* v = material ? GridViewMaterial : GridViewProduktion;
    ui::DataGrid* grid = material ? wwDBGridMaterialbedarf : wwDBGridProduktionsvorgang;
    // The names of form and grid travel with the ids, so that pasting can tell which table they
    // belong to.
    RowClipboardContent kopie { objectName(), grid->objectName(), {} };
    for (const QVariant& id : v->selectedKeys())
        if (id.toInt() > 0)
            kopie.Ids << id.toInt();
    if (!RowClipboard().copy(kopie))
        fehler(QStringLiteral("Kopierfehler..."),
            QStringLiteral("Kopiervorgang fehlgeschlagen! Bitte beenden Sie ") + anwendungsname()
                + QStringLiteral(", starten dann neu und versuchen es erneut."));
}

// Pastes copied rows into the article that is open now, which may be another than the one they
// came from. ZeilenEinfuegen does the inserting and is given the names of both source and target.
void TFormArtikel::StuecklistenZeilenEinfuegen(TStuecklistenTabelle tabelle)
{
    const bool material = tabelle == TStuecklistenTabelle::Material;
    if (!(material ? MaterialPosten() : ProduktionPosten()))
        return;
    ui::DataGrid* grid = material ? wwDBGridMaterialbedarf : wwDBGridProduktionsvorgang;
    const std::optional<RowClipboardContent> inhalt = RowClipboard().read();
    TZeilenAblage ablage;
    if (inhalt) {
        ablage.FormName = inhalt->FormName;
        ablage.GridName = inhalt->GridName;
        ablage.Ids.assign(inhalt->Ids.begin(), inhalt->Ids.end());
    }
    // The message appears only if there are no ids and the source is not this grid, as when
    // nothing could be read. As soon as there are ids, the decision is left to ZeilenEinfuegen.
    if (ablage.Ids.empty() && (ablage.FormName != objectName() || ablage.GridName != grid->objectName())) {
        fehler(QStringLiteral("Kopierfehler..."),
            QStringLiteral("Daten können nicht eingefügt werden. Die Quelltabelle stimmt nicht mit der Zieltabelle "
                           "überein."));
        return;
    }
    // The grid is read again only if at least one row was added; otherwise it keeps its place.
    if (ZeilenEinfuegen(transaktion_, ablage, objectName(), grid->objectName(), tabelle, id_) > 0)
        stuecklisteLesen(tabelle);
}

// Asks before adding a step, then also enters it in the current production row. The result is
// false if the user declines or saving fails, and the step's editor then leaves its list alone.
bool TFormArtikel::ProduktionsvorgangNeu(const QString& name)
{
    if (ui::showMessage({ ui::Icon::Question, QString(),
            QStringLiteral("Der Produktionsvorgang ") + name
                + QStringLiteral(" ist nicht in den Stammdaten angelegt.\r\nSoll der Eintrag hinzugefügt werden?"),
            ui::buttons(ui::Yes, ui::Cancel) })
        != ui::Yes)
        return false;
    try {
        // The id is drawn before the insert because it is needed again below for PRODSTEP. A
        // generator number stays used even if the insert fails, so gaps in the ids are normal.
        const int id = int(verbindung().genId(QStringLiteral("SUP_PRST_PRIMARYKEY")));
        fb::Statement neu(verbindung(), transaktion_);
        neu.setSql(QStringLiteral("insert into SUP_PRODSTEPS (ID, LOCATION, LABEL, EDITUSER, EDITDATE) values (:ID, "
                                  ":LOCATION, :LABEL, :EDITUSER, :EDITDATE)"));
        neu.paramByName(f("ID")).setInteger(id);
        neu.paramByName(f("LOCATION")).setInteger(DataModuleMain->LocationNummer());
        // A longer name is cut: of 60 characters the first 50 are stored.
        neu.paramByName(f("LABEL")).setString(name.left(50));
        neu.paramByName(f("EDITUSER")).setInteger(AktuelleBenutzerID);
        neu.paramByName(f("EDITDATE")).setDateTime(QDateTime::currentDateTime());
        neu.execute();
        // Before PRODSTEP is set, so that the new id already has its label in the list. The insert
        // ran in the same transaction, so the reread finds it uncommitted.
        auswahlLesen(TStuecklistenTabelle::Produktion);
        fb::Query& p = *IBOQueryBAS_ARTICLES_PRODUCTION;
        // A field can be set only in a row being edited: an open edit is kept, an existing row is
        // put into edit, and an empty list gets a new row.
        if (!bearbeitet(p)) {
            if (p.recNo() < 0)
                p.append();
            else
                p.edit();
        }
        // The row is left open and goes out with its next regular post.
        p.fieldByName(f("PRODSTEP")).setInteger(id);
        return true;
    } catch (const std::exception& e) {
        fehler(QStringLiteral("Fehler beim Speichern..."), QString::fromUtf8(e.what()));
        return false;
    }
}

void TFormArtikel::ProduktionsvorgaengeOeffnen()
{
    fb::Query& p = *IBOQueryBAS_ARTICLES_PRODUCTION;
    const int schritt = p.active() && p.recNo() >= 0 ? p.fieldByName(f("PRODSTEP")).asInteger() : 0;
    // 0 stands for no step to start from, used when there is no current row or its id is below 1.
    // The editor works in the form's transaction, so the reread below shows its changes before
    // they are committed.
    uFormStammdatenProduktionsvorgaenge::Bearbeiten(schritt >= 1 ? schritt : 0, *transaktion_);
    auswahlLesen(TStuecklistenTabelle::Produktion);
}

void TFormArtikel::MaschinenOeffnen()
{
    fb::Query& p = *IBOQueryBAS_ARTICLES_PRODUCTION;
    const QString maschine = p.active() && p.recNo() >= 0 ? p.fieldByName(f("MACHINE")).asString() : QString();
    // MACHINE is text, so it is converted: "12" opens machine 12, while an empty or non-numeric
    // text gives 0, as does a list without a current row.
    uFormStammdatenMaschinen::Bearbeiten(maschine.toInt(), *transaktion_);
    auswahlLesen(TStuecklistenTabelle::Produktion);
}
