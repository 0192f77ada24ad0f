/*
 * Copies offers, orders, purchase orders, letters and 1:1 invoices into new documents and opens
 * the copies for editing. The TDataModuleVorgangsFunktionen methods do the database work inside
 * kopieren, which supplies the transaction and turns failures into 255. Free functions around them
 * provide the data module, and the Bearbeiten functions add the in-use probe and the editor. An
 * invoice is not copied as a row: its order is copied, and a new delivery note and invoice are
 * produced from that.
 */
#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/rtl/GermanFormat.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uDataModuleVorgangsFunktionen.h"
#include "velmaro/documents/engine/uFeldWerte.h"
#include "velmaro/documents/engine/uKomplettlieferung.h"
#include "velmaro/documents/engine/uKomplettrechnung.h"
#include "velmaro/documents/engine/uKopfFelder.h"
#include "velmaro/documents/engine/uOperationsRahmen.h"
#include "velmaro/documents/engine/uVorgaengeDienste.h"
#include "velmaro/documents/engine/uVorgangsOperationen.h"

#include <QDateTime>
#include <QSet>

#include <stdexcept>

using feldwerte::Zeile;
using kopffelder::setzen;

namespace {

constexpr int Erledigt = 1, Fehler = 255;
constexpr int ArtAngebot = 1, ArtAuftrag = 2;
constexpr int BestellstatusNichtGeliefert = 10;
const QString CRLF = QStringLiteral("\r\n");

// The unit of work of one copy: the caller's transaction, in which a failure goes back to a
// savepoint, or the module's own, committed or rolled back here.
class Kopiereinheit
{
public:
    // Without a caller's transaction the module's own is used and ends with the copy. With one,
    // only a savepoint is set, so work the caller did earlier in that transaction survives a
    // failed copy.
    Kopiereinheit(TDataModuleVorgangsFunktionen& m, fb::Transaction* aufrufer)
        : t_(aufrufer ? *aufrufer : m.IB_TransactionVorgangsfunktionen)
        , eigene_(!aufrufer)
    {
        if (!t_.started())
            t_.start();
        if (!eigene_)
            t_.savepoint(Punkt);
    }
    Kopiereinheit(const Kopiereinheit&) = delete;
    Kopiereinheit& operator=(const Kopiereinheit&) = delete;
    // Covers exits that reach neither abschliessen nor an explicit rollback, such as an exception
    // not derived from std::exception.
    ~Kopiereinheit() { zuruecknehmen(); }
    fb::Transaction& transaktion() const { return t_; }
    void abschliessen()
    {
        // offen_ is cleared only after the commit or release went through; if that throws, the
        // unit still counts as open and kopieren can roll it back.
        if (eigene_)
            t_.commit();
        else
            t_.releaseSavepoint(Punkt);
        offen_ = false;
    }
    void zuruecknehmen() noexcept
    {
        if (!offen_)
            return;
        // Cleared first, so that the destructor does not roll back a second time after kopieren
        // did, even if the rollback itself failed.
        offen_ = false;
        try {
            if (eigene_)
                vorgangsrahmen::Zuruecknehmen(t_);
            else {
                // Rolling back to a savepoint leaves the savepoint in place, so it is released as
                // well and does not linger in the caller's transaction.
                t_.rollbackTo(Punkt);
                t_.releaseSavepoint(Punkt);
            }
        } catch (const std::exception&) {
            // the connection went with the error: nothing of the copy was committed
        }
    }

private:
    inline static const QString Punkt = QStringLiteral("KOPIE");
    fb::Transaction& t_;
    bool eigene_;
    bool offen_ = true;
};

// no source row or no lines: nothing to copy
struct NichtsZuKopieren
{
};

QDate heute()
{
    return DataModuleVorgaenge && DataModuleVorgaenge->Heute ? DataModuleVorgaenge->Heute() : QDate::currentDate();
}

// a date moved to today with its distance to the source's reference date kept; empty stays empty
QVariant verschoben(const QVariant& datum, const QVariant& bezug, const QDateTime& tag)
{
    // Without a reference date there is no distance to keep, so the date becomes today. Otherwise
    // the distance is added to today: ordered 1 March, due 11 March, copied on 5 May gives 15 May.
    if (datum.isNull() || bezug.isNull())
        return datum.isNull() ? QVariant() : QVariant(tag);
    return tag.addMSecs(bezug.toDateTime().msecsTo(datum.toDateTime()));
}

QVariant negiert(const QVariant& wert)
{
    return wert.isNull() ? wert : QVariant(-wert.toDouble());
}

// The source row (open) and an empty live target of the same table with a new row appended;
// every column but the excluded ones carries the source's value.
void spaltenKopieren(fb::Query& quelle, fb::Query& ziel, const QSet<QString>& ausgenommen)
{
    ziel.append();
    for (int i = 0; i < quelle.fieldCount(); ++i) {
        const fb::Field f = quelle.fields(i);
        // Excluded columns keep what append gave them until the caller sets them. Columns are
        // matched by name, so one added to the table later is copied without a change here, unless
        // it is excluded.
        if (ausgenommen.contains(f.fieldName()))
            continue;
        ziel.fieldByName(f.fieldName()).setValue(f.isNull() ? QVariant() : f.value());
    }
}

void oeffnen(fb::Query& q, const QString& sql, const QString& parameter = {}, int wert = 0)
{
    q.setSql(sql);
    if (!parameter.isEmpty())
        q.paramByName(parameter).setInteger(wert);
    q.open();
}

void zielOeffnen(fb::Query& q, const QString& tabelle, const QString& generator)
{
    q.setSql(QStringLiteral("SELECT * FROM %1 WHERE ID=-1000").arg(tabelle));
    q.setRequestLive(true);
    // Links the ID column to the generator, for example ID=MOV_ORD_PRIMARYKEY. The copies read the
    // new key before they post the row, for the document number and the lines.
    q.setGeneratorLinks({ QStringLiteral("ID=") + generator });
    q.open();
}

void bearbeitet(fb::Query& ziel)
{
    setzen(ziel, "EDITUSER", Global->User->ID);
    setzen(ziel, "EDITDATE", rtl::NowAsStored());
}

int nummerPruefen(int nummer)
{
    // Thrown, not returned, so that kopieren undoes the header prepared so far and shows the text.
    // A full range and a number of 0 or less both count as failure.
    if (nummer == NummernkreisVoll || nummer <= 0)
        throw std::runtime_error("Es konnte keine neue Vorgangsnummer vergeben werden.");
    return nummer;
}

// Runs a copy in its unit of work: 1, or 255 after rolling it back (an error shown with the
// method's name).
template<class Kopie>
int kopieren(TDataModuleVorgangsFunktionen& m, fb::Transaction* transaktion, const char* methode, Kopie&& kopie)
{
    Kopiereinheit einheit(m, transaktion);
    try {
        kopie(einheit.transaktion());
        einheit.abschliessen();
        return Erledigt;
    } catch (const NichtsZuKopieren&) {
        // Nothing to copy gives 255 without a message. The rollback matters when the header was
        // already posted before the missing lines were noticed.
        einheit.zuruecknehmen();
        return Fehler;
    } catch (const std::exception& e) {
        einheit.zuruecknehmen();
        VorgangMelden(QStringLiteral("In der Funktion DataModuleVorgangsFunktionen.%1 ist ein Fehler aufgetreten!")
                          .arg(QLatin1String(methode))
            + CRLF + QStringLiteral("Meldung: ") + QString::fromUtf8(e.what()));
        return Fehler;
    }
}

// the routine's own report of a failure around its copy (the data module could not be made)
template<class Kopie> int routine(const char* name, Kopie&& kopie)
{
    try {
        if (!DataModuleVorgangsFunktionenBereitstellen())
            return Fehler;
        return kopie(*DataModuleVorgangsFunktionen);
    } catch (const std::exception& e) {
        VorgangMelden(QStringLiteral("In der Funktion uDataModuleVorgangsFunktionen.%1 ist ein Fehler aufgetreten!")
                          .arg(QLatin1String(name))
            + CRLF + QStringLiteral("Meldung: ") + QString::fromUtf8(e.what()));
        return Fehler;
    }
}

} // namespace

