/*
 * Moves the dates of a sample database by the days between its newest invoice and a given day, and
 * rebuilds the document numbers made from those dates. DatenAnpassen decides whether there is
 * work, opens one transaction and a status window and calls verschieben, which fixes the day count
 * first and then works table by table through schritt, whose failures come back as SchrittFehler.
 * Headers are read into memory, moved and renumbered row by row, and lines that quote a number
 * follow by its old value. Outside Germany VAT, gross and payments are then recomputed from the
 * net. The completion flag is written last, inside the same transaction.
 */
#include "velmaro/core/start/uDemodatenAnpassen.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/Money.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/dialogs/uFO_Statusanzeige02.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/core/routines/uRechnungSerie.h"

#include <QDateTime>
#include <QVariant>

#include <cmath>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace uDemodatenAnpassen {

namespace {

constexpr int VollBezahlt = 30; // PAYSTATE of a fully paid invoice
constexpr int Auftrag = 2; // ORDERTYPE of an order (the others are quotes)
constexpr int Schritte = 7;

// a step that failed: its text followed by the error's
struct SchrittFehler
{
    // The type does not derive from std::exception, so DatenAnpassen needs a catch of its own for
    // it, and a handler for std::exception lets it pass.
    QString text;
};

using Werte = std::vector<std::pair<QString, QVariant>>;

// one statement of the shift, prepared once and run with new values as often as needed
class Befehl
{
public:
    // The statement takes the address of the transaction, so a Befehl has to end before the
    // transaction does. verschieben keeps them as locals, which are gone by the time DatenAnpassen
    // commits or rolls back.
    Befehl(fb::Connection& c, fb::Transaction& t, const QString& sql)
        : s_(c, &t)
    {
        s_.setSql(sql);
    }
    void operator()(const Werte& werte = {})
    {
        // Names are given without the colon of the SQL. A parameter that occurs several times,
        // like :N in the calendar update, is passed once.
        for (const auto& [name, wert] : werte)
            s_.paramByName(name).setValue(wert);
        s_.execute();
    }

private:
    fb::Statement s_;
};

// the rows of a select, read completely before the table is changed
std::vector<std::vector<QVariant>> zeilen(fb::Connection& c, fb::Transaction& t, const QString& sql)
{
    // The loops in verschieben change the very columns they sort by. Reading everything first
    // keeps an open cursor from running into rows that were already renumbered, at the price of
    // holding the whole result in memory.
    fb::Cursor q(c, &t);
    q.setSql(sql);
    q.open();
    std::vector<std::vector<QVariant>> out;
    const int spalten = q.fieldCount();
    for (; !q.eof(); q.next()) {
        std::vector<QVariant> z;
        for (int i = 0; i < spalten; ++i) {
            fb::Field f = q.fields(i);
            // Null becomes an invalid QVariant, which verschoben, alsDatum and neueNummer test
            // for. Columns keep the order of the select, and callers address them by position.
            z.push_back(f.isNull() ? QVariant() : f.value());
        }
        out.push_back(std::move(z));
    }
    q.close();
    return out;
}

// Keeps the kind of value: a pure date stays a date, a timestamp keeps its time of day. With 10
// days, 2026-02-28 14:30 becomes 2026-03-10 14:30; a negative count moves back.
QVariant verschoben(const QVariant& datum, int n)
{
    if (!datum.isValid() || datum.isNull())
        return QVariant();
    if (datum.metaType().id() == QMetaType::QDate)
        return datum.toDate().addDays(n);
    return datum.toDateTime().addDays(n);
}

// Reduces a date or a timestamp to its calendar day, as daysTo and the numbering need it. An empty
// value gives an invalid QDate, so callers have to ask isValid.
QDate alsDatum(const QVariant& datum)
{
    if (!datum.isValid() || datum.isNull())
        return {};
    return datum.metaType().id() == QMetaType::QDate ? datum.toDate() : datum.toDateTime().date();
}

// the renewed number of a document: the counter of the old number and the moved date
QVariant neueNummer(const QVariant& alt, const QVariant& neuesDatum)
{
    // A document without a number or without a date keeps what it had. Otherwise the last two
    // digits survive: 2025061507 moved to 10 March 2026 becomes 2026031007.
    if (!alt.isValid() || alt.isNull() || !alsDatum(neuesDatum).isValid())
        return alt;
    return VorgaengeNummerieren(QString::number(alt.toLongLong()).right(2), alsDatum(neuesDatum));
}

// Runs one step and advances the status window only if it succeeds. A standard exception is thrown
// on with the step's text in front, which ends verschieben at once and leads to the rollback in
// DatenAnpassen.
template<class F> void schritt(const QString& fehlertext, F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        throw SchrittFehler { fehlertext + QString::fromUtf8(e.what()) };
    }
    uFO_Statusanzeige02::Aktualisieren();
}

