// The operations on delivery notes and invoices: edit, delete and print a delivery note; the
// direct invoice, edit, delete and print of an invoice.
#include "platform/fb/Statement.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uExportierteZahlungen.h"
#include "velmaro/documents/engine/uFeldWerte.h"
#include "velmaro/documents/engine/uOperationsRahmen.h"
#include "velmaro/documents/engine/uRechnungSerie.h"
#include "velmaro/documents/engine/uVorgaengeDienste.h"
#include "velmaro/documents/engine/uVorgangsOperationen.h"

#include <cmath>
#include <vector>

using namespace vorgangsrahmen;

namespace {

// Both delete functions return only these two values. A refusal, a declined question, a document
// in use and a failure all come back as 0, so a caller without dialogs cannot tell them apart.
constexpr int Geloescht = 1, NichtGeloescht = 0;
constexpr int OptionRechnungskunde = 600;

// Reads the literal as Latin-1, which suits the ASCII SQL texts, parameter names and column names
// passed here. Texts with umlauts go through QStringLiteral instead, because their UTF-8 bytes
// would come out as wrong characters.
QString L(const char* text)
{
    return QString::fromLatin1(text);
}

// Runs one statement with a single bound integer inside the given transaction. Nothing is
// committed here, so a series of these calls stands or falls with the unit of work of the caller.
void ausfuehren(fb::Connection& v, fb::Transaction& t, const char* sql, const char* parameter, int wert)
{
    fb::Statement s(v, &t);
    s.setSql(L(sql));
    s.paramByName(L(parameter)).setInteger(wert);
    s.execute();
}

// a count of a select with two integer parameters
int anzahl(fb::Connection& v, fb::Transaction& t, const char* sql, const char* p1, int w1, const char* p2, int w2)
{
    fb::Statement s(v, &t);
    s.setSql(L(sql));
    s.paramByName(L(p1)).setInteger(w1);
    s.paramByName(L(p2)).setInteger(w2);
    s.execute();
    // Without a row, or with a null in it, the count is taken as 0.
    return s.hasRow() && !s.fields(0).isNull() ? s.fields(0).asInteger() : 0;
}

// Compares quantities that went through additions and subtractions. 0.1 + 0.2 and 0.3 differ by
// about 6e-17 as doubles and count as equal here; the tolerance is absolute and does not grow with
// the values.
bool gleich(double a, double b)
{
    constexpr double Toleranz = 1e-9;
    return std::abs(a - b) < Toleranz;
}

// The message for a delete that failed, as opposed to one that was refused. Both delete functions
// hand it to LoeschenImRahmen as the last callback and show it only when interaktiv is set;
// funktion fills the %1 in the text.
void fehlerBeimLoeschen(const char* funktion)
{
    VorgangMelden({ .titel = QStringLiteral("Fehler"),
        .text = QStringLiteral("Beim Löschen trat ein Fehler auf.\n\r\n\r(Funktion: DataModuleVorgaenge.%1)\n\r\n\r"
                               "Datensatz kann nicht gelöscht werden.")
                    .arg(L(funktion)) });
}

// Asked only in interactive calls, after the checks that can refuse the delete and before the
// first row changes, so that a No leaves nothing to undo.
bool loeschenBestaetigt()
{
    return JaGewaehlt(QStringLiteral("Löschbestätigung..."),
        QStringLiteral("Soll der ausgewählte Datensatz wirklich gelöscht werden?"));
}

// --- delivery notes

// the delivery note as the open document: kinds, ID, number and its header query
void lieferscheinOeffnen(TDataModuleVorgaenge& e, int id)
{
    e.Vorgangsart = vaLieferschein;
    e.AktuelleTextbausteinArt = tbLieferschein;
    e.LieferscheinID = id;
    // The header query is keyed by the number of the note and not by its ID, so the number has to
    // be looked up before the query can be opened below.
    e.LieferscheinNr = feldwerte::Zeile(e.Verbindung(), e.IB_TransactionVorgang,
        QStringLiteral("select ID, DELNO from MOV_DELIVERIES where (ID=:ID)"), QStringLiteral("ID"), id)["DELNO"]
                           .toInt();
    fb::Query& kopf = e.IBOQueryDELIVERIES;
    // Closed first, because the query may still stand on another note; it is then attached as the
    // current header, given its new number and opened again.
    kopf.close();
    e.wwDataSourceAktuellerVorgangskopf.SetDataSet(&kopf);
    kopf.paramByName(QStringLiteral("DELNO")).setInteger(e.LieferscheinNr);
    kopf.open();
}

// A line whose quantity goes back: its ID, the line it took the quantity from and the quantity
// as entered. The lines of a document are read before any of them changes.
struct Rueckgabe
{
    // quelle is the order line (ORDPOSID) for a line of a delivery note and the delivery line
    // (DELPOSID) for a line of an invoice.
    int id, quelle;
    double eingabe;
};
// The select must deliver ID, INPUTAMOUNT and the column named by quellFeld. The cursor is gone
// when the function returns, so the callers can delete from the same table while they walk through
// the vector. A document without lines gives an empty vector, and their loops do nothing.
std::vector<Rueckgabe> rueckgabenLesen(
    fb::Connection& v, fb::Transaction& t, const char* sql, const char* parameter, int id, const char* quellFeld)
{
    std::vector<Rueckgabe> zeilen;
    fb::Cursor c(v, &t);
    c.setSql(L(sql));
    c.paramByName(L(parameter)).setInteger(id);
    for (c.open(); !c.eof(); c.next())
        zeilen.push_back(
            { feldwerte::ganz(c, "ID"), feldwerte::ganz(c, quellFeld), feldwerte::zahl(c, "INPUTAMOUNT") });
    return zeilen;
}

// the quantity of an order line's article for an entered quantity (its formula and input values)
double auftragsMenge(TDataModuleVorgaenge& e, feldwerte::Zeile& auftragszeile, double eingabe)
{
    // Article and input values come from the order line for delivered and for invoiced quantities
    // alike, so both are converted by the same formula.
    return e.MengenVerechnen(auftragszeile["ARTID"].toInt(), eingabe, auftragszeile["INPUTVALUE1"].toDouble(),
        auftragszeile["INPUTVALUE2"].toDouble(), auftragszeile["INPUTVALUE3"].toDouble(),
        auftragszeile["INPUTVALUE4"].toDouble(), auftragszeile["INPUTVALUE5"].toDouble());
}

// The delivered quantities of the note's lines go back to their order lines, whose orders get
// their delivery state again; the lines go.
void lieferpositionenZurueckgeben(TDataModuleVorgaenge& e, fb::Transaction& t, int id)
{
    fb::Connection& v = e.Verbindung();
    const std::vector<Rueckgabe> zeilen
        = rueckgabenLesen(v, t, "select * from MOV_DELIVERIES_POSITIONS where DELID=:ID", "ID", id, "ORDPOSID");
    // One statement serves all lines: each pass sets all four parameters again before it executes.
    // DELCOMPLETE goes back to 0 whatever quantity is still delivered afterwards.
    fb::Statement zurueck(v, &t);
    zurueck.setSql(QStringLiteral("update MOV_ORDERS_POSITIONS set DELINPUTAMOUNT = :DELINPUTAMOUNT, DELAMOUNT = "
                                  ":DELAMOUNT, DELCOMPLETE = 0, TMPAMOUNT = :TMPAMOUNT where ID = :ID"));
    for (const Rueckgabe& z : zeilen) {
        // The order line is read anew in each pass, because several lines of the note may point to
        // the same one and each must start from what the pass before wrote. With 10 ordered and 7
        // delivered by lines of 3 and 4, the first pass leaves 4 delivered and 6 open, the second
        // 0 and 10.
        feldwerte::Zeile p(
            v, t, QStringLiteral("select * from MOV_ORDERS_POSITIONS where ID = :ID"), QStringLiteral("ID"), z.quelle);
        // If the order line no longer exists there is nothing to give back to; the delivery line
        // is deleted all the same.
        if (!p.leer()) {
            const double geliefert = p["DELINPUTAMOUNT"].toDouble() - z.eingabe;
            // The amount is worked out from the whole remaining quantity and not reduced by the
            // share of this line, so it stays right for a formula that is not proportional.
            const double menge = auftragsMenge(e, p, geliefert);
            zurueck.paramByName(QStringLiteral("DELINPUTAMOUNT")).setDouble(geliefert);
            zurueck.paramByName(QStringLiteral("DELAMOUNT")).setDouble(menge);
            zurueck.paramByName(QStringLiteral("TMPAMOUNT")).setDouble(p["INPUTAMOUNT"].toDouble() - geliefert);
            zurueck.paramByName(QStringLiteral("ID")).setInteger(z.quelle);
            zurueck.execute();
            // Called after the update and on the same transaction, so that the order's state is
            // worked out from the reduced quantities. An order with several lines in the note gets
            // this once per line.
            e.LieferstatusAktualisieren(p["ORDERID"].toInt(), &t);
        }
        ausfuehren(v, t, "delete from MOV_DELIVERIES_POSITIONS where ID = :ID", "ID", z.id);
    }
}

// --- invoices

// the invoice as the open document (kinds, ID, header query opened)
void rechnungOeffnen(TDataModuleVorgaenge& e, int id)
{
    e.Vorgangsart = vaRechnung;
    e.AktuelleTextbausteinArt = tbRechnung;
    e.RechnungID = id;
    fb::Query& kopf = e.IBOQueryMOV_INVOICES;
    // The query is closed and attached here but not opened. RechnungBearbeiten and rechnungDrucken
    // set its ID parameter and open it afterwards; RechnungNeu passes 0, since its invoice does
    // not exist yet.
    kopf.close();
    e.wwDataSourceAktuellerVorgangskopf.SetDataSet(&kopf);
}

// The order and delivery note of a 1:1 invoice, in the engine's state with the order's header
// open and its customer's conditions; false (nothing set) when the invoice is not 1:1.
bool einsZuEinsLaden(TDataModuleVorgaenge& e, int id)
{
    fb::Transaction& t = e.IB_TransactionVorgang;
    int auftragID = 0;
    // The order ID is an output of this call and counts only together with a result of 1. Leaving
    // here keeps the engine's order and delivery note fields as they were.
    if (e.IstRechnung1zu1(id, auftragID, &t) != 1 || auftragID < 1)
        return false;
    // One line is enough to find the delivery note of a 1:1 invoice. The line carries the number
    // of the note, and the next select turns it into the ID.
    const QVariant lieferscheinNr = feldwerte::Zeile(e.Verbindung(), t,
        QStringLiteral("select first 1 DELNO from MOV_INVOICES_POSITIONS where INVID = :INVID"),
        QStringLiteral("INVID"), id)["DELNO"];
    const int lieferscheinID
        = feldwerte::Zeile(e.Verbindung(), t, QStringLiteral("select ID from MOV_DELIVERIES where (DELNO=:DELNO)"),
            QStringLiteral("DELNO"), lieferscheinNr)["ID"]
              .toInt();
    // The order header must be open before the order number and the customer are read from it
    // further down. It stays open for the editor, and RechnungBearbeiten closes it at the end.
    fb::Query& auftrag = e.IBOQueryMOV_ORDERS;
    auftrag.close();
    auftrag.paramByName(QStringLiteral("ID")).setInteger(auftragID);
    auftrag.open();
    e.AuftragID = auftragID;
    e.AuftragNr = feldwerte::ganz(auftrag, "ORDERNO");
    e.LieferscheinID = lieferscheinID;
    e.LieferscheinNr = lieferscheinNr.toInt();
    // RechnungBearbeiten ignores the return value of this function and goes by this flag when it
    // decides whether the lines can be edited.
    e.Rechnung1zu1 = true;
    KundenkonditionenLaden(e, feldwerte::ganz(auftrag, "CUSTID"));
    return true;
}

// The order and delivery note that go with a 1:1 invoice: only when the note carries nothing
// but this order's lines, no other invoice refers to the note or the order and no other note
// to the order; false otherwise (the invoice is then deleted alone).
bool ketteLoeschbar(TDataModuleVorgaenge& e, fb::Transaction& t, int id, int& auftragID, int& lieferscheinID)
{
    // Only reads. The two IDs handed back are meant for use after a result of true; on false
    // either of them may already be filled.
    fb::Connection& v = e.Verbindung();
    if (e.IstRechnung1zu1(id, auftragID, &t) != 1 || auftragID < 1)
        return false;
    const QVariant lieferscheinNr = feldwerte::Zeile(v, t,
        QStringLiteral("select first 1 DELNO from MOV_INVOICES_POSITIONS where INVID = :INVID"),
        QStringLiteral("INVID"), id)["DELNO"];
    lieferscheinID = feldwerte::Zeile(v, t, QStringLiteral("select ID, DELNO from MOV_DELIVERIES where DELNO = :DELNO"),
        QStringLiteral("DELNO"), lieferscheinNr)["ID"]
                         .toInt();
    // Without a delivery note there is no complete chain, and the counts below would have nothing
    // to compare with.
    if (lieferscheinID < 1)
        return false;
    // The test for null is needed beside the not in: in SQL a null compared with a list gives
    // neither true nor false, so a delivery line without an order line would drop out of the count
    // and go unnoticed.
    const int fremdeZeilen = anzahl(v, t,
        "select count(*) from MOV_DELIVERIES_POSITIONS where DELID = :DELID and (ORDPOSID is null or ORDPOSID not in "
        "(select ID from MOV_ORDERS_POSITIONS where ORDERID = :ORDERID))",
        "DELID", lieferscheinID, "ORDERID", auftragID);
    // Looks for other invoices that take their quantities from lines of this note. The next count
    // looks for them by the order line instead, which also finds invoices that reach the order
    // through a different note.
    const int andereRechnungen = anzahl(v, t,
        "select count(*) from MOV_INVOICES_POSITIONS where INVID <> :INVID and DELPOSID in (select ID from "
        "MOV_DELIVERIES_POSITIONS where DELID = :DELID)",
        "INVID", id, "DELID", lieferscheinID);
    const int andereAuftragsRechnungen = anzahl(v, t,
        "select count(*) from MOV_INVOICES_POSITIONS where INVID <> :INVID and ORDPOSID in (select ID from "
        "MOV_ORDERS_POSITIONS where ORDERID = :ORDERID)",
        "INVID", id, "ORDERID", auftragID);
    // A partial delivery shows up here: if 4 of 10 pieces went out on this note and 6 on another,
    // the other note still needs the order lines, and the chain must stay.
    const int andereLieferscheine = anzahl(v, t,
        "select count(*) from MOV_DELIVERIES_POSITIONS where DELID <> :DELID and ORDPOSID in (select ID from "
        "MOV_ORDERS_POSITIONS where ORDERID = :ORDERID)",
        "DELID", lieferscheinID, "ORDERID", auftragID);
    return fremdeZeilen == 0 && andereRechnungen == 0 && andereAuftragsRechnungen == 0 && andereLieferscheine == 0;
}

// Deletes all three documents without giving any quantity back, since the lines that would receive
// it go as well. That holds only after ketteLoeschbar returned true for the same IDs in the same
// transaction; otherwise lines of other documents would lose their source.
void ketteEntfernen(
    TDataModuleVorgaenge& e, fb::Transaction& t, int id, int auftragID, int lieferscheinID, bool interaktiv)
{
    fb::Connection& v = e.Verbindung();
    // Comes first, while the order and its lines can still be read. In the deletes that follow,
    // the lines of each document go before its header.
    WebshopBestellungBehandeln(e, t, auftragID, interaktiv);
    ausfuehren(v, t, "delete from MOV_ORDERS_POSITIONS where ORDERID = :ORDERID", "ORDERID", auftragID);
    ausfuehren(v, t, "delete from MOV_ORDERS where ID = :ID", "ID", auftragID);
    ausfuehren(v, t, "delete from MOV_DELIVERIES_POSITIONS where DELID = :DELID", "DELID", lieferscheinID);
    ausfuehren(v, t, "delete from MOV_DELIVERIES where ID = :ID", "ID", lieferscheinID);
    ausfuehren(v, t, "delete from MOV_INVOICES_POSITIONS where INVID = :INVID", "INVID", id);
    // Runs while the invoice row still exists, as in rechnungAlleinEntfernen; the payments and the
    // header are deleted only afterwards.
    RechnungSerieAktualisierenVorVorgangLoeschen(id, &t);
    ausfuehren(v, t, "delete from MOV_PAYMENTS where INVID = :INVID", "INVID", id);
    ausfuehren(v, t, "delete from MOV_INVOICES where ID = :ID", "ID", id);
}

// The invoice alone: its quantities go back to the delivery lines (open for invoicing again),
// whose notes get their invoicing state again; its lines, payments and header go.
void rechnungAlleinEntfernen(TDataModuleVorgaenge& e, fb::Transaction& t, int id)
{
    fb::Connection& v = e.Verbindung();
    const std::vector<Rueckgabe> zeilen
        = rueckgabenLesen(v, t, "select * from MOV_INVOICES_POSITIONS where (INVID = :INVID)", "INVID", id, "DELPOSID");
    fb::Statement zurueck(v, &t);
    zurueck.setSql(QStringLiteral("update MOV_DELIVERIES_POSITIONS set TMPAMOUNT = :TMPAMOUNT, INVINPUTAMOUNT = "
                                  ":INVINPUTAMOUNT, INVAMOUNT = :INVAMOUNT, INVCOMPLETE = 0 where ID = :ID"));
    for (const Rueckgabe& z : zeilen) {
        // Read anew for each invoice line, so that two lines taken from the same delivery line add
        // up instead of the second overwriting the first.
        feldwerte::Zeile l(v, t, QStringLiteral("select * from MOV_DELIVERIES_POSITIONS where ID = :ID"),
            QStringLiteral("ID"), z.quelle);
        if (!l.leer()) {
            // The delivery line supplies the quantities, but article and input values for the
            // formula stand in the order line behind it.
            feldwerte::Zeile p(v, t,
                QStringLiteral("select ID, ARTID, INPUTVALUE1, INPUTVALUE2, INPUTVALUE3, INPUTVALUE4, INPUTVALUE5 "
                               "from MOV_ORDERS_POSITIONS where ID = :ID"),
                QStringLiteral("ID"), l["ORDPOSID"]);
            // TMPAMOUNT holds what is still open for invoicing. With 10 delivered, 4 invoiced here
            // and 3 on another invoice it is 3; giving back the 4 makes 7 open, which leaves 10 -
            // 7 = 3 invoiced.
            const double offen = l["TMPAMOUNT"].toDouble() + z.eingabe;
            const double eingabe = l["INPUTAMOUNT"].toDouble();
            double abgerechnet = 0, menge = 0;
            // When everything is open again, both invoiced values stay at exactly 0. A plain
            // subtraction could leave a tiny remainder, and the formula would then be run on it.
            if (!gleich(eingabe, offen)) {
                abgerechnet = eingabe - offen;
                menge = auftragsMenge(e, p, abgerechnet);
            }
            zurueck.paramByName(QStringLiteral("TMPAMOUNT")).setDouble(offen);
            zurueck.paramByName(QStringLiteral("INVINPUTAMOUNT")).setDouble(abgerechnet);
            zurueck.paramByName(QStringLiteral("INVAMOUNT")).setDouble(menge);
            zurueck.paramByName(QStringLiteral("ID")).setInteger(z.quelle);
            zurueck.execute();
            // Needs the update above to have run, since it is to see the new open quantity; it
            // gets the same transaction for that reason.
            e.RechnungsstatusAktualisieren(l["DELID"].toInt(), &t);
        }
        // The invoice line goes even when its delivery line was not found, so no line is left
        // behind when the header is deleted at the end.
        ausfuehren(v, t, "delete from MOV_INVOICES_POSITIONS where ID = :ID", "ID", z.id);
    }
    // a series must not go on from an invoice that no longer exists
    RechnungSerieAktualisierenVorVorgangLoeschen(id, &t);
    ausfuehren(v, t, "delete from MOV_PAYMENTS where INVID = :INVID", "INVID", id);
    ausfuehren(v, t, "delete from MOV_INVOICES where ID = :ID", "ID", id);
}

// The three linked lines of a direct invoice: the order line, the delivery line and the invoice
// line that takes its quantities through both.
void direkteRechnungPositionen(TDataModuleVorgaenge& e)
{
    fb::Connection& v = e.Verbindung();
    fb::Transaction& t = e.IB_TransactionVorgang;
    // Appends one row through a live query and returns its new ID. schluessel serves twice, as the
    // parameter of the select and as the column that ties the row to its header, so both must have
    // the same name.
    auto anhaengen = [&](const char* sql, const char* generator, const char* schluessel, int kopfID,
                         const std::function<void(fb::Query&)>& fuellen) {
        fb::Query pos(v, &t);
        pos.setSql(L(sql));
        pos.setRequestLive(true);
        // The ID comes from the generator linked here. It is read only after the post, when the
        // row has been written with it.
        pos.setGeneratorLinks({ L(generator) });
        pos.paramByName(L(schluessel)).setInteger(kopfID);
        pos.open();
        pos.append();
        pos.fieldByName(QStringLiteral("LOCATION")).setInteger(Global->Location->ID);
        pos.fieldByName(L(schluessel)).setInteger(kopfID);
        // The caller's fields are set after the common ones and before the post, so they are
        // stored in the same insert.
        fuellen(pos);
        pos.post();
        return pos.fieldByName(QStringLiteral("ID")).asInteger();
    };
    // The order of the three calls is fixed: the delivery line needs the ID of the order line, and
    // the invoice line needs the IDs of both.
    const int auftragsposition = anhaengen("select * from MOV_ORDERS_POSITIONS where ORDERID = :ORDERID",
        "ID=MOV_ORDP_PRIMARYKEY", "ORDERID", e.AuftragID, [&](fb::Query& p) {
            p.fieldByName(QStringLiteral("ORDERNO")).setInteger(e.AuftragNr);
            p.fieldByName(QStringLiteral("POSID")).setInteger(0);
            p.fieldByName(QStringLiteral("ARTDESCR")).setString(QString());
        });
    // The fields that the delivery line and the invoice line have in common. It refers to the ID
    // of the order line, so it can only be built once that line is stored.
    auto verknuepfen = [&](fb::Query& p) {
        p.fieldByName(QStringLiteral("POSID")).setInteger(1);
        p.fieldByName(QStringLiteral("ORDERNO")).setInteger(e.AuftragNr);
        p.fieldByName(QStringLiteral("ORDPOSID")).setInteger(auftragsposition);
    };
    const int lieferposition = anhaengen("select * from MOV_DELIVERIES_POSITIONS where DELID = :DELID",
        "ID=MOV_DELP_PRIMARYKEY", "DELID", e.LieferscheinID, verknuepfen);
    anhaengen("select * from MOV_INVOICES_POSITIONS where INVID = :INVID", "ID=MOV_INVP_PRIMARYKEY", "INVID",
        e.RechnungID, [&](fb::Query& p) {
            verknuepfen(p);
            p.fieldByName(QStringLiteral("DELNO")).setInteger(e.LieferscheinNr);
            p.fieldByName(QStringLiteral("DELPOSID")).setInteger(lieferposition);
        });
}

// the customer of a direct invoice: the argument, else the default invoice customer of the settings
int rechnungskunde(int kundeID)
{
    // A given customer is returned unchanged. Without the main data module there are no settings
    // to ask, and the argument comes back as it is, even when it is 0 or negative.
    if (kundeID > 0 || !DataModuleMain)
        return kundeID;
    const QString option = DataModuleMain->HoleOptionsWert(OptionRechnungskunde).trimmed();
    bool zahl = false;
    const int kunde = option.toInt(&zahl);
    // Only a positive whole number counts as a customer: " 1200 " gives 1200 after trimming, while
    // "abc", "12.5" and "-5" all give 0, which stands for no customer.
    return zahl && kunde > 0 ? kunde : 0;
}

// Shared by both ways to print an invoice; alsLieferschein changes nothing but the print window.
// The result is -1 when the invoice is in use or has no lines, otherwise what Drucken returns.
int rechnungDrucken(int id, bool vorschau, bool dialog, bool speichern, bool alsLieferschein)
{
    constexpr int Fehlgeschlagen = -1;
    const auto warten = VorgangWarten();
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    Zustand zustand(e);
    if (InBenutzungGemeldet(e, e.RechnungDatenSatzInBearbeitung(id, &e.IB_TransactionVorgang, true)))
        return Fehlgeschlagen;
    // Reached only after the in-use check has passed, so a refused print does not clear the state
    // of the engine.
    zustand.leeren();
    fb::Query& kopf = e.IBOQueryMOV_INVOICES;
    const int ergebnis = MitRuecknahme(e, { &kopf }, [&] {
        rechnungOeffnen(e, id);
        kopf.paramByName(QStringLiteral("ID")).setInteger(id);
        kopf.open();
        e.RechnungNr = feldwerte::ganz(kopf, "INVNO");
        // The customer table is opened only when the invoice names a customer; without one, the
        // VAT flag is not set here. It is set before the report data are filled.
        if (feldwerte::ganz(kopf, "CUSTID") > 0) {
            e.IBOTableBAS_CUSTOMERS.open();
            e.KundeMwstFrei = feldwerte::ganz(e.IBOTableBAS_CUSTOMERS, "VATFREE") == 1;
        }
        // With no line there is nothing to print: the user is told, the transaction is taken back
        // and no print window opens.
        if (e.Report_DatenFuellen() < 1) {
            KeinePositionenMelden(false, QStringLiteral("\"Vorgang\"Drucken"));
            Zuruecknehmen(e.IB_TransactionVorgang);
            return Fehlgeschlagen;
        }
        const TVorgaengeDienste& d = VorgaengeDienste();
        return Drucken(e, alsLieferschein ? d.Vorgangsdruck_RechnungAlsLieferschein : d.Vorgangsdruck_Rechnung,
            vorschau, dialog, speichern, speichern);
    });
    // Closed after the print has returned, because the window works on these data. The header
    // query follows, whatever the result was.
    e.Report_DatenSchliessen();
    kopf.close();
    return ergebnis;
}

} // namespace