// Copies the header first, then the lines, because the lines need the new ID and number. neueID is
// written last, so it keeps its old value when a step fails on the way. With inAuftrag an offer
// becomes an order, while a source that is already an order is copied as one. negieren reverses
// amounts and quantities for a credit note.
int TDataModuleVorgangsFunktionen::MOV_ORDER_Kopieren(
    fb::Transaction* transaktion, bool inAuftrag, int quelleID, int& neueID, bool negieren)
{
    return kopieren(*this, transaktion, "MOV_ORDER_Kopieren", [&](fb::Transaction& t) {
        TDataModuleVorgaenge& e = *DataModuleVorgaenge;
        fb::Connection& v = e.Verbindung();
        const QDateTime tag = kopffelder::Tag(heute());
        const int lieferzeit = Global->Anwendungsparameter ? Global->Anwendungsparameter->StandardLieferzeitInTagen : 0;

        fb::Query quelle(v, &t), ziel(v, &t);
        oeffnen(quelle, QStringLiteral("SELECT * FROM MOV_ORDERS WHERE ID=:ID"), QStringLiteral("ID"), quelleID);
        if (quelle.eof())
            throw NichtsZuKopieren {};
        zielOeffnen(ziel, QStringLiteral("MOV_ORDERS"), QStringLiteral("MOV_ORD_PRIMARYKEY"));
        spaltenKopieren(quelle, ziel,
            { QStringLiteral("ID"), QStringLiteral("ORDERDATE"), QStringLiteral("DELDATE"), QStringLiteral("ORDERNO"),
                QStringLiteral("ORDERTYPE"), QStringLiteral("ORDERDELSTATE") });
        const int id = ziel.fieldByName(QStringLiteral("ID")).asInteger();
        // The source's order date is the reference for the delivery dates of the header and the
        // lines. It comes from quelle, because ORDERDATE in ziel is about to become today.
        const QVariant auftragsdatum = feldwerte::wert(quelle, "ORDERDATE");
        setzen(ziel, "ORDERDATE", tag);
        setzen(ziel, "DELDATE", verschoben(feldwerte::wert(quelle, "DELDATE"), auftragsdatum, tag));
        if (negieren)
            for (const char* feld : { "TOTALNET", "GROSSPROFIT", "VAT1", "VAT2", "TOTALGROSS" })
                setzen(ziel, feld, negiert(feldwerte::wert(quelle, feld)));

        int art = feldwerte::ganz(quelle, "ORDERTYPE");
        // Only an offer is converted. The type is kept in art until ORDERTYPE is written below,
        // because the number range depends on the final type.
        const bool ausAngebot = inAuftrag && art == ArtAngebot;
        if (ausAngebot) {
            art = ArtAuftrag;
            Zeile texte(v, t,
                QStringLiteral("select ID, TEXTMODULE_INTRO, TEXTMODULE_END from SYS_TEXTMODULES where (KIND = :KIND) "
                               "and (DEFAULTTXT = 1)"),
                QStringLiteral("KIND"), ArtAuftrag);
            setzen(ziel, "TEXT1", texte["TEXTMODULE_INTRO"].toString());
            setzen(ziel, "TEXT2", texte["TEXTMODULE_END"].toString());
            // Replaces the shifted date set above: a converted offer is due after the standard
            // delivery time. Example: 14 days and a copy on 1 March give 15 March.
            setzen(ziel, "DELDATE", tag.addDays(lieferzeit));
            Zeile mitarbeiter(v, t,
                QStringLiteral("select ADDRESS, TITLE, NAME1, NAME2 from BAS_EMPLOYEES where ID = :ID"),
                QStringLiteral("ID"), Global->User->ID);
            setzen(ziel, "EMPLID", Global->User->ID);
            setzen(ziel, "EMPLADDR", mitarbeiter["ADDRESS"]);
            setzen(ziel, "EMPLTITLE", mitarbeiter["TITLE"]);
            setzen(ziel, "EMPLNAME1", mitarbeiter["NAME1"]);
            setzen(ziel, "EMPLNAME2", mitarbeiter["NAME2"]);
            const int kunde = feldwerte::ganz(quelle, "CUSTID");
            const char* const konto[][2] = { { "CUSTACCNAME", "CUSTNAME" }, { "CUSTACCNO", "CUSTACCNO" },
                { "BANKNAME", "BANKNAME" }, { "BANKCODE", "BANKCODE" } };
            Zeile bank(v, t,
                QStringLiteral("SELECT * FROM BAS_CUSTOMERS_BANKACCOUNTS WHERE (CUSTID=:CUSTID) AND (STATE=1) "
                               "ORDER BY ID"),
                QStringLiteral("CUSTID"), kunde);
            // With a negative CUSTID the four fields are emptied, so that account data copied from
            // the offer does not remain.
            for (const auto& [spalte, bankspalte] : konto)
                setzen(ziel, spalte, kunde >= 0 ? bank[bankspalte].toString() : QString());
            QString vorlage = Global->Reportvorlagen ? Global->Reportvorlagen->StandardVorlageAuftraege : QString();
            if (vorlage.isEmpty())
                vorlage = QStringLiteral("Auftragsbestätigung Standard.01");
            setzen(ziel, "LASTPRINTTEMPLATE", vorlage);
            // The source offer is marked in the same transaction, so a copy that fails later
            // leaves the offer unmarked.
            fb::Statement umgewandelt(v, &t);
            umgewandelt.setSql(QStringLiteral("UPDATE MOV_ORDERS SET ORDERDELSTATE = 1 WHERE ID = :ID"));
            umgewandelt.paramByName(QStringLiteral("ID")).setInteger(quelleID);
            umgewandelt.execute();
        }
        setzen(ziel, "ORDERTYPE", art);
        // Only type 1 draws from the offer range; every other type takes an order number. This
        // comes after the conversion, so an offer turned into an order gets an order number.
        const int nummer = nummerPruefen(
            art == ArtAngebot ? e.NaechsteAngebotsnummerErmitteln(id) : e.NaechsteAuftragsnummerErmitteln(id));
        setzen(ziel, "ORDERNO", nummer);
        setzen(ziel, "ORDERDELSTATE", 0);
        bearbeitet(ziel);
        ziel.post();

        // the lines, each open for delivery as a whole
        fb::Query qz(v, &t), zz(v, &t);
        oeffnen(qz, QStringLiteral("SELECT * FROM MOV_ORDERS_POSITIONS WHERE ORDERID=:ORDERID ORDER BY POSID, ID"),
            QStringLiteral("ORDERID"), quelleID);
        // The header is already posted here. The exception takes it back, together with the mark
        // on the offer, so no document without lines remains.
        if (qz.eof())
            throw NichtsZuKopieren {};
        zielOeffnen(zz, QStringLiteral("MOV_ORDERS_POSITIONS"), QStringLiteral("MOV_ORDP_PRIMARYKEY"));
        for (; !qz.eof(); qz.next()) {
            spaltenKopieren(qz, zz,
                { QStringLiteral("ID"), QStringLiteral("ORDERID"), QStringLiteral("ORDERNO"), QStringLiteral("DELDATE"),
                    QStringLiteral("DELAMOUNT"), QStringLiteral("DELINPUTAMOUNT"), QStringLiteral("TMPAMOUNT"),
                    QStringLiteral("DELCOMPLETE") });
            setzen(zz, "ORDERID", id);
            setzen(zz, "ORDERNO", nummer);
            // Nothing of the copy has been delivered, whatever the source's state. Example: 5
            // ordered and 3 delivered in the source give DELAMOUNT 0 and TMPAMOUNT 5 in the copy,
            // or -5 when negated.
            setzen(zz, "DELAMOUNT", 0);
            setzen(zz, "DELINPUTAMOUNT", 0);
            setzen(zz, "DELCOMPLETE", 0);
            setzen(zz, "DELDATE",
                ausAngebot ? QVariant(tag.addDays(lieferzeit))
                           : verschoben(feldwerte::wert(qz, "DELDATE"), auftragsdatum, tag));
            if (negieren)
                for (const char* feld : { "INPUTAMOUNT", "AMOUNT", "TOTALNET", "TOTALNET_AD", "TOTALGROSS",
                         "TOTALGROSS_AD", "TOTALGROSSPROFIT" })
                    setzen(zz, feld, negiert(feldwerte::wert(qz, feld)));
            // Read from qz, not from zz, whose INPUTAMOUNT may already be negated; negating that
            // again would bring back the original sign.
            const QVariant eingabe = feldwerte::wert(qz, "INPUTAMOUNT");
            setzen(zz, "TMPAMOUNT", negieren ? negiert(eingabe) : eingabe);
            bearbeitet(zz);
            zz.post();
        }
        neueID = id;
    });
}

