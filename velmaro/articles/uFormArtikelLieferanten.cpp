/*
 * Edits which suppliers an article has and their purchase prices by quantity, in a modal dialog
 * run by LieferantenZuordnungBearbeiten. That function fills the form's public fields, calls
 * Oeffnen, shows the dialog and reads the result, either behind a savepoint in the caller's
 * transaction or in a transaction of the form's own. Two live queries work as master and detail:
 * leaving an assignment finishes its open price row, arriving at one loads its prices. The checks
 * sit in the beforePost handlers, and wechselt_ and neueZuordnung_ hold the scroll reactions back
 * while the code itself moves or inserts.
 */
#include "velmaro/articles/uFormArtikelLieferanten.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/ChangeWatch.h"
#include "platform/ui/core/CommandTable.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbNumberEdit.h"
#include "platform/ui/data/FieldLink.h"
#include "platform/ui/data/LookupCombo.h"
#include "platform/ui/grid/DataGrid.h"
#include "velmaro/articles/uArtikelEinkaufspreise.h"
#include "velmaro/core/data/RowClipboard.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uFussBereich.h"
#include "velmaro/partners/uFormLieferantenDialog.h"
#include "velmaro/partners/uStammdatenEditoren.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Setting, rolling back to and releasing the savepoint all have to use this same name.
const QString kSavepoint = QStringLiteral("LieferantenZuordnung");

// Beginning and end of the message about open purchase proposals; vorschlaegeMelden puts the
// sentence about the refused change between them.
const QString kVorschlaegeAnfang = QStringLiteral(
    "Zu diesem Artikel existieren Bestellvorschläge, aus denen noch keine Bestellung erzeugt wurde.\n\r");
const QString kVorschlaegeEnde
    = QStringLiteral("\n\r\n\rBitte verarbeiten oder löschen Sie erst diese Bestellvorschläge.");

void vorschlaegeMelden(const QString& mitte)
{
    ui::showMessage({ ui::Icon::Information, QString(), kVorschlaegeAnfang + mitte + kVorschlaegeEnde });
}

// True for a row with a pending edit or insert, the two states in which post or cancel has
// something to act on.
bool bearbeitet(const fb::Query& q)
{
    return q.state() == fb::DataSetState::Edit || q.state() == fb::DataSetState::Insert;
}

QString f(const char* name)
{
    return QLatin1String(name);
}

// Gives an empty string while the global objects are not set up, so the error texts that use it
// can still be built.
QString anwendungsname()
{
    return Global && Global->Anwendungslayout ? Global->Anwendungslayout->AnwendungsnameKurz : QString();
}

// a refused save of an assignment: the caption, the error icon, the field to focus
[[noreturn]] void fehlendeDaten(QWidget* feld, const QString& text)
{
    // The focus is set before the throw, so the user lands in the incomplete field once the
    // message has been closed.
    if (feld)
        feld->setFocus();
    throw TSpeichernAbgelehnt({ ui::Icon::Error, QStringLiteral("Fehlende Daten..."), text });
}

} // namespace

