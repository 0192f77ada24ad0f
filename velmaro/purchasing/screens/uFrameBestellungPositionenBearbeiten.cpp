/*
 * Edits the lines of the open purchase order in a grid, with the article list to pick from, by
 * giving the shared ZeilenEditor the purchase-specific parts: header, columns, VAT default and
 * article query. Aktivieren moves the queries into the document transaction, loads articles and
 * lines and sets the savepoint "BPos" as its last step; Deaktivieren finishes the lines under that
 * same name and returns the outcome. The flag aktiv_ tells callbacks whether the queries may be
 * used. BestellPositionenBearbeiten wraps one such round in a modal dialog.
 */
#include "velmaro/purchasing/screens/uFrameBestellungPositionenBearbeiten.h"

#include "platform/fb/Transaction.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/CellEditors.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/DropDownEditors.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/lines/uFormVorgangsPositionenBearbeiten.h"
#include "velmaro/documents/lines/uFrameVorgangsPositionenBearbeiten.h"
#include "velmaro/documents/lines/uPositionenArtikelpanel.h"
#include "velmaro/documents/lines/uPositionenBefehle.h"
#include "velmaro/documents/lines/uPositionenGemeinsam.h"
#include "velmaro/documents/lines/uPositionenSpalten.h"
#include "velmaro/documents/lines/uPositionenTabelle.h"
#include "velmaro/documents/lines/uPositionsFarben.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionViewItem>

#include <algorithm>

using namespace positionen;

namespace {

// Passed to LeereZeilenAnfuegen at each activation, after the old empty lines have been deleted.
constexpr int kLeereZeilen = 16;
// Read in Aktivieren and written in Deaktivieren, so both must use this one name.
const char* const kEinstellungen = "GridFrameBestellungPositionenBearbeiten.INI"; // of the grid

// purchase lines: new ones typed from their quantity, an open cell closed before a move, a
// copy dropped on its own line refused, the totals follow a delete through the command only
const EditorArt kBestellEditor { kBestellpositionen, "PURCHASENO", "DELCOMPLETE, DELAMOUNTDIFF", "0, 1", "TOTAL",
    "AMOUNT", true, false, false, false };

} // namespace

TFrameBestellungPositionenBearbeiten::TFrameBestellungPositionenBearbeiten(QWidget* parent)
    : ZeilenEditor(parent, kBestellEditor)
{
    setObjectName(S("FrameBestellungPositionenBearbeiten"));
    // Both pointers are only further names for queries the base hands out. They are set before
    // setupUi because the handlers installed there read through them.
    IBOQueryMOV_PURCHASE_POSITIONS = &zeilen();
    IBOQueryArtikelliste = &artikel();
    setupUi();
    feldEreignisseBinden();
}

int TFrameBestellungPositionenBearbeiten::kopfID() const
{
    // This is the copy taken by Aktivieren, while number and header query are read from the engine
    // at each call; another order in the engine shows up here only after the next activation.
    return bestellungID_;
}

int TFrameBestellungPositionenBearbeiten::kopfNr() const
{
    return engine().BestellungNr;
}

fb::Query& TFrameBestellungPositionenBearbeiten::kopf() const
{
    return engine().IBOQueryMOV_PURCHASE;
}

int TFrameBestellungPositionenBearbeiten::standardMwstCode(int sonst) const
{
    // The codes match the keys of the VATCODE value list built in Aktivieren. The comparison is
    // exact: "VAT2" gives 2, while "vat2" or an empty setting gives the caller's fallback.
    if (StandardMwStSatzText == QLatin1String("VAT1"))
        return 1;
    if (StandardMwStSatzText == QLatin1String("VAT2"))
        return 2;
    return sonst;
}

// ------------------------------------------------------------------------------ layout

