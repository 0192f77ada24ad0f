/*
 * Lists the web-shop orders that have no positive ORDERID yet, with the lines of the focused order
 * below, and lets the user fetch, search, assign, delete or turn them into documents. The
 * constructor prepares actions and queries, createFrame builds the widgets on them, and Aktivieren
 * opens the data that Deaktivieren closes again. Imports, processing, assignment and deletion all
 * end in listeAuffrischen, which re-reads the orders and then brings lines, actions and title into
 * step. Two flags are shared: aktualisiert_ holds back the lines while the orders are being read,
 * and getippt_ notes typing since the last search.
 */
#include "velmaro/interchange/webshop/uFrameWebShopBestellungen.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/RowSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/lists/SearchBar.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/mainwindow/uFrameHalter.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/interchange/uDataModuleWebShop.h"
#include "velmaro/interchange/uFormEinstellungenWebshop.h"
#include "velmaro/interchange/uFormKundenZuordnung.h"
#include "velmaro/interchange/webshop/uWebshopDateiImport.h"
#include "velmaro/interchange/webshop/uWebshopPlugin.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kFrameNummer = 33;
// Numbers handed to BenutzerRecht: this one gates the settings action, the next one the actions
// that process, assign or delete orders.
constexpr int kRechtEinstellungen = 3;
constexpr int kRechtWebbestellungen = 6;
// Besides being shown for missing values, this text is compared with the configured shop name in
// ImportMenueEinstellen, so a change of wording changes that test too.
const QString kKeineAngabe = QStringLiteral("(keine Angabe)");
const QString kTitel = QStringLiteral("Webshop-Bestellungen");

// owned by the panel it is shown in once it was activated
TFrameHalter<TFrameWebShopBestellungen> instanz;

// a column of amounts in the price format
ui::GridColumn preisspalte(const char* feld, const QString& caption, int breite, ui::ColumnVisibility sichtbar)
{
    ui::GridColumn c = ui::gridColumn(feld, caption, breite, sichtbar);
    c.displayFormat = Preisformat;
    return c;
}

// A field the query does not deliver gives a null value instead of an error, so a renamed column
// shows up as an empty cell.
QVariant wert(const ui::RowSource& s, int zeile, const char* feld)
{
    const int i = s.fieldIndex(QLatin1String(feld));
    return i < 0 ? QVariant() : s.value(zeile, i);
}

// Null becomes 0, and the callers take anything below 1 as "no reference".
int ganz(const ui::RowSource& s, int zeile, const char* feld)
{
    const QVariant v = wert(s, zeile, feld);
    return v.isNull() ? 0 : v.toInt();
}

// the customer an order goes to and the address shown for it
struct Kundenspalten
{
    // Stays 0 as long as no customer in BAS_CUSTOMERS has been found for the order.
    int id = 0;
    QString status, name, strasse, land, plz, ort;
};

