/*
 * Shows the incoming payments of a period as one line per payment group, with the rows of the
 * focused group in a details area that can be switched on. The constructor creates the actions and
 * the two queries, createFrame builds the grids on them, and Aktivieren loads the accounts and
 * sets the current month. Successful changes end in listeOeffnen, which drops the cached group
 * details, reads the period again and then brings details, actions and title in line. Both queries
 * and the calculated columns read through the main transaction. Which list had the focus last,
 * kept in detailsFokus_, decides what the delete action works on and which actions are enabled.
 */
#include "velmaro/receivables/uFrameZahlungseingang.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/report/data/Pipeline.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/Money.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbNumberEdit.h"
#include "platform/ui/data/RowSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridView.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/mainwindow/uFrameHalter.h"
#include "velmaro/receivables/uESRImport.h"
#include "velmaro/receivables/uFO_ZahlungenDM.h"
#include "velmaro/receivables/uFormZahlungseingang.h"
#include "velmaro/receivables/uFormZahlungseingangsHerkunft.h"
#include "velmaro/receivables/uListenTeile.h"
#include "velmaro/receivables/uZahlungenLoeschen.h"
#include "velmaro/receivables/uZahlungsdialogTeile.h"
#include "velmaro/receivables/uZahlungsstatus.h"

#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace {

using listenteile::betragsformat;
using listenteile::betragsspalte;
using listenteile::knopf;
using listenteile::wert;

constexpr int kFrameNummer = 16;
// Used twice: ZuordnungsText replaces a longer text by a general one, and Drucken declares the
// memo field with this length, so the printed text fits its field.
constexpr int kZuordnungLaenge = 250;
const QString kTitel = QStringLiteral("Zahlungseingänge");
const QString kListe = QStringLiteral("27");
const QString kVorlage = QStringLiteral("Zahlungseingangsliste.01");

// The free functions at the end of the file all work on this one holder.
TFrameHalter<TFrameZahlungseingang> instanz;

// Rows of one MAINPAYMENTID that differ in employee, date or account come out as separate lines,
// because these columns are part of the grouping. Both ends of the period are included. The test
// for null stands beside the "not in" because a null FINANCIALACCOUNTING compared with a list is
// neither true nor false and would drop the row. The minima and maxima let gruppeLesen see whether
// a group has one customer or one invoice without reading its rows.
const QString kGruppen = QStringLiteral(
    "select MAINPAYMENTID, count(*) as \"COUNT\", min(CUSTID) as MINCUSTID, max(CUSTID) as MAXCUSTID, min(INVID) as "
    "MININVID, max(INVID) as MAXINVID, EMPLID, EMPLNAME, PAYDATE, sum(AMOUNT) as \"SUM\", ACCOUNTNOID\n"
    "from MOV_PAYMENTS\n"
    "where (PAYDATE >= :START) and (PAYDATE <= :ENDE) and (CUSTID is not null) and ((FINANCIALACCOUNTING is null) "
    "or (FINANCIALACCOUNTING not in (1, 3, 4)))\n"
    "group by MAINPAYMENTID, EMPLID, EMPLNAME, PAYDATE, ACCOUNTNOID\n"
    "order by PAYDATE");

// Null becomes 0, so 0 stands for "no invoice" or "no account" wherever ids are read through this
// function; callers test for values above 0.
int ganz(const ui::RowSource& s, int zeile, const char* feld)
{
    const QVariant v = wert(s, zeile, feld);
    return v.isNull() ? 0 : v.toInt();
}

// Gives 0 for an id of 0 or less, for a missing invoice and for an invoice whose number is null.
// It reads in the caller's transaction and leaves that open.
int rechnungsNr(fb::Transaction& t, int rechnungID)
{
    if (rechnungID <= 0)
        return 0;
    fb::Statement s(t.connection(), &t);
    s.setSql(QStringLiteral("select INVNO from MOV_INVOICES where ID = :ID"));
    s.paramByName(QStringLiteral("ID")).setInteger(rechnungID);
    s.execute();
    return s.hasRow() && !s.fields(0).isNull() ? s.fields(0).asInteger() : 0;
}

// what a group line shows beside its own columns
struct Gruppe
{
    QString zuordnung, kundenNr, name, ort, land;
};

// Works in two steps: first the assignment text from the invoices or notes, then the customer
// columns. The minima and maxima come from the group line, so the usual group with one row costs
// two short selects.
Gruppe gruppeLesen(int gruppe, int anzahl, int minKunde, int maxKunde, int minRechnung, int maxRechnung)
{
    Gruppe g;
    fb::Transaction& t = DataModuleMain->IB_TransactionMain();
    try {
        // Several rows for the same invoice count as one target: with 3 rows, minimum 12 and
        // maximum 12, the text is a single "Re: " with the number of invoice 12, without amounts.
        if (anzahl <= 1 || minRechnung == maxRechnung) {
            if (minRechnung > 0) {
                g.zuordnung = QStringLiteral("Re: ") + QString::number(rechnungsNr(t, minRechnung));
            } else {
                // a credit without invoice shows its note
                fb::Statement s(t.connection(), &t);
                // Ordering by ID together with "first 1" picks the note of the earliest row when
                // the group has several without an invoice.
                s.setSql(QStringLiteral("select first 1 NOTES from MOV_PAYMENTS where (MAINPAYMENTID = :G) and "
                                        "(INVID = :INVID) order by ID"));
                s.paramByName(QStringLiteral("G")).setInteger(gruppe);
                s.paramByName(QStringLiteral("INVID")).setInteger(minRechnung);
                s.execute();
                g.zuordnung = s.hasRow() ? s.fields(0).asString() : QString();
            }
        } else {
            // The left join keeps rows without an invoice. Their INVNO is null, goes into the list
            // as 0 and makes ZuordnungsText show the note in place of a number.
            QList<TZuordnungsZeile> zeilen;
            fb::Cursor c(t.connection(), &t);
            c.setSql(QStringLiteral("select P.AMOUNT, P.NOTES, I.INVNO from MOV_PAYMENTS P left join MOV_INVOICES I "
                                    "on (I.ID = P.INVID) where P.MAINPAYMENTID = :G order by P.PAYDATE, P.ID"));
            c.paramByName(QStringLiteral("G")).setInteger(gruppe);
            for (c.open(); !c.eof(); c.next())
                zeilen.append({ c.fields(0).isNull() ? 0.0 : c.fields(0).asDouble(),
                    c.fields(2).isNull() ? 0 : c.fields(2).asInteger(), c.fields(1).asString() });
            c.close();
            g.zuordnung = ZuordnungsText(zeilen, betragsformat());
        }
        // With different customers there is no single number, city or country to show, so these
        // stay empty and the customer select is skipped.
        if (anzahl > 1 && minKunde != maxKunde) {
            g.name = QStringLiteral("(diverse Kunden)");
            return g;
        }
        fb::Statement s(t.connection(), &t);
        s.setSql(QStringLiteral("select CUSTNO, NAME1, CITY, COUNTRY from BAS_CUSTOMERS where ID = :ID"));
        s.paramByName(QStringLiteral("ID")).setInteger(minKunde);
        s.execute();
        if (s.hasRow()) {
            g.kundenNr = s.fields(0).asString();
            g.name = s.fields(1).asString();
            g.ort = s.fields(2).asString();
            g.land = s.fields(3).asString();
        }
    } catch (const std::exception&) {
        // a group whose details cannot be read shows its own columns only
    }
    // After an error this returns what was filled in up to then, for instance the assignment text
    // with empty customer columns. The caller caches that too, so the group is not tried again
    // until the cache is cleared.
    return g;
}

