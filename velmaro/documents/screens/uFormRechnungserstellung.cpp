/*
 * Lets the user bill the open positions of delivery notes on one invoice, or take invoice
 * positions back, with the note in the upper grid and the invoice in the lower one. The moves
 * themselves are made by the teilmengen functions in the database, so each arrow first posts what
 * is being edited, then moves, then reads both grids again. The opener fills the public fields
 * such as RechnungsID, calls Oeffnen and then runs the dialog. Both halves share the transaction
 * handed in and one cache of article texts. Proposals changed without an arrow are billed while
 * the dialog closes. PositionsZuordnungZuRechnung runs the dialog inside a savepoint, so that only
 * its own moves are undone on a cancel.
 */
#include "velmaro/documents/screens/uFormRechnungserstellung.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/widgets/ActionButton.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uFeldWerte.h"
#include "velmaro/documents/engine/uKopfFelder.h"
#include "velmaro/documents/engine/uTextVariablen.h"
#include "velmaro/documents/engine/uVorgangsOperationen.h"
#include "velmaro/documents/screens/uFormAdresseAendern.h"
#include "velmaro/documents/screens/uTeilmengen.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

// Tells the opener how the dialog went: 1 after a delivery note turned out to be in use by another
// user, 1000 after a cancel or when a new invoice is left without positions. The dialog does not
// put it back to 0, so a value stays until the opener changes it.
int RechnungserstellungStatus = 0;

namespace {

// Customer number carried by delivery notes whose customer has been deleted. There is no customer
// row to ask for an address then, so LieferscheinLaden reads the address from the note.
constexpr int GeloeschterKunde = -1000;
const QColor TeilweiseAbgerechnet(255, 151, 151);

ui::GridColumn spalte(const char* feld, const QString& caption, int breite)
{
    ui::GridColumn c;
    c.field = QLatin1String(feld);
    c.caption = caption;
    c.width = breite;
    return c;
}

ui::GridColumn menge(const char* feld, const QString& caption, bool bearbeitbar)
{
    ui::GridColumn c = spalte(feld, caption, 70);
    c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    c.displayFormat = QStringLiteral("#,##0.00");
    c.readOnly = !bearbeitbar;
    return c;
}

// The tick is a column of the position row, not a state of the grid. It reaches the database only
// when the row is posted, which is why the arrows call beidePosten first.
ui::GridColumn auswahl()
{
    ui::GridColumn c = spalte("TMPSELECT", QStringLiteral(" "), 24);
    c.editor = ui::EditorKind::Check;
    c.readOnly = false;
    return c;
}

// an arrow button between the halves: one arrow moves the ticked positions, two move all
QToolButton* pfeil(QWidget* parent, QAction* aktion, const QString& pfeile)
{
    auto* b = new QToolButton(parent);
    aktion->setText(pfeile);
    // The button follows its action, so freigeben only has to enable or disable the action.
    b->setDefaultAction(aktion);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumSize(56, 28);
    b->setStyleSheet(QStringLiteral("QToolButton { background: rgb(219, 216, 209); border: 1px solid gray; }"
                                    "QToolButton:hover { background: rgb(229, 227, 222); }"));
    return b;
}

// A null value becomes an empty string, so absent parts of an address reach the formatter as empty
// text.
QString text(const QVariant& v)
{
    return v.toString();
}

// a link below an address memo
QLabel* link(QWidget* parent, const char* name, const QString& text)
{
    auto* l = ui::make<QLabel>(parent, QLatin1String(name));
    // The target "#" leads nowhere; it is needed so that the label has a link and emits
    // linkActivated. Escaping keeps characters such as "&" or "<" in the caption from being read
    // as markup.
    l->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()));
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return l;
}

} // namespace