// Fields are read by position, so each select must deliver ID, name, street, country, postcode and
// city in this order. Without a row the passed k comes back unchanged, and the status is left to
// the caller.
Kundenspalten adresseLesen(const QString& sql, const QString& param, int wert, Kundenspalten k)
{
    fb::Statement q(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
    q.setSql(sql);
    q.paramByName(param).setInteger(wert);
    q.execute();
    if (!q.hasRow())
        return k;
    k.id = q.fields(0).asInteger();
    k.name = q.fields(1).asString();
    k.strasse = q.fields(2).asString();
    k.land = q.fields(3).asString();
    k.plz = q.fields(4).asString();
    k.ort = q.fields(5).asString();
    return k;
}

// Looks for the customer in a fixed order: the imported one in EXT_CUSTID first, then CUSTID, then
// CUSTNO, and otherwise "(keine Angabe)". Each of the six customer columns calls this on its own
// and a call can run two statements, so added work here multiplies with the rows.
Kundenspalten kundenspalten(const ui::RowSource& s, int zeile)
{
    Kundenspalten k;
    try {
        if (const int kaeufer = ganz(s, zeile, "EXT_CUSTID"); kaeufer >= 1) {
            k = adresseLesen(
                QStringLiteral("SELECT ID, NAME1, STREET, COUNTRY, ZIPCODE, CITY  FROM EXT_CUSTOMERS WHERE ID=:ID"),
                QStringLiteral("ID"), kaeufer, k);
            // The ID just read belongs to EXT_CUSTOMERS. It is reset so that id only ever names a
            // customer of BAS_CUSTOMERS.
            k.id = 0;
            k.status = QStringLiteral("Neu");
            // A direct link is taken as it stands, while a customer number must first be found.
            // With link 0 and number 1200, a hit gives that customer's ID and the "Vorh." status,
            // and a miss leaves "Neu".
            if (const int id = ganz(s, zeile, "EXT_CUSTOMERSCUSTID"); id >= 1) {
                k.id = id;
                k.status = QStringLiteral("Vorh. ggf. Änderung");
            } else if (const int nummer = ganz(s, zeile, "EXT_CUSTOMERSCUSTNO"); nummer >= 1) {
                // Read into a separate value that starts empty, so the imported address in k stays
                // on show and only the ID and status are taken over.
                const Kundenspalten bekannt
                    = adresseLesen(QStringLiteral("SELECT ID, NAME1, STREET, COUNTRY, ZIPCODE, "
                                                  "CITY  FROM BAS_CUSTOMERS WHERE CUSTNO=:CUSTNO"),
                        QStringLiteral("CUSTNO"), nummer, {});
                if (bekannt.id > 0) {
                    k.id = bekannt.id;
                    k.status = QStringLiteral("Vorh. ggf. Änderung");
                }
            }
            return k;
        }
        if (const int id = ganz(s, zeile, "CUSTID"); id >= 1) {
            k = adresseLesen(
                QStringLiteral("SELECT ID, NAME1, STREET, COUNTRY, ZIPCODE, CITY  FROM BAS_CUSTOMERS WHERE ID=:ID"),
                QStringLiteral("ID"), id, k);
        } else if (const int nummer = ganz(s, zeile, "CUSTNO"); nummer >= 1) {
            k = adresseLesen(
                QStringLiteral(
                    "SELECT ID, NAME1, STREET, COUNTRY, ZIPCODE, CITY  FROM BAS_CUSTOMERS WHERE CUSTNO=:CUSTNO"),
                QStringLiteral("CUSTNO"), nummer, k);
        } else {
            k.name = kKeineAngabe;
            k.status = QStringLiteral("Neu");
            return k;
        }
        // A reference to a customer that no longer exists finds no row, which leaves the status
        // and the address empty.
        if (k.id > 0)
            k.status = QStringLiteral("Vorhanden");
    } catch (const std::exception&) {
        // a row whose customer cannot be read shows empty customer columns
    }
    return k;
}

// The member pointer picks the one part of the customer to show. As the column has a calc
// function, suchfelderFuellen leaves it out of the search fields.
ui::GridColumn kundenspalte(const char* feld, const QString& caption, int breite, QString Kundenspalten::*teil)
{
    ui::GridColumn c = ui::gridColumn(feld, caption, breite);
    c.calc = [teil](const ui::RowSource& s, int zeile) { return QVariant(kundenspalten(s, zeile).*teil); };
    return c;
}

std::vector<ui::GridColumn> bestellspalten()
{
    std::vector<ui::GridColumn> s;
    ui::GridColumn nummer = ui::gridColumn("xExterneBestellnummer", QStringLiteral("Bestellnummer Webshop"), 160);
    nummer.calc = [](const ui::RowSource& q, int zeile) {
        // 7101 shows as "7101", while null, 0 and negative numbers show as "(keine Angabe)".
        const int n = ganz(q, zeile, "WS_PURCHASEID");
        return QVariant(n >= 1 ? QString::number(n) : kKeineAngabe);
    };
    s.push_back(nummer);
    ui::GridColumn datum = ui::gridColumn("xBestelldatum", QStringLiteral("Bestelldatum"), 100);
    datum.calc = [](const ui::RowSource& q, int zeile) {
        // The comparison is strict: 30.12.1899 itself still counts as no date, and 31.12.1899
        // would be the first day shown.
        const QDateTime d = wert(q, zeile, "PURCHASE_DATE").toDateTime();
        return QVariant(
            d.isValid() && d.date() > QDate(1899, 12, 30) ? d.toString(QStringLiteral("dd.MM.yy")) : kKeineAngabe);
    };
    s.push_back(datum);
    s.push_back(kundenspalte("xKundenstatus", QStringLiteral("Kundenstatus"), 140, &Kundenspalten::status));
    s.push_back(kundenspalte("xName1", QStringLiteral("Nachname/Firma"), 170, &Kundenspalten::name));
    s.push_back(kundenspalte("xStrasse", QStringLiteral("Straße"), 150, &Kundenspalten::strasse));
    s.push_back(kundenspalte("xLand", QStringLiteral("Land"), 45, &Kundenspalten::land));
    s.push_back(kundenspalte("xPLZ", QStringLiteral("PLZ"), 60, &Kundenspalten::plz));
    s.push_back(kundenspalte("xOrt", QStringLiteral("Ort"), 130, &Kundenspalten::ort));
    s.push_back(
        ui::gridColumn("CUSTNOTES", QStringLiteral("Bemerkungen des Kunden"), 200, ui::ColumnVisibility::Offered));
    s.push_back(ui::gridColumn("DELCONDITION", QStringLiteral("Lieferbedingung"), 120, ui::ColumnVisibility::Offered));
    s.push_back(ui::gridColumn("PAYCONDITION", QStringLiteral("Zahlungsart"), 120, ui::ColumnVisibility::Offered));
    ui::GridColumn brutto
        = preisspalte("TOTALGROSS", QStringLiteral("Bruttobetrag"), 100, ui::ColumnVisibility::Offered);
    brutto.alignment = Qt::AlignRight | Qt::AlignVCenter;
    s.push_back(brutto);
    s.push_back(preisspalte("TOTALNET", QStringLiteral("Nettobetrag"), 100, ui::ColumnVisibility::Never));
    s.push_back(ui::gridColumn("ID", QStringLiteral("ID"), 60, ui::ColumnVisibility::Never));
    return s;
}

std::vector<ui::GridColumn> positionsspalten()
{
    std::vector<ui::GridColumn> s;
    ui::GridColumn menge = ui::gridColumn("xMenge", QStringLiteral("Menge"), 70);
    menge.alignment = Qt::AlignCenter;
    menge.calc = [](const ui::RowSource& q, int zeile) {
        // A missing, zero or negative amount is displayed as 1 with two decimals. This concerns
        // the display only; the stored AMOUNT stays as it is.
        const double m = wert(q, zeile, "AMOUNT").toDouble();
        return QVariant(rtl::FormatFixed(m > 0 ? m : 1.0, 2, true));
    };
    s.push_back(menge);
    // The argument spalte is an index into the select list below, 1 for ARTNO and 2 for
    // DESCRIPTION. No article, no row or a database error all give an empty text.
    auto artikel = [](const ui::RowSource& q, int zeile, int spalte) -> QString {
        const int id = ganz(q, zeile, "ARTID");
        if (id < 1)
            return {};
        try {
            fb::Statement a(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
            a.setSql(QStringLiteral("SELECT ID, ARTNO, DESCRIPTION  FROM BAS_ARTICLES WHERE ID=:ID"));
            a.paramByName(QStringLiteral("ID")).setInteger(id);
            a.execute();
            return a.hasRow() ? a.fields(spalte).asString() : QString();
        } catch (const std::exception&) {
            return {};
        }
    };
    ui::GridColumn nummer = ui::gridColumn("xArtikelnummer", QStringLiteral("Artikelnummer"), 110);
    nummer.calc = [artikel](const ui::RowSource& q, int zeile) {
        // Tells two cases apart: a line without ARTID shows "(keine Angabe)", a line whose article
        // cannot be found shows nothing.
        return QVariant(ganz(q, zeile, "ARTID") < 1 ? kKeineAngabe : artikel(q, zeile, 1));
    };
    s.push_back(nummer);
    ui::GridColumn text = ui::gridColumn("xArtikeltext", QStringLiteral("Artikeltext"), 360);
    text.calc = [artikel](const ui::RowSource& q, int zeile) {
        // The text stored with the order line wins. The article table is asked only when that text
        // is empty, which also saves a statement per row.
        const QString t = wert(q, zeile, "ARTDESCRIPTION").toString();
        return QVariant(t.isEmpty() ? artikel(q, zeile, 2) : t);
    };
    s.push_back(text);
    s.push_back(ui::gridColumn("WS_ARTID", QStringLiteral("WS_ARTID"), 60, ui::ColumnVisibility::Offered));
    s.push_back(preisspalte("PRICENET_AD", QStringLiteral("Einzelpreis Netto"), 100, ui::ColumnVisibility::Offered));
    s.push_back(preisspalte("TOTALNET_AD", QStringLiteral("Summe Netto"), 100, ui::ColumnVisibility::Offered));
    s.push_back(ui::gridColumn("ID", QStringLiteral("ID"), 60, ui::ColumnVisibility::Never));
    return s;
}

// The explicit null test is needed because in SQL "not (null > 0)" is unknown and would drop the
// row. The outer join keeps orders without an imported customer, and the aliases keep that
// customer's CUSTID and CUSTNO apart from the order's own, as kundenspalten reads both pairs.
const QString kBestellungen
    = QStringLiteral("select EXT_ORDERS.ID, EXT_ORDERS.INSERTUSER, EXT_ORDERS.INSERTDATE, EXT_ORDERS.WS_PURCHASEID,\n"
                     "  EXT_ORDERS.PURCHASE_DATE, EXT_ORDERS.DELCONDITION, EXT_ORDERS.PAYCONDITION, "
                     "EXT_ORDERS.CUSTNOTES,\n"
                     "  EXT_ORDERS.TOTALNET, EXT_ORDERS.TOTALGROSS, EXT_ORDERS.EXT_CUSTID, EXT_ORDERS.CUSTID, "
                     "EXT_ORDERS.CUSTNO,\n"
                     "  EXT_CUSTOMERS.CUSTID as EXT_CUSTOMERSCUSTID, EXT_CUSTOMERS.CUSTNO as EXT_CUSTOMERSCUSTNO,\n"
                     "  EXT_CUSTOMERS.ADDRESS, EXT_CUSTOMERS.TITLE, EXT_CUSTOMERS.NAME1, EXT_CUSTOMERS.NAME2, "
                     "EXT_CUSTOMERS.NAME3,\n"
                     "  EXT_CUSTOMERS.STREET, EXT_CUSTOMERS.COUNTRY, EXT_CUSTOMERS.ZIPCODE, EXT_CUSTOMERS.CITY\n"
                     "from EXT_ORDERS\n"
                     " LEFT OUTER JOIN EXT_CUSTOMERS ON (EXT_ORDERS.EXT_CUSTID=EXT_CUSTOMERS.ID)\n"
                     "WHERE (not (EXT_ORDERS.ORDERID > 0)) or (EXT_ORDERS.ORDERID is null)\n"
                     "order by EXT_ORDERS.PURCHASE_DATE");

// Builds a text-only button that follows its action. A QToolButton does not hide along with its
// default action, so visibility is carried over by hand; AktionenEinstellen and
// ImportMenueEinstellen depend on this.
QToolButton* knopf(QWidget* eltern, const char* name, QAction* aktion)
{
    auto* b = ui::make<QToolButton>(eltern, QLatin1String(name));
    // the button shows the whole caption, "..." included
    aktion->setIconText(aktion->text());
    // Setting the icon text raises the changed signal again. The comparison ends that loop, since
    // the texts are equal on the second pass. With b as context, the connection goes away together
    // with the button.
    QObject::connect(aktion, &QAction::changed, b, [b, aktion] {
        if (aktion->iconText() != aktion->text())
            aktion->setIconText(aktion->text());
        b->setVisible(aktion->isVisible());
    });
    b->setDefaultAction(aktion);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    return b;
}

} // namespace

// Hands out a changeable reference to one table of import roads, made on first use. An entry may
// be empty, so the callers in this frame test it before they call it. The Shopanbindung road is
// not in the table and is called directly.
TWebshopImportWege& WebshopImportWege()
{
    static TWebshopImportWege wege {
        [](bool alle) { return WebShopBestellungenImportierenKomplettMySQL(nullptr, alle); },
        [] { return WebShopBestellungenImportierenKomplettWizard(nullptr); },
        [](const QString& vorlage) { return WebShopBestellungenImportierenKomplettVorlage(nullptr, vorlage); },
    };
    return wege;
}

// Makes the actions and prepares the queries without opening them. Several actions use buttons and
// panels that createFrame makes later, so none of them may be triggered before that has run.
TFrameWebShopBestellungen::TFrameWebShopBestellungen(ui::FrameHost* host, QWidget* parent)
    : ui::ListFrame(host, QStringLiteral("WebShopBestellungen"), parent)
{
    setObjectName(QStringLiteral("FrameWebShopBestellungen"));
    ui::ActionList& a = frameActions();
    auto neu = [&a](const char* name, const QString& text, QKeySequence taste, std::function<void()> fn) {
        return a.add(QLatin1String(name), text, taste, std::move(fn));
    };
    // The key opens the menu of import roads; nothing is fetched until one of them is chosen.
    ActionImport = neu("ActionImport", QStringLiteral("Bestellungen einlesen..."), QKeySequence(Qt::Key_F10),
        [this] { ButtonImport->showMenu(); });
    ActionImportShopanbindung = neu("ActionImportShopanbindung", QStringLiteral("Neue Webshop-Bestellungen abholen..."),
        {}, [this] { importieren([] { return WebShopBestellungenImportierenShopanbindung(nullptr, false); }); });
    // The road is looked up when the action runs, not when it is made, so a later change of the
    // table takes effect. An empty entry counts as 0 orders.
    ActionImportMySQL = neu("ActionImportMySQL", QStringLiteral("Neue Webshop-Bestellungen abholen..."), {},
        [this] { importieren([] { return WebshopImportWege().Plugin ? WebshopImportWege().Plugin(false) : 0; }); });
    ActionImportMySQLAlle
        = neu("ActionImportMySQLAlle", QStringLiteral("Alle Webshop-Bestellungen abholen..."), {}, [this] {
              importieren([] { return WebshopImportWege().Plugin ? WebshopImportWege().Plugin(true) : 0; });
              VorlagenMenuesAufbauen();
          });
    ActionImportWizard = neu(
        "ActionImportWizard", QStringLiteral("Dateiimport-Assistenten starten..."), QKeySequence(Qt::Key_F7), [this] {
            importieren([] { return WebshopImportWege().Assistent ? WebshopImportWege().Assistent() : 0; });
            // Rebuilt so that .imp files added or removed during the run show up in both template
            // menus.
            VorlagenMenuesAufbauen();
        });
    ActionWeitereFunktionen = neu("ActionWeitereFunktionen", QStringLiteral("Bestellung verarbeiten zu..."),
        QKeySequence(Qt::Key_F3), [this] { ButtonVerarbeiten->showMenu(); });
    ActionZuAuftrag = neu("ActionZuAuftrag", QStringLiteral("...Auftrag"), QKeySequence(Qt::Key_F4),
        [this] { Verarbeiten(TWebshopBeleg::Auftrag); });
    ActionZuLieferschein = neu("ActionZuLieferschein", QStringLiteral("...Lieferschein"), QKeySequence(Qt::Key_F5),
        [this] { Verarbeiten(TWebshopBeleg::Lieferschein); });
    ActionZuRechnung = neu("ActionZuRechnung", QStringLiteral("...Rechnung"), QKeySequence(Qt::Key_F6),
        [this] { Verarbeiten(TWebshopBeleg::Rechnung); });
    ActionKundenZuordnen = neu("ActionKundenZuordnen", QStringLiteral("Kunden zuordnen..."), QKeySequence(Qt::Key_F8),
        [this] { KundenZuordnen(); });
    ActionLoeschen
        = neu("ActionLoeschen", QStringLiteral("Löschen"), QKeySequence(Qt::Key_F12), [this] { Loeschen(); });
    ActionDetails = neu("ActionDetails", QStringLiteral("Details"), QKeySequence(Qt::Key_F2), [this] {
        // Toggling comes first, because positionenLaden returns at once while the area is closed.
        Details->toggle();
        positionenLaden();
    });
    ActionDetails->setCheckable(true);
    ActionEinstellungenWebshop
        = neu("ActionEinstellungenWebshop", QStringLiteral("Einstellungen..."), QKeySequence(Qt::Key_F9), [] {
              WebShopEinstellungenZeigen();
              if (FormMain)
                  FormMain->SelectFrame(AktuelleFrameNummer);
          });
    ActionSucheEinblenden = neu("ActionSucheEinblenden", QStringLiteral("Suchen"), {}, [this] {
        PanelSuche->setVisible(!PanelSuche->isVisible());
        // Hiding the search panel also lifts the filter; otherwise the list would stay narrowed
        // with nothing on screen to show why.
        if (!PanelSuche->isVisible())
            AlleAnzeigen();
    });
    ActionAlleAnzeigen = neu("ActionAlleAnzeigen", QStringLiteral("Alle anzeigen"), {}, [this] { AlleAnzeigen(); });

    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    IBOQueryEXT_ORDERS = std::make_unique<fb::Query>(c, &DataModuleMain->IB_TransactionMain());
    IBOQueryEXT_ORDERS->setSql(kBestellungen);
    IBOQueryEXT_ORDERS->setFilterCaseInsensitive(true);
    // The order's ID is the row key, and it is this value that focusedKey and selectedKeys pass on
    // to the line query, the processing and the deletion.
    IBOQueryEXT_ORDERS->setKeyLinks({ QStringLiteral("ID") });
    IBOQueryEXT_ORDERS_POSITIONS = std::make_unique<fb::Query>(c, &DataModuleMain->IB_TransactionMain());
    // The parameter is bound to the focused order in positionenLaden before each opening.
    IBOQueryEXT_ORDERS_POSITIONS->setSql(
        QStringLiteral("select ID, POSNO, ARTID, ARTNO, WS_ARTICLENO, WS_ARTID, ARTDESCRIPTION, PRICENET_AD, AMOUNT, "
                       "TOTALNET_AD\nfrom EXT_ORDERS_POSITIONS\nwhere EXT_ORDERSID=:EXT_ORDERSID\norder by POSNO"));
    DataSourceEXT_ORDERS = new ui::DataSource(*IBOQueryEXT_ORDERS, this);
    DataSourceEXT_ORDERS_POSITIONS = new ui::DataSource(*IBOQueryEXT_ORDERS_POSITIONS, this);
}

// The data sources are children of this widget and outlive the query members, which go first. They
// must therefore let go of the queries here, before those are closed and destroyed.
TFrameWebShopBestellungen::~TFrameWebShopBestellungen()
{
    DataSourceEXT_ORDERS->clearDataSet();
    DataSourceEXT_ORDERS_POSITIONS->clearDataSet();
    IBOQueryEXT_ORDERS_POSITIONS->close();
    IBOQueryEXT_ORDERS->close();
}

// Puts the widgets together in dependency order: menus before the buttons that open them, both
// grids before the details area that holds them, and the callbacks last, when everything they
// touch exists.
void TFrameWebShopBestellungen::createFrame()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // the tool bar with the actions and their drop-down menus
    auto* leiste = ui::make<QWidget>(this, QStringLiteral("PanelAktionen"));
    auto* knoepfe = new QHBoxLayout(leiste);
    knoepfe->setContentsMargins(4, 2, 4, 2);
    PopupMenuImport = new QMenu(leiste);
    PopupMenuImport->setObjectName(QStringLiteral("PopupMenuImport"));
    PopupMenuImport->addAction(ActionImportShopanbindung);
    PopupMenuImport->addAction(ActionImportMySQL);
    PopupMenuImport->addAction(ActionImportMySQLAlle);
    PopupMenuImport->addSeparator();
    PopupMenuImport->addAction(ActionImportWizard);
    // Stays empty here. VorlagenMenuesAufbauen fills this menu and its twin in the grid's context
    // menu.
    MenuImportvorlagen = PopupMenuImport->addMenu(QStringLiteral("Importvorlage öffnen..."));
    MenuImportvorlagen->setObjectName(QStringLiteral("MenuImportvorlagen"));
    PopupMenuImport->setDefaultAction(ActionImportShopanbindung);
    ButtonImport = knopf(leiste, "ButtonImport", ActionImport);
    ButtonImport->setMenu(PopupMenuImport);
    // In this mode a click on the button triggers the action and a click on the arrow opens the
    // menu. As the action itself calls showMenu, both parts lead to the menu.
    ButtonImport->setPopupMode(QToolButton::MenuButtonPopup);
    PopupMenuVerarbeiten = new QMenu(leiste);
    PopupMenuVerarbeiten->setObjectName(QStringLiteral("PopupMenuVerarbeiten"));
    PopupMenuVerarbeiten->addActions({ ActionZuAuftrag, ActionZuLieferschein, ActionZuRechnung });
    ButtonVerarbeiten = knopf(leiste, "ButtonVerarbeiten", ActionWeitereFunktionen);
    ButtonVerarbeiten->setMenu(PopupMenuVerarbeiten);
    ButtonVerarbeiten->setPopupMode(QToolButton::MenuButtonPopup);
    knoepfe->addWidget(ButtonImport);
    knoepfe->addWidget(ButtonVerarbeiten);
    knoepfe->addWidget(knopf(leiste, "ButtonKundenZuordnen", ActionKundenZuordnen));
    knoepfe->addWidget(knopf(leiste, "ButtonLoeschen", ActionLoeschen));
    ButtonDetails = knopf(leiste, "ButtonDetails", ActionDetails);
    ButtonDetails->setCheckable(true);
    knoepfe->addWidget(ButtonDetails);
    knoepfe->addStretch(1);
    knoepfe->addWidget(knopf(leiste, "ButtonEinstellungen", ActionEinstellungenWebshop));
    knoepfe->addWidget(knopf(leiste, "ButtonSuche", ActionSucheEinblenden));
    layout->addWidget(leiste);

    // the search bar
    PanelSuche = ui::make<QWidget>(this, QStringLiteral("PanelSuche"));
    auto* suche = new QHBoxLayout(PanelSuche);
    suche->setContentsMargins(4, 2, 4, 2);
    suche->addWidget(new QLabel(QStringLiteral("Suchen in:"), PanelSuche));
    RzComboBoxSuchfeld = ui::make<QComboBox>(PanelSuche, QStringLiteral("RzComboBoxSuchfeld"));
    RzComboBoxSuchfeld->setMinimumWidth(150);
    suche->addWidget(RzComboBoxSuchfeld);
    suche->addWidget(new QLabel(QStringLiteral("Suchbegriff:"), PanelSuche));
    RzEditSucheingabe = ui::make<QLineEdit>(PanelSuche, QStringLiteral("RzEditSucheingabe"));
    suche->addWidget(RzEditSucheingabe, 1);
    ButtonAlleAnzeigen = ui::make<QPushButton>(PanelSuche, QStringLiteral("ButtonAlleAnzeigen"));
    ButtonAlleAnzeigen->setText(ActionAlleAnzeigen->text());
    // Appears once a search has been made and goes away again in AlleAnzeigen.
    ButtonAlleAnzeigen->hide();
    suche->addWidget(ButtonAlleAnzeigen);
    layout->addWidget(PanelSuche);

    // the orders and, below, the lines of the current one
    auto* liste = new QWidget(this);
    auto* listenLayout = new QVBoxLayout(liste);
    listenLayout->setContentsMargins(0, 0, 0, 0);
    cxGridWebShop = ui::make<ui::DataGrid>(liste, QStringLiteral("cxGridWebShop"));
    cxGridWebShopDBTableViewWebShopBestellungen
        = cxGridWebShop->addView(QStringLiteral("cxGridWebShopDBTableViewWebShopBestellungen"));
    ui::GridView* v = cxGridWebShopDBTableViewWebShopBestellungen;
    v->setDataSource(DataSourceEXT_ORDERS);
    v->setColumns(bestellspalten());
    v->setEditable(false);
    // Several orders can be marked at once. Only deletion works on all of them, which is why
    // AktionenEinstellen hides the other row actions in that case.
    v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->footerSummaries() = { { QStringLiteral("TOTALNET"), ui::SummaryKind::Sum, Preisformat },
        { QStringLiteral("TOTALGROSS"), ui::SummaryKind::Sum, Preisformat } };
    listenLayout->addWidget(cxGridWebShop);
    auto* positionen = new QWidget(this);
    auto* positionenLayout = new QVBoxLayout(positionen);
    positionenLayout->setContentsMargins(0, 0, 0, 0);
    cxGridPositionen = ui::make<ui::DataGrid>(positionen, QStringLiteral("cxGridPositionen"));
    cxGridPositionenDBTableView1 = cxGridPositionen->addView(QStringLiteral("cxGridPositionenDBTableView1"));
    cxGridPositionenDBTableView1->setDataSource(DataSourceEXT_ORDERS_POSITIONS);
    cxGridPositionenDBTableView1->setColumns(positionsspalten());
    cxGridPositionenDBTableView1->setEditable(false);
    positionenLayout->addWidget(cxGridPositionen);
    Details = addDetailsArea(layout, liste, positionen, ButtonDetails);
    setList(cxGridWebShop, v, DataSourceEXT_ORDERS);
    // after the base's title of the frame's name: the list's own caption
    whenRead(DataSourceEXT_ORDERS, this, [this] { titel(); });

    // the grid's context menu
    PopupMenuGrid = addGridMenu(v, { ActionImportMySQL, ActionImportMySQLAlle, ActionImportWizard });
    MenuKontextImportvorlagen = PopupMenuGrid->addMenu(QStringLiteral("Importvorlage öffnen..."));
    MenuKontextImportvorlagen->setObjectName(QStringLiteral("MenuKontextImportvorlagen"));
    PopupMenuGrid->addSeparator();
    PopupMenuGrid->addAction(ActionKundenZuordnen);
    QMenu* verarbeiten = PopupMenuGrid->addMenu(ActionWeitereFunktionen->text());
    verarbeiten->addActions({ ActionZuAuftrag, ActionZuLieferschein, ActionZuRechnung });
    PopupMenuGrid->addSeparator();
    PopupMenuGrid->addAction(ActionEinstellungenWebshop);

    // The names of the two search entries below are the object names given above, so a widget
    // should not be renamed in one place alone.
    declareSetting(QStringLiteral("DetailsArea"), "shown");
    declareSetting(QStringLiteral("PanelSuche"), "visible");
    declareSetting(QStringLiteral("RzComboBoxSuchfeld"), "currentIndex");

    v->onFocusedRowChanged = [this] { AktionenEinstellen(); };
    // The selection can grow or shrink while the focus stays on the same row, so both events have
    // to update the actions.
    v->onSelectionChanged = [this] { AktionenEinstellen(); };
    // Showing, hiding or moving columns changes which fields can be searched and in what order.
    v->onCustomization = [this] { suchfelderFuellen(); };
    v->installEventFilter(this);
    RzEditSucheingabe->installEventFilter(this);
    connect(RzEditSucheingabe, &QLineEdit::returnPressed, this, [this] { Suchen(); });
    connect(ButtonAlleAnzeigen, &QPushButton::clicked, ActionAlleAnzeigen, &QAction::trigger);
    // With newly typed text the choice of a field searches at once. Otherwise the cursor moves to
    // the entry, so that an old term is not run against another field unasked.
    connect(RzComboBoxSuchfeld, &QComboBox::activated, this, [this] {
        if (getippt_)
            Suchen();
        else
            RzEditSucheingabe->setFocus();
    });
    connect(DataSourceEXT_ORDERS, &ui::DataSource::refreshed, this, [this] { AktionenEinstellen(); });
}