// Works like the order copy without conversion and negation: header, number, then lines.
// DELDATE_REAL is excluded and not set again, so the source's actual delivery date does not reach
// the copy, neither in the header nor in the lines.
int TDataModuleVorgangsFunktionen::MOV_PURCHASE_Kopieren(fb::Transaction* transaktion, int quelleID, int& neueID)
{
    return kopieren(*this, transaktion, "MOV_PURCHASE_Kopieren", [&](fb::Transaction& t) {
        TDataModuleVorgaenge& e = *DataModuleVorgaenge;
        fb::Connection& v = e.Verbindung();
        const QDateTime tag = kopffelder::Tag(heute());
        fb::Query quelle(v, &t), ziel(v, &t);
        oeffnen(quelle, QStringLiteral("SELECT * FROM MOV_PURCHASE WHERE ID=:ID"), QStringLiteral("ID"), quelleID);
        if (quelle.eof())
            throw NichtsZuKopieren {};
        zielOeffnen(ziel, QStringLiteral("MOV_PURCHASE"), QStringLiteral("MOV_PUR_PRIMARYKEY"));
        spaltenKopieren(quelle, ziel,
            { QStringLiteral("ID"), QStringLiteral("PURCHASEDATE"), QStringLiteral("DELDATE_PLANNED"),
                QStringLiteral("DELDATE_REAL"), QStringLiteral("PURCHASENO"), QStringLiteral("LOCKED"),
                QStringLiteral("PURCHASESTATE") });
        const int id = ziel.fieldByName(QStringLiteral("ID")).asInteger();
        const QVariant bestelldatum = feldwerte::wert(quelle, "PURCHASEDATE");
        setzen(ziel, "PURCHASEDATE", tag);
        setzen(ziel, "DELDATE_PLANNED", verschoben(feldwerte::wert(quelle, "DELDATE_PLANNED"), bestelldatum, tag));
        const int nummer = nummerPruefen(e.NaechsteBestellnummerErmitteln(id));
        setzen(ziel, "PURCHASENO", nummer);
        // State and lock are set afresh, so the copy of a delivered and locked purchase order
        // starts undelivered and unlocked.
        setzen(ziel, "PURCHASESTATE", BestellstatusNichtGeliefert);
        setzen(ziel, "LOCKED", 0);
        bearbeitet(ziel);
        ziel.post();

        fb::Query qz(v, &t), zz(v, &t);
        oeffnen(qz,
            QStringLiteral("SELECT * FROM MOV_PURCHASE_POSITIONS WHERE PURCHASEID=:PURCHASEID ORDER BY POSID, ID"),
            QStringLiteral("PURCHASEID"), quelleID);
        if (qz.eof())
            throw NichtsZuKopieren {};
        zielOeffnen(zz, QStringLiteral("MOV_PURCHASE_POSITIONS"), QStringLiteral("MOV_PURP_PRIMARYKEY"));
        for (; !qz.eof(); qz.next()) {
            spaltenKopieren(qz, zz,
                { QStringLiteral("ID"), QStringLiteral("PURCHASEID"), QStringLiteral("PURCHASENO"),
                    QStringLiteral("DELDATE_PLANNED"), QStringLiteral("DELDATE_REAL"), QStringLiteral("DELAMOUNT"),
                    QStringLiteral("DELCOMPLETE") });
            setzen(zz, "PURCHASEID", id);
            setzen(zz, "PURCHASENO", nummer);
            setzen(zz, "DELAMOUNT", 0);
            setzen(zz, "DELCOMPLETE", 0);
            setzen(zz, "DELDATE_PLANNED", verschoben(feldwerte::wert(qz, "DELDATE_PLANNED"), bestelldatum, tag));
            bearbeitet(zz);
            zz.post();
        }
        neueID = id;
    });
}

