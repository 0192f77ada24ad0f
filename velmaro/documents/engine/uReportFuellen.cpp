// Filling the report record from the open document.
#include "velmaro/documents/engine/uReportFuellen.h"

#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/Money.h"
#include "platform/rtl/NumberFormat.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uDataModuleVorgangsFunktionen.h"
#include "velmaro/documents/engine/uESRWerte.h"
#include "velmaro/documents/engine/uFeldWerte.h"
#include "velmaro/documents/engine/uPositionsBetraege.h"
#include "velmaro/documents/engine/uReportDatensatz.h"
#include "velmaro/documents/engine/uTextVariablen.h"

namespace {

// Shortens the many column names below. It decodes Latin-1, so it suits ASCII names; German
// display texts use QStringLiteral instead.
QString L(const char* name)
{
    return QString::fromLatin1(name);
}

// the kinds of payment terms whose invoices name a due date (TZahlungsbedingungsArt)
constexpr int kArtAufRechnung = 1, kArtSonstiges = 5;

// Opens the positions and the article table beside them (following each position's
// article); the article table closes again when the filling ends.
class ArtikelNebenPositionen
{
public:
    // The parameters of the position query have to be set before this object is made, because the
    // constructor opens the query. Afterwards, moving through the positions moves the article
    // table along.
    ArtikelNebenPositionen(fb::Table& artikel, fb::Query& positionen)
        : artikel_(artikel)
    {
        // The positions open first so that the article table finds a current master row when it
        // opens.
        positionen.open();
        // The article table may still be open under another link from earlier use, so it is closed
        // before the link is replaced.
        artikel_.close();
        // Ties the article's ID to the line's ARTID. Code that reads article columns during a
        // fill, such as the photo, relies on this link and does no lookup of its own.
        artikel_.setMasterSource(&positionen, L("ARTID"), L("ID"));
        artikel_.open();
    }
    // Runs on every way out of the fill, including the early return for a document without lines.
    // The position query is left open.
    ~ArtikelNebenPositionen() { artikel_.close(); }
    ArtikelNebenPositionen(const ArtikelNebenPositionen&) = delete;
    ArtikelNebenPositionen& operator=(const ArtikelNebenPositionen&) = delete;

private:
    // Only borrowed: the table has to outlive this object, as the module's own tables do within a
    // fill.
    fb::Table& artikel_;
};

using feldwerte::ganz;
using feldwerte::text;
using feldwerte::wert;
using feldwerte::zahl;

// Reads a column as a plain date. A database null becomes an empty variant, so the report field
// stays null; a caller that converts the result with toDate gets an invalid date in that case.
QVariant datum(fb::Query& q, const char* name)
{
    const QVariant v = wert(q, name);
    if (v.isNull())
        return {};
    // Cuts the time of day: 3 May 14:30 becomes 3 May.
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    return v.toDate();
}

// a field of the record's row being built (or current row); null without one
QVariant aktuellerWert(const memtable::Table& t, int feld)
{
    // Reading is refused when the table is closed, the field number is negative, or the table is
    // browsing without a current row. While a row is being appended the state is not Browse, so
    // values set so far in that row can be read; the text variables depend on this.
    if (!t.active() || feld < 0 || (t.state() == memtable::State::Browse && t.recNo() < 0))
        return {};
    return t.value(feld);
}

// The price format of the loaded application settings, or the program-wide default when no
// settings object exists, so a fill also works without them.
QString waehrungsformat()
{
    return Global && Global->Anwendungsparameter ? Global->Anwendungsparameter->Preisformat : Preisformat;
}

// Same fallback as for the price format, here for the currency code.
QString waehrungscode()
{
    return Global && Global->Anwendungsparameter ? Global->Anwendungsparameter->Waehrung : Waehrung;
}

// Prompts written into the record in place of missing data, only while DatenEinfaerben is set.
// Without that flag the fields stay null and nothing of the prompt can reach the output.
const QString hierKunde = QStringLiteral("Hier klicken um Kunden einzugeben");
const QString hierArtikel = QStringLiteral("Hier klicken um Artikel einzugeben");

} // namespace

// ----------------------------------------------------------------- record and dispatch

void TDataModuleVorgaenge::reportOeffnen()
{
    // Layout and handlers are set up on the first call only; a table that already has fields keeps
    // them. Later calls just restart the record.
    if (dxMemDataReport.fieldCount() == 0) {
        ReportTabelleAnlegen(dxMemDataReport);
        // Numbers the rows as they are appended. The counter is raised before it is stored, so the
        // first row gets 1. Column 0 is RecId by the order ReportTabelleAnlegen declares.
        dxMemDataReport.onNewRecord = [this](memtable::Table& t) { t.setValue(0, ++reportRecId_); };
        // the page view proposes the document's mail address as recipient
        dxMemDataReport.setFieldChange(QStringLiteral("M_EMAIL"),
            [this](memtable::Table& t, int feld) { EMailEmpfaenger = t.value(feld).toString(); });
    }
    // The fills append rows without clearing anything themselves, so they depend on this close and
    // open for an empty record. Whatever is still needed from the previous fill has to be read
    // before this point.
    dxMemDataReport.close();
    // Reset before the first append, so the numbering starts at 1 again for each fill.
    reportRecId_ = 0;
    dxMemDataReport.open();
}

// Closes the record and touches neither its handlers nor the row counter; reportOeffnen resets the
// counter at the next fill.
void TDataModuleVorgaenge::Report_DatenSchliessen()
{
    dxMemDataReport.close();
}

// Picks the fill by the kind of the open document. The result is 1 when the record was filled and
// -2 when there was nothing to fill it from.
signed char TDataModuleVorgaenge::Report_DatenFuellen()
{
    switch (Vorgangsart) {
    // Quotes and orders share one fill, as both are read from the order queries; that fill looks
    // at Vorgangsart again to choose the matching texts.
    case vaAngebot:
    case vaAuftrag:
        return Angebot_FillMemData();
    case vaLieferschein:
        return Lieferschein_FillMemData();
    case vaRechnung:
        return Rechnung_FillMemData();
    case vaBrief:
        return Brief_FillMemData();
    case vaBestellung:
        return Bestellung_FillMemData();
    default:
        return -2; // dunning letters fill the record themselves
    }
}

QString TDataModuleVorgaenge::TextVariablenSetzen(const QString& eingabe, int kundenart)
{
    // Variables are resolved from the row being built, so a variable sees just the fields set
    // before the call. This is why the fills set address, dates and totals first and resolve texts
    // after them.
    memtable::Table& t = dxMemDataReport;
    TVorgangsMeldung fehler;
    // The current date comes from the hook Heute when one is installed, else from the system
    // clock. The lookup turns a name into a column number and yields null for a negative one.
    const QString text = textvariablen::DokumentTextAufloesen(
        eingabe, kundenart, [&t](const QString& name) { return aktuellerWert(t, t.fieldIndex(name)); },
        waehrungsformat(), Heute ? Heute() : QDate::currentDate(), fehler);
    // the fill goes on with the text as it stands: the box comes where the text is read
    if (const auto& zeigen = VorgaengeDienste().MeldungZeigen; !fehler.leer() && zeigen)
        zeigen(fehler);
    return text;
}