// Opens or refreshes the list and shows the frame. Stored settings and layouts are restored first,
// because the details area and the search fields are set from them.
void TFrameWebShopBestellungen::Aktivieren(QWidget* panel)
{
    const ui::WaitCursor sanduhr;
    createOnce(panel);
    ui::GridView& v = *cxGridWebShopDBTableViewWebShopBestellungen;
    restoreSettings();
    // Taken after restoreSettings, so it holds the stored state. The area is then closed while the
    // orders are read and opened again once a row has the focus.
    const bool detailsOffen = Details->shown();
    restoreLayouts();
    Details->setShown(false);
    {
        ui::ScrollLock sperre(*this);
        // While this is set positionenLaden does nothing, so rows passing by during the read do
        // not each run the line query.
        aktualisiert_ = true;
        if (IBOQueryEXT_ORDERS->active())
            IBOQueryEXT_ORDERS->refresh();
        else
            IBOQueryEXT_ORDERS->open();
        IBOQueryEXT_ORDERS->fetchAll();
        aktualisiert_ = false;
    }
    applyGridMode(v);
    ImportMenueEinstellen();
    ActionEinstellungenWebshop->setEnabled(BenutzerRecht(kRechtEinstellungen));
    applyHostSwitches(v);
    host()->publish({ cxGridWebShop, &v, DataSourceEXT_ORDERS, titleText(kTitel) });
    // Has to follow restoreLayouts, as it takes the columns' visibility and order from the grid.
    suchfelderFuellen();
    v.focusFirst();
    if (detailsOffen) {
        Details->setShown(true);
        ActionDetails->setChecked(true);
    }
    // Reads the focused key and returns early when the details are closed, so it belongs after
    // both have been settled.
    positionenLaden();
    AktionenEinstellen();
    showInPanel(panel);
    registerEvent(QStringLiteral("EXT_ORDERS"));
    // Sets a title only for a frame that is not hidden, hence after showInPanel.
    titel();
    if (PanelSuche->isVisible())
        RzEditSucheingabe->setFocus();
    else
        v.setFocus();
}

