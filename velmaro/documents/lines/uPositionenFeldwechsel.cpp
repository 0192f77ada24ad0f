// The chain of field changes of a line: article take-over, quantities through the article's
// formula, the delivered-quantity rule, purchase-proposal checks and the price computation.
#include "velmaro/documents/lines/uFrameVorgangsPositionenBearbeiten.h"

#include "platform/fb/Statement.h"
#include "platform/ui/core/Message.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uPositionsBetraege.h"
#include "velmaro/documents/lines/uPositionenGemeinsam.h"

#include <QLabel>

#include <cmath>

using namespace positionen;

// ------------------------------------------------------------------------------ field changes

void TFrameVorgangsPositionenBearbeiten::feldEreignisseBinden()
{
    fb::Query& q = *IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    zeilenEreignisseBinden();
    // Three flags guard the handlers here: aktiv_ must be set, rechenSperre_ is held while code
    // fills fields itself, and mengeWirdZurueckgesetzt_ is held while a refused quantity is put
    // back. Without the last two, a write made by a handler would start the chain again in the
    // middle of its own work.
    q.setFieldChange(S("INPUTAMOUNT"), [this](fb::Query&, fb::Field) {
        if (aktiv_ && !rechenSperre_ && !mengeWirdZurueckgesetzt_)
            eingabemengeGeaendert();
    });
    // The five values go into the same formula as INPUTAMOUNT, so a change of one of them
    // recomputes AMOUNT in the same way.
    for (const char* f : { "INPUTVALUE1", "INPUTVALUE2", "INPUTVALUE3", "INPUTVALUE4", "INPUTVALUE5" })
        q.setFieldChange(S(f), [this](fb::Query&, fb::Field) {
            if (aktiv_ && !rechenSperre_ && !mengeWirdZurueckgesetzt_)
                eingabemengeGeaendert();
        });
    // the quantity before a change (for the refusal below the delivered one)
    auto alteMenge = std::make_shared<double>(0);
    // The validate handler stores the quantity that is about to be replaced, and the change
    // handler below hands it on as the value to go back to. Both lambdas hold the shared pointer,
    // because a plain local would be gone once this method returns. A null quantity counts as 0.
    q.setFieldValidate(S("AMOUNT"),
        [alteMenge](fb::Query&, fb::Field f, const QVariant&) { *alteMenge = f.isNull() ? 0 : f.asDouble(); });
    // AMOUNT changes either because it is typed or because eingabemengeGeaendert writes the
    // formula's result. Both ways end in mengeGeaendert, so the rules there apply to both.
    q.setFieldChange(S("AMOUNT"), [this, alteMenge](fb::Query&, fb::Field) {
        if (aktiv_ && !rechenSperre_ && !mengeWirdZurueckgesetzt_)
            mengeGeaendert(*alteMenge);
    });
    // a price counts in the document's price kind only
    q.setFieldChange(S("PRICENET"), preisfeldAenderung([this] { return !brutto(); }));
    // The price kind is passed as a lambda and not as a value, so that it can be asked when the
    // field changes and not when the handlers are bound.
    q.setFieldChange(S("PRICEGROSS"), preisfeldAenderung([this] { return brutto(); }));
    for (const char* name : { "DISCPERC", "PURCHASEPRICE" })
        q.setFieldChange(S(name), preisfeldAenderung());
    // The rate affects the amounts but not the quantity or the article's price, so a new
    // computation is enough.
    q.setFieldChange(S("VATCODE"), [this](fb::Query&, fb::Field) {
        if (aktiv_ && !rechenSperre_)
            PreiseBerechnen();
    });
}

// Brings a net article price into the price kind the document is entered in. In a net document it
// stays as it is; in a gross one a net price of 50 at a rate of 19 becomes (19 + 100) * 50 / 100 =
// 59.50.
double TFrameVorgangsPositionenBearbeiten::artikelpreisInPreisart(double netto, int mwstCode) const
{
    if (!brutto())
        return netto;
    // the rates of the document's header, which the line is computed with too
    return (mwstSatz(mwstCode, true) + 100) * netto / 100;
}