QString TDataModuleVorgaenge::ArtikelTextVariablenSetzen(const QString& eingabe, const QDate& datum)
{
    // Rebuilds the list of names and kinds on each call from the field list, translated into the
    // kinds the variable resolver knows.
    std::vector<textvariablen::Feld> felder;
    for (const Reportfeld& f : ReportFelder()) {
        // Default for the kinds without a case below: KleineZahl, Memo, Binaer and Bild.
        textvariablen::Feldart art = textvariablen::Feldart::Andere;
        switch (f.art) {
        case Reportfeldart::Text:
            art = textvariablen::Feldart::Text;
            break;
        case Reportfeldart::Ganzzahl:
            art = textvariablen::Feldart::Ganzzahl;
            break;
        case Reportfeldart::Kommazahl:
            art = textvariablen::Feldart::Kommazahl;
            break;
        case Reportfeldart::Datum:
            art = textvariablen::Feldart::Datum;
            break;
        case Reportfeldart::DatumZeit:
            art = textvariablen::Feldart::DatumZeit;
            break;
        default:
            break;
        }
        // An entry is added for every field, including those of kind Andere. Leaving one out would
        // shift the positions behind it, and the lookup below would read the wrong columns: entry
        // 0 is M_ID, which is column 1.
        felder.push_back({ QString::fromLatin1(f.name), art });
    }
    memtable::Table& t = dxMemDataReport;
    // field 0 of the table is RecId
    return textvariablen::ArtikelTextVariablenAufloesen(
        eingabe, datum, felder, [&t](int i) { return aktuellerWert(t, i + 1); });
}

// Thin entry point to the check-digit routine of the esr unit, which does the work.
int TDataModuleVorgaenge::Modulo10(const QString& ziffern)
{
    return esr::Modulo10(ziffern);
}

// Supplies the settings and passes the rest through; the values come back in the reference
// parameters.
unsigned char TDataModuleVorgaenge::ESRWerteErmitteln(int rechnungsNr, QString& konto, double betrag, QString& referenz,
    QString& codierzeile, QString& kontoName, QString& bankName1, QString& bankName2)
{
    // Stands in when no settings are loaded. It has to live in this scope, because the reference
    // below may be bound to it until the call returns.
    TESREinstellungen leer;
    const TESREinstellungen& e = Global && Global->ESREinstellungen ? *Global->ESREinstellungen : leer;
    return esr::WerteErmitteln(e, rechnungsNr, konto, betrag, referenz, codierzeile, kontoName, bankName1, bankName2);
}

// ----------------------------------------------------------------- shared row pieces

void TDataModuleVorgaenge::reportAdresse(fb::Query& kopf, bool mitBank, const char* faxFeld, const char* emailFeld)
{
    // Writes the address part of the row being appended. Name, street and contact come from the
    // document header, while phone, fax, mail and the customer's own fields come from the current
    // customer row. A later change of the customer's phone number thus shows on a reprint, but a
    // change of street does not. The caller names the fax and mail columns that suit its kind of
    // document.
    memtable::Table& r = dxMemDataReport;
    fb::Table& kunde = IBOTableBAS_CUSTOMERS;
    // A header without NAME1 counts as having no customer yet. The remaining address fields then
    // stay null, even where the customer table has a current row.
    if (text(kopf, "NAME1").isEmpty()) {
        if (DatenEinfaerben)
            r.setValue(L("M_ADDRESSCOMPLETE"), hierKunde);
        return;
    }
    r.setValue(L("M_ADDRESSCOMPLETE"),
        AnschriftFormatierenNachVorlage(ganz(kopf, "CUSTKIND"), text(kopf, "ADDRESS"), text(kopf, "TITLE"),
            text(kopf, "NAME1"), text(kopf, "NAME2"), text(kopf, "NAME3"), text(kopf, "STREET"), text(kopf, "COUNTRY"),
            text(kopf, "ZIPCODE"), text(kopf, "CITY"), text(kopf, "CONTACTADDR"), text(kopf, "CONTACTTITLE"),
            text(kopf, "CONTACTNAME1"), text(kopf, "CONTACTNAME2")));
    r.setValue(L("M_ADDRESS"), wert(kopf, "ADDRESS"));
    r.setValue(L("M_TITLE"), wert(kopf, "TITLE"));
    r.setValue(L("M_NAME1"), wert(kopf, "NAME1"));
    r.setValue(L("M_NAME2"), wert(kopf, "NAME2"));
    r.setValue(L("M_NAME3"), wert(kopf, "NAME3"));
    r.setValue(L("M_STREET"), wert(kopf, "STREET"));
    // The header's COUNTRY holds the code; the full country name is read from the current row of
    // the country table.
    r.setValue(L("M_COUNTRYC"), wert(kopf, "COUNTRY"));
    r.setValue(L("M_COUNTRY"), wert(IBOTableSUP_COUNTRIES, "COUNTRY"));
    r.setValue(L("M_ZIPCODE"), wert(kopf, "ZIPCODE"));
    r.setValue(L("M_CITY"), wert(kopf, "CITY"));
    // A missing customer number stays null instead of becoming an empty text; a present one is
    // converted to text for the text column.
    r.setValue(L("M_CUSTNO"), wert(kunde, "CUSTNO").isNull() ? QVariant() : QVariant(text(kunde, "CUSTNO")));
    r.setValue(L("M_PHONE1"), wert(kunde, "PHONE1"));
    r.setValue(L("M_PHONE2"), wert(kunde, "PHONE2"));
    r.setValue(L("M_FAX"), wert(kunde, faxFeld));
    // Setting this field triggers the change handler from reportOeffnen, which takes the value
    // over as the mail recipient.
    r.setValue(L("M_EMAIL"), wert(kunde, emailFeld));
    r.setValue(L("M_CONTACT_ADDRESS"), wert(kopf, "CONTACTADDR"));
    r.setValue(L("M_CONTACT_TITLE"), wert(kopf, "CONTACTTITLE"));
    r.setValue(L("M_CONTACT_NAME1"), wert(kopf, "CONTACTNAME1"));
    r.setValue(L("M_CONTACT_NAME2"), wert(kopf, "CONTACTNAME2"));
    r.setValue(L("M_DEBITORNO"), wert(kunde, "DEBITORNO"));
    r.setValue(L("M_LETTERADDRESS"),
        deFormatLetterAddress(text(kopf, "ADDRESS"), text(kopf, "TITLE"), text(kopf, "NAME1"),
            text(kopf, "CONTACTADDR"), text(kopf, "CONTACTTITLE"), text(kopf, "CONTACTNAME1"), QStringLiteral("D")));
    r.setValue(L("M_VATID"), wert(kunde, "VATID"));
    r.setValue(L("M_CUSTNOTES"), wert(kunde, "NOTES"));
    // Bank data is written for orders, quotes and invoices; delivery notes and letters pass false
    // and leave these fields null.
    if (mitBank) {
        r.setValue(L("M_BANKNAME"), wert(kopf, "BANKNAME"));
        r.setValue(L("M_BANKCODE"), wert(kopf, "BANKCODE"));
        r.setValue(L("M_CUSTACCNO"), wert(kopf, "CUSTACCNO"));
        r.setValue(L("M_CUSTACCNAME"), wert(kopf, "CUSTACCNAME"));
    }
    // The customer's five free fields go to the M_C_ names. The document's own free fields use the
    // M_INDIVIDUAL names and are set by the individual fills.
    for (const char* n : { "1", "2", "3", "4", "5" }) {
        const QByteArray quelle = QByteArray("INDIVIDUAL") + n;
        r.setValue(L("M_C_INDIVIDUAL") + L(n), wert(kunde, quelle.constData()));
    }
}