void TFrameBestellungPositionenBearbeiten::setupUi()
{
    const Rahmen rahmen = rahmenAnlegen(false);
    // The stretch goes in behind the first item of the upper row and pushes what follows to the
    // right.
    rahmen.oben->insertStretch(1, 1);
    ui::GridView* view = cxGridPositionsBearbeitungDBTableView1;

    auto* unten = new QHBoxLayout;
    auto* stapel = ui::make<QPushButton>(this, S("ButtonStapelHolen"), S("Stapel aus Artikelstamm holen..."));
    LabelNettobetrag = ui::make<QLabel>(this, S("LabelNettobetrag"));
    LabelBruttobetrag = ui::make<QLabel>(this, S("LabelBruttobetrag"));

    auto* zeilenFunktionen
        = zeilenBefehleAnlegen(*this, { "Ctrl+C", "Ctrl+V" }, [this] { IndividuelleFelderPruefen(); });
    connect(rahmen.spalten, &QPushButton::clicked, ActionSpaltenDefinieren, &QAction::trigger);
    connect(stapel, &QPushButton::clicked, ActionStapelHolen, &QAction::trigger);
    unten->addWidget(zeilenFunktionen);
    unten->addWidget(stapel);
    unten->addStretch(1);
    unten->addWidget(ui::make<QLabel>(this, S("LabelNetto"), S("Nettobetrag:")));
    unten->addWidget(LabelNettobetrag);
    unten->addSpacing(12);
    unten->addWidget(ui::make<QLabel>(this, S("LabelBrutto"), S("Bruttobetrag:")));
    unten->addWidget(LabelBruttobetrag);
    rahmen.haupt->addLayout(unten);

    gemeinsamVerbinden(rahmen.artikel.schliessen);
    // Tints a line by how its delivered quantity compares with the ordered one. The grid may paint
    // while the lines are closed or being reloaded, so the row and both field positions are
    // checked at each call. Selected cells are skipped to keep the selection colour.
    view->onCellStyle = [this, view](int sourceRow, QStyleOptionViewItem& o) {
        fb::Query& q = *IBOQueryMOV_PURCHASE_POSITIONS;
        const int menge = q.fieldIndex(S("AMOUNT")), geliefert = q.fieldIndex(S("DELAMOUNT"));
        if (!aktiv_ || sourceRow < 0 || sourceRow >= q.rowCount() || menge < 0 || geliefert < 0
            || o.state & QStyle::State_Selected)
            return;
        const auto farbe = positionsfarben::PositionHintergrund(positionsfarben::PositionLieferZustand(
            q.value(sourceRow, menge).toDouble(), q.value(sourceRow, geliefert).toDouble()));
        // An empty farbe means no tint, and the position number keeps its normal background in any
        // case.
        if (farbe && o.index.column() != view->columnIndex(S("POSID")))
            o.backgroundBrush = *farbe;
    };
    view->onCustomization = [this] { IndividuelleFelderPruefen(); };
    // The flag is set before artikellisteZeigen runs, and it falls back to false when no cell is
    // current. The connection belongs to the selection model the view has now; giving the view
    // another one would lose it.
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& i) {
        mwstBearbeitung_
            = i.isValid() && i.column() == cxGridPositionsBearbeitungDBTableView1->columnIndex(S("VATCODE"));
        artikellisteZeigen();
    });
    // Qt also sends this signal when code changes the index, so filling the box can trigger
    // KategorieGewaehlt without a choice by the user.
    connect(ComboBoxArtikelKategorien, &QComboBox::currentIndexChanged, this, [this] { KategorieGewaehlt(); });
    cxGridArtikelDBTableView1->onFocusedRowChanged = [this] {
        fb::Query& a = *IBOQueryArtikelliste;
        // Without an open list, a focused row or an article number there is nothing to take over,
        // so the button stays disabled.
        ButtonUebernehmen->setEnabled(a.active() && a.recNo() >= 0 && !text(a, "ARTNO").isEmpty());
    };
    spaltenAnlegen();
}