// No number is drawn and no lines follow, so the copy differs from its source only in key, date
// and edit mark.
int TDataModuleVorgangsFunktionen::MOV_LETTER_Kopieren(fb::Transaction* transaktion, int quelleID, int& neueID)
{
    return kopieren(*this, transaktion, "MOV_LETTER_Kopieren", [&](fb::Transaction& t) {
        fb::Connection& v = DataModuleVorgaenge->Verbindung();
        fb::Query quelle(v, &t), ziel(v, &t);
        oeffnen(quelle, QStringLiteral("SELECT * FROM MOV_LETTERS WHERE ID=:ID"), QStringLiteral("ID"), quelleID);
        if (quelle.eof())
            throw NichtsZuKopieren {};
        zielOeffnen(ziel, QStringLiteral("MOV_LETTERS"), QStringLiteral("MOV_LETTERS_PRIMARYKEY"));
        spaltenKopieren(quelle, ziel, { QStringLiteral("ID"), QStringLiteral("LETTERDATE") });
        const int id = ziel.fieldByName(QStringLiteral("ID")).asInteger();
        setzen(ziel, "LETTERDATE", kopffelder::Tag(heute()));
        bearbeitet(ziel);
        ziel.post();
        neueID = id;
    });
}

// inAuftrag is false, so the copy keeps the type of its source. A null transaktion lets the copy
// run and commit in the module's own transaction.
int AngebotOderAuftragKopieren(fb::Transaction* transaktion, int quelleID, int& neueID, bool negieren)
{
    return routine("AngebotAuftragKopieren", [&](TDataModuleVorgangsFunktionen& m) {
        return m.MOV_ORDER_Kopieren(transaktion, false, quelleID, neueID, negieren);
    });
}