// the group details of the list, read once per group and list opening
QHash<int, Gruppe>& gruppenCache()
{
    // Shared by the grid columns and by Drucken. Whatever changes payments has to go through
    // listeOeffnen, which empties it; otherwise old names and assignment texts would remain on
    // screen.
    static QHash<int, Gruppe> cache;
    return cache;
}

// The reference points into the hash. A later call for a group not yet cached inserts an entry and
// may move the others, so use the result before calling this again.
const Gruppe& gruppe(const ui::RowSource& s, int zeile)
{
    const int id = ganz(s, zeile, "MAINPAYMENTID");
    auto& cache = gruppenCache();
    auto it = cache.find(id);
    if (it == cache.end())
        it = cache.insert(id,
            gruppeLesen(id, ganz(s, zeile, "COUNT"), ganz(s, zeile, "MINCUSTID"), ganz(s, zeile, "MAXCUSTID"),
                ganz(s, zeile, "MININVID"), ganz(s, zeile, "MAXINVID")));
    return *it;
}

ui::GridColumn gruppenspalte(const char* feld, const QString& caption, int breite, QString Gruppe::*teil)
{
    ui::GridColumn c = ui::gridColumn(feld, caption, breite);
    // The member pointer selects which text of the group the column shows. The first of the five
    // columns to be asked for a group reads its details, and the others find them in the cache.
    c.calc = [teil](const ui::RowSource& s, int zeile) { return QVariant(gruppe(s, zeile).*teil); };
    return c;
}

QDate monatsanfang(const QDate& d)
{
    return QDate(d.year(), d.month(), 1);
}

} // namespace

// The hooks live in a function static that the first caller creates, so this works whatever the
// order in which static objects of other files are initialised. A hook may be empty and has to be
// tested before the call.
TZahlungseingangDienste& ZahlungseingangDienste()
{
    static TZahlungseingangDienste dienste;
    return dienste;
}
VELMARO_DIENSTE_VERZEICHNEN(ZahlungseingangDienste)

void ZahlungslisteAusgeben(ui::DataSource& quelle, const report::PipelineSet& daten, const QString& vorlage,
    const QString& liste, bool vorschau)
{
    auto& ausgeben = ZahlungseingangDienste().ListeAusgeben;
    // Without a print hook nothing happens and no message appears; the source has not been frozen
    // yet at this point, so there is nothing to undo.
    if (!ausgeben)
        return;
    // The source stays frozen while the hook runs. Each way out has to thaw it, which is why an
    // exception is caught, the source thawed and the exception passed on to the caller.
    quelle.freeze();
    try {
        ausgeben(daten, vorlage, liste, vorschau);
    } catch (...) {
        quelle.thaw();
        throw;
    }
    quelle.thaw();
}

// A single row gives its target alone, because its amount equals the group's. Several rows give
// one "amount = target" line each, in the order of the list, and an empty list gives an empty
// text.
QString ZuordnungsText(const QList<TZuordnungsZeile>& zeilen, const QString& format)
{
    auto ziel = [](const TZuordnungsZeile& z) {
        return z.RechnungsNr > 0 ? QStringLiteral("Re: ") + QString::number(z.RechnungsNr) : z.Notiz;
    };
    QString text;
    if (zeilen.size() == 1) {
        text = ziel(zeilen.first());
    } else {
        QStringList teile;
        for (const TZuordnungsZeile& z : zeilen)
            teile << rtl::FormatFloat(format, z.Betrag) + QStringLiteral(" = ") + ziel(z);
        text = teile.join(QLatin1Char('\n'));
    }
    // The limit counts the line breaks as well. With lines like "100,00 = Re: 123" of 16
    // characters, 14 rows make 14 * 16 + 13 = 237 and are shown, while 15 rows make 254 and are
    // replaced. Exactly 250 still passes.
    return text.size() > kZuordnungLaenge ? QStringLiteral("(diverse Rechnungen)") : text;
}