void TFrameVorgangsPositionenBearbeiten::artikelnummerGeaendert()
{
    fb::Query& q = *IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    TDataModuleVorgaenge& e = engine();
    const QString nummer = text(q, "ARTNO");
    const int alterArtikel = ganzzahl(q, "ARTID");
    // Positioning the list is not enough: the row reached must carry the typed number, apart from
    // upper and lower case, so "ab12" finds "AB12". A number of blanks counts as not found and
    // leads to the free-line branch.
    const bool gefunden = !nummer.trimmed().isEmpty() && ArtikellistePositionieren(nummer)
        && text(*IBOQueryArtikelnummerLookup, "ARTNO").compare(nummer, Qt::CaseInsensitive) == 0;

    // The order of the conditions matters. With mode 2 bestellvorschlagPruefen deletes proposals
    // that have no purchase order yet, so it may run only when the line had an article and its
    // number really changed.
    if (alterArtikel > 0 && vorigeArtikelnummer_.toString() != nummer && bestellvorschlagPruefen(2) == 1) {
        if (ui::showMessage({ ui::Icon::Question, S("Artikel ändern..."),
                S("Basierend auf dieser Position wurde ein Bestellvorschlag erzeugt, aus dem bereits eine Bestellung "
                  "erstellt wurde.\n\rDurch die Änderung des Artikels würde die bestellte Anzahl der tatsächlich "
                  "benötigten Anzahl nicht mehr entsprechen,\n\rso dass Sie die Bestellung ggf. anpassen "
                  "müssen.\n\r\n\rSoll die Änderung trotzdem durchgeführt werden?"),
                ui::buttons(ui::Yes, ui::No) })
            != ui::Yes) {
            // The old number goes back under the lock and the method ends before any article data
            // are touched, so the line keeps its article, quantity and price.
            Schalter sperre(rechenSperre_);
            setzen(q, "ARTNO", vorigeArtikelnummer_);
            return;
        }
    }

    {
        // Many fields change together here. Without the lock the handlers for the input values,
        // the quantity and the price would compute with a half-filled line. The block ends before
        // PreiseBerechnen is called, because that method returns at once while the lock is set.
        Schalter sperre(rechenSperre_);
        // The steps build on one another: the article id and the input values feed the formula,
        // the resulting AMOUNT selects the price, and VATCODE must already be the article's when
        // that price is converted to gross.
        if (gefunden) {
            fb::Query& a = *IBOQueryArtikelnummerLookup;
            setzen(q, "ARTID", feld(a, "ID").value());
            setzen(q, "ARTDESCR", feld(a, "DESCRIPTION").value());
            setzen(q, "VATCODE", feld(a, "VATCODE").value());
            for (const char* f : { "INPUTVALUE1", "INPUTVALUE2", "INPUTVALUE3", "INPUTVALUE4", "INPUTVALUE5" })
                setzen(q, f, zahl(a, f));
            setzen(q, "UNITCODE", feld(a, "UNITCODE").value());
            setzen(q, "PURCHASEPRICE", zahl(a, "PURCHASEPRICE"));
            for (const char* f : { "INDIVIDUAL1", "INDIVIDUAL2", "INDIVIDUAL3", "INDIVIDUAL4", "INDIVIDUAL5" })
                setzen(q, f, feld(a, f).value());
            setzen(q, "WEIGHTSINGLE", zahl(a, "WEIGHT"));
            setzen(q, "VOLUMESINGLE", zahl(a, "VOLUME"));
            QString fehler;
            const double menge = e.MengenVerechnen(ganzzahl(q, "ARTID"), zahl(q, "INPUTAMOUNT"),
                { zahl(q, "INPUTVALUE1"), zahl(q, "INPUTVALUE2"), zahl(q, "INPUTVALUE3"), zahl(q, "INPUTVALUE4"),
                    zahl(q, "INPUTVALUE5") },
                &fehler);
            LabelFormelfehler->setText(fehler.isEmpty() ? QString() : S("Formel: ") + fehler);
            // If the formula fails, the previous quantity stays, and the price below is fetched
            // for that quantity.
            if (fehler.isEmpty())
                setzen(q, "AMOUNT", menge);
            const double preis = e.ArtikelPreisHolen(ganzzahl(q, "ARTID"), e.KundeID, zahl(q, "AMOUNT"));
            setzen(q, brutto() ? "PRICEGROSS" : "PRICENET", artikelpreisInPreisart(preis, ganzzahl(q, "VATCODE")));
            feld(q, "DISCOUNT").clear();
            // An article with NO_DISCOUNT = 1 gets 0 percent; others, including those where the
            // field is null, get the customer's discount.
            setzen(q, "DISCPERC", ganzzahl(a, "NO_DISCOUNT") == 1 ? 0.0 : e.KundeRabatt);
        } else {
            // a free article number: the text stays, the article data go
            feld(q, "ARTID").clear();
            feld(q, "ARTDESCR").clear();
            for (const char* f : { "INDIVIDUAL1", "INDIVIDUAL2", "INDIVIDUAL3", "INDIVIDUAL4", "INDIVIDUAL5",
                     "INPUTVALUE1", "INPUTVALUE2", "INPUTVALUE3", "INPUTVALUE4", "INPUTVALUE5" })
                feld(q, f).clear();
            setzen(q, "UNITCODE", 0);
            setzen(q, "VATCODE", standardMwstCode());
            for (const char* f :
                { brutto() ? "PRICEGROSS" : "PRICENET", "PURCHASEPRICE", "WEIGHTSINGLE", "VOLUMESINGLE" })
                feld(q, f).clear();
            setzen(q, "DISCPERC", e.KundeRabatt);
        }
    }
    PreiseBerechnen();
    ArtikelBestaendeSetzen(ganzzahl(q, "ARTID"));
}

