// The look of the line-item editor: its widgets, commands and menus, the columns of the line
// grid with their cell editors, and the price columns of the document's price kind.
#include "velmaro/documents/lines/uFrameVorgangsPositionenBearbeiten.h"

#include "platform/fb/Statement.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/CellEditors.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/DropDownEditors.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/lines/uPositionenArtikelpanel.h"
#include "velmaro/documents/lines/uPositionenBefehle.h"
#include "velmaro/documents/lines/uPositionenGemeinsam.h"
#include "velmaro/documents/lines/uPositionenSpalten.h"
#include "velmaro/documents/lines/uPositionsFarben.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTimer>

using namespace positionen;

// ------------------------------------------------------------------------------ layout

void TFrameVorgangsPositionenBearbeiten::setupUi()
{
    // Comes first because the frame supplies the layouts and the article panel that the rest of
    // the method puts its widgets into.
    const Rahmen rahmen = rahmenAnlegen(true);
    QHBoxLayout* oben = rahmen.oben;
    LabelKundenlimit = ui::make<QLabel>(this, S("LabelKundenlimit"));
    QFont fett = LabelKundenlimit->font();
    fett.setBold(true);
    LabelKundenlimit->setFont(fett);
    LabelKundenlimit->hide();
    // Slots 1 and 2 of the top row go to the credit line and the formula error, in that order.
    // Equal stretch makes them share the free width.
    oben->insertWidget(1, LabelKundenlimit, 1);
    LabelFormelfehler = ui::make<QLabel>(this, S("LabelFormelfehler"));
    LabelFormelfehler->setStyleSheet(S("color: rgb(200, 0, 0);"));
    oben->insertWidget(2, LabelFormelfehler, 1);

    ComboBoxArtikelKategorien->setToolTip(
        S("Klicken Sie hier, um Ihre Artikelstammdaten\rnach der Artikelkategorie einzuschränken."));
    RzEditSucheingabe = rahmen.artikel.suche;
    cxGridArtikelDBTableView1->setToolTip(S("Wählen Sie aus dieser Liste den Artikel aus,\rden Sie in Ihren Auftrag "
                                            "oder in Ihre Rechnung\rübernehmen möchten."));
    ButtonUebernehmen->setToolTip(S("Klicken Sie hier, um den ausgewählten\rArtikel zu übernehmen."));

    auto* unten = new QHBoxLayout;
    ComboBoxPreisart = ui::make<QComboBox>(this, S("ComboBoxPreisart"));
    // The order of the entries is the coding of PRICEKIND: the chosen index is written to the
    // header as it is, 0 for net and 1 for gross. Another order here would swap the price kinds.
    ComboBoxPreisart->addItems({ S("netto"), S("brutto") });
    ComboBoxPreisart->setToolTip(S("Preisart für diesen Vorgang"));
    unten->addWidget(ComboBoxPreisart);
    auto* stapel = ui::make<QPushButton>(this, S("ButtonStapelHolen"), S("Stapel aus Artikelstamm holen..."));
    unten->addWidget(stapel);
    // the stock of the line's article and the document's totals in a line of their own above the
    // buttons: beside the buttons a small window had no room left for the totals' currency
    auto* summenZeile = new QHBoxLayout;
    LabelLagerbestand = ui::make<QLabel>(this, S("LabelLagerbestand"));
    summenZeile->addWidget(LabelLagerbestand);
    summenZeile->addStretch(1);
    unten->addStretch(1);
    LabelNettobetrag = ui::make<QLabel>(this, S("LabelNettobetrag"));
    LabelBruttobetrag = ui::make<QLabel>(this, S("LabelBruttobetrag"));
    summenZeile->addWidget(ui::make<QLabel>(this, S("LabelNetto"), S("Nettobetrag:")));
    summenZeile->addWidget(LabelNettobetrag);
    summenZeile->addWidget(ui::make<QLabel>(this, S("LabelBrutto"), S("Bruttobetrag:")));
    summenZeile->addWidget(LabelBruttobetrag);
    rahmen.haupt->addLayout(summenZeile);
    rahmen.haupt->addLayout(unten);

    // commands
    auto* zeilenFunktionen = zeilenBefehleAnlegen(*this, { "Ctrl+Alt+C", "Ctrl+Alt+V" });
    connect(rahmen.spalten, &QPushButton::clicked, ActionSpaltenDefinieren, &QAction::trigger);
    connect(stapel, &QPushButton::clicked, ActionStapelHolen, &QAction::trigger);
    // Slot 2 lies behind the price kind and the batch button and before the stretch, so the button
    // stays on the left with them. A widget added earlier to this row shifts that number.
    unten->insertWidget(2, zeilenFunktionen);

    gemeinsamVerbinden(rahmen.artikel.schliessen);
    ui::GridView* view = cxGridPositionsBearbeitungDBTableView1;
    // Colours the lines of an order by their delivery state. The row is a row of the query, not of
    // the view, and its values are read by index, so painting does not move the current record.
    view->onCellStyle = [this](int sourceRow, QStyleOptionViewItem& o) {
        if (!aktiv_ || !angebotAuftragModus_ || engine().Vorgangsart != vaAuftrag)
            return;
        fb::Query& q = *IBOQueryMOV_ORDERS_POSITIONS_Neukern;
        const int menge = q.fieldIndex(S("AMOUNT")), geliefert = q.fieldIndex(S("DELAMOUNT"));
        // Painting may ask for a row the query does not have, and a field that is not there has a
        // negative index; both leave the cell with its normal look.
        if (sourceRow < 0 || sourceRow >= q.rowCount() || menge < 0 || geliefert < 0)
            return;
        const auto farbe = positionsfarben::PositionHintergrund(positionsfarben::PositionLieferZustand(
            q.value(sourceRow, menge).toDouble(), q.value(sourceRow, geliefert).toDouble()));
        // Without a colour for the state, the brush stays untouched.
        if (farbe)
            o.backgroundBrush = *farbe;
    };
    // After the user has customised the columns, this call only puts the captions of the user
    // fields back; the columns themselves are not built again.
    view->onCustomization = [this] { spaltenAnlegen(); };
    // Tied to the current cell, so moving within a line also decides anew about showing the
    // article list.
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { artikellisteZeigen(); });

    connect(ComboBoxArtikelKategorien, &QComboBox::currentIndexChanged, this, [this] {
        // Aktivieren fills this box while aktiv_ is off; without the test each fill would filter
        // the list and pull the focus to it.
        if (!aktiv_)
            return;
        ArtikelListenFilterSetzen();
        cxGridArtikelDBTableView1->setFocus();
    });
    // textChanged also fires when code changes the text, as Aktivieren does when it clears the
    // field, hence the test of aktiv_.
    connect(RzEditSucheingabe, &QLineEdit::textChanged, this, [this] {
        if (!aktiv_)
            return;
        ArtikelListenFilterSetzen();
        cxGridArtikelDBTableView1->focusFirst();
    });
    RzEditSucheingabe->installEventFilter(this);
    // Mouse events of an item view arrive at its viewport, so the filter has to sit there for a
    // drag out of the list to be noticed.
    cxGridArtikelDBTableView1->viewport()->installEventFilter(this);
    cxGridArtikelDBTableView1->onFocusedRowChanged = [this] { artikelzeileGewechselt(); };
    // The empty overload picks the setFocus without arguments; the box's checked state is not
    // passed on.
    connect(CheckBoxAnzeigeEinzeilig, &QCheckBox::toggled, cxGridArtikelDBTableView1, qOverload<>(&QWidget::setFocus));
    connect(ComboBoxPreisart, &QComboBox::activated, this, [this](int art) {
        if (!aktiv_)
            return;
        fb::Query& k = kopf();
        // The value is written only if the header really went into an edit state.
        // preisSpaltenSetzen then reads the kind back from the header, so the columns follow what
        // is stored there and not what the box shows.
        bearbeiten(k);
        if (k.state() != fb::DataSetState::Browse)
            setzen(k, "PRICEKIND", art);
        preisSpaltenSetzen();
        geaendert_ = true;
    });

    blinken_ = new QTimer(this);
    // The style switches between empty and red every 500 ms, so a full blink takes one second. The
    // timer is only prepared here, not started.
    blinken_->setInterval(500);
    connect(blinken_, &QTimer::timeout, this, [this] {
        LabelKundenlimit->setStyleSheet(LabelKundenlimit->styleSheet().isEmpty() ? S("color: red;") : QString());
    });
    // This first call finds no columns and builds the full set; later calls take the short way at
    // the top of the method.
    spaltenAnlegen();
}

