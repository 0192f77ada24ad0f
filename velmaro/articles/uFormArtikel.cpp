/*
 * Lets the user edit one article in a modal form whose work stays inside one transaction until the
 * form has closed. Neu and Bearbeiten prepare the row, formZeigen opens the form on it, Oeffnen
 * fills the controls and ArtikelSpeichern checks and writes them, possibly several times while the
 * form is open. Saving never commits: it sets Ergebnis, and formZeigen commits or rolls back by
 * that value, or by a savepoint in a caller's transaction. Sales prices are edited in a memory
 * table that holds one price list at a time, so changing the list writes the rows of the former
 * one first.
 */
#include "velmaro/articles/uFormArtikel.h"

#include "platform/fb/ConnectionLost.h"
#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/memtable/MemTable.h"
#include "platform/ui/core/ChangeWatch.h"
#include "platform/ui/core/CommandTable.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbNumberEdit.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/widgets/PageControl.h"
#include "velmaro/articles/uArtikelFensterDienste.h"
#include "velmaro/articles/uArtikelSpeichern.h"
#include "velmaro/articles/uArtikelStamm.h"
#include "velmaro/articles/uFO_ArtikelstammblattDM.h"
#include "velmaro/articles/uFormArtikelTexte.h"
#include "velmaro/articles/uFormHerstellkosten.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uFussBereich.h"
#include "velmaro/core/routines/uGlobal.h"
#include "velmaro/partners/uFormStammdatenTabellen.h"
#include "velmaro/partners/uFrameDokumente.h"
#include "velmaro/partners/uStammdatenEditoren.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Result of a form that was closed without a valid save. formZeigen undoes the form's work when it
// finds this value in Ergebnis.
constexpr int kNichtGespeichert = -1000;
// Customer id of a price that applies to all customers. The customer query in the constructor
// contains the same number as text, so the two have to change together.
constexpr int kAlleKunden = -100;
constexpr int kStandardPreisliste = 0;
constexpr int kRechtArtikelstamm = 5;
const QString kSavepoint = QStringLiteral("Artikel");

fb::Connection& verbindung()
{
    return DataModuleMain->IB_ConnectionMain;
}

QLabel* beschriftung(QWidget* parent, const QString& text, QRect g)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(g);
    return l;
}

// A value without an entry gives index -1 and so clears the selection. The box emits its change
// signal as usual, so callers that do not want the reaction block the signals first.
void comboWaehlen(QComboBox* box, const QVariant& wert)
{
    const int i = box->findData(wert);
    box->setCurrentIndex(i);
}

} // namespace

TFormArtikel::TFormArtikel(fb::Transaction* transaktion, QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormArtikel"));
    setWindowTitle(QStringLiteral("Artikel erfassen/bearbeiten..."));
    // what the user changed decides whether closing without OK asks
    ui::ChangeWatch::of(*this);
    // Without a caller's transaction the form owns one. It does not wait for locks, so an article
    // that another user holds fails at once and does not freeze the window.
    if (!transaktion) {
        IB_TransactionArtikel = std::make_unique<fb::Transaction>(verbindung());
        IB_TransactionArtikel->setIsolation(fb::Isolation::Concurrency);
        IB_TransactionArtikel->setLockWait(false);
        transaktion = IB_TransactionArtikel.get();
        eigeneTransaktion_ = true;
    }
    transaktion_ = transaktion;

    // The queries are bound to the transaction when they are created, so transaktion_ has to be
    // set before this point.
    IBOQueryBAS_ARTICLES = std::make_unique<fb::Query>(verbindung(), transaktion_);
    IBOQueryBAS_ARTICLES->setSql(QStringLiteral("select * from BAS_ARTICLES where ID=:ID"));
    IBOQuerySUP_ARTICLES_UNITS = std::make_unique<fb::Query>(verbindung(), transaktion_);
    IBOQuerySUP_ARTICLES_UNITS->setSql(QStringLiteral("select ID, LABEL from SUP_ARTICLES_UNITS order by LABEL"));
    IBOQuerySUP_RATELISTS = std::make_unique<fb::Query>(verbindung(), transaktion_);
    IBOQuerySUP_RATELISTS->setSql(QStringLiteral("select ID, RATELIST from SUP_RATELISTS where ID >= 0 order by ID"));
    IBOQueryKunden = std::make_unique<fb::Query>(verbindung(), transaktion_);
    IBOQueryKunden->setSql(
        QStringLiteral("select ID, NAME1, CITY from BAS_CUSTOMERS where (ID>0)  or (ID=-100) order by NAME1, NAME2"));
    DataSourceBAS_ARTICLES = new ui::DataSource(*IBOQueryBAS_ARTICLES, this);
    DataSourceKunden = new ui::DataSource(*IBOQueryKunden, this);

    // the price rows of the chosen list, edited in memory and written in the form's transaction
    preise_ = std::make_unique<memtable::Table>();
    preise_->addField(QStringLiteral("ID"), memtable::FieldType::Integer);
    preise_->addField(QStringLiteral("CUSTID"), memtable::FieldType::Integer);
    preise_->addField(QStringLiteral("AMOUNT"), memtable::FieldType::Float);
    preise_->addField(QStringLiteral("PRICE"), memtable::FieldType::Float);
    preise_->addField(QStringLiteral("BRUTTO"), memtable::FieldType::Float);
    // Defaults of each new row: all customers, from quantity 1. ID stays empty, and
    // preiseSchreiben recognizes by that a row that is not in the database yet.
    preise_->onNewRecord = [](memtable::Table& t) {
        t.setValue(QStringLiteral("CUSTID"), kAlleKunden);
        t.setValue(QStringLiteral("AMOUNT"), 1.0);
    };
    // Net and gross price update each other. umrechnen_ stops the second handler while the first
    // one sets its field; without it the two would keep calling each other. With a rate of 19, a
    // net price of 10 sets the gross price to 11.90.
    preise_->setFieldChange(QStringLiteral("PRICE"), [this](memtable::Table& t, int) {
        if (umrechnen_)
            return;
        umrechnen_ = true;
        t.setValue(QStringLiteral("BRUTTO"), Brutto(t.value(QStringLiteral("PRICE"))));
        umrechnen_ = false;
    });
    // The reverse direction: with a rate of 19, a gross price of 11.90 sets the net price to 10.
    // Without a known rate the net price is left as it is.
    preise_->setFieldChange(QStringLiteral("BRUTTO"), [this](memtable::Table& t, int) {
        if (umrechnen_)
            return;
        umrechnen_ = true;
        const QVariant brutto = t.value(QStringLiteral("BRUTTO"));
        if (!brutto.isNull() && brutto.toDouble() > 0) {
            const QVariant netto = Netto(brutto.toDouble());
            if (!netto.isNull())
                t.setValue(QStringLiteral("PRICE"), netto);
        } else {
            // no gross price: the net price stays and shows its gross price again
            t.setValue(QStringLiteral("BRUTTO"), Brutto(t.value(QStringLiteral("PRICE"))));
        }
        umrechnen_ = false;
    });
    preise_->open();
    DataSourceBAS_ARTICLES_PRICES = new ui::DataSource(*preise_, this);

    QWidget* client = clientArea();
    auto* layout = new QVBoxLayout(client);
    PageControlArtikel = ui::make<ui::PageControl>(client, QStringLiteral("PageControlArtikel"));
    layout->addWidget(PageControlArtikel);

    seitenAnlegen();
    // leaving the prices, the material or the production requires their checks to pass
    PageControlArtikel->changing = [this](int von, int zu, bool& erlaubt) { seiteWechseln(von, zu, erlaubt); };

    using F = TFormArtikel;
    static constexpr ui::Command<F> kFussBefehle[] = {
        { &F::ActionOK, "ActionOK", "OK", Qt::Key_F11,
            [](F& f) {
                // OK only notes the wish and asks the dialog to close. The saving happens in
                // FormCloseQuery, which can still keep the form open.
                f.ok_ = true;
                f.setModalResult(mrOk);
            } },
        { &F::ActionAbbrechen, "ActionAbbrechen", "Abbrechen", Qt::Key_F12,
            [](F& f) {
                f.abbrechen_ = true;
                f.setModalResult(mrAbort);
            } },
        { &F::ActionArtikelstammblatt, "ActionArtikelstammblatt", "Artikelstammblatt drucken...", Qt::Key_F3,
            [](F& f) {
                // The sheet reads the article from the database, so the entries have to be written
                // into the transaction first. If the save is refused, no sheet appears.
                if (f.ArtikelSpeichern())
                    ArtikelstammblattSeitenansicht(f.transaktion_, f.ArtikelId());
            } },
        { &F::ActionZeichnung, "ActionZeichnung", "Zeichnung...", Qt::Key_F2, [](F& f) { f.Zeichnung(); } },
    };
    // Sets the action members named in the table, so it has to run before the icons and footer
    // buttons that use them.
    ui::addCommands(actions(), *this, kFussBefehle);
    ActionOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ActionAbbrechen->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    FussBereichAnlegen(*this, RzBackgroundFrameFooter, ImageFooter);
    addFooterButton(ActionZeichnung, QStringLiteral("RzBitBtnZeichnung"));
    addFooterButton(ActionArtikelstammblatt, QStringLiteral("RzBitBtnStammblatt"));
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    resize(960, 600);
}