void TFrameVorgangsPositionenBearbeiten::eingabemengeGeaendert()
{
    fb::Query& q = *IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    QString fehler;
    const double menge = engine().MengenVerechnen(ganzzahl(q, "ARTID"), zahl(q, "INPUTAMOUNT"),
        { zahl(q, "INPUTVALUE1"), zahl(q, "INPUTVALUE2"), zahl(q, "INPUTVALUE3"), zahl(q, "INPUTVALUE4"),
            zahl(q, "INPUTVALUE5") },
        &fehler);
    if (!fehler.isEmpty()) {
        // a formula that cannot be evaluated keeps the line's quantity
        LabelFormelfehler->setText(S("Formel: ") + fehler);
        return;
    }
    LabelFormelfehler->clear();
    const double alt = zahl(q, "AMOUNT");
    // Absolute values make the rule hold for negative quantities too: with -5 delivered, a change
    // to -3 is refused because 5 > 3. AMOUNT has not been written at this point, so only the input
    // fields have to be put back.
    if (std::abs(zahl(q, "DELAMOUNT")) > std::abs(menge) && angebotAuftragModus_) {
        // the typed quantity goes back with the quantity it would have changed
        ui::showMessage({ ui::Icon::Error, S("Ungültige Eingabe..."),
            S("Die Anzahl kann nicht auf einen Wert geändert werden, der unter der gelieferten Anzahl liegt!"),
            ui::buttons(ui::Ok) });
        Schalter zurueck(mengeWirdZurueckgesetzt_);
        const int zeile = q.recNo();
        for (const char* f :
            { "INPUTAMOUNT", "INPUTVALUE1", "INPUTVALUE2", "INPUTVALUE3", "INPUTVALUE4", "INPUTVALUE5" })
            setzen(q, f, q.value(zeile, q.fieldIndex(S(f))));
        return;
    }
    // zahl reads a null as 0, so a computed 0 would look unchanged on a line without a quantity;
    // the null test makes sure it is written. Writing AMOUNT sets off mengeGeaendert, which looks
    // after price and amounts.
    if (menge != alt || feld(q, "AMOUNT").isNull())
        setzen(q, "AMOUNT", menge);
    // What is left to deliver in input units: 10 entered and 4 delivered give 6.
    setzen(q, "TMPAMOUNT", zahl(q, "INPUTAMOUNT") - zahl(q, "DELINPUTAMOUNT"));
}

