/*
 * Lists invoices with a payment state, due date, open amount and reminder stage that are worked
 * out from the raw fields of each row. The rules for this are free functions on a TRechnungsZeile
 * or plain values, so the list columns and the details use the same ones. The frame's methods take
 * the focused or marked ids, pass them to the engine and then reload the list, in some cases
 * moving to a certain invoice. The details hold three queries on INVID, of which DetailsLaden runs
 * the one for the page in front. The reminder history is reached through a service slot that may
 * be empty.
 */
#include "velmaro/documents/lists/uFrameRechnungen.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "platform/fb/Query.h"
#include "platform/rtl/Money.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/RowSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/widgets/PageControl.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/mainwindow/uFrameRegister.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uRechnungSerie.h"
#include "velmaro/documents/engine/uVorgangsOperationen.h"
#include "velmaro/partners/uFramePartnerListe.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QVariant wert(const ui::RowSource& s, int zeile, const char* feld)
{
    const int i = s.fieldIndex(QLatin1String(feld));
    return i < 0 ? QVariant() : s.value(zeile, i);
}

// NULL becomes an invalid QDate. The symbol and reminder rules test isValid() to tell a stage
// without a date from one that was reached.
QDate datum(const QVariant& v)
{
    return v.isNull() ? QDate() : v.toDate();
}

// Copies the fields the payment rules need out of the row, so that RechnungsSymbol and
// RechnungMahnstatus work without a data set. A NULL number arrives as 0; ATTEMPTSFAIL stays a
// QVariant because NULL and 0 lead to different symbols.
TRechnungsZeile zeileLesen(const ui::RowSource& s, int z)
{
    TRechnungsZeile r;
    r.PAYSTATE = wert(s, z, "PAYSTATE").toInt();
    r.LOCKED = wert(s, z, "LOCKED").toInt();
    r.INVDATE = datum(wert(s, z, "INVDATE"));
    r.PAYDAYS = wert(s, z, "PAYDAYS").toInt();
    r.TOTALGROSS = wert(s, z, "TOTALGROSS").toDouble();
    r.REMIND = wert(s, z, "REMIND").toInt();
    r.NEXTREMINDDATE = datum(wert(s, z, "NEXTREMINDDATE"));
    r.ATTEMPTSFAIL = wert(s, z, "ATTEMPTSFAIL");
    // Index 0 holds REMINDDATE1, so stage k is found at k - 1. RechnungsSymbol and
    // RechnungMahnstatus both count on this order.
    const char* mahnungen[] = { "REMINDDATE1", "REMINDDATE2", "REMINDDATE3", "REMINDDATE4" };
    for (int i = 0; i < 4; ++i)
        r.REMINDDATE[i] = datum(wert(s, z, mahnungen[i]));
    return r;
}

// The column functions look these fields up by name, so a field dropped here would quietly become
// 0 or an empty date there. The text has to end in white space, because RechnungsSql appends the
// from clause directly. The two sub-selects give NULL where no label matches, which keeps the
// invoice in the list.
const QString kSpalten = QStringLiteral(
    "select ID, INVNO, cast(INVDATE as date) as INVDATE, CUSTID, ADDRESS, NAME1, NAME2, NAME3, STREET, COUNTRY, "
    "ZIPCODE, CITY, EMPLNAME1, "
    "CONTACTADDR, CONTACTNAME1, CONTACTNAME2, PAYCONDITION, PAYSTATE, PAYDAYS, CASHDISCDAYS, CASHDISCPERC, "
    "TOTALNET, TOTALGROSS, GROSSPROFIT, ORDERCATEGORY, NOTES, INDIVIDUAL1, INDIVIDUAL2, INDIVIDUAL3, INDIVIDUAL4, "
    "INDIVIDUAL5, LOCKED, INVID_SERIESBASE, REMINDDATE1, REMINDDATE2, REMINDDATE3, REMINDDATE4, ATTEMPTSFAIL, "
    "NEXTREMINDDATE, REMIND,\n"
    "  (select LABEL from SUP_PAYCONDITIONS where SUP_PAYCONDITIONS.ID = MOV_INVOICES.PAYCONDITION) as xPAYLABEL,\n"
    "  (select LABEL from SUP_ORDERCATEGORIES where SUP_ORDERCATEGORIES.ID = MOV_INVOICES.ORDERCATEGORY) as "
    "xORDERCATEGORY\n");

TFrameVorgangsListe::Art art()
{
    TFrameVorgangsListe::Art a;
    a.Name = QStringLiteral("Rechnungen");
    a.Ereignis = QStringLiteral("MOV_INVOICES");
    a.Sql = RechnungsSql(QStringLiteral("(ID>0)"));
    a.Nummernfeld = QStringLiteral("INVNO");
    a.Datumsfeld = QStringLiteral("INVDATE");
    a.Betragsfelder = { QStringLiteral("TOTALGROSS"), QStringLiteral("TOTALNET"), QStringLiteral("CASHDISCPERC") };
    a.HauptView = QStringLiteral("cxGrid1DBTableViewRechnungen");
    a.ClientView = QStringLiteral("cxGridRechnungenDBTableViewClient");
    a.NeueVorgaenge = TFrameVorgangsListe::Art::Neu::Rechnungen;
    a.Drucktext = QStringLiteral("Rechnungen werden gedruckt...");
    a.Loeschtext = QStringLiteral("Rechnungen werden gelöscht...");
    return a;
}