// Builds the widgets and queries but opens none of them; data is read from Oeffnen on. The
// transaction is kept as a reference and must outlive the dialog. The SELECT handed in has to
// supply ID, DELNO, DELDATE and NAME1, which Oeffnen puts into the selection box.
TFormRechnungserstellung::TFormRechnungserstellung(
    fb::Transaction& transaktion, const QString& lieferscheineSql, QWidget* parent)
    : ui::DialogBase(parent)
    , transaktion_(transaktion)
    , lieferscheineSql_(lieferscheineSql)
{
    setObjectName(QStringLiteral("FormRechnungserstellung"));
    setWindowTitle(QStringLiteral("Rechnungserstellung"));
    setFixedSize(796, 560);
    fb::Connection& v = transaktion.connection();

    ActionAlleAbrechnen = actions().add(QStringLiteral("ActionAlleAbrechnen"), QString(), QKeySequence(),
        [this] { GewaehltePositionenAbrechnen(true); });
    ActionAlleAbrechnen->setToolTip(QStringLiteral("Alle Positionen abrechnen"));
    ActionEinzelnAbrechnen = actions().add(QStringLiteral("ActionEinzelnAbrechnen"), QString(), QKeySequence(),
        [this] { GewaehltePositionenAbrechnen(false); });
    ActionEinzelnAbrechnen->setToolTip(QStringLiteral("Ausgewählte Positionen abrechnen"));
    ActionEinzelnHoch = actions().add(QStringLiteral("ActionEinzelnHoch"), QString(), QKeySequence(),
        [this] { GewaehltePositionenRueckgaengig(false); });
    ActionEinzelnHoch->setToolTip(QStringLiteral("Ausgewählte Positionen zurücknehmen"));
    ActionAlleHoch = actions().add(
        QStringLiteral("ActionAlleHoch"), QString(), QKeySequence(), [this] { GewaehltePositionenRueckgaengig(true); });
    ActionAlleHoch->setToolTip(QStringLiteral("Alle Positionen zurücknehmen"));

    IBOQueryLieferpositionen = std::make_unique<fb::Query>(v, &transaktion);
    // Positions with INVCOMPLETE set are not selected, so they are gone from the upper half after
    // the next refresh.
    IBOQueryLieferpositionen->setSql(QStringLiteral(
        "select * from MOV_DELIVERIES_POSITIONS where  ((DELID=:ID) and (INVCOMPLETE = 0)) order by POSID"));
    IBOQueryLieferpositionen->setRequestLive(true);
    IBOQueryLieferpositionen->setFetchWholeRows(true);
    // a changed proposal ticks the row and stays inside the open rest; 0 or the other sign is
    // refused when the row is posted and the proposal goes back to the open rest, unticked
    IBOQueryLieferpositionen->setFieldChange(QStringLiteral("TMPAMOUNT"), [](fb::Query& q, fb::Field f) {
        q.fieldByName(QStringLiteral("TMPSELECT")).setInteger(1);
        // The open rest is what was delivered less what is already invoiced: 10 delivered and 4
        // invoiced leave 6, so a typed 8 is brought back to 6.
        const double offen = q.fieldByName(QStringLiteral("INPUTAMOUNT")).asDouble()
            - q.fieldByName(QStringLiteral("INVINPUTAMOUNT")).asDouble();
        const auto m = teilmengen::MengeBegrenzen(f.asDouble(), offen);
        // The value is written only if it differs from the typed one, so a further run of this
        // handler for the corrected amount changes nothing more. Without a result the typed value
        // stays until the row is posted, where it is refused.
        if (m && *m != f.asDouble())
            f.setValue(*m);
    });
    IBOQueryLieferpositionen->beforePost = [](fb::Query& q) {
        const double eingabe = q.fieldByName(QStringLiteral("TMPAMOUNT")).asDouble();
        const double offen = q.fieldByName(QStringLiteral("INPUTAMOUNT")).asDouble()
            - q.fieldByName(QStringLiteral("INVINPUTAMOUNT")).asDouble();
        if (!teilmengen::MengeBegrenzen(eingabe, offen)) {
            teilmengen::MengeAbgelehnt(eingabe);
            // The amount has to be restored before the tick is removed, because changing TMPAMOUNT
            // runs the handler above, which sets TMPSELECT to 1. With 10 delivered and 4 invoiced,
            // an entry of 0 becomes 6 again, unticked. UebertragBeimSchliessen then leaves the row
            // alone too, since 4 + 6 equals 10.
            q.fieldByName(QStringLiteral("TMPAMOUNT")).setValue(offen);
            q.fieldByName(QStringLiteral("TMPSELECT")).setInteger(0);
        }
    };
    DataSourceLieferpositionen = new ui::DataSource(*IBOQueryLieferpositionen, this);

    IBOQueryRechnungspositionen = std::make_unique<fb::Query>(v, &transaktion);
    IBOQueryRechnungspositionen->setSql(
        QStringLiteral("select * from MOV_INVOICES_POSITIONS where INVID=:ID order by POSID"));
    IBOQueryRechnungspositionen->setRequestLive(true);
    IBOQueryRechnungspositionen->setFetchWholeRows(true);
    DataSourceRechnungspositionen = new ui::DataSource(*IBOQueryRechnungspositionen, this);

    IBOQueryKopf = std::make_unique<fb::Query>(v, &transaktion);
    IBOQueryKopf->setSql(QStringLiteral("select * from MOV_INVOICES where ID = :ID"));
    IBOQueryKopf->setRequestLive(true);
    // a header posted without a date is dated today
    IBOQueryKopf->beforePost = [](fb::Query& q) {
        fb::Field datum = q.fieldByName(QStringLiteral("INVDATE"));
        // A stored date up to 30.12.1899 counts as no date, just like null or an invalid one.
        if (datum.isNull() || !datum.asDateTime().date().isValid() || datum.asDateTime().date() <= QDate(1899, 12, 30))
            datum.setValue(kopffelder::Tag(DataModuleVorgaenge->Heute()));
    };

    // Makes a column whose text comes from the article cache instead of the position row: ORDPOSID
    // of the row is the key, and index picks the entry (0 article number, 1 description, 2 the
    // customer's article number). The cache must therefore be filled before a grid shows its rows.
    auto artikelSpalte = [this](const char* feld, const QString& caption, int breite, int index) {
        ui::GridColumn c = spalte(feld, caption, breite);
        c.calc = [this, index](const ui::RowSource& q, int zeile) {
            return QVariant(artikel(q.value(zeile, q.fieldIndex(QStringLiteral("ORDPOSID"))), index));
        };
        return c;
    };
    auto nummer = [] {
        ui::GridColumn c = spalte("POSID", QStringLiteral("#"), 30);
        c.displayFormat = QStringLiteral("00");
        return c;
    };

    auto* haupt = new QVBoxLayout(clientArea());
    haupt->setContentsMargins(6, 6, 6, 6);

    // the delivery note
    auto* oben = new QGroupBox(QStringLiteral("Lieferschein"), clientArea());
    auto* obenLayout = new QGridLayout(oben);
    ComboLieferschein = ui::make<QComboBox>(oben, QStringLiteral("ComboLieferschein"));
    QFont fett = ComboLieferschein->font();
    fett.setBold(true);
    ComboLieferschein->setFont(fett);
    ComboLieferschein->setMaxVisibleItems(30);
    EditLieferdatum = ui::make<QLineEdit>(oben, QStringLiteral("EditLieferdatum"));
    EditLieferdatum->setReadOnly(true);
    MemoLieferanschrift = ui::make<QPlainTextEdit>(oben, QStringLiteral("MemoLieferanschrift"));
    MemoLieferanschrift->setReadOnly(true);
    MemoLieferanschrift->setFixedWidth(190);
    obenLayout->addWidget(new QLabel(QStringLiteral("Lieferscheinnummer:"), oben), 0, 0);
    obenLayout->addWidget(ComboLieferschein, 0, 1);
    obenLayout->addWidget(new QLabel(QStringLiteral("Datum:"), oben), 1, 0);
    obenLayout->addWidget(EditLieferdatum, 1, 1);
    obenLayout->addWidget(new QLabel(QStringLiteral("Lieferanschrift:"), oben), 2, 0);
    obenLayout->addWidget(MemoLieferanschrift, 3, 0, 1, 2);
    cxGridLieferschein = ui::make<ui::DataGrid>(oben, QStringLiteral("cxGridLieferschein"));
    cxGridLieferscheinView = cxGridLieferschein->addView(QStringLiteral("cxGridLieferscheinView"));
    cxGridLieferscheinView->setDataSource(DataSourceLieferpositionen);
    ui::GridColumn kundenArtikel = artikelSpalte("xCUSTARTNO", QStringLiteral("Art.-Nr. d. Kd."), 90, 2);
    kundenArtikel.visibility = ui::ColumnVisibility::Offered;
    cxGridLieferscheinView->setColumns(
        { auswahl(), nummer(), artikelSpalte("xARTNO", QStringLiteral("Artikelnummer"), 75, 0),
            artikelSpalte("xARTDESCR", QStringLiteral("Artikelbezeichnung"), 100, 1),
            spalte("ORDERNO", QStringLiteral("aus Auftrag"), 62),
            menge("INVINPUTAMOUNT", QStringLiteral("abgerechnet"), false),
            menge("TMPAMOUNT", QStringLiteral("abzurechnen"), true), kundenArtikel });
    cxGridLieferscheinView->setEditable(true);
    // Colours partly invoiced positions. An invoiced amount above 0 is enough as a test, because
    // completed positions are not in this query. The row number and field index are checked first,
    // as a call can come for a row outside the data or while the query has no fields. Base and
    // AlternateBase are both set so that rows with the alternating background are coloured as
    // well.
    cxGridLieferscheinView->onCellStyle = [this](int zeile, QStyleOptionViewItem& o) {
        fb::Query& q = *IBOQueryLieferpositionen;
        const int abgerechnet = q.fieldIndex(QStringLiteral("INVINPUTAMOUNT"));
        if (zeile < 0 || zeile >= q.rowCount() || abgerechnet < 0 || q.value(zeile, abgerechnet).toDouble() <= 0)
            return;
        o.backgroundBrush = TeilweiseAbgerechnet;
        o.palette.setColor(QPalette::Base, TeilweiseAbgerechnet);
        o.palette.setColor(QPalette::AlternateBase, TeilweiseAbgerechnet);
    };
    obenLayout->addWidget(cxGridLieferschein, 0, 2, 4, 1);
    obenLayout->setColumnStretch(2, 1);
    haupt->addWidget(oben, 1);

    // the arrow buttons
    auto* pfeile = new QHBoxLayout;
    pfeile->addStretch();
    pfeile->addWidget(pfeil(clientArea(), ActionAlleAbrechnen, QStringLiteral("\u25BC\u25BC")));
    pfeile->addWidget(pfeil(clientArea(), ActionEinzelnAbrechnen, QStringLiteral("\u25BC")));
    pfeile->addSpacing(24);
    pfeile->addWidget(pfeil(clientArea(), ActionEinzelnHoch, QStringLiteral("\u25B2")));
    pfeile->addWidget(pfeil(clientArea(), ActionAlleHoch, QStringLiteral("\u25B2\u25B2")));
    pfeile->addStretch();
    haupt->addLayout(pfeile);

    // the invoice
    auto* unten = new QGroupBox(QStringLiteral("Rechnung"), clientArea());
    auto* untenLayout = new QGridLayout(unten);
    LabelRechnungsnummer = ui::make<QLabel>(unten, QStringLiteral("LabelRechnungsnummer"));
    LabelRechnungsnummer->setFont(fett);
    DateRechnungsdatum = ui::make<QDateEdit>(unten, QStringLiteral("DateRechnungsdatum"));
    DateRechnungsdatum->setCalendarPopup(true);
    DateRechnungsdatum->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    MemoRechnungsanschrift = ui::make<QPlainTextEdit>(unten, QStringLiteral("MemoRechnungsanschrift"));
    MemoRechnungsanschrift->setReadOnly(true);
    MemoRechnungsanschrift->setFixedWidth(190);
    untenLayout->addWidget(new QLabel(QStringLiteral("Rechnungsnummer:"), unten), 0, 0);
    untenLayout->addWidget(LabelRechnungsnummer, 0, 1);
    untenLayout->addWidget(new QLabel(QStringLiteral("Datum:"), unten), 1, 0);
    untenLayout->addWidget(DateRechnungsdatum, 1, 1);
    untenLayout->addWidget(new QLabel(QStringLiteral("Rechnungsanschrift:"), unten), 2, 0);
    untenLayout->addWidget(MemoRechnungsanschrift, 3, 0, 1, 2);
    LinkRechnungsadresse = link(unten, "LinkRechnungsadresse", QStringLiteral("Rechnungsadresse ändern..."));
    untenLayout->addWidget(LinkRechnungsadresse, 4, 0, 1, 2);
    cxGridRechnung = ui::make<ui::DataGrid>(unten, QStringLiteral("cxGridRechnung"));
    cxGridRechnungView = cxGridRechnung->addView(QStringLiteral("cxGridRechnungView"));
    cxGridRechnungView->setDataSource(DataSourceRechnungspositionen);
    cxGridRechnungView->setColumns({ auswahl(), nummer(),
        artikelSpalte("xARTNO", QStringLiteral("Artikelnummer"), 75, 0),
        artikelSpalte("xARTDESCR", QStringLiteral("Artikelbezeichnung"), 100, 1),
        spalte("ORDERNO", QStringLiteral("aus Auftrag"), 62), menge("INPUTAMOUNT", QStringLiteral("Anzahl"), false) });
    cxGridRechnungView->setEditable(true);
    untenLayout->addWidget(cxGridRechnung, 0, 2, 5, 1);
    untenLayout->setColumnStretch(2, 1);
    haupt->addWidget(unten, 1);

    ActionSeitenvorschau = actions().add(QStringLiteral("ActionSeitenvorschau"), QStringLiteral("Seitenvorschau..."),
        QKeySequence(Qt::Key_F7), [this] { Drucken(true); });
    ActionDrucken = actions().add(QStringLiteral("ActionDrucken"), QStringLiteral("Drucken..."),
        QKeySequence(Qt::Key_F8), [this] { Drucken(false); });
    ActionOK = actions().add(
        QStringLiteral("ActionOK"), QStringLiteral("OK"), QKeySequence(Qt::Key_F11), [this] { ActionOKExecute(); });
    ActionAbbrechen = actions().add(QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"),
        QKeySequence(Qt::Key_F12), [this] { ActionAbbrechenExecute(); });
    addFooterButton(ActionSeitenvorschau, QStringLiteral("RzBitBtnSeitenvorschau"));
    addFooterButton(ActionDrucken, QStringLiteral("RzBitBtnDrucken"));
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    setSizeGripEnabled(false);

    // The activated signal comes only from a choice by the user, not from setCurrentIndex.
    // LieferscheinLaden can therefore set the box itself without being called a second time.
    connect(ComboLieferschein, qOverload<int>(&QComboBox::activated), this,
        [this](int index) { LieferscheinLaden(ComboLieferschein->itemData(index).toInt()); });
    connect(LinkRechnungsadresse, &QLabel::linkActivated, this, [this] { RechnungsadresseAendern(); });
    connect(DateRechnungsdatum, &QDateEdit::dateChanged, this, [this](const QDate& d) { rechnungsdatumGeaendert(d); });
    // Opening, closing or refreshing either position query can change whether it has rows, so each
    // of these events updates the buttons, whoever caused it.
    for (ui::DataSource* quelle : { DataSourceLieferpositionen, DataSourceRechnungspositionen })
        for (auto signal : { &ui::DataSource::opened, &ui::DataSource::closed, &ui::DataSource::refreshed })
            connect(quelle, signal, this, [this] { freigeben(); });
}