void TDataModuleVorgaenge::reportMitarbeiter(fb::Query& kopf, bool mitTitel)
{
    // The name parts come from the document header, signature and contact data from the current
    // employee row, so that row has to belong to the document's employee.
    memtable::Table& r = dxMemDataReport;
    fb::Table& m = IBOTableBAS_EMPLOYEES;
    r.setValue(L("M_EMPLOYEE_ADDRESS"), wert(kopf, "EMPLADDR"));
    // Purchase orders pass false and get an empty title; their header column EMPLTITLE is then not
    // read.
    r.setValue(L("M_EMPLOYEE_TITLE"), mitTitel ? wert(kopf, "EMPLTITLE") : QVariant(QString()));
    r.setValue(L("M_EMPLOYEE_NAME1"), wert(kopf, "EMPLNAME1"));
    r.setValue(L("M_EMPLOYEE_NAME2"), wert(kopf, "EMPLNAME2"));
    r.setValue(L("M_EMPLOYEE_SIGNATURE"), wert(m, "SIGNATURE"));
    r.setValue(L("M_EMPLOYEE_PHONE"), wert(m, "PHONE"));
    r.setValue(L("M_EMPLOYEE_FAX"), wert(m, "FAX"));
    r.setValue(L("M_EMPLOYEE_EMAIL"), wert(m, "EMAIL"));
    r.setValue(L("M_EMPLOYEE_DEPARTMENT"), wert(m, "DEPARTMENT"));
    r.setValue(L("M_EMPLOYEE_EMPLPOS"), wert(m, "EMPLPOS"));
    r.setValue(L("M_EMPLOYEE_OTHERS"), wert(m, "OTHERS"));
    // EMPLNAME2 goes in front of EMPLNAME1 with one space. When it is empty, EMPLNAME1 stands
    // alone without a leading space.
    const QString vorname = text(kopf, "EMPLNAME2");
    r.setValue(L("M_EMPLOYEE_NAMECOMPLETE"),
        vorname.isEmpty() ? text(kopf, "EMPLNAME1") : vorname + QLatin1Char(' ') + text(kopf, "EMPLNAME1"));
}

// Expects the article table to stand on the article of the current line, which the link made by
// ArtikelNebenPositionen provides.
void TDataModuleVorgaenge::reportArtikelbild()
{
    const QVariant foto = wert(IBOTableBAS_ARTICLES, "PHOTO");
    // A stored but empty photo is treated like a null one, so both print the blank picture.
    const bool leer = foto.isNull() || foto.toByteArray().isEmpty();
    dxMemDataReport.setValue(L("P_ART_PICTURE"), leer ? QVariant(ImageLeeresArtikelPhoto()) : foto);
}

// ----------------------------------------------------------------- quotes, orders, delivery notes, invoices

signed char TDataModuleVorgaenge::Angebot_FillMemData()
{
    return kettenbelegFuellen(Kettenart::Auftrag);
}
// Delivery notes, invoices, quotes and orders differ in queries, column names and some rules but
// share the row layout, so one routine fills them all, told the kind by its argument.
signed char TDataModuleVorgaenge::Lieferschein_FillMemData()
{
    return kettenbelegFuellen(Kettenart::Lieferschein);
}
signed char TDataModuleVorgaenge::Rechnung_FillMemData()
{
    return kettenbelegFuellen(Kettenart::Rechnung);
}