int AngebotInAuftragKopieren(fb::Transaction* transaktion, int angebotID, int& auftragID)
{
    return routine("AngebotAuftragKopieren", [&](TDataModuleVorgangsFunktionen& m) {
        return m.MOV_ORDER_Kopieren(transaktion, true, angebotID, auftragID, false);
    });
}

int BestellungKopieren(fb::Transaction* transaktion, int bestellungID, int& neueID)
{
    return routine("BestellungKopieren",
        [&](TDataModuleVorgangsFunktionen& m) { return m.MOV_PURCHASE_Kopieren(transaktion, bestellungID, neueID); });
}

int BriefKopieren(fb::Transaction* transaktion, int briefID, int& neueID)
{
    return routine("BriefKopieren",
        [&](TDataModuleVorgangsFunktionen& m) { return m.MOV_LETTER_Kopieren(transaktion, briefID, neueID); });
}

// ---------------------------------------------------------------- copy and edit

namespace {

// probe, copy in the document transaction, then the copy's editor (whose probe commits it)
template<class Probe, class Kopie, class Bearbeiten>
int kopierenBearbeiten(int& neueID, Probe&& probe, Kopie&& kopie, Bearbeiten&& bearbeiten)
{
    // Callers get three kinds of result: 255 when the source is in use, 0 when the copy failed,
    // otherwise the editor's result. neueID is 0 in the first two cases.
    constexpr int KopieFehlgeschlagen = 0;
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    neueID = 0;
    if (vorgangsrahmen::InBenutzungGemeldet(e, probe(e)))
        return Fehler;
    // The copy only sets a savepoint in this transaction, so its failure leaves the transaction
    // running and it is ended here. neueID is reset because the copy writes it before its unit is
    // closed, and that closing can still fail.
    if (kopie(e.IB_TransactionVorgang) != Erledigt) {
        vorgangsrahmen::Zuruecknehmen(e.IB_TransactionVorgang);
        neueID = 0;
        return KopieFehlgeschlagen;
    }
    return bearbeiten(e);
}

// the new order, delivery note and invoice of a 1:1 invoice, committed; 0 when the invoice is
// not 1:1 or a step failed (everything of it rolled back)
int rechnungKopieren(int rechnungID, bool gutschrift, int& neuerAuftrag)
{
    // The steps build on each other's uncommitted rows: the delivery note on the new order, the
    // invoice on the delivery note. That is why they share one transaction with a single commit at
    // the end. On failure neuerAuftrag may hold the ID of an order that was rolled back, so
    // callers test the returned invoice ID first.
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    fb::Transaction& t = e.IB_TransactionVorgang;
    int auftragID = 0;
    if (e.IstRechnung1zu1(rechnungID, auftragID, &t) != 1) {
        // Rolled back before the message, so that the transaction of the test does not stay open
        // while the user reads it.
        vorgangsrahmen::Zuruecknehmen(t);
        VorgangFragen({ .art = TVorgangsFrage::Art::Fehler,
            .text = QStringLiteral("Diese Rechnung ist keine 1:1 Rechnung und kann daher nicht kopiert werden!"),
            .normalerCursor = true,
            .standard = true });
        return 0;
    }
    return vorgangsrahmen::MitRuecknahme(e, {}, [&] {
        if (AngebotOderAuftragKopieren(&t, auftragID, neuerAuftrag, gutschrift) != Erledigt) {
            vorgangsrahmen::Zuruecknehmen(t);
            return 0;
        }
        // the copy is not committed yet: the probe of the delivery must not refresh
        const int lieferschein = AuftragKomplettlieferung(neuerAuftrag, false, false, &t, false);
        // Without a delivery note no invoice is tried. For a credit note the ID of the source
        // invoice is handed over, otherwise 0.
        const int rechnung = lieferschein > 0
            ? LieferscheinKomplettrechnung(lieferschein, false, &t, 1, gutschrift ? rechnungID : 0)
            : 0;
        if (rechnung < 1) {
            vorgangsrahmen::Zuruecknehmen(t);
            return 0;
        }
        t.commit();
        return rechnung;
    });
}

} // namespace

