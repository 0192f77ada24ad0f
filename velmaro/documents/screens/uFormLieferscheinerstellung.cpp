/*
 * Lets the user move quantities between the open positions of an order (upper grid) and a delivery
 * note (lower grid). Oeffnen fills the delivery note and the order list and hands over to
 * AuftragLaden, which also runs whenever the user picks another order. The arrow actions post
 * pending edits, let the teilmengen functions change the tables, and reread both queries, all in
 * the caller's transaction. LieferscheinID has to be set before Oeffnen, and artikel_ has to be
 * reloaded before the lower grid is reread. freigeben derives the enabled state of the actions
 * from the two queries and the flags, so it runs after each change to them.
 */
#include "velmaro/documents/screens/uFormLieferscheinerstellung.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/widgets/ActionButton.h"
#include "velmaro/core/uUN_Standardmeldungen.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uFeldWerte.h"
#include "velmaro/documents/screens/uTeilmengen.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Rows with a delivered quantity in the order grid get the first colour, rows with an invoiced
// quantity in the delivery grid the second; the test behind both is merely "not 0".
const QColor TeilweiseGeliefert(0xFF, 0xFF, 0xD5);
const QColor TeilweiseAbgerechnet(0xFF, 0x97, 0x97);

ui::GridColumn spalte(const char* feld, const QString& caption, int breite)
{
    ui::GridColumn c;
    c.field = QLatin1String(feld);
    c.caption = caption;
    c.width = breite;
    return c;
}

// Only "zu liefern" in the order grid passes true for bearbeitbar; the other quantities are for
// display.
ui::GridColumn menge(const char* feld, const QString& caption, bool bearbeitbar)
{
    ui::GridColumn c = spalte(feld, caption, 70);
    c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    c.displayFormat = QStringLiteral("#,##0.00");
    c.readOnly = !bearbeitbar;
    return c;
}

// The tick column of both grids. It is written to TMPSELECT of the row, which is why both queries
// are live and both views editable.
ui::GridColumn auswahl()
{
    ui::GridColumn c = spalte("TMPSELECT", QStringLiteral(" "), 24);
    c.editor = ui::EditorKind::Check;
    c.readOnly = false;
    return c;
}

// Two digits at least: position 7 is shown as 07.
ui::GridColumn nummer()
{
    ui::GridColumn c = spalte("POSID", QStringLiteral("#"), 30);
    c.displayFormat = QStringLiteral("00");
    return c;
}

// The actions are created without a text and get their arrows here. Their tool tips are set
// explicitly in the constructor, since Qt would otherwise derive them from the arrow text.
QToolButton* pfeil(QWidget* parent, QAction* aktion, const QString& pfeile)
{
    auto* b = new QToolButton(parent);
    aktion->setText(pfeile);
    b->setDefaultAction(aktion);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumSize(56, 28);
    b->setStyleSheet(QStringLiteral("QToolButton { background: rgb(219, 216, 209); border: 1px solid gray; }"
                                    "QToolButton:hover { background: rgb(229, 227, 222); }"));
    return b;
}

// paints the rows whose column is not 0 in the colour
void faerben(ui::GridView* view, fb::Query& q, const char* feld, const QColor& farbe)
{
    // The handler keeps a reference to the query and the bare pointer feld, so the query must last
    // as long as the view paints and feld must be a string literal.
    view->onCellStyle = [&q, feld, farbe](int zeile, QStyleOptionViewItem& o) {
        // Looked up at each call, because the columns are only known while the query has been
        // opened. An unknown column, a row out of range and a null or 0 value leave the cell in
        // its normal colours.
        const int spalte = q.fieldIndex(QLatin1String(feld));
        if (zeile < 0 || zeile >= q.rowCount() || spalte < 0 || q.value(zeile, spalte).toDouble() == 0)
            return;
        // Base and AlternateBase are set along with the brush, so that the colour is the same on
        // rows with alternating background.
        o.backgroundBrush = farbe;
        o.palette.setColor(QPalette::Base, farbe);
        o.palette.setColor(QPalette::AlternateBase, farbe);
    };
}

} // namespace