void detail(const QString& text, std::size_t anzahl)
{
    uFO_Statusanzeige02::DetailAktualisieren(text, int(anzahl));
}

// the VAT rates of the settings file ("7,6" and "7.6" alike)
double satz(const QString& text)
{
    const std::optional<double> wert = rtl::StrToFloatGerman(text);
    // toStdString yields UTF-8 and schritt reads what() as UTF-8, so the umlaut in the text
    // survives the way through the exception.
    if (!wert)
        throw std::runtime_error(QStringLiteral("'%1' ist kein gültiger Gleitkommawert").arg(text).toStdString());
    return *wert;
}

// The new VAT and gross of a header row, in the money type; in Switzerland the gross is cut
// down to 5 cents.
std::pair<double, double> mwst(double netto, double p1, bool schweiz)
{
    const rtl::Money n = rtl::Money::fromDouble(netto);
    const rtl::Money vat1 = n.percent(rtl::Money::fromDouble(p1));
    rtl::Money brutto = n + vat1;
    if (schweiz) {
        const rtl::Money zwanzig = rtl::Money::fromInteger(20);
        // Counts in units of 5 cents: 99.99 net at 7.7 percent gives about 107.689 gross, which is
        // 2153.78 units, cut to 2153 and so 107.65.
        const rtl::Money teile = brutto * zwanzig;
        rtl::Money ganze = teile.rounded(0);
        // rounded(0) may have gone up, to 2154 in that example; taking one unit off turns the
        // rounding into a cut. A negative gross goes to the lower value too, away from zero.
        if (ganze > teile)
            ganze -= rtl::Money::fromInteger(1);
        brutto = ganze / zwanzig;
    }
    // The cut touches the gross alone. The VAT is returned as computed from the net, so net plus
    // VAT can lie a few cents above a Swiss gross.
    return { vat1.rounded().toDouble(), brutto.rounded().toDouble() };
}

// The amounts of a fully paid invoice's payments scaled to sum to the new gross; the last
// payment takes the cent remainder.
std::vector<double> zahlungenSkaliert(const std::vector<double>& alt, double brutto)
{
    // An invoice without payments has to leave here, because neu.back() below needs at least one
    // element.
    std::vector<double> neu(alt.size(), 0.0);
    if (alt.empty())
        return neu;
    std::vector<rtl::Money> betraege;
    rtl::Money summe;
    for (double a : alt) {
        betraege.push_back(rtl::Money::fromDouble(a));
        summe += betraege.back();
    }
    const rtl::Money gesamt = rtl::Money::fromDouble(brutto);
    rtl::Money verteilt;
    // Scaling 50, 50 and 19 (together 119) to 107.70 gives 50 * 107.70 / 119 = 45.25 twice; the
    // last payment gets 107.70 - 90.50 = 17.20. A single payment skips the loop and takes the
    // whole gross.
    for (std::size_t i = 0; i + 1 < alt.size(); ++i) {
        // Multiplying before dividing avoids a rounded ratio. Old amounts that add up to zero
        // offer no ratio, so all but the last become 0 and the last one carries the full gross.
        const rtl::Money teil = summe.isZero() ? rtl::Money() : (betraege[i] * gesamt / summe).rounded();
        neu[i] = teil.toDouble();
        verteilt += teil;
    }
    neu.back() = (gesamt - verteilt).rounded().toDouble();
    return neu;
}