TFormArtikelLieferanten::TFormArtikelLieferanten(fb::Transaction* transaktion, QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormArtikelLieferanten"));
    setWindowTitle(QStringLiteral("Lieferanten für diesen Artikel..."));
    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    // Without a transaction from the caller the form creates one and later has to commit or roll
    // it back itself; EigeneTransaktion records who is responsible.
    EigeneTransaktion = transaktion == nullptr;
    if (EigeneTransaktion) {
        IB_TransactionLieferantenZuordnung = std::make_unique<fb::Transaction>(c);
        IB_TransactionLieferantenZuordnung->setIsolation(fb::Isolation::Concurrency);
        transaktion_ = IB_TransactionLieferantenZuordnung.get();
    } else {
        transaktion_ = transaktion;
    }

    // The queries come before the data sources, which take them by reference, and the data sources
    // come before the controls bound to them.
    zuordnungsAbfrageAnlegen();
    preisAbfrageAnlegen();

    IBOQueryLieferantenAuswahl = std::make_unique<fb::Query>(c, transaktion_);
    // Offers the suppliers not yet assigned to the article, plus the one given as SID. With
    // suppliers 1, 2 and 3, of which 1 and 2 are assigned, SID=2 gives 2 and 3. Without the SID
    // part the combo could not show the current assignment's own supplier.
    IBOQueryLieferantenAuswahl->setSql(
        QStringLiteral("select ID, NAME1 from BAS_SUPPLIER where (ID>0) AND ((ID not in (SELECT SUPPLIERID FROM "
                       "BAS_ARTICLES_SUPPLIERS WHERE ARTID=:ARTID)) OR (ID=:SID)) order by NAME1;"));
    // The full list is needed next to the selection above: the grid shows every assigned supplier
    // by name, and the selection leaves out all of them but one.
    IBOQueryLieferantenNamen = std::make_unique<fb::Query>(c, transaktion_);
    IBOQueryLieferantenNamen->setSql(QStringLiteral("select ID, NAME1 from BAS_SUPPLIER where (ID>0) order by NAME1;"));

    DataSourceZuordnungen = new ui::DataSource(*IBOQueryZuordnungen, this);
    DataSourcePreise = new ui::DataSource(*IBOQueryPreise, this);
    DataSourceLieferantenAuswahl = new ui::DataSource(*IBOQueryLieferantenAuswahl, this);
    DataSourceLieferantenNamen = new ui::DataSource(*IBOQueryLieferantenNamen, this);

    QWidget* client = clientArea();
    auto* layout = new QVBoxLayout(client);
    auto* oben = new QHBoxLayout;
    cxGridZuordnungen = ui::make<ui::DataGrid>(client, QStringLiteral("cxGridZuordnungen"));
    cxGridZuordnungenDBTableView1 = cxGridZuordnungen->addView(QStringLiteral("cxGridZuordnungenDBTableView1"));
    cxGridZuordnungenDBTableView1->setDataSource(DataSourceZuordnungen);
    oben->addWidget(cxGridZuordnungen, 1);

    auto* daten = ui::make<QGroupBox>(client, QStringLiteral("GroupBoxZuordnung"), QStringLiteral("Zuordnung"));
    auto* raster = new QGridLayout(daten);
    DBLookupComboBoxLieferant = ui::make<ui::LookupCombo>(daten, QStringLiteral("DBLookupComboBoxLieferant"));
    DBLookupComboBoxLieferant->setLookup(
        DataSourceLieferantenAuswahl, QStringLiteral("ID"), { QStringLiteral("NAME1") });
    ui::bind(DBLookupComboBoxLieferant, DataSourceZuordnungen, f("SUPPLIERID"));
    DBLookupComboBoxLieferant->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    DBLookupComboBoxLieferant->setToolTip(QStringLiteral("Lieferant, von dem dieser Artikel bezogen wird"));
    auto* neuKnopf = ui::make<QPushButton>(daten, QStringLiteral("ButtonLieferantNeu"), QStringLiteral("Neu..."));
    DBEditArtikelnummer = ui::make<QLineEdit>(daten, QStringLiteral("DBEditArtikelnummer"));
    ui::bind(DBEditArtikelnummer, DataSourceZuordnungen, f("SUPPLIERARTNO"));
    DBEditArtikelnummer->setMaxLength(20);
    DBEditBeschreibung = ui::make<QLineEdit>(daten, QStringLiteral("DBEditBeschreibung"));
    ui::bind(DBEditBeschreibung, DataSourceZuordnungen, f("SUPPLIERARTDESC"));
    DBEditBeschreibung->setMaxLength(255);
    DBEditLosgroesse = ui::make<ui::DbNumberEdit>(daten, QStringLiteral("DBEditLosgroesse"));
    DBEditLosgroesse->setDisplayFormat(QStringLiteral("#,##0.00"));
    ui::bind(DBEditLosgroesse, DataSourceZuordnungen, f("REPLACEMENT_AMOUNT"));
    DBEditLosgroesse->setToolTip(QStringLiteral("Mengeneinheit, in der der Lieferant diesen Artikel verkauft"));
    raster->addWidget(new QLabel(QStringLiteral("Lieferant:"), daten), 0, 0);
    raster->addWidget(DBLookupComboBoxLieferant, 0, 1);
    raster->addWidget(neuKnopf, 0, 2);
    raster->addWidget(new QLabel(QStringLiteral("Artikelnummer des Lieferanten:"), daten), 1, 0);
    raster->addWidget(DBEditArtikelnummer, 1, 1, 1, 2);
    raster->addWidget(new QLabel(QStringLiteral("Artikelbeschreibung des Lieferanten:"), daten), 2, 0);
    raster->addWidget(DBEditBeschreibung, 2, 1, 1, 2);
    raster->addWidget(new QLabel(QStringLiteral("Losgröße:"), daten), 3, 0);
    raster->addWidget(DBEditLosgroesse, 3, 1);
    raster->setRowStretch(4, 1);
    oben->addWidget(daten, 1);
    layout->addLayout(oben, 1);

    auto* preise = ui::make<QGroupBox>(client, QStringLiteral("GroupBoxPreise"), QStringLiteral("Einkaufspreise"));
    auto* preiseLayout = new QVBoxLayout(preise);
    cxGridPreise = ui::make<ui::DataGrid>(preise, QStringLiteral("cxGridPreise"));
    cxGridPreiseDBTableView1 = cxGridPreise->addView(QStringLiteral("cxGridPreiseDBTableView1"));
    cxGridPreiseDBTableView1->setDataSource(DataSourcePreise);
    // The ID column stays hidden from the user; deleting and copying identify the price rows by
    // this ID.
    ui::GridColumn pid = ui::gridColumn("ID", {}, 0);
    pid.visibility = ui::ColumnVisibility::Never;
    ui::GridColumn menge = ui::gridColumn("AMOUNT", QStringLiteral("Preis gilt ab"), 100);
    menge.readOnly = false;
    menge.displayFormat = QStringLiteral("#,##0.00");
    menge.alignment = Qt::AlignRight | Qt::AlignVCenter;
    ui::GridColumn preis = ui::gridColumn("PRICE", QStringLiteral("EK-Preis netto"), 120);
    preis.readOnly = false;
    preis.displayFormat = Preisformat.isEmpty() ? QStringLiteral("#,##0.00") : Preisformat;
    preis.alignment = Qt::AlignRight | Qt::AlignVCenter;
    cxGridPreiseDBTableView1->setColumns({ pid, menge, preis });
    cxGridPreiseDBTableView1->setEditable(true);
    cxGridPreiseDBTableView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    preiseLayout->addWidget(cxGridPreise, 1);
    layout->addWidget(preise, 1);

    auto& a = actions();
    using F = TFormArtikelLieferanten;
    // The same kind of table as on the article page: target member, object name, caption, shortcut
    // and handler. The ampersand marks the access key for the context menu.
    static constexpr ui::Command<F> kBefehle[] = {
        { &F::ActionNeueZuordnung, "ActionNeueZuordnung", "Neue Zuordnung", Qt::Key_F2,
            [](F& f) { f.NeueZuordnung(); } },
        { &F::ActionZuordnungLoeschen, "ActionZuordnungLoeschen", "Zuordnung löschen", Qt::Key_F3,
            [](F& f) { f.ZuordnungLoeschen(); } },
        { &F::ActionZeileNeu, "ActionZeileNeu", "&Neue Zeile", (Qt::CTRL | Qt::Key_Insert).toCombined(),
            [](F& f) { f.ZeileNeu(); } },
        { &F::ActionZeileLoeschen, "ActionZeileLoeschen", "Zeile löschen", (Qt::CTRL | Qt::Key_Delete).toCombined(),
            [](F& f) { f.ZeileLoeschen(); } },
        { &F::ActionLieferantNeu, "ActionLieferantNeu", "Neu...", 0, [](F& f) { f.LieferantNeu(); } },
        { &F::ActionZeilenKopieren, "ActionZeilenKopieren", "&Markierte Zeilen kopieren", 0,
            [](F& f) { f.ZeilenKopieren(); } },
        { &F::ActionZeilenEinfuegen, "ActionZeilenEinfuegen", "Zeilen ein&fügen", 0,
            [](F& f) { f.ZeilenEinfuegen(); } },
    };
    // Fills the action members, so the connections, the context menu and the button loop below
    // must come after it.
    ui::addCommands(a, *this, kBefehle);
    connect(neuKnopf, &QPushButton::clicked, ActionLieferantNeu, &QAction::trigger);
    cxGridPreiseDBTableView1->setContextMenuPolicy(Qt::ActionsContextMenu);
    cxGridPreiseDBTableView1->addActions(
        { ActionZeileNeu, ActionZeileLoeschen, ActionZeilenKopieren, ActionZeilenEinfuegen });
    auto* knoepfe = new QHBoxLayout;
    for (QAction* aktion : { ActionNeueZuordnung, ActionZuordnungLoeschen, ActionZeileNeu, ActionZeileLoeschen }) {
        // The button takes the action's name without "Action" and its caption without the
        // ampersand: "&Neue Zeile" becomes "Neue Zeile".
        auto* b = ui::make<QPushButton>(
            client, QStringLiteral("Button") + aktion->objectName().mid(6), aktion->text().remove(QLatin1Char('&')));
        connect(b, &QPushButton::clicked, aktion, &QAction::trigger);
        connect(aktion, &QAction::enabledChanged, b, &QWidget::setEnabled);
        knoepfe->addWidget(b);
    }
    knoepfe->addStretch();
    layout->addLayout(knoepfe);

    ActionOK = a.add(
        QStringLiteral("ActionOK"), QStringLiteral("OK"), QKeySequence(Qt::Key_F11), [this] { setModalResult(mrOk); });
    ActionOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ActionAbbrechen = a.add(QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"), QKeySequence(Qt::Key_F12),
        [this] { setModalResult(mrCancel); });
    ActionAbbrechen->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    FussBereichAnlegen(*this, RzBackgroundFrameFooter, ImageFooter);
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    // Connected last, because AktionenAnpassen touches the actions and controls created above and
    // would meet unset pointers if a state change came earlier.
    connect(DataSourceZuordnungen, &ui::DataSource::stateChanged, this, [this] { AktionenAnpassen(); });
    connect(DataSourcePreise, &ui::DataSource::stateChanged, this, [this] { AktionenAnpassen(); });
    resize(760, 520);
}