void TFrameVorgangsPositionenBearbeiten::spaltenAnlegen()
{
    ui::GridView* view = cxGridPositionsBearbeitungDBTableView1;
    // Columns in place are never rebuilt, which would lose widths and visibility set by the user
    // or read from the settings. While aktiv_ is off the method also leaves the document
    // transaction alone.
    if (!view->columns().empty()) {
        // customised columns: the user-field captions again
        if (!aktiv_)
            return;
        benutzerfelderAnwenden(*view, DataModuleMain->IB_ConnectionMain, &transaktion());
        return;
    }
    using V = ui::ColumnVisibility;
    // The table describes a net document: each net price column has a gross twin with the same
    // caption that starts as Never. preisSpaltenSetzen swaps the pairs, so a new price column of
    // this sort needs both entries here and a line there.
    const Spaltenangabe spalten[] = {
        { "POSID", "Pos.", 34, V::Shown, true },
        { "INPUTAMOUNT", "Menge", 60, V::Shown, true },
        { "ARTNO", "Artikel-Nr.", 90, V::Shown, false },
        { "ARTDESCR", "Beschreibung", 200, V::Shown, false },
        { "CUSTARTNO", "Art.-Nr. d. Kd.", 80, V::Offered, false },
        { "UNITCODE", "Einheit", 50, V::Shown, false },
        { "VATCODE", "MwSt. Satz", 80, V::Shown, true },
        { "PRICENET", "Listenpreis", 80, V::Shown, true },
        { "PRICEGROSS", "Listenpreis", 80, V::Never, true },
        { "DISCPERC", "Rabatt (%)", 76, V::Shown, true },
        { "DISCOUNT", "Rabatt netto", 70, V::Offered, true },
        { "PRICENET_AD", "Einzelpreis", 80, V::Shown, true },
        { "PRICEGROSS_AD", "Einzelpreis", 80, V::Never, true },
        { "TOTALNET", "Gesamtpreis ohne Rabatt", 90, V::Offered, true },
        { "TOTALGROSS", "Gesamtpreis ohne Rabatt", 90, V::Never, true },
        { "TOTALNET_AD", "Gesamtpreis", 90, V::Shown, true },
        { "TOTALGROSS_AD", "Gesamtpreis", 90, V::Never, true },
        { "AMOUNT", "Anz.PE", 60, V::Offered, true },
        { "PURCHASEPRICE", "Einkaufspreis je Stck.", 80, V::Offered, true },
        { "TOTALGROSSPROFIT", "Rohgewinn gesamt", 80, V::Offered, true },
        { "DELDATE", "Liefertermin", 80, V::Offered, false },
        { "DELAMOUNT", "Geliefert", 60, V::Offered, true },
        { "TMPAMOUNT", "Noch zu liefern", 60, V::Offered, true },
        { "WEIGHTSINGLE", "Stückgewicht kg", 70, V::Offered, true },
        { "VOLUMESINGLE", "Stückvolumen m³", 70, V::Offered, true },
        { "INDIVIDUAL1", "Benutzerfeld 1", 80, V::Never, false },
        { "INDIVIDUAL2", "Benutzerfeld 2", 80, V::Never, false },
        { "INDIVIDUAL3", "Benutzerfeld 3", 80, V::Never, false },
        { "INDIVIDUAL4", "Benutzerfeld 4", 80, V::Never, false },
        { "INDIVIDUAL5", "Benutzerfeld 5", 80, V::Never, false },
    };
    std::vector<ui::GridColumn> cols = spaltenAus(spalten);
    for (ui::GridColumn& c : cols) {
        if (c.field == QLatin1String("POSID")) {
            // the record number, drawn like a fixed column
            c.readOnly = true;
            // Drawn from the row's place and not from the stored POSID, so the numbers have no
            // gaps even before the lines are renumbered. Row 0 shows 01, row 99 shows 100.
            c.calc = [](const ui::RowSource&, int row) { return QVariant(QString::asprintf("%02d", row + 1)); };
        } else if (c.field == QLatin1String("AMOUNT") || c.field == QLatin1String("TOTALGROSSPROFIT")
            || c.field == QLatin1String("DELAMOUNT") || c.field == QLatin1String("TMPAMOUNT")
            || c.field.startsWith(QLatin1String("TOTAL")) || c.field.endsWith(QLatin1String("_AD"))
            || c.field == QLatin1String("DISCOUNT")) {
            // The name tests cover whole groups: TOTAL... the totals and the gross profit, ..._AD
            // the prices and totals after discount. A new field with such a name becomes read-only
            // by itself. List price and discount percentage stay open for entry.
            c.readOnly = true;
        } else if (c.field == QLatin1String("ARTNO")) {
            c.createEditor = [this](QWidget* parent) { return artikelnummerEditor(parent); };
        } else if (c.field == QLatin1String("ARTDESCR")) {
            c.createEditor = [](QWidget* parent) -> QWidget* {
                auto* memo = new ui::MemoDropDown(parent);
                memo->setObjectName(S("MemoBeschreibung"));
                return memo;
            };
        } else if (c.field == QLatin1String("INPUTAMOUNT")) {
            c.createEditor = [this](QWidget* parent) { return mengenEditor(parent); };
        }
    }
    view->setColumns(std::move(cols));
}