// the page with the article's number, kind, VAT, unit and texts
QWidget* TFormArtikel::artikelSeite()
{
    auto* artikel = new QWidget;
    artikel->setObjectName(QStringLiteral("TabSheetArtikel"));
    beschriftung(artikel, QStringLiteral("Artikel-Nr.:"), { 12, 14, 100, 22 });
    DBEditArtikelnummer = ui::make<QLineEdit>(artikel, QStringLiteral("DBEditArtikelnummer"));
    DBEditArtikelnummer->setGeometry(120, 14, 180, 24);
    DBEditArtikelnummer->setMaxLength(20);
    LabelArtikelart = ui::make<QLabel>(artikel, QStringLiteral("LabelArtikelart"), QStringLiteral("Artikelart:"));
    LabelArtikelart->setGeometry(330, 14, 80, 22);
    DBComboBoxArtikelart = ui::make<QComboBox>(artikel, QStringLiteral("DBComboBoxArtikelart"));
    DBComboBoxArtikelart->setGeometry(410, 14, 220, 24);
    // The kind itself is stored as the item's data, so the order shown here is independent of the
    // values in the database.
    for (int art : { 0, -1, 1, 2 })
        DBComboBoxArtikelart->addItem(ArtikelArtBezeichnung(art), art);
    beschriftung(artikel, QStringLiteral("MwSt.:"), { 12, 46, 100, 22 });
    DBComboBoxMwSt = ui::make<QComboBox>(artikel, QStringLiteral("DBComboBoxMwSt"));
    DBComboBoxMwSt->setGeometry(120, 46, 180, 24);
    const QStringList mwst = MwStBezeichnungen();
    // An entry's position is its VAT code, which is what mwstSatz reads back from the item data.
    for (int code = 0; code < mwst.size(); ++code)
        DBComboBoxMwSt->addItem(mwst[code], code);
    // the gross prices follow the VAT code chosen
    connect(DBComboBoxMwSt, &QComboBox::currentIndexChanged, this, [this] { bruttoNeuBerechnen(); });
    beschriftung(artikel, QStringLiteral("Einheit:"), { 330, 46, 80, 22 });
    DBLookupEinheit = ui::make<QComboBox>(artikel, QStringLiteral("DBLookupEinheit"));
    DBLookupEinheit->setGeometry(410, 46, 220, 24);
    beschriftung(artikel, QStringLiteral("Artikeltext:"), { 12, 80, 100, 22 });
    DBMemoBeschreibung = ui::make<QPlainTextEdit>(artikel, QStringLiteral("DBMemoBeschreibung"));
    DBMemoBeschreibung->setGeometry(120, 80, 510, 150);
    ButtonFeldVariablen
        = ui::make<QPushButton>(artikel, QStringLiteral("ButtonFeldVariablen"), QStringLiteral("Feld-Variablen"));
    ButtonFeldVariablen->setGeometry(256, 236, 130, 26);
    connect(ButtonFeldVariablen, &QPushButton::clicked, this, [this] {
        QString platzhalter;
        // The text stays empty when no variable was chosen; then nothing is inserted.
        ArtikeltextVariableHolen(platzhalter);
        if (!platzhalter.isEmpty())
            VariableEinfuegen(platzhalter);
    });
    beschriftung(artikel, QStringLiteral("Anmerkungen:"), { 12, 274, 100, 22 });
    DBMemoAnmerkungen = ui::make<QPlainTextEdit>(artikel, QStringLiteral("DBMemoAnmerkungen"));
    DBMemoAnmerkungen->setGeometry(120, 274, 510, 110);
    datumsVariablenUndBild(artikel);
    return artikel;
}

