/*
 * Runs recurring invoices: a series row in MOV_INVOICES_SERIES points to a base invoice, from
 * which a new order, delivery note and invoice are made for each due date.
 * RechnungSerieNaechstesDatum is the one date rule, used both to advance a series after an invoice
 * and to project its dates in SerienSummenHolen. Generated invoices carry the base invoice's ID
 * and their desired date, and the series keeps its last invoice, last date and next date.
 * RechnungSerieAktualisierenVorVorgangLoeschen relies on these links to step a series back, so it
 * has to run while the invoice still exists.
 */
#include "velmaro/documents/engine/uRechnungSerie.h"

#include "platform/fb/Statement.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/documents/engine/uArbeitseinheit.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uDataModuleVorgangsFunktionen.h"
#include "velmaro/documents/engine/uFeldWerte.h"
#include "velmaro/documents/engine/uKomplettlieferung.h"
#include "velmaro/documents/engine/uKomplettrechnung.h"
#include "velmaro/documents/engine/uOperationsRahmen.h"
#include "velmaro/documents/engine/uVorgaengeDienste.h"

#include <QDateTime>

#include <chrono>

using feldwerte::Zeile;

namespace {

// Both users of RechnungSerieNaechstesDatum in this unit test only for Erledigt, so NachEnde and
// Fehler end a series alike.
constexpr int Erledigt = 1, NachEnde = 254, Fehler = 255;
// Each entry serves both as a column of the base invoice and as a parameter name of the update of
// the new one. A further entry needs the array size, both loops and both SQL texts changed
// together.
const char* const Lastschrift[]
    = { "CUSTACCNAME", "CUSTACCNO", "BANKNAME", "BANKCODE", "BANKINGDESC1", "BANKINGDESC2" };

// A null column becomes an invalid date and the time of day is dropped; spalte goes the other way
// and writes an invalid date as null.
QDate tagDerSpalte(const QVariant& wert)
{
    return wert.isNull() ? QDate() : wert.toDateTime().date();
}

QVariant spalte(const QDate& datum)
{
    return datum.isValid() ? QVariant(QDateTime(datum, QTime(0, 0))) : QVariant();
}

} // namespace

// Only year and month of vorher count, its day does not. A date cut short by February therefore
// does not stick: with day 30 and step 1, 28 February is followed by 30 March.
int RechnungSerieNaechstesDatum(int tag, int schritt, QDate& naechstes, const QDate& vorher, const QDate& ende)
{
    using namespace std::chrono;
    constexpr int LetzterTag = 31, GroessterSchritt = 999;
    // An invalid vorher, as from a null NEXTEXEC, is refused too. On this path naechstes keeps its
    // old value.
    if (tag < 1 || tag > LetzterTag || schritt < 1 || schritt > GroessterSchritt || !vorher.isValid())
        return Fehler;
    // Adding months carries into the next year: November plus 3 is February of the following year.
    const year_month monat = year { vorher.year() } / month { unsigned(vorher.month()) } + months { schritt };
    const year_month_day_last letzter = monat / last;
    const unsigned tage = unsigned(letzter.day());
    // Day 31 stands for the last day of whatever month is reached, so it gives 30 April. A smaller
    // day is used as it is unless the month is too short: 30 in February gives the 28th or 29th.
    const year_month_day datum
        = tag == LetzterTag || tage < unsigned(tag) ? year_month_day(letzter) : monat / day { unsigned(tag) };
    if (!datum.ok())
        return Fehler;
    const QDate ergebnis(int(datum.year()), int(unsigned(datum.month())), int(unsigned(datum.day())));
    // The end date itself still belongs to the series; only a later date ends it. An invalid ende
    // means that the series has no end.
    if (ende.isValid() && ergebnis > ende) {
        naechstes = QDate();
        return NachEnde;
    }
    naechstes = ergebnis;
    return Erledigt;
}

