// Purchase orders from purchase proposals: the selected proposals of one supplier become lines
// of a new purchase order or of an open one the user chooses, priced and discounted for the
// supplier, and each proposal is marked with the line it became.
#include "platform/fb/Statement.h"
#include "platform/rtl/GermanFormat.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyMathRoutines.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uDataModuleVorgangsFunktionen.h"
#include "velmaro/documents/engine/uFeldWerte.h"
#include "velmaro/documents/engine/uOperationsRahmen.h"
#include "velmaro/documents/engine/uPositionsBetraege.h"
#include "velmaro/documents/engine/uVorgaengeDienste.h"
#include "velmaro/documents/engine/uVorgangsSummen.h"

#include <optional>

namespace {

// Field names and SQL texts are plain Latin-1 literals in this unit, so one short conversion
// serves them.
QString L(const char* text)
{
    return QString::fromLatin1(text);
}

// Writes one field of the row being appended or edited; the caller must have put the query into
// that state first and must post afterwards.
void setzen(fb::Query& q, const char* feld, const QVariant& wert)
{
    q.fieldByName(L(feld)).setValue(wert);
}

// a purchase order that cannot be completed: what was written is dropped, the result given
struct Abbruch
{
    // Handed unchanged to the caller by the catch block, after the writes have been undone.
    signed char ergebnis;
};

} // namespace