// Negative results and those from 128 up are failures. 0 is not one: RechnungAufBezahltSetzen then
// returns false without a message.
bool ergebnisFehler(int ergebnis)
{
    return ergebnis < 0 || ergebnis >= 128;
}

} // namespace

// Derives the state for the first column from the payment state, the due date and the reminder
// data. The current day is passed in, so the result depends on the arguments alone. The numbers
// returned are the keys of RechnungsSymbolText; an unknown PAYSTATE gives -1, which has an empty
// text, unless the invoice is unlocked.
int RechnungsSymbol(const TRechnungsZeile& z, const QDate& heute)
{
    int symbol = -1;
    // With INVDATE 1 March and PAYDAYS 14 the due date is 15 March. On that day the payment is
    // still expected (20); from 16 March it is overdue (10) or a reminder is due (50).
    const QDate faellig = z.INVDATE.addDays(z.PAYDAYS);
    switch (z.PAYSTATE) {
    case 10:
    case 20:
    case 40: {
        if (!(heute > faellig)) {
            symbol = 20;
            break;
        }
        // NULL in ATTEMPTSFAIL leaves the stage open. Otherwise the number names stage 1 to 4,
        // which is open while its date is missing: with 2 and an empty REMINDDATE2 a reminder can
        // fall due, with REMINDDATE2 filled it cannot. Other numbers, 0 included, close it, and
        // the range test comes first so that the index stays within the four entries.
        bool stufeOffen = z.ATTEMPTSFAIL.isNull();
        if (!stufeOffen) {
            const int k = z.ATTEMPTSFAIL.toInt();
            stufeOffen = k >= 1 && k <= 4 && !z.REMINDDATE[k - 1].isValid();
        }
        // An invoice with a zero or negative gross amount can be overdue but gets no reminder.
        // Without the isValid() test a missing reminder date would compare as long past and make
        // the reminder due.
        const bool mahnen
            = z.TOTALGROSS > 0 && z.REMIND > 0 && z.NEXTREMINDDATE.isValid() && heute >= z.NEXTREMINDDATE && stufeOffen;
        symbol = mahnen ? 50 : 10;
        break;
    }
    case 30:
        symbol = 30;
        break;
    case 50:
        symbol = 40;
        break;
    default:
        break;
    }
    // This has to come last: an unlocked invoice shows "nicht ausgedruckt" whatever its payment
    // state, even when it is paid. A NULL in LOCKED was read as 0 and counts as unlocked.
    if (z.LOCKED < 1)
        symbol = 0;
    return symbol;
}

// The leading numbers fix the order of the states when the column is sorted as text, independently
// of the symbol numbers: 50 comes second and 10 third.
QString RechnungsSymbolText(int symbol)
{
    switch (symbol) {
    case 0:
        return QStringLiteral("1. nicht ausgedruckt");
    case 50:
        return QStringLiteral("2. Mahnung fällig");
    case 10:
        return QStringLiteral("3. Zahlung überfällig");
    case 20:
        return QStringLiteral("4. Zahlung erwartet");
    case 30:
        return QStringLiteral("5. Zahlung erfolgt");
    case 40:
        return QStringLiteral("6. uneinbringbar");
    default:
        return {};
    }
}

// State 10 is answered from the row alone, 20 and 40 ask the engine for what has been paid, and in
// the remaining states nothing counts as open. With 119.00 gross and 19.00 paid in state 20 the
// result is 100.00. The subtraction runs in Money and is rounded, so the binary fractions of the
// doubles leave no stray remainder.
double RechnungOffenerBetrag(int rechnungID, int kundeID, int zahlungsstatus, double brutto)
{
    switch (zahlungsstatus) {
    case 10:
        return brutto;
    case 20:
    case 40:
        // one routine for column, symbol and details: the engine's sum without surcharges
        return (rtl::Money::fromDouble(brutto)
            - rtl::Money::fromDouble(DataModuleVorgaenge->GezahltenBetragRechnungHolen(rechnungID, kundeID)))
            .rounded()
            .toDouble();
    default:
        return 0;
    }
}

// A later stage overwrites an earlier one, so the highest stage with a date wins. With REMINDDATE1
// and REMINDDATE2 set the text is "1. Mahnung", because the first date belongs to the payment
// reminder. Without dates the text is empty, and a gap between stages is passed over.
QString RechnungMahnstatus(const TRechnungsZeile& z)
{
    static const char* stufen[] = { "Zahlungserinnerung", "1. Mahnung", "2. Mahnung", "3. Mahnung" };
    QString text;
    for (int i = 0; i < 4; ++i)
        if (z.REMINDDATE[i].isValid())
            text = QString::fromUtf8(stufen[i]);
    return text;
}

// The local static is built on the first call, so other units can fill the slots during their own
// start-up, whatever the order in which units are initialised.
TRechnungenDienste& RechnungenDienste()
{
    static TRechnungenDienste d;
    return d;
}
VELMARO_DIENSTE_VERZEICHNEN(RechnungenDienste)