// the supplier assignments of the article: checked before they are saved, the standard supplier kept while
// purchase proposals wait for it
void TFormArtikelLieferanten::zuordnungsAbfrageAnlegen()
{
    // The handlers set here carry the rules for assignments, so they hold however a row is posted:
    // from the buttons, on closing or by a scroll.
    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    IBOQueryZuordnungen = std::make_unique<fb::Query>(c, transaktion_);
    IBOQueryZuordnungen->setSql(QStringLiteral("SELECT * FROM BAS_ARTICLES_SUPPLIERS WHERE ARTID=:ARTID"));
    IBOQueryZuordnungen->setRequestLive(true);
    IBOQueryZuordnungen->setGeneratorLinks({ QStringLiteral("ID=BAS_ART_SUPP_PRIMARYKEY") });
    // zuordnungPruefen throws to refuse a row, which stops the post before anything is written.
    IBOQueryZuordnungen->beforePost = [this](fb::Query& q) { zuordnungPruefen(q); };
    IBOQueryZuordnungen->afterPost = [this](fb::Query&) { Geaendert = true; };
    IBOQueryZuordnungen->afterDelete = [this](fb::Query&) { Geaendert = true; };
    // An open price row belongs to the assignment being left and has to be finished while that one
    // is still current. With wechselt_ set, the calling method has already dealt with the price
    // row.
    IBOQueryZuordnungen->beforeScroll = [this](fb::Query&) {
        if (!wechselt_)
            PreiszeileAbschliessen();
    };
    IBOQueryZuordnungen->afterScroll = [this](fb::Query&) { nachZuordnungsWechsel(); };
    // Remembers the values from before the edit; the two field handlers below compare with them
    // and restore from them.
    IBOQueryZuordnungen->afterEdit = [this](fb::Query& q) {
        alterLieferant_ = q.fieldByName(f("SUPPLIERID")).asInteger();
        alteLosgroesse_ = q.fieldByName(f("REPLACEMENT_AMOUNT")).asDouble();
    };
    // the standard supplier's assignment stays while purchase proposals wait for it
    IBOQueryZuordnungen->setFieldChange(f("SUPPLIERID"), [this](fb::Query& q, fb::Field feld) {
        // Only an existing assignment of the standard supplier is protected. In the insert state,
        // for another supplier or when the same supplier is chosen again, nothing happens.
        if (StandardAenderbar || q.state() != fb::DataSetState::Edit || alterLieferant_ != StandardLieferant
            || feld.asInteger() == alterLieferant_)
            return;
        vorschlaegeMelden(QStringLiteral("Aus diesem Grund kann der Standard-Lieferant nicht geändert werden."));
        // Gives up the whole pending edit of the row, not just the supplier field.
        q.cancel();
    });
    IBOQueryZuordnungen->setFieldChange(f("REPLACEMENT_AMOUNT"), [this](fb::Query& q, fb::Field feld) {
        if (StandardAenderbar || q.state() != fb::DataSetState::Edit
            || q.fieldByName(f("SUPPLIERID")).asInteger() != StandardLieferant || feld.asDouble() == alteLosgroesse_)
            return;
        vorschlaegeMelden(QStringLiteral("Aus diesem Grund kann die Losgröße des Standard-Lieferanten nicht verändert "
                                         "werden."));
        // Unlike the supplier, only this one field goes back and the rest of the edit stays.
        // Should the write call this handler again, the values are equal by then and it returns at
        // once.
        feld.setDouble(alteLosgroesse_);
    });
}