// art selects the editor and whether purchase proposals are made, but not the type of the copy,
// which follows the source's ORDERTYPE. The two must therefore agree.
int AngebotAuftragKopierenBearbeiten(int quelleID, int art, int& neueID)
{
    const bool angebot = art == ArtAngebot;
    return kopierenBearbeiten(
        neueID,
        [&](TDataModuleVorgaenge& e) {
            return e.AuftragDatenSatzInBearbeitung(quelleID, &e.IB_TransactionVorgang, true);
        },
        [&](fb::Transaction& t) { return AngebotOderAuftragKopieren(&t, quelleID, neueID, false); },
        [&](TDataModuleVorgaenge& e) {
            // Proposals are made for orders only, in the transaction that holds the new copy and
            // before the editor opens. Their result is not evaluated, and without a registered
            // service the step is skipped.
            if (!angebot)
                if (const auto& vorschlaege = VorgaengeDienste().BestellVorschlagAusAuftragErzeugen)
                    vorschlaege(neueID, e.IB_TransactionVorgang, true);
            return angebot ? AngebotBearbeiten(neueID) : AuftragBearbeiten(neueID);
        });
}

int BestellungKopierenBearbeiten(int quelleID, int& neueID)
{
    return kopierenBearbeiten(
        neueID,
        [&](TDataModuleVorgaenge& e) {
            return e.BestellungDatenSatzInBearbeitung(quelleID, &e.IB_TransactionVorgang, true);
        },
        [&](fb::Transaction& t) { return BestellungKopieren(&t, quelleID, neueID); },
        [&](TDataModuleVorgaenge&) { return BestellungBearbeiten(neueID); });
}

