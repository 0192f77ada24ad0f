/*
 * Computes the three open-items lists and shows them in one report frame. A changed sort or filter
 * choice runs AusloesenAktualisierung, which has the data module query the invoices, fill an
 * in-memory table row by row and add up the open amounts. The data module then calls
 * FrameAktualisieren on the active frame to redraw the preview, and the returned total goes into
 * the title last. Pages 1 and 3 share the invoice table while page 2 has its own, so switching
 * between 1 and 3 needs a fresh run.
 */
#include "velmaro/reports/uFR_OffenePostenListen01.h"

#include "platform/fb/Statement.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uFO_Statusanzeige01.h"

#include <QLabel>
#include <QPointer>

namespace {

using T = report::FieldType;

// Columns of the invoice table for pages 1 and 3. CUSTOMER_COMPLETE, PAYSTATE_LABEL, xOPEN,
// REMIND_LEVEL and LAST_REMIND are not in the select; Aktualisieren computes them for each row
// after the copy.
QList<report::FieldDef> postenFelder()
{
    QList<report::FieldDef> l { Feld("ID", T::Integer), Feld("INVNO", T::Integer, 0, QStringLiteral("Rechn.-Nr.")),
        Feld("CUSTID", T::Integer), Feld("INVDATE", T::Date, 0, QStringLiteral("Datum")),
        Feld("NAME1", T::String, 50, QStringLiteral("Kunde")), Feld("NAME2", T::String, 50, QStringLiteral("Vorname")),
        Feld("NAME3", T::String, 50, QStringLiteral("Namenszusatz")), Feld("STREET", T::String, 50),
        Feld("COUNTRY", T::String, 5), Feld("ZIPCODE", T::String, 10), Feld("CITY", T::String, 50),
        Feld("CUSTOMER_COMPLETE", T::String, 255), Feld("CUSTNO", T::Integer), Feld("DEBITORNO", T::String, 10),
        Feld("TOTALGROSS", T::Float, 0, QStringLiteral("Betrag Brutto")),
        Feld("PAYCONDITION_LABEL", T::String, 50, QStringLiteral("Zahlungsart")), Feld("PAYSTATE", T::Integer),
        Feld("PAYSTATE_LABEL", T::String, 50), Feld("DUEDATE", T::DateTime), Feld("PAYED", T::Float),
        Feld("xOPEN", T::Float), Feld("REMINDDATE1", T::DateTime), Feld("REMINDDATE2", T::DateTime),
        Feld("REMINDDATE3", T::DateTime), Feld("REMINDDATE4", T::DateTime), Feld("LAST_REMIND", T::DateTime),
        Feld("REMIND_LEVEL", T::String, 50) };
    return l + KopfFelder();
}

// Columns of the account table for page 2. REVENUE, OPEN_INVOICES and the MREMINDDATE columns
// carry the aliases of the grouped select, so both places must be renamed together.
QList<report::FieldDef> kontenFelder()
{
    QList<report::FieldDef> l { Feld("ID", T::Integer), Feld("CUSTNO", T::Integer), Feld("DEBITORNO", T::String, 10),
        Feld("NAME1", T::String, 50, QStringLiteral("Kunde")), Feld("NAME2", T::String, 50),
        Feld("NAME3", T::String, 50), Feld("COUNTRY", T::String, 5, QStringLiteral("Land")),
        Feld("ZIPCODE", T::String, 10, QStringLiteral("PLZ")), Feld("CITY", T::String, 50, QStringLiteral("Ort")),
        Feld("PHONE1", T::String, 40, QStringLiteral("Telefon")), Feld("FAX", T::String, 40, QStringLiteral("Fax")),
        Feld("MREMINDDATE1", T::DateTime), Feld("MREMINDDATE2", T::DateTime), Feld("MREMINDDATE3", T::DateTime),
        Feld("MREMINDDATE4", T::DateTime), Feld("REVENUE", T::Float), Feld("OPEN_INVOICES", T::Integer),
        Feld("LAST_REMIND", T::DateTime), Feld("xOPEN", T::Float) };
    return l + KopfFelder();
}

QString text(const TListenDaten& d, int zeile, const char* feld)
{
    return d.value(zeile, QLatin1String(feld)).toString();
}

// A null column becomes an invalid QDate, which MahnstufeText takes as a reminder not sent.
QDate datum(const TListenDaten& d, int zeile, const QString& feld)
{
    const QVariant v = d.value(zeile, feld);
    return v.isNull() ? QDate() : v.toDate();
}

// the paid sum of an invoice: every payment row of its customer and invoice but surcharges
const QString kBezahlt
    = QStringLiteral("((MOV_PAYMENTS.FINANCIALACCOUNTING<>2) or (MOV_PAYMENTS.FINANCIALACCOUNTING is null)) and "
                     "MOV_PAYMENTS.CUSTID=MOV_INVOICES.CUSTID and MOV_PAYMENTS.INVID = MOV_INVOICES.ID");

} // namespace