// the sales prices of the chosen price list
QWidget* TFormArtikel::preiseSeite()
{
    auto* preise = new QWidget;
    preise->setObjectName(QStringLiteral("TabSheetPreise"));
    auto* preiseLayout = new QVBoxLayout(preise);
    PanelPreisliste = ui::make<QWidget>(preise, QStringLiteral("PanelPreisliste"));
    auto* panel = new QHBoxLayout(PanelPreisliste);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(
        new QLabel(QStringLiteral("Preisliste, für die die Preise gezeigt werden sollen:"), PanelPreisliste));
    ComboBoxPreisliste = ui::make<QComboBox>(PanelPreisliste, QStringLiteral("ComboBoxPreisliste"));
    ComboBoxPreisliste->setMinimumWidth(180);
    panel->addWidget(ComboBoxPreisliste);
    ButtonNeuePreisliste = ui::make<QPushButton>(
        PanelPreisliste, QStringLiteral("ButtonNeuePreisliste"), QStringLiteral("Neue Preisliste..."));
    panel->addWidget(ButtonNeuePreisliste);
    panel->addStretch();
    // Without the price list option the panel is hidden, and the grid keeps to the standard list
    // that Oeffnen selects.
    PanelPreisliste->setVisible(Global->Anwendungsparameter->ArtikelPreislisten());
    preiseLayout->addWidget(PanelPreisliste);
    auto* gruppe = ui::make<QGroupBox>(
        preise, QStringLiteral("GroupBoxVerkaufspreise"), QStringLiteral("Verkaufspreise für diesen Artikel "));
    auto* gruppeLayout = new QVBoxLayout(gruppe);
    wwDBGridVerkaufspreise = ui::make<ui::DataGrid>(gruppe, QStringLiteral("wwDBGridVerkaufspreise"));
    GridViewVerkaufspreise = wwDBGridVerkaufspreise->addView(QStringLiteral("wwDBGridVerkaufspreiseView"));
    GridViewVerkaufspreise->setDataSource(DataSourceBAS_ARTICLES_PRICES);
    gruppeLayout->addWidget(wwDBGridVerkaufspreise);
    auto* knoepfe = new QHBoxLayout;
    // Ctrl+Ins and Ctrl+Del work on the grid of the page shown
    using F = TFormArtikel;
    // The two row commands are shared by the price, material and production grids. The page shown
    // decides which one they work on, and any page other than material and production goes to the
    // prices.
    static constexpr ui::Command<F> kPreisBefehle[] = {
        { &F::ActionZeileNeu, "ActionZeileNeu", "Neue Zeile einfügen", (Qt::CTRL | Qt::Key_Insert).toCombined(),
            [](F& f) {
                const int seite = f.PageControlArtikel->activePageIndex();
                if (seite == f.SeitenIndex(QStringLiteral("Material")))
                    f.MaterialZeileNeu();
                else if (seite == f.SeitenIndex(QStringLiteral("Produktion")))
                    f.ProduktionZeileNeu();
                else
                    f.ZeileNeu();
            } },
        { &F::ActionZeileLoeschen, "ActionZeileLoeschen", "Zeile löschen", (Qt::CTRL | Qt::Key_Delete).toCombined(),
            [](F& f) {
                const int seite = f.PageControlArtikel->activePageIndex();
                if (seite == f.SeitenIndex(QStringLiteral("Material")))
                    f.StuecklistenZeilenLoeschen(TStuecklistenTabelle::Material);
                else if (seite == f.SeitenIndex(QStringLiteral("Produktion")))
                    f.StuecklistenZeilenLoeschen(TStuecklistenTabelle::Produktion);
                else
                    f.ZeileLoeschen();
            } },
        { &F::ActionKalkulation, "ActionKalkulation", "Kalkulation...", 0,
            [](F& f) {
                // The cost window gets only the transaction, the id and the number, so current
                // entries have to be in the database before it opens.
                if (f.ArtikelSpeichern())
                    FormHerstellkostenZeigen(f.transaktion_, f.ArtikelId(), f.DBEditArtikelnummer->text().trimmed());
            } },
        { &F::ActionNeuePreisliste, "ActionNeuePreisliste", "Neue Preisliste...", 0, [](F& f) { f.NeuePreisliste(); } },
    };
    ui::addCommands(actions(), *this, kPreisBefehle);
    connect(ButtonNeuePreisliste, &QPushButton::clicked, ActionNeuePreisliste, &QAction::trigger);
    for (QAction* a : { ActionZeileNeu, ActionZeileLoeschen, ActionKalkulation }) {
        // Cuts the six letters of "Action" off the name, so ActionZeileNeu gives ButtonZeileNeu.
        auto* b = ui::make<QPushButton>(preise, QStringLiteral("Button") + a->objectName().mid(6), a->text());
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        // The signal reports only changes, so the present state is copied once by hand in the next
        // line.
        connect(a, &QAction::enabledChanged, b, &QWidget::setEnabled);
        b->setEnabled(a->isEnabled());
        knoepfe->addWidget(b);
    }
    knoepfe->addStretch();
    gruppeLayout->addLayout(knoepfe);
    preiseLayout->addWidget(gruppe, 1);
    GridViewVerkaufspreise->setContextMenuPolicy(Qt::ActionsContextMenu);
    GridViewVerkaufspreise->addActions({ ActionZeileNeu, ActionZeileLoeschen });
    // activated comes only from a choice by the user. PreislisteWaehlen sets the box itself, and
    // with currentIndexChanged it would call itself again.
    connect(ComboBoxPreisliste, &QComboBox::activated, this,
        [this] { PreislisteWaehlen(ComboBoxPreisliste->currentData().toInt()); });
    return preise;
}

// The data sources and grids are children of the form and die after its members, which include the
// queries and the price table. They are therefore detached from their data here, while both still
// exist.
TFormArtikel::~TFormArtikel()
{
    DataSourceBAS_ARTICLES->clearDataSet();
    DataSourceKunden->clearDataSet();
    DataSourceBAS_ARTICLES_PRICES->clearDataSet();
    for (ui::DataSource* d : { DataSourceMaterial, DataSourceArtikelAuswahl, DataSourceProduktion,
             DataSourceProduktionsvorgaenge, DataSourceMaschinen, GridViewMerkmale->dataSource() })
        d->clearDataSet();
    if (dokumenteGezeigt_) {
        // An exception must not leave a destructor, as that would end the program.
        try {
            FrameDokumenteDeactivateAusForms();
        } catch (const std::exception&) {
            // the browser goes with the form in any case
        }
    }
}

int TFormArtikel::ArtikelId() const
{
    return id_;
}