// Settings and layouts are stored before the queries are closed and the frame is hidden, while the
// widgets still show the state to be kept. Aktivieren copes with closed queries by opening them
// again.
void TFrameWebShopBestellungen::Deaktivieren()
{
    storeSettings();
    storeLayouts();
    IBOQueryEXT_ORDERS_POSITIONS->close();
    IBOQueryEXT_ORDERS->close();
    hideFromPanel();
}

// Decides which import roads are offered, from the plug-in file, the shop settings and the table
// of roads. It runs on each activation, so a plug-in copied in while the frame is open is offered
// only after the next one.
void TFrameWebShopBestellungen::ImportMenueEinstellen()
{
    // Both are needed: the file in the plug-in folder and a road that can use it.
    const bool plugin = QFileInfo::exists(WebshopPluginDatei()) && WebshopImportWege().Plugin;
    for (QAction* a : { ActionImportMySQL, ActionImportMySQLAlle }) {
        a->setVisible(plugin);
        a->setEnabled(plugin);
    }
    TWebshop einstellungen;
    einstellungen.HoleFeldGruppen();
    const QString name = einstellungen.WebshopName.trimmed();
    // A shop connection counts as set up when there is a name other than "(keine Angabe)" and an
    // address that is not blank.
    const bool shop = !name.isEmpty() && name != kKeineAngabe && !einstellungen.WebshopOrdnerURL.trimmed().isEmpty();
    ActionImportShopanbindung->setVisible(shop);
    ActionImportShopanbindung->setEnabled(shop);
    // Unlike the other roads, the assistant is only greyed out and not hidden when file import is
    // not possible.
    const bool datei = einstellungen.DateiImportMoeglich && WebshopImportWege().Assistent;
    ActionImportWizard->setEnabled(datei);
    if (datei) {
        VorlagenMenuesAufbauen();
    } else {
        // VorlagenMenuesAufbauen is not called on this path, so both template menus are locked
        // here.
        MenuImportvorlagen->setEnabled(false);
        MenuKontextImportvorlagen->setEnabled(false);
    }
}