TFrameRechnungen::TFrameRechnungen(ui::FrameHost* host, QWidget* parent)
    : TFrameVorgangsListe(art(), host, parent)
{
    BearbeitenAktionen([this] { Neu(); }, [this] { Bearbeiten(); }, [this] { Loeschen(); });
    DruckAktionen([this](bool vorschau) { Drucken(vorschau); });
    ActionKopieren = aktion("ActionKopieren", QStringLiteral("Kopieren und bearbeiten..."), QKeySequence(Qt::Key_F9),
        [this] { Kopieren(false); });
    // Credit note and copy share Kopieren(); the flag picks the engine's function.
    ActionGutschrift = aktion(
        "ActionGutschrift", QStringLiteral("Gutschrift zur Rechnung erstellen..."), {}, [this] { Kopieren(true); });
    ActionDetails = aktion(
        "ActionVorgaenge", QStringLiteral("Details"), QKeySequence(Qt::Key_F2), [this] { DetailsUmschalten(); });
    WeitereFunktionenAktion(QKeySequence(Qt::Key_F3));
    ActionMahnStatus = aktion(
        "ActionMahnStatus", QStringLiteral("Mahnstatus..."), QKeySequence(Qt::Key_F4), [this] { Mahnstatus(); });
    ActionAufBezahltSetzen
        = aktion("ActionAufBezahltSetzen", QStringLiteral("Rechnung auf \"vollständig bezahlt\" setzen"),
            QKeySequence(Qt::Key_F5), [this] { AufBezahltSetzen(); });
    ActionAboRechnung
        = aktion("ActionAboRechnung", QStringLiteral("Abo-Rechnung: Serie erstellen..."), {}, [this] { Serie(); });
    ActionAboRechnungLoeschen = aktion("ActionAboRechnungLoeschen", QStringLiteral("Abo-Rechnung: Serie entfernen..."),
        {}, [this] { SerieEntfernen(); });
    ActionRechnungAlsLieferscheinSeitenansicht = aktion("ActionRechnungAlsLieferscheinSeitenansicht",
        QStringLiteral("Lieferschein Seitenvorschau..."), {}, [this] { AlsLieferscheinDrucken(true); });
    ActionRechnungAlsLieferscheinDrucken = aktion("ActionRechnungAlsLieferscheinDrucken",
        QStringLiteral("Lieferschein drucken..."), {}, [this] { AlsLieferscheinDrucken(false); });
    KundenAktion();

    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    fb::Transaction* t = &DataModuleMain->IB_TransactionMain();
    Positionen = std::make_unique<fb::Query>(c, t);
    // Article and unit price come from the order line behind the invoice line. The left join keeps
    // an invoice line that has no such order line; its article and price columns are then empty.
    Positionen->setSql(QStringLiteral(
        "select MOV_INVOICES_POSITIONS.ID, MOV_INVOICES_POSITIONS.POSID, MOV_INVOICES_POSITIONS.ORDERNO, "
        "MOV_INVOICES_POSITIONS.DELNO, cast(MOV_INVOICES_POSITIONS.DELDATE as date) as DELDATE, "
        "MOV_INVOICES_POSITIONS.INPUTAMOUNT, "
        "MOV_INVOICES_POSITIONS.TOTAL, MOV_ORDERS_POSITIONS.ARTNO, MOV_ORDERS_POSITIONS.ARTDESCR, "
        "MOV_ORDERS_POSITIONS.PRICENET, MOV_ORDERS_POSITIONS.PRICEGROSS\n"
        "from MOV_INVOICES_POSITIONS left join MOV_ORDERS_POSITIONS on "
        "MOV_INVOICES_POSITIONS.ORDPOSID=MOV_ORDERS_POSITIONS.ID\n"
        " WHERE MOV_INVOICES_POSITIONS.INVID=:INVID\n order by MOV_INVOICES_POSITIONS.POSID"));
    Zahlungen = std::make_unique<fb::Query>(c, t);
    Zahlungen->setSql(QStringLiteral(
        "select ID, INVID, EMPLID, EMPLNAME, cast(PAYDATE as date) as PAYDATE, AMOUNT, NOTES from MOV_PAYMENTS "
        "where MOV_PAYMENTS.INVID = :INVID\n order by MOV_PAYMENTS.PAYDATE desc, "
        "MOV_PAYMENTS.ID desc"));
    Lieferscheine = std::make_unique<fb::Query>(c, t);
    // The link runs over the delivery note numbers stored in the invoice lines. Because of "in", a
    // note that several lines refer to appears once.
    Lieferscheine->setSql(QStringLiteral(
        "select ID, DELNO, cast(DELDATE as date) as DELDATE, CUSTID, NAME1, EMPLNAME1, DELINVSTATE, ORDERCATEGORY from "
        "MOV_DELIVERIES\n where DELNO in (SELECT DELNO FROM MOV_INVOICES_POSITIONS WHERE "
        "INVID=:INVID) order by DELNO desc"));
    // The delivery note buttons pass the focused key to the engine as the note's id, so the key
    // has to stay ID.
    for (auto* q : { Positionen.get(), Zahlungen.get(), Lieferscheine.get() })
        q->setKeyLinks({ QStringLiteral("ID") });
}

// The views are detached before the queries close, since the queries are members of this class and
// are destroyed before the base class takes down its child widgets. The view pointers are still
// null if the details were not built, hence the test.
TFrameRechnungen::~TFrameRechnungen()
{
    for (ui::GridView* v : { PositionenView, ZahlungenView, LieferscheineView })
        if (v && v->dataSource())
            v->dataSource()->clearDataSet();
    for (auto* q : { Positionen.get(), Zahlungen.get(), Lieferscheine.get() })
        q->close();
}

// The condition goes into the statement as it stands and has to be a complete SQL expression; an
// empty one would leave WHERE directly before order by.
QString RechnungsSql(const QString& bedingung)
{
    return kSpalten + QStringLiteral("from MOV_INVOICES WHERE ") + bedingung + QStringLiteral(" order by INVNO desc");
}