// The order matters: boxes are filled before a value is selected in them, the VAT code is set
// before the gross prices are calculated, and customers and price lists are read before the grid
// and the price list box need them.
void TFormArtikel::Oeffnen(int id)
{
    id_ = id;
    fb::Query& q = *IBOQueryBAS_ARTICLES;
    q.close();
    q.paramByName(QStringLiteral("ID")).setInteger(id);
    q.open();
    // numeric numbers take digits only
    if (NumerischeArtikelnummern())
        DBEditArtikelnummer->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), DBEditArtikelnummer));
    const bool artikelart = Global->Anwendungsparameter->ArtikelArt();
    LabelArtikelart->setVisible(artikelart);
    DBComboBoxArtikelart->setVisible(artikelart);
    {
        const QSignalBlocker sperre(DBLookupEinheit);
        DBLookupEinheit->clear();
        fb::Query& e = *IBOQuerySUP_ARTICLES_UNITS;
        e.close();
        for (e.open(); !e.eof(); e.next())
            DBLookupEinheit->addItem(
                e.fieldByName(QStringLiteral("LABEL")).asString(), e.fieldByName(QStringLiteral("ID")).asInteger());
    }
    DBEditArtikelnummer->setText(q.fieldByName(QStringLiteral("ARTNO")).asString());
    comboWaehlen(DBComboBoxArtikelart, q.fieldByName(QStringLiteral("ARTKIND")).asInteger());
    comboWaehlen(DBLookupEinheit, q.fieldByName(QStringLiteral("UNITCODE")).asInteger());
    {
        // Keeps the selection from starting bruttoNeuBerechnen; PreislisteWaehlen calculates the
        // gross prices further down.
        const QSignalBlocker sperre(DBComboBoxMwSt);
        const fb::Field mwst = q.fieldByName(QStringLiteral("VATCODE"));
        // A NULL code selects nothing, which differs from code 0: without a selection there is no
        // rate and the gross prices stay empty.
        comboWaehlen(DBComboBoxMwSt, mwst.isNull() ? QVariant() : QVariant(mwst.asInteger()));
    }
    DBMemoBeschreibung->setPlainText(q.fieldByName(QStringLiteral("DESCRIPTION")).asString());
    DBMemoAnmerkungen->setPlainText(q.fieldByName(QStringLiteral("NOTES")).asString());
    mindestbestand_ = q.fieldByName(QStringLiteral("STOCK_MINIMUM")).asDouble();
    kritischerBestand_ = q.fieldByName(QStringLiteral("STOCK_CRITICAL")).asDouble();
    dispositionsArt_ = q.fieldByName(QStringLiteral("STOCKKIND")).asInteger();
    // Remembers the folder that belongs to the number as loaded. ArtikelSpeichern needs it as the
    // old place when the number has changed.
    ordner_ = ArtikelOrdner(DBEditArtikelnummer->text().trimmed());

    IBOQueryKunden->close();
    IBOQueryKunden->open();
    std::vector<ui::ValueListItem> kunden;
    // The towns by customer id feed the calculated town column of the price grid.
    orte_.clear();
    bool alle = false;
    for (IBOQueryKunden->first(); !IBOQueryKunden->eof(); IBOQueryKunden->next()) {
        const int kunde = IBOQueryKunden->fieldByName(QStringLiteral("ID")).asInteger();
        kunden.push_back({ kunde, IBOQueryKunden->fieldByName(QStringLiteral("NAME1")).asString() });
        orte_[kunde] = IBOQueryKunden->fieldByName(QStringLiteral("CITY")).asString();
        alle = alle || kunde == kAlleKunden;
    }
    // a database without the row for all customers still names it
    if (!alle)
        kunden.insert(kunden.begin(), { kAlleKunden, QStringLiteral("- alle Kunden -") });
    preisSpaltenAnlegen(kunden);
    preislistenLesen();
    // The price table is still empty at this first call, so nothing is written back before the
    // standard list is loaded.
    PreislisteWaehlen(kStandardPreisliste);
    seitenOeffnen();
}

// The customer column has two sources: the value list turns the stored id into a name for display,
// and the lookup on DataSourceKunden offers the choice while editing. The town column is not
// stored but found in orte_ by the row's CUSTID, and stays blank for a customer that is not there.
void TFormArtikel::preisSpaltenAnlegen(const std::vector<ui::ValueListItem>& kunden)
{
    const QString format = Preisformat.isEmpty() ? QStringLiteral("#,##0.00") : Preisformat;
    ui::GridColumn kunde = ui::gridColumn("CUSTID", QStringLiteral("Preis gilt für Kunde"), 200);
    kunde.valueList = kunden;
    kunde.readOnly = false;
    kunde.editor = ui::EditorKind::Lookup;
    kunde.lookup = { DataSourceKunden, QStringLiteral("ID"), { QStringLiteral("NAME1"), QStringLiteral("CITY") } };
    ui::GridColumn ort = ui::gridColumn("xORT", QStringLiteral("Ort"), 130);
    ort.calc = [this](const ui::RowSource& q, int zeile) {
        const auto it = orte_.find(q.value(zeile, q.fieldIndex(QStringLiteral("CUSTID"))).toInt());
        return it == orte_.end() ? QVariant() : QVariant(it->second);
    };
    ui::GridColumn menge = ui::gridColumn("AMOUNT", QStringLiteral("Preis gilt ab"), 90);
    menge.readOnly = false;
    menge.displayFormat = QStringLiteral("#,##0.##");
    menge.alignment = Qt::AlignRight | Qt::AlignVCenter;
    ui::GridColumn netto = ui::gridColumn("PRICE", QStringLiteral("VK-Preis netto"), 100);
    netto.readOnly = false;
    netto.displayFormat = format;
    netto.alignment = Qt::AlignRight | Qt::AlignVCenter;
    ui::GridColumn brutto = ui::gridColumn("BRUTTO", QStringLiteral("VK-Preis brutto"), 100);
    brutto.readOnly = false;
    brutto.displayFormat = format;
    brutto.alignment = Qt::AlignRight | Qt::AlignVCenter;
    ui::GridColumn id = ui::gridColumn("ID", {}, 0);
    // The column is never shown, but it keeps the database id with the row.
    id.visibility = ui::ColumnVisibility::Never;
    GridViewVerkaufspreise->setColumns({ id, kunde, ort, menge, netto, brutto });
    GridViewVerkaufspreise->setEditable(true);
}

// Refilling the box loses the selection made before, as the first entry becomes the current one.
// Oeffnen and NeuePreisliste therefore call PreislisteWaehlen right after it.
void TFormArtikel::preislistenLesen()
{
    const QSignalBlocker sperre(ComboBoxPreisliste);
    ComboBoxPreisliste->clear();
    fb::Query& r = *IBOQuerySUP_RATELISTS;
    r.close();
    for (r.open(); !r.eof(); r.next())
        ComboBoxPreisliste->addItem(
            r.fieldByName(QStringLiteral("RATELIST")).asString(), r.fieldByName(QStringLiteral("ID")).asInteger());
}