int RechnungSerieErstellen(int rechnungID, fb::Transaction* transaktion)
{
    const auto warten = VorgangWarten();
    int auftragID = 0;
    if (DataModuleVorgaenge->IstRechnung1zu1(rechnungID, auftragID, transaktion) != 1) {
        VorgangMelden(QStringLiteral(
            "Diese Rechnung ist keine 1:1 Rechnung und kann daher nicht als Abo-Rechnung verwendet werden!"));
        return Fehler;
    }
    const auto& dialog = VorgaengeDienste().VorgangSerieNeu;
    // A missing dialog and a result of 0 or less both count as Fehler, without a further message
    // from here.
    return dialog && dialog(rechnungID, transaktion) > 0 ? Erledigt : Fehler;
}

bool RechnungSerieBearbeiten(int rechnungID, fb::Transaction* transaktion)
{
    int serieID = 0;
    {
        // Only the lookup falls back to the main transaction; the dialog gets the caller's pointer
        // as it came, null included.
        fb::Transaction& t = transaktion ? *transaktion : DataModuleMain->IB_TransactionMain();
        Zeile serie(DataModuleVorgaenge->Verbindung(), t,
            QStringLiteral("SELECT ID FROM MOV_INVOICES_SERIES where INVID = :INVID"), QStringLiteral("INVID"),
            rechnungID);
        serieID = serie["ID"].toInt();
    }
    const auto& dialog = VorgaengeDienste().VorgangSerieBearbeiten;
    return dialog && dialog(serieID, transaktion) > 0;
}

namespace {

// the delete of a series: its base invoice from the lookup, unlinked, and the series row
int serieLoeschen(const char* funktion, const QString& frage, const QString& suche, bool zuRechnung, int schluessel,
    fb::Transaction* transaktion, bool fragen)
{
    // A refusal is kept apart from Fehler, so that callers can tell a delete that was not wanted
    // from one that broke off.
    constexpr int Abgelehnt = 0;
    // The permission is checked even when fragen is false, which skips nothing but the question.
    if (!vorgangsrahmen::LoeschenErlaubt())
        return Abgelehnt;
    if (fragen && !vorgangsrahmen::JaGewaehlt(QStringLiteral("Löschbestätigung..."), frage))
        return Abgelehnt;
    fb::Connection& v = DataModuleVorgaenge->Verbindung();
    TArbeitseinheit einheit(v, transaktion, QStringLiteral("SERIE_LOESCHEN"));
    try {
        fb::Transaction& t = einheit.transaktion();
        einheit.sichern();
        QVariant serieID, rechnungID;
        {
            Zeile z(v, t, suche, QStringLiteral("ID"), schluessel);
            // The key is one half of the pair and the lookup supplies the other. With zuRechnung
            // false, key 7 is the series and INVID is read; with true, 7 is the invoice and the
            // series ID is read. Both lookups must name their parameter ID, because it is bound
            // here under that name.
            serieID = zuRechnung ? z["ID"] : QVariant(schluessel);
            rechnungID = zuRechnung ? QVariant(schluessel) : z["INVID"];
        }
        fb::Statement s(v, &t);
        // Only the base invoice is unlinked; invoices generated from the series are not touched.
        s.setSql(QStringLiteral("UPDATE MOV_INVOICES SET INVID_SERIESBASE=null, DESIRED_SERIESEXECDATE=null, "
                                "SERIESID=null where ID = :ID"));
        s.paramByName(QStringLiteral("ID")).setValue(rechnungID);
        s.execute();
        s.setSql(QStringLiteral("DELETE FROM MOV_INVOICES_SERIES where ID = :ID"));
        s.paramByName(QStringLiteral("ID")).setValue(serieID);
        s.execute();
        einheit.abschliessen();
        return Erledigt;
    } catch (const std::exception& e) {
        einheit.zuruecknehmenStill();
        VorgangMelden(
            QStringLiteral("In der Funktion \"%1\" ist ein Fehler aufgetreten: \r\n\r\n").arg(QLatin1String(funktion))
            + QString::fromUtf8(e.what()));
        return Fehler;
    }
}

} // namespace