// Tests the levels from the highest down and stops at the first valid date, so the level decides
// and not the later date: with d1 on the 20th and d2 on the 5th the result is "1. Mahnung" and the
// 5th. letzte is written in every case and is invalid when no date is set.
QString MahnstufeText(const QDate& d1, const QDate& d2, const QDate& d3, const QDate& d4, QDate& letzte)
{
    const std::pair<const QDate*, const char*> stufen[]
        = { { &d4, "Letzte Mahnung" }, { &d3, "2. Mahnung" }, { &d2, "1. Mahnung" }, { &d1, "Zahlungserinnerung" } };
    for (const auto& [d, t] : stufen)
        if (d->isValid()) {
            letzte = *d;
            return QString::fromUtf8(t);
        }
    letzte = QDate();
    return {};
}

// The tables are created once and refilled by each run, so a pointer handed out by Daten stays
// good. The transaction is a plain pointer passed on to the cursors and must outlive them.
TFR_OffenePostenListenDM::TFR_OffenePostenListenDM(fb::Transaction* transaktion)
    : transaktion_(transaktion)
    , posten_(std::make_shared<TListenDaten>(QStringLiteral("OPEN_INVOICES"), postenFelder()))
    , konten_(std::make_shared<TListenDaten>(QStringLiteral("OPEN_CUSTOMER_ACCOUNTS"), kontenFelder()))
{
}

// The captions repeat those in postenFelder and kontenFelder. Page 2 sorts a grouped select, so a
// field added to its list must also be in that select's group by.
const QList<TSortFeld>& TFR_OffenePostenListenDM::SortFelder(int seite)
{
    static const QList<TSortFeld> posten { { QStringLiteral("Rechn.-Nr."), QStringLiteral("INVNO") },
        { QStringLiteral("Datum"), QStringLiteral("INVDATE") }, { QStringLiteral("Kunde"), QStringLiteral("NAME1") } };
    static const QList<TSortFeld> konten { { QStringLiteral("Kunde"), QStringLiteral("NAME1") },
        { QStringLiteral("Land"), QStringLiteral("COUNTRY") }, { QStringLiteral("PLZ"), QStringLiteral("ZIPCODE") },
        { QStringLiteral("Ort"), QStringLiteral("CITY") }, { QStringLiteral("Telefon"), QStringLiteral("PHONE1") },
        { QStringLiteral("Fax"), QStringLiteral("FAX") } };
    return seite == 2 ? konten : posten;
}