// Returns the rate in percent for the code selected in the box, not for the one stored. bekannt
// tells a real rate of 0 from a missing one, for which 0 is returned too.
double TFormArtikel::mwstSatz(bool& bekannt) const
{
    bekannt = true;
    switch (DBComboBoxMwSt->currentData().isValid() ? DBComboBoxMwSt->currentData().toInt() : -1) {
    case 0:
        return 0;
    case 1:
        return MehrwertSteuerSatz1;
    case 2:
        return MehrwertSteuerSatz2;
    default:
        bekannt = false;
        return 0;
    }
}

// Gives an empty value, not 0, when the rate is unknown or there is no net price. With a rate of
// 19 a net price of 10 becomes 10 / 100 * 119 = 11.90.
QVariant TFormArtikel::Brutto(const QVariant& netto) const
{
    bool bekannt = false;
    const double satz = mwstSatz(bekannt);
    if (!bekannt || netto.isNull())
        return {};
    return netto.toDouble() / 100 * (satz + 100);
}

// The inverse of Brutto: 11.90 / 119 * 100 = 10. The result is not rounded here.
QVariant TFormArtikel::Netto(double brutto) const
{
    bool bekannt = false;
    const double satz = mwstSatz(bekannt);
    if (!bekannt)
        return {};
    return brutto / (satz + 100) * 100;
}

// The net price is the leading value: after a change of the VAT code it stays and the gross price
// follows. A net price of 10 shows 11.90 at a rate of 19 and 10.70 at 7.
void TFormArtikel::bruttoNeuBerechnen()
{
    memtable::Table& t = *preise_;
    if (!t.active())
        return;
    // A row still being edited is posted first, since the loop moves through the table and edits
    // each row itself.
    preisePosten();
    // Setting BRUTTO would otherwise start its handler and calculate the net price anew.
    umrechnen_ = true;
    const int aktuell = t.recNo();
    for (int zeile = 0; zeile < t.rowCount(); ++zeile) {
        t.moveTo(zeile);
        t.edit();
        t.setValue(QStringLiteral("BRUTTO"), Brutto(t.value(QStringLiteral("PRICE"))));
        t.post();
    }
    if (aktuell >= 0)
        t.moveTo(aktuell);
    umrechnen_ = false;
}

// Ends an open edit so that what the user has just typed is in the table before rows are checked,
// written or moved through. In any other state it does nothing.
bool TFormArtikel::preisePosten()
{
    memtable::Table& t = *preise_;
    if (t.state() == memtable::State::Edit || t.state() == memtable::State::Insert)
        t.post();
    return true;
}

// Switches the grid to price list rid. The rows of the former list are posted, checked and written
// into the transaction first, because the table holds only one list and would lose them. If that
// is refused, the box goes back to the former list and the table stays.
void TFormArtikel::PreislisteWaehlen(int rid)
{
    // The deleted ids count as well: a list whose rows were all removed has no rows left but still
    // deletions to write.
    if (preise_->rowCount() > 0 || !geloeschtePreise_.empty()) {
        // the rows of the list shown so far go into the transaction first
        if (!preisePosten() || !CheckRecordBAS_ARTICLES_PRICES() || !preiseSchreiben()) {
            comboWaehlen(ComboBoxPreisliste, rid_);
            return;
        }
    }
    // rid_ may change only after the old rows are written, as preiseSchreiben puts it into every
    // new row.
    rid_ = rid;
    comboWaehlen(ComboBoxPreisliste, rid);
    memtable::Table& t = *preise_;
    t.emptyTable();
    geloeschtePreise_.clear();
    fb::Query q(verbindung(), transaktion_);
    q.setSql(QStringLiteral("select * from BAS_ARTICLES_PRICES where ARTID=:ARTID AND RATELISTID=:RID "
                            "order by CUSTID, AMOUNT"));
    q.paramByName(QStringLiteral("ARTID")).setInteger(id_);
    q.paramByName(QStringLiteral("RID")).setInteger(rid);
    q.open();
    // Both prices are set here directly, so the handlers that derive one from the other are
    // switched off during loading.
    umrechnen_ = true;
    for (q.first(); !q.eof(); q.next()) {
        t.append();
        t.setValue(QStringLiteral("ID"), q.fieldByName(QStringLiteral("ID")).asInteger());
        t.setValue(QStringLiteral("CUSTID"), q.fieldByName(QStringLiteral("CUSTID")).asInteger());
        t.setValue(QStringLiteral("AMOUNT"), q.fieldByName(QStringLiteral("AMOUNT")).asDouble());
        const fb::Field preis = q.fieldByName(QStringLiteral("PRICE"));
        const QVariant netto = preis.isNull() ? QVariant() : QVariant(preis.asDouble());
        t.setValue(QStringLiteral("PRICE"), netto);
        t.setValue(QStringLiteral("BRUTTO"), Brutto(netto));
        t.post();
    }
    umrechnen_ = false;
    // a list without prices offers one row for all customers from quantity 1
    if (t.rowCount() == 0)
        ZeileNeu();
    t.first();
    GridViewVerkaufspreise->focusFirst();
}

// A new row starts with all customers and quantity 1. Two of them left unchanged are duplicates
// for CheckRecordBAS_ARTICLES_PRICES, so one has to be altered before the list can be saved.
void TFormArtikel::ZeileNeu()
{
    preisePosten();
    preise_->append();
    preise_->post();
    GridViewVerkaufspreise->focusRow(GridViewVerkaufspreise->viewRowCount() - 1);
}

// Removes the selected rows, or the focused one when none is selected, from the table only. The
// database follows in preiseSchreiben, so cancelling the form still brings them back.
void TFormArtikel::ZeileLoeschen()
{
    if (preise_->rowCount() == 0)
        return;
    if (ui::showMessage({ ui::Icon::Question, QStringLiteral("Löschbestätigung..."),
            QStringLiteral("Sollen die ausgewählten Zeilen wirklich gelöscht werden?"), ui::buttons(ui::Yes, ui::No) })
        != ui::Yes)
        return;
    preisePosten();
    memtable::Table& t = *preise_;
    QVariantList marken = GridViewVerkaufspreise->selectedKeys();
    if (marken.isEmpty() && GridViewVerkaufspreise->focusedKey().isValid())
        marken << GridViewVerkaufspreise->focusedKey();
    // The keys are record ids and stay valid while rows disappear. Row numbers shift with each
    // removal, so the row is looked up anew for each key.
    for (const QVariant& marke : marken) {
        const int zeile = t.rowOfRecId(marke.toLongLong());
        if (zeile < 0 || !t.moveTo(zeile))
            continue;
        // Only rows that came from the database have an id to delete there; a new row simply
        // vanishes.
        const QVariant id = t.value(QStringLiteral("ID"));
        if (!id.isNull() && id.toInt() > 0)
            geloeschtePreise_.push_back(id.toInt());
        t.remove();
    }
    GridViewVerkaufspreise->clearSelection();
}