// Builds queries, grids and actions but opens nothing; the ID parameters of both queries are set
// later, in Oeffnen and AuftragLaden.
TFormLieferscheinerstellung::TFormLieferscheinerstellung(fb::Transaction& transaktion, QWidget* parent)
    : ui::DialogBase(parent)
    , transaktion_(transaktion)
{
    setObjectName(QStringLiteral("FormLieferscheinerstellung"));
    setWindowTitle(QStringLiteral("Lieferscheinerstellung"));
    setFixedSize(796, 560);
    fb::Connection& v = transaktion.connection();

    ActionAlleLiefern = actions().add(
        QStringLiteral("ActionAlleLiefern"), QString(), QKeySequence(), [this] { GewaehltePositionenLiefern(true); });
    ActionAlleLiefern->setToolTip(QStringLiteral("Alle Positionen liefern"));
    ActionEinzelnLiefern = actions().add(QStringLiteral("ActionEinzelnLiefern"), QString(), QKeySequence(),
        [this] { GewaehltePositionenLiefern(false); });
    ActionEinzelnLiefern->setToolTip(QStringLiteral("Ausgewählte Positionen liefern"));
    ActionEinzelnHoch = actions().add(QStringLiteral("ActionEinzelnHoch"), QString(), QKeySequence(),
        [this] { GewaehltePositionenRueckgaengig(false); });
    ActionEinzelnHoch->setToolTip(QStringLiteral("Ausgewählte Positionen zurücknehmen"));
    ActionAlleHoch = actions().add(
        QStringLiteral("ActionAlleHoch"), QString(), QKeySequence(), [this] { GewaehltePositionenRueckgaengig(true); });
    ActionAlleHoch->setToolTip(QStringLiteral("Alle Positionen zurücknehmen"));

    IBOQueryAuftrag = std::make_unique<fb::Query>(v, &transaktion);
    // Only positions not yet completely delivered are listed, so a row whose DELCOMPLETE gets set
    // disappears from the grid with the next refresh.
    IBOQueryAuftrag->setSql(
        QStringLiteral("select * from MOV_ORDERS_POSITIONS where (ORDERID=:ID) and (DELCOMPLETE = 0) order by POSID"));
    IBOQueryAuftrag->setRequestLive(true);
    IBOQueryAuftrag->setFetchWholeRows(true);
    // a changed quantity ticks the row and stays inside the open quantity; 0 or the other
    // sign is refused when the row is posted and goes back to the open quantity, unticked
    IBOQueryAuftrag->setFieldChange(QStringLiteral("TMPAMOUNT"), [](fb::Query& q, fb::Field f) {
        // Ticked on every change, even before the amount is checked; beforePost takes the tick
        // back if the amount is refused.
        q.fieldByName(QStringLiteral("TMPSELECT")).setInteger(1);
        const double offen = q.fieldByName(QStringLiteral("INPUTAMOUNT")).asDouble()
            - q.fieldByName(QStringLiteral("DELINPUTAMOUNT")).asDouble();
        // With 10 ordered and 4 delivered, 6 are open, and an entry of 8 is cut to 6. A refused
        // entry such as 0 gives no value here and is left as typed until the row is posted.
        const auto m = teilmengen::MengeBegrenzen(f.asDouble(), offen);
        // Written back only if the limit changed the amount; an amount that already fits is not
        // set a second time.
        if (m && *m != f.asDouble())
            f.setValue(*m);
    });
    IBOQueryAuftrag->beforePost = [](fb::Query& q) {
        // The open quantity is worked out again from the row, so the check also holds for an
        // amount that the change handler left alone.
        const double eingabe = q.fieldByName(QStringLiteral("TMPAMOUNT")).asDouble();
        const double offen = q.fieldByName(QStringLiteral("INPUTAMOUNT")).asDouble()
            - q.fieldByName(QStringLiteral("DELINPUTAMOUNT")).asDouble();
        if (!teilmengen::MengeBegrenzen(eingabe, offen)) {
            teilmengen::MengeAbgelehnt(eingabe);
            // The amount has to be reset before the tick: changing TMPAMOUNT sets TMPSELECT to 1,
            // so the other order would leave the refused row ticked.
            q.fieldByName(QStringLiteral("TMPAMOUNT")).setValue(offen);
            q.fieldByName(QStringLiteral("TMPSELECT")).setInteger(0);
        }
    };
    DataSourceAuftrag = new ui::DataSource(*IBOQueryAuftrag, this);

    IBOQueryLieferschein = std::make_unique<fb::Query>(v, &transaktion);
    IBOQueryLieferschein->setSql(
        QStringLiteral("select * from MOV_DELIVERIES_POSITIONS where DELID=:ID order by POSID"));
    IBOQueryLieferschein->setRequestLive(true);
    IBOQueryLieferschein->setFetchWholeRows(true);
    DataSourceLieferschein = new ui::DataSource(*IBOQueryLieferschein, this);

    auto* haupt = new QVBoxLayout(clientArea());
    haupt->setContentsMargins(6, 6, 6, 6);

    auto* oben = new QGroupBox(QStringLiteral("Auftrag"), clientArea());
    auto* obenLayout = new QGridLayout(oben);
    ComboAuftrag = ui::make<QComboBox>(oben, QStringLiteral("wwDBLookupComboAuftragsnummer"));
    // The bold font is taken from the combo box and used again for the delivery note number below.
    QFont fett = ComboAuftrag->font();
    fett.setBold(true);
    ComboAuftrag->setFont(fett);
    ComboAuftrag->setMaxVisibleItems(30);
    EditAuftragsdatum = ui::make<QLineEdit>(oben, QStringLiteral("EditAuftragsdatum"));
    EditAuftragsdatum->setReadOnly(true);
    obenLayout->addWidget(new QLabel(QStringLiteral("Auftragsnummer:"), oben), 0, 0);
    obenLayout->addWidget(ComboAuftrag, 0, 1);
    obenLayout->addWidget(new QLabel(QStringLiteral("Datum:"), oben), 1, 0);
    obenLayout->addWidget(EditAuftragsdatum, 1, 1);
    // The empty third row takes the spare height and keeps the two label rows at the top; the grid
    // beside them spans all three rows.
    obenLayout->setRowStretch(2, 1);
    cxGridAuftrag = ui::make<ui::DataGrid>(oben, QStringLiteral("cxGridAuftrag"));
    cxGridAuftragView = cxGridAuftrag->addView(QStringLiteral("cxGridAuftragView"));
    cxGridAuftragView->setDataSource(DataSourceAuftrag);
    cxGridAuftragView->setColumns({ auswahl(), nummer(), spalte("ARTNO", QStringLiteral("Artikelnummer"), 80),
        spalte("ARTDESCR", QStringLiteral("Artikelbezeichnung"), 110),
        spalte("DELDATE", QStringLiteral("gepl. Lief.-term."), 80),
        menge("DELINPUTAMOUNT", QStringLiteral("geliefert"), false),
        menge("TMPAMOUNT", QStringLiteral("zu liefern"), true) });
    cxGridAuftragView->setEditable(true);
    faerben(cxGridAuftragView, *IBOQueryAuftrag, "DELINPUTAMOUNT", TeilweiseGeliefert);
    obenLayout->addWidget(cxGridAuftrag, 0, 2, 3, 1);
    obenLayout->setColumnStretch(2, 1);
    haupt->addWidget(oben, 1);

    // Double arrows act on all positions, single ones on the ticked rows; down puts them on the
    // delivery note, up takes them back.
    auto* pfeile = new QHBoxLayout;
    pfeile->addStretch();
    pfeile->addWidget(pfeil(clientArea(), ActionAlleLiefern, QStringLiteral("\u25BC\u25BC")));
    pfeile->addWidget(pfeil(clientArea(), ActionEinzelnLiefern, QStringLiteral("\u25BC")));
    pfeile->addSpacing(24);
    pfeile->addWidget(pfeil(clientArea(), ActionEinzelnHoch, QStringLiteral("\u25B2")));
    pfeile->addWidget(pfeil(clientArea(), ActionAlleHoch, QStringLiteral("\u25B2\u25B2")));
    pfeile->addStretch();
    haupt->addLayout(pfeile);

    auto* unten = new QGroupBox(QStringLiteral("Lieferschein"), clientArea());
    auto* untenLayout = new QGridLayout(unten);
    LabelLieferscheinnummer = ui::make<QLabel>(unten, QStringLiteral("LabelLieferscheinnummer"));
    LabelLieferscheinnummer->setFont(fett);
    DateLieferdatum = ui::make<QDateEdit>(unten, QStringLiteral("DateLieferdatum"));
    DateLieferdatum->setCalendarPopup(true);
    DateLieferdatum->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    untenLayout->addWidget(new QLabel(QStringLiteral("Lieferscheinnummer:"), unten), 0, 0);
    untenLayout->addWidget(LabelLieferscheinnummer, 0, 1);
    untenLayout->addWidget(new QLabel(QStringLiteral("Datum:"), unten), 1, 0);
    untenLayout->addWidget(DateLieferdatum, 1, 1);
    untenLayout->setRowStretch(2, 1);
    cxGridLieferschein = ui::make<ui::DataGrid>(unten, QStringLiteral("cxGridLieferschein"));
    cxGridLieferscheinView = cxGridLieferschein->addView(QStringLiteral("cxGridLieferscheinView"));
    cxGridLieferscheinView->setDataSource(DataSourceLieferschein);
    // Article number and description are not read from the delivery position itself: the column
    // finds them in artikel_ through ORDPOSID, with index 0 for the number and 1 for the
    // description. An order position missing there gives an empty cell.
    auto artikelSpalte = [this](const char* feld, const QString& caption, int breite, int index) {
        ui::GridColumn c = spalte(feld, caption, breite);
        c.calc = [this, index](const ui::RowSource& q, int zeile) {
            const QStringList w = artikel_.value(q.value(zeile, q.fieldIndex(QStringLiteral("ORDPOSID"))).toInt());
            return QVariant(index < w.size() ? w[index] : QString());
        };
        return c;
    };
    // The quantity is read-only here, unlike in the order grid; the tick is the only column the
    // user can change.
    cxGridLieferscheinView->setColumns(
        { auswahl(), nummer(), artikelSpalte("xArtikelnummer", QStringLiteral("Artikelnummer"), 80, 0),
            artikelSpalte("xArtikelBezeichnung", QStringLiteral("Artikelbezeichnung"), 110, 1),
            spalte("ORDERNO", QStringLiteral("aus Auftrag"), 66),
            menge("INVINPUTAMOUNT", QStringLiteral("abgerechnet"), false),
            menge("TMPAMOUNT", QStringLiteral("abzurechnen"), false) });
    cxGridLieferscheinView->setEditable(true);
    faerben(cxGridLieferscheinView, *IBOQueryLieferschein, "INVINPUTAMOUNT", TeilweiseAbgerechnet);
    untenLayout->addWidget(cxGridLieferschein, 0, 2, 3, 1);
    untenLayout->setColumnStretch(2, 1);
    haupt->addWidget(unten, 1);

    ActionOK = actions().add(
        QStringLiteral("ActionOK"), QStringLiteral("&OK"), QKeySequence(Qt::Key_F11), [this] { ActionOKExecute(); });
    ActionAbbrechen = actions().add(
        QStringLiteral("ActionAbbrechen"), QStringLiteral("&Abbrechen"), QKeySequence(Qt::Key_F12), [this] {
            // Abgebrochen is set only for an existing delivery note; otherwise mrCancel is the
            // only sign of the cancel. This handler does not call UebertragBeimSchliessen, so
            // quantities changed without an arrow are not transferred by it.
            if (BestehenderLieferschein)
                Abgebrochen = true;
            setModalResult(mrCancel);
        });
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    setSizeGripEnabled(false);

    // activated is sent only for a choice by the user, so the setCurrentIndex in AuftragLaden does
    // not load the order a second time.
    connect(ComboAuftrag, qOverload<int>(&QComboBox::activated), this,
        [this](int index) { AuftragLaden(ComboAuftrag->itemData(index).toInt()); });
    // Opening, closing or refreshing either query updates the actions. While Oeffnen runs, this
    // happens with only one query open, which is why freigeben tests active() first.
    for (ui::DataSource* quelle : { DataSourceAuftrag, DataSourceLieferschein })
        for (auto signal : { &ui::DataSource::opened, &ui::DataSource::closed, &ui::DataSource::refreshed })
            connect(quelle, signal, this, [this] { freigeben(); });
}