void TFrameBestellungPositionenBearbeiten::spaltenAnlegen()
{
    using V = ui::ColumnVisibility;
    // The order here is the order handed to the grid. The field names must match the line query,
    // since the styling, the formats and the VAT list look columns up by them.
    const Spaltenangabe spalten[] = {
        { "POSID", "Pos.", 34, V::Shown, true },
        { "AMOUNT", "Anzahl", 60, V::Shown, true },
        { "ARTNO", "Artikelnummer", 100, V::Shown, false },
        { "ARTDESCR", "Artikelbeschreibung", 240, V::Shown, false },
        { "SUPARTNO", "Art.-Nr. d. Lieferanten", 140, V::Shown, false },
        { "DELDATE_PLANNED", "Liefertermin", 86, V::Shown, false },
        { "PRICE", "Preis", 80, V::Shown, true },
        { "DISCPERC", "Rabatt in %", 78, V::Shown, true },
        { "DELAMOUNT", "geliefert", 60, V::Offered, true },
        { "TOTAL", "Gesamtpreis", 90, V::Offered, true },
        { "DISCOUNT", "Rabatt", 70, V::Offered, true },
        { "VATCODE", "MwSt. Satz", 66, V::Offered, true },
        { "KOMMISSIONNO", "Kommissions-Nr.", 90, V::Offered, false },
        { "INDIVIDUAL1", "Benutzerfeld 1", 80, V::Never, false },
        { "INDIVIDUAL2", "Benutzerfeld 2", 80, V::Never, false },
        { "INDIVIDUAL3", "Benutzerfeld 3", 80, V::Never, false },
        { "INDIVIDUAL4", "Benutzerfeld 4", 80, V::Never, false },
        { "INDIVIDUAL5", "Benutzerfeld 5", 80, V::Never, false },
    };
    std::vector<ui::GridColumn> cols = spaltenAus(spalten);
    for (ui::GridColumn& c : cols) {
        const QByteArray f = c.field.toUtf8();
        // The position number is calculated below; the delivered quantity and the line total are
        // likewise not to be typed in the grid.
        c.readOnly = f == "POSID" || f == "DELAMOUNT" || f == "TOTAL";
        // The number shown comes from the place in the grid and not from the stored POSID: row 0
        // gives "01", row 9 gives "10", row 99 gives "100".
        if (f == "POSID")
            c.calc = [](const ui::RowSource&, int row) { return QVariant(QString::asprintf("%02d", row + 1)); };
        else if (f == "ARTNO")
            c.createEditor = [this](QWidget* parent) -> QWidget* {
                auto* edit = new QLineEdit(parent);
                edit->setObjectName(S("EditArtikelnummer"));
                // Each opened editor starts with an empty list, so a completion refused in one
                // cell can be offered again in the next.
                angeboteneErgaenzungen_.clear();
                connect(edit, &QLineEdit::textEdited, this, [this, edit](const QString& getippt) {
                    // Each completion is offered once per editor. If "10" was completed to "1000"
                    // and the user deletes the added part, "10" arrives again, finds "1000" in the
                    // list and stays as typed; otherwise the deleted end would keep coming back.
                    const QString ergaenzt = ArtikelnummerErgaenzen(getippt);
                    if (ergaenzt.isEmpty() || angeboteneErgaenzungen_.contains(ergaenzt))
                        return;
                    angeboteneErgaenzungen_.append(ergaenzt);
                    ui::completeTyped(edit, getippt, ergaenzt);
                });
                return edit;
            };
        else if (f == "ARTDESCR")
            c.createEditor = [](QWidget* parent) -> QWidget* {
                auto* memo = new ui::MemoDropDown(parent);
                memo->setObjectName(S("MemoBeschreibung"));
                return memo;
            };
    }
    // The vector is moved into the view and must not be used afterwards; later changes go through
    // view->column(), as in Aktivieren.
    cxGridPositionsBearbeitungDBTableView1->setColumns(std::move(cols));
}

void TFrameBestellungPositionenBearbeiten::IndividuelleFelderPruefen()
{
    ui::GridView* view = cxGridPositionsBearbeitungDBTableView1;
    // The condition groups as (aktiv_ or inTransaction), then the choice. While the frame is
    // inactive and no transaction runs, nullptr is passed, so this call does not bring the
    // document transaction into play.
    benutzerfelderAnwenden(
        *view, DataModuleMain->IB_ConnectionMain, aktiv_ || transaktion().inTransaction() ? &transaktion() : nullptr);
}

// ------------------------------------------------------------------------------ activation

void TFrameBestellungPositionenBearbeiten::kategorienLesen()
{
    // the purchasable articles' categories
    kategorienFuellen(
        "select SUP_ARTCATEGORIES.ID, SUP_ARTCATEGORIES.LABEL from BAS_ARTICLES left join SUP_ARTCATEGORIES "
        "on BAS_ARTICLES.ARTCATEGORY=SUP_ARTCATEGORIES.ID WHERE (BAS_ARTICLES.ID > 0) AND ((ARTKIND=0) OR "
        "(ARTKIND IS NULL) OR (ARTKIND=1)) AND ((BAS_ARTICLES.ARCHIV<:ARCHIVIERT) or (BAS_ARTICLES.ARCHIV "
        "is null)) group by SUP_ARTCATEGORIES.ID, SUP_ARTCATEGORIES.LABEL order by SUP_ARTCATEGORIES.LABEL",
        &transaktion());
}