QWidget* TFrameVorgangsPositionenBearbeiten::mengenEditor(QWidget* parent)
{
    fb::Query& q = *IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    // No current record or a line without an article gives 0, which leads to the plain editor
    // below.
    const int artikel = q.active() && q.recNo() >= 0 ? ganzzahl(q, "ARTID") : 0;
    if (!formelArtikelVorhanden_ || artikel <= 0)
        return nullptr; // the plain number editor
    // Read by the article's ID and not from the article list, which may be filtered or stand on
    // another row.
    fb::Statement c(DataModuleMain->IB_ConnectionMain, &transaktion());
    c.setSql(S("select ID, ARTNO, INPUTLABEL1, INPUTLABEL2, INPUTLABEL3, INPUTLABEL4, INPUTLABEL5, INPUTQUESTION1, "
               "INPUTQUESTION2, INPUTQUESTION3, INPUTQUESTION4, INPUTQUESTION5, FORMULAR from BAS_ARTICLES WHERE "
               "ID=:ARTID"));
    c.paramByName(S("ARTID")).setInteger(artikel);
    c.execute();
    if (!c.hasRow())
        return nullptr;
    // the quantity and each input value the article asks for
    std::vector<ui::DropDownPanel::Line> zeilen { { S("Anzahl:"), S("INPUTAMOUNT") } };
    // The number n ties question, label and value together. An article with questions 1 and 3 set
    // to 1 gives three lines: the quantity, INPUTVALUE1 and INPUTVALUE3. Null and other values are
    // passed over.
    for (int n = 1; n <= 5; ++n) {
        const fb::Field frage = c.fieldByName(S("INPUTQUESTION%1").arg(n));
        if (frage.isNull() || frage.asInteger() != 1)
            continue;
        zeilen.push_back({ c.fieldByName(S("INPUTLABEL%1").arg(n)).asString() + S(":"), S("INPUTVALUE%1").arg(n) });
    }
    // Only the quantity is left, so a panel would offer nothing beyond the plain editor.
    if (zeilen.size() == 1)
        return nullptr;
    // The panel works on the data source of the lines, so its entries go to fields of the current
    // line. The parent widget owns it.
    auto* panel = new ui::DropDownPanel(DataSourcePositionen, zeilen, parent);
    panel->setObjectName(S("PanelEingabewerte"));
    return panel;
}