TFormRechnungserstellung::~TFormRechnungserstellung() = default;

// Fills the dialog for the invoice in RechnungsID. That field, EigeneTransaktion,
// LieferscheinlisteParameter and, if wanted, VorgabeLieferschein and KundenLieferanschrift must be
// set beforehand, because they are read here or in the LieferscheinLaden call at the end.
void TFormRechnungserstellung::Oeffnen()
{
    // Ticks left on the invoice's positions are removed before the rows are read, otherwise the
    // lower grid would open with an old selection.
    teilmengen::AuswahlAufheben(transaktion_, 0, 0, RechnungsID);
    // printing commits, which only the opener with a transaction of its own allows
    ActionSeitenvorschau->setVisible(EigeneTransaktion);
    ActionDrucken->setVisible(EigeneTransaktion);
    IBOQueryKopf->close();
    IBOQueryKopf->paramByName(QStringLiteral("ID")).setInteger(RechnungsID);
    IBOQueryKopf->open();
    rechnungsanschriftZeigen();

    ComboLieferschein->clear();
    fb::Cursor c(transaktion_.connection(), &transaktion_);
    c.setSql(lieferscheineSql_);
    // The invoice number is filled in for :ID only if the SELECT has such a parameter and the
    // opener gave no value of its own for it. A list without :ID works as well.
    if (c.hasParam(QStringLiteral("ID")) && !LieferscheinlisteParameter.contains(QStringLiteral("ID")))
        c.paramByName(QStringLiteral("ID")).setInteger(RechnungsID);
    for (auto it = LieferscheinlisteParameter.cbegin(); it != LieferscheinlisteParameter.cend(); ++it)
        c.paramByName(it.key()).setValue(it.value());
    // The ID of the note is stored as item data and is what the rest of the dialog works with; the
    // text is for display only. All three parts go into one arg call, so a "%1" inside a customer
    // name is not taken for a placeholder.
    for (c.open(); !c.eof(); c.next())
        ComboLieferschein->addItem(
            QStringLiteral("%1   %2   %3")
                .arg(feldwerte::text(c, "DELNO"),
                    feldwerte::wert(c, "DELDATE").toDate().toString(QStringLiteral("dd.MM.yyyy")),
                    feldwerte::text(c, "NAME1")),
            feldwerte::wert(c, "ID"));
    IBOQueryRechnungspositionen->paramByName(QStringLiteral("ID")).setInteger(RechnungsID);
    // The article texts must be there before the positions open, since the calculated columns look
    // them up by row. LieferscheinLaden loads them again once the note is known.
    artikelLaden();
    IBOQueryRechnungspositionen->open();
    // the delivery note of the invoice's first position, else the first one offered
    feldwerte::Zeile erste(transaktion_.connection(), transaktion_,
        QStringLiteral("select first 1 D.DELID from MOV_INVOICES_POSITIONS P join MOV_DELIVERIES_POSITIONS D on D.ID "
                       "= P.DELPOSID where P.INVID = :ID order by P.POSID"),
        QStringLiteral("ID"), RechnungsID);
    // A note preset by the opener wins over the one behind the invoice's first position. findData
    // gives -1 for a note that is not in the list, and the first entry is then taken instead. With
    // an empty list no note is loaded, the upper query has no rows to offer and freigeben keeps
    // its arrows disabled.
    const int index = VorgabeLieferschein > 0 ? ComboLieferschein->findData(VorgabeLieferschein)
        : erste.leer()                        ? -1
                                              : ComboLieferschein->findData(erste["DELID"]);
    if (ComboLieferschein->count() > 0)
        LieferscheinLaden(ComboLieferschein->itemData(index >= 0 ? index : 0).toInt());
    freigeben();
}