int BriefKopierenBearbeiten(int quelleID, int& neueID)
{
    return kopierenBearbeiten(
        neueID,
        [&](TDataModuleVorgaenge& e) {
            return e.BriefDatenSatzInBearbeitung(quelleID, &e.IB_TransactionVorgang, true);
        },
        [&](fb::Transaction& t) { return BriefKopieren(&t, quelleID, neueID); },
        [&](TDataModuleVorgaenge&) { return BriefBearbeiten(neueID); });
}

// Unlike the other document types here, the copied invoice is committed before its editor opens.
// The order ID is kept because the purchase proposals are made from the order, not from the
// invoice.
int RechnungKopierenBearbeiten(int rechnungID, int& neueRechnungID)
{
    const auto warten = VorgangWarten();
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    int auftrag = 0;
    neueRechnungID = rechnungKopieren(rechnungID, false, auftrag);
    if (neueRechnungID < 1)
        return Fehler;
    const int ergebnis = RechnungBearbeiten(neueRechnungID);
    if (ergebnis > 0) {
        const auto& vorschlaege = VorgaengeDienste().BestellVorschlagAusAuftragErzeugen;
        // Proposals are kept only with the result 1. The rollback cannot remove the copied
        // invoice, which rechnungKopieren has already committed.
        if (vorschlaege && vorschlaege(auftrag, e.IB_TransactionVorgang, true) == 1)
            e.IB_TransactionVorgang.commit();
        else
            vorgangsrahmen::Zuruecknehmen(e.IB_TransactionVorgang);
    }
    return ergebnis;
}

int RechnungZuGutschriftKopierenBearbeiten(int rechnungID, int& neueRechnungID)
{
    const auto warten = VorgangWarten();
    int auftrag = 0;
    neueRechnungID = rechnungKopieren(rechnungID, true, auftrag);
    // No purchase proposals are made for a credit note, so the order ID filled above is not used
    // further.
    if (neueRechnungID < 1)
        return Fehler;
    return RechnungBearbeiten(neueRechnungID);
}