// the purchase prices of the focused assignment: a new row takes the next quantity and, for one piece, the
// article's purchase price
void TFormArtikelLieferanten::preisAbfrageAnlegen()
{
    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    IBOQueryPreise = std::make_unique<fb::Query>(c, transaktion_);
    IBOQueryPreise->setSql(
        QStringLiteral("select * from BAS_ARTICLES_PURCHASEPRICES where ARTSUPPID=:ARTSUPPID order by AMOUNT;"));
    IBOQueryPreise->setRequestLive(true);
    // IDs come from the generator, so no code here assigns them to new price rows.
    IBOQueryPreise->setGeneratorLinks({ QStringLiteral("ID=BAS_ART_PURPRICES_PRIMARYKEY") });
    IBOQueryPreise->beforePost = [this](fb::Query& q) { preisPruefen(q); };
    IBOQueryPreise->afterDelete = [this](fb::Query&) { Geaendert = true; };
    // Fills each appended row from the current assignment, so an assignment must exist and be
    // saved before append is called. ZeilenEinfuegen relies on the links set here and overwrites
    // only quantity and price.
    IBOQueryPreise->onNewRecord = [this](fb::Query& q) {
        const int zuordnung = aktuelleZuordnung();
        const double menge = NaechsteEinkaufsMenge(transaktion_, zuordnung);
        q.fieldByName(f("ARTSUPPID")).setInteger(zuordnung);
        q.fieldByName(f("SUPPLIERID")).setInteger(aktuellerLieferant());
        q.fieldByName(f("ARTID")).setInteger(ArtId);
        q.fieldByName(f("LOCATION")).setInteger(DataModuleMain->LocationNummer());
        q.fieldByName(f("AMOUNT")).setDouble(menge);
        // The article's purchase price is suggested for quantity 1 only. For a next quantity of,
        // say, 10 the price starts at 0, and PreiszeileAbschliessen drops the row again if nobody
        // enters one.
        q.fieldByName(f("PRICE")).setDouble(menge == 1 ? Einkaufspreis : 0);
    };
    // Notes the standard supplier's price at quantity 1 as the cursor passes it.
    // LieferantenZuordnungBearbeiten uses it as the fallback when its own select finds no such
    // row.
    IBOQueryPreise->afterScroll = [this](fb::Query& q) {
        if (q.isEmpty() || aktuellerLieferant() != StandardLieferant || StandardLieferant <= 0)
            return;
        if (q.fieldByName(f("AMOUNT")).asDouble() == 1)
            PreisMenge1 = q.fieldByName(f("PRICE")).asDouble();
    };
}

TFormArtikelLieferanten::~TFormArtikelLieferanten()
{
    // The data sources are child objects of the form and are deleted only by the QObject base,
    // after the members holding the queries are gone. They have to let go of the queries here,
    // while those still exist.
    for (ui::DataSource* ds :
        { DataSourceZuordnungen, DataSourcePreise, DataSourceLieferantenAuswahl, DataSourceLieferantenNamen })
        ds->clearDataSet();
}

// Gives 0 when the query is closed or has no current row, so callers can test for a value above 0
// instead of checking the query.
int TFormArtikelLieferanten::aktuelleZuordnung() const
{
    fb::Query& q = *IBOQueryZuordnungen;
    return q.active() && q.recNo() >= 0 ? q.fieldByName(f("ID")).asInteger() : 0;
}

int TFormArtikelLieferanten::aktuellerLieferant() const
{
    fb::Query& q = *IBOQueryZuordnungen;
    return q.active() && q.recNo() >= 0 ? q.fieldByName(f("SUPPLIERID")).asInteger() : 0;
}

// Builds the grid's columns with the supplier names as a value list, so that SUPPLIERID appears as
// a name. It is called again after a new supplier was created, since the list is a copy and does
// not follow the query.
void TFormArtikelLieferanten::LieferantenNamenLesen()
{
    fb::Query& n = *IBOQueryLieferantenNamen;
    if (n.active())
        n.refresh();
    else
        n.open();
    // The loop below runs up to rowCount, so all rows must have been fetched by then.
    n.fetchAll();
    ui::GridColumn lieferant = ui::gridColumn("SUPPLIERID", QStringLiteral("Lieferant"), 200);
    for (int i = 0; i < n.rowCount(); ++i)
        lieferant.valueList.push_back({ n.value(i, n.fieldIndex(f("ID"))), n.text(i, n.fieldIndex(f("NAME1"))) });
    ui::GridColumn nummer = ui::gridColumn("SUPPLIERARTNO", QStringLiteral("Art.-Nr. d. Lieferanten"), 130);
    ui::GridColumn zid = ui::gridColumn("ID", {}, 0);
    zid.visibility = ui::ColumnVisibility::Never;
    cxGridZuordnungenDBTableView1->setColumns({ zid, lieferant, nummer });
}