// Switches the upper half to another note. It is called by the selection box, by Oeffnen and after
// positions were taken back, so it also brings the box in line with the note shown.
void TFormRechnungserstellung::LieferscheinLaden(int lieferscheinID)
{
    // Must be set first: artikelLaden further down reads the note from this field, and so do the
    // arrows and the transfer at closing.
    lieferscheinID_ = lieferscheinID;
    teilmengen::AuswahlAufheben(transaktion_, 0, lieferscheinID, 0);
    const int index = ComboLieferschein->findData(lieferscheinID);
    // A note that is not in the list is still loaded below; the box then keeps its present entry.
    if (index >= 0)
        ComboLieferschein->setCurrentIndex(index);
    feldwerte::Zeile l(transaktion_.connection(), transaktion_,
        QStringLiteral("select ID, DELNO, DELDATE, CUSTID, CUSTKIND, CONTACTID from MOV_DELIVERIES where ID=:ID"),
        QStringLiteral("ID"), lieferscheinID);
    EditLieferdatum->setText(l["DELDATE"].toDate().toString(QStringLiteral("dd.MM.yyyy")));
    const int kunde = l["CUSTID"].toInt();
    const int art = l["CUSTKIND"].toInt();
    // a deleted customer's note keeps its own address, else the customer's main address (at
    // the opening of a new partial invoice the customer's delivery address)
    const bool eigene = kunde == GeloeschterKunde;
    // The three sources use different column names for the same thing. The aliases, such as
    // DELNAME1 as NAME1, let the address be put together below without knowing where it came from.
    const QString sql = eigene
        ? QStringLiteral("select ID, ADDRESS, TITLE, NAME1, NAME2, NAME3, STREET, COUNTRY, ZIPCODE, CITY, "
                         "CONTACTADDR, CONTACTTITLE, CONTACTNAME1, CONTACTNAME2 from MOV_DELIVERIES where ID=:ID")
        : KundenLieferanschrift
        ? QStringLiteral("select ID, DELADDRESS as ADDRESS, DELTITLE as TITLE, DELNAME1 as NAME1, DELNAME2 as NAME2, "
                         "DELNAME3 as NAME3, DELSTREET as STREET, DELCOUNTRY as COUNTRY, DELZIPCODE as ZIPCODE, "
                         "DELCITY as CITY, CONTACTIDDEL from BAS_CUSTOMERS where ID=:ID")
        : QStringLiteral("select ID, ADDRESS, TITLE, NAME1, NAME2, NAME3, STREET, COUNTRY, ZIPCODE, CITY, "
                         "CONTACTIDDEL from BAS_CUSTOMERS where ID=:ID");
    // The request holds for one load only. The next note chosen shows the customer's main address
    // again.
    KundenLieferanschrift = false;
    feldwerte::Zeile a(
        transaktion_.connection(), transaktion_, sql, QStringLiteral("ID"), eigene ? lieferscheinID : kunde);
    // The contact's four parts come from the note itself for a deleted customer, else from the
    // contact row the customer names in CONTACTIDDEL. Both column lists keep the same order,
    // because the address call below takes the parts by index.
    QString kontakt[4];
    if (eigene) {
        const char* felder[] = { "CONTACTADDR", "CONTACTTITLE", "CONTACTNAME1", "CONTACTNAME2" };
        for (int i = 0; i < 4; ++i)
            kontakt[i] = text(a[felder[i]]);
    } else {
        // A customer without a delivery contact is looked up with ID 0, so the query runs with a
        // number and not with null.
        feldwerte::Zeile k(transaktion_.connection(), transaktion_,
            QStringLiteral(
                "select ID, CONTADDR, CONTTITLE, CONTNAME1, CONTNAME2 from BAS_CUSTOMERS_CONTACTS where ID=:ID"),
            QStringLiteral("ID"), a["CONTACTIDDEL"].isNull() ? QVariant(0) : a["CONTACTIDDEL"]);
        const char* felder[] = { "CONTADDR", "CONTTITLE", "CONTNAME1", "CONTNAME2" };
        for (int i = 0; i < 4; ++i)
            kontakt[i] = text(k[felder[i]]);
    }
    MemoLieferanschrift->setPlainText(AnschriftFormatierenNachVorlage(art, text(a["ADDRESS"]), text(a["TITLE"]),
        text(a["NAME1"]), text(a["NAME2"]), text(a["NAME3"]), text(a["STREET"]), text(a["COUNTRY"]), text(a["ZIPCODE"]),
        text(a["CITY"]), kontakt[0], kontakt[1], kontakt[2], kontakt[3]));

    // The query is closed before the parameter changes and opened afterwards, so that the rows
    // belong to the new note.
    IBOQueryLieferpositionen->close();
    IBOQueryLieferpositionen->paramByName(QStringLiteral("ID")).setInteger(lieferscheinID);
    artikelLaden();
    IBOQueryLieferpositionen->open();
    // Checked anew for each note, so choosing a free one lifts the block. While it holds, the
    // upper grid and its arrows are disabled and nothing is transferred at closing; the invoice
    // half can still be used.
    inBearbeitung_ = DataModuleVorgaenge->LieferscheinDatenSatzInBearbeitung(lieferscheinID, &transaktion_, false);
    if (inBearbeitung_) {
        RechnungserstellungStatus = 1;
        ui::showMessage({ ui::Icon::Information, QStringLiteral("Information"),
            QStringLiteral("Dieser Vorgang wird derzeit von einem anderen Benutzer bearbeitet!"),
            ui::buttons(ui::Ok) });
    }
    cxGridLieferschein->setEnabled(!inBearbeitung_);
    // Needed although opening the query has already updated the buttons: at that moment
    // inBearbeitung_ still held the state of the note shown before.
    freigeben();
}