// Writes one row per document line and repeats the header values in each, because the record is
// flat. The header query is not opened here and has to stand on the document already. Within a row
// the order matters: texts with variables come after the fields they can refer to, and the printed
// price fields after their net and gross sources.
signed char TDataModuleVorgaenge::kettenbelegFuellen(Kettenart art)
{
    const bool auftrag = art == Kettenart::Auftrag;
    const bool lieferschein = art == Kettenart::Lieferschein;
    const bool rechnung = art == Kettenart::Rechnung;
    fb::Query& kopf = auftrag ? IBOQueryMOV_ORDERS : (lieferschein ? IBOQueryDELIVERIES : IBOQueryMOV_INVOICES);
    fb::Query& pos = auftrag ? IBOQueryMOV_ORDERS_POSITIONS
                             : (lieferschein ? IBOQueryMOV_DELIVERIES_POSITIONS : IBOQueryMOV_INVOICES_POSITIONS);

    // Closed first so that reopening runs the query with the new document ID instead of showing
    // the lines of the previous document.
    pos.close();
    if (auftrag)
        pos.paramByName(L("ORDERID")).setInteger(AuftragID);
    else if (lieferschein)
        pos.paramByName(L("DELID")).setInteger(LieferscheinID);
    else
        pos.paramByName(L("INVID")).setInteger(RechnungID);
    // Opens the lines and keeps the article table linked until the routine returns; the object has
    // to stay a named local for that.
    const ArtikelNebenPositionen artikel(IBOTableBAS_ARTICLES, pos);
    // Leaves before reportOeffnen, so the record of an earlier fill stays as it was.
    if (pos.isEmpty())
        return -2;

    double bruttoVorher = 0;
    QString esrKonto, esrReferenz, esrCode, esrName, esrBank1, esrBank2;
    if (rechnung) {
        // The gross total of the previous fill has to be read here, because reportOeffnen below
        // discards those rows. With no earlier record it stays 0.
        if (dxMemDataReport.active() && !dxMemDataReport.isEmpty())
            bruttoVorher = dxMemDataReport.value(0, dxMemDataReport.fieldByName(L("M_TOTALGROSS"))).toDouble();
        // The payment-slip values depend on the header alone, so they are determined once for all
        // rows. Outside the Swiss version the strings stay empty and are written as such.
        if (SchweizVersion)
            ESRWerteErmitteln(ganz(kopf, "INVNO"), esrKonto, zahl(kopf, "TOTALGROSS"), esrReferenz, esrCode, esrName,
                esrBank1, esrBank2);
    }

    // From here on the old record is gone; the checks and reads that need it are above.
    reportOeffnen();
    memtable::Table& r = dxMemDataReport;
    const QString format = waehrungsformat();
    const int kundenart = ganz(kopf, "CUSTKIND");
    for (pos.first(); !pos.eof(); pos.next()) {
        r.append();
        // 1. number and date
        const char* nummer = auftrag ? "ORDERNO" : (lieferschein ? "DELNO" : "INVNO");
        const char* datumFeld = auftrag ? "ORDERDATE" : (lieferschein ? "DELDATE" : "INVDATE");
        r.setValue(L("M_ID"), wert(kopf, nummer));
        r.setValue(L("M_DATE"), datum(kopf, datumFeld));
        // 2. address
        reportAdresse(kopf, !lieferschein, auftrag ? "FAX" : (lieferschein ? "DELFAX" : "INVFAX"),
            auftrag ? "EMAIL" : (lieferschein ? "DELEMAIL" : "INVEMAIL"));
        // Replaces the customer's VAT ID, set by reportAdresse just before, with the one stored in
        // the invoice. The name test repeats the condition of reportAdresse so that a row without
        // an address stays without a VAT ID too.
        if (rechnung && !text(kopf, "NAME1").isEmpty())
            r.setValue(L("M_VATID"), wert(kopf, "VATID"));
        // 3. employee
        reportMitarbeiter(kopf, true);
        // 4. delivery
        if (auftrag) {
            r.setValue(L("M_DELDATE"), datum(kopf, "DELDATE"));
            r.setValue(L("M_DELCONDITIONLABEL"), wert(IBOTableSUP_DELCONDITIONS, "LABEL"));
            r.setValue(L("M_DELCONDITION"),
                TextVariablenSetzen(
                    text(IBOTableSUP_DELCONDITIONS, Vorgangsart == vaAngebot ? "TEXT_OFFER" : "TEXT_ORDER"),
                    kundenart));
        } else if (lieferschein) {
            r.setValue(L("M_DELDATE"), datum(kopf, "DELDATE"));
            r.setValue(
                L("M_DELCONDITION"), TextVariablenSetzen(text(IBOTableSUP_DELCONDITIONS, "TEXT_DELIVERY"), kundenart));
            // Delivery notes get the currency on each row here; for orders and invoices it is set
            // further down, on article lines.
            r.setValue(L("M_CURRENCY"), waehrungscode());
        } else if (Rechnung1zu1) {
            // A 1:1 invoice shows the delivery date of the current line. Other invoices leave the
            // header field null.
            r.setValue(L("M_DELDATE"), datum(pos, "DELDATE"));
        }
        // 5. payment, VAT and totals
        if (!lieferschein) {
            fb::Table& b = IBOTableSUP_PAYCONDITIONS;
            r.setValue(L("M_PAYCONDITIONLABEL"), wert(b, "LABEL"));
            QString zahlungstext;
            QDate basis;
            QVariant tage, skontoTage, skontoProzent;
            // Quotes and orders take days and discount from the payment term as it stands now.
            // Invoices take them from their own header, so a later change of the term does not
            // move the due date of an existing invoice.
            if (auftrag) {
                zahlungstext = text(b, Vorgangsart == vaAngebot ? "TEXT_OFFER" : "TEXT_ORDER");
                basis = datum(kopf, "ORDERDATE").toDate();
                tage = wert(b, "PAYDAYS");
                skontoTage = wert(b, "CASHDISCDAYS");
                skontoProzent = wert(b, "CASHDISCPERC");
            } else {
                zahlungstext = text(b, "TEXT_INVOICE");
                basis = datum(kopf, "INVDATE").toDate();
                tage = wert(kopf, "PAYDAYS");
                skontoTage = wert(kopf, "CASHDISCDAYS");
                skontoProzent = wert(kopf, "CASHDISCPERC");
                // a term without its own text prints the sentence built from its days
                if (zahlungstext.trimmed().isEmpty())
                    zahlungstext = StandardZahlungstext(
                        ganz(b, "KIND"), tage.toInt(), skontoTage.toInt(), skontoProzent.toDouble());
            }
            // The date markers are filled before the general variables. An invoice of 1 March with
            // 30 days gives 31 March. A null number of days counts as 0 and gives the document
            // date itself.
            zahlungstext.replace(QStringLiteral("<ZAHLUNGSZIEL DATUM>"), rtl::DateToStr(basis.addDays(tage.toInt())));
            zahlungstext.replace(QStringLiteral("<SKONTO DATUM>"), rtl::DateToStr(basis.addDays(skontoTage.toInt())));
            zahlungstext.replace(QStringLiteral("<SKONTO PROZENT>"), rtl::FloatToStr(skontoProzent.toDouble()));
            // The discount amount is worked out for invoices alone: 1190.00 gross at 2 percent
            // gives 23.80. In quotes and orders this marker stays in the text handed to
            // TextVariablenSetzen.
            if (rechnung)
                zahlungstext.replace(QStringLiteral("<SKONTO BETRAG>"),
                    rtl::FormatFloat(format, zahl(kopf, "TOTALGROSS") * skontoProzent.toDouble() / 100.0));
            r.setValue(L("M_PAYDAYS"), tage);
            r.setValue(L("M_CASHDISCDAYS"), skontoTage);
            r.setValue(L("M_CASHDISCPERC"), skontoProzent);
            for (const char* f : { "VAT1PERC", "VAT2PERC", "VAT1", "VAT2", "TOTALNET", "TOTALGROSS" })
                r.setValue(L("M_") + L(f), wert(kopf, f));
            r.setValue(L("M_NOTES"), wert(kopf, "NOTES"));
            // Resolved after the days and totals are in the row, so that variables in the term's
            // text can refer to them.
            r.setValue(L("M_PAYCONDITION"), TextVariablenSetzen(zahlungstext, kundenart));
        } else {
            r.setValue(L("M_NOTES"), wert(kopf, "NOTES"));
        }
        // 6. user fields and category
        if (!lieferschein)
            r.setValue(L("M_ORDERCATEGORYID"), wert(kopf, "ORDERCATEGORY"));
        // The category label is written for delivery notes as well, although the category ID above
        // is left out for them.
        r.setValue(L("M_ORDERCATEGORY"), wert(IBOTableSUP_ORDERCATEGORIES, "LABEL"));
        for (const char* n : { "1", "2", "3", "4", "5" }) {
            const QByteArray quelle = QByteArray("INDIVIDUAL") + n;
            r.setValue(L("M_INDIVIDUAL") + L(n), wert(kopf, quelle.constData()));
        }
        if (rechnung) {
            r.setValue(L("M_ESRACCOUNT"), esrKonto);
            r.setValue(L("M_ESRREFERENCE"), esrReferenz);
            r.setValue(L("M_ESRCODE"), esrCode);
            r.setValue(L("M_ESRACCOUNTNAME"), esrName);
            r.setValue(L("M_ESRBANKNAME1"), esrBank1);
            r.setValue(L("M_ESRBANKNAME2"), esrBank2);
        }
        // 7. the one line group
        r.setValue(L("PT_ID"), 1);
        // The record has room for titled groups of lines, but these documents use a single
        // untitled group whose totals equal those of the document.
        r.setValue(L("PT_TITLE"), QString());
        if (!lieferschein) {
            r.setValue(L("PT_TOTALNET"), wert(kopf, "TOTALNET"));
            r.setValue(L("PT_TOTALGROSS"), wert(kopf, "TOTALGROSS"));
        }
        // 8. line number
        r.setValue(L("P_POSID"), wert(pos, "POSID"));
        // 9. article, quantities, prices
        fb::Query& preisquelle = rechnung ? kopf : (lieferschein ? pos : kopf); // VAT rates and price kind
        // A line counts as an article line when it has a number or a description. A line with
        // neither gets no quantity, unit or price, and at most the prompt text.
        const bool artikelzeile = !text(pos, "ARTNO").isEmpty() || !text(pos, "ARTDESCR").isEmpty();
        if (artikelzeile) {
            const double menge = zahl(pos, "AMOUNT");
            r.setValue(L("P_AMOUNT"), wert(pos, "AMOUNT"));
            r.setValue(L("P_ARTNO"), wert(pos, "ARTNO"));
            QString einheit;
            const QVariant einheitCode = wert(pos, "UNITCODE");
            // The unit list is loaded only when the line has a unit code. It is searched for the
            // matching ID; a null code, a failed load or an unknown ID leaves the unit empty.
            if (!einheitCode.isNull() && einheitenLesen()) {
                for (IBOQuerySUP_ARTICLES_UNITS.first(); !IBOQuerySUP_ARTICLES_UNITS.eof();
                     IBOQuerySUP_ARTICLES_UNITS.next()) {
                    if (ganz(IBOQuerySUP_ARTICLES_UNITS, "ID") == einheitCode.toInt()) {
                        einheit = text(IBOQuerySUP_ARTICLES_UNITS, "LABEL");
                        break;
                    }
                }
            }
            r.setValue(L("P_UNIT"), einheit);
            // Quotes and orders have one category for the document. Lines of delivery notes and
            // invoices carry their own order number, so their category is read from the table
            // meant for positions.
            r.setValue(L("P_ORDERCATEGORY"),
                wert(auftrag ? static_cast<fb::Query&>(IBOTableSUP_ORDERCATEGORIES)
                             : static_cast<fb::Query&>(IBOTableSUP_ORDERCATEGORIES_Pos),
                    "LABEL"));
            r.setValue(L("P_CUSTARTNO"), wert(pos, "CUSTARTNO"));
            r.setValue(L("P_ARTDESCR"), wert(pos, "ARTDESCR"));
            r.setValue(L("P_REVISIONNO"), wert(pos, "REVISIONNO"));
            r.setValue(L("P_INPUTAMOUNT"), wert(pos, "INPUTAMOUNT"));
            for (const char* n : { "1", "2", "3", "4", "5" }) {
                const QByteArray quelle = QByteArray("INPUTVALUE") + n;
                r.setValue(L("P_INPUTVALUE") + L(n), wert(pos, quelle.constData()));
            }
            if (auftrag) {
                r.setValue(L("P_PROJECTNOTES"), wert(kopf, "PROJECTNOTES"));
                r.setValue(L("P_WEIGHTSINGLE"), wert(pos, "WEIGHTSINGLE"));
                // Total weight and volume use the entered quantity INPUTAMOUNT, not AMOUNT: 3
                // entered at 2.5 kg give 7.5. The result is not rounded.
                r.setValue(L("P_WEIGHTTOTAL"), zahl(pos, "INPUTAMOUNT") * zahl(pos, "WEIGHTSINGLE"));
                r.setValue(L("P_VOLUMESINGLE"), wert(pos, "VOLUMESINGLE"));
                r.setValue(L("P_VOLUMETOTAL"), zahl(pos, "INPUTAMOUNT") * zahl(pos, "VOLUMESINGLE"));
                r.setValue(L("M_CURRENCY"), waehrungscode());
            }
            // 11. prices and totals
            r.setValue(L("P_PRICENET"), rtl::RoundToCents(zahl(pos, "PRICENET_AD")));
            // The names cross over here: columns ending in _AD feed the plain fields, and the
            // columns without the ending feed the _WOD fields, labelled as prices without
            // discount.
            r.setValue(L("P_PRICENET_WOD"), rtl::RoundToCents(zahl(pos, "PRICENET")));
            r.setValue(L("P_PRICEGROSS"), rtl::RoundToCents(zahl(pos, "PRICEGROSS_AD")));
            r.setValue(L("P_PRICEGROSS_WOD"), rtl::RoundToCents(zahl(pos, "PRICEGROSS")));
            if (rechnung) {
                // an invoice bills its own quantity of the order line: the net total its line
                // stores, the other totals from the line arithmetic (as the invoice totals)
                const QVariant gespeichert = wert(pos, "TOTAL");
                // The stored net total wins over a recalculation. When it is null, quantity times
                // price is rounded to cents: 3 at 19.99 give 59.97.
                r.setValue(L("P_TOTALNET"),
                    gespeichert.isNull() ? MengeMalPreisAufCent(menge, zahl(pos, "PRICENET_AD"))
                                         : rtl::RoundToCents(gespeichert.toDouble()));
                r.setValue(L("P_TOTALNET_WOD"), MengeMalPreisAufCent(menge, zahl(pos, "PRICENET")));
                r.setValue(L("P_TOTALGROSS"), MengeMalPreisAufCent(menge, zahl(pos, "PRICEGROSS_AD")));
                r.setValue(L("P_TOTALGROSS_WOD"), MengeMalPreisAufCent(menge, zahl(pos, "PRICEGROSS")));
            } else {
                // Quotes, orders and delivery notes print the line totals held in the query,
                // rounded to cents, without multiplying again.
                r.setValue(L("P_TOTALNET"), rtl::RoundToCents(zahl(pos, "TOTALNET_AD")));
                r.setValue(L("P_TOTALNET_WOD"), rtl::RoundToCents(zahl(pos, "TOTALNET")));
                r.setValue(L("P_TOTALGROSS"), rtl::RoundToCents(zahl(pos, "TOTALGROSS_AD")));
                r.setValue(L("P_TOTALGROSS_WOD"), rtl::RoundToCents(zahl(pos, "TOTALGROSS")));
            }
            // 12. discounts
            const double rabatt = zahl(pos, "DISCOUNT");
            // Code 0 means no VAT on the line, 1 selects the first rate and other codes the
            // second.
            const int mwstCode = ganz(pos, "VATCODE");
            // The gross discount starts equal to the net one and stays so for a VAT-exempt
            // customer or a line with code 0.
            double rabattBrutto = rabatt;
            if (!KundeMwstFrei && mwstCode != 0) {
                // The rates come from the line on delivery notes and from the header otherwise.
                // With a discount of 10.00 and a rate of 19, 10.00 times 119 divided by 100 gives
                // 11.90. The sum runs in Money so that binary fractions do not creep into the
                // amount.
                const double satz = zahl(preisquelle, mwstCode == 1 ? "VAT1PERC" : "VAT2PERC");
                rabattBrutto = (rtl::Money::fromDouble(rabatt) * rtl::Money::fromDouble(100.0 + satz)
                    / rtl::Money::fromInteger(100))
                                   .toDouble();
            }
            // On invoices the gross discount per unit is rounded before it is multiplied by the
            // quantity below, so the total discount is a multiple of the printed cent amount.
            if (rechnung)
                rabattBrutto = rtl::RoundToCents(rabattBrutto);
            r.setValue(L("P_DISCOUNTPERC"), wert(pos, "DISCPERC"));
            r.setValue(L("P_DISCOUNTNET"), rabatt);
            r.setValue(L("P_DISCOUNTGROSS"), rabattBrutto);
            // Quantity times the discount per unit: 3 at 10.00 net give 30.00, and 3 at 11.90
            // gross give 35.70.
            const rtl::Money m = rtl::Money::fromDouble(menge);
            r.setValue(L("P_TOTALDISCOUNTNET"), (m * rtl::Money::fromDouble(rabatt)).toDouble());
            r.setValue(L("P_TOTALDISCOUNTGROSS"), (m * rtl::Money::fromDouble(rabattBrutto)).toDouble());
            // 13. printed net or gross by the price kind
            const bool netto = ganz(preisquelle, "PRICEKIND") == 0;
            // Copies the net or the gross twin into the four fields that templates print without
            // caring which applies. With price kind 0, P_PRICE takes P_PRICENET, otherwise
            // P_PRICEGROSS. It reads back from the row, so the eight source fields have to be set
            // before it.
            for (const char* f : { "PRICE", "TOTAL", "DISCOUNT", "TOTALDISCOUNT" }) {
                r.setValue(L("P_") + L(f), r.value(L("P_") + L(f) + (netto ? L("NET") : L("GROSS"))));
            }
            // 14. VAT rate
            r.setValue(
                L("P_VATPERC"), mwstCode == 0 ? 0.0 : zahl(preisquelle, mwstCode == 1 ? "VAT1PERC" : "VAT2PERC"));
            if (rechnung)
                r.setValue(L("M_CURRENCY"), waehrungscode());
        } else if (DatenEinfaerben) {
            r.setValue(L("P_ARTDESCR"), hierArtikel);
        }
        // 10. dates, infos, user fields, picture, order references
        r.setValue(L("P_DELDATE"), lieferschein ? datum(kopf, "DELDATE") : datum(pos, "DELDATE"));
        // An order line has one delivery date, which serves as the desired one too; lines of the
        // other documents keep a separate column for it.
        r.setValue(L("P_DELDATE_DESIRED"), auftrag ? datum(pos, "DELDATE") : datum(pos, "DELDATE_DESIRED"));
        for (const char* n : { "01", "02", "03", "04", "05" }) {
            const QByteArray quelle = QByteArray("ADDINFO") + n;
            r.setValue(L("P_ADDINFO") + L(n), wert(pos, quelle.constData()));
        }
        // Two sets per line: the line's own free fields, and those of the order behind it. For an
        // order the latter sit in the header; other lines bring them along in their ORDER_
        // columns.
        for (const char* n : { "1", "2", "3", "4", "5" }) {
            const QByteArray zeile = QByteArray("INDIVIDUAL") + n;
            const QByteArray beleg = QByteArray("ORDER_INDIVIDUAL") + n;
            r.setValue(L("P_A_INDIVIDUAL") + L(n), wert(pos, zeile.constData()));
            r.setValue(
                L("P_ORDER_INDIVIDUAL") + L(n), auftrag ? wert(kopf, zeile.constData()) : wert(pos, beleg.constData()));
        }
        reportArtikelbild();
        r.setValue(L("P_ARTCATEGORY"), wert(IBOTableSUP_ARTCATEGORIES, "LABEL"));
        // For delivery notes and invoices, project notes, weights and volumes come from the line
        // and are written for lines without an article too; orders did this inside the article
        // branch.
        if (!auftrag) {
            r.setValue(L("P_PROJECTNOTES"), wert(pos, "PROJECTNOTES"));
            r.setValue(L("P_WEIGHTSINGLE"), wert(pos, "WEIGHTSINGLE"));
            r.setValue(L("P_WEIGHTTOTAL"), zahl(pos, "INPUTAMOUNT") * zahl(pos, "WEIGHTSINGLE"));
            r.setValue(L("P_VOLUMESINGLE"), wert(pos, "VOLUMESINGLE"));
            r.setValue(L("P_VOLUMETOTAL"), zahl(pos, "INPUTAMOUNT") * zahl(pos, "VOLUMESINGLE"));
        }
        r.setValue(L("P_ORDERNO"), auftrag ? wert(kopf, "ORDERNO") : wert(pos, "ORDERNO"));
        if (rechnung)
            r.setValue(L("P_DELNO"), wert(pos, "DELNO"));
        // Customer order number and date come from the header of an order, but from the line
        // otherwise, as each line there names its own order.
        fb::Query& auftragsquelle = auftrag ? kopf : pos;
        r.setValue(L("P_CUSTORDERNO"), wert(auftragsquelle, "CUSTORDERNO"));
        r.setValue(L("P_CUSTORDDATE"), datum(auftragsquelle, "CUSTORDDATE"));
        // 16. texts
        r.setValue(L("M_TEXT1"), TextVariablenSetzen(text(kopf, "TEXT1"), kundenart));
        // The introductory and closing texts are resolved near the end of the row, when header,
        // price and order fields can be read by their variables.
        r.setValue(L("M_TEXT2"), TextVariablenSetzen(text(kopf, "TEXT2"), kundenart));
        // 17. article variables of the description
        QDate artikelDatum = r.value(L("M_DATE")).toDate();
        // For an invoice with a series date, the variables in the article description count from
        // that date instead of the invoice date. A date of 30 December 1899 or earlier is taken as
        // not set.
        if (rechnung) {
            const QDate serie = datum(kopf, "DESIRED_SERIESEXECDATE").toDate();
            if (serie.isValid() && serie > QDate(1899, 12, 30))
                artikelDatum = serie;
        }
        // A null description stays null; resolving it would turn it into an empty text.
        if (!r.value(L("P_ARTDESCR")).isNull())
            r.setValue(L("P_ARTDESCR"), ArtikelTextVariablenSetzen(r.value(L("P_ARTDESCR")).toString(), artikelDatum));
        // delivery kinds of a delivery-note line
        if (lieferschein) {
            QString code;
            // Determines the delivery state of the order behind this line, within the document's
            // transaction, and returns it in code.
            LieferstatusAuftragDerLieferscheinPosition(
                IB_TransactionVorgang, ganz(kopf, "ID"), ganz(pos, "ORDERNO"), code);
            r.setValue(L("P_DELIVERYKIND_ORDER"), code);
            const double geliefert = zahl(pos, "AMOUNT");
            const double bestellt = zahl(pos, "ORDERAMOUNT");
            // T stands unless a rule below applies. V: this line delivers the whole ordered
            // quantity. R: the order line is completely delivered and the cursor finds nothing
            // further. With 10 ordered and deliveries of 4 and 6, neither line is V; the cursor
            // then decides between T and R for each.
            QString kind = QStringLiteral("T");
            if (geliefert == bestellt) {
                kind = QStringLiteral("V");
            } else if (zahl(pos, "ORDERDELAMOUNT") == bestellt) {
                fb::Cursor& c = IB_CursorDELIVERYKIND;
                c.paramByName(L("AKTDELPOSID")).setInteger(ganz(pos, "ID"));
                c.paramByName(L("AKTORDPOSID")).setInteger(ganz(pos, "ORDPOSID"));
                c.open();
                // An empty result counts as 0 and so leads to R.
                const int spaeter = c.eof() ? 0 : c.fields(0).asInteger();
                // Closed at once, so the next line can set its parameters and open the cursor
                // again.
                c.close();
                kind = spaeter > 0 ? QStringLiteral("T") : QStringLiteral("R");
            }
            r.setValue(L("P_DELIVERYKIND"), kind);
        }
        r.post();
    }
    if (rechnung) {
        const double brutto = r.isEmpty() ? 0.0 : r.value(0, r.fieldByName(L("M_TOTALGROSS"))).toDouble();
        // True when the gross total went from positive to negative or back between two fills: 119
        // to -119 sets it, 0 to -119 does not, as 0 has no sign. The value is taken from the first
        // row, since the total is the same in each. Other document kinds leave the flag alone.
        VorzeichenGewechselt = (bruttoVorher > 0 && brutto < 0) || (bruttoVorher < 0 && brutto > 0);
    }
    return 1;
}