void TFrameVorgangsPositionenBearbeiten::mengeGeaendert(double alt)
{
    fb::Query& q = *IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    TDataModuleVorgaenge& e = engine();
    const double neu = zahl(q, "AMOUNT");
    // The same rule as in eingabemengeGeaendert, needed again because AMOUNT can be typed
    // directly. Here AMOUNT itself already holds the refused value, so it is the field that is put
    // back.
    if (angebotAuftragModus_ && std::abs(zahl(q, "DELAMOUNT")) > std::abs(neu)) {
        ui::showMessage({ ui::Icon::Error, S("Ungültige Eingabe..."),
            S("Die Anzahl kann nicht auf einen Wert geändert werden, der unter der gelieferten Anzahl liegt!"),
            ui::buttons(ui::Ok) });
        Schalter zurueck(mengeWirdZurueckgesetzt_);
        setzen(q, "AMOUNT", alt);
        return;
    }
    // A line with neither article number nor description is still blank: it gets no price,
    // discount or proposal check.
    if (text(q, "ARTNO").isEmpty() && text(q, "ARTDESCR").isEmpty())
        return;
    const int artikel = ganzzahl(q, "ARTID");
    if (artikel >= 1) {
        // scale prices follow the quantity
        const double p = e.ArtikelPreisHolen(artikel, e.KundeID, neu);
        const double inPreisart = artikelpreisInPreisart(p, ganzzahl(q, "VATCODE"));
        const char* preisFeld = brutto() ? "PRICEGROSS" : "PRICENET";
        // A price of 0 from the engine leaves the price in the line alone. The lock keeps the
        // price write from starting its own computation, since the amounts are computed once
        // further down.
        if (p != 0 && inPreisart != zahl(q, preisFeld)) {
            Schalter sperre(rechenSperre_);
            setzen(q, preisFeld, inPreisart);
        }
    }
    // A line that has a discount keeps it, and a customer without one has nothing to give.
    // Otherwise the line takes the customer's discount: with KundeRabatt 5 a line at 0 goes to 5,
    // unless its article has NO_DISCOUNT = 1. A free line has no article to ask and takes the 5 as
    // well.
    if (zahl(q, "DISCPERC") > 0 || e.KundeRabatt <= 0) {
        PreiseBerechnen();
    } else {
        bool rabattSperre = false;
        if (artikel > 0) {
            fb::Statement s(DataModuleMain->IB_ConnectionMain, &transaktion());
            s.setSql(S("SELECT ID, NO_DISCOUNT FROM BAS_ARTICLES WHERE ID=:ID"));
            s.paramByName(S("ID")).setInteger(artikel);
            s.execute();
            rabattSperre = s.hasRow() && !s.fields(1).isNull() && s.fields(1).asInteger() == 1;
        }
        setzen(q, "DISCPERC", rabattSperre ? 0.0 : e.KundeRabatt);
        PreiseBerechnen();
    }
    // The check stands first on purpose: it also removes a proposal not yet ordered, and that has
    // to happen for a larger quantity as well as a smaller one. The question appears for a
    // reduction only.
    if (bestellvorschlagPruefen(1) == 1 && std::abs(neu) < std::abs(alt)) {
        if (ui::showMessage({ ui::Icon::Question, S("Anzahl ändern..."),
                S("Basierend auf dieser Position wurde ein Bestellvorschlag erzeugt, aus dem bereits eine Bestellung "
                  "erstellt wurde.\n\rDurch die Änderung der Anzahl würde die bestellte Anzahl der tatsächlich "
                  "benötigten Anzahl nicht mehr entsprechen,\n\rso dass Sie die Bestellung ggf. anpassen "
                  "müssen.\n\r\n\rSoll die Anzahl trotzdem geändert werden?"),
                ui::buttons(ui::Yes, ui::No) })
            != ui::Yes) {
            Schalter zurueck(mengeWirdZurueckgesetzt_);
            setzen(q, "AMOUNT", alt);
            // The flag silences mengeGeaendert but not this method, which looks at rechenSperre_
            // alone, so the amounts have to be recomputed here explicitly.
            PreiseBerechnen();
        }
    }
}