// Compares each pair of rows once and stops at the first pair with the same customer and the same
// quantity, putting the focus on the later row. For example, customer 5 may have prices from 1 and
// from 10, but not two from 10. Rows without a price take part as well.
bool TFormArtikel::CheckRecordBAS_ARTICLES_PRICES()
{
    memtable::Table& t = *preise_;
    for (int a = 0; a < t.rowCount(); ++a)
        for (int b = a + 1; b < t.rowCount(); ++b) {
            const int ka = t.value(a, t.fieldIndex(QStringLiteral("CUSTID"))).toInt();
            const int kb = t.value(b, t.fieldIndex(QStringLiteral("CUSTID"))).toInt();
            const double ma = t.value(a, t.fieldIndex(QStringLiteral("AMOUNT"))).toDouble();
            const double mb = t.value(b, t.fieldIndex(QStringLiteral("AMOUNT"))).toDouble();
            if (ka != kb || ma != mb)
                continue;
            ui::showMessage({ ui::Icon::Information, QString(),
                QStringLiteral("Zu diesem Kunden wurde bereits ein Preis bei gleicher Menge definiert! \r\n\r\n"
                               "Geben Sie entweder einen anderen Kunden oder eine andere \r\nMenge an."),
                ui::buttons(ui::Ok) });
            PageControlArtikel->setActivePageIndex(1);
            GridViewVerkaufspreise->focusKey(t.recId(b));
            return false;
        }
    return true;
}

// Writes the table into the transaction: deletions first, then each row as an update or an insert.
// The deletions lead so that a row entered anew for the same customer and quantity does not meet
// the old one.
bool TFormArtikel::preiseSchreiben()
{
    memtable::Table& t = *preise_;
    fb::Statement loeschen(verbindung(), transaktion_);
    loeschen.setSql(QStringLiteral("delete from BAS_ARTICLES_PRICES where ID=:ID and ARTID=:ARTID"));
    auto weg = [&](int id) {
        loeschen.paramByName(QStringLiteral("ID")).setInteger(id);
        // The article id is part of the condition, so only prices of this article can be touched.
        loeschen.paramByName(QStringLiteral("ARTID")).setInteger(id_);
        loeschen.execute();
    };
    for (int id : geloeschtePreise_)
        weg(id);
    geloeschtePreise_.clear();
    fb::Statement aendern(verbindung(), transaktion_);
    aendern.setSql(QStringLiteral("update BAS_ARTICLES_PRICES set CUSTID=:CUSTID, AMOUNT=:AMOUNT, PRICE=:PRICE, "
                                  "EDITUSER=:EDITUSER, EDITDATE=:EDITDATE where ID=:ID and ARTID=:ARTID"));
    fb::Statement neu(verbindung(), transaktion_);
    neu.setSql(QStringLiteral(
        "insert into BAS_ARTICLES_PRICES (ID, LOCATION, ARTID, RATELISTID, CUSTID, AMOUNT, PRICE, EDITUSER, "
        "EDITDATE) values (:ID, :LOCATION, :ARTID, :RATELISTID, :CUSTID, :AMOUNT, :PRICE, :EDITUSER, :EDITDATE)"));
    // One time for the whole pass, so all rows written together carry the same edit date.
    const QDateTime jetzt = QDateTime::currentDateTime();
    for (int zeile = 0; zeile < t.rowCount(); ++zeile) {
        const QVariant id = t.value(zeile, t.fieldIndex(QStringLiteral("ID")));
        const QVariant preis = t.value(zeile, t.fieldIndex(QStringLiteral("PRICE")));
        // An id above 0 marks a row that exists in the database and decides between update and
        // insert.
        const bool gespeichert = !id.isNull() && id.toInt() > 0;
        // a row without a net price is no price: it is not kept
        if (preis.isNull()) {
            if (gespeichert)
                weg(id.toInt());
            continue;
        }
        fb::Statement& s = gespeichert ? aendern : neu;
        int rowId = id.toInt();
        if (!gespeichert) {
            // The new key comes from the database generator. LOCATION and RATELISTID are
            // parameters of the insert alone; the update leaves both columns as they are.
            rowId = int(verbindung().genId(QStringLiteral("BAS_ART_PR_PRIMARYKEY")));
            s.paramByName(QStringLiteral("LOCATION")).setInteger(DataModuleMain->LocationNummer());
            s.paramByName(QStringLiteral("RATELISTID")).setInteger(rid_);
        }
        s.paramByName(QStringLiteral("ID")).setInteger(rowId);
        s.paramByName(QStringLiteral("ARTID")).setInteger(id_);
        s.paramByName(QStringLiteral("CUSTID"))
            .setInteger(t.value(zeile, t.fieldIndex(QStringLiteral("CUSTID"))).toInt());
        s.paramByName(QStringLiteral("AMOUNT"))
            .setDouble(t.value(zeile, t.fieldIndex(QStringLiteral("AMOUNT"))).toDouble());
        s.paramByName(QStringLiteral("PRICE")).setDouble(preis.toDouble());
        s.paramByName(QStringLiteral("EDITUSER")).setInteger(AktuelleBenutzerID);
        s.paramByName(QStringLiteral("EDITDATE")).setDateTime(jetzt);
        s.execute();
        // The new id goes back into the row, so that a second save while the form is open updates
        // it and does not insert it again. Moving the current row does not disturb the loop, which
        // reads by row number.
        if (!gespeichert && t.moveTo(zeile)) {
            t.edit();
            t.setValue(QStringLiteral("ID"), rowId);
            t.post();
        }
    }
    return true;
}

void TFormArtikel::NeuePreisliste()
{
    // The price list window works in the same transaction, so the article and its prices are
    // written before it opens. A refused save ends the command.
    if (!preisePosten() || !CheckRecordBAS_ARTICLES_PRICES() || !ArtikelSpeichern())
        return;
    ActionAbbrechen->setEnabled(false);
    const int liste = uFormStammdatenPreislisten::Bearbeiten(rid_, *transaktion_);
    preislistenLesen();
    // Shows the list returned by the window, or the former one if the box does not contain it. The
    // call also restores the selection that refilling the box has lost.
    PreislisteWaehlen(ComboBoxPreisliste->findData(liste) >= 0 ? liste : rid_);
}