// Loads the data and sets the cursor. ArtId, StandardLieferant and the other public fields must be
// set before the call. False means that the dialog must not be shown, because the first assignment
// could not be saved.
bool TFormArtikelLieferanten::Oeffnen()
{
    LieferantenNamenLesen();
    fb::Query& q = *IBOQueryZuordnungen;
    q.paramByName(f("ARTID")).setInteger(ArtId);
    // Opening and locating would both fire the scroll handlers and load prices for rows that are
    // merely passed. They stay quiet, and nachZuordnungsWechsel runs once for the final row.
    wechselt_ = true;
    q.open();
    if (StandardLieferant > 0)
        q.locate(f("SUPPLIERID"), StandardLieferant);
    wechselt_ = false;
    // Needed for an article without assignments as well: nachZuordnungsWechsel reads the selection
    // only for a supplier above 0, and the check below needs it open.
    AuswahlLesen(aktuellerLieferant());
    nachZuordnungsWechsel();
    // An article without suppliers starts with a first assignment, provided there is a supplier to
    // choose.
    if (!IBOQueryLieferantenAuswahl->isEmpty() && q.isEmpty()) {
        if (!NeueZuordnung())
            return false;
    }
    AktionenAnpassen();
    // what the dialog set up itself (the first assignment) is no change of the user's
    Geaendert = false;
    // Taken up only after the fields have been filled; FormCloseQuery later asks this watch
    // whether the user changed something.
    ui::ChangeWatch::of(*this);
    return true;
}

// Reopens the selection for one supplier who stays selectable although already assigned. With 0
// only the unassigned ones remain, because the query demands ID>0.
void TFormArtikelLieferanten::AuswahlLesen(int lieferant)
{
    fb::Query& a = *IBOQueryLieferantenAuswahl;
    a.close();
    a.paramByName(f("ARTID")).setInteger(ArtId);
    a.paramByName(f("SID")).setInteger(lieferant);
    a.open();
    a.fetchAll();
    DBLookupComboBoxLieferant->refreshLookup();
}

void TFormArtikelLieferanten::PreiseLesen()
{
    fb::Query& p = *IBOQueryPreise;
    p.close();
    // Without a current assignment the parameter is 0, which leaves the price list open but empty.
    p.paramByName(f("ARTSUPPID")).setInteger(aktuelleZuordnung());
    p.open();
}

// Everything that has to follow a change of the current assignment: supplier selection, prices, a
// first price row if there is none, and the actions. It runs from afterScroll and is called
// directly where wechselt_ had suppressed that.
void TFormArtikelLieferanten::nachZuordnungsWechsel()
{
    if (wechselt_)
        return;
    fb::Query& q = *IBOQueryZuordnungen;
    // Skipped while NeueZuordnung is at work, which has opened the selection for unassigned
    // suppliers and still takes the first of them from it.
    if (!neueZuordnung_ && q.recNo() >= 0 && aktuellerLieferant() > 0 && !bearbeitet(q))
        AuswahlLesen(aktuellerLieferant());
    PreiseLesen();
    // a new assignment starts with its row from quantity 1
    if (aktuelleZuordnung() > 0 && !bearbeitet(q) && IBOQueryPreise->isEmpty()) {
        // onNewRecord fills the row. It is saved directly and not through PreiszeileAbschliessen,
        // which would throw away a first row with price 0.
        IBOQueryPreise->append();
        ZeileSpeichern(*IBOQueryPreise);
    }
    AktionenAnpassen();
}

// Runs before every post of an assignment. Each failed check throws through fehlendeDaten, so the
// code further down can rely on complete values and a supplier above 0.
void TFormArtikelLieferanten::zuordnungPruefen(fb::Query& q)
{
    if (q.fieldByName(f("SUPPLIERARTNO")).asString().trimmed().isEmpty())
        fehlendeDaten(DBEditArtikelnummer, QStringLiteral("Sie müssen die Artikelnummer des Lieferanten eingeben!"));
    if (q.fieldByName(f("SUPPLIERARTDESC")).asString().trimmed().isEmpty())
        fehlendeDaten(
            DBEditBeschreibung, QStringLiteral("Sie müssen die Artikelbeschreibung des Lieferanten eingeben!"));
    if (q.fieldByName(f("REPLACEMENT_AMOUNT")).asDouble() <= 0)
        fehlendeDaten(DBEditLosgroesse, QStringLiteral("Die Losgröße für Bestellungen muss größer als 0 sein!"));
    const int lieferant = q.fieldByName(f("SUPPLIERID")).asInteger();
    if (lieferant <= 0)
        fehlendeDaten(DBLookupComboBoxLieferant, QStringLiteral("Sie müssen den Lieferanten angeben!"));
    // The price row is finished first, so that it already exists when the update below passes the
    // supplier on to the price rows.
    PreiszeileAbschliessen();
    // the scale rows carry the assignment's supplier for the price rule
    if (q.state() == fb::DataSetState::Edit) {
        fb::Statement s(DataModuleMain->IB_ConnectionMain, transaktion_);
        s.setSql(
            QStringLiteral("update BAS_ARTICLES_PURCHASEPRICES set SUPPLIERID=:SUPPLIERID where ARTSUPPID=:ARTSUPPID"));
        s.paramByName(f("SUPPLIERID")).setInteger(lieferant);
        s.paramByName(f("ARTSUPPID")).setInteger(q.fieldByName(f("ID")).asInteger());
        s.execute();
    }
    AenderungsStempelSetzen(q);
}

// Refuses a second price for the same quantity within one assignment; the exception stops the
// post.
void TFormArtikelLieferanten::preisPruefen(fb::Query& q)
{
    const double menge = q.fieldByName(f("AMOUNT")).asDouble();
    if (EinkaufspreisMengeDoppelt(
            transaktion_, q.fieldByName(f("ARTSUPPID")).asInteger(), menge, q.fieldByName(f("ID")).asInteger(), false))
        throw TSpeichernAbgelehnt({ ui::Icon::Information, QString(),
            QStringLiteral("Zu diesem Lieferanten wurde bereits ein Preis bei gleicher Menge definiert! \r\n\r\nGeben "
                           "Sie eine andere Menge an.") });
    AenderungsStempelSetzen(q);
}