// Settles the sort clause first, then the select for the page, then fills the table and totals
// xOPEN. An unknown sort field thus throws before the status window opens and before the old rows
// are cleared. Page 3 ignores feld and richtung, as its order is fixed.
double TFR_OffenePostenListenDM::Aktualisieren(
    int seite, int kunde, const QString& beschreibung, const QString& richtung, const QString& feld)
{
    const ui::WaitCursor warten;
    QString ordnung;
    if (seite == 1) {
        // Page 1 needs a clause in any case, because the payment state is put in by replacing the
        // text "order by ". The chosen field then sorts within each state; without one, INVNO
        // takes its place in the same direction.
        ordnung = SortierKlausel(SortFelder(1), QStringLiteral("MOV_INVOICES."), feld, richtung);
        if (ordnung.isEmpty())
            ordnung = SortierKlausel(SortFelder(1), QStringLiteral("MOV_INVOICES."), QStringLiteral("INVNO"), richtung);
        // the invoices stay grouped by payment state (10, 20, then 40)
        ordnung.replace(QStringLiteral("order by "), QStringLiteral("order by MOV_INVOICES.PAYSTATE, "));
    } else if (seite == 2) {
        ordnung = SortierKlausel(SortFelder(2), QStringLiteral("BAS_CUSTOMERS."), feld, richtung);
    }
    uFO_Statusanzeige01::Anzeigen(2, QStringLiteral("Daten werden berechnet..."), false);
    const uFO_Statusanzeige01::SchliessenAmEnde schliessen;
    FilterBeschreibung = beschreibung;

    QStringList sql;
    // invoices whose customer row or payment condition is gone are still open items
    if (seite != 2) {
        // DUEDATE adds days to a date: an invoice of the 1st with PAYDAYS 14 is due on the 15th.
        // The paid sum is a subselect and not a join, so several payments cannot multiply the
        // invoice row.
        sql << QStringLiteral("select MOV_INVOICES.ID, MOV_INVOICES.INVNO, MOV_INVOICES.CUSTID, MOV_INVOICES.INVDATE, "
                              "MOV_INVOICES.NAME1, MOV_INVOICES.NAME2, MOV_INVOICES.NAME3, MOV_INVOICES.STREET, "
                              "MOV_INVOICES.COUNTRY, MOV_INVOICES.ZIPCODE, MOV_INVOICES.CITY,MOV_INVOICES.TOTALGROSS,")
            << QStringLiteral("MOV_INVOICES.PAYSTATE, (MOV_INVOICES.INVDATE + MOV_INVOICES.PAYDAYS) as DUEDATE, "
                              "(select sum(AMOUNT) from MOV_PAYMENTS where ")
                + kBezahlt + QStringLiteral(") as PAYED,")
            << QStringLiteral("MOV_INVOICES.REMINDDATE1, MOV_INVOICES.REMINDDATE2, MOV_INVOICES.REMINDDATE3,")
            << QStringLiteral("MOV_INVOICES.REMINDDATE4,  SUP_PAYCONDITIONS.LABEL as PAYCONDITION_LABEL, "
                              "BAS_CUSTOMERS.CUSTNO,  BAS_CUSTOMERS.DEBITORNO")
            << QStringLiteral(" from (MOV_INVOICES left join BAS_CUSTOMERS on (MOV_INVOICES.CUSTID=BAS_CUSTOMERS.ID)) "
                              "left join SUP_PAYCONDITIONS on MOV_INVOICES.PAYCONDITION=SUP_PAYCONDITIONS.ID");
        // Only page 1 takes state 40 as well, so its total can differ from that of page 3 for all
        // customers.
        if (seite == 1) {
            sql << QStringLiteral("where ((MOV_INVOICES.PAYSTATE < 30) or (MOV_INVOICES.PAYSTATE = 40)) AND "
                                  "(MOV_INVOICES.LOCKED > 0)")
                << ordnung;
        } else {
            sql << QStringLiteral("where (MOV_INVOICES.PAYSTATE < 30) AND (MOV_INVOICES.LOCKED > 0)");
            if (kunde != -100)
                sql << QStringLiteral("and (MOV_INVOICES.CUSTID = :CUSTID)");
            sql << QStringLiteral("order by BAS_CUSTOMERS.NAME1, MOV_INVOICES.INVNO");
        }
    } else {
        // one row per customer account, keyed by the invoices' customer so that an invoice
        // without its customer row still counts (under an empty customer)
        sql << QStringLiteral("select MOV_INVOICES.CUSTID as INVCUSTID, BAS_CUSTOMERS.ID, BAS_CUSTOMERS.CUSTNO, "
                              "BAS_CUSTOMERS.DEBITORNO, BAS_CUSTOMERS.NAME1, BAS_CUSTOMERS.NAME2, "
                              "BAS_CUSTOMERS.NAME3, BAS_CUSTOMERS.COUNTRY, BAS_CUSTOMERS.ZIPCODE, BAS_CUSTOMERS.CITY,")
            << QStringLiteral("BAS_CUSTOMERS.PHONE1, BAS_CUSTOMERS.FAX, max(REMINDDATE1) as MREMINDDATE1, "
                              "max(REMINDDATE2) as MREMINDDATE2, max(REMINDDATE3) as MREMINDDATE3, "
                              "max(REMINDDATE4) as MREMINDDATE4,")
            << QStringLiteral("sum(MOV_INVOICES.TOTALGROSS) as REVENUE, count(MOV_INVOICES.ID) as OPEN_INVOICES")
            << QStringLiteral("from MOV_INVOICES left join BAS_CUSTOMERS on (MOV_INVOICES.CUSTID=BAS_CUSTOMERS.ID)")
            << QStringLiteral("where (MOV_INVOICES.PAYSTATE < 30) AND (MOV_INVOICES.LOCKED > 0)")
            << QStringLiteral("group by MOV_INVOICES.CUSTID, BAS_CUSTOMERS.ID, BAS_CUSTOMERS.CUSTNO, "
                              "BAS_CUSTOMERS.DEBITORNO, BAS_CUSTOMERS.NAME1, BAS_CUSTOMERS.NAME2, "
                              "BAS_CUSTOMERS.NAME3, BAS_CUSTOMERS.COUNTRY, BAS_CUSTOMERS.ZIPCODE, BAS_CUSTOMERS.CITY,")
            << QStringLiteral("BAS_CUSTOMERS.PHONE1, BAS_CUSTOMERS.FAX");
        if (!ordnung.isEmpty())
            sql << ordnung;
    }
    fb::Cursor c(DataModuleMain->IB_ConnectionMain, transaktion_);
    c.setSql(sql.join(QLatin1Char('\n')));
    // The same condition that added :CUSTID to the select; the parameter exists only then.
    if (seite == 3 && kunde != -100)
        c.paramByName(QStringLiteral("CUSTID")).setInteger(kunde);
    // page 2: the paid sum of one account by the same rule as the invoices of page 1
    fb::Cursor bezahlt(DataModuleMain->IB_ConnectionMain, transaktion_);
    // Here kBezahlt is the join condition. Its null test matters because null <> 2 is not true in
    // SQL, and payments without a kind would drop out. The statement is set once; only CUSTID
    // changes from account to account.
    bezahlt.setSql(QStringLiteral("select sum(AMOUNT) as PAYED from MOV_PAYMENTS inner join MOV_INVOICES on ")
        + kBezahlt
        + QStringLiteral(" where (MOV_INVOICES.CUSTID = :CUSTID) and (MOV_INVOICES.PAYSTATE < 30) and "
                         "(MOV_INVOICES.LOCKED > 0)"));

    TListenDaten& d = *Daten(seite);
    d.leeren();
    double summe = 0;
    uFO_Statusanzeige01::Aktualisieren();
    const fb::CloseAtEnd zu { &c };
    for (c.open(); !c.eof(); c.next()) {
        const int z = d.anhaengen();
        d.uebernehmen(z, c);
        double offen = 0;
        if (seite == 2) {
            // Column 0 is INVCUSTID, read by position, so it must stay first in the select.
            // BAS_CUSTOMERS.ID would be null for a missing customer row. With a null id no
            // payments are looked up and the whole revenue stays open.
            const fb::Field kundeDerRechnungen(&c, 0);
            double gezahlt = 0;
            if (!kundeDerRechnungen.isNull()) {
                bezahlt.paramByName(QStringLiteral("CUSTID")).setInteger(kundeDerRechnungen.asInteger());
                // Closes the payment query at the end of each pass, before the next account sets
                // the parameter and opens it again.
                const fb::CloseAtEnd zuB { &bezahlt };
                bezahlt.open();
                if (!bezahlt.eof() && !fb::Field(&bezahlt, 0).isNull())
                    gezahlt = fb::Field(&bezahlt, 0).asDouble();
            }
            // Two invoices of 100 and 200 with 50 paid give REVENUE 300 and 250 open.
            offen = d.value(z, QStringLiteral("REVENUE")).toDouble() - gezahlt;
            QDate letzte;
            // Only the date is used here, the text is dropped. Each MREMINDDATE is the latest of
            // its level over the account's open invoices.
            MahnstufeText(datum(d, z, QStringLiteral("MREMINDDATE1")), datum(d, z, QStringLiteral("MREMINDDATE2")),
                datum(d, z, QStringLiteral("MREMINDDATE3")), datum(d, z, QStringLiteral("MREMINDDATE4")), letzte);
            d.setzen(z, QStringLiteral("LAST_REMIND"), letzte.isValid() ? QVariant(letzte) : QVariant());
        } else {
            offen
                = d.value(z, QStringLiteral("TOTALGROSS")).toDouble() - d.value(z, QStringLiteral("PAYED")).toDouble();
            d.setzen(z, QStringLiteral("CUSTOMER_COMPLETE"),
                AnschriftBlock(text(d, z, "NAME1"), text(d, z, "NAME2"), text(d, z, "NAME3"), text(d, z, "STREET"),
                    text(d, z, "COUNTRY"), text(d, z, "ZIPCODE"), text(d, z, "CITY")));
            const int status = d.value(z, QStringLiteral("PAYSTATE")).toInt();
            d.setzen(z, QStringLiteral("PAYSTATE_LABEL"),
                status < 30        ? QStringLiteral("Zahlungsstatus \"offen\" / \"teilweise bezahlt\"")
                    : status == 40 ? QStringLiteral("Zahlungsstatus \"in Prüfung\"")
                                   : QString());
            QDate letzte;
            const QString stufe
                = MahnstufeText(datum(d, z, QStringLiteral("REMINDDATE1")), datum(d, z, QStringLiteral("REMINDDATE2")),
                    datum(d, z, QStringLiteral("REMINDDATE3")), datum(d, z, QStringLiteral("REMINDDATE4")), letzte);
            d.setzen(z, QStringLiteral("REMIND_LEVEL"), stufe);
            d.setzen(z, QStringLiteral("LAST_REMIND"), letzte.isValid() ? QVariant(letzte) : QVariant());
        }
        d.setzen(z, QStringLiteral("xOPEN"), offen);
        summe += offen;
        KopfSpaltenSetzen(d, z, FilterBeschreibung);
    }
    uFO_Statusanzeige01::Aktualisieren();
    // The refresh has to follow the filling, since it hands this table to the preview. Without an
    // active frame only the table and the total are produced.
    if (auto* frame = uFR_OffenePostenListenDM::Frame())
        frame->FrameAktualisieren();
    return summe;
}