void TFormArtikel::Zeichnung()
{
    ui::WaitCursor warten;
    // The test for the service comes first, so that nothing is saved when there is no drawings
    // window to open.
    if (!ArtikelFensterDienste().ZeichnungenBearbeiten || !ArtikelSpeichern())
        return;
    ActionAbbrechen->setEnabled(false);
    ArtikelFensterDienste().ZeichnungenBearbeiten(transaktion_, ArtikelId());
    // Reads the article row again after the drawings window has worked in the same transaction.
    IBOQueryBAS_ARTICLES->refresh();
}

// Writes the whole article into the transaction without committing it. True means that every check
// and step has passed; only then does Ergebnis get the article id. A refused check returns false,
// shows the page concerned where there is one, and leaves the form open with its entries. The
// checks of prices, material, production and article row come before prices and article row are
// written.
bool TFormArtikel::ArtikelSpeichern()
{
    try {
        // the property values, the prices, then rows of material and production being edited
        MerkmaleSchreiben();
        preisePosten();
        if (!CheckRecordBAS_ARTICLES_PRICES())
            return false;
        if (!MaterialPosten() || !ProduktionPosten())
            return false;
        mindestbestand_ = DBEditMindestbestand->value().toDouble();
        // the article row
        TArtikelPruefWerte p;
        p.Id = id_;
        p.Artikelnummer = DBEditArtikelnummer->text();
        p.Beschreibung = DBMemoBeschreibung->toPlainText();
        // The check gets the values from the controls and members, since the row in the database
        // still has the old ones.
        p.Mindestbestand = mindestbestand_;
        p.KritischerBestand = kritischerBestand_;
        const TArtikelPruefung pruefung = CheckRecordBAS_ARTICLES(p, true, transaktion_);
        if (!pruefung.Ok) {
            if (pruefung.Seite == QLatin1String("Artikel")) {
                PageControlArtikel->setActivePageIndex(0);
                (pruefung.Feld == QLatin1String("ARTNO") ? static_cast<QWidget*>(DBEditArtikelnummer)
                                                         : DBMemoBeschreibung)
                    ->setFocus();
            } else if (SeitenIndex(pruefung.Seite) >= 0) {
                // the check has spoken: the page is shown without asking it again
                PageControlArtikel->setActivePageIndex(SeitenIndex(pruefung.Seite));
                DBEditMindestbestand->setFocus();
            }
            return false;
        }
        // Written only after the article check has passed.
        preiseSchreiben();
        const QVariant einheit = DBLookupEinheit->currentData();
        const QVariant mwst = DBComboBoxMwSt->currentData();
        TParameterListe werte { { QStringLiteral("ARTNO"), DBEditArtikelnummer->text().trimmed() },
            { QStringLiteral("ARTKIND"),
                DBComboBoxArtikelart->currentData().isValid() ? DBComboBoxArtikelart->currentData() : QVariant(0) },
            { QStringLiteral("VATCODE"), mwst }, { QStringLiteral("UNITCODE"), einheit },
            { QStringLiteral("DESCRIPTION"), DBMemoBeschreibung->toPlainText() },
            { QStringLiteral("NOTES"), DBMemoAnmerkungen->toPlainText() },
            { QStringLiteral("EDITUSER"), AktuelleBenutzerID },
            { QStringLiteral("EDITDATE"), QDateTime::currentDateTime() } };
        seitenWerte(werte);
        if (!ArtikelZeileSchreiben(transaktion_, id_, werte))
            return false;
        // Gets only the transaction and the id, so the article row has to be written before this
        // call.
        EinkaufspreisInVorgaengeUebernehmen(transaktion_, id_);
        bool gespeichert = StuecklistenaufloesungBestaetigt(transaktion_, id_, dispositionsArt_);
        // The service is optional. Its answer 255 counts as a refusal, and the save then fails
        // although the row is already in the transaction.
        if (const auto& vorschlag = ArtikelFensterDienste().BestellvorschlagPruefen)
            if (vorschlag(transaktion_, id_) == 255)
                gespeichert = false;
        if (!gespeichert)
            return false;
        // Each refusal above returns before this line, so after a refused save ordner_ still
        // belongs to the former number.
        ordner_ = ArtikelOrdnerNachfuehren(ordner_, DBEditArtikelnummer->text().trimmed());
        bildGeaendert_ = false;
        wsTexteKopiert_ = false;
        Ergebnis = id_;
        return true;
    } catch (const std::exception& e) {
        // a failed save leaves the form open with all entries; a lost connection says so
        if (const auto* f = dynamic_cast<const fb::Error*>(&e); f && fb::writesLost(*f))
            eingabenVerloren();
        else if (IstVerbindungsverlust(e))
            ui::showMessage({ ui::Icon::Warning, QStringLiteral("Verbindung unterbrochen..."),
                QString::fromUtf8(e.what()), ui::buttons(ui::Ok) });
        return false;
    }
}

// Ends the form after its unit of work was lost with the connection: says so, drops what is left
// and lets the form close without the usual question.
void TFormArtikel::eingabenVerloren()
{
    ui::showMessage({ ui::Icon::Warning, QStringLiteral("Verbindung unterbrochen..."),
        fb::writesLostText() + QStringLiteral(" Das Fenster wird geschlossen."), ui::buttons(ui::Ok) });
    // Has to be set before the form closes, as FormCloseQuery skips its question because of it.
    eingabenVerloren_ = true;
    verwerfen();
    // from an action of the form it closes once the action is done; the close question
    // lets it close itself
    if (!imSchliessen_)
        QMetaObject::invokeMethod(
            this, [this] { setModalResult(mrAbort); }, Qt::QueuedConnection);
}

// Drops open edits without running their checks and resets Ergebnis. The reset matters after an
// earlier save, for instance before printing: without it formZeigen would still commit although
// the user cancelled.
void TFormArtikel::verwerfen()
{
    if (preise_->state() != memtable::State::Browse)
        preise_->cancel();
    for (fb::Query* q : { IBOQueryBAS_ARTICLES_MATERIAL.get(), IBOQueryBAS_ARTICLES_PRODUCTION.get() })
        if (q->state() == fb::DataSetState::Edit || q->state() == fb::DataSetState::Insert)
            q->cancel();
    Ergebnis = kNichtGespeichert;
}