namespace vorgangsrahmen {

// Works inside the transaction of the caller when one is passed and takes its transaction from the
// Loescheinheit in either case. Every statement below must use t, or it would fall outside the
// unit that is committed or taken back as a whole.
int LieferscheinLoeschen(int id, fb::Transaction* transaktion, bool interaktiv, bool refresh)
{
    const auto warten = VorgangWarten();
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    Zustand zustand(e);
    if (!LoeschenErlaubt())
        return NichtGeloescht;
    Loescheinheit einheit(e, transaktion, QStringLiteral("LIEFERSCHEIN_LOESCHEN"));
    fb::Transaction& t = einheit.transaktion();
    // The first callback tells whether the note is in use, the second does the work and returns
    // whether it is deleted, the third reports a failure.
    const bool geloescht = LoeschenImRahmen(
        einheit, [&] { return e.LieferscheinDatenSatzInBearbeitung(id, &t, refresh); },
        [&] {
            // Any invoice line that carries the number of this note blocks the delete. Giving its
            // quantities back to the order would open goods for delivery again that have already
            // been invoiced.
            const bool abgerechnet = !WerteLesen(e.Verbindung(), t,
                QStringLiteral("select DELNO  from MOV_INVOICES_POSITIONS where DELNO in (SELECT DELNO FROM "
                               "MOV_DELIVERIES WHERE ID=:ID)"),
                QStringLiteral("ID"), id)
                                          .isEmpty();
            if (abgerechnet) {
                // A caller without dialogs gets the refusal as a plain 0, with no message.
                if (interaktiv) {
                    VorgangFragen({ .art = TVorgangsFrage::Art::Hinweis,
                        .titel = QStringLiteral("Lieferschein löschen..."),
                        .text = QStringLiteral("Bei diesem Lieferschein ist mindestens eine Position bereits "
                                               "abgerechnet worden!\n\r\n\rDer Lieferschein kann nicht mehr gelöscht "
                                               "werden!"),
                        .normalerCursor = true });
                }
                return false;
            }
            if (interaktiv && !loeschenBestaetigt())
                return false;
            // Must come before the header is deleted: the lines are found by the ID of the note,
            // and their quantities have to be back in the order before they disappear.
            lieferpositionenZurueckgeben(e, t, id);
            ausfuehren(e.Verbindung(), t, "delete from MOV_DELIVERIES where ID = :ID", "ID", id);
            return true;
        },
        [&] {
            if (interaktiv)
                fehlerBeimLoeschen("LieferscheinLoeschen");
        });
    return geloescht ? Geloescht : NichtGeloescht;
}

// kette decides about the order and the delivery note of a 1:1 invoice: Loeschen takes them along
// if possible, Behalten leaves them, Fragen lets the user choose. The checks for use, exported
// payments and confirmation are the same for all three.
int RechnungLoeschen(int id, fb::Transaction* transaktion, bool interaktiv, bool refresh, Kette kette)
{
    const auto warten = VorgangWarten();
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    Zustand zustand(e);
    if (!LoeschenErlaubt())
        return NichtGeloescht;
    Loescheinheit einheit(e, transaktion, QStringLiteral("RECHNUNG_LOESCHEN"));
    fb::Transaction& t = einheit.transaktion();
    const bool geloescht = LoeschenImRahmen(
        einheit, [&] { return e.RechnungDatenSatzInBearbeitung(id, &t, refresh); },
        [&] {
            // payments handed to the bookkeeping are corrected by a reversal, never deleted along
            if (const int nr = ExportNummerDerRechnungszahlungen(t, id); nr > 0) {
                if (interaktiv)
                    VorgangFragen({ .art = TVorgangsFrage::Art::Hinweis,
                        .titel = QStringLiteral("Bereits exportiert..."),
                        .text = RechnungMitExportiertenZahlungenText(nr) });
                return false;
            }
            if (interaktiv && !loeschenBestaetigt())
                return false;
            // the statement lines whose payments go with the invoice
            QList<int> bankzeilen;
            // Collected before anything is deleted, because the payments are the only link used
            // here from the invoice to these lines. The grouping names each line once, and
            // payments without a bank line are left out.
            for (int zeile : WerteLesen(e.Verbindung(), t,
                     QStringLiteral("select BANKINGPAYMENTID from MOV_PAYMENTS where INVID = :INVID group by "
                                    "BANKINGPAYMENTID"),
                     QStringLiteral("INVID"), id))
                if (zeile > 0)
                    bankzeilen << zeile;

            int auftragID = 0, lieferscheinID = 0;
            // Fragen without dialogs has nobody to ask and therefore acts like Behalten: fragen is
            // false, the next condition fails, and the invoice is deleted alone.
            const bool fragen = kette == Kette::Fragen && interaktiv;
            // The order of the conditions matters: the counts run only if the chain may go at all,
            // and the question appears only if it can go. A No deletes the invoice alone and does
            // not cancel the delete.
            const bool ganzeKette = (fragen || kette == Kette::Loeschen)
                && ketteLoeschbar(e, t, id, auftragID, lieferscheinID)
                && (!fragen
                    || JaGewaehlt(QStringLiteral("Rechnung löschen..."),
                        QStringLiteral("Es handelt sich um eine 1:1-Rechnung.\r\nSoll der dazugehörende Lieferschein "
                                       "und der dazugehörende Auftrag auch gelöscht werden?")));
            if (ganzeKette)
                ketteEntfernen(e, t, id, auftragID, lieferscheinID, interaktiv);
            else
                rechnungAlleinEntfernen(e, t, id);

            const auto& bankingAktualisieren = VorgaengeDienste().BankingPaymentsAktualisieren;
            // Without affected bank lines or without the service the delete counts as done.
            // Otherwise the service must return 1 on the same transaction; any other result makes
            // the callback return false, and the invoice is reported as not deleted.
            return bankzeilen.isEmpty() || !bankingAktualisieren || bankingAktualisieren(t, bankzeilen) == 1;
        },
        [&] {
            if (interaktiv)
                fehlerBeimLoeschen("RechnungLoeschen");
        });
    return geloescht ? Geloescht : NichtGeloescht;
}

} // namespace vorgangsrahmen