std::vector<ui::GridColumn> TFrameRechnungen::Spalten() const
{
    return RechnungsSpalten();
}

// Being a free function, it can serve another grid over a RechnungsSql result. XZAHLUNG,
// FAELLIGAM, OFFENERBETRAG and xMAHNSTATUS are not fields of that query but are calculated from
// the row. Their functions capture nothing, so the columns do not depend on a living frame.
std::vector<ui::GridColumn> RechnungsSpalten()
{
    using V = ui::ColumnVisibility;
    std::vector<ui::GridColumn> s;
    ui::GridColumn symbol = ui::gridColumn("XZAHLUNG", QStringLiteral(" "), 150);
    // The current date is taken anew at each evaluation, so an invoice can become overdue in a
    // list left open over midnight, once the cell is calculated again.
    symbol.calc = [](const ui::RowSource& q, int z) {
        return QVariant(RechnungsSymbolText(RechnungsSymbol(zeileLesen(q, z), QDate::currentDate())));
    };
    s.push_back(symbol);
    s.push_back(ui::gridColumn("INVNO", QStringLiteral("Rechnungs-Nr."), 90));
    s.push_back(ui::gridColumn("INVDATE", QStringLiteral("Datum"), 90));
    s.push_back(ui::gridColumn("xORDERCATEGORY", QStringLiteral("Auftragsart"), 100, V::Offered));
    s.push_back(ui::gridColumn("xPAYLABEL", QStringLiteral("Zahlungsart"), 100, V::Offered));
    ui::GridColumn faellig = ui::gridColumn("FAELLIGAM", QStringLiteral("Fällig am"), 90);
    // An invoice without a date stays blank. NULL in PAYDAYS counts as 0 days, which makes the
    // invoice date the due date.
    faellig.calc = [](const ui::RowSource& q, int z) {
        const QDate d = datum(wert(q, z, "INVDATE"));
        return d.isValid() ? QVariant(d.addDays(wert(q, z, "PAYDAYS").toInt())) : QVariant();
    };
    s.push_back(faellig);
    s.push_back(ui::gridColumn("NAME1", QStringLiteral("Nachname/Firma"), 180));
    s.push_back(ui::gridColumn("COUNTRY", QStringLiteral("Land"), 45, V::Offered));
    s.push_back(ui::gridColumn("EMPLNAME1", QStringLiteral("Sachbearbeiter/-in"), 120));
    ui::GridColumn status = ui::gridColumn("PAYSTATE", QStringLiteral("Zahlungsstatus"), 120);
    status.valueList = { { 10, QStringLiteral("offen") }, { 20, QStringLiteral("teilweise bezahlt") },
        { 30, QStringLiteral("vollständig bezahlt") }, { 40, QStringLiteral("in Prüfung") },
        { 50, QStringLiteral("uneinbringbar") } };
    s.push_back(status);
    s.push_back(BetragSpalte("TOTALNET", QStringLiteral("Summe netto"), V::Offered));
    s.push_back(BetragSpalte("TOTALGROSS", QStringLiteral("Summe brutto"), V::Shown));
    // Global and its Frontend are tested before the edition is read, so a missing one counts as
    // another edition. In edition 3 the gross profit column is withheld; elsewhere the user is
    // offered it.
    const bool edition3 = Global && Global->Frontend && Global->Frontend->Edition == 3;
    s.push_back(BetragSpalte("GROSSPROFIT", QStringLiteral("Rohertrag"), edition3 ? V::Never : V::Offered));
    ui::GridColumn offen = BetragSpalte("OFFENERBETRAG", QStringLiteral("Offener Betrag"), V::Shown);
    // In states 20 and 40 this calls the engine for the single row, so the cost grows with the
    // number of such invoices evaluated.
    offen.calc = [](const ui::RowSource& q, int z) {
        return QVariant(RechnungOffenerBetrag(wert(q, z, "ID").toInt(), wert(q, z, "CUSTID").toInt(),
            wert(q, z, "PAYSTATE").toInt(), wert(q, z, "TOTALGROSS").toDouble()));
    };
    s.push_back(offen);
    const std::pair<const char*, const char*> versteckt[] = { { "ADDRESS", "Anrede" }, { "NAME2", "Vorname" },
        { "NAME3", "Namenszusatz" }, { "STREET", "Straße" }, { "ZIPCODE", "PLZ" }, { "CITY", "Ort" },
        { "CONTACTADDR", "Ansp. Anrede" }, { "CONTACTNAME1", "Ansp. Nachname" }, { "CONTACTNAME2", "Ansp. Vorname" },
        { "NOTES", "Anmerkungen" }, { "CASHDISCDAYS", "Zahlungsziel Skonto in Tagen" },
        { "CASHDISCPERC", "Skonto in %" }, { "INDIVIDUAL1", "Individuell 1" }, { "INDIVIDUAL2", "Individuell 2" },
        { "INDIVIDUAL3", "Individuell 3" }, { "INDIVIDUAL4", "Individuell 4" }, { "INDIVIDUAL5", "Individuell 5" } };
    // The captions are UTF-8 literals, so fromUtf8 is needed for the one with "ß".
    for (const auto& [feld, caption] : versteckt)
        s.push_back(ui::gridColumn(feld, QString::fromUtf8(caption), 100, V::Offered));
    ui::GridColumn mahn = ui::gridColumn("xMAHNSTATUS", QStringLiteral("Mahnstufe"), 110, V::Offered);
    mahn.calc = [](const ui::RowSource& q, int z) { return QVariant(RechnungMahnstatus(zeileLesen(q, z))); };
    s.push_back(mahn);
    s.push_back(ui::gridColumn("ID", QStringLiteral("ID"), 60, V::Never));
    return s;
}