int RechnungSerieLoeschen(int serieID, fb::Transaction* transaktion, bool fragen)
{
    return serieLoeschen("RechnungSerieLoeschen",
        QStringLiteral("Soll die ausgewählte Abo-Rechnung Serieninformation wirklich gelöscht werden?"),
        QStringLiteral("SELECT INVID FROM MOV_INVOICES_SERIES where ID = :ID"), false, serieID, transaktion, fragen);
}

int RechnungSerieLoeschenZuRechnung(int rechnungID, fb::Transaction* transaktion, bool fragen)
{
    return serieLoeschen("RechnungSerieLoeschenZuRechnung",
        QStringLiteral("Soll die Abo-Rechnung Serieninformation der Rechnung wirklich gelöscht werden?"),
        QStringLiteral("SELECT ID FROM MOV_INVOICES_SERIES where INVID = :ID"), true, rechnungID, transaktion, fragen);
}

// Makes the documents of one due date in the document transaction and commits once at the end.
// neueRechnungID is set only after that commit, so on failure it keeps the caller's value.
int RechnungSerieNaechstenVorgangErzeugen(
    int basisRechnungID, int serieID, int& neueRechnungID, const QDate& faellig, bool& vorschlaegeGefragt)
{
    const auto warten = VorgangWarten();
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    fb::Connection& v = e.Verbindung();
    fb::Transaction& t = e.IB_TransactionVorgang;
    // Used by the refusals on the way: the copied order or delivery note may already be written
    // and has to go with the rollback.
    auto abbrechen = [&t] {
        vorgangsrahmen::Zuruecknehmen(t);
        return Fehler;
    };
    try {
        QVariant lastschrift[6];
        {
            Zeile basis(v, t,
                QStringLiteral("SELECT ID, CUSTACCNAME, CUSTACCNO, BANKNAME, BANKCODE, BANKINGDESC1, BANKINGDESC2 FROM "
                               "MOV_INVOICES WHERE (ID=:ID)"),
                QStringLiteral("ID"), basisRechnungID);
            // Copied out because basis is gone after this block, while the values are needed again
            // once the new invoice exists.
            for (int i = 0; i < 6; ++i)
                lastschrift[i] = basis[Lastschrift[i]];
        }
        int auftragID = 0;
        // Also fills auftragID, the order behind the base invoice, which is the one copied below.
        if (e.IstRechnung1zu1(basisRechnungID, auftragID, &t) != 1) {
            VorgangMelden({ .art = TVorgangsMeldung::Art::Standard,
                .text
                = QStringLiteral("Diese Basis-Rechnung ist keine 1:1 Rechnung und kann daher nicht verwendet werden!"),
                .normalerCursor = true });
            return abbrechen();
        }
        // copy, delivery, invoice, link and the series' step are one unit of work: nothing is
        // committed before the invoice is linked, so a failure cannot bill a period twice
        int neuerAuftrag = 0;
        if (AngebotOderAuftragKopieren(&t, auftragID, neuerAuftrag, false) != Erledigt)
            return abbrechen();
        const int lieferschein = AuftragKomplettlieferung(neuerAuftrag, false, false, &t, false);
        // This call and the next return the ID of the new document rather than a status, so
        // anything below 1 is a failure. Each takes the ID from the step before, which fixes the
        // order: order, delivery note, invoice.
        if (lieferschein < 1)
            return abbrechen();
        const int rechnung = LieferscheinKomplettrechnung(lieferschein, false, &t, 1, 0);
        if (rechnung < 1)
            return abbrechen();

        QVariant rechnungsdatum;
        {
            Zeile neu(v, t, QStringLiteral("SELECT ID, INVDATE FROM MOV_INVOICES where ID = :NEUID"),
                QStringLiteral("NEUID"), rechnung);
            // Read back from the stored row, because LASTEXEC must equal the invoice's INVDATE:
            // that comparison later tells whether an invoice being deleted is the latest of its
            // series.
            rechnungsdatum = neu["INVDATE"];
        }
        fb::Statement s(v, &t);
        s.setSql(QStringLiteral("UPDATE MOV_INVOICES SET INVID_SERIESBASE = :BASEID, DESIRED_SERIESEXECDATE = :DATUM, "
                                "SERIESID = :SERIESID, CUSTACCNAME = :CUSTACCNAME, CUSTACCNO = :CUSTACCNO, BANKNAME = "
                                ":BANKNAME, BANKCODE = :BANKCODE, BANKINGDESC1 = :BANKINGDESC1, BANKINGDESC2 = "
                                ":BANKINGDESC2 where ID = :NEUID"));
        s.paramByName(QStringLiteral("BASEID")).setInteger(basisRechnungID);
        // The due date is kept apart from INVDATE; when this invoice is deleted, it becomes the
        // series' NEXTEXEC again.
        s.paramByName(QStringLiteral("DATUM")).setValue(spalte(faellig));
        s.paramByName(QStringLiteral("SERIESID")).setInteger(serieID);
        for (int i = 0; i < 6; ++i)
            s.paramByName(QString::fromLatin1(Lastschrift[i])).setValue(lastschrift[i]);
        s.paramByName(QStringLiteral("NEUID")).setInteger(rechnung);
        s.execute();

        {
            Zeile serie(v, t, QStringLiteral("SELECT * FROM MOV_INVOICES_SERIES where INVID = :BASEID"),
                QStringLiteral("BASEID"), basisRechnungID);
            if (!serie.leer()) {
                QDate naechstes;
                // Counts on from the stored NEXTEXEC, not from the invoice date, so a late run
                // does not shift the rhythm: due on 15 March with day 15 and step 1 but billed on
                // 20 March, the series is next due on 15 April.
                if (RechnungSerieNaechstesDatum(serie["DAYOFMONTH"].toInt(), serie["MONTHSTEP"].toInt(), naechstes,
                        tagDerSpalte(serie["NEXTEXEC"]), tagDerSpalte(serie["END_DATE"]))
                    != Erledigt)
                    naechstes = QDate(); // the series has ended
                fb::Statement schritt(v, &t);
                schritt.setSql(QStringLiteral("UPDATE MOV_INVOICES_SERIES SET LASTEXEC = :LASTEXEC, LASTINVID = "
                                              ":LASTINVID, NEXTEXEC = :NEXTEXEC where ID = :ID"));
                schritt.paramByName(QStringLiteral("LASTEXEC")).setValue(rechnungsdatum);
                schritt.paramByName(QStringLiteral("LASTINVID")).setInteger(rechnung);
                // An ended series gets null here, and the NEXTEXEC<=:ENDE condition in
                // SerienSummenHolen then no longer finds it.
                schritt.paramByName(QStringLiteral("NEXTEXEC")).setValue(spalte(naechstes));
                schritt.paramByName(QStringLiteral("ID")).setValue(serie["ID"]);
                schritt.execute();
            }
        }

        // Runs before the commit, so the proposals belong to the same unit of work.
        // vorschlaegeGefragt is the caller's and lasts across calls: once a run returns 1, the
        // following ones are passed false.
        if (const auto& vorschlaege = VorgaengeDienste().BestellVorschlagAusAuftragErzeugen)
            if (vorschlaege(neuerAuftrag, t, !vorschlaegeGefragt) == 1)
                vorschlaegeGefragt = true;
        t.commit();
        neueRechnungID = rechnung;
        return Erledigt;
    } catch (const std::exception& fehler) {
        // No header query is open for editing here, hence the empty list. The call cannot throw,
        // so the message below is reached even when the connection is lost.
        vorgangsrahmen::FehlerRuecknahme(e, {});
        VorgangMelden({ .art = TVorgangsMeldung::Art::Standard,
            .text
            = QStringLiteral(
                  "In der Funktion \"RechnungSerieNaechstenVorgangErzeugen\" ist ein Fehler aufgetreten: \r\n\r\n")
                + QString::fromUtf8(fehler.what()),
            .normalerCursor = true });
        return Fehler;
    }
}