// Defined here, where fb::Query is a complete type, as the unique_ptr members need for deleting
// their queries.
TFormLieferscheinerstellung::~TFormLieferscheinerstellung() = default;

// Fills the dialog for the delivery note LieferscheinID and preselects the order auftragID. The
// lower grid is opened first, then AuftragLaden opens the upper one.
void TFormLieferscheinerstellung::Oeffnen(int auftragID)
{
    // Old ticks are cleared before the query opens, so the grid does not show them. The order's
    // ticks are cleared separately in AuftragLaden.
    teilmengen::AuswahlAufheben(transaktion_, 0, LieferscheinID, 0);
    feldwerte::Zeile kopf(transaktion_.connection(), transaktion_,
        QStringLiteral("select ID, DELNO, DELDATE from MOV_DELIVERIES where ID=:ID"), QStringLiteral("ID"),
        LieferscheinID);
    LabelLieferscheinnummer->setText(kopf["DELNO"].toString());
    DateLieferdatum->setDate(kopf["DELDATE"].toDate());
    // The order passed in decides the customer, and the list below offers further orders of that
    // customer only.
    feldwerte::Zeile auftrag(transaktion_.connection(), transaktion_,
        QStringLiteral("select ID, CUSTID from MOV_ORDERS where ID=:ID"), QStringLiteral("ID"), auftragID);
    ComboAuftrag->clear();
    fb::Cursor c(transaktion_.connection(), &transaktion_);
    // The second half of the condition keeps the order passed in on the list even if its state or
    // type would exclude it. The highest order number comes first.
    c.setSql(QStringLiteral("select ID, ORDERNO, ORDERDATE, CUSTKIND, CUSTID, CONTACTID, NAME1, ORDERCATEGORY  from "
                            "MOV_ORDERS where (((ORDERDELSTATE < 2) and (ORDERTYPE = 2) and (CUSTID = :CUSTID)) or "
                            "(ID = :ID)) order by ORDERNO desc"));
    c.paramByName(QStringLiteral("CUSTID")).setValue(auftrag["CUSTID"]);
    c.paramByName(QStringLiteral("ID")).setInteger(auftragID);
    // The visible text is number, date and name, the item data the order's ID, which findData and
    // the activated handler rely on. The three texts go into one arg call, so a "%1" inside a name
    // is not replaced.
    for (c.open(); !c.eof(); c.next())
        ComboAuftrag->addItem(QStringLiteral("%1   %2   %3")
                                  .arg(feldwerte::text(c, "ORDERNO"),
                                      feldwerte::wert(c, "ORDERDATE").toDate().toString(QStringLiteral("dd.MM.yyyy")),
                                      feldwerte::text(c, "NAME1")),
            feldwerte::wert(c, "ID"));
    IBOQueryLieferschein->paramByName(QStringLiteral("ID")).setInteger(LieferscheinID);
    // Has to come before the open, because the calculated article columns read artikel_ as soon as
    // rows are shown.
    artikelLaden();
    IBOQueryLieferschein->open();
    // If the order is not on the list, findData gives -1 and the first entry is loaded instead.
    // With an empty list no order is loaded at all.
    const int index = ComboAuftrag->findData(auftragID);
    if (ComboAuftrag->count() > 0)
        AuftragLaden(ComboAuftrag->itemData(index >= 0 ? index : 0).toInt());
    // AuftragLaden ends with the same call; this one covers the case in which no order was loaded.
    freigeben();
}