// OFFENERBETRAG is summed as well although the query has no such field; its values come from the
// column's function.
std::vector<ui::SummaryItem> TFrameRechnungen::Summen() const
{
    return BetragsSummen({ "OFFENERBETRAG", "TOTALNET", "TOTALGROSS", "GROSSPROFIT" });
}

QList<QPair<QColor, QString>> TFrameRechnungen::Legende() const
{
    return RechnungsLegende();
}

// The texts repeat those of RechnungsSymbolText without the leading numbers, so a change of
// wording has to be made in both places.
QList<QPair<QColor, QString>> RechnungsLegende()
{
    return { { QColor(220, 40, 40), QStringLiteral("Zahlung überfällig") },
        { QColor(240, 200, 40), QStringLiteral("Zahlung erwartet") },
        { QColor(40, 170, 60), QStringLiteral("Zahlung erfolgt") },
        { QColor(90, 90, 90), QStringLiteral("uneinbringbar") },
        { QColor(200, 200, 200), QStringLiteral("nicht ausgedruckt") },
        { QColor(150, 40, 160), QStringLiteral("Mahnung fällig") } };
}

// The order of the three DetailsGridSeite calls fixes the page indexes 0, 1 and 2 by which
// DetailsLaden picks its query. Adding or moving a page means changing both methods.
void TFrameRechnungen::DetailsAufbauen()
{
    std::vector<ui::GridColumn> pos;
    ui::GridColumn posid = ui::gridColumn("POSID", QStringLiteral("Pos."), 40);
    posid.displayFormat = QStringLiteral("00");
    pos.push_back(posid);
    pos.push_back(ui::gridColumn("ORDERNO", QStringLiteral("Auftrags-Nr."), 80));
    pos.push_back(ui::gridColumn("DELNO", QStringLiteral("Lieferschein-Nr."), 90));
    pos.push_back(ui::gridColumn("DELDATE", QStringLiteral("Lieferdatum"), 80));
    pos.push_back(ui::gridColumn("ARTNO", QStringLiteral("Artikel-Nr."), 90));
    pos.push_back(ui::gridColumn("ARTDESCR", QStringLiteral("Art. Bez."), 260));
    ui::GridColumn menge = ui::gridColumn("INPUTAMOUNT", QStringLiteral("Menge"), 70);
    menge.displayFormat = QStringLiteral("#,##0.00");
    menge.alignment = Qt::AlignRight | Qt::AlignVCenter;
    pos.push_back(menge);
    // Preisart is read while the page is built: when set, the gross unit price is shown, otherwise
    // the net one. A later change does not alter a page that already exists.
    ui::GridColumn preis = BetragSpalte(
        Preisart ? "PRICEGROSS" : "PRICENET", QStringLiteral("Einzelpreis"), ui::ColumnVisibility::Shown);
    preis.roundCents = true;
    pos.push_back(preis);
    pos.push_back(BetragSpalte("TOTAL", QStringLiteral("Gesamtpreis"), ui::ColumnVisibility::Shown));
    pos.push_back(ui::gridColumn("ID", QStringLiteral("ID"), 40, ui::ColumnVisibility::Never));
    DetailsGridSeite(QStringLiteral("TabSheetPositionen"), QStringLiteral("Rechnungspositionen"),
        QStringLiteral("cxGridDBTableViewRechnungspositionen"), *Positionen, pos, PositionenView);

    std::vector<ui::GridColumn> zahl;
    zahl.push_back(ui::gridColumn("PAYDATE", QStringLiteral("Datum"), 80));
    zahl.push_back(ui::gridColumn("NOTES", QStringLiteral("Anmerkungen"), 300));
    zahl.push_back(ui::gridColumn("EMPLNAME", QStringLiteral("Sachbearbeiter"), 120));
    zahl.push_back(BetragSpalte("AMOUNT", QStringLiteral("Betrag"), ui::ColumnVisibility::Shown));
    zahl.push_back(ui::gridColumn("ID", QStringLiteral("ID"), 40, ui::ColumnVisibility::Never));
    QVBoxLayout* l = DetailsGridSeite(QStringLiteral("TabSheetZahlungen"), QStringLiteral("Geleistete Zahlungen"),
        QStringLiteral("cxGridDBTableViewRechnungZahlungseingaenge"), *Zahlungen, zahl, ZahlungenView);
    // The footer adds up the payments received, while the label below it shows what is left and is
    // filled by DetailsLaden.
    ZahlungenView->footerSummaries() = { { QStringLiteral("AMOUNT"), ui::SummaryKind::Sum, Betragsformat() } };
    ZahlungenView->parentWidget()->setProperty("footer", true);
    LabelOffenerBetrag = ui::make<QLabel>(l->parentWidget(), QStringLiteral("LabelOffenerBetrag"));
    LabelOffenerBetrag->setContentsMargins(8, 2, 8, 2);
    l->addWidget(LabelOffenerBetrag);

    std::vector<ui::GridColumn> lief;
    ui::GridColumn zustand = ui::gridColumn("DELINVSTATE", QString(), 140);
    zustand.valueList = { { 0, QStringLiteral("Noch abzurechnen") }, { 1, QStringLiteral("Teilweise abgerechnet") },
        { 2, QStringLiteral("komplett abgerechnet") } };
    lief.push_back(zustand);
    lief.push_back(ui::gridColumn("DELNO", QStringLiteral("Lieferscheinnummer"), 110));
    lief.push_back(ui::gridColumn("DELDATE", QStringLiteral("Datum"), 80));
    lief.push_back(ui::gridColumn("EMPLNAME1", QStringLiteral("Sachbearbeiter/-in"), 140));
    lief.push_back(ui::gridColumn("ID", QStringLiteral("ID"), 40, ui::ColumnVisibility::Never));
    QVBoxLayout* lieferLayout
        = DetailsGridSeite(QStringLiteral("TabSheetLieferscheine"), QStringLiteral("Lieferscheine"),
            QStringLiteral("cxGrid1DBTableViewLieferscheine"), *Lieferscheine, lief, LieferscheineView);
    // the delivery note of the tab through the engine; the list stays as it is
    auto* knoepfe = new QHBoxLayout;
    knoepfe->setContentsMargins(8, 2, 8, 2);
    knoepfe->addStretch(1);
    // Builds one button of the row. The parameter ends with the call, so the click handler keeps
    // its own copy of vorschau. The focused note is looked up at the click, and with no row
    // focused the key is invalid and nothing is printed.
    auto lieferschein = [this](const char* name, const QString& text, bool vorschau) {
        auto* b = new QPushButton(text, PageControl1);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, [this, vorschau] {
            const QVariant id = LieferscheineView->focusedKey();
            if (id.isValid() && id.toInt() > 0)
                LieferscheinDrucken(id.toInt(), vorschau, true, vorschau, true);
        });
        return b;
    };
    ButtonLieferscheinVorschau = lieferschein("ButtonLieferscheinVorschau", QStringLiteral("Seitenvorschau..."), true);
    ButtonLieferscheinDrucken = lieferschein("ButtonLieferscheinDrucken", QStringLiteral("Drucken..."), false);
    knoepfe->addWidget(ButtonLieferscheinVorschau);
    knoepfe->addWidget(ButtonLieferscheinDrucken);
    lieferLayout->addLayout(knoepfe);
}