// ----------------------------------------------------------------- letters and purchase orders

signed char TDataModuleVorgaenge::Brief_FillMemData()
{
    // A letter has no lines or articles, so its own query is walked and the line fields beyond the
    // number stay unset. Unlike the position queries, this one has to be open already.
    fb::Query& brief = IBOQueryMOV_LETTERS;
    if (!brief.active() || brief.isEmpty())
        return -2;
    reportOeffnen();
    memtable::Table& r = dxMemDataReport;
    const int kundenart = ganz(brief, "CUSTKIND");
    for (brief.first(); !brief.eof(); brief.next()) {
        r.append();
        r.setValue(L("M_ID"), wert(brief, "ID"));
        r.setValue(L("M_DATE"), datum(brief, "LETTERDATE"));
        // No bank data for letters, and the customer's general fax and mail columns.
        reportAdresse(brief, false, "FAX", "EMAIL");
        reportMitarbeiter(brief, true);
        r.setValue(L("M_NOTES"), wert(brief, "NOTES"));
        r.setValue(L("PT_ID"), 1);
        r.setValue(L("PT_TITLE"), QString());
        r.setValue(L("P_POSID"), 1);
        for (const char* n : { "1", "2", "3", "4", "5" }) {
            const QByteArray quelle = QByteArray("INDIVIDUAL") + n;
            r.setValue(L("M_INDIVIDUAL") + L(n), wert(brief, quelle.constData()));
        }
        const QString betreff = text(brief, "TEXT1");
        // TEXT1 serves as the subject. An empty one shows a prompt while DatenEinfaerben is set;
        // the prompt bypasses the variable resolver.
        r.setValue(L("M_TEXT1"),
            betreff.isEmpty() && DatenEinfaerben ? QStringLiteral("Hier klicken um die Betreffzeile einzugeben")
                                                 : TextVariablenSetzen(betreff, kundenart));
        const QString inhalt = text(brief, "TEXT2");
        // Same rule for the body of the letter in TEXT2.
        r.setValue(L("M_TEXT2"),
            inhalt.isEmpty() && DatenEinfaerben ? QStringLiteral("Hier klicken um den Text einzugeben")
                                                : TextVariablenSetzen(inhalt, kundenart));
        r.post();
    }
    return 1;
}