// Creates the actions and the unopened queries but no grids. The action handlers use Details and
// ButtonWeitereFunktionen, which createFrame sets, so they must not be triggered before it has
// run.
TFrameZahlungseingang::TFrameZahlungseingang(ui::FrameHost* host, QWidget* parent)
    : ui::ListFrame(host, QStringLiteral("Zahlungseingang"), parent)
{
    setObjectName(QStringLiteral("FrameZahlungseingang"));
    ui::ActionList& a = frameActions();
    auto neu = [&a](const char* name, const QString& text, QKeySequence taste, std::function<void()> fn) {
        return a.add(QLatin1String(name), text, taste, std::move(fn));
    };
    ActionNeu = neu("ActionNeu", QStringLiteral("Neu"), QKeySequence(Qt::Key_F10), [this] { Neu(); });
    ActionBearbeiten
        = neu("ActionBearbeiten", QStringLiteral("Bearbeiten"), QKeySequence(Qt::Key_F11), [this] { Bearbeiten(); });
    // The target is chosen when the action fires: the focused row if the details grid had the
    // focus last, else the whole group.
    ActionLoeschenKomplett = neu("ActionLoeschenKomplett", QStringLiteral("Löschen"), QKeySequence(Qt::Key_F12),
        [this] { detailsFokus_ ? LoeschenZeile() : LoeschenGruppe(); });
    ActionLoeschenEinzeln
        = neu("ActionLoeschenEinzeln", QStringLiteral("Löschen"), QKeySequence(), [this] { LoeschenZeile(); });
    ActionRueckbuchung = neu(
        "ActionRueckbuchung", QStringLiteral("Rückbuchung"), QKeySequence(Qt::Key_F4), [this] { Rueckbuchung(); });
    ActionHerkunftBestimmen = neu(
        "ActionHerkunftBestimmen", QStringLiteral("Herkunft ändern..."), QKeySequence(), [this] { HerkunftAendern(); });
    ActionSeitenansicht = neu("ActionSeitenansicht", QStringLiteral("Seitenvorschau..."), QKeySequence(Qt::Key_F7),
        [this] { Drucken(true); });
    ActionDrucken
        = neu("ActionDrucken", QStringLiteral("Drucken"), QKeySequence(Qt::Key_F8), [this] { Drucken(false); });
    // The toggle has to come first, because DetailsLaden looks at whether the area is shown: it
    // then either reads the rows or just closes the query.
    ActionDetails = neu("ActionDetails", QStringLiteral("Details"), QKeySequence(Qt::Key_F2), [this] {
        Details->toggle();
        DetailsLaden();
    });
    ActionDetails->setCheckable(true);
    ActionWeitereFunktionen = neu("ActionWeitereFunktionen", QStringLiteral("Weitere Funktionen..."),
        QKeySequence(Qt::Key_F3), [this] { ButtonWeitereFunktionen->showMenu(); });
    ActionWinDataOPOS
        = neu("ActionWinDataOPOS", QStringLiteral("OP-Verwaltung starten"), QKeySequence(), [this] { OPOS(); });
    ActionESRImport = neu("ActionESRImport", QStringLiteral("ESR-Zahlungsdatei importieren..."),
        QKeySequence(Qt::Key_F5), [this] { ESRImport(); });

    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    IBOQueryMOV_PAYMENTS = std::make_unique<fb::Query>(c, &DataModuleMain->IB_TransactionMain());
    IBOQueryMOV_PAYMENTS->setSql(kGruppen);
    IBOQueryMOV_PAYMENTS_Details = std::make_unique<fb::Query>(c, &DataModuleMain->IB_TransactionMain());
    // The group id is the sole condition here, so rows that the period or the FINANCIALACCOUNTING
    // test keeps out of the upper list, its count and its sum still appear among the details. The
    // left join keeps rows without a customer.
    IBOQueryMOV_PAYMENTS_Details->setSql(QStringLiteral(
        "select P.ID, P.MAINPAYMENTID, P.INVID, P.EMPLID, P.EMPLNAME, P.PAYDATE, P.CUSTID, P.AMOUNT, P.NOTES, C.NAME1\n"
        "from MOV_PAYMENTS P left join BAS_CUSTOMERS C on (C.ID = P.CUSTID)\n"
        "where P.MAINPAYMENTID = :MAINPAYMENTID\n"
        "order by P.PAYDATE desc, P.ID desc"));
    DataSourceMOV_PAYMENTS = new ui::DataSource(*IBOQueryMOV_PAYMENTS, this);
    DataSourceMOV_PAYMENTS_Details = new ui::DataSource(*IBOQueryMOV_PAYMENTS_Details, this);
}

TFrameZahlungseingang::~TFrameZahlungseingang()
{
    // The data sources are children of the frame and are destroyed after the query members.
    // Detaching them first keeps them from referring to queries that are already closed or gone.
    DataSourceMOV_PAYMENTS->clearDataSet();
    DataSourceMOV_PAYMENTS_Details->clearDataSet();
    IBOQueryMOV_PAYMENTS_Details->close();
    IBOQueryMOV_PAYMENTS->close();
}