void TFrameRechnungen::DetailsLaden()
{
    if (!Details->shown())
        return;
    const int id = AktuelleID();
    const int seite = PageControl1->activePageIndex();
    // Just the page in front is queried. Another page can still hold the rows of an earlier
    // invoice until this runs with that page active.
    fb::Query* q = seite == 0 ? Positionen.get() : seite == 1 ? Zahlungen.get() : Lieferscheine.get();
    q->close();
    // The list holds ids above 0, so -1 finds no rows and the page empties when no invoice is
    // focused.
    q->paramByName(QStringLiteral("INVID")).setInteger(id > 0 ? id : -1);
    q->open();
    if (seite == 2) {
        // The count is taken after open(), when the view belongs to the new invoice; without notes
        // both buttons have nothing to work on.
        const bool lieferscheine = LieferscheineView->viewRowCount() > 0;
        ButtonLieferscheinVorschau->setEnabled(lieferscheine);
        ButtonLieferscheinDrucken->setEnabled(lieferscheine);
    }
    if (seite == 1) {
        // The label uses the same function as the list column and is fed from the focused list
        // row, not from the payments just loaded. Without an invoice it shows 0.
        const double offen = id > 0
            ? RechnungOffenerBetrag(id, Feld(QStringLiteral("CUSTID")).toInt(),
                Feld(QStringLiteral("PAYSTATE")).toInt(), Feld(QStringLiteral("TOTALGROSS")).toDouble())
            : 0;
        LabelOffenerBetrag->setText(QStringLiteral("Offener Betrag: ") + rtl::FormatFixed(offen, 2, true));
    }
}

void TFrameRechnungen::DetailsSchliessen()
{
    for (auto* q : { Positionen.get(), Zahlungen.get(), Lieferscheine.get() })
        q->close();
}

// ActionDrucken and ActionLoeschen are missing here because Drucken and Loeschen have a branch of
// their own for several marked invoices.
QList<QAction*> TFrameRechnungen::Einzelaktionen() const
{
    return { ActionNeu, ActionBearbeiten, ActionKopieren, ActionSeitenansicht, ActionMahnStatus, ActionAufBezahltSetzen,
        ActionGeheZuKundenDetails, ActionAboRechnung, ActionAboRechnungLoeschen, ActionGutschrift,
        ActionRechnungAlsLieferscheinSeitenansicht, ActionRechnungAlsLieferscheinDrucken };
}

QList<QAction*> TFrameRechnungen::MenueAktionen() const
{
    return { ActionMahnStatus, ActionAufBezahltSetzen, ActionAboRechnung, ActionAboRechnungLoeschen, ActionKopieren,
        ActionGutschrift, ActionSeitenansicht, ActionDrucken, ActionRechnungAlsLieferscheinSeitenansicht,
        ActionRechnungAlsLieferscheinDrucken };
}

int TFrameRechnungen::IndividuelleFelderErsteID() const
{
    return IndividuelleFelderDerKette(36);
}

TFrameVorgangsListe::Freigaben TFrameRechnungen::AktionsFreigaben() const
{
    Freigaben f;
    f.mitDokument = { ActionSeitenansicht, ActionDrucken, ActionBearbeiten, ActionKopieren, ActionWeitereFunktionen,
        ActionDetails };
    f.loeschenNurAdmin = true;
    return f;
}