// Rebuilds the one cache both grids use. It covers the note shown and the invoice together,
// because the invoice can hold positions from other notes than the one above. It must run again
// whenever the note or the invoice's positions change.
void TFormRechnungserstellung::artikelLaden()
{
    artikel_.clear();
    fb::Cursor c(transaktion_.connection(), &transaktion_);
    // the order positions behind the delivery note shown and behind the invoice's positions
    c.setSql(QStringLiteral(
        "select ID, ARTNO, ARTDESCR, CUSTARTNO from MOV_ORDERS_POSITIONS where ID in (select ORDPOSID from "
        "MOV_DELIVERIES_POSITIONS where DELID = :DELID) or ID in (select ORDPOSID from MOV_INVOICES_POSITIONS where "
        "INVID = :INVID)"));
    c.paramByName(QStringLiteral("DELID")).setInteger(lieferscheinID_);
    c.paramByName(QStringLiteral("INVID")).setInteger(RechnungsID);
    // The order of the three texts is the index artikelSpalte uses, so a new text belongs at the
    // end.
    for (c.open(); !c.eof(); c.next())
        artikel_.insert(feldwerte::ganz(c, "ID"),
            { feldwerte::text(c, "ARTNO"), feldwerte::text(c, "ARTDESCR"), feldwerte::text(c, "CUSTARTNO") });
}