// Makes auftragID the current order: its number is remembered for the arrows and for
// UebertragBeimSchliessen, its ticks are cleared and its open positions are shown.
void TFormLieferscheinerstellung::AuftragLaden(int auftragID)
{
    auftragID_ = auftragID;
    teilmengen::AuswahlAufheben(transaktion_, auftragID, 0, 0);
    const int index = ComboAuftrag->findData(auftragID);
    if (index >= 0)
        ComboAuftrag->setCurrentIndex(index);
    feldwerte::Zeile a(transaktion_.connection(), transaktion_,
        QStringLiteral("select ID, ORDERDATE from MOV_ORDERS where ID=:ID"), QStringLiteral("ID"), auftragID);
    EditAuftragsdatum->setText(a["ORDERDATE"].toDate().toString(QStringLiteral("dd.MM.yyyy")));
    // Closed first, so that the open runs the query with the new order's ID.
    IBOQueryAuftrag->close();
    IBOQueryAuftrag->paramByName(QStringLiteral("ID")).setInteger(auftragID);
    IBOQueryAuftrag->open();
    // An order in use elsewhere stays visible, but its grid and the two deliver actions are
    // disabled. Taking positions back remains possible, since freigeben ties those actions to the
    // delivery note only.
    inBearbeitung_ = DataModuleVorgaenge->AuftragDatenSatzInBearbeitung(auftragID, &transaktion_, false);
    if (inBearbeitung_)
        MeldungAnzeigen(QStringLiteral("Dieser Vorgang wird derzeit von einem anderen Benutzer bearbeitet!"));
    cxGridAuftrag->setEnabled(!inBearbeitung_);
    // The open above already triggered freigeben, but with the inBearbeitung_ of the order before,
    // so the actions have to be set again.
    freigeben();
}