// Ends a pending edit of the price row. True means that nothing is left open, either because there
// was nothing, the row was dropped or it was saved; false means that the save was refused.
bool TFormArtikelLieferanten::PreiszeileAbschliessen()
{
    fb::Query& p = *IBOQueryPreise;
    if (!p.active() || !bearbeitet(p))
        return true;
    // A row with price 0 counts as not filled in and is dropped without a question. For an
    // existing row this takes back the edit and does not delete the row.
    if (p.fieldByName(f("PRICE")).asDouble() == 0) {
        p.cancel();
        return true;
    }
    return ZeileSpeichern(p);
}

// Saves everything still open. Posting the assignment finishes the price row as well, through
// zuordnungPruefen; only when the assignment has no pending edit must the price row be closed from
// here.
bool TFormArtikelLieferanten::ZuordnungSpeichern()
{
    fb::Query& q = *IBOQueryZuordnungen;
    if (bearbeitet(q))
        return ZeileSpeichern(q);
    return PreiszeileAbschliessen();
}

// Inserts an assignment with default values, saves it at once and opens it again for editing. The
// early save is needed because price rows refer to the assignment's ID.
bool TFormArtikelLieferanten::NeueZuordnung()
{
    fb::Query& q = *IBOQueryZuordnungen;
    // The current assignment and its price row must be saved first, since append leaves them; if
    // that is refused, nothing new is started.
    if (!ZuordnungSpeichern())
        return false;
    neueZuordnung_ = true;
    AuswahlLesen(0);
    // Keeps the scroll handlers quiet during append, as the new row has neither a supplier nor
    // prices to load yet.
    wechselt_ = true;
    q.append();
    wechselt_ = false;
    q.fieldByName(f("ARTID")).setInteger(ArtId);
    // The article's own number and text serve as suggestions, and 1 as lot size, so that the row
    // passes the checks in zuordnungPruefen right away.
    q.fieldByName(f("SUPPLIERARTNO")).setString(Artikelnummer);
    q.fieldByName(f("SUPPLIERARTDESC")).setString(Artikeltext);
    q.fieldByName(f("REPLACEMENT_AMOUNT")).setDouble(1);
    // Takes the first free supplier, which is the first by name because the selection is ordered
    // by NAME1.
    if (!IBOQueryLieferantenAuswahl->isEmpty())
        q.fieldByName(f("SUPPLIERID"))
            .setInteger(IBOQueryLieferantenAuswahl->value(0, IBOQueryLieferantenAuswahl->fieldIndex(f("ID"))).toInt());
    const bool gespeichert = ZeileSpeichern(q);
    // Reset before nachZuordnungsWechsel is called, so that the selection is read again with the
    // new supplier in it; the query would otherwise leave him out as already assigned.
    neueZuordnung_ = false;
    if (!gespeichert) {
        q.cancel();
        return false;
    }
    nachZuordnungsWechsel();
    // Leaves the row in the edit state for the user to correct. afterEdit notes the saved values
    // at this moment.
    q.edit();
    return true;
}

void TFormArtikelLieferanten::ZuordnungLoeschen()
{
    fb::Query& q = *IBOQueryZuordnungen;
    if (q.isEmpty())
        return;
    // The test for a value above 0 keeps two zeros from matching when there is no standard
    // supplier and the current one is 0 as well.
    if (!StandardAenderbar && aktuellerLieferant() == StandardLieferant && StandardLieferant > 0) {
        vorschlaegeMelden(QStringLiteral("Aus diesem Grund kann der Standard-Lieferant nicht gelöscht werden."));
        return;
    }
    if (!FrageJaNein(QStringLiteral("Löschbestätigung..."),
            QStringLiteral("Möchten Sie den ausgewählten Datensatz wirklich löschen?")))
        return;
    // A pending price row is given up and not saved, because its assignment is about to go.
    if (bearbeitet(*IBOQueryPreise))
        IBOQueryPreise->cancel();
    try {
        if (bearbeitet(q))
            q.cancel();
        // With the handlers quiet, deleting does not load prices for the neighbouring row in
        // between; nachZuordnungsWechsel does it once afterwards. The catch block resets the flag
        // too, or scrolling would stay without effect after an error.
        wechselt_ = true;
        q.remove();
        wechselt_ = false;
        Geaendert = true;
        nachZuordnungsWechsel();
    } catch (const std::exception& e) {
        wechselt_ = false;
        FehlerZeigen(QStringLiteral("Fehler..."), QString::fromUtf8(e.what()));
    }
    cxGridZuordnungenDBTableView1->setFocus();
}

// Price rows need a saved assignment. ZuordnungSpeichern also finishes the previous price row, so
// the next quantity is worked out from stored rows.
void TFormArtikelLieferanten::ZeileNeu()
{
    if (aktuelleZuordnung() <= 0 || !ZuordnungSpeichern())
        return;
    IBOQueryPreise->append();
    cxGridPreiseDBTableView1->setFocus();
}

void TFormArtikelLieferanten::ZeileLoeschen()
{
    fb::Query& p = *IBOQueryPreise;
    if (p.isEmpty())
        return;
    if (!FrageJaNein(QStringLiteral("Löschbestätigung..."),
            QStringLiteral("Sollen die ausgewählten Zeilen wirklich gelöscht werden?")))
        return;
    // Cancelled before the selection is read, so that a row not yet saved is not among the keys.
    if (bearbeitet(p))
        p.cancel();
    // The keys are collected in advance because each remove changes the grid and with it the
    // selection. A key that can no longer be located is passed over.
    const QVariantList ids = cxGridPreiseDBTableView1->selectedKeys();
    try {
        for (const QVariant& id : ids)
            if (p.locate(f("ID"), id))
                p.remove();
    } catch (const std::exception& e) {
        FehlerZeigen(QStringLiteral("Fehler..."), QString::fromUtf8(e.what()));
    }
    Geaendert = true;
    AktionenAnpassen();
}