void TFormArtikel::FormShow()
{
    FussBereichGestalten(RzBackgroundFrameFooter, ImageFooter);
    // Edition 3 does without the cost calculation. When Global has no Frontend, the command stays
    // visible.
    const bool partner = Global->Frontend && Global->Frontend->Edition == 3;
    ActionKalkulation->setVisible(!partner);
    // the drawings window is there where this program has it
    ActionZeichnung->setVisible(bool(ArtikelFensterDienste().ZeichnungenBearbeiten));
    editionAnwenden();
}

void TFormArtikel::FormCloseQuery(int result, bool& canClose)
{
    (void)result;
    // The wish is copied and cleared at once. If the save is refused after OK and the user then
    // closes the window another way, the old OK must not count again.
    const bool ok = ok_;
    ok_ = abbrechen_ = false;
    if (eingabenVerloren_)
        return; // said and dropped: nothing left to ask about
    // Tells eingabenVerloren that the form is closing already, so it does not order a second
    // close.
    imSchliessen_ = true;
    SchliessenEntscheiden(
        *this, ok, canClose, [this](bool) { return ArtikelSpeichern(); }, [this] { verwerfen(); });
    imSchliessen_ = false;
    // A save that lost the entries has returned false, which alone would keep the form open; there
    // is nothing left in it to rescue, so it may close.
    if (eingabenVerloren_)
        canClose = true;
}

bool ArtikelRechtPruefen(bool meldungZeigen)
{
    if (BenutzerRecht(kRechtArtikelstamm))
        return true;
    if (meldungZeigen)
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Keine Berechtigung..."),
            QStringLiteral("Sie haben keine Berechtigung, Artikelstammdaten zu ändern."), ui::buttons(ui::Ok) });
    return false;
}

namespace {

// runs the form on the article that oeffnen prepares in the form's transaction; with a
// caller's transaction behind the savepoint "Artikel"
int formZeigen(fb::Transaction* transaktion, const std::function<int(fb::Transaction&, int& vorschlag)>& anlegen)
{
    // The right is checked before the form and its transaction exist, so a refusal leaves nothing
    // to undo.
    if (!ArtikelRechtPruefen())
        return kNichtGespeichert;
    auto sanduhr = std::make_unique<ui::WaitCursor>();
    int ergebnis = kNichtGespeichert;
    int vorschlag = 0;
    bool eigene = false;
    {
        // The block ends the form's life, and with it an own transaction, before the proposed
        // number is dealt with below.
        TFormArtikel form(transaktion);
        fb::Transaction& t = form.transaktion();
        eigene = !transaktion;
        // Set before anlegen runs, so that undoing also covers a newly created row or the lock
        // taken for editing, while the caller's earlier work stays.
        if (transaktion)
            t.savepoint(kSavepoint);
        try {
            const int id = anlegen(t, vorschlag);
            form.Vorschlag = vorschlag;
            form.Oeffnen(id);
            // The wait cursor covers preparing and loading, and has to go before the user works in
            // the form.
            sanduhr.reset();
            ui::execModal(form);
            // This value alone decides what happens to the transaction; how the dialog was closed
            // is not asked.
            ergebnis = form.Ergebnis;
            form.IBOQueryBAS_ARTICLES->close();
            if (!eigene && t.writesLost()) {
                // the caller's unit of work went with a lost connection, the savepoint with
                // it: the caller meets that at its next statement
                ergebnis = kNichtGespeichert;
            } else if (ergebnis != kNichtGespeichert) {
                // Only an own transaction is committed. In a caller's transaction the changes stay
                // pending until the caller commits or rolls back.
                if (eigene)
                    t.commit();
            } else if (eigene) {
                t.rollback();
            } else {
                t.rollbackTo(kSavepoint);
            }
            // The savepoint is released after success and after going back to it alike, since a
            // rollback to a savepoint leaves it in place. After a lost connection it no longer
            // exists.
            if (transaktion && !t.writesLost())
                t.releaseSavepoint(kSavepoint);
        } catch (...) {
            // the caller's transaction loses what the form did, the own one all of it
            try {
                // Clears up in the same way when preparing, loading or the dialog itself throws. A
                // failure here is swallowed so that the caller gets the original exception.
                if (transaktion) {
                    t.rollbackTo(kSavepoint);
                    t.releaseSavepoint(kSavepoint);
                } else {
                    t.rollback();
                }
            } catch (const std::exception&) {
                // the first failure is the one that matters
            }
            throw;
        }
    }
    // the proposed number is used up once the article is committed
    if (eigene && ergebnis != kNichtGespeichert && vorschlag > 0)
        ArtikelnummerVorschlagFestschreiben(vorschlag);
    return ergebnis;
}

} // namespace

namespace uFormArtikel {

// Opens an existing article. If the row cannot be written at the start, for example because
// another user has it open, the exception leaves through formZeigen and no window appears.
int Bearbeiten(fb::Transaction* transaktion, int id)
{
    return formZeigen(transaktion, [id](fb::Transaction& t, int&) {
        // the row is written at once so that it stays locked while the form is open
        fb::Statement s(verbindung(), &t);
        // LOCATION is set to itself, so only the lock matters there; ARTKIND turns from NULL into
        // 0 on the way, which gives the kind box a value to select.
        s.setSql(
            QStringLiteral("update BAS_ARTICLES set LOCATION=LOCATION, ARTKIND=coalesce(ARTKIND, 0) where ID=:ID"));
        s.paramByName(QStringLiteral("ID")).setInteger(id);
        // a lock lost with the connection loses no entry: the save writes the row again
        s.setLostWithoutHarm(true);
        s.execute();
        return id;
    });
}

// Creates the row first and then opens the form on it like an existing article, so a cancelled
// form takes the new row back with the rollback.
int Neu(fb::Transaction* transaktion, const QString& artikelnummer)
{
    return formZeigen(transaktion, [&artikelnummer](fb::Transaction& t, int& vorschlag) {
        const int id = ArtikelNeuAnlegen(&t, vorschlag);
        const QString nummer = artikelnummer.trimmed();
        // A number given by the caller replaces the one the new row has; an empty text or "-1"
        // means that none was given. " 4711 " is stored as "4711", while "-1" leaves the row's
        // number alone.
        if (!nummer.isEmpty() && nummer != QLatin1String("-1")) {
            fb::Statement s(verbindung(), &t);
            s.setSql(QStringLiteral("update BAS_ARTICLES set ARTNO=:ARTNO where ID=:ID"));
            s.paramByName(QStringLiteral("ARTNO")).setString(nummer);
            s.paramByName(QStringLiteral("ID")).setInteger(id);
            s.execute();
        }
        return id;
    });
}

} // namespace uFormArtikel