void TFrameBestellungPositionenBearbeiten::Aktivieren()
{
    ui::WaitCursor sanduhr;
    TDataModuleVorgaenge& e = engine();
    const TAnwendungsparameter& p = *Global->Anwendungsparameter;
    // Search text and copied line of an earlier activation are dropped, so nothing remembered from
    // another order reaches this one.
    suchGemerkt_ = false;
    suchPraefix_.clear();
    kopierteZeile_ = QVariant();
    ActionKopierenEinfuegen->setEnabled(false);
    CheckBoxArtikellisteEinblenden->setVisible(p.ArtikellisteAusblenden());

    ui::GridView* view = cxGridPositionsBearbeitungDBTableView1;
    const QString ini = einstellungsDatei(kEinstellungen);
    einstellungenLesen(ini);
    // Without the parameter the box is hidden and always ticked, and the file is not even asked.
    // With it, only a stored "0" unticks the box; any other value leaves the list on.
    CheckBoxArtikellisteEinblenden->setChecked(
        !p.ArtikellisteAusblenden() || ReadINI(ini, S("Artikelliste"), S("ArtikellisteEinblenden")) != S("0"));

    // formats and the VAT choice of the header's rates
    fb::Query& k = kopf();
    // summenZeigen repeats this choice with the same fallback; change both together, or line
    // prices and totals are formatted differently.
    const QString preisformat = Global->Anwendungsparameter->Preisformat.isEmpty()
        ? S("#,##0.00 €")
        : Global->Anwendungsparameter->Preisformat;
    for (const char* f : { "PRICE", "DISCOUNT", "TOTAL" })
        if (ui::GridColumn* c = view->column(S(f))) {
            c->displayFormat = preisformat;
            c->roundCents = true;
        }
    if (ui::GridColumn* c = view->column(S("DISCPERC")))
        c->displayFormat = S("0.0%");
    // The captions are fixed at this moment: a rate changed in the header later appears only after
    // the next activation. Without a header row, codes 1 and 2 show a rate of 0.
    if (ui::GridColumn* c = view->column(S("VATCODE")))
        c->valueList = { { 0, rtl::FormatFloat(S("0.00 %"), 0) },
            { 1, rtl::FormatFloat(S("0.00 %"), k.active() && !k.isEmpty() ? zahl(k, "VAT1PERC") : 0) },
            { 2, rtl::FormatFloat(S("0.00 %"), k.active() && !k.isEmpty() ? zahl(k, "VAT2PERC") : 0) } };
    bestellungID_ = e.BestellungID;
    // Running in the document transaction, the queries also see lines and header changes that are
    // not committed yet.
    for (fb::Query* q : { IBOQueryMOV_PURCHASE_POSITIONS, IBOQueryArtikelliste, neueZeilen_.get() })
        q->setTransaction(&transaktion());
    aktiv_ = true; // the user-field captions read in the document transaction
    IndividuelleFelderPruefen();
    // Lowered again so that the cell styling keeps away from the queries while they are closed and
    // reopened below.
    aktiv_ = false;

    // the purchasable articles with their main supplier's number and text
    fb::Query& a = *IBOQueryArtikelliste;
    a.close();
    // Both forms deliver the text under the name DESCRIPTION, one in full, the other cut to 1024.
    // The outer joins keep articles without a category or supplier entry, with those fields null.
    // The supplier join needs both the article and its main supplier to match, so entries of other
    // suppliers do not multiply the rows.
    a.setSql(S("select BAS_ARTICLES.ID, BAS_ARTICLES.ARTNO, ")
        + (p.LinuxDBServer() ? S("BAS_ARTICLES.DESCRIPTION")
                             : S("F_BLOBLEFT(BAS_ARTICLES.DESCRIPTION, 1024) as DESCRIPTION"))
        + S(", BAS_ARTICLES.VATCODE, BAS_ARTICLES.UNITCODE, BAS_ARTICLES.PURCHASEPRICE, BAS_ARTICLES.INDIVIDUAL1, "
            "BAS_ARTICLES.INDIVIDUAL2, BAS_ARTICLES.INDIVIDUAL3, BAS_ARTICLES.INDIVIDUAL4, BAS_ARTICLES.INDIVIDUAL5, "
            "BAS_ARTICLES.SUPPLIERID, SUP_ARTCATEGORIES.ID as KATEGORIEID, SUP_ARTCATEGORIES.LABEL, "
            "BAS_ARTICLES_SUPPLIERS.SUPPLIERARTNO, BAS_ARTICLES_SUPPLIERS.SUPPLIERARTDESC from BAS_ARTICLES LEFT "
            "OUTER JOIN SUP_ARTCATEGORIES ON (BAS_ARTICLES.ARTCATEGORY=SUP_ARTCATEGORIES.ID) LEFT OUTER JOIN "
            "BAS_ARTICLES_SUPPLIERS ON (BAS_ARTICLES.SUPPLIERID=BAS_ARTICLES_SUPPLIERS.SUPPLIERID) AND "
            "(BAS_ARTICLES.ID=BAS_ARTICLES_SUPPLIERS.ARTID) WHERE (BAS_ARTICLES.ID > 0) AND (STOCKKIND <> 3) AND "
            "((ARTKIND=0) OR (ARTKIND IS NULL) OR (ARTKIND=1)) AND ((BAS_ARTICLES.ARCHIV<:ARCHIVIERT) or "
            "(BAS_ARTICLES.ARCHIV is null)) order by BAS_ARTICLES.ARTNO Collate DE_DE"));
    // An exclusive upper limit: with 1, articles with ARCHIV 0 pass; with 2, those with 1 pass
    // too. A null ARCHIV passes at any setting.
    a.paramByName(S("ARCHIVIERT")).setInteger(ArchivAnzeigeModus);
    // A filter left from the last use would otherwise go on hiding articles.
    a.setFilter(QString());
    a.setFiltered(false);
    kategorienLesen();
    // the workstation's setting for large lists
    cxGridArtikelDBTableView1->setGridMode(GridModusDatensatzAnzahl > 0, std::max(GridModusDatensatzAnzahl, 1));
    // Opened only after text, parameter, transaction and grid mode are set, so the list is read
    // once with all of them.
    a.open();

    // Deleting before appending keeps empty lines from piling up over repeated activations, and
    // the lines are opened afterwards so that they include the new ones.
    leereZeilenLoeschen();
    LeereZeilenAnfuegen(kLeereZeilen);
    zeilenOeffnen();
    ersteZeileWaehlen();
    summenZeigen();
    // Set last, because a savepoint covers only what follows it: going back to it undoes the
    // user's changes but not the preparation above. Deaktivieren must pass the same name.
    e.SavepointSetzen(S("BPos"));
}