// Works entirely inside the caller's transaction and does not commit. An error in any step leaves
// the tables half moved until the caller rolls back.
void verschieben(fb::Connection& c, fb::Transaction& t, const QDate& heute)
{
    // the shift: from the newest invoice to today
    int n = 0;
    bool ohneRechnungen = false;
    schritt(QStringLiteral("Daten in MOV_INVOICES anpassen: "), [&] {
        // An aggregate returns one row even for an empty table, with null in it, so a table
        // without invoices shows up as an invalid date.
        const auto z = zeilen(c, t, QStringLiteral("select max(INVDATE) as MAXINVDATE from MOV_INVOICES"));
        const QDate neueste = z.empty() ? QDate() : alsDatum(z.front().front());
        ohneRechnungen = !neueste.isValid();
        // Has to be fixed before anything moves, since the invoices themselves change further
        // down. A newest invoice of 2026-02-28 and a today of 2026-03-10 give 10; an invoice dated
        // after today gives a negative count.
        n = ohneRechnungen ? 0 : int(neueste.daysTo(heute));
    });
    // Without a dated invoice there is no distance to move by. The flag is still set, while dates,
    // numbers and VAT amounts stay untouched.
    if (ohneRechnungen) {
        schritt(QStringLiteral("Fertig-Kennzeichen in der Datenbank speichern: "),
            [&] { Befehl(c, t, QStringLiteral("update SYS_OPTIONS set OPTIONVALUE = 1 where ID = 46"))(); });
        return;
    }
    const Werte tage { { QStringLiteral("N"), n } };
    // newest numbers first, so that no renewed number meets an old one still to come
    const QString folge = n >= 0 ? QStringLiteral("DESC") : QStringLiteral("ASC");

    schritt(QStringLiteral("Daten in MOV_LETTERS anpassen: "), [&] {
        // A null date plus a number is null in SQL, so rows without a date need no filter. The
        // cast types the parameter as an integer, which makes the addition count whole days.
        Befehl(c, t, QStringLiteral("update MOV_LETTERS set LETTERDATE = (LETTERDATE + cast(:N as integer))"))(tage);
    });
    schritt(QStringLiteral("Daten in MOV_CALENDARITEMS anpassen: "), [&] {
        Befehl(c, t,
            QStringLiteral("update MOV_CALENDARITEMS set ITEMBEGIN=(ITEMBEGIN+cast(:N as integer)), "
                           "ITEMEND=(ITEMEND+cast(:N as integer)), REMINDTIMESTAMP=(REMINDTIMESTAMP+cast(:N as "
                           "integer))"))(tage);
    });
    // Not undone in this function: DatenAnpassen sets the cursor again both after success and
    // after a failure.
    ui::ScreenCursor::set(ui::ScreenCursor::Wait);

    // quotes and orders, with the numbers in their lines and in delivery and invoice lines
    schritt(QStringLiteral("Daten in MOV_ORDERS anpassen: "), [&] {
        // The sort order protects the lines, which are found by their old number. With a shift of
        // one day, 2026030901 becomes 2026031001. If it went first, its lines would mix with those
        // of the old 2026031001 and be carried on to 2026031101 with them.
        const auto z
            = zeilen(c, t, QStringLiteral("select ID, ORDERNO, ORDERDATE from MOV_ORDERS ORDER BY ORDERNO ") + folge);
        Befehl kopf(
            c, t, QStringLiteral("update MOV_ORDERS set ORDERDATE = :ORDERDATE, ORDERNO = :ORDERNO where ID = :ID"));
        // Order lines are found by the order's ID, which does not change. Delivery and invoice
        // lines are found by the order number and therefore need both the old and the new value.
        Befehl positionen(c, t,
            QStringLiteral("update MOV_ORDERS_POSITIONS set DELDATE=DELDATE+cast(:N as integer), ORDERNO = :ORDERNO "
                           "where ORDERID = :ID"));
        Befehl lieferpositionen(
            c, t, QStringLiteral("update MOV_DELIVERIES_POSITIONS set ORDERNO = :ORDERNO where ORDERNO = :ALTORDERNO"));
        Befehl rechnungspositionen(
            c, t, QStringLiteral("update MOV_INVOICES_POSITIONS set ORDERNO = :ORDERNO where ORDERNO = :ALTORDERNO"));
        for (const auto& r : z) {
            detail(QStringLiteral("Angebots- und Auftragsdaten anpassen..."), z.size());
            const QVariant datum = verschoben(r[2], n);
            const QVariant nummer = neueNummer(r[1], datum);
            kopf({ { "ORDERDATE", datum }, { "ORDERNO", nummer }, { "ID", r[0] } });
            positionen({ { "N", n }, { "ORDERNO", nummer }, { "ID", r[0] } });
            // An equality test in SQL does not match null, so an order without a number has no
            // lines to be found this way.
            if (!r[1].isNull()) {
                lieferpositionen({ { "ORDERNO", nummer }, { "ALTORDERNO", r[1] } });
                rechnungspositionen({ { "ORDERNO", nummer }, { "ALTORDERNO", r[1] } });
            }
        }
        // These two dates play no part in the number, so one statement can move them for the whole
        // table.
        Befehl(c, t,
            QStringLiteral("update MOV_ORDERS set CUSTORDDATE = (CUSTORDDATE + cast(:N as integer)), DELDATE = "
                           "(DELDATE + cast(:N as integer))"))(tage);
    });

    // delivery notes, with the numbers and dates in invoice lines
    schritt(QStringLiteral("Daten in MOV_DELIVERIES anpassen: "), [&] {
        const auto z
            = zeilen(c, t, QStringLiteral("select ID, DELDATE, DELNO from MOV_DELIVERIES ORDER BY DELNO ") + folge);
        Befehl kopf(
            c, t, QStringLiteral("update MOV_DELIVERIES set DELDATE = :DELDATE, DELNO = :DELNO where ID = :ID"));
        // The lines receive the delivery note's new date as a value instead of being shifted
        // themselves, so they agree with their header afterwards.
        Befehl rechnungspositionen(c, t,
            QStringLiteral(
                "update MOV_INVOICES_POSITIONS set DELDATE = :DELDATE, DELNO = :DELNO where DELNO = :ALTDELNO"));
        for (const auto& r : z) {
            detail(QStringLiteral("Lieferscheindaten anpassen..."), z.size());
            const QVariant datum = verschoben(r[1], n);
            const QVariant nummer = neueNummer(r[2], datum);
            kopf({ { "DELDATE", datum }, { "DELNO", nummer }, { "ID", r[0] } });
            if (!r[2].isNull())
                rechnungspositionen({ { "DELDATE", datum }, { "DELNO", nummer }, { "ALTDELNO", r[2] } });
        }
    });

    // invoices with their dunning dates (empty ones stay empty)
    schritt(QStringLiteral("Daten in MOV_INVOICES anpassen: "), [&] {
        const auto z = zeilen(c, t,
            QStringLiteral("select ID, INVDATE, INVNO, REMINDDATE1, REMINDDATE2, REMINDDATE3, REMINDDATE4, "
                           "NEXTREMINDDATE from MOV_INVOICES ORDER BY INVNO ")
                + folge);
        // Payments are tied to an invoice by INVID, so renewing INVNO needs no follow-up in
        // MOV_PAYMENTS.
        Befehl kopf(c, t,
            QStringLiteral("update MOV_INVOICES set INVDATE = :INVDATE, INVNO = :INVNO, REMINDDATE1 = :REMINDDATE1, "
                           "REMINDDATE2 = :REMINDDATE2, REMINDDATE3 = :REMINDDATE3, REMINDDATE4 = :REMINDDATE4, "
                           "NEXTREMINDDATE = :NEXTREMINDDATE where ID = :ID"));
        for (const auto& r : z) {
            detail(QStringLiteral("Rechnungsdaten anpassen..."), z.size());
            const QVariant datum = verschoben(r[1], n);
            kopf({ { "INVDATE", datum }, { "INVNO", neueNummer(r[2], datum) }, { "REMINDDATE1", verschoben(r[3], n) },
                { "REMINDDATE2", verschoben(r[4], n) }, { "REMINDDATE3", verschoben(r[5], n) },
                { "REMINDDATE4", verschoben(r[6], n) }, { "NEXTREMINDDATE", verschoben(r[7], n) }, { "ID", r[0] } });
        }
    });

    schritt(QStringLiteral("Daten in MOV_PAYMENTS anpassen: "), [&] {
        Befehl(c, t, QStringLiteral("update MOV_PAYMENTS set PAYDATE = (PAYDATE + cast(:N as integer))"))(tage);
        Befehl(c, t,
            QStringLiteral("update MOV_BANKINGPAYMENTS set BOOKINGDATE = (BOOKINGDATE + cast(:N as integer)), "
                           "VALUTADATE = (VALUTADATE + cast(:N as integer))"))(tage);
        Befehl(c, t,
            QStringLiteral("update MOV_BANKINGBALANCES set BALANCEDATE = (BALANCEDATE + cast(:N as integer))"))(tage);
    });

    // country and VAT rates of the settings file
    QString land;
    // Both stay 0 for Germany, where the VAT part further down is skipped and they are not read.
    double p1 = 0, p2 = 0;
    schritt(QStringLiteral("INIDatei := ExtractFilePath(Application.ExeName): "), [&] {
        const QString ini = ProgrammEinstellungsDatei();
        land = ReadINI(ini, kSystemKonfiguration, QStringLiteral("Country")).trimmed().toUpper();
        // no country set: the sample data stay as shipped, German
        if (land.isEmpty())
            land = QStringLiteral("D");
        if (land != QLatin1String("D")) {
            // Outside Germany both rates must be readable numbers. satz throws otherwise, and the
            // failed step also takes back the dates moved so far.
            p1 = satz(ReadINI(ini, kSystemKonfiguration, QStringLiteral("VAT1Percent")));
            p2 = satz(ReadINI(ini, kSystemKonfiguration, QStringLiteral("VAT2Percent")));
        }
    });

    // purchase orders, with the numbers and dates in their lines
    schritt(QStringLiteral("Daten in MOV_PURCHASE anpassen: "), [&] {
        const auto z = zeilen(c, t,
            QStringLiteral("select ID, PURCHASENO, PURCHASEDATE, CUSTORDDATE, DELDATE_PLANNED, DELDATE_REAL from "
                           "MOV_PURCHASE ORDER BY PURCHASENO ")
                + folge);
        Befehl kopf(c, t,
            QStringLiteral("update MOV_PURCHASE set PURCHASEDATE = :PURCHASEDATE, PURCHASENO = :PURCHASENO, "
                           "CUSTORDDATE = :CUSTORDDATE, DELDATE_PLANNED = :DELDATE_PLANNED, DELDATE_REAL = "
                           ":DELDATE_REAL where ID = :ID"));
        Befehl geplant(c, t,
            QStringLiteral("update MOV_PURCHASE_POSITIONS set DELDATE_PLANNED = DELDATE_PLANNED + cast(:N as integer), "
                           "PURCHASENO = :PURCHASENO where PURCHASENO = :ALTPURCHASENO"));
        Befehl geliefert(c, t,
            QStringLiteral("update MOV_PURCHASE_POSITIONS set DELDATE_REAL = DELDATE_REAL + cast(:N as integer) "
                           "where (PURCHASENO = :PURCHASENO) AND (not(DELDATE_REAL is null))"));
        for (const auto& r : z) {
            detail(QStringLiteral("Bestelldaten anpassen..."), z.size());
            const QVariant datum = verschoben(r[2], n);
            const QVariant nummer = neueNummer(r[1], datum);
            kopf({ { "PURCHASEDATE", datum }, { "PURCHASENO", nummer }, { "CUSTORDDATE", verschoben(r[3], n) },
                { "DELDATE_PLANNED", verschoben(r[4], n) }, { "DELDATE_REAL", verschoben(r[5], n) }, { "ID", r[0] } });
            if (!r[1].isNull()) {
                // geplant gives the lines their new number as well, so geliefert has to run after
                // it and search for the new one. In the reverse order it would miss them.
                geplant({ { "N", n }, { "PURCHASENO", nummer }, { "ALTPURCHASENO", r[1] } });
                geliefert({ { "N", n }, { "PURCHASENO", nummer } });
            }
        }
    });

    // recurring invoices: last and end date moved, the next date computed anew
    schritt(QStringLiteral("Daten in MOV_INVOICES_SERIES anpassen: "), [&] {
        const auto z = zeilen(
            c, t, QStringLiteral("select ID, DAYOFMONTH, MONTHSTEP, LASTEXEC, END_DATE from MOV_INVOICES_SERIES"));
        Befehl serie(c, t,
            QStringLiteral("update MOV_INVOICES_SERIES set LASTEXEC = :LASTEXEC, END_DATE = :END_DATE, NEXTEXEC = "
                           ":NEXTEXEC where ID = :ID"));
        for (const auto& r : z) {
            const QVariant letzte = verschoben(r[3], n);
            const QVariant ende = verschoben(r[4], n);
            QDate naechste;
            const int ergebnis
                = RechnungSerieNaechstesDatum(r[1].toInt(), r[2].toInt(), naechste, alsDatum(letzte), alsDatum(ende));
            // The next date comes from the last and end dates already moved, not from adding the
            // day count. A computed day is stored as its midnight; any other result clears
            // NEXTEXEC.
            const QVariant naechsteWert
                = ergebnis == kSerieDatumBerechnet && naechste.isValid() ? QVariant(naechste.startOfDay()) : QVariant();
            serie({ { "LASTEXEC", letzte }, { "END_DATE", ende }, { "NEXTEXEC", naechsteWert }, { "ID", r[0] } });
        }
    });

    schritt(QStringLiteral("Daten in MOV_PURCHASE_ADVICES anpassen: "), [&] {
        Befehl(c, t,
            QStringLiteral("update MOV_PURCHASE_ADVICES set LASTPURCHASEDATE = (LASTPURCHASEDATE + cast(:N as "
                           "integer)) WHERE (not (LASTPURCHASEDATE is null))"))(tage);
        Befehl(c, t,
            QStringLiteral("update MOV_PURCHASE_ADVICES set REALPURCHASEDATE = (REALPURCHASEDATE + cast(:N as "
                           "integer)) WHERE (not (REALPURCHASEDATE is null))"))(tage);
    });
    schritt(QStringLiteral("Daten in MOV_STOCKMOVEMENTS anpassen: "), [&] {
        Befehl(c, t, QStringLiteral("update MOV_STOCKMOVEMENTS set MOVDATE = (MOVDATE + cast(:N as integer))"))(tage);
    });

    // the VAT rates of the country (Germany's are those of the sample data)
    if (land != QLatin1String("D")) {
        const bool schweiz = land == QLatin1String("CH");
        // Recomputes the headers of one table from TOTALNET and then hands the row and its new
        // gross to danach, if one is given. PAYSTATE is selected only in that case, so r[2] exists
        // for danach alone. bedingung is joined directly to the table name and must bring its own
        // leading space.
        auto koepfe = [&](const QString& tabelle, const QString& bedingung, const QString& text,
                          const std::function<void(const std::vector<QVariant>&, double)>& danach) {
            const QString spalten = danach ? QStringLiteral("ID, TOTALNET, PAYSTATE") : QStringLiteral("ID, TOTALNET");
            const auto z = zeilen(c, t, QStringLiteral("select %1 from %2%3").arg(spalten, tabelle, bedingung));
            Befehl kopf(c, t,
                QStringLiteral("update %1 set VAT1 = :VAT1, TOTALGROSS = :TOTALGROSS, VAT1PERC = :VAT1PERC, "
                               "VAT2PERC = :VAT2PERC where ID = :ID")
                    .arg(tabelle));
            for (const auto& r : z) {
                detail(text, z.size());
                // The first rate applies to the whole net: 100.00 at 7.7 percent gives 7.70 VAT
                // and 107.70 gross. An empty TOTALNET counts as 0. The second rate is only stored.
                const auto [vat1, brutto] = mwst(r[1].toDouble(), p1, schweiz);
                kopf({ { "VAT1", vat1 }, { "TOTALGROSS", brutto }, { "VAT1PERC", p1 }, { "VAT2PERC", p2 },
                    { "ID", r[0] } });
                if (danach)
                    danach(r, brutto);
            }
        };
        schritt(QStringLiteral("Anpassung der Kopfdaten für Rechnungen und Aufträge an die verschiedenen MwSt-Sätze: "),
            [&] {
                // Quotes are filtered out and keep their amounts and rates.
                koepfe(QStringLiteral("MOV_ORDERS"), QStringLiteral(" where(ORDERTYPE=%1)").arg(Auftrag),
                    QStringLiteral("Mehrwertsteuerdaten anpassen..."), {});
            });
        schritt(QStringLiteral("Alle Rechnungen durchschleifen und Beträge aktualisieren: "), [&] {
            Befehl zahlung(c, t, QStringLiteral("update MOV_PAYMENTS set AMOUNT = :AMOUNT where ID = :ID"));
            koepfe(QStringLiteral("MOV_INVOICES"), QString(), QStringLiteral("Betragsdaten anpassen..."),
                [&](const std::vector<QVariant>& r, double brutto) {
                    // Payments of invoices in any other state keep their amounts; only a fully
                    // paid invoice has to add up to its gross again.
                    if (r[2].toInt() != VollBezahlt)
                        return;
                    fb::Cursor q(c, &t);
                    // The sort by ID settles which payment is the last one and takes the cent
                    // remainder.
                    q.setSql(QStringLiteral("select ID, AMOUNT from MOV_PAYMENTS where (INVID = :INVID) order by ID"));
                    q.paramByName(QStringLiteral("INVID")).setValue(r[0]);
                    std::vector<QVariant> ids;
                    std::vector<double> betraege;
                    // ids and betraege grow together, and zahlungenSkaliert keeps length and
                    // order, so one index means the same payment in all three lists. A null amount
                    // counts as 0.
                    for (q.open(); !q.eof(); q.next()) {
                        ids.push_back(q.fields(0).value());
                        betraege.push_back(q.fields(1).isNull() ? 0.0 : q.fields(1).asDouble());
                    }
                    // Closed before the updates below write to the table it was reading.
                    q.close();
                    const std::vector<double> neu = zahlungenSkaliert(betraege, brutto);
                    for (std::size_t i = 0; i < ids.size(); ++i)
                        zahlung({ { "AMOUNT", neu[i] }, { "ID", ids[i] } });
                });
        });
        schritt(QStringLiteral("Alle Bestellungen durchschleifen und Beträge aktualisieren: "),
            [&] { koepfe(QStringLiteral("MOV_PURCHASE"), QString(), QStringLiteral("Beträge anpassen..."), {}); });
    }

    // Comes after all other steps and in their transaction, so the flag cannot be stored with data
    // that is only partly moved.
    schritt(QStringLiteral("Fertig-Kennzeichen in der Datenbank speichern: "),
        [&] { Befehl(c, t, QStringLiteral("update SYS_OPTIONS set OPTIONVALUE = 1 where ID = 46"))(); });
}

} // namespace