// Returns InBenutzung when the note is locked by other work, 1 after saving and 0 when nothing was
// saved.
int LieferscheinBearbeiten(int id)
{
    const auto warten = VorgangWarten();
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    Zustand zustand(e);
    if (InBenutzungGemeldet(e, e.LieferscheinDatenSatzInBearbeitung(id, nullptr, true)))
        return InBenutzung;
    zustand.leeren();
    fb::Query& kopf = e.IBOQueryDELIVERIES;
    const int ergebnis = MitRuecknahme(e, { &kopf }, [&] {
        lieferscheinOeffnen(e, id);
        e.DatenEinfaerben = true;
        // Saving needs an editor result of 1. This start value sends a note without lines down the
        // same path as a cancelled editor, where the changes are dropped.
        int editor = KeinePositionen;
        if (e.Report_DatenFuellen() < 1) {
            KeinePositionenMelden(true, QStringLiteral("\"Vorgang\"Bearbeiten"));
        } else {
            // The lines of a delivery note are shown but not opened for editing, unlike those of a
            // 1:1 invoice.
            e.PositionenBearbeitbar = false;
            editor = Editor(VorgaengeDienste().LieferscheinZeigen);
        }
        e.Report_DatenSchliessen();
        if (editor == 1) {
            // The save writes into the transaction that the next line commits, so the two must
            // stay in this order.
            e.VorgangSpeichern();
            e.IB_TransactionVorgang.commit();
            return 1;
        }
        // Pending edits of the header are dropped before the transaction is taken back, so that
        // the query does not hold on to an edit whose transaction has ended.
        AenderungVerwerfen(kopf);
        Zuruecknehmen(e.IB_TransactionVorgang);
        return 0;
    });
    kopf.close();
    return ergebnis;
}