// Reads the link, date and desired date from the invoice's own row and therefore has to run before
// that row is deleted. Nothing is committed here; the changes stand or fall with the transaction
// of the delete.
bool RechnungSerieAktualisierenVorVorgangLoeschen(int rechnungID, fb::Transaction* transaktion)
{
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    fb::Connection& v = e.Verbindung();
    fb::Transaction& t = transaktion ? *transaktion : e.IB_TransactionVorgang;
    feldwerte::Zeile rechnung(v, t,
        QStringLiteral("SELECT ID, INVDATE, INVID_SERIESBASE, DESIRED_SERIESEXECDATE FROM MOV_INVOICES where ID = :ID"),
        QStringLiteral("ID"), rechnungID);
    // 0 means that the invoice belongs to no series, and there is nothing to adjust.
    const int basis = rechnung["INVID_SERIESBASE"].toInt();
    if (basis == 0)
        return true;

    fb::Statement s(v, &t);
    // A base invoice refers to itself, which is how it is told from a generated one. The condition
    // INVID_SERIESBASE<>ID in the update leaves its own row out.
    if (basis == rechnungID) {
        // the series goes with its base invoice; the invoices generated from it stay, unlinked
        s.setSql(QStringLiteral("UPDATE MOV_INVOICES SET INVID_SERIESBASE=null, DESIRED_SERIESEXECDATE=null, "
                                "SERIESID=null where (INVID_SERIESBASE = :BASEID) AND (INVID_SERIESBASE<>ID)"));
        s.paramByName(QStringLiteral("BASEID")).setInteger(basis);
        s.execute();
        return true;
    }

    // a generated invoice: the series steps back when this is its latest invoice
    feldwerte::Zeile serie(v, t, QStringLiteral("SELECT * FROM MOV_INVOICES_SERIES where INVID = :BASEID"),
        QStringLiteral("BASEID"), basis);
    const QVariant datum = rechnung["INVDATE"];
    // Deleting an older invoice leaves the series as it is, and so does a series row that no
    // longer exists. With invoices for January, February and March, only deleting the March one
    // moves the series back.
    if (serie.leer() || serie["LASTEXEC"].toDateTime() != datum.toDateTime())
        return true;
    // The strict comparison leaves out the invoice about to be deleted. MAX over no rows still
    // yields one row holding nulls, so the null tests below are what detects that nothing earlier
    // exists.
    s.setSql(QStringLiteral("SELECT MAX(ID) AS MAXID, MAX(INVDATE) AS LETZTESDATUM FROM MOV_INVOICES where "
                            "(INVID_SERIESBASE=:BASEID) AND (INVDATE<:LASTINVDATE)"));
    s.paramByName(QStringLiteral("BASEID")).setInteger(basis);
    s.paramByName(QStringLiteral("LASTINVDATE")).setValue(datum);
    s.execute();
    // without an earlier invoice the series goes back to its base invoice
    QVariant letzteID = s.hasRow() && !s.fields(0).isNull() ? s.fields(0).value() : QVariant();
    QVariant letztesDatum = s.hasRow() && !s.fields(1).isNull() ? s.fields(1).value() : QVariant();
    if (letzteID.isNull() || letztesDatum.isNull()) {
        feldwerte::Zeile basisRechnung(
            v, t, QStringLiteral("SELECT ID, INVDATE FROM MOV_INVOICES where ID = :ID"), QStringLiteral("ID"), basis);
        letzteID = basisRechnung["ID"];
        letztesDatum = basisRechnung["INVDATE"];
    }
    fb::Statement zurueck(v, &t);
    zurueck.setSql(QStringLiteral("UPDATE MOV_INVOICES_SERIES SET LASTEXEC = :LASTEXEC, NEXTEXEC = :NEXTEXEC, "
                                  "LASTINVID = :LASTINVID where ID = :ID"));
    zurueck.paramByName(QStringLiteral("LASTEXEC")).setValue(letztesDatum);
    // The period of the deleted invoice falls due again: if it was meant for 15 March, the series
    // is next due on 15 March.
    zurueck.paramByName(QStringLiteral("NEXTEXEC")).setValue(rechnung["DESIRED_SERIESEXECDATE"]);
    zurueck.paramByName(QStringLiteral("LASTINVID")).setValue(letzteID);
    zurueck.paramByName(QStringLiteral("ID")).setValue(serie["ID"]);
    zurueck.execute();
    return true;
}