void TFrameZahlungseingang::createFrame()
{
    const auto [layout, leiste, knoepfe] = listenteile::aktionsleisteAnlegen(this);
    knoepfe->addWidget(knopf(leiste, "ButtonNeu", ActionNeu, true));
    knoepfe->addWidget(knopf(leiste, "ButtonBearbeiten", ActionBearbeiten, true));
    knoepfe->addWidget(knopf(leiste, "ButtonLoeschen", ActionLoeschenKomplett, true));
    ButtonDetails = knopf(leiste, "ButtonDetails", ActionDetails, true);
    ButtonDetails->setCheckable(true);
    knoepfe->addWidget(ButtonDetails);
    PopupMenuWeitereFunktionen = new QMenu(leiste);
    PopupMenuWeitereFunktionen->setObjectName(QStringLiteral("PopupMenuWeitereFunktionen"));
    PopupMenuWeitereFunktionen->addActions(
        { ActionRueckbuchung, ActionHerkunftBestimmen, ActionSeitenansicht, ActionDrucken });
    ButtonWeitereFunktionen = knopf(leiste, "ButtonWeitereFunktionen", ActionWeitereFunktionen, true);
    ButtonWeitereFunktionen->setMenu(PopupMenuWeitereFunktionen);
    ButtonWeitereFunktionen->setPopupMode(QToolButton::MenuButtonPopup);
    knoepfe->addWidget(ButtonWeitereFunktionen);
    knoepfe->addWidget(knopf(leiste, "ButtonESRImport", ActionESRImport, true));
    knoepfe->addWidget(knopf(leiste, "ButtonOPOS", ActionWinDataOPOS, true));
    knoepfe->addStretch(1);
    knoepfe->addWidget(new QLabel(QStringLiteral("Zeitraum von:"), leiste));
    DateEditVon = ui::make<ui::DbDateEdit>(leiste, QStringLiteral("DateEditVon"));
    DateEditVon->setMaximumWidth(100);
    knoepfe->addWidget(DateEditVon);
    knoepfe->addWidget(new QLabel(QStringLiteral("bis:"), leiste));
    DateEditBis = ui::make<ui::DbDateEdit>(leiste, QStringLiteral("DateEditBis"));
    DateEditBis->setMaximumWidth(100);
    knoepfe->addWidget(DateEditBis);
    // Return fires editingFinished and also moves the focus on, which may fire it again.
    // ZeitraumPruefen ignores a period equal to the current one, so the list is not read twice.
    for (ui::DbDateEdit* e : { DateEditVon, DateEditBis }) {
        connect(e, &QLineEdit::editingFinished, this, [this] { ZeitraumPruefen(); });
        connect(e, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
    }

    auto* liste = new QWidget(this);
    auto* listenLayout = new QVBoxLayout(liste);
    listenLayout->setContentsMargins(0, 0, 0, 0);
    cxGrid1 = ui::make<ui::DataGrid>(liste, QStringLiteral("cxGrid1"));
    cxGrid1DBTableViewZahlungseingaenge = cxGrid1->addView(QStringLiteral("cxGrid1DBTableViewZahlungseingaenge"));
    ui::GridView* v = cxGrid1DBTableViewZahlungseingaenge;
    v->setDataSource(DataSourceMOV_PAYMENTS);
    std::vector<ui::GridColumn> s;
    ui::GridColumn datum = ui::gridColumn("PAYDATE", QStringLiteral("Datum"), 90);
    s.push_back(datum);
    s.push_back(gruppenspalte("CUSTNO", QStringLiteral("Kunden-Nr."), 80, &Gruppe::kundenNr));
    s.push_back(gruppenspalte("NAME1", QStringLiteral("Kunde"), 180, &Gruppe::name));
    s.push_back(gruppenspalte("CITY", QStringLiteral("Ort"), 120, &Gruppe::ort));
    s.push_back(gruppenspalte("COUNTRY", QStringLiteral("Land"), 40, &Gruppe::land));
    s.push_back(gruppenspalte("Zuordnung", QStringLiteral("Zuordnung"), 220, &Gruppe::zuordnung));
    s.push_back(ui::gridColumn("EMPLNAME", QStringLiteral("Sachbearbeiter"), 120));
    ui::GridColumn herkunft = ui::gridColumn("xHerkunft", QStringLiteral("Herkunft"), 110);
    // Looks the account up in Herkunft whenever a value is asked for, so a refill by
    // HerkunftFuellen shows without new columns. An account that is not in the list leaves the
    // cell empty.
    herkunft.calc = [this](const ui::RowSource& q, int zeile) {
        const int konto = ganz(q, zeile, "ACCOUNTNOID");
        for (const auto& h : Herkunft)
            if (h.first == konto)
                return QVariant(h.second);
        return QVariant();
    };
    s.push_back(herkunft);
    ui::GridColumn betrag = ui::gridColumn("SUM", QStringLiteral("Betrag"), 100);
    betrag.alignment = Qt::AlignRight | Qt::AlignVCenter;
    betrag.displayFormat = betragsformat();
    s.push_back(betrag);
    s.push_back(ui::gridColumn("COUNT", QStringLiteral("Anzahl"), 50, ui::ColumnVisibility::Offered));
    s.push_back(ui::gridColumn("MAINPAYMENTID", QStringLiteral("ID"), 60, ui::ColumnVisibility::Never));
    v->setColumns(s);
    v->setEditable(false);
    v->footerSummaries() = { { QStringLiteral("SUM"), ui::SummaryKind::Sum, betragsformat() } };
    listenLayout->addWidget(cxGrid1);

    auto* details = new QWidget(this);
    auto* detailsLayout = new QVBoxLayout(details);
    detailsLayout->setContentsMargins(0, 0, 0, 0);
    cxGridDetails = ui::make<ui::DataGrid>(details, QStringLiteral("cxGridDetails"));
    cxGridDBTableView1 = cxGridDetails->addView(QStringLiteral("cxGridDBTableView1"));
    cxGridDBTableView1->setDataSource(DataSourceMOV_PAYMENTS_Details);
    std::vector<ui::GridColumn> d;
    d.push_back(ui::gridColumn("PAYDATE", QStringLiteral("Datum"), 90));
    ui::GridColumn nr = ui::gridColumn("RECHNUNGSNR", QStringLiteral("Rechnungs-Nr."), 90);
    // Reads the invoice number with its own select for each value asked for and without a cache;
    // rows without an invoice stay empty and cost no select.
    nr.calc = [](const ui::RowSource& q, int zeile) {
        const int id = ganz(q, zeile, "INVID");
        return id > 0 ? QVariant(rechnungsNr(DataModuleMain->IB_TransactionMain(), id)) : QVariant();
    };
    d.push_back(nr);
    d.push_back(ui::gridColumn("NAME1", QStringLiteral("Kunde"), 160));
    ui::GridColumn zahlbetrag = ui::gridColumn("AMOUNT", QStringLiteral("Betrag"), 100);
    zahlbetrag.alignment = Qt::AlignRight | Qt::AlignVCenter;
    zahlbetrag.displayFormat = betragsformat();
    d.push_back(zahlbetrag);
    d.push_back(ui::gridColumn("NOTES", QStringLiteral("Anmerkungen"), 280));
    d.push_back(ui::gridColumn("EMPLNAME", QStringLiteral("Sachbearbeiter"), 120));
    d.push_back(ui::gridColumn("ID", QStringLiteral("ID"), 60, ui::ColumnVisibility::Never));
    cxGridDBTableView1->setColumns(d);
    cxGridDBTableView1->setEditable(false);
    cxGridDBTableView1->footerSummaries() = { { QStringLiteral("AMOUNT"), ui::SummaryKind::Sum, betragsformat() } };
    detailsLayout->addWidget(cxGridDetails);
    Details = addDetailsArea(layout, liste, details, ButtonDetails);
    setList(cxGrid1, v, DataSourceMOV_PAYMENTS);
    whenRead(DataSourceMOV_PAYMENTS, this, [this] { titel(); });

    PopupMenuGrid = addGridMenu(v,
        { ActionNeu, ActionBearbeiten, ActionLoeschenKomplett, ActionRueckbuchung, ActionHerkunftBestimmen,
            ActionSeitenansicht, ActionDrucken });

    // Both views report row changes, because the state of the delete actions depends on the
    // focused detail row as well as on the focused group.
    v->onFocusedRowChanged = [this] { AktionenEinstellen(); };
    v->onDblClick = [this](const QModelIndex&) { Bearbeiten(); };
    cxGridDBTableView1->onDblClick = [this](const QModelIndex&) { Bearbeiten(); };
    cxGridDBTableView1->onFocusedRowChanged = [this] { AktionenEinstellen(); };
    // The filter has to sit on both views: it learns from their FocusIn events which list is
    // meant.
    v->installEventFilter(this);
    cxGridDBTableView1->installEventFilter(this);
}

bool TFrameZahlungseingang::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::FocusIn && (o == cxGrid1DBTableViewZahlungseingaenge || o == cxGridDBTableView1)) {
        // Set by these two grids alone. When the focus moves on to a button or a date field, the
        // value stays, so a click on the delete button still refers to the list used last.
        detailsFokus_ = o == cxGridDBTableView1;
        AktionenEinstellen();
    } else if (e->type() == QEvent::KeyPress && o == cxGridDBTableView1
        && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
        // The key is swallowed even when the action is disabled, so the grid does not handle it
        // itself. Calling LoeschenZeile directly would bypass the enabled state, hence the test.
        if (ActionLoeschenEinzeln->isEnabled())
            LoeschenZeile();
        return true;
    }
    return ui::ListFrame::eventFilter(o, e);
}