// Reads number and description of the order positions on the delivery note, keyed by their ID. The
// select goes by the delivery note and not by the current order, because the note can hold
// positions of several orders.
void TFormLieferscheinerstellung::artikelLaden()
{
    artikel_.clear();
    fb::Cursor c(transaktion_.connection(), &transaktion_);
    c.setSql(QStringLiteral("select ID, ARTNO, ARTDESCR from MOV_ORDERS_POSITIONS where ID in (select ORDPOSID from "
                            "MOV_DELIVERIES_POSITIONS where DELID = :DELID)"));
    c.paramByName(QStringLiteral("DELID")).setInteger(LieferscheinID);
    for (c.open(); !c.eof(); c.next())
        artikel_.insert(feldwerte::ganz(c, "ID"), { feldwerte::text(c, "ARTNO"), feldwerte::text(c, "ARTDESCR") });
}

// Posts the rows still being edited in either grid. The teilmengen functions work on the tables
// and get no query, so an amount that was typed but not posted would not reach them. Posting runs
// beforePost, which can reset a refused amount.
void TFormLieferscheinerstellung::beidePosten()
{
    for (fb::Query* q : { IBOQueryAuftrag.get(), IBOQueryLieferschein.get() })
        if (q->active() && (q->state() == fb::DataSetState::Edit || q->state() == fb::DataSetState::Insert))
            q->post();
}