// The form for callers outside the engine: refresh is fixed to true, the rest is passed on. The
// result is 1 when the note was deleted, else 0.
int LieferscheinLoeschen(int id, fb::Transaction* transaktion, bool interaktiv)
{
    return vorgangsrahmen::LieferscheinLoeschen(id, transaktion, interaktiv, true);
}

// refresh tells whose transaction this is. With true the function may end it; with false it
// belongs to the caller, whose uncommitted work must survive every exit, including the failures.
int LieferscheinDrucken(int id, bool vorschau, bool dialog, bool speichern, bool refresh)
{
    constexpr int Fehlgeschlagen = -1;
    const auto warten = VorgangWarten();
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    Zustand zustand(e);
    // without refresh the transaction holds its caller's work, which is not dropped here
    if (e.LieferscheinDatenSatzInBearbeitung(id, &e.IB_TransactionVorgang, refresh)) {
        if (refresh)
            Zuruecknehmen(e.IB_TransactionVorgang);
        InBearbeitungMelden();
        return Fehlgeschlagen;
    }
    zustand.leeren();
    fb::Query& kopf = e.IBOQueryDELIVERIES;
    const int ergebnis = MitRuecknahme(e, { &kopf }, [&] {
        lieferscheinOeffnen(e, id);
        if (e.Report_DatenFuellen() < 1) {
            KeinePositionenMelden(false, QStringLiteral("\"Vorgang\"Drucken"));
            if (refresh)
                Zuruecknehmen(e.IB_TransactionVorgang);
            return Fehlgeschlagen;
        }
        // a delivery note is always printed with issue and save; speichern decides what stays
        const auto& fenster = VorgaengeDienste().Vorgangsdruck_Lieferschein;
        // Without refresh the print window is called directly and its result is narrowed to a
        // signed byte: 255 becomes -1, the value of Fehlgeschlagen, while 1 stays 1. A window that
        // is not registered counts as 255 and so as a failure.
        if (refresh)
            return Drucken(e, fenster, vorschau, dialog, true, speichern);
        // the note of a unit of work its caller has not committed yet: the caller ends it
        return static_cast<int>(static_cast<signed char>(fenster ? fenster(vorschau, dialog, true) : 255));
    });
    e.Report_DatenSchliessen();
    kopf.close();
    return ergebnis;
}