// Runs on each activation. It starts with the details closed and with the current month, whatever
// was shown before.
void TFrameZahlungseingang::Aktivieren(QWidget* panel)
{
    const ui::WaitCursor sanduhr;
    try {
        createOnce(panel);
        ui::GridView& v = *cxGrid1DBTableViewZahlungseingaenge;
        restoreLayouts();
        Details->setShown(false);
        ActionDetails->setChecked(false);
        // the fourth button: the ESR import for Swiss firms, else the open-items exchange
        const bool esr = Global && Global->ESREinstellungen && Global->ESREinstellungen->Aktiv;
        ActionESRImport->setVisible(esr);
        const TBankingEinstellungen* banking = Global ? Global->BankingEinstellungen.get() : nullptr;
        // Offered for BankingSoftware 1 or 2, and never together with the ESR import: with ESR
        // active this action is hidden even if such a software is set.
        ActionWinDataOPOS->setVisible(
            !esr && banking && (banking->BankingSoftware == 1 || banking->BankingSoftware == 2));
        // Has to precede ZeitraumSetzen, which opens the list: the origin column finds its labels
        // in Herkunft.
        HerkunftFuellen();
        const QDate heute = QDate::currentDate();
        // From 17 February the start is 1 February and the end is 1 March less one day, so the
        // last day comes out right for months of any length.
        ZeitraumSetzen(monatsanfang(heute), monatsanfang(heute).addMonths(1).addDays(-1));
        applyGridMode(v);
        applyHostSwitches(v);
        host()->publish({ cxGrid1, &v, DataSourceMOV_PAYMENTS, titleText(kTitel) });
        showInPanel(panel);
        registerEvent(QStringLiteral("MOV_PAYMENTS"));
        titel();
        // When the focus arrives, eventFilter also sets detailsFokus_ back to the upper list,
        // which enables the group actions again.
        v.setFocus();
    } catch (const std::exception& e) {
        // An exception may leave the frame half set up. After the message, Deaktivieren closes
        // both queries and takes the frame off the panel.
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler"),
            QStringLiteral("Es ist ein Fehler aufgetreten!\n(") + QString::fromUtf8(e.what()) + QStringLiteral(")"),
            ui::buttons(ui::Ok) });
        Deaktivieren();
    }
}

// Stores the layouts while the lists are still open, then closes the details before the list they
// depend on.
void TFrameZahlungseingang::Deaktivieren()
{
    storeLayouts();
    IBOQueryMOV_PAYMENTS_Details->close();
    IBOQueryMOV_PAYMENTS->close();
    hideFromPanel();
}