// Runs in fixed steps: choose the target order, write its header, append one line per proposal and
// link the proposal to it, total the header, check a new number, commit or release. The header is
// posted before the lines because they carry its ID and number, and a second time once the totals
// are known. bestellungID is set as soon as the target is known, so it means something only when
// the result is above 0.
signed char TDataModuleVorgaenge::BestellungAusBestellvorschlagGenerieren(int lieferantID,
    const TBestellvorschlagspositionen& vorschlaege, unsigned char festschreiben, fb::Transaction& t, int& bestellungID)
{
    // Above 0 the order was written, 0 and below nothing of this call remains. OhneLieferant is a
    // success too, but one that is not committed here.
    constexpr signed char Neu = 1, Erweitert = 2, OhneLieferant = 3, InBenutzung = 0, Abgebrochen = -1, Fehler = -2;
    const auto warten = VorgangWarten();
    // Only the value 1 makes this call the owner of t, with the right to commit it or roll it back
    // as a whole. With other values the work stays in the caller's transaction, under a savepoint.
    const bool selbst = festschreiben == 1;
    fb::Connection& v = verbindung_;
    const QString punkt = QStringLiteral("BESTELLVORSCHLAG");
    // True only while the savepoint exists, so that an error before it was set does not try to
    // return to it.
    bool gesichert = false;
    // undoes what this call wrote: the transaction it owns, else back to its savepoint
    auto verwerfen = [&] {
        if (selbst) {
            if (t.started())
                t.rollback();
        } else if (gesichert) {
            // Cleared first, so that a failing rollback is not attempted a second time.
            gesichert = false;
            t.rollbackTo(punkt);
            t.releaseSavepoint(punkt);
        }
    };
    t.refresh(true);
    // Declared outside the try block so that the number lock lives until the function returns,
    // which is after the commit or, on an error, after the undoing in the catch blocks.
    std::optional<TNummernGesperrt> nummerGesperrt;
    try {
        // an open, unissued order of the supplier may take the lines
        int gewaehlt = 0;
        // Only asks whether there is a candidate; the choice itself is left to the dialog. State
        // 30 is a completely delivered order, which takes no more lines.
        if (!vorgangsrahmen::WerteLesen(v, t,
                QStringLiteral("select ID from MOV_PURCHASE where (SUPPLIERID = :SUPPLIERID) and (LOCKED = 0) and "
                               "(PURCHASESTATE <> 30)"),
                QStringLiteral("SUPPLIERID"), lieferantID)
                 .isEmpty()) {
            const auto& auswahl = VorgaengeDienste().BestellungAuswahlAnzeigen;
            // 0 stands for a new order and is also taken when no selection dialog is registered;
            // above 0 is the chosen order's ID, below 0 a cancel. Nothing has been written yet, so
            // the cancel can return directly.
            gewaehlt = auswahl ? auswahl(lieferantID) : 0;
            if (gewaehlt < 0)
                return Abgebrochen;
        }
        const bool erweitern = gewaehlt > 0;
        // The false keeps the probe from refreshing the transaction. A new order needs no probe,
        // as nobody else can have it open.
        if (erweitern && BestellungDatenSatzInBearbeitung(gewaehlt, &t, false)) {
            VorgangMelden({ .titel = QStringLiteral("Fehler..."),
                .text = QStringLiteral(
                    "Die ausgewählte Bestellung konnte nicht um eine weitere Position erweitert werden,\n\rda "
                    "sie derzeit von einem anderen Benutzer bearbeitet wird!\n\r\n\rBitte führen Sie "
                    "diesen Vorgang später erneut durch."),
                .normalerCursor = true });
            return InBenutzung;
        }
        // Set only now because the returns above have written nothing; from here on each failure
        // has to go through verwerfen.
        if (!selbst) {
            t.savepoint(punkt);
            gesichert = true;
        }

        // the header: the chosen order, or a new one with the supplier's address and texts
        fb::Query kopf(v, &t);
        kopf.setSql(QStringLiteral("select * from MOV_PURCHASE where ID = :ID"));
        kopf.setRequestLive(true);
        kopf.setGeneratorLinks({ QStringLiteral("ID=MOV_PUR_PRIMARYKEY") });
        kopf.paramByName(QStringLiteral("ID")).setInteger(erweitern ? gewaehlt : NeuerVorgangSchluessel);
        kopf.open();
        double lieferantRabatt = 0;
        bool mwstFrei = false;
        // An extended order keeps its address, contact, texts and number. Only the supplier's
        // discount and VAT exemption are read, since the new lines and the totals need them.
        if (erweitern) {
            bestellungID = gewaehlt;
            feldwerte::Zeile l(v, t, QStringLiteral("select ID, DISCOUNT, VATFREE from BAS_SUPPLIER where ID = :ID"),
                QStringLiteral("ID"), lieferantID);
            lieferantRabatt = l["DISCOUNT"].toDouble();
            mwstFrei = l["VATFREE"].toInt() == 1;
            kopf.edit();
        } else {
            kopf.append();
            // The key is read before the post, so the generator link has to fill it on append; the
            // lines refer to it.
            bestellungID = kopf.fieldByName(QStringLiteral("ID")).asInteger();
            setzen(kopf, "LOCATION", Global->Location->ID);
            setzen(kopf, "PURCHASEDATE", QDateTime(Heute(), QTime(0, 0)));
            setzen(kopf, "PURCHASESTATE", int(bsNochZuLiefern));
            setzen(kopf, "LOCKED", int(agNichtAusgegeben));
            setzen(kopf, "ARCHIV", 0);
            feldwerte::Zeile l(v, t,
                QStringLiteral("select ID, ADDRESS, TITLE, NAME1, NAME2, NAME3, STREET, COUNTRY, CITY, ZIPCODE, "
                               "CONTACTIDMAIN, DISCOUNT, VATFREE from BAS_SUPPLIER where ID = :ID"),
                QStringLiteral("ID"), lieferantID);
            lieferantRabatt = l["DISCOUNT"].toDouble();
            mwstFrei = l["VATFREE"].toInt() == 1;
            // Without a supplier the order is still built, but SUPPLIERID stays unset instead of
            // pointing to a supplier that does not exist.
            if (lieferantID > 0)
                setzen(kopf, "SUPPLIERID", lieferantID);
            for (const char* feld : { "ADDRESS", "NAME1", "NAME2", "NAME3", "STREET", "COUNTRY", "ZIPCODE", "CITY" })
                setzen(kopf, feld, l[feld]);
            const int kontakt = l["CONTACTIDMAIN"].toInt();
            if (kontakt >= 1) {
                feldwerte::Zeile k(v, t,
                    QStringLiteral("select ID, CONTADDR, CONTTITLE, CONTNAME1, CONTNAME2 from BAS_SUPPLIER_CONTACTS "
                                   "where ID = :ID"),
                    QStringLiteral("ID"), kontakt);
                setzen(kopf, "CONTACTID", kontakt);
                setzen(kopf, "CONTACTADDR", k["CONTADDR"]);
                setzen(kopf, "CONTACTTITLE", k["CONTTITLE"]);
                setzen(kopf, "CONTACTNAME1", k["CONTNAME1"]);
                setzen(kopf, "CONTACTNAME2", k["CONTNAME2"]);
            }
            fb::Cursor texte(v, &t);
            texte.setSql(
                QStringLiteral("select ID, TEXTMODULE_INTRO, TEXTMODULE_END from SYS_TEXTMODULES where (KIND = "
                               "8) and (DEFAULTTXT = 1)"));
            texte.open();
            setzen(kopf, "TEXT1", feldwerte::wert(texte, "TEXTMODULE_INTRO"));
            setzen(kopf, "TEXT2", feldwerte::wert(texte, "TEXTMODULE_END"));
            texte.close();
            setzen(kopf, "LASTPRINTTEMPLATE", Global->Reportvorlagen->StandardVorlageBestellungen);

            // only a new order draws a number; it stays reserved until this call commits
            if (selbst && lieferantID > 0)
                nummerGesperrt.emplace(NummernSperre, std::vector<int> { nummernOption(vaBestellung) });
            const int nummer = NaechsteBestellnummerErmitteln(0);
            // Thrown rather than returned, so that the savepoint or the transaction is cleared on
            // the way out.
            if (nummer <= 0)
                throw Abbruch { Abgebrochen };
            setzen(kopf, "PURCHASENO", nummer);
        }
        feldwerte::Zeile mitarbeiter(v, t,
            QStringLiteral("select ID, ADDRESS, TITLE, NAME1, NAME2 from BAS_EMPLOYEES where ID = :ID"),
            QStringLiteral("ID"), Global->User->ID);
        // The current user becomes the order's employee, also when an existing order is extended.
        setzen(kopf, "EMPLID", Global->User->ID);
        setzen(kopf, "EMPLADDR", mitarbeiter["ADDRESS"]);
        setzen(kopf, "EMPLTITLE", mitarbeiter["TITLE"]);
        setzen(kopf, "EMPLNAME1", mitarbeiter["NAME1"]);
        setzen(kopf, "EMPLNAME2", mitarbeiter["NAME2"]);
        setzen(kopf, "EDITUSER", Global->User->ID);
        setzen(kopf, "EDITDATE", rtl::NowAsStored());
        kopf.post();
        // Kept because each line stores the order number as well as the order's ID.
        const QVariant bestellNr = feldwerte::wert(kopf, "PURCHASENO");

        // the lines, numbered after the order's last one
        int posid = 0;
        if (erweitern)
            posid = vorgangsrahmen::WerteLesen(v, t,
                QStringLiteral("select max(POSID) as LASTPOSID from MOV_PURCHASE_POSITIONS where PURCHASEID = "
                               ":PURCHASEID"),
                QStringLiteral("PURCHASEID"), bestellungID)
                        .value(0);
        fb::Query pos(v, &t);
        // No existing line is wanted; the query only provides the columns for the rows appended
        // below.
        pos.setSql(QStringLiteral("select * from MOV_PURCHASE_POSITIONS where ID = -1000"));
        pos.setRequestLive(true);
        pos.setGeneratorLinks({ QStringLiteral("ID=MOV_PURP_PRIMARYKEY") });
        pos.open();
        // Both statements get their text once and only new parameters for each proposal.
        fb::Statement lieferantenArtikel(v, &t), markieren(v, &t);
        lieferantenArtikel.setSql(
            QStringLiteral("select ID, SUPPLIERARTNO, SUPPLIERARTDESC from BAS_ARTICLES_SUPPLIERS "
                           "where (ARTID = :ARTID) and (SUPPLIERID = :SUPPLIERID)"));
        markieren.setSql(QStringLiteral("update MOV_PURCHASE_ADVICES set PURCHASEPOSID = :PURCHASEPOSID, "
                                        "REALPURCHASEDATE = :REALPURCHASEDATE where ID = :ID"));
        const auto& preisErmitteln = VorgaengeDienste().ArtikelpreisErmitteln;
        QDateTime geplant;
        for (const TBestellvorschlagsposition& vorschlag : vorschlaege) {
            pos.append();
            setzen(pos, "LOCATION", Global->Location->ID);
            setzen(pos, "PURCHASEID", bestellungID);
            setzen(pos, "POSID", ++posid);
            setzen(pos, "AMOUNT", vorschlag.AMOUNT);
            lieferantenArtikel.paramByName(QStringLiteral("ARTID")).setInteger(vorschlag.ARTID);
            lieferantenArtikel.paramByName(QStringLiteral("SUPPLIERID")).setInteger(lieferantID);
            lieferantenArtikel.execute();
            QString beschreibung;
            // The supplier's own article number and description are used if the article is listed
            // for this supplier; otherwise SUPARTNO stays unset.
            if (lieferantenArtikel.hasRow()) {
                setzen(pos, "SUPARTNO", lieferantenArtikel.fields(1).value());
                beschreibung
                    = lieferantenArtikel.fields(2).isNull() ? QString() : lieferantenArtikel.fields(2).asString();
            }
            feldwerte::Zeile artikel(v, t,
                QStringLiteral("select ID, ARTNO, DESCRIPTION, VATCODE from BAS_ARTICLES where ID = :ID"),
                QStringLiteral("ID"), vorschlag.ARTID);
            setzen(pos, "ARTID", vorschlag.ARTID);
            setzen(pos, "ARTNO", artikel["ARTNO"]);
            // An empty supplier description falls back to the one in the article master.
            setzen(pos, "ARTDESCR", beschreibung.isEmpty() ? artikel["DESCRIPTION"] : QVariant(beschreibung));
            // The number of the customer order behind the proposal goes along as text; a proposal
            // without one, 0 or below, leaves the field unset.
            if (vorschlag.ORDERNO >= 1)
                setzen(pos, "KOMMISSIONNO", QString::number(vorschlag.ORDERNO));
            // The quantity is passed along, so the price can depend on how much is ordered.
            const double preis
                = preisErmitteln ? preisErmitteln(&t, vorschlag.ARTID, lieferantID, vorschlag.AMOUNT) : -1.0;
            setzen(pos, "PRICE", preis);
            setzen(pos, "DISCPERC", lieferantRabatt);
            // a VAT code the totals do not know counts as without VAT
            const int mwstCode = artikel["VATCODE"].toInt();
            setzen(pos, "VATCODE", mwstCode >= mcKeine && mwstCode <= mcSatz2 ? mwstCode : int(mcKeine));
            // Unit discount, discounted price and both totals come from one calculation with the
            // same price, quantity and percentage as stored above, so the stored amounts belong
            // together.
            const TBestellpositionsBetraege p
                = BestellpositionsBetraegeErrechnen(preis, vorschlag.AMOUNT, lieferantRabatt);
            setzen(pos, "DISCOUNT", p.DISCOUNT);
            setzen(pos, "PRICE_AD", p.PRICE_AD);
            setzen(pos, "TOTAL", p.TOTAL);
            setzen(pos, "TOTAL_AD", p.TOTAL_AD);
            setzen(pos, "DELDATE_PLANNED", vorschlag.LASTPURCHASEDATE);
            // A new line starts as not delivered; the goods receipts raise these values later
            // through Bestellung_PositionenUndStatusAktualisieren.
            setzen(pos, "DELAMOUNT", 0);
            setzen(pos, "DELCOMPLETE", 0);
            setzen(pos, "EDITUSER", Global->User->ID);
            setzen(pos, "EDITDATE", rtl::NowAsStored());
            setzen(pos, "PURCHASENO", bestellNr);
            pos.post();
            // Keeps the earliest date. With the 12th, the 3rd and the 20th of a month, geplant
            // becomes the 12th, then the 3rd, and stays there. A proposal without a date never
            // replaces a valid one.
            if (!geplant.isValid() || (vorschlag.LASTPURCHASEDATE.isValid() && vorschlag.LASTPURCHASEDATE < geplant))
                geplant = vorschlag.LASTPURCHASEDATE;
            // The line's key links the proposal to it; BestellungLoeschen finds the proposal by
            // this key and clears both columns again.
            markieren.paramByName(QStringLiteral("PURCHASEPOSID")).setValue(feldwerte::wert(pos, "ID"));
            markieren.paramByName(QStringLiteral("REALPURCHASEDATE")).setDateTime(QDateTime(Heute(), QTime(0, 0)));
            markieren.paramByName(QStringLiteral("ID")).setInteger(vorschlag.ID);
            markieren.execute();
        }

        // the totals over all lines of the order, with the program's VAT rates
        TVorgangsSummen summen;
        summen.satz1 = Global->Anwendungsparameter->MehrwertSteuerSatz1;
        summen.satz2 = Global->Anwendungsparameter->MehrwertSteuerSatz2;
        // Has to run after the last line is posted, because it sums what t holds for this order,
        // including the lines just written.
        if (SummenInKopfBerechnen(kopf, TSummenBeleg::Bestellung, t, bestellungID, mwstFrei, summen) != 1)
            throw Abbruch { Fehler }; // the error was shown
        // Without proposals geplant was never set and must not overwrite the header's date.
        if (!vorschlaege.empty())
            setzen(kopf, "DELDATE_PLANNED", geplant);
        kopf.post();

        // a number another workstation committed meanwhile is replaced, the lines follow
        if (!erweitern) {
            int nummer = bestellNr.toInt();
            if (!PruefeVorgangsNummern(tbBestellung, nummer, &t, bestellungID)) {
                VorgangMelden({ .titel = QStringLiteral("Fehler..."),
                    .text = QStringLiteral("Fehler in UpdateBestellnummer!"),
                    .normalerCursor = true });
                // Ends in the same undoing as the other failures, so no order remains whose number
                // could not be settled.
                throw Abbruch { Abgebrochen };
            }
        }
        // Without a supplier even an owned transaction stays open: the caller gets OhneLieferant
        // and has to commit or discard the order itself.
        if (selbst && lieferantID > 0)
            t.commit();
        // Releasing the savepoint keeps the writes; whether they last is decided by the caller's
        // commit.
        if (gesichert) {
            gesichert = false;
            t.releaseSavepoint(punkt);
        }
        if (lieferantID <= 0)
            return OhneLieferant;
        return erweitern ? Erweitert : Neu;
    } catch (const Abbruch& a) {
        // Shows no message of its own, the result is all the caller gets from here.
        verwerfen();
        return a.ergebnis;
    } catch (const std::exception& fehler) {
        // The undoing may fail as well, for instance on a lost connection. Its exception is
        // swallowed so that the original error is the one shown.
        try {
            verwerfen();
        } catch (const std::exception&) {
            // the connection went with the error: nothing of the call was committed
        }
        VorgangMelden({ .titel = QStringLiteral("Fehler..."),
            .text = QStringLiteral("Fehler in der Funktion \"BestellungAusBestellvorschlagGenerieren\"!\r\n(%1)")
                        .arg(QString::fromUtf8(fehler.what())),
            .normalerCursor = true });
        return Fehler;
    }
}