TFR_OffenePostenListen01::TFR_OffenePostenListen01(TFR_OffenePostenListenDM& dm, QWidget* parent)
    : TBerichtsFrame(QStringLiteral("Offene Posten"),
        { QStringLiteral("Offene Rechnungen"), QStringLiteral("Offene Kundenkonten"),
            QStringLiteral("Offene Posten je Kunde") },
        parent)
    , dm_(dm)
{
    setObjectName(QStringLiteral("FR_OffenePostenListen01"));
    FR_Sortierung01OffenePosten = new TFR_Sortierung01(this);
    sortierungHinzufuegen(1, FR_Sortierung01OffenePosten);
    FR_Sortierung01OffeneKundenkonten = new TFR_Sortierung01(this);
    sortierungHinzufuegen(2, FR_Sortierung01OffeneKundenkonten);
    FR_FilterkriterienKunde01 = new TFR_FilterkriterienKunde01(this);
    filterHinzufuegen(3, FR_FilterkriterienKunde01);
    FR_Sortierung01OffenePosten->SortierungsfelderAktualisieren(TFR_OffenePostenListenDM::SortFelder(1));
    FR_Sortierung01OffeneKundenkonten->SortierungsfelderAktualisieren(TFR_OffenePostenListenDM::SortFelder(2));
    // Hooked up after the sort fields are filled, so that filling them cannot start a query
    // through these callbacks.
    for (TFR_Filterkriterium* f : std::initializer_list<TFR_Filterkriterium*> {
             FR_Sortierung01OffenePosten, FR_Sortierung01OffeneKundenkonten, FR_FilterkriterienKunde01 })
        f->FilterGeaendert = [this] { AusloesenAktualisierung(); };
    // The base class has a callable member with the same name as the method here, which hides it,
    // hence the qualifier. Inside the lambda the plain name means the method, so the call does not
    // loop.
    TBerichtsFrame::AusloesenAktualisierung = [this] { AusloesenAktualisierung(); };
}