void TFrameRechnungen::EigeneActionsEnablen(ui::ActionList& a, bool da)
{
    const int id = da ? AktuelleID() : 0;
    const double netto = Feld(QStringLiteral("TOTALNET")).toDouble();
    const int gesperrt = Feld(QStringLiteral("LOCKED")).toInt();
    const int status = Feld(QStringLiteral("PAYSTATE")).toInt();
    const int serienBasis = Feld(QStringLiteral("INVID_SERIESBASE")).toInt();
    const bool edition3 = Global && Global->Frontend && Global->Frontend->Edition == 3;
    // One action serves both cases, and its text has to match the choice made in Serie(): a base
    // above 0 means that the invoice belongs to a series.
    ActionAboRechnung->setText(serienBasis > 0 ? QStringLiteral("Abo-Rechnung: Serie bearbeiten...")
                                               : QStringLiteral("Abo-Rechnung: Serie erstellen..."));
    // An invoice that is already in a series can be edited whatever its amount, while a new series
    // needs a positive net total. The credit note below has the same limit.
    a.setEnabled(ActionAboRechnung, da && (serienBasis > 0 || netto > 0));
    a.setEnabled(ActionGutschrift, da && netto > 0);
    // Reminders need a locked invoice and a filled slot for the history window.
    a.setEnabled(ActionMahnStatus, da && gesperrt > 0 && RechnungenDienste().Anzeigen_FormMahnhistory);
    a.setEnabled(ActionAufBezahltSetzen, da && gesperrt > 0 && status != 30);
    // Removing a series is offered on its base invoice. Without a document id is 0, which an empty
    // INVID_SERIESBASE would equal, so da has to be part of the test.
    a.setEnabled(ActionAboRechnungLoeschen, da && serienBasis == id);
    a.setEnabled(ActionRechnungAlsLieferscheinSeitenansicht, da && edition3);
    a.setEnabled(ActionRechnungAlsLieferscheinDrucken, da && edition3);
    // With several rows marked the visibility is left untouched here. Otherwise the two groups
    // exclude each other: edition 3 shows the delivery note prints, the other editions the series
    // actions.
    if (!MehrereMarkiert()) {
        ActionAboRechnung->setVisible(!edition3);
        ActionAboRechnungLoeschen->setVisible(!edition3);
        ActionRechnungAlsLieferscheinSeitenansicht->setVisible(edition3);
        ActionRechnungAlsLieferscheinDrucken->setVisible(edition3);
    }
}

// Outside client mode AlleAnzeigen runs before the editor opens, so it takes effect even when the
// editor is cancelled. The customer of the tab is passed on to the new invoice.
void TFrameRechnungen::Neu()
{
    if (!ClientModus())
        AlleAnzeigen();
    int neu = 0;
    int ergebnis = 0;
    {
        const ui::WaitCursor sanduhr;
        ergebnis = RechnungNeu(ClientKundenID(), neu);
    }
    // located by the id the engine gives, never by its result (a cancelled editor that had
    // committed meanwhile also gives 1, without an invoice)
    if (ergebnis == 1 && neu > 0)
        AktualisierenUndFinden(neu);
    else
        Aktualisieren();
}

void TFrameRechnungen::Bearbeiten()
{
    const int id = AktuelleID();
    if (id <= 0)
        return;
    if (RechnungBearbeiten(id) > 0)
        Aktualisieren();
}

// A single invoice goes through EinzelnLoeschen. For several, the questions are asked here before
// the batch begins, and the answers then hold for the whole batch.
void TFrameRechnungen::Loeschen()
{
    // deleting invoices is the administrator's (the engine checks again)
    if (!LoeschrechtPruefen())
        return;
    if (!MehrereMarkiert()) {
        EinzelnLoeschen([](int id) { return RechnungLoeschen(id, nullptr, true) != 0; });
        return;
    }
    // The ids are copied before the dialogs open, so the batch deletes what was marked when the
    // user was asked.
    const QVariantList ids = view()->selectedKeys();
    if (ui::showMessage({ ui::Icon::Question, QStringLiteral("Löschbestätigung..."),
            QStringLiteral("Sollen die markierten Rechnungen wirklich gelöscht werden?"),
            ui::buttons(ui::Yes, ui::No) })
        != ui::Yes)
        return;
    // the chain question only when a 1:1 invoice is among them, and its answer is what the
    // engine is told to do
    bool kette = false;
    for (const QVariant& id : ids)
        if (RechnungMitKetteLoeschbar(id.toInt())) {
            kette = true;
            break;
        }
    if (kette)
        kette = ui::showMessage({ ui::Icon::Question, QStringLiteral("Rechnungen löschen..."),
                    QStringLiteral("Achtung: Bei 1:1-Rechnungen werden die Aufträge und Lieferscheine ebenfalls "
                                   "gelöscht.\r\nTrotzdem fortfahren?"),
                    ui::buttons(ui::Yes, ui::No) })
            == ui::Yes;
    // An exception can come after some of the invoices are gone, so the list reloads before the
    // exception travels on. The wait cursor lives inside the try block and has ended before either
    // reload.
    try {
        const ui::WaitCursor sanduhr;
        batch(ids, art_.Loeschtext, [kette](const QVariant& id) { RechnungLoeschenOhneFrage(id.toInt(), kette); });
    } catch (...) {
        Aktualisieren();
        throw;
    }
    Aktualisieren();
}

