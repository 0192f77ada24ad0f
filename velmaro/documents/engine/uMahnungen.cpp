// Dunning letters: the level of each invoice, its fee and texts, one report row per invoice,
// the raised level written in the document transaction and kept only when the user agrees.
#include "platform/fb/Statement.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/Money.h"
#include "platform/rtl/NumberFormat.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uTextVariablen.h"
#include "velmaro/documents/engine/uVorgaengeDienste.h"

#include <QVariantMap>

#include <algorithm>
#include <array>

namespace {

// Results of a run. Erhoeht is returned after the commit and nowhere else. Abgelehnt covers both a
// print that put out no letter and a user who declined the raise. Fehler covers an invoice held by
// another user and a failed print. Abgelehnt and Fehler both follow a rollback.
constexpr unsigned char Erhoeht = 1, Abgelehnt = 0, Fehler = 255;
// The labels of levels 1 to 4 sit in consecutive text modules, 5 to 8, so the account letter's own
// module 9 comes right after them.
constexpr int KontoTextbaustein = 9, ErsterStufenTextbaustein = 5;
constexpr int ArtLastschrift = 3, StatusInPruefung = 40;
// The fees of levels 1 to 4 are read from four consecutive options, 18 to 21.
constexpr int OptionErsteGebuehr = 18;

// Fits plain Latin-1 names and SQL. Texts with umlauts use QStringLiteral, since UTF-8 bytes read
// as Latin-1 would come out as wrong characters.
QString L(const char* name)
{
    return QString::fromLatin1(name);
}

// another user holds an invoice of the run
struct RechnungGesperrt
{
    QString nummer;
};

// one row of a statement with every column by name; empty when there is none
QVariantMap zeileLesen(fb::Connection& verbindung, fb::Transaction& transaktion, const QString& sql,
    const QString& parameter, const QVariant& wert)
{
    fb::Cursor c(verbindung, &transaktion);
    c.setSql(sql);
    c.paramByName(parameter).setValue(wert);
    c.open();
    // The first row is the one that counts; further rows are not fetched. With no row the map
    // stays empty, and t, n and g then read each column as "", 0.0 or 0 instead of failing.
    QVariantMap zeile;
    if (!c.eof())
        for (int i = 0; i < c.fieldCount(); ++i)
            zeile.insert(c.fields(i).fieldName(), c.fields(i).value());
    c.close();
    return zeile;
}

QString t(const QVariantMap& z, const char* name)
{
    return z.value(L(name)).toString();
}
double n(const QVariantMap& z, const char* name)
{
    return z.value(L(name)).toDouble();
}
int g(const QVariantMap& z, const char* name)
{
    return z.value(L(name)).toInt();
}

// A timestamp column arrives as QDateTime and loses its time here, so that dates compare by day.
QDate tag(const QVariant& v)
{
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

// a dunning date counts as set when it is later than the zero date (30.12.1899)
bool gesetzt(const QVariant& v)
{
    return !v.isNull() && tag(v) > QDate(1899, 12, 30);
}

QDateTime mitternacht(const QDate& d)
{
    return QDateTime(d, QTime(0, 0));
}

// The level printed now: the first dunning date that is not set, level 4 once three are set.
int Mahnstufe(const QVariant& datum1, const QVariant& datum2, const QVariant& datum3)
{
    // The order of the tests decides: with date 1 unset and date 2 set the level is still 1. The
    // result stays within 1 to 4, which the array indexes and the column names built from it rely
    // on.
    if (!gesetzt(datum1))
        return 1;
    if (!gesetzt(datum2))
        return 2;
    if (!gesetzt(datum3))
        return 3;
    return 4;
}

// The deadline a dunning letter names: its own date plus the days until the next level.
QString MahnFristText(const QDate& briefdatum, int tage)
{
    // Zero or negative days, for example from a payment condition without intervals, ask for
    // payment at once. With 10 days a letter of 15 March names 25 March.
    if (tage < 1)
        return QStringLiteral("Bitte überweisen Sie den offenen Betrag sofort.");
    return QStringLiteral("Bitte überweisen Sie den offenen Betrag bis zum %1.")
        .arg(rtl::DateToStr(briefdatum.addDays(tage)));
}

} // namespace

// State shared by all invoices of one run. mahnungDrucken fills it before the first call of
// mahnzeile, which only reads it.
struct TDataModuleVorgaenge::Mahnlauf
{
    bool kontoBrief = false;
    // Taken once per run, so that letters, dunning dates and deadlines agree even if the run
    // passes midnight.
    QDate heute;
    std::array<double, 4> gebuehren {};
    // the account letter's fixed texts: labels of levels 1 to 4 and text module 9
    std::array<QString, 4> stufenLabel;
    QVariantMap kontoText;
};

// Handles one invoice: works out level, fee and amounts, posts one report row and writes the
// raised level. It neither commits nor rolls back; mahnungDrucken decides that for the whole run.
void TDataModuleVorgaenge::mahnzeile(Mahnlauf& lauf, const QVariantMap& r)
{
    const int id = g(r, "ID");
    // Checked before the report row and the update. The exception ends the whole run, so one held
    // invoice also undoes the levels already raised for the invoices before it.
    if (RechnungDatenSatzInBearbeitung(id))
        throw RechnungGesperrt { t(r, "INVNO") };

    fb::Transaction& tr = IB_TransactionVorgang;
    const int kunde = g(r, "CUSTID");
    double gezahlt = 0;
    {
        // Payments marked 2 in FINANCIALACCOUNTING are left out. The null test is needed because
        // null<>2 is not true in SQL and would drop unmarked payments. Without any payment the sum
        // is null and gezahlt stays 0.
        fb::Cursor c(verbindung_, &tr);
        c.setSql(L("select sum(AMOUNT) as ZAHLSUMME from MOV_PAYMENTS where ((FINANCIALACCOUNTING<>2) or "
                   "(FINANCIALACCOUNTING is null)) and (CUSTID=:CUSTID) and (INVID = :INVID)"));
        c.paramByName(L("CUSTID")).setInteger(kunde);
        c.paramByName(L("INVID")).setInteger(id);
        c.open();
        if (!c.eof() && !c.fields(0).isNull())
            gezahlt = c.fields(0).asDouble();
        c.close();
    }
    const QVariantMap bedingung = zeileLesen(
        verbindung_, tr, L("select * from SUP_PAYCONDITIONS where ID=:ID"), L("ID"), r.value(L("PAYCONDITION")));
    // Phone, mail and account numbers come from the customer's current record, while name and
    // address further down come from the invoice row itself.
    const QVariantMap kundeZeile = zeileLesen(verbindung_, tr,
        L("select CUSTNO, PHONE1, PHONE2, FAX, EMAIL, DEBITORNO from BAS_CUSTOMERS where ID=:ID"), L("ID"), kunde);
    const QVariantMap mitarbeiter = zeileLesen(
        verbindung_, tr, L("select SIGNATURE from BAS_EMPLOYEES where ID=:ID"), L("ID"), r.value(L("EMPLID")));
    const QVariantMap land = zeileLesen(
        verbindung_, tr, L("select COUNTRY from SUP_COUNTRIES where CODE=:CODE"), L("CODE"), r.value(L("COUNTRY")));

    const int stufe = Mahnstufe(r.value(L("REMINDDATE1")), r.value(L("REMINDDATE2")), r.value(L("REMINDDATE3")));
    const double gebuehr = lauf.gebuehren[size_t(stufe - 1)];
    // The QByteArray behind constData lives until the end of the full expression, long enough for
    // g to build its key from it.
    const auto tage = [&](int k) { return g(bedingung, QStringLiteral("REMINDDAYS%1").arg(k).toLatin1().constData()); };
    // REMINDDAYS are counted from a common start, so the wait is the difference of two neighbours.
    // With 10, 20, 30 and 45 days, level 1 waits 10 and level 3 waits 15. Level 4 has no successor
    // and repeats the step from 3 to 4, again 15.
    const int naechsteTage = stufe == 4 ? tage(4) - tage(3) : tage(stufe + 1) - tage(stufe);

    // Stays empty for the account letter, which takes its texts from lauf.kontoText. The invoice
    // letter uses the text module its payment condition names for this level.
    QVariantMap text;
    if (!lauf.kontoBrief)
        text = zeileLesen(verbindung_, tr,
            L("select ID, LABEL, TEXT_HEADER, TEXTMODULE_INTRO, TEXTMODULE_END from SYS_TEXTMODULES where ID=:TID"),
            L("TID"), bedingung.value(QStringLiteral("REMINDTEXTID%1").arg(stufe)));

    const QDate rechnungsdatum = tag(r.value(L("INVDATE")));
    // The original due date, invoice date plus PAYDAYS. It is printed in P_ADDINFO01, apart from
    // the new deadline in M_PAYCONDITION.
    const QString zahlungsziel = rtl::DateToStr(rechnungsdatum.addDays(g(r, "PAYDAYS")));
    // the letter sets a deadline of its own: its date plus the days until the next level; the
    // invoice's payment text would repeat a due date that has passed
    const QString bedingungsText = MahnFristText(lauf.heute, naechsteTage);

    memtable::Table& m = dxMemDataReport;
    // Opens the row that the setze calls fill. It must stay open until m.post(), as the bank
    // charge and the totals are known only near the end.
    m.append();
    const auto setze = [&m](const char* feld, const QVariant& wert) { m.setValue(L(feld), wert); };
    setze("M_ID", r.value(L("INVNO")));
    setze("M_DATE", r.value(L("INVDATE")));
    const int kundenart = g(r, "CUSTKIND");
    setze("M_ADDRESSCOMPLETE",
        AnschriftFormatierenNachVorlage(kundenart, t(r, "ADDRESS"), t(r, "TITLE"), t(r, "NAME1"), t(r, "NAME2"),
            t(r, "NAME3"), t(r, "STREET"), t(r, "COUNTRY"), t(r, "ZIPCODE"), t(r, "CITY"), t(r, "CONTACTADDR"),
            t(r, "CONTACTTITLE"), t(r, "CONTACTNAME1"), t(r, "CONTACTNAME2")));
    for (const char* f : { "ADDRESS", "TITLE", "NAME1", "NAME2", "NAME3", "STREET", "ZIPCODE", "CITY" })
        setze((std::string("M_") + f).c_str(), r.value(L(f)));
    setze("M_COUNTRYC", r.value(L("COUNTRY")));
    setze("M_COUNTRY", land.value(L("COUNTRY")));
    setze("M_CUSTNO", kundeZeile.value(L("CUSTNO")));
    for (const char* f : { "PHONE1", "PHONE2", "FAX", "EMAIL", "DEBITORNO" })
        setze((std::string("M_") + f).c_str(), kundeZeile.value(L(f)));
    setze("M_CONTACT_ADDRESS", r.value(L("CONTACTADDR")));
    setze("M_CONTACT_TITLE", r.value(L("CONTACTTITLE")));
    setze("M_CONTACT_NAME1", r.value(L("CONTACTNAME1")));
    setze("M_CONTACT_NAME2", r.value(L("CONTACTNAME2")));
    setze("M_LETTERADDRESS",
        deFormatLetterAddress(t(r, "ADDRESS"), t(r, "TITLE"), t(r, "NAME1"), t(r, "CONTACTADDR"), t(r, "CONTACTTITLE"),
            t(r, "CONTACTNAME1"), L("D")));
    setze("M_VATID", r.value(L("VATID")));
    setze("M_EMPLOYEE_ADDRESS", r.value(L("EMPLADDR")));
    setze("M_EMPLOYEE_TITLE", r.value(L("EMPLTITLE")));
    setze("M_EMPLOYEE_NAME1", r.value(L("EMPLNAME1")));
    setze("M_EMPLOYEE_NAME2", r.value(L("EMPLNAME2")));
    setze("M_EMPLOYEE_SIGNATURE", mitarbeiter.value(L("SIGNATURE")));
    const QString name2 = t(r, "EMPLNAME2");
    // NAME2 goes before NAME1: "Anna" and "Berger" give "Anna Berger". Without NAME2 there is no
    // leading blank.
    setze("M_EMPLOYEE_NAMECOMPLETE", name2.isEmpty() ? t(r, "EMPLNAME1") : name2 + L(" ") + t(r, "EMPLNAME1"));
    setze("M_PAYCONDITION", bedingungsText);
    setze("M_PAYDAYS", r.value(L("PAYDAYS")));
    setze("M_CASHDISCDAYS", r.value(L("CASHDISCDAYS")));
    setze("M_CASHDISCPERC", r.value(L("CASHDISCPERC")));
    const double netto = n(r, "TOTALNET"), brutto = n(r, "TOTALGROSS");
    setze("P_TOTALNET", netto);
    setze("P_TOTALGROSS", brutto);
    setze("M_CURRENCY",
        netto != 0 && Global && Global->Anwendungsparameter ? QVariant(Global->Anwendungsparameter->Waehrung)
                                                            : QVariant());
    // The field has two meanings. For 119.00 gross with 19.00 paid, the account letter gets the
    // open 100.00 and the invoice letter the paid 19.00.
    setze("PT_TOTALNET",
        lauf.kontoBrief ? (rtl::Money::fromAmount(brutto) - rtl::Money::fromAmount(gezahlt)).toDouble() : gezahlt);
    setze("P_REMINDAMOUNT", gebuehr);
    if (!lauf.kontoBrief)
        setze("M_NOTES", r.value(L("NOTES")));
    setze("PT_ID", 1);
    setze("PT_TITLE", QString());
    setze("P_ADDINFO01", zahlungsziel);
    if (lauf.kontoBrief) {
        setze("P_ADDINFO02", lauf.stufenLabel[size_t(stufe - 1)]);
        setze("P_ADDINFO03", lauf.kontoText.value(L("LABEL")));
    } else
        setze("P_ADDINFO02", text.value(L("TEXT_HEADER")));
    setze("P_ADDINFO06", QVariant());
    const QVariantMap& texte = lauf.kontoBrief ? lauf.kontoText : text;
    setze("M_TEXT1", TextVariablenSetzen(t(texte, "TEXTMODULE_INTRO"), kundenart));
    setze("M_TEXT2", TextVariablenSetzen(t(texte, "TEXTMODULE_END"), kundenart));

    // the raised level and the direct-debit retry, written in the document transaction
    const QDateTime heute = mitternacht(lauf.heute);
    // Setting this level's date is what raises the level: the next run finds it set and Mahnstufe
    // moves on. At level 4 a further run overwrites REMINDDATE4.
    QStringList spalten { QStringLiteral("REMINDDATE%1=:HEUTE").arg(stufe), L("NEXTREMINDDATE=:NAECHSTE") };
    // The new state also takes the invoice out of later account runs, whose select accepts
    // PAYSTATE 10 and 20 only.
    if (stufe == 4)
        spalten << QStringLiteral("PAYSTATE=%1").arg(StatusInPruefung);
    double bankgebuehr = 0;
    QVariant bankdatum;
    if (g(bedingung, "KIND") == ArtLastschrift) {
        const int versuche = g(r, "ATTEMPTSFAIL"), wiederholungen = g(bedingung, "REPEATS");
        // While repeats are left, a new debit date is set REPEATDAYS ahead; once they are used up,
        // the failure counter goes up instead.
        if (versuche < wiederholungen) {
            bankdatum = mitternacht(lauf.heute.addDays(g(bedingung, "REPEATDAYS")));
            spalten << L("BANKINGDATE=:BANKINGDATE");
        }
        // The charge is counted per failed attempt, up to the number of repeats. At 5.00 with 2
        // repeats, 1 attempt costs 5.00 and 3 attempts cost 10.00.
        bankgebuehr = (rtl::Money::fromAmount(n(bedingung, "BANKCHARGE"))
            * rtl::Money::fromInteger(std::min(versuche, wiederholungen)))
                          .toDouble();
        if (versuche >= wiederholungen)
            spalten << L("ATTEMPTSFAIL=ATTEMPTSFAIL+1");
        setze("P_BANKCHARGE", bankgebuehr);
    }
    // With a bank charge of 5.00, 119.00 gross, 19.00 paid and a fee of 2.50 the customer owes
    // 107.50.
    const double gesamt = (rtl::Money::fromAmount(bankgebuehr) + rtl::Money::fromAmount(brutto)
        - rtl::Money::fromAmount(gezahlt) + rtl::Money::fromAmount(gebuehr))
                              .toDouble();
    setze("PT_TOTALGROSS", gesamt);
    if (!lauf.kontoBrief)
        setze("M_TOTALGROSS", gesamt);
    m.post();

    fb::Statement u(verbindung_, &tr);
    u.setSql(L("update MOV_INVOICES set ") + spalten.join(L(", ")) + L(" where ID=:ID"));
    u.paramByName(L("HEUTE")).setDateTime(heute);
    u.paramByName(L("NAECHSTE")).setDateTime(mitternacht(lauf.heute.addDays(naechsteTage)));
    // Bound only when the column was added above; the statement has no such parameter otherwise.
    if (!bankdatum.isNull())
        u.paramByName(L("BANKINGDATE")).setValue(bankdatum);
    u.paramByName(L("ID")).setInteger(id);
    u.execute();
}

// Runs in a fixed order: load fees and texts, let mahnzeile write row and level for each invoice,
// print, then ask. The document transaction stays open throughout, so the levels remain
// uncommitted while the print window and the question are shown.
unsigned char TDataModuleVorgaenge::mahnungDrucken(bool kontoBrief, const QList<int>& ids, bool vorschau)
{
    VorgangsstatusZuruecksetzen();
    Vorgangsart = vaMahnung;
    AktuelleTextbausteinArt = tbMahnung;
    wwDataSourceAktuellerVorgangskopf.SetDataSet(&IBOQueryMAHNUNGEN);
    struct Ende
    {
        // Closes the queries and resets the document state on every way out, exceptions included.
        TDataModuleVorgaenge& e;
        ~Ende()
        {
            e.IBOQueryMAHNUNGEN.close();
            e.dxMemDataReport.close();
            e.VorgangsstatusZuruecksetzen();
        }
    } ende { *this };

    Mahnlauf lauf;
    lauf.kontoBrief = kontoBrief;
    lauf.heute = Heute ? Heute() : QDate::currentDate();
    // A fee option that is empty or not a number counts as 0.
    for (int k = 0; k < 4; ++k)
        lauf.gebuehren[size_t(k)]
            = rtl::StrToFloatStored(DataModuleMain->HoleOptionsWert(OptionErsteGebuehr + k)).value_or(0.0);
    reportOeffnen();

    fb::Transaction& tr = IB_TransactionVorgang;
    int letzte = 0; // the last invoice dunned
    const QString textSql
        = L("select ID, LABEL, TEXT_HEADER, TEXTMODULE_INTRO, TEXTMODULE_END from SYS_TEXTMODULES where ID=:TID");
    try {
        if (kontoBrief) {
            lauf.kontoText = zeileLesen(verbindung_, tr, textSql, L("TID"), KontoTextbaustein);
            for (int k = 0; k < 4; ++k)
                lauf.stufenLabel[size_t(k)]
                    = t(zeileLesen(verbindung_, tr, textSql, L("TID"), ErsterStufenTextbaustein + k), "LABEL");
        }
        // The ids are customers for the account letter and invoices otherwise. The invoice select
        // applies no due conditions, so the caller's choice of invoices decides.
        const QString rechnungSql = kontoBrief
            // the due conditions of the dunning list: issued, and not held back by failed debits
            ? L("select * from MOV_INVOICES where (CUSTID=:CUSTID) and (LOCKED>0) and (TOTALGROSS>0) and (REMIND=1) "
                "AND ((PAYSTATE=10) OR (PAYSTATE=20)) AND (CUSTID > 0) AND (NEXTREMINDDATE<=:HEUTE) and "
                "((ATTEMPTSFAIL is null) or ((ATTEMPTSFAIL=1) and (REMINDDATE1 is null)) or "
                "((ATTEMPTSFAIL=2) and (REMINDDATE2 is null)) or ((ATTEMPTSFAIL=3) and (REMINDDATE3 is null)) or "
                "((ATTEMPTSFAIL=4) and (REMINDDATE4 is null)))")
            : L("SELECT * FROM MOV_INVOICES WHERE ID=:IID");
        for (int id : ids) {
            // The rows are copied and the cursor closed before mahnzeile runs, because it updates
            // the same table in the same transaction, including columns the account select filters
            // on.
            QList<QVariantMap> rechnungen;
            fb::Cursor c(verbindung_, &tr);
            c.setSql(rechnungSql);
            if (kontoBrief) {
                c.paramByName(L("CUSTID")).setInteger(id);
                // the end of today: every invoice due today or earlier
                c.paramByName(L("HEUTE")).setDateTime(mitternacht(lauf.heute.addDays(1)).addMSecs(-1));
            } else
                c.paramByName(L("IID")).setInteger(id);
            for (c.open(); !c.eof(); c.next()) {
                QVariantMap z;
                for (int i = 0; i < c.fieldCount(); ++i)
                    z.insert(c.fields(i).fieldName(), c.fields(i).value());
                rechnungen << z;
            }
            c.close();
            for (const QVariantMap& r : rechnungen) {
                mahnzeile(lauf, r);
                letzte = g(r, "ID");
            }
        }
        // the header of the run is the last invoice dunned: the output of the letters checks
        // and looks up through it as through the header of any document (customer, employee)
        if (letzte > 0) {
            // Closed first, so that the query runs anew with the new id.
            IBOQueryMAHNUNGEN.close();
            IBOQueryMAHNUNGEN.paramByName(L("IID")).setInteger(letzte);
            IBOQueryMAHNUNGEN.open();
        }
    } catch (const RechnungGesperrt& g) {
        tr.rollback();
        VorgangMelden(TVorgangsMeldung { TVorgangsMeldung::Art::Fehler, L("Fehler"),
            QStringLiteral("Die Rechnung %1 wird derzeit von einem anderen Benutzer bearbeitet!").arg(g.nummer) });
        return Fehler;
    } catch (...) {
        // Other errors go on to the caller, but not before the levels written so far are undone.
        if (tr.inTransaction())
            tr.rollback();
        throw;
    }

    const auto& fenster = kontoBrief ? VorgaengeDienste().Vorgangsdruck_MahnungenKundenKonten
                                     : VorgaengeDienste().Vorgangsdruck_MahnungenOffeneRechnungen;
    int ergebnis = Fehler;
    try {
        // The print function reports 1 for letters put out and 0 for none. An unset function, an
        // exception or another value counts as an error.
        ergebnis = fenster ? fenster(vorschau) : Fehler;
    } catch (...) {
        ergebnis = Fehler;
    }
    IBOQueryMAHNUNGEN.close();
    if (ergebnis == 0) {
        // no letter went out: no level is raised without the letter that announces it
        if (tr.inTransaction())
            tr.rollback();
        return Abgelehnt;
    }
    if (ergebnis != 1) {
        if (tr.inTransaction())
            tr.rollback();
        VorgangMelden(TVorgangsMeldung { TVorgangsMeldung::Art::Fehler, L("Fehler"),
            kontoBrief ? QStringLiteral("Beim Erzeugen der Mahnungen ist ein Fehler aufgetreten.\n\r\n\r(Funktion: "
                                        "Vorgangsdruck_MahnungenKundenKonten)")
                       : QStringLiteral("Beim Erzeugen der Mahnungen ist ein Fehler aufgetreten.\n\r\n\r(Funktion: "
                                        "Vorgangsdruck_MahnungenOffeneRechnungen)\n\r\n\rSollte der erneut wiederholt "
                                        "auftreten, wenden Sie sich an Ihren zuständigen Parvelin-Partner.") });
        return Fehler;
    }
    const QString frage = dxMemDataReport.rowCount() < 2
        ? QStringLiteral("Soll die Mahnstufe der Rechnung erhöht werden?")
        : QStringLiteral("Sollen die Mahnstufen der ausgewählten Rechnungen erhöht werden?");
    // Only an explicit yes keeps the levels. After any other answer the letters are out, yet the
    // invoices stay at their old level and would get the same one again.
    if (VorgangFragen({ .titel = QStringLiteral("Mahnstufe erhöhen..."),
            .text = frage,
            .antworten = { TVorgangsFrage::Ja, TVorgangsFrage::Nein } })
        == TVorgangsFrage::Ja) {
        tr.commit();
        return Erhoeht;
    }
    if (tr.inTransaction())
        tr.rollback();
    return Abgelehnt;
}

unsigned char TDataModuleVorgaenge::MahnungDrucken_OffeneRechnungen(const QList<int>& rechnungIDs, bool vorschau)
{
    return mahnungDrucken(false, rechnungIDs, vorschau);
}

unsigned char TDataModuleVorgaenge::MahnungDrucken_Kundenkonten(const QList<int>& kundenIDs, bool vorschau)
{
    return mahnungDrucken(true, kundenIDs, vorschau);
}