int RechnungNeu(int kundeID)
{
    int id = 0;
    const int ergebnis = RechnungNeu(kundeID, id);
    // On success the ID replaces the result code. A 1 with no ID, possible when the work was
    // committed but the editor did not end with a save, is passed on as 1.
    return ergebnis == 1 && id > 0 ? id : ergebnis;
}

int RechnungNeu(int kundeID, int& id)
{
    // Cleared before anything else, so that the caller finds 0 after every exit but the successful
    // one.
    id = 0;
    const auto warten = VorgangWarten();
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    // Renews the transaction before the new documents are set up; their headers and lines are then
    // written in it.
    e.IB_TransactionVorgang.refresh(true);
    Zustand zustand(e);
    e.RechnungNeuAktiv = true;
    fb::Query& kopf = e.IBOQueryMOV_INVOICES;
    const int ergebnis = MitRuecknahme(e, { &e.IBOQueryMOV_ORDERS, &e.IBOQueryDELIVERIES, &kopf }, [&] {
        rechnungOeffnen(e, 0);
        const int kunde = rechnungskunde(kundeID);
        // a full number range has been reported: no editor, as after a cancel
        int editor = EditorAbgebrochen;
        // Sets up order, invoice and delivery note in this order and stops at the first that does
        // not return 1. The editor is then skipped, and everything begun so far is dropped below.
        if (e.StandardwerteSetzen_Auftrag(kunde) == 1 && e.StandardwerteSetzen_Rechnung(kunde) == 1
            && e.StandardwerteSetzen_Lieferschein() == 1) {
            // Comes after the three headers, because the lines take over their IDs and numbers
            // from the engine.
            direkteRechnungPositionen(e);
            e.Rechnung1zu1 = true;
            e.PositionenBearbeitbar = true;
            e.DatenEinfaerben = true;
            e.Report_DatenFuellen();
            editor = Editor(VorgaengeDienste().RechnungZeigen);
            e.Report_DatenSchliessen();
        }
        if (editor == 1) {
            e.VorgangSpeichern();
            // Follows the save and uses the ID of the order created with this invoice.
            BestellvorschlaegeSichern(e, e.AuftragID);
            id = e.RechnungID;
            return 1;
        }
        // All three headers may have pending edits, even if the set-up stopped halfway, so each is
        // dropped before the transaction is taken back.
        for (fb::Query* k : { &e.IBOQueryMOV_ORDERS, &e.IBOQueryDELIVERIES, &kopf })
            AenderungVerwerfen(*k);
        Zuruecknehmen(e.IB_TransactionVorgang);
        // Work that was committed while the editor was open cannot be taken back, so the result is
        // 1 although this function did not save; id stays 0 in that case.
        return e.VorgangFestgeschrieben ? 1 : 0;
    });
    e.IBOQueryMOV_ORDERS.close();
    e.IBOQueryDELIVERIES.close();
    kopf.close();
    return ergebnis;
}