void TFrameZahlungseingang::HerkunftFuellen()
{
    Herkunft.clear();
    fb::Cursor c(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
    c.setSql(QStringLiteral("SELECT ID, LABEL FROM BAS_CUSTOMERS_BANKACCOUNTS WHERE (KIND=2)"));
    for (c.open(); !c.eof(); c.next())
        Herkunft.append({ c.fields(0).asInteger(), c.fields(1).asString() });
    c.close();
    // With 2 accounts the action is hidden, with 3 it appears. AktionenEinstellen sets whether it
    // is enabled, independently of this.
    ActionHerkunftBestimmen->setVisible(Herkunft.size() > 2);
}

// Keeps the period in the edits and in von_ and bis_ alike. When an edit loses the focus later,
// ZeitraumPruefen therefore sees no change and does not read again.
void TFrameZahlungseingang::ZeitraumSetzen(const QDate& von, const QDate& bis)
{
    DateEditVon->setValue(von);
    DateEditBis->setValue(bis);
    von_ = von;
    bis_ = bis;
    listeOeffnen();
}

void TFrameZahlungseingang::ZeitraumPruefen()
{
    const QDate von = DateEditVon->value().toDate(), bis = DateEditBis->value().toDate();
    // An incomplete or invalid date leaves the list and its period as they are; von_ and bis_ keep
    // describing what is on screen, and Drucken prints them as the filter text.
    if (!von.isValid() || !bis.isValid() || (von == von_ && bis == bis_))
        return;
    von_ = von;
    bis_ = bis;
    listeOeffnen();
}

// The one place that reads the list. A valid id puts the focus back on that group; with an invalid
// one no group is looked up.
void TFrameZahlungseingang::listeOeffnen(const QVariant& gruppe)
{
    // Must come before the query is opened, since the grid may ask for group columns as soon as
    // there are rows and would get the old details.
    gruppenCache().clear();
    {
        // The lock covers closing, opening and locating, which move the row several times. Details
        // and actions are then brought up to date once, after the block.
        ui::ScrollLock sperre(*this);
        fb::Query& q = *IBOQueryMOV_PAYMENTS;
        q.close();
        q.paramByName(QStringLiteral("START")).setDate(von_);
        q.paramByName(QStringLiteral("ENDE")).setDate(bis_);
        q.open();
        q.fetchAll();
        // The group may lie outside the period or may just have been deleted; the result of the
        // search is not used, so that is no error.
        if (gruppe.isValid())
            q.locate(QStringLiteral("MAINPAYMENTID"), gruppe);
    }
    // An empty list has no group to show details for. The area is closed here because
    // AktionenEinstellen disables ActionDetails when the list has no rows, and the user could then
    // not close it with that action.
    if (Details && Details->shown() && IBOQueryMOV_PAYMENTS->isEmpty()) {
        Details->setShown(false);
        ActionDetails->setChecked(false);
    }
    DetailsLaden();
    AktionenEinstellen();
    titel();
}

void TFrameZahlungseingang::titel()
{
    if (host() && !embedded())
        host()->setTitle(titleText(kTitel));
}

// Returns 0 when the list is closed, empty or without a current row. The methods that change a
// group stop on 0, while DetailsLaden passes it on as the parameter.
int TFrameZahlungseingang::AktuelleGruppe() const
{
    fb::Query& q = *IBOQueryMOV_PAYMENTS;
    if (!q.active() || q.isEmpty() || q.recNo() < 0)
        return 0;
    return q.fieldByName(QStringLiteral("MAINPAYMENTID")).asInteger();
}

void TFrameZahlungseingang::AfterScroll()
{
    // The details come first, because AktionenEinstellen reads the amount of the current detail
    // row when the details grid has the focus.
    DetailsLaden();
    AktionenEinstellen();
}

void TFrameZahlungseingang::DetailsLaden()
{
    fb::Query& d = *IBOQueryMOV_PAYMENTS_Details;
    // The old rows are closed in any case, so a hidden area keeps nothing of an earlier group and
    // scrolling costs no select while it is closed.
    d.close();
    if (!Details || !Details->shown())
        return;
    d.paramByName(QStringLiteral("MAINPAYMENTID")).setInteger(AktuelleGruppe());
    d.open();
}

void TFrameZahlungseingang::AktionenEinstellen()
{
    fb::Query& q = *IBOQueryMOV_PAYMENTS;
    const bool zeilen = q.active() && !q.isEmpty();
    ui::ActionList& a = frameActions();
    // In the details just deleting a row makes sense. The early return leaves ActionDetails,
    // ActionRueckbuchung and ActionHerkunftBestimmen as they were last set for the upper list.
    if (detailsFokus_) {
        for (QAction* x : { ActionSeitenansicht, ActionDrucken, ActionBearbeiten, ActionNeu })
            a.setEnabled(x, false);
        fb::Query& d = *IBOQueryMOV_PAYMENTS_Details;
        // A row with a negative amount cannot be deleted by itself: -50 disables both delete
        // actions, 0 and above enable them.
        const bool zeile
            = d.active() && !d.isEmpty() && d.recNo() >= 0 && d.fieldByName(QStringLiteral("AMOUNT")).asDouble() >= 0;
        a.setEnabled(ActionLoeschenEinzeln, zeile);
        a.setEnabled(ActionLoeschenKomplett, zeile);
        return;
    }
    a.setEnabled(ActionNeu, true);
    a.setEnabled(ActionLoeschenEinzeln, false);
    for (QAction* x : { ActionSeitenansicht, ActionDrucken, ActionBearbeiten, ActionLoeschenKomplett, ActionDetails,
             ActionRueckbuchung })
        a.setEnabled(x, zeilen);
    // Groups without an account, that is null or 0, have no origin that could be changed.
    a.setEnabled(ActionHerkunftBestimmen,
        zeilen && q.recNo() >= 0 && q.fieldByName(QStringLiteral("ACCOUNTNOID")).asInteger() > 0);
}

void TFrameZahlungseingang::Neu()
{
    // The leading colons call the free function; without them the name would mean this method. On
    // cancel the list stays untouched, otherwise the focus goes to the new group if it lies in the
    // period.
    const int gruppe = ::Neu(nullptr);
    if (gruppe != kZahlungseingangAbgebrochen)
        listeOeffnen(gruppe);
}

void TFrameZahlungseingang::Bearbeiten()
{
    // the group's rows are what there is to look at
    if (!Details->shown()) {
        Details->setShown(true);
        ActionDetails->setChecked(true);
    }
    // Also runs when the area was already open, so the rows are read again.
    DetailsLaden();
}

// Returns true when the group has an export number, whether or not the user agrees to the
// reversal. The caller must then stop, since the group may be neither deleted nor changed.
bool TFrameZahlungseingang::ExportiertZurueckbuchen(int gruppe, const QString& verweigert)
{
    int nr = 0;
    {
        // A short transaction of its own for one read. It is rolled back before the question
        // appears, so it does not stay open while the user thinks.
        fb::Transaction t(DataModuleMain->IB_ConnectionMain);
        nr = ExportNummerDerGruppe(t, gruppe);
        t.rollback();
    }
    if (nr == 0)
        return false;
    // what the bookkeeping has is corrected by a reversal, which goes with the next export
    if (ui::showMessage({ ui::Icon::Question, QStringLiteral("Bereits exportiert..."),
            BereitsExportiertText(QStringLiteral("Dieser Zahlungseingang"), nr, verweigert)
                + QStringLiteral("\n\nSoll der Zahlungseingang jetzt zurückgebucht werden?"),
            ui::buttons(ui::Yes, ui::No), ui::No })
        == ui::Yes) {
        const int neu = ZahlungseingangZurueckbuchen(gruppe, raKorrektur);
        // The reversal returns the group the list is to focus, or the cancel value, which leaves
        // the list as it is.
        if (neu != kRueckbuchungAbgebrochen)
            listeOeffnen(neu);
    }
    return true;
}

void TFrameZahlungseingang::LoeschenGruppe()
{
    const int gruppe = AktuelleGruppe();
    if (gruppe == 0)
        return;
    if (ExportiertZurueckbuchen(gruppe, QStringLiteral("gelöscht")))
        return;
    // With the area closed, the row moves below cannot read the details of the neighbouring
    // groups.
    if (Details->shown()) {
        Details->setShown(false);
        ActionDetails->setChecked(false);
    }
    fb::Query& q = *IBOQueryMOV_PAYMENTS;
    // the line the focus goes to: the next one, the previous one for the last
    QVariant naechste;
    // The neighbour has to be found before the deletion, while its row still exists. With rows 0
    // to 4 and the focus on 4, the move to 5 fails and row 3 is taken; with a single row both
    // attempts fail and the id stays invalid.
    const int zeile = q.recNo();
    if (q.moveTo(zeile + 1))
        naechste = q.fieldByName(QStringLiteral("MAINPAYMENTID")).value();
    else if (zeile > 0 && q.moveTo(zeile - 1))
        naechste = q.fieldByName(QStringLiteral("MAINPAYMENTID")).value();
    // Goes back to the chosen group, so that the focus stays on it if LoeschenKomplett does not
    // delete.
    q.moveTo(zeile);
    int status = 0;
    fb::Transaction& t = DataModuleMain->IB_TransactionMain();
    try {
        // The deletion runs in the main transaction passed in, and the commit follows here. With
        // any result but 1 the method ends without a commit and without reading the list again.
        if (LoeschenKomplett(gruppe, status, true, t) != 1)
            return;
        t.commit();
    } catch (const std::exception& e) {
        // The exception may come from the commit itself, so the transaction is tested before it is
        // rolled back. The list is read again afterwards in this case too.
        if (t.inTransaction())
            t.rollback();
        ui::showMessage(
            { ui::Icon::Error, QStringLiteral("Fehler"), QString::fromUtf8(e.what()), ui::buttons(ui::Ok) });
    }
    listeOeffnen(naechste);
}

void TFrameZahlungseingang::LoeschenZeile()
{
    fb::Query& d = *IBOQueryMOV_PAYMENTS_Details;
    if (!d.active() || d.isEmpty() || d.recNo() < 0)
        return;
    if (ExportiertZurueckbuchen(AktuelleGruppe(), QStringLiteral("gelöscht")))
        return;
    try {
        // The argument is evaluated before listeOeffnen closes the query, so the focus can return
        // to the same group. If its last row was deleted, the search finds nothing.
        if (LoeschenEinzeln(d.fieldByName(QStringLiteral("ID")).asInteger()) == 1)
            listeOeffnen(AktuelleGruppe());
    } catch (const std::exception& e) {
        ui::showMessage(
            { ui::Icon::Error, QStringLiteral("Fehler"), QString::fromUtf8(e.what()), ui::buttons(ui::Ok) });
    }
}

void TFrameZahlungseingang::Rueckbuchung()
{
    const int gruppe = AktuelleGruppe();
    if (gruppe == 0)
        return;
    // No export test here, unlike when deleting: a reversal is what ExportiertZurueckbuchen itself
    // offers for exported groups.
    const int neu = ZahlungseingangZurueckbuchen(gruppe);
    if (neu != kRueckbuchungAbgebrochen)
        listeOeffnen(neu);
}

void TFrameZahlungseingang::HerkunftAendern()
{
    const int gruppe = AktuelleGruppe();
    if (gruppe == 0)
        return;
    if (ExportiertZurueckbuchen(gruppe, QStringLiteral("geändert")))
        return;
    const int alt = IBOQueryMOV_PAYMENTS->fieldByName(QStringLiteral("ACCOUNTNOID")).asInteger();
    const int konto = uFormZahlungseingangsHerkunft::Auswaehlen(alt, false);
    // -1 means the selection was cancelled; any other value, including the old account, is
    // written.
    if (konto == -1)
        return;
    fb::Transaction& t = DataModuleMain->IB_TransactionMain();
    try {
        fb::Statement s(t.connection(), &t);
        // Changes all rows of the group at once. The account is part of the list's grouping, so
        // rows with different accounts would split the group into several lines.
        s.setSql(
            QStringLiteral("UPDATE MOV_PAYMENTS SET ACCOUNTNOID=:ACCOUNTNOID where MAINPAYMENTID= :MAINPAYMENTID"));
        s.paramByName(QStringLiteral("ACCOUNTNOID")).setInteger(konto);
        s.paramByName(QStringLiteral("MAINPAYMENTID")).setInteger(gruppe);
        s.execute();
        // the group's statement line moves to the new account with its rows
        int zeile = 0;
        // Runs in the same transaction as the update, so that account and statement line are
        // committed together or, after an exception, rolled back together.
        BankingPaymentZuMainPaymentIDErstellen(&t, gruppe, 0, zeile);
        t.commit();
    } catch (const std::exception& e) {
        if (t.inTransaction())
            t.rollback();
        ui::showMessage(
            { ui::Icon::Error, QStringLiteral("Fehler"), QString::fromUtf8(e.what()), ui::buttons(ui::Ok) });
    }
    listeOeffnen(gruppe);
}

void TFrameZahlungseingang::Drucken(bool vorschau)
{
    fb::Query& q = *IBOQueryMOV_PAYMENTS;
    if (!q.active())
        return;
    // the list as shown: the group columns with the calculated ones
    QString firma, mandant;
    listenteile::listenkopfLesen(firma, mandant);
    const QString filter
        = QStringLiteral("Zeitraum: ") + rtl::DateToStr(von_) + QStringLiteral(" - ") + rtl::DateToStr(bis_);
    using report::FieldDef;
    using report::FieldType;
    // The values of a row are matched by position: the 16 fields here and the 16 values pushed
    // below must stay in the same order, and a new field needs its value at the same place.
    QList<FieldDef> felder { { QStringLiteral("MAINPAYMENTID"), FieldType::Integer },
        { QStringLiteral("PAYDATE"), FieldType::Date, 0, QStringLiteral("Datum") },
        { QStringLiteral("CUSTNO"), FieldType::String, 20, QStringLiteral("Kunden-Nr.") },
        { QStringLiteral("NAME1"), FieldType::String, 100, QStringLiteral("Kunde") },
        { QStringLiteral("CITY"), FieldType::String, 50, QStringLiteral("Ort") },
        { QStringLiteral("COUNTRY"), FieldType::String, 10, QStringLiteral("Land") },
        { QStringLiteral("Zuordnung"), FieldType::Memo, kZuordnungLaenge, QStringLiteral("Zuordnung") },
        { QStringLiteral("EMPLNAME"), FieldType::String, 30, QStringLiteral("Sachbearbeiter") },
        { QStringLiteral("xHerkunft"), FieldType::String, 50, QStringLiteral("Herkunft") },
        { QStringLiteral("SUM"), FieldType::Float, 0, QStringLiteral("Betrag"), betragsformat() },
        { QStringLiteral("COUNT"), FieldType::Integer },
        { QStringLiteral("REGISTRATION_NAME"), FieldType::String, 100 },
        { QStringLiteral("FILTER_DESCRIPTION"), FieldType::String, 255 },
        { QStringLiteral("CURRENCY"), FieldType::String, 3 }, { QStringLiteral("MANDATOR"), FieldType::String, 100 },
        { QStringLiteral("SUMME"), FieldType::Float, 0, QStringLiteral("Summe"), betragsformat() } };
    std::vector<QVariantList> zeilen;
    const ui::RowSource* quelle = DataSourceMOV_PAYMENTS->source();
    // the period's total, printed under the list
    qint64 summe = 0;
    // Adds whole cents, so that no rounding errors of floating-point sums build up: 0.10 and 0.20
    // are added as 10 + 20 = 30 and printed as 0.30. This needs a loop of its own, because each
    // printed row carries the final total.
    for (int r = 0; quelle && r < quelle->rowCount(); ++r)
        summe += rtl::Money::fromAmount(wert(*quelle, r, "SUM").toDouble()).toCents();
    for (int r = 0; quelle && r < quelle->rowCount(); ++r) {
        // The reference is used up within this pass; the next call may insert into the cache and
        // invalidate it.
        const Gruppe& g = gruppe(*quelle, r);
        const int konto = ganz(*quelle, r, "ACCOUNTNOID");
        QString herkunft;
        for (const auto& h : Herkunft)
            if (h.first == konto)
                herkunft = h.second;
        // Company, filter, currency, mandator and total repeat in each row, so an empty list hands
        // none of them to the report.
        zeilen.push_back({ wert(*quelle, r, "MAINPAYMENTID"), wert(*quelle, r, "PAYDATE"), g.kundenNr, g.name, g.ort,
            g.land, g.zuordnung, wert(*quelle, r, "EMPLNAME"), herkunft, wert(*quelle, r, "SUM"),
            wert(*quelle, r, "COUNT"), firma, filter, zahlungsdialoge::Waehrung(), mandant, double(summe) / 100 });
    }
    report::PipelineSet p { std::make_shared<report::RowSetPipeline>(
        QStringLiteral("Zahlungseingang"), felder, std::move(zeilen)) };
    ZahlungslisteAusgeben(*DataSourceMOV_PAYMENTS, p, kVorlage, kListe, vorschau);
}

void TFrameZahlungseingang::ESRImport()
{
    const QString ordner = Global && Global->ESREinstellungen ? Global->ESREinstellungen->Importpfad : QString();
    const QString datei = ui::openFileName(
        { .caption = QStringLiteral("ESR-Zahlungsdatei importieren..."), .folder = ordner, .parent = this });
    if (datei.isEmpty())
        return;
    ESRDateiImportieren(datei);
    // Reads the list again whatever the import did, and keeps the focus on the current group if it
    // is still there.
    listeOeffnen(AktuelleGruppe());
}

void TFrameZahlungseingang::OPOS()
{
    const TBankingEinstellungen* b = Global ? Global->BankingEinstellungen.get() : nullptr;
    auto& opos = ZahlungseingangDienste().OPOSAusfuehren;
    // Missing settings, another banking software and an empty hook all end in the same message;
    // without settings the software name in it is left blank.
    if (!b || !b->WinData() || !opos) {
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler..."),
            QStringLiteral("Fehler: Die OP-Verwaltung von ") + (b ? b->BankingSoftwareName : QString())
                + QStringLiteral(" konnte nicht initialisiert werden."),
            ui::buttons(ui::Ok) });
        return;
    }
    // A result above 0 leads to a new read of the list; with 0 or less it stays as it is.
    if (opos(1) > 0)
        listeOeffnen(AktuelleGruppe());
}

TFrameHalter<TFrameZahlungseingang>& FrameZahlungseingangHalter()
{
    return instanz;
}

bool FrameZahlungseingangActivate(QWidget* panel, ui::FrameHost* host)
{
    return instanz.Activate(panel, host);
}

bool FrameZahlungseingangDeactivate()
{
    return instanz.Deactivate();
}

void FrameZahlungseingangFreigeben()
{
    instanz.Freigeben();
    // The cache is a function static and would outlive the frame, so it is emptied together with
    // it.
    gruppenCache().clear();
}

void ZahlungseingangFrameRegistrieren()
{
    instanz.Registrieren(kFrameNummer, QStringLiteral("FrameZahlungseingang"));
}