signed char TDataModuleVorgaenge::Bestellung_FillMemData()
{
    // Puts a purchase order into the same record, with the supplier in the place of the customer,
    // so templates use the same field names. M_CUSTNO then holds the supplier number and
    // M_DEBITORNO the supplier's KREDITORNO.
    fb::Query& kopf = IBOQueryMOV_PURCHASE;
    fb::Query& pos = IBOQueryMOV_PURCHASE_POSITIONS;
    pos.close();
    pos.paramByName(L("PURCHASEID")).setInteger(BestellungID);
    // The purchase ID has to be set before this line, because the constructor opens the positions.
    const ArtikelNebenPositionen artikel(IBOTableBAS_ARTICLES, pos);
    if (pos.isEmpty())
        return -2;

    reportOeffnen();
    memtable::Table& r = dxMemDataReport;
    fb::Table& lieferant = IBOTableBAS_SUPPLIER;
    for (pos.first(); !pos.eof(); pos.next()) {
        r.append();
        r.setValue(L("M_ID"), wert(kopf, "PURCHASENO"));
        r.setValue(L("M_DATE"), datum(kopf, "PURCHASEDATE"));
        // The address is written out here instead of through reportAdresse, which reads the
        // customer table. The split is the same: name and street from the header, phone, fax and
        // mail from the supplier row.
        if (!text(kopf, "NAME1").isEmpty()) {
            r.setValue(L("M_ADDRESSCOMPLETE"),
                AnschriftFormatierenNachVorlage(0, text(kopf, "ADDRESS"), QString(), text(kopf, "NAME1"),
                    text(kopf, "NAME2"), text(kopf, "NAME3"), text(kopf, "STREET"), text(kopf, "COUNTRY"),
                    text(kopf, "ZIPCODE"), text(kopf, "CITY"), text(kopf, "CONTACTADDR"), text(kopf, "CONTACTTITLE"),
                    text(kopf, "CONTACTNAME1"), text(kopf, "CONTACTNAME2")));
            r.setValue(L("M_ADDRESS"), wert(kopf, "ADDRESS"));
            r.setValue(L("M_TITLE"), QString());
            for (const char* f : { "NAME1", "NAME2", "NAME3", "STREET", "ZIPCODE", "CITY" })
                r.setValue(L("M_") + L(f), wert(kopf, f));
            r.setValue(L("M_COUNTRYC"), wert(kopf, "COUNTRY"));
            r.setValue(L("M_COUNTRY"), wert(IBOTableSUP_COUNTRIES, "COUNTRY"));
            r.setValue(
                L("M_CUSTNO"), wert(lieferant, "SUPPNO").isNull() ? QVariant() : QVariant(text(lieferant, "SUPPNO")));
            for (const char* f : { "PHONE1", "PHONE2", "FAX", "EMAIL" })
                r.setValue(L("M_") + L(f), wert(lieferant, f));
            r.setValue(L("M_CONTACT_ADDRESS"), wert(kopf, "CONTACTADDR"));
            r.setValue(L("M_CONTACT_TITLE"), wert(kopf, "CONTACTTITLE"));
            r.setValue(L("M_CONTACT_NAME1"), wert(kopf, "CONTACTNAME1"));
            r.setValue(L("M_CONTACT_NAME2"), wert(kopf, "CONTACTNAME2"));
            r.setValue(L("M_DEBITORNO"), wert(lieferant, "KREDITORNO"));
            r.setValue(L("M_LETTERADDRESS"),
                deFormatLetterAddress(text(kopf, "ADDRESS"), QString(), text(kopf, "NAME1"), text(kopf, "CONTACTADDR"),
                    text(kopf, "CONTACTTITLE"), text(kopf, "CONTACTNAME1"), QStringLiteral("D")));
            r.setValue(L("M_VATID"), QString());
            r.setValue(L("M_CUSTNOTES"), wert(lieferant, "NOTES"));
            // Bank fields are set to empty text here, not left null, when a supplier is present.
            for (const char* f : { "M_BANKNAME", "M_BANKCODE", "M_CUSTACCNO", "M_CUSTACCNAME" })
                r.setValue(L(f), QString());
            r.setValue(L("M_ORDERCATEGORYID"), 0);
            for (const char* n : { "1", "2", "3", "4", "5" }) {
                const QByteArray quelle = QByteArray("INDIVIDUAL") + n;
                r.setValue(L("M_C_INDIVIDUAL") + L(n), wert(lieferant, quelle.constData()));
            }
        } else if (DatenEinfaerben) {
            r.setValue(L("M_ADDRESSCOMPLETE"), QStringLiteral("Hier klicken um Lieferanten einzugeben"));
        }
        reportMitarbeiter(kopf, false);
        // purchase orders carry no payment term: M_PAYDAYS and the cash-discount fields stay empty
        r.setValue(L("M_DELDATE"), datum(kopf, "DELDATE_PLANNED"));
        for (const char* f : { "VAT1PERC", "VAT2PERC", "VAT1", "VAT2", "TOTALNET", "TOTALGROSS", "NOTES" })
            r.setValue(L("M_") + L(f), wert(kopf, f));
        for (const char* n : { "1", "2", "3", "4", "5" }) {
            const QByteArray quelle = QByteArray("INDIVIDUAL") + n;
            r.setValue(L("M_INDIVIDUAL") + L(n), wert(kopf, quelle.constData()));
        }
        r.setValue(L("PT_ID"), 1);
        r.setValue(L("PT_TITLE"), QString());
        r.setValue(L("PT_TOTALNET"), wert(kopf, "TOTALNET"));
        r.setValue(L("PT_TOTALGROSS"), wert(kopf, "TOTALGROSS"));
        r.setValue(L("P_POSID"), wert(pos, "POSID"));
        if (!text(pos, "ARTNO").isEmpty() || !text(pos, "ARTDESCR").isEmpty()) {
            const double menge = zahl(pos, "AMOUNT");
            r.setValue(L("P_AMOUNT"), wert(pos, "AMOUNT"));
            r.setValue(L("P_ARTNO"), wert(pos, "ARTNO"));
            r.setValue(L("P_ARTDESCR"), wert(pos, "ARTDESCR"));
            // a purchase line keeps no unit of its own: the supplier is told the article's
            QString einheit;
            // The article table follows the line, so its unit code belongs to the line's article.
            // The label is fetched with a query for that one ID in the document's transaction; a
            // null code skips the query and leaves the unit empty.
            if (const QVariant code = wert(IBOTableBAS_ARTICLES, "UNITCODE"); !code.isNull())
                einheit = feldwerte::Zeile(Verbindung(), IB_TransactionVorgang,
                    L("select LABEL from SUP_ARTICLES_UNITS where ID = :ID"), L("ID"), code)["LABEL"]
                              .toString();
            r.setValue(L("P_UNIT"), einheit);
            r.setValue(L("P_SUPPLIERARTNO"), wert(pos, "SUPARTNO"));
            r.setValue(L("P_REVISIONNO"), wert(pos, "KOMMISSIONNO"));
            r.setValue(L("M_CURRENCY"), waehrungscode());
            // Purchase lines are priced net only. The gross fields stay null, and the printed
            // fields below are copied from the net ones without looking at a price kind.
            r.setValue(L("P_PRICENET"), rtl::RoundToCents(zahl(pos, "PRICE_AD")));
            r.setValue(L("P_PRICENET_WOD"), rtl::RoundToCents(zahl(pos, "PRICE")));
            r.setValue(L("P_TOTALNET"), rtl::RoundToCents(zahl(pos, "TOTAL_AD")));
            r.setValue(L("P_TOTALNET_WOD"), rtl::RoundToCents(zahl(pos, "TOTAL")));
            r.setValue(L("P_DISCOUNTPERC"), wert(pos, "DISCPERC"));
            r.setValue(L("P_DISCOUNTNET"), zahl(pos, "DISCOUNT"));
            // Quantity times discount per unit, computed in Money: 3 at 1.50 give 4.50.
            r.setValue(L("P_TOTALDISCOUNTNET"),
                (rtl::Money::fromDouble(menge) * rtl::Money::fromDouble(zahl(pos, "DISCOUNT"))).toDouble());
            for (const char* f : { "PRICE", "TOTAL", "DISCOUNT", "TOTALDISCOUNT" })
                r.setValue(L("P_") + L(f), r.value(L("P_") + L(f) + L("NET")));
            const int mwstCode = ganz(pos, "VATCODE");
            r.setValue(L("P_VATPERC"), mwstCode == 0 ? 0.0 : zahl(kopf, mwstCode == 1 ? "VAT1PERC" : "VAT2PERC"));
        } else if (DatenEinfaerben) {
            r.setValue(L("P_ARTDESCR"), hierArtikel);
        }
        r.setValue(L("P_DELDATE"), datum(pos, "DELDATE_PLANNED"));
        // Purchase lines have one planned date, which fills both the delivery date and the desired
        // date.
        r.setValue(L("P_DELDATE_DESIRED"), datum(pos, "DELDATE_PLANNED"));
        for (const char* n : { "1", "2", "3", "4", "5" }) {
            const QByteArray quelle = QByteArray("INDIVIDUAL") + n;
            r.setValue(L("P_A_INDIVIDUAL") + L(n), wert(pos, quelle.constData()));
        }
        reportArtikelbild();
        r.setValue(L("P_ARTCATEGORY"), wert(IBOTableSUP_ARTCATEGORIES, "LABEL"));
        // The purchase number takes the place of the order number, and the customer order number
        // is set to empty text.
        r.setValue(L("P_ORDERNO"), wert(kopf, "PURCHASENO"));
        r.setValue(L("P_CUSTORDERNO"), QString());
        r.setValue(L("P_CUSTORDDATE"), datum(kopf, "CUSTORDDATE"));
        // Suppliers have no customer kind, so the variables are resolved with 0, as in the address
        // above.
        r.setValue(L("M_TEXT1"), TextVariablenSetzen(text(kopf, "TEXT1"), 0));
        r.setValue(L("M_TEXT2"), TextVariablenSetzen(text(kopf, "TEXT2"), 0));
        r.post();
    }
    return 1;
}

// Builds the sentence for a payment term without a text of its own. The result still holds the
// markers for dates and percentage, so the caller has to call this before it replaces them, as
// kettenbelegFuellen does.
QString StandardZahlungstext(int art, int tage, int skontoTage, double skontoProzent)
{
    // Only the two kinds that name a due date get a sentence; for others the text stays empty.
    if (art != kArtAufRechnung && art != kArtSonstiges)
        return {};
    // Zero or negative days mean payment at once, whatever discount is given.
    if (tage < 1)
        return QStringLiteral("Zahlbar sofort ohne Abzug.");
    // The discount is mentioned only if its period is positive and ends before the due date. With
    // 30 days and 2 percent within 10 days both dates are named; with a discount period of 30 days
    // as well, the plain sentence below is used.
    if (skontoProzent > 0 && skontoTage > 0 && skontoTage < tage)
        return QStringLiteral("Zahlbar bis <SKONTO DATUM> mit <SKONTO PROZENT> % Skonto, bis <ZAHLUNGSZIEL DATUM> ohne "
                              "Abzug.");
    return QStringLiteral("Zahlbar bis <ZAHLUNGSZIEL DATUM> ohne Abzug.");
}