// An unknown or null order position finds an empty list and gives an empty text instead of reading
// past the end. The column index must not be negative.
QString TFormRechnungserstellung::artikel(const QVariant& auftragspositionID, int spalte) const
{
    const QStringList werte = artikel_.value(auftragspositionID.toInt());
    return spalte < werte.size() ? werte[spalte] : QString();
}

// Writes rows still being edited in either grid. The moves and the transfer at closing work on the
// stored rows, so a tick or amount not yet posted would be missed. Posting also runs the amount
// check in beforePost. The header query is not included; its date is posted at once in
// rechnungsdatumGeaendert.
void TFormRechnungserstellung::beidePosten()
{
    for (fb::Query* q : { IBOQueryLieferpositionen.get(), IBOQueryRechnungspositionen.get() })
        if (q->active() && (q->state() == fb::DataSetState::Edit || q->state() == fb::DataSetState::Insert))
            q->post();
}

// Bills the ticked positions of the note shown, or all of them, on the invoice. Both queries are
// refreshed because a move changes the open rest above and the positions below.
void TFormRechnungserstellung::GewaehltePositionenAbrechnen(bool alle)
{
    beidePosten();
    teilmengen::GewaehltePositionenAbrechnen(transaktion_, lieferscheinID_, RechnungsID, alle);
    artikelLaden();
    IBOQueryLieferpositionen->refresh();
    IBOQueryRechnungspositionen->refresh();
    freigeben();
}

void TFormRechnungserstellung::GewaehltePositionenRueckgaengig(bool alle)
{
    beidePosten();
    // The result is the note to show next. Above 0 that note is loaded, which opens the upper
    // query again, so the user sees the positions where they came from. Otherwise the present note
    // stays and is only refreshed.
    const int zuletzt = teilmengen::RechnungspositionenRueckgaengig(transaktion_, RechnungsID, alle);
    if (zuletzt > 0)
        LieferscheinLaden(zuletzt);
    else
        IBOQueryLieferpositionen->refresh();
    IBOQueryRechnungspositionen->refresh();
    freigeben();
}

// The upper arrows need open positions and a note nobody else is editing; taking back, printing
// and OK only need an invoice position. With an empty invoice the dialog can thus not be left by
// OK.
void TFormRechnungserstellung::freigeben()
{
    const bool lieferpositionen = IBOQueryLieferpositionen->active() && !IBOQueryLieferpositionen->isEmpty();
    const bool rechnungspositionen = IBOQueryRechnungspositionen->active() && !IBOQueryRechnungspositionen->isEmpty();
    ActionAlleAbrechnen->setEnabled(lieferpositionen && !inBearbeitung_);
    ActionEinzelnAbrechnen->setEnabled(lieferpositionen && !inBearbeitung_);
    for (QAction* a : { ActionEinzelnHoch, ActionAlleHoch, ActionSeitenvorschau, ActionDrucken, ActionOK })
        a->setEnabled(rechnungspositionen);
}

void TFormRechnungserstellung::ActionOKExecute()
{
    // Posting here lets a refused amount be corrected before closing starts. Billing the changed
    // proposals is left to FormCloseQuery.
    beidePosten();
    setModalResult(mrOk);
}