// Projects what the series would bill from start to ende, both included, taking net total and
// gross profit from the base invoice for each date.
int SerienSummenHolen(fb::Transaction* transaktion, const QString& land, int kategorie, const QDate& start,
    const QDate& ende, double& netto, double& rohgewinn)
{
    try {
        fb::Transaction& t = transaktion ? *transaktion : DataModuleMain->IB_TransactionMain();
        // Narrows the rows to series that can have a date in the range; a null NEXTEXEC fails the
        // comparison and drops out.
        QString sql = QStringLiteral(
            "SELECT MOV_INVOICES_SERIES.ID, MOV_INVOICES_SERIES.NEXTEXEC, MOV_INVOICES_SERIES.MONTHSTEP, "
            "MOV_INVOICES_SERIES.DAYOFMONTH, MOV_INVOICES_SERIES.END_DATE, MOV_INVOICES.INVDATE, "
            "MOV_INVOICES.TOTALNET, MOV_INVOICES.GROSSPROFIT FROM MOV_INVOICES_SERIES INNER JOIN MOV_INVOICES ON "
            "(MOV_INVOICES_SERIES.INVID=MOV_INVOICES.ID) WHERE ((MOV_INVOICES_SERIES.END_DATE >= :START) or "
            "(MOV_INVOICES_SERIES.END_DATE is null)) AND (MOV_INVOICES_SERIES.NEXTEXEC<=:ENDE)");
        // The optional conditions and the binding of their parameters below use the same tests and
        // must be changed together, since a parameter may only be bound when the text contains it.
        if (!land.isEmpty())
            sql += QStringLiteral(" AND (MOV_INVOICES.COUNTRY=:LAND)");
        if (kategorie > 0)
            sql += QStringLiteral(" AND (MOV_INVOICES.ORDERCATEGORY=:KATEGORIE)");
        fb::Cursor c(DataModuleVorgaenge->Verbindung(), &t);
        c.setSql(sql);
        c.paramByName(QStringLiteral("START")).setValue(spalte(start));
        c.paramByName(QStringLiteral("ENDE")).setValue(spalte(ende));
        if (!land.isEmpty())
            c.paramByName(QStringLiteral("LAND")).setString(land);
        if (kategorie > 0)
            c.paramByName(QStringLiteral("KATEGORIE")).setInteger(kategorie);
        // Summed in locals, so that after an error the caller's netto and rohgewinn are unchanged.
        double summeNetto = 0, summeRohgewinn = 0;
        for (c.open(); !c.eof(); c.next()) {
            const int tag = feldwerte::ganz(c, "DAYOFMONTH"), schritt = feldwerte::ganz(c, "MONTHSTEP");
            const QDate serienEnde = tagDerSpalte(feldwerte::wert(c, "END_DATE"));
            // Starts at NEXTEXEC even when that lies before start, because later dates follow from
            // it step by step; earlier ones are passed over without being counted. With NEXTEXEC
            // in January, step 1 and a range from March to May, the amounts are added three times.
            // The loop ends because an accepted step is at least 1 and each date falls in a later
            // month.
            for (QDate datum = tagDerSpalte(feldwerte::wert(c, "NEXTEXEC")); datum.isValid() && datum <= ende;) {
                if (datum >= start) {
                    summeNetto += feldwerte::zahl(c, "TOTALNET");
                    summeRohgewinn += feldwerte::zahl(c, "GROSSPROFIT");
                }
                QDate naechstes;
                if (RechnungSerieNaechstesDatum(tag, schritt, naechstes, datum, serienEnde) != Erledigt)
                    break; // the series ends here
                datum = naechstes;
            }
        }
        netto = summeNetto;
        rohgewinn = summeRohgewinn;
        return Erledigt;
    } catch (const std::exception& e) {
        VorgangMelden(QStringLiteral("Fehler in SerienSummenHolen: ") + QString::fromUtf8(e.what()));
        return Fehler;
    }
}