// Reads the template folder anew and fills both menus with one entry per file, sorted by name. A
// missing folder gives an empty list, which hides the menus.
void TFrameWebShopBestellungen::VorlagenMenuesAufbauen()
{
    const QDir ordner(QDir(ProgrammOrdner()).filePath(QStringLiteral("Import")));
    const QStringList dateien = ordner.entryList({ QStringLiteral("*.imp") }, QDir::Files, QDir::Name);
    for (QMenu* m : { MenuImportvorlagen, MenuKontextImportvorlagen }) {
        // Removes the entries of the last run, which would otherwise appear twice.
        m->clear();
        m->menuAction()->setVisible(false);
        for (const QString& datei : dateien) {
            // Cuts off the four characters of ".imp", so "Shop.imp" is offered and passed on as
            // "Shop".
            const QString vorlage = datei.left(datei.size() - 4);
            // The name is captured by value, because the loop variable is gone by the time the
            // entry is clicked.
            m->addAction(vorlage, this, [this, vorlage] {
                importieren(
                    [vorlage] { return WebshopImportWege().Vorlage ? WebshopImportWege().Vorlage(vorlage) : 0; });
            });
        }
        // Without a road for templates the menus stay hidden even when there are files.
        const bool da = !dateien.isEmpty() && WebshopImportWege().Vorlage;
        m->menuAction()->setVisible(da);
        m->setEnabled(da);
    }
}