// Returns early when no note was loaded or the note is in use elsewhere, so that its rows are not
// touched.
void TFormRechnungserstellung::UebertragBeimSchliessen()
{
    beidePosten();
    if (lieferscheinID_ <= 0 || inBearbeitung_)
        return;
    // a row whose proposal no longer matches its open rest was changed without an arrow
    fb::Statement s(transaktion_.connection(), &transaktion_);
    // With 10 delivered and 4 invoiced the untouched proposal is 6, and 4 + 6 equals 10, so the
    // row is skipped. A proposal lowered to 3 gives 7, so the row is ticked and billed with 3. A
    // null invoiced amount counts as 0.
    s.setSql(QStringLiteral("update MOV_DELIVERIES_POSITIONS set TMPSELECT = 1 where (DELID = :ID) and (INVCOMPLETE = "
                            "0) and (coalesce(INVINPUTAMOUNT, 0) + TMPAMOUNT <> INPUTAMOUNT)"));
    s.paramByName(QStringLiteral("ID")).setInteger(lieferscheinID_);
    s.execute();
    if (s.rowsAffected() > 0)
        GewaehltePositionenAbrechnen(false);
}

// The transfer runs whatever the result, also on a cancel. Whether the moves last is decided by
// the opener, as PositionsZuordnungZuRechnung does with its savepoint.
void TFormRechnungserstellung::FormCloseQuery(int result, bool& canClose)
{
    (void)result;
    // Has to come before the test for an empty invoice, since this transfer may give the invoice
    // its first position.
    UebertragBeimSchliessen();
    const bool leer = !IBOQueryRechnungspositionen->active() || IBOQueryRechnungspositionen->isEmpty();
    // When positions are being assigned, an empty invoice keeps the dialog open. Only a cancel by
    // its button gets past this, because that sets ZuordnungAbgebrochen.
    if (Zuordnungsmodus && !ZuordnungAbgebrochen && leer) {
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehlende Daten..."),
            QStringLiteral("Eine Rechnung muss mindestens eine Artikelposition besitzen!"), ui::buttons(ui::Ok) });
        canClose = false;
        return;
    }
    // a new invoice left without positions is discarded by the opener
    if (NeueRechnung && leer)
        RechnungserstellungStatus = 1000;
}

// Shows number, date and address from the header row as it was last read. It does not refresh the
// query, so callers that changed the header in the database must do that first.
void TFormRechnungserstellung::rechnungsanschriftZeigen()
{
    fb::Query& k = *IBOQueryKopf;
    LabelRechnungsnummer->setText(feldwerte::text(k, "INVNO"));
    {
        // setDate would emit dateChanged and run rechnungsdatumGeaendert, although only a stored
        // value is being displayed.
        const QSignalBlocker still(DateRechnungsdatum);
        DateRechnungsdatum->setDate(feldwerte::wert(k, "INVDATE").toDate());
    }
    MemoRechnungsanschrift->setPlainText(AnschriftFormatierenNachVorlage(feldwerte::ganz(k, "CUSTKIND"),
        feldwerte::text(k, "ADDRESS"), feldwerte::text(k, "TITLE"), feldwerte::text(k, "NAME1"),
        feldwerte::text(k, "NAME2"), feldwerte::text(k, "NAME3"), feldwerte::text(k, "STREET"),
        feldwerte::text(k, "COUNTRY"), feldwerte::text(k, "ZIPCODE"), feldwerte::text(k, "CITY"),
        feldwerte::text(k, "CONTACTADDR"), feldwerte::text(k, "CONTACTTITLE"), feldwerte::text(k, "CONTACTNAME1"),
        feldwerte::text(k, "CONTACTNAME2")));
}

void TFormRechnungserstellung::rechnungsdatumGeaendert(const QDate& datum)
{
    fb::Query& k = *IBOQueryKopf;
    // Without an open header row there is nothing to write the date to.
    if (!k.active() || k.eof())
        return;
    // the date can not be emptied: an invalid one goes back to the stored date
    if (!datum.isValid()) {
        rechnungsanschriftZeigen();
        return;
    }
    // Choosing the stored date again causes no write.
    if (feldwerte::wert(k, "INVDATE").toDate() == datum)
        return;
    // The date is posted at once, so it is already in the transaction when the invoice is
    // totalled, printed or closed.
    k.edit();
    k.fieldByName(QStringLiteral("INVDATE")).setValue(kopffelder::Tag(datum));
    k.post();
}

// Prints or previews the invoice. The order matters: post the edits, refuse an empty invoice,
// write the total, commit, fill in the payment terms and only then print. Afterwards the queries
// are read again, because the header was changed outside of them.
void TFormRechnungserstellung::Drucken(bool vorschau)
{
    ui::WaitCursor warten;
    beidePosten();
    if (!IBOQueryRechnungspositionen->active() || IBOQueryRechnungspositionen->isEmpty()) {
        ui::showMessage({ ui::Icon::Information, QStringLiteral("Druck erstellen..."),
            QStringLiteral("Bei dieser Rechnung sind keine Positionen angelegt worden!\n\r\n\rAus diesem Grund kann "
                           "kein Druck erstellt werden!"),
            ui::buttons(ui::Ok) });
        return;
    }
    GesamtwertBerechnen(RechnungsID, KundenID, transaktion_);
    // With a transaction that belongs to the opener nothing is committed here; Oeffnen hides both
    // print actions in that case.
    if (EigeneTransaktion)
        transaktion_.commit();
    ZahlungskonditionFuellen(RechnungsID, KundenID, transaktion_);
    // the print probes the invoice with a fresh snapshot, which commits the terms
    RechnungDrucken(RechnungsID, vorschau, true, false);
    // the invoice is committed: there is nothing left to cancel
    ActionAbbrechen->setEnabled(false);
    IBOQueryKopf->refresh();
    IBOQueryLieferpositionen->refresh();
    IBOQueryRechnungspositionen->refresh();
    rechnungsanschriftZeigen();
    freigeben();
}