void TFrameRechnungen::Drucken(bool vorschau)
{
    // A preview shows the focused invoice even when several are marked. The batch leaves at once,
    // since AlleDrucken takes over the whole run.
    if (!vorschau && MehrereMarkiert()) {
        AlleDrucken([](int id) { RechnungDrucken(id, false, false, true); });
        return;
    }
    const int id = AktuelleID();
    if (id <= 0)
        return;
    // The list reloads after a preview as well, unlike the delivery note list, which reloads after
    // a real print.
    RechnungDrucken(id, vorschau, !vorschau, true);
    Aktualisieren();
}

void TFrameRechnungen::AlsLieferscheinDrucken(bool vorschau)
{
    const int id = AktuelleID();
    if (id <= 0)
        return;
    RechnungAlsLieferscheinDrucken(id, vorschau, false, false);
    if (vorschau)
        Aktualisieren();
}

// The number and the customer are read from the focused row before the question opens. The list
// reloads just when the engine reports a change.
void TFrameRechnungen::AufBezahltSetzen()
{
    const int id = AktuelleID();
    if (id > 0
        && RechnungAufBezahltSetzen(id, Feld(QStringLiteral("INVNO")).toInt(), Feld(QStringLiteral("CUSTID")).toInt()))
        Aktualisieren();
}

// Asks the user and then lets the engine set the invoice to fully paid in the document
// transaction. True is returned for results from 1 to 127; a No, a result of 0 and a failure give
// false, the failure with a message. It needs no frame, so it can be called from elsewhere with
// the three numbers.
bool RechnungAufBezahltSetzen(int rechnungID, int rechnungsNr, int kundeID)
{
    if (ui::showMessage({ ui::Icon::Question, QStringLiteral("Zahlungsstatus..."),
            QStringLiteral("Soll die markierte Rechnung wirklich auf \"vollständig bezahlt\" gesetzt werden?"),
            ui::buttons(ui::Yes, ui::No) })
        != ui::Yes)
        return false;
    const ui::WaitCursor sanduhr;
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    // current data: the document transaction starts again
    if (e.IB_TransactionVorgang.started())
        e.IB_TransactionVorgang.commit();
    e.IB_TransactionVorgang.start();
    const int ergebnis
        = e.Versteckt_RechnungAufBezahltSetzen(rechnungID, -1000, rechnungsNr, kundeID, 0, 0, 0, nullptr, 0, 0, 0);
    if (ergebnisFehler(ergebnis)) {
        ui::showMessage({ ui::Icon::None, QString(), QStringLiteral("Status konnte nicht umgesetzt werden!") });
        return false;
    }
    return ergebnis > 0;
}

void TFrameRechnungen::Kopieren(bool gutschrift)
{
    const int id = AktuelleID();
    if (id <= 0)
        return;
    int neu = 0;
    // Both functions put the id of the new document into neu, and it stays 0 when they give none.
    const int ergebnis
        = gutschrift ? RechnungZuGutschriftKopierenBearbeiten(id, neu) : RechnungKopierenBearbeiten(id, neu);
    // The list moves to the new document when the result lies between 1 and 127 and an id came
    // back. With 128, for example, or with an id of 0 it just reloads.
    if (ergebnis >= 1 && ergebnis < 128 && neu > 0)
        AktualisierenUndFinden(neu);
    else
        Aktualisieren();
}

void TFrameRechnungen::Serie()
{
    const int id = AktuelleID();
    if (id <= 0)
        return;
    // A series is edited through its base invoice, so basis goes to the engine and not id. With
    // INVID_SERIESBASE 17 on invoice 20 the series of 17 opens, while the list returns to invoice
    // 20.
    const int basis = Feld(QStringLiteral("INVID_SERIESBASE")).toInt();
    const int ergebnis = basis < 1 ? RechnungSerieErstellen(id, nullptr) : int(RechnungSerieBearbeiten(basis, nullptr));
    if (ergebnis >= 1 && ergebnis < 128)
        AktualisierenUndFinden(id);
    else
        Aktualisieren();
}

void TFrameRechnungen::SerieEntfernen()
{
    const int id = AktuelleID();
    if (id <= 0)
        return;
    // The engine is given the focused invoice, not a base id. As in Serie(), a result from 1 to
    // 127 keeps that invoice focused after the reload.
    const int ergebnis = RechnungSerieLoeschenZuRechnung(id, nullptr, true);
    if (ergebnis >= 1 && ergebnis < 128)
        AktualisierenUndFinden(id);
    else
        Aktualisieren();
}

void TFrameRechnungen::Mahnstatus()
{
    const int id = AktuelleID();
    // The slot is tested before the call because it may be empty, even though the action is
    // disabled in that case. The list reloads when the history window returns true.
    const auto& mahnhistory = RechnungenDienste().Anzeigen_FormMahnhistory;
    if (id > 0 && mahnhistory && mahnhistory(id))
        Aktualisieren();
}

// Brings up the invoice in the main window's list, with the editor handed over as the step that
// opens it. The delivery note list gets here through the engine's slot after a complete invoice.
void FrameRechnungenRechnungAnzeigen(int rechnungID)
{
    TListe<TFrameRechnungen>::Instanz().DokumentAnzeigen(rechnungID, [](int id) { RechnungBearbeiten(id); });
}

// This has to run before the delivery note list can lead to a new invoice; while the slot is
// empty, that list merely reloads itself.
void RechnungenFrameRegistrieren()
{
    TListe<TFrameRechnungen>::Instanz().Registrieren();
    VorgaengeDienste().FrameRechnungenRechnungAnzeigen = FrameRechnungenRechnungAnzeigen;
}