// A closed query counts as empty, so the callers need not ask whether the list is open.
int TFrameWebShopBestellungen::Zeilen() const
{
    return IBOQueryEXT_ORDERS->active() ? IBOQueryEXT_ORDERS->rowCount() : 0;
}

// Brings the row actions into line with the list, the selection and the user's right. It has to
// run after everything that changes rows, focus or selection.
void TFrameWebShopBestellungen::AktionenEinstellen()
{
    const bool zeilen = Zeilen() > 0;
    const bool recht = zeilen && BenutzerRecht(kRechtWebbestellungen);
    // From two marked rows on, the actions that work on the focused order alone are hidden and
    // deletion is renamed. One marked row gives "Löschen", three give "Alle löschen...".
    const bool mehrere = cxGridWebShopDBTableViewWebShopBestellungen->selectedKeys().size() >= 2;
    ActionDetails->setEnabled(zeilen);
    for (QAction* a : { ActionLoeschen, ActionZuAuftrag, ActionZuLieferschein, ActionZuRechnung,
             ActionWeitereFunktionen, ActionKundenZuordnen })
        a->setEnabled(recht);
    for (QAction* a :
        { ActionZuAuftrag, ActionZuLieferschein, ActionZuRechnung, ActionWeitereFunktionen, ActionKundenZuordnen })
        a->setVisible(!mehrere);
    ActionLoeschen->setText(mehrere ? QStringLiteral("Alle löschen...") : QStringLiteral("Löschen"));
}