void TFormRechnungserstellung::RechnungsadresseAendern()
{
    beidePosten();
    GesamtwertBerechnen(RechnungsID, KundenID, transaktion_);
    // The refresh comes after the total and before the address dialog, so that the address is
    // edited on the header as it now stands in the database.
    IBOQueryKopf->refresh();
    AdresseBearbeiten(2, IBOQueryKopf.get());
    // If the header is still being edited after the address dialog, the changes were not posted
    // and are dropped. The refresh and redisplay then show the stored address.
    if (IBOQueryKopf->state() == fb::DataSetState::Edit || IBOQueryKopf->state() == fb::DataSetState::Insert)
        IBOQueryKopf->cancel();
    IBOQueryKopf->refresh();
    rechnungsanschriftZeigen();
}

void TFormRechnungserstellung::ActionAbbrechenExecute()
{
    // Must be set before the modal result, otherwise FormCloseQuery would refuse to close an
    // invoice without positions.
    if (Zuordnungsmodus)
        ZuordnungAbgebrochen = true;
    RechnungserstellungStatus = 1000;
    setModalResult(mrCancel);
}

// Works without a dialog object, so the assignment below can total an invoice too. It returns the
// gross total for the customer's VAT setting.
double TFormRechnungserstellung::GesamtwertBerechnen(int rechnungID, int kundeID, fb::Transaction& transaktion)
{
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    bool mwstFrei = false;
    // Numbers below 1, such as that of a deleted customer, have no customer row to read; the
    // invoice is then totalled as not VAT-free. A null VATFREE has the same effect.
    if (kundeID >= 1) {
        feldwerte::Zeile k(transaktion.connection(), transaktion,
            QStringLiteral("select ID, DISCOUNT, VATFREE from BAS_CUSTOMERS where (ID=:CUSTID)"),
            QStringLiteral("CUSTID"), kundeID);
        mwstFrei = k["VATFREE"].toInt() == 1;
    }
    // The calculation takes the VAT setting from a field of the shared data module, not as an
    // argument. The former value is put back so that the document being edited there keeps its own
    // setting.
    const bool vorher = e.KundeMwstFrei;
    e.KundeMwstFrei = mwstFrei;
    const double brutto = e.Rechnung_GesamtwertBerechnen(rechnungID, &transaktion);
    e.KundeMwstFrei = vorher;
    return brutto;
}

// Opens the dialog for an existing invoice within the shared document transaction. The savepoint
// separates the moves made here from earlier changes in that transaction, so a cancel undoes only
// these. Nothing is committed; that stays with the owner of the transaction.
void PositionsZuordnungZuRechnung(int rechnungID)
{
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    fb::Transaction& t = e.IB_TransactionVorgang;
    e.SavepointSetzen(QStringLiteral("RPos"));
    bool behalten = false;
    int kundeID = 0;
    try {
        // Offers the notes with DELINVSTATE below 2 and also those already on this invoice,
        // whatever their state, so that their positions can still be taken back and billed again.
        // Oeffnen fills :ID with the invoice.
        TFormRechnungserstellung form(t,
            QStringLiteral("select ID, DELNO, DELDATE, NAME1, ORDERCATEGORY, CUSTID, CUSTKIND, CONTACTID from "
                           "MOV_DELIVERIES where (DELINVSTATE < 2) or (DELNO in (SELECT DELNO FROM "
                           "MOV_INVOICES_POSITIONS WHERE (INVID=:ID))) order by DELNO desc"),
            ui::mainWindow());
        form.RechnungsID = rechnungID;
        form.Zuordnungsmodus = true;
        // Hides printing, whose commit would end the transaction and the savepoint with it.
        form.EigeneTransaktion = false;
        form.Oeffnen();
        // The customer is taken from the note the dialog shows after Oeffnen, so this can not be
        // moved ahead of that call. If no note was loaded, the number is 0 and the total is worked
        // out without a customer.
        kundeID
            = feldwerte::Zeile(t.connection(), t, QStringLiteral("select CUSTID from MOV_DELIVERIES where ID = :ID"),
                QStringLiteral("ID"), form.LieferscheinID())["CUSTID"]
                  .toInt();
        form.KundenID = kundeID;
        behalten = ui::execModal(form) == ui::DialogBase::mrOk;
        // The total is written while the savepoint still stands, so a failure here also undoes the
        // moves.
        if (behalten)
            TFormRechnungserstellung::GesamtwertBerechnen(rechnungID, kundeID, t);
    } catch (...) {
        // the moves made so far go with the savepoint, which is released on every path
        try {
            e.SavepointZuruecksetzen(QStringLiteral("RPos"));
            e.SavepointFreigeben(QStringLiteral("RPos"));
        } catch (const std::exception&) {
            // the transaction is gone with the connection
        }
        // Passes on the exception that led here; one caught in the inner block does not replace
        // it.
        throw;
    }
    // Going back to a savepoint does not remove it, so the release that follows is needed after a
    // cancel as well as after OK.
    if (!behalten)
        e.SavepointZuruecksetzen(QStringLiteral("RPos"));
    e.SavepointFreigeben(QStringLiteral("RPos"));
}