void TFrameVorgangsPositionenBearbeiten::preisSpaltenSetzen()
{
    ui::GridView* view = cxGridPositionsBearbeitungDBTableView1;
    const bool b = brutto();
    // Hands the look of the column going out to its twin: from net to gross, PRICENET shown at
    // width 80 makes PRICEGROSS shown at 80 and itself Never. A column the user had put away as
    // Offered stays put away in the other price kind.
    const auto umschalten = [&](const char* netto, const char* bruttoFeld) {
        ui::GridColumn* n = view->column(S(netto));
        ui::GridColumn* g = view->column(S(bruttoFeld));
        // A pair with one column missing is left as it is.
        if (!n || !g)
            return;
        ui::GridColumn& an = b ? *g : *n;
        ui::GridColumn& aus = b ? *n : *g;
        // When the kind has not changed, the outgoing column is already Never. Without this test
        // that Never would be copied to the visible twin and both would disappear.
        if (aus.visibility != ui::ColumnVisibility::Never) {
            an.visibility = aus.visibility;
            an.width = aus.width;
        }
        aus.visibility = ui::ColumnVisibility::Never;
    };
    umschalten("PRICENET", "PRICEGROSS");
    umschalten("PRICENET_AD", "PRICEGROSS_AD");
    umschalten("TOTALNET", "TOTALGROSS");
    umschalten("TOTALNET_AD", "TOTALGROSS_AD");
    // Needed once after the four swaps, which change only the column records.
    view->applyColumns();
}