// Moves all open positions or only the ticked ones of the current order to the delivery note, then
// rereads both sides.
void TFormLieferscheinerstellung::GewaehltePositionenLiefern(bool alle)
{
    beidePosten();
    teilmengen::GewaehltePositionenLiefern(transaktion_, auftragID_, LieferscheinID, alle);
    // New positions need their article texts before the refresh shows them.
    artikelLaden();
    IBOQueryAuftrag->refresh();
    IBOQueryLieferschein->refresh();
    freigeben();
}

// The way back. Only the delivery note is passed on, not the current order, so positions that came
// from another order can be taken back as well.
void TFormLieferscheinerstellung::GewaehltePositionenRueckgaengig(bool alle)
{
    beidePosten();
    teilmengen::LieferpositionenRueckgaengig(transaktion_, LieferscheinID, alle);
    artikelLaden();
    IBOQueryAuftrag->refresh();
    IBOQueryLieferschein->refresh();
    freigeben();
}

// Catches amounts that the user typed but did not move with an arrow, for the order loaded last.
void TFormLieferscheinerstellung::UebertragBeimSchliessen()
{
    beidePosten();
    // No order has been loaded yet, so there is nothing to compare.
    if (auftragID_ <= 0)
        return;
    // a row whose "zu liefern" no longer matches its open quantity was changed without an arrow
    fb::Statement s(transaktion_.connection(), &transaktion_);
    // With 10 ordered and 4 delivered, an untouched row holds 6, and 6 + 4 = 10 leaves it alone; a
    // typed 5 makes 9 and ticks the row. A null in one of the amounts makes the comparison
    // unknown, so such a row is not ticked.
    s.setSql(QStringLiteral("update MOV_ORDERS_POSITIONS set TMPSELECT = 1 where (ORDERID = :ID) and (DELCOMPLETE = "
                            "0) and (TMPAMOUNT + DELINPUTAMOUNT <> INPUTAMOUNT)"));
    s.paramByName(QStringLiteral("ID")).setInteger(auftragID_);
    s.execute();
    // Without a deviating row the transfer and both refreshes are skipped.
    if (s.rowsAffected() > 0)
        GewaehltePositionenLiefern(false);
}

// An empty or closed query disables its actions. OK needs at least one delivery position, except
// for an existing delivery note, where ActionOKExecute checks for that itself and explains the
// refusal.
void TFormLieferscheinerstellung::freigeben()
{
    const bool auftrag = IBOQueryAuftrag->active() && !IBOQueryAuftrag->isEmpty();
    const bool lieferschein = IBOQueryLieferschein->active() && !IBOQueryLieferschein->isEmpty();
    ActionAlleLiefern->setEnabled(auftrag && !inBearbeitung_);
    ActionEinzelnLiefern->setEnabled(auftrag && !inBearbeitung_);
    ActionEinzelnHoch->setEnabled(lieferschein);
    ActionAlleHoch->setEnabled(lieferschein);
    ActionOK->setEnabled(lieferschein || BestehenderLieferschein);
}

void TFormLieferscheinerstellung::ActionOKExecute()
{
    // Has to run before the check, because the transfer can put the first position on an empty
    // delivery note.
    UebertragBeimSchliessen();
    if (BestehenderLieferschein && IBOQueryLieferschein->isEmpty()) {
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehlende Daten..."),
            QStringLiteral("Ein Lieferschein muss mindestens eine Artikelposition besitzen!"), ui::buttons(ui::Ok) });
        // The dialog stays open without a modal result, so the user can still add a position or
        // cancel.
        return;
    }
    setModalResult(mrOk);
}