// Creates a supplier in the dialog's transaction, where both lists can see it before any commit.
// The return value -1000 stands for no new supplier.
void TFormArtikelLieferanten::LieferantNeu()
{
    const QString keins = QStringLiteral("keins");
    const int id = uFormLieferanten::Neu(keins, keins, keins, keins, keins, keins, keins, keins, keins, transaktion_);
    if (id == -1000)
        return;
    // Both lists are read again: the selection for the combo, the names for the grid column.
    AuswahlLesen(aktuellerLieferant());
    IBOQueryLieferantenAuswahl->locate(f("ID"), id);
    LieferantenNamenLesen();
}

void TFormArtikelLieferanten::ZeilenKopieren()
{
    // Only the row IDs go to the clipboard, together with the names of form and grid, which
    // ZeilenEinfuegen uses to recognise its own kind of rows. Quantity and price are read from the
    // table when pasting.
    RowClipboardContent kopie { objectName(), cxGridPreiseDBTableView1->objectName(), {} };
    for (const QVariant& id : cxGridPreiseDBTableView1->selectedKeys())
        if (id.toInt() > 0)
            kopie.Ids << id.toInt();
    if (!RowClipboard().copy(kopie))
        FehlerZeigen(QStringLiteral("Kopierfehler..."),
            QStringLiteral("Kopiervorgang fehlgeschlagen! Bitte beenden Sie ") + anwendungsname()
                + QStringLiteral(", starten dann neu und versuchen es erneut."));
}

void TFormArtikelLieferanten::ZeilenEinfuegen()
{
    // Has no value when the clipboard content comes from another form or grid.
    const auto ids = RowClipboard().idsFor(objectName(), cxGridPreiseDBTableView1->objectName());
    if (!ids) {
        FehlerZeigen(QStringLiteral("Kopierfehler..."),
            QStringLiteral("Daten können nicht eingefügt werden. Die Quelltabelle stimmt nicht mit der Zieltabelle "
                           "überein."));
        return;
    }
    if (aktuelleZuordnung() <= 0 || !ZuordnungSpeichern())
        return;
    fb::Query& p = *IBOQueryPreise;
    try {
        fb::Statement quelle(DataModuleMain->IB_ConnectionMain, transaktion_);
        quelle.setSql(QStringLiteral("select AMOUNT, PRICE from BAS_ARTICLES_PURCHASEPRICES where ID = :ID"));
        for (int id : *ids) {
            quelle.paramByName(f("ID")).setInteger(id);
            quelle.execute();
            // Rows deleted since they were copied are skipped without a message.
            if (!quelle.hasRow())
                continue;
            const double menge = quelle.fields(0).asDouble();
            const double preis = quelle.fields(1).asDouble();
            // onNewRecord ties the row to the current assignment, so prices copied from one
            // supplier arrive at another. The suggested quantity and price are then replaced by
            // the copied ones.
            p.append();
            p.fieldByName(f("AMOUNT")).setDouble(menge);
            p.fieldByName(f("PRICE")).setDouble(preis);
            // Passes through preisPruefen: a quantity that already has a price here, for example a
            // second row for 1, ends the pasting. Rows posted before it remain.
            p.post();
        }
    } catch (const std::exception&) {
        if (bearbeitet(p))
            p.cancel();
        FehlerZeigen(QStringLiteral("Einfügefehler..."),
            QStringLiteral("Einfügevorgang fehlgeschlagen! Bitte beenden Sie ") + anwendungsname()
                + QStringLiteral(", starten dann neu und versuchen es erneut."));
    }
    AktionenAnpassen();
}

// Sets actions and fields by what the two queries currently hold. The active tests come first
// because the method also runs on state changes during opening and closing.
void TFormArtikelLieferanten::AktionenAnpassen()
{
    const bool zuordnungen = IBOQueryZuordnungen->active() && !IBOQueryZuordnungen->isEmpty();
    const bool preise = IBOQueryPreise->active() && !IBOQueryPreise->isEmpty();
    // The selection normally contains the current supplier himself, so only a second row means
    // that another one is free: one entry leaves nothing to add, two leave one.
    ActionNeueZuordnung->setEnabled(IBOQueryLieferantenAuswahl->active() && IBOQueryLieferantenAuswahl->rowCount() > 1);
    ActionZuordnungLoeschen->setEnabled(zuordnungen);
    ActionZeileNeu->setEnabled(zuordnungen);
    ActionZeileLoeschen->setEnabled(zuordnungen && preise);
    cxGridPreise->setEnabled(zuordnungen);
    for (QWidget* w : std::initializer_list<QWidget*> {
             DBLookupComboBoxLieferant, DBEditArtikelnummer, DBEditBeschreibung, DBEditLosgroesse })
        w->setEnabled(zuordnungen);
    ActionZeilenEinfuegen->setEnabled(zuordnungen);
    ActionZeilenKopieren->setEnabled(preise);
}

void TFormArtikelLieferanten::FormShow()
{
    FussBereichGestalten(RzBackgroundFrameFooter, ImageFooter);
}