int RechnungBearbeiten(int id)
{
    const auto warten = VorgangWarten();
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    Zustand zustand(e);
    if (InBenutzungGemeldet(e, e.RechnungDatenSatzInBearbeitung(id, &e.IB_TransactionVorgang, true)))
        return InBenutzung;
    zustand.leeren();
    fb::Query& kopf = e.IBOQueryMOV_INVOICES;
    const int ergebnis = MitRuecknahme(e, { &e.IBOQueryMOV_ORDERS, &kopf }, [&] {
        rechnungOeffnen(e, id);
        // Comes after rechnungOeffnen, which sets the invoice kind. For an invoice that is not 1:1
        // it changes nothing, and the order query is left unopened.
        einsZuEinsLaden(e, id);
        kopf.paramByName(QStringLiteral("ID")).setInteger(id);
        kopf.open();
        e.RechnungNr = feldwerte::ganz(kopf, "INVNO");
        e.DatenEinfaerben = true;
        int editor = KeinePositionen;
        if (e.Report_DatenFuellen() < 1) {
            KeinePositionenMelden(true, QStringLiteral("RechnungBearbeiten"));
        } else {
            // the lines are edited, as order lines, on a 1:1 invoice only
            e.PositionenBearbeitbar = e.Rechnung1zu1;
            editor = Editor(VorgaengeDienste().RechnungZeigen);
        }
        // The result of this callback, separate from the variable of the same name outside, which
        // receives it.
        int ergebnis = 0;
        if (editor == 1) {
            e.VorgangSpeichern();
            BestellvorschlaegeSichern(e, e.AuftragID);
            ergebnis = 1;
        } else {
            // The order header is open only for a 1:1 invoice; there is nothing to drop in it
            // otherwise.
            if (e.IBOQueryMOV_ORDERS.active())
                AenderungVerwerfen(e.IBOQueryMOV_ORDERS);
            AenderungVerwerfen(kopf);
            Zuruecknehmen(e.IB_TransactionVorgang);
            ergebnis = e.VorgangFestgeschrieben ? 1 : 0;
        }
        // Here the report data stay open until the lines have been saved or dropped, and both
        // paths pass this line.
        e.Report_DatenSchliessen();
        return ergebnis;
    });
    e.IBOQueryMOV_ORDERS.close();
    kopf.close();
    return ergebnis;
}