// The lines and the actions both depend on the focused row, so they are renewed when it changes.
void TFrameWebShopBestellungen::AfterScroll()
{
    positionenLaden();
    AktionenEinstellen();
}

// Fetches the lines of the focused order. It leaves the query alone while the orders are being
// read or the details are closed, so whoever opens the details or ends a read must call it again.
void TFrameWebShopBestellungen::positionenLaden()
{
    if (aktualisiert_ || !Details->shown()) {
        return;
    }
    const QVariant id = cxGridWebShopDBTableViewWebShopBestellungen->focusedKey();
    IBOQueryEXT_ORDERS_POSITIONS->close();
    // Without a focused row, -1 is bound as an ID that matches no order, which empties the lower
    // grid instead of leaving the previous order's lines on show.
    IBOQueryEXT_ORDERS_POSITIONS->paramByName(QStringLiteral("EXT_ORDERSID")).setValue(id.isValid() ? id.toInt() : -1);
    IBOQueryEXT_ORDERS_POSITIONS->open();
}

void TFrameWebShopBestellungen::titel()
{
    // A hidden frame must not overwrite the title of the one now on display, and there may be no
    // host at all.
    if (host() && isVisibleTo(parentWidget()))
        host()->setTitle(titleText(kTitel));
}

// The common end of each operation that can change orders. It re-reads the list in place and then
// catches up on lines, actions and title, which were held back during the read.
void TFrameWebShopBestellungen::listeAuffrischen()
{
    {
        ui::ScrollLock sperre(*this);
        aktualisiert_ = true;
        // Comes before the query is refreshed, so that the orders are read again on the renewed
        // transaction.
        DataModuleMain->IB_TransactionMain().refresh(true);
        if (IBOQueryEXT_ORDERS->active())
            IBOQueryEXT_ORDERS->refresh();
        else
            IBOQueryEXT_ORDERS->open();
        IBOQueryEXT_ORDERS->fetchAll();
        aktualisiert_ = false;
    }
    // A focus that survived the refresh is kept, and only a lost one goes back to the first row.
    if (cxGridWebShopDBTableViewWebShopBestellungen->focusedRow() < 0)
        cxGridWebShopDBTableViewWebShopBestellungen->focusFirst();
    positionenLaden();
    AktionenEinstellen();
    titel();
}

// Runs one import road and refreshes the list whatever comes of it, since a road that fails
// halfway may already have stored orders. The returned count is not used here.
void TFrameWebShopBestellungen::importieren(const std::function<int()>& weg)
{
    try {
        weg();
    } catch (...) {
        // the roads report their own failures
    }
    listeAuffrischen();
}

// Offers the visible columns in their order on screen and keeps the user's choice where possible.
void TFrameWebShopBestellungen::suchfelderFuellen()
{
    // The field name is remembered rather than the index, because moving a column changes the
    // index.
    const QString gewaehlt = RzComboBoxSuchfeld->currentData().toString();
    RzComboBoxSuchfeld->clear();
    ui::GridView* v = cxGridWebShopDBTableViewWebShopBestellungen;
    for (int i : v->visualOrder()) {
        const ui::GridColumn& c = v->columns()[size_t(i)];
        // Calculated columns have no field in the query that the filter could name, so they cannot
        // be searched.
        if (c.visible() && !c.calc)
            RzComboBoxSuchfeld->addItem(c.caption, c.field);
    }
    // When the chosen column has been hidden, the first entry takes its place.
    const int i = RzComboBoxSuchfeld->findData(gewaehlt);
    RzComboBoxSuchfeld->setCurrentIndex(i >= 0 ? i : 0);
}

// Turns the entry into a "like" filter on the orders query, which ignores case. An empty term or a
// missing field shows all orders. The result is false only when an amount is not a number.
bool TFrameWebShopBestellungen::Suchen()
{
    fb::Query& q = *IBOQueryEXT_ORDERS;
    getippt_ = false;
    QString text = RzEditSucheingabe->text();
    const QString feld = RzComboBoxSuchfeld->currentData().toString();
    if (text.isEmpty() || feld.isEmpty()) {
        AlleAnzeigen();
        return true;
    }
    const ui::WaitCursor sanduhr;
    QString muster;
    if (feld == QLatin1String("TOTALGROSS") || feld == QLatin1String("TOTALNET")) {
        // Amounts match from the start, without a leading wildcard: 12 gives the pattern 12%,
        // which fits 12.50 and 120 but not 312.
        const auto betrag = rtl::GermanNumberAsPlain(text);
        if (!betrag) {
            ui::showMessage({ ui::Icon::Error, QStringLiteral("Ungültige Eingabe..."),
                QStringLiteral("Der Wert muss nummerisch sein!") });
            // An invalid amount drops the previous filter too, so no old result stands next to the
            // rejected entry. The typed text is kept for correction.
            q.setFiltered(false);
            q.setFilter(QString());
            ButtonAlleAnzeigen->show();
            titel();
            return false;
        }
        muster = *betrag + u'%';
    } else {
        // The user's * and ? become the wildcards of "like", and the term may stand anywhere in
        // the field: "M?ller" gives "%M_ller%".
        text.replace(u'*', u'%');
        text.replace(u'?', u'_');
        muster = u'%' + text + u'%';
    }
    {
        ui::ScrollLock sperre(*this);
        // the text only ever appears as a quoted literal of the list's filter
        q.setFilter(u'"' + feld + QStringLiteral("\" like ") + ui::SearchBar::literal(muster));
        q.setFiltered(true);
    }
    // The row that had the focus may have been filtered out.
    cxGridWebShopDBTableViewWebShopBestellungen->focusFirst();
    // The next key typed then replaces the old term.
    RzEditSucheingabe->selectAll();
    ButtonAlleAnzeigen->show();
    positionenLaden();
    AktionenEinstellen();
    titel();
    return true;
}

// Lifts the filter and resets the entry, the button and getippt_, so that choosing a field
// afterwards does not start a search.
void TFrameWebShopBestellungen::AlleAnzeigen()
{
    {
        ui::ScrollLock sperre(*this);
        IBOQueryEXT_ORDERS->setFiltered(false);
        IBOQueryEXT_ORDERS->setFilter(QString());
    }
    RzEditSucheingabe->clear();
    ButtonAlleAnzeigen->hide();
    getippt_ = false;
    cxGridWebShopDBTableViewWebShopBestellungen->focusFirst();
    positionenLaden();
    AktionenEinstellen();
    titel();
}