// Decides whether the window may close and sets Bestaetigt, from which
// LieferantenZuordnungBearbeiten learns whether to keep or undo the work.
void TFormArtikelLieferanten::FormCloseQuery(int result, bool& canClose)
{
    Bestaetigt = false;
    if (result != mrOk) {
        // "Abbrechen", Escape or the close box: the question exactly when the user changed a
        // field, a row or a price
        const bool geaendert = Geaendert || ui::ChangeWatch::of(*this).changed()
            || (bearbeitet(*IBOQueryPreise) && IBOQueryPreise->modified());
        // Save goes on to the common saving below, just like OK. Discard returns with Bestaetigt
        // still false, so the caller undoes the changes. Stay keeps the window open.
        switch (ui::closeChoice(geaendert)) {
        case ui::CloseChoice::Save:
            break;
        case ui::CloseChoice::Discard:
            return;
        case ui::CloseChoice::Stay:
            canClose = false;
            return;
        }
    }
    // confirming saves what is still being edited
    canClose = ZuordnungSpeichern();
    Bestaetigt = canClose;
}

// Returns 1 when the user confirmed, otherwise 0. standardLieferant goes in as the current
// supplier and comes out as the chosen one, or as 0 without confirmation; preisMenge1 is written
// only on confirmation. With a transaction passed in, the changes stay uncommitted and the caller
// decides about them.
short LieferantenZuordnungBearbeiten(int artId, const QString& artikelnummer, const QString& artikeltext,
    double einkaufspreis, fb::Transaction* transaktion, int& standardLieferant, bool standardAenderbar,
    double& preisMenge1)
{
    // Declared outside the try block, because the clean-up after it needs the form and must know
    // how far the setup got.
    std::unique_ptr<TFormArtikelLieferanten> form;
    bool savepoint = false;
    short ergebnis = 0;
    try {
        form = std::make_unique<TFormArtikelLieferanten>(transaktion);
        form->ArtId = artId;
        form->Artikelnummer = artikelnummer;
        form->Artikeltext = artikeltext;
        form->Einkaufspreis = einkaufspreis;
        form->StandardLieferant = standardLieferant;
        form->StandardAenderbar = standardAenderbar;
        if (transaktion) {
            // Set before Oeffnen, which may already write a first assignment; cancelling can then
            // undo that without touching the caller's earlier changes.
            transaktion->savepoint(kSavepoint);
            savepoint = true;
        }
        const bool offen = form->Oeffnen();
        if (offen) {
            ui::execModal(*form);
        }
        // Without Bestaetigt the result stays 0, and the block further down undoes everything.
        if (offen && form->Bestaetigt) {
            preisMenge1 = form->PreisMenge1;
            // The assignment that is current on closing becomes the standard supplier, not one
            // marked in some other way. With an empty list it is 0.
            const int lieferant = form->IBOQueryZuordnungen->isEmpty()
                ? 0
                : form->IBOQueryZuordnungen->fieldByName(QStringLiteral("SUPPLIERID")).asInteger();
            // While purchase proposals are open, the standard supplier stays as passed in; the
            // message appears only when the user closed the dialog on a different one.
            if (standardAenderbar)
                standardLieferant = lieferant;
            else if (lieferant != standardLieferant)
                vorschlaegeMelden(
                    QStringLiteral("Aus diesem Grund kann der Standard-Lieferant nicht geändert werden."));
            // the standard supplier's price at quantity 1, also when it was chosen just now
            if (standardLieferant > 0) {
                fb::Statement s(DataModuleMain->IB_ConnectionMain, &form->transaktion());
                // PreisMenge1 was collected only for the supplier who was standard on opening. If
                // the user changes from supplier 7 to 12, this select brings the price of 12.
                s.setSql(QStringLiteral("select PRICE from BAS_ARTICLES_PURCHASEPRICES where ARTID=:ARTID and "
                                        "SUPPLIERID=:SUPPLIERID and AMOUNT=1"));
                s.paramByName(QStringLiteral("ARTID")).setInteger(artId);
                s.paramByName(QStringLiteral("SUPPLIERID")).setInteger(standardLieferant);
                s.execute();
                if (s.hasRow())
                    preisMenge1 = s.fields(0).asDouble();
            }
            if (form->EigeneTransaktion)
                form->transaktion().commit();
            ergebnis = 1;
        }
    } catch (const std::exception& e) {
        ui::showMessage({ ui::Icon::None, QString(), QString::fromUtf8(e.what()) });
        ergebnis = 0;
    }
    if (ergebnis != 1) {
        // Also reached after a mere cancel. LieferantenZuordnen returns on a result of 0 before it
        // looks at this value.
        standardLieferant = 0;
        try {
            if (form) {
                // Pending edits are dropped before the rollback, prices before their assignments,
                // so that no row stays open on data that is being undone.
                for (fb::Query* q : { form->IBOQueryPreise.get(), form->IBOQueryZuordnungen.get() })
                    if (bearbeitet(*q))
                        q->cancel();
            }
            // An own transaction is rolled back entirely, the caller's only to the savepoint,
            // which keeps what the article form had already written there.
            if (form && form->EigeneTransaktion)
                form->transaktion().rollback();
            else if (savepoint)
                transaktion->rollbackTo(kSavepoint);
        } catch (const std::exception& e) {
            ui::showMessage({ ui::Icon::None, QString(), QString::fromUtf8(e.what()) });
        }
    }
    // The queries are closed on every path, before the savepoint is released and the form is
    // destroyed at the end of the function.
    if (form) {
        form->IBOQueryPreise->close();
        form->IBOQueryZuordnungen->close();
        form->IBOQueryLieferantenAuswahl->close();
    }
    // Rolling back to a savepoint does not remove it, so it is released after success and after a
    // cancel alike. An error here is shown but does not change the result.
    if (savepoint) {
        try {
            transaktion->releaseSavepoint(kSavepoint);
        } catch (const std::exception& e) {
            ui::showMessage({ ui::Icon::None, QString(), QString::fromUtf8(e.what()) });
        }
    }
    return ergebnis;
}