unsigned char TFrameBestellungPositionenBearbeiten::Deaktivieren()
{
    fb::Query& q = *IBOQueryMOV_PURCHASE_POSITIONS;
    // The steps are handed over as a function, so abschliessen runs them together with the
    // handling of the savepoint, and its result becomes the result of the frame.
    const unsigned char ergebnis = abschliessen(
        S("BPos"),
        [&] {
            einstellungenSpeichern(einstellungsDatei(kEinstellungen));
            if (q.active()) {
                // the line being edited is saved with the rules of a saved line
                aktiv_ = true;
                buchen(q);
                aktiv_ = false;
            }
            // Runs after the post, so a line still being typed is already stored, and before the
            // close, while the lines can still be reached.
            zeilenAbschliessen();
            q.close();
            IBOQueryArtikelliste->close();
            // The header goes last so that whatever the line steps changed in it is posted too.
            buchen(kopf());
        },
        false, IBOQueryArtikelliste);
    suchGemerkt_ = false;
    suchPraefix_.clear();
    return ergebnis;
}

void TFrameBestellungPositionenBearbeiten::summenZeigen()
{
    fb::Query& k = kopf();
    const QString format = Global->Anwendungsparameter->Preisformat.isEmpty()
        ? S("#,##0.00 €")
        : Global->Anwendungsparameter->Preisformat;
    // The totals are read from the header and not added up from the grid, so they are only as
    // current as its TOTALNET and TOTALGROSS. Without a header row both labels show 0.
    const bool da = k.active() && !k.isEmpty();
    LabelNettobetrag->setText(rtl::FormatFloat(format, da ? zahl(k, "TOTALNET") : 0));
    LabelBruttobetrag->setText(rtl::FormatFloat(format, da ? zahl(k, "TOTALGROSS") : 0));
}

// ------------------------------------------------------------------------------ the dialog

TFormBestellPositionenBearbeiten::TFormBestellPositionenBearbeiten(QWidget* parent)
    : ui::DialogBase(parent)
{
    FrameBestellungPositionenBearbeiten1 = new TFrameBestellungPositionenBearbeiten(clientArea());
    // The shared helper sets up the dialog around the frame and returns its closing action, so the
    // frame has to exist first.
    ActionSchliessen
        = PositionenDialogGestalten(*this, S("FormBestellPositionenBearbeiten"), FrameBestellungPositionenBearbeiten1);
}

unsigned char BestellPositionenBearbeiten()
{
    try {
        TFormBestellPositionenBearbeiten form(ui::mainWindow());
        form.FrameBestellungPositionenBearbeiten1->Aktivieren();
        // The modal result is ignored because this dialog has no cancel path: however it is
        // closed, Deaktivieren finishes the lines and its code is returned.
        ui::execModal(form);
        return form.FrameBestellungPositionenBearbeiten1->Deaktivieren();
    } catch (const std::exception& e) {
        // By now the form has been destroyed, so the message appears without it, and 255 tells the
        // caller that activating, editing or finishing failed.
        ui::showMessage({ ui::Icon::Error, QString(), QString::fromUtf8(e.what()), ui::buttons(ui::Ok) });
        return 255;
    }
}