// Page 3 sends the customer and a description of the filter; pages 1 and 2 send their sort choice
// and -100 for all customers. The preview is redrawn inside Aktualisieren, before the title gets
// the total.
void TFR_OffenePostenListen01::AusloesenAktualisierung()
{
    double summe = 0;
    if (Berichtsart == 3) {
        QString beschreibung;
        if (!FR_FilterkriterienKunde01->Alle())
            FilterTeilAnhaengen(beschreibung, QStringLiteral("Kunde = "), FR_FilterkriterienKunde01->Text());
        summe = dm_.Aktualisieren(3, FR_FilterkriterienKunde01->KundeID(), beschreibung, QStringLiteral("asc"), {});
    } else {
        TFR_Sortierung01* s = Berichtsart == 1 ? FR_Sortierung01OffenePosten : FR_Sortierung01OffeneKundenkonten;
        summe = dm_.Aktualisieren(Berichtsart, -100, {}, s->Richtung(), s->Feld());
    }
    const QString waehrung = Global && Global->Anwendungsparameter ? Global->Anwendungsparameter->Waehrung : QString();
    LabelTitel->setText(QStringLiteral("Offene Posten (") + rtl::FormatFloat(QStringLiteral("#,##0.00"), summe)
        + QLatin1Char(' ') + waehrung + QLatin1Char(')'));
}

// Berichtsart must be 1 to 3 and picks template and list folder at the same index: 2 gives "Offene
// Kundenkonten.01" from folder 23. The order here must match the page titles in the constructor.
void TFR_OffenePostenListen01::FrameAktualisieren()
{
    static const char* const vorlagen[] = { "Offene Posten.01", "Offene Kundenkonten.01", "Offene Posten je Kunde.01" };
    static const char* const listen[] = { "22", "23", "24" };
    VorschauZeigen(
        dm_.Daten(Berichtsart), QString::fromUtf8(vorlagen[Berichtsart - 1]), QLatin1String(listen[Berichtsart - 1]));
}