int VorgaengeNummerieren(const QString& zaehler, const QDate& datum)
{
    // Padding keeps the parts in place: 9 March 2026 with counter "07" gives 2026030907. The
    // result must fit an int, whose limit is 2147483647; a third counter digit would exceed it and
    // make toInt return 0.
    return QStringLiteral("%1%2%3%4")
        .arg(datum.year())
        .arg(datum.month(), 2, 10, QLatin1Char('0'))
        .arg(datum.day(), 2, 10, QLatin1Char('0'))
        .arg(zaehler)
        .toInt();
}

int DatenAnpassen(const QDate& heute)
{
    // only the sample database, and only once
    if (!DataModuleMain || AktuelleDatenbankNummer != 0 || !DataModuleMain->DemodatenUpdateNotwendig())
        return 1;
    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    // Optional, so that the transaction can be constructed inside the try below and fehler can
    // tell whether there is one to roll back.
    std::optional<fb::Transaction> t;
    uFO_Statusanzeige02::Anzeigen(
        Schritte, QStringLiteral("Beispieldaten werden erzeugt..."), QStringLiteral("Bitte einen Moment Geduld..."));
    const ui::ScreenCursor::Shape vorher = ui::ScreenCursor::current();
    // The common way out after a failure. The rollback comes first, then the status window closes
    // before the message appears, and the cursor gets the shape it had at the start. The 0 is
    // passed on as the result of DatenAnpassen.
    auto fehler = [&](const QString& text) {
        if (t && t->started())
            t->rollback();
        uFO_Statusanzeige02::Schliessen();
        ui::ScreenCursor::set(vorher);
        ui::MessageRequest r;
        r.text = text;
        ui::showMessage(r);
        return 0;
    };
    try {
        t.emplace(c);
        t->start();
    } catch (const std::exception& e) {
        return fehler(
            QStringLiteral("Fehler beim Erzeugen der Datenzugriffskomponenten: ") + QString::fromUtf8(e.what()));
    }
    try {
        verschieben(c, *t, heute);
        t->commit();
    } catch (const SchrittFehler& f) {
        return fehler(f.text);
    } catch (const std::exception& e) {
        // Errors inside the steps arrive as SchrittFehler, so what lands here is chiefly a failed
        // commit, reported with the text of the last step.
        return fehler(QStringLiteral("Fertig-Kennzeichen in der Datenbank speichern: ") + QString::fromUtf8(e.what()));
    }
    uFO_Statusanzeige02::Schliessen();
    ui::ScreenCursor::set(ui::ScreenCursor::Default);
    return 1;
}

} // namespace uDemodatenAnpassen