// Turns the focused order into the chosen document and opens it in the matching editor. An
// exception while it is made counts as "no document", and the list is refreshed in any case, so an
// order that now has an ORDERID drops out.
void TFrameWebShopBestellungen::Verarbeiten(TWebshopBeleg art)
{
    const QVariant id = cxGridWebShopDBTableViewWebShopBestellungen->focusedKey();
    if (!id.isValid() || id.isNull())
        return;
    int beleg = -1;
    try {
        beleg = WebshopBestellungVerarbeiten(nullptr, id.toInt(), art, true, false, 0);
    } catch (...) {
        beleg = -1;
    }
    if (beleg > 0 && DataModuleVorgaenge) {
        const TVorgaengeDienste& d = VorgaengeDienste();
        // Whatever is neither delivery note nor invoice goes to the editor for orders. The entry
        // may be empty, so it is tested before the call.
        const auto& editor = art == TWebshopBeleg::Lieferschein ? d.FrameLieferscheineNeuenLieferscheinAnzeigen
            : art == TWebshopBeleg::Rechnung                    ? d.FrameRechnungenRechnungAnzeigen
                                                                : d.FrameAuftraegeAuftragAnzeigen;
        try {
            if (editor) {
                editor(beleg);
            } else if (DataModuleVorgaenge->IB_TransactionVorgang.started()) {
                // no editor in this program: the order made is kept as it is
                DataModuleVorgaenge->IB_TransactionVorgang.commit();
            }
        } catch (...) {
            // the editor reports its own failures
        }
    }
    listeAuffrischen();
}

// Stores the customer chosen in the search dialog as CUSTID of the focused order. The imported
// customer record is not changed.
void TFrameWebShopBestellungen::KundenZuordnen()
{
    const QVariant bestellung = cxGridWebShopDBTableViewWebShopBestellungen->focusedKey();
    if (!bestellung.isValid() || bestellung.isNull())
        return;
    const int kunde = KundenLieferantenSuche(QString(), 0, false, nullptr);
    // Zero or less means that no customer was chosen, and the order stays as it is.
    if (kunde <= 0)
        return;
    try {
        fb::Statement s(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
        s.setSql(QStringLiteral("update EXT_ORDERS set CUSTID = :CUSTID where ID = :ID"));
        s.paramByName(QStringLiteral("CUSTID")).setInteger(kunde);
        s.paramByName(QStringLiteral("ID")).setInteger(bestellung.toInt());
        s.execute();
        // Committed before listeAuffrischen renews the transaction and reads the list again.
        DataModuleMain->IB_TransactionMain().commit();
    } catch (const std::exception&) {
        ui::showMessage(
            { ui::Icon::Error, QStringLiteral("Fehler..."), QStringLiteral("Fehler beim Zuordnen des Kunden") });
    }
    listeAuffrischen();
}

// Deletes the marked orders, or the focused one when fewer than two are marked, after a
// confirmation that names the case.
void TFrameWebShopBestellungen::Loeschen()
{
    ui::GridView* v = cxGridWebShopDBTableViewWebShopBestellungen;
    const QVariantList markiert = v->selectedKeys();
    const bool mehrere = markiert.size() > 1;
    const QVariant aktuell = v->focusedKey();
    if (!mehrere && (!aktuell.isValid() || aktuell.isNull()))
        return;
    const QString frage = mehrere ? QStringLiteral("Sollen die markierten Datensätze wirklich gelöscht werden?")
                                  : QStringLiteral("Soll der ausgewählte Datensatz wirklich gelöscht werden?");
    if (ui::showMessage(
            { ui::Icon::Question, QStringLiteral("Löschbestätigung..."), frage, ui::buttons(ui::Yes, ui::No) })
        != ui::Yes)
        return;
    fb::Transaction& t = DataModuleMain->IB_TransactionMain();
    // Deletes one order without committing. The single commit after the last one keeps the
    // deletion together: if the third of five fails with an exception, the rollback takes back the
    // first two as well.
    auto loeschen = [&t](const QVariant& id) {
        fb::Statement s(t.connection(), &t);
        s.setSql(QStringLiteral("DELETE FROM EXT_ORDERS WHERE (ID=:ID)"));
        s.paramByName(QStringLiteral("ID")).setInteger(id.toInt());
        s.execute();
    };
    try {
        if (mehrere)
            batch(markiert, QStringLiteral("Datensätze werden gelöscht..."), loeschen);
        else
            loeschen(aktuell);
        t.commit();
    } catch (const std::exception& e) {
        // The transaction may no longer be running when the error arrives, and only a running one
        // is rolled back.
        if (t.started())
            t.rollback();
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler..."), QString::fromUtf8(e.what()) });
    }
    listeAuffrischen();
}

// Handles keys for the grid and the search entry. Keys dealt with here return true and go no
// further, and the rest is left to the base class.
bool TFrameWebShopBestellungen::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        ui::GridView* v = cxGridWebShopDBTableViewWebShopBestellungen;
        // The action is disabled without rows or without the right, so the key obeys the same
        // rules as the button.
        if (o == v && k->key() == Qt::Key_Delete && ActionLoeschen->isEnabled()) {
            ActionLoeschen->trigger();
            return true;
        }
        if (o == RzEditSucheingabe) {
            if (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) {
                // The arrow keys move through the list while the cursor stays in the entry. Up on
                // row 0 gives -1 and is ignored, and Down without a focused row gives -1 + 1 = 0,
                // the first row.
                const int zeile = v->focusedRow() + (k->key() == Qt::Key_Up ? -1 : 1);
                if (zeile >= 0)
                    v->focusRow(zeile);
                return true;
            }
            // Return and Enter start the search, which clears the flag, so they must not count as
            // typing.
            if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter)
                getippt_ = true;
        }
    }
    return ui::ListFrame::eventFilter(o, e);
}

// Gives other units the one holder that the functions below also work on, so all of them act on
// the same frame.
TFrameHalter<TFrameWebShopBestellungen>& FrameWebShopBestellungenHalter()
{
    return instanz;
}

bool FrameWebShopBestellungenActivate(QWidget* panel, ui::FrameHost* host)
{
    return instanz.Activate(panel, host);
}

bool FrameWebShopBestellungenDeactivate()
{
    return instanz.Deactivate();
}

// Enters the holder under frame number 33 and the name that belongs to it.
void WebshopFrameRegistrieren()
{
    instanz.Registrieren(kFrameNummer, QStringLiteral("FrameWebShopBestellungen"));
}