// Looks up the purchase proposal made from the current line. It returns 0 for a blank line or when
// there is no proposal, 1 when a purchase order was made from it, 2 when proposals were deleted,
// and 255 on an exception. Mode 0 only asks, and answers 0 for a proposal without an order; any
// other mode deletes such a proposal.
int TFrameVorgangsPositionenBearbeiten::bestellvorschlagPruefen(int modus)
{
    fb::Query& q = *IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    try {
        if (text(q, "ARTNO").isEmpty() && text(q, "ARTDESCR").isEmpty())
            return 0;
        const int zeile = ganzzahl(q, "ID");
        fb::Statement s(DataModuleMain->IB_ConnectionMain, &transaktion());
        s.setSql(S("select ID, ORDERPOSID, ARTID, PURCHASEPOSID, AMOUNT from MOV_PURCHASE_ADVICES where ORDERPOSID = "
                   ":ORDERPOSID"));
        s.paramByName(S("ORDERPOSID")).setInteger(zeile);
        s.execute();
        if (!s.hasRow())
            return 0;
        const int bestellung
            = s.fieldByName(S("PURCHASEPOSID")).isNull() ? 0 : s.fieldByName(S("PURCHASEPOSID")).asInteger();
        if (modus == 0)
            return bestellung > 0 ? 1 : 0;
        if (bestellung >= 1)
            return 1;
        fb::Statement loeschen(DataModuleMain->IB_ConnectionMain, &transaktion());
        loeschen.setSql(S("delete from MOV_PURCHASE_ADVICES where ORDERPOSID = :ORDERPOSID"));
        loeschen.paramByName(S("ORDERPOSID")).setInteger(zeile);
        loeschen.execute();
        return 2;
    } catch (const std::exception&) {
        return 255;
    }
}

void TFrameVorgangsPositionenBearbeiten::PreiseBerechnen()
{
    fb::Query& q = *IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    // Amounts are written into the current row, so the data set has to be in edit or insert. The
    // lock test also stops the fields written at the end from calling back into this method.
    if (rechenSperre_ || !q.active() || q.state() == fb::DataSetState::Browse)
        return;
    Schalter sperre(rechenSperre_);
    const bool b = brutto();
    const fb::Field eingabe = feld(q, b ? "PRICEGROSS" : "PRICENET");
    // Without a price in the document's price kind there is nothing to compute from, and the
    // amount fields stay as they are.
    if (eingabe.isNull())
        return;
    TAuftragsposition r;
    AuftragspositionRecordBearbeitungInitialisieren(r);
    r.ARTID = ganzzahl(q, "ARTID");
    r.AMOUNT = zahl(q, "AMOUNT");
    r.DISCPERC = zahl(q, "DISCPERC");
    r.VAT_PERC = mwstSatz(ganzzahl(q, "VATCODE"), b);
    // NETENTRY tells the computation which of the two prices is the given one; the other stays as
    // initialised, so flag and price must be chosen from the same b.
    r.NETENTRY = b ? 0 : 1;
    (b ? r.PRICEGROSS : r.PRICENET) = eingabe.asDouble();
    // a free line costs what it sells for (it shows no profit), unless its cost is being typed
    const QWidget* fokus = focusWidget();
    const bool einkaufspreisWirdBearbeitet = fokus && fokus->property("dataField").toString() == S("PURCHASEPRICE");
    // In the remaining case, a free line whose cost is not being edited, the record keeps the
    // purchase price it was initialised with and the field's content is ignored.
    if (r.ARTID >= 1 || einkaufspreisWirdBearbeitet)
        r.PURCHASEPRICE = zahl(q, "PURCHASEPRICE");
    PositionsBetraegeErrechnen(r, TZeilenRundung::Cent);
    PositionsBetraegeSchreiben(q, r);
}