int RechnungLoeschen(int id, fb::Transaction* transaktion, bool interaktiv)
{
    return vorgangsrahmen::RechnungLoeschen(id, transaktion, interaktiv, true);
}

// Deletes without questions or messages, in a unit of its own. mitKette is a wish: when
// ketteLoeschbar says no, the invoice is still deleted, but alone. Exported payments give 0 here
// too.
int RechnungLoeschenOhneFrage(int id, bool mitKette)
{
    using vorgangsrahmen::Kette;
    return vorgangsrahmen::RechnungLoeschen(id, nullptr, false, true, mitKette ? Kette::Loeschen : Kette::Behalten);
}

// Lets a caller find out beforehand whether the chain could go. It reads in a transaction of its
// own, which is rolled back because nothing was written. The answer holds for that moment only,
// and RechnungLoeschen checks again in its own transaction.
bool RechnungMitKetteLoeschbar(int id)
{
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    fb::Transaction t(e.Verbindung());
    t.start();
    int auftragID = 0, lieferscheinID = 0;
    const bool ja = ketteLoeschbar(e, t, id, auftragID, lieferscheinID);
    t.rollback();
    return ja;
}

int RechnungDrucken(int id, bool vorschau, bool dialog, bool speichern)
{
    return rechnungDrucken(id, vorschau, dialog, speichern, false);
}

// Prints the same invoice data through the window for delivery notes; checks, state handling and
// results are those of RechnungDrucken.
int RechnungAlsLieferscheinDrucken(int id, bool vorschau, bool dialog, bool speichern)
{
    return rechnungDrucken(id, vorschau, dialog, speichern, true);
}
