// The rules inside one purchase-order line: the defaults of a blank line, the article
// take-over with the supplier's number, text and price, the order unit, the quantity rules,
// the price arithmetic, the checks before a line is saved and the order's totals after it.
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/GridView.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyMathRoutines.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uDataModuleVorgangsFunktionen.h"
#include "velmaro/documents/engine/uPositionsBetraege.h"
#include "velmaro/documents/engine/uVorgangsSummen.h"
#include "velmaro/documents/lines/uFrameVorgangsPositionenBearbeiten.h"
#include "velmaro/documents/lines/uPositionenGemeinsam.h"
#include "velmaro/purchasing/engine/uDataModuleEinkaufLager.h"
#include "velmaro/purchasing/screens/uFrameBestellungPositionenBearbeiten.h"

#include <QAbstractItemDelegate>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QKeyEvent>
#include <QLineEdit>

#include <cmath>
#include <memory>

using namespace positionen;

namespace uFrameBestellungPositionenBearbeiten {

// Keeps a purchase-order line consistent while it is edited, and carries the result into the
// header's totals. Field events bound in feldEreignisseBinden lead to mengeGeaendert and
// PreiseBerechnen; a new article number goes through artikelnummerGeaendert, which fills the line
// from the article list and then recomputes it. vorDemBuchen sets the last values before a line is
// stored, and GesamtwertBerechnen sums the order. The handlers stay quiet while rechenSperre_ is
// set, so code that writes AMOUNT or PRICE itself first puts a Schalter on it; without that, each
// write would start another calculation.
int LieferungKomplett(double menge, double geliefert)
{
    // 12 delivered of 10 gives 1, 4 of 10 gives 0. The first condition keeps a line with quantity
    // 0 and nothing delivered open, although 0 >= 0 holds.
    return geliefert > 0 && geliefert >= menge ? 1 : 0;
}

} // namespace uFrameBestellungPositionenBearbeiten

// Remembers the article number as it was on entry, which artikelnummerBestaetigen compares with
// later, and forgets the last failed search. The blank line is filled before the columns are
// locked, because spaltenSperren reads the DELAMOUNT that zeileInitialisieren sets.
void TFrameBestellungPositionenBearbeiten::zeileBetreten(fb::Query& d)
{
    vorigeArtikelnummer_ = d.recNo() >= 0 ? feld(d, "ARTNO").value() : QVariant();
    suchGemerkt_ = false;
    suchPraefix_.clear();
    zeileInitialisieren();
    spaltenSperren();
}

void TFrameBestellungPositionenBearbeiten::feldEreignisseBinden()
{
    fb::Query& q = *IBOQueryMOV_PURCHASE_POSITIONS;
    zeilenEreignisseBinden();
    const auto leer = [](fb::Query& d) { return text(d, "ARTNO").isEmpty() && text(d, "ARTDESCR").isEmpty(); };
    // Shared by the two AMOUNT handlers below, which outlive this method, so a local variable
    // captured by reference would not do.
    auto alteMenge = std::make_shared<double>(0);
    // Runs while the field still holds the old quantity. mengeGeaendert needs that value to put
    // the field back when it refuses the new one.
    q.setFieldValidate(S("AMOUNT"),
        [alteMenge](fb::Query&, fb::Field f, const QVariant&) { *alteMenge = f.isNull() ? 0 : f.asDouble(); });
    // mengeZurueck_ is checked as well because putting the old quantity back is itself a change of
    // AMOUNT and would lead straight back in here.
    q.setFieldChange(S("AMOUNT"), [this, alteMenge](fb::Query&, fb::Field) {
        if (aktiv_ && !rechenSperre_ && !mengeZurueck_)
            mengeGeaendert(*alteMenge);
    });
    q.setFieldChange(S("PRICE"), [this, leer](fb::Query& d, fb::Field f) {
        if (!aktiv_ || rechenSperre_)
            return;
        // An emptied price becomes 0 on a line with article or text, since PreiseBerechnen stops
        // at a null price and would leave the old totals standing. On a blank line the price may
        // stay null.
        if (f.isNull() && !leer(d)) {
            Schalter sperre(rechenSperre_);
            f.setDouble(0);
        }
        PreiseBerechnen();
    });
    q.setFieldChange(S("DISCPERC"), preisfeldAenderung());
    q.setFieldChange(S("VATCODE"), [this](fb::Query&, fb::Field) {
        // the VAT code counts in the order's totals only; the line is recomputed when the
        // user chose another rate in its column
        if (aktiv_ && !rechenSperre_ && mwstBearbeitung_)
            PreiseBerechnen();
    });
}

// Leaves TOTAL, ARTNO and ARTDESCR alone: as long as they are empty, zeileInitialisieren takes the
// line for a blank one and adds quantity, price and discount. The difference of 1 fits the
// quantity 1 it will set, with nothing delivered.
void TFrameBestellungPositionenBearbeiten::neueZeile(fb::Query& q)
{
    setzen(q, "POSID", naechstePosition());
    setzen(q, "LOCATION", Global->Location->ID);
    setzen(q, "PURCHASENO", engine().BestellungNr);
    setzen(q, "DELCOMPLETE", 0);
    setzen(q, "DELAMOUNTDIFF", 1);
    setzen(q, "EDITUSER", Global->User->ID);
    setzen(q, "EDITDATE", QDateTime::currentDateTime());
}

void TFrameBestellungPositionenBearbeiten::zeileInitialisieren()
{
    fb::Query& q = *IBOQueryMOV_PURCHASE_POSITIONS;
    if (!aktiv_ || beschaeftigt_ || !q.active() || q.recNo() < 0)
        return;
    // A TOTAL, even 0, marks a line that has had its defaults. The method sets it to 0 itself, so
    // entering the line again doesn't overwrite what the user has typed since.
    if (!feld(q, "TOTAL").isNull() || !text(q, "ARTDESCR").isEmpty() || !text(q, "ARTNO").isEmpty())
        return;
    TDataModuleVorgaenge& e = engine();
    // Without the lock, setting AMOUNT and PRICE would start the price lookup and the arithmetic
    // on a line that is only half filled.
    Schalter sperre(rechenSperre_);
    bearbeiten(q);
    setzen(q, "LOCATION", Global->Location->ID);
    setzen(q, "PURCHASENO", e.BestellungNr);
    setzen(q, "AMOUNT", 1);
    setzen(q, "PRICE", 0);
    // A discount the line already has is kept; the supplier's discount only fills the gap.
    if (zahl(q, "DISCPERC") <= 0)
        setzen(q, "DISCPERC", e.LieferantRabatt);
    setzen(q, "DISCOUNT", 0);
    setzen(q, "DELAMOUNT", 0);
    setzen(q, "DELAMOUNTDIFF", 1);
    fb::Query& k = kopf();
    // a header without a planned date leaves the line's date open
    if (k.active() && !k.isEmpty() && !feld(k, "DELDATE_PLANNED").isNull())
        setzen(q, "DELDATE_PLANNED", feld(k, "DELDATE_PLANNED").value());
    setzen(q, "DELCOMPLETE", 0);
    setzen(q, "TOTAL", 0);
    setzen(q, "EDITUSER", Global->User->ID);
    setzen(q, "EDITDATE", QDateTime::currentDateTime());
    // Records count from 0 and positions from 1, so the third line, recNo 2, gets position 3.
    setzen(q, "POSID", q.recNo() + 1);
    setzen(q, "VATCODE", standardMwstCode(ganzzahl(q, "VATCODE")));
}

void TFrameBestellungPositionenBearbeiten::vorDemBuchen(fb::Query& q)
{
    using uFrameBestellungPositionenBearbeiten::LieferungKomplett;
    setzen(q, "PURCHASEID", bestellungID_);
    setzen(q, "PURCHASENO", engine().BestellungNr);
    if (!beschaeftigt_) {
        // A line being inserted takes its place from insertPosition, an existing one from its
        // record number. While beschaeftigt_ is set, POSID keeps the value it already has.
        const int pos = q.state() == fb::DataSetState::Insert ? q.insertPosition() : q.recNo();
        setzen(q, "POSID", pos + 1);
    }
    // a line delivered in full stays complete when it is saved again (an over-delivered one
    // too); anything short of that is open
    setzen(q, "DELCOMPLETE", LieferungKomplett(zahl(q, "AMOUNT"), zahl(q, "DELAMOUNT")));
    geaendert_ = true;
    // This is the way back from zeileInitialisieren: a line that was entered and left without
    // input has TOTAL 0 and quantity 1, and is emptied here. With TOTAL null again it gets fresh
    // defaults the next time it is entered.
    if (!feld(q, "TOTAL").isNull() && text(q, "ARTDESCR").isEmpty() && text(q, "ARTNO").isEmpty()) {
        // a line without article and text is a blank line again
        Schalter sperre(rechenSperre_);
        for (const char* f :
            { "ARTDESCR", "AMOUNT", "PRICE", "DISCPERC", "TOTAL", "DELAMOUNT", "DELDATE_PLANNED", "DISCOUNT", "VATCODE",
                "INDIVIDUAL1", "INDIVIDUAL2", "INDIVIDUAL3", "INDIVIDUAL4", "INDIVIDUAL5", "SUPARTNO" })
            feld(q, f).clear();
    }
}

// Works out discount, discounted price and totals from PRICE, AMOUNT and DISCPERC and writes them
// into the line without posting it. It doesn't check rechenSperre_ itself, so callers can rely on
// it running; a null price leaves the line as it is.
void TFrameBestellungPositionenBearbeiten::PreiseBerechnen()
{
    fb::Query& q = *IBOQueryMOV_PURCHASE_POSITIONS;
    if (!q.active() || q.recNo() < 0 || feld(q, "PRICE").isNull())
        return;
    const TBestellpositionsBetraege r
        = BestellpositionsBetraegeErrechnen(zahl(q, "PRICE"), zahl(q, "AMOUNT"), zahl(q, "DISCPERC"));
    Schalter sperre(rechenSperre_);
    bearbeiten(q);
    setzen(q, "DISCOUNT", r.DISCOUNT);
    setzen(q, "PRICE_AD", r.PRICE_AD);
    setzen(q, "TOTAL", r.TOTAL);
    setzen(q, "TOTAL_AD", r.TOTAL_AD);
}

// Reads the VAT rates from the stored order within the current transaction, not from the header on
// screen, and has the sums worked out there. If the order isn't found or the summing fails, it
// returns 0 and the header keeps its totals.
double TFrameBestellungPositionenBearbeiten::GesamtwertBerechnen()
{
    TDataModuleVorgaenge& e = engine();
    fb::Statement s(DataModuleMain->IB_ConnectionMain, &transaktion());
    s.setSql(S("select ID, VAT1PERC, VAT2PERC from MOV_PURCHASE where (ID = :ID)"));
    s.paramByName(S("ID")).setInteger(bestellungID_);
    s.execute();
    if (!s.hasRow())
        return 0;
    TVorgangsSummen summen;
    // A missing rate counts as 0 percent.
    summen.satz1 = s.fieldByName(S("VAT1PERC")).isNull() ? 0 : s.fieldByName(S("VAT1PERC")).asDouble();
    summen.satz2 = s.fieldByName(S("VAT2PERC")).isNull() ? 0 : s.fieldByName(S("VAT2PERC")).asDouble();
    if (VorgangsSummenBerechnen(TSummenBeleg::Bestellung, transaktion(), bestellungID_, e.LieferantMwstFrei, summen)
        != 1)
        return 0;
    fb::Query& k = kopf();
    // The sums are written only into an open header that has a record; they are shown and returned
    // either way.
    if (k.active() && !k.isEmpty())
        SummenInKopfSchreiben(k, summen);
    summenZeigen();
    return summen.brutto;
}

// ------------------------------------------------------------------------------ article and quantity

void TFrameBestellungPositionenBearbeiten::artikelnummerGeaendert()
{
    fb::Query& q = *IBOQueryMOV_PURCHASE_POSITIONS;
    fb::Query& a = *IBOQueryArtikelliste;
    TDataModuleVorgaenge& e = engine();
    const QString nummer = text(q, "ARTNO");
    // Tries the list's current article first and searches only if that isn't the one. The second
    // comparison is needed because the search also accepts the beginning of a number: "EK" would
    // stop at "EK-SCH", which is not the article typed. Upper and lower case make no difference.
    const bool gefunden = !nummer.isEmpty() && a.active() && a.recNo() >= 0
        && (text(a, "ARTNO").compare(nummer, Qt::CaseInsensitive) == 0
            || (ArtikellistePositionieren(nummer) && text(a, "ARTNO").compare(nummer, Qt::CaseInsensitive) == 0));
    {
        // The lock covers the whole take-over, so the line is recomputed once, by the call after
        // this block, and not after each field.
        Schalter sperre(rechenSperre_);
        bearbeiten(q);
        if (gefunden) {
            const int artikel = ganzzahl(a, "ID");
            setzen(q, "ARTID", artikel);
            setzen(q, "VATCODE", feld(a, "VATCODE").value());
            for (const char* f : { "INDIVIDUAL1", "INDIVIDUAL2", "INDIVIDUAL3", "INDIVIDUAL4", "INDIVIDUAL5" })
                setzen(q, f, feld(a, f).value());
            // The supplier's own number and text are used only if the article belongs to the
            // order's supplier; otherwise the line gets the number and description from the
            // article list.
            if (e.LieferantID >= 1 && ganzzahl(a, "SUPPLIERID") == e.LieferantID) {
                setzen(q, "SUPARTNO", feld(a, "SUPPLIERARTNO").value());
                setzen(q, "ARTDESCR", feld(a, "SUPPLIERARTDESC").value());
            } else {
                setzen(q, "SUPARTNO", feld(a, "ARTNO").value());
                setzen(q, "ARTDESCR", feld(a, "DESCRIPTION").value());
            }
            const double menge = zahl(q, "AMOUNT");
            const auto& ermitteln = VorgaengeDienste().ArtikelpreisErmitteln;
            // Three outcomes: a price above 0 is used, 0 means none was found and asks
            // ArtikelPreisHolen instead, and -1, which also stands for a lookup that isn't set up,
            // skips that second source and keeps the line's price.
            double preis = ermitteln ? ermitteln(&transaktion(), artikel, e.LieferantID, menge) : -1;
            if (preis == 0)
                preis = e.ArtikelPreisHolen(artikel, 0, menge);
            // a failed lookup (it was shown) leaves the price as it was
            if (preis >= 0)
                setzen(q, "PRICE", preis);
            feld(q, "DISCOUNT").clear();
            setzen(q, "DISCPERC", e.LieferantRabatt);
            if (e.LieferantID > 0)
                losgroessePruefen();
        } else {
            // An unknown number stays in ARTNO, and so does the quantity, but article ID, text and
            // price of the previous article go, so that the line can't point to one article and
            // show another.
            for (const char* f : { "ARTID", "ARTDESCR", "INDIVIDUAL1", "INDIVIDUAL2", "INDIVIDUAL3", "INDIVIDUAL4",
                     "INDIVIDUAL5", "SUPARTNO" })
                feld(q, f).clear();
            setzen(q, "VATCODE", standardMwstCode(ganzzahl(q, "VATCODE")));
            feld(q, "PRICE").clear();
            setzen(q, "DISCPERC", e.LieferantRabatt);
        }
    }
    PreiseBerechnen();
}

void TFrameBestellungPositionenBearbeiten::losgroessePruefen()
{
    fb::Query& q = *IBOQueryMOV_PURCHASE_POSITIONS;
    const double menge = zahl(q, "AMOUNT");
    double gerundet = menge;
    // gerundet goes in as the typed quantity and comes back adjusted. The question appears only if
    // the call returned 1 and the quantity really changed.
    if (LosGroessePruefenUndVerrechnen(&transaktion(), ganzzahl(q, "ARTID"), engine().LieferantID, gerundet) != 1
        || gerundet == menge)
        return;
    if (ui::showMessage({ ui::Icon::Question, S("Ungültige Eingabe..."),
            S("Der ausgewählte Lieferant liefert diesen Artikel in einer bestimmten Losgröße, zu der die eingegebene "
              "Anzahl nicht passt!\n\rSoll die Anzahl an die Losgröße angepasst werden?"),
            ui::buttons(ui::Yes, ui::No) })
        != ui::Yes)
        return;
    // The adjusted quantity is written under the lock, as it would otherwise set off
    // mengeGeaendert, which calls this method, a second time.
    Schalter sperre(rechenSperre_);
    bearbeiten(q);
    setzen(q, "AMOUNT", gerundet);
}

void TFrameBestellungPositionenBearbeiten::mengeGeaendert(double alt)
{
    fb::Query& q = *IBOQueryMOV_PURCHASE_POSITIONS;
    TDataModuleVorgaenge& e = engine();
    // With 4 delivered, changing 10 to 3 is refused and the field goes back to 10. The return
    // matters: price and difference still belong to the old quantity and need no update.
    if (std::fabs(zahl(q, "AMOUNT")) < std::fabs(zahl(q, "DELAMOUNT"))) {
        ui::showMessage({ ui::Icon::Error, S("Ungültige Eingabe..."),
            S("Die Anzahl kann nicht auf einen Wert geändert werden, der unter der gelieferten Anzahl liegt!"),
            ui::buttons(ui::Ok) });
        Schalter zurueck(mengeZurueck_);
        setzen(q, "AMOUNT", alt);
        return;
    }
    if (!text(q, "ARTNO").isEmpty() || !text(q, "ARTDESCR").isEmpty()) {
        // The lot size comes before the price, so that the lookup below uses the quantity the line
        // ends up with.
        if (e.LieferantID > 0)
            losgroessePruefen();
        const auto& ermitteln = VorgaengeDienste().ArtikelpreisErmitteln;
        const double preis
            = ermitteln ? ermitteln(&transaktion(), ganzzahl(q, "ARTID"), e.LieferantID, zahl(q, "AMOUNT")) : 0;
        // 0: no price for the quantity, -1: the lookup failed and was shown
        if (preis > 0 && preis != zahl(q, "PRICE")) {
            Schalter sperre(rechenSperre_);
            setzen(q, "PRICE", preis);
        }
        if (zahl(q, "DISCPERC") <= 0) {
            Schalter sperre(rechenSperre_);
            setzen(q, "DISCPERC", e.LieferantRabatt);
        }
        // the new quantity counts in the line's totals whatever its discount
        PreiseBerechnen();
    }
    // AMOUNT is read again here because losgroessePruefen may have changed it. With 10 ordered and
    // 4 delivered the difference is 6.
    Schalter sperre(rechenSperre_);
    setzen(q, "DELAMOUNTDIFF", zahl(q, "AMOUNT") - zahl(q, "DELAMOUNT"));
}

// The lock sits on the grid's columns and not on the line, so it has to be set anew for each line
// entered; zeileBetreten does that. AMOUNT stays open even after a delivery, and mengeGeaendert
// guards its lower limit.
void TFrameBestellungPositionenBearbeiten::spaltenSperren()
{
    fb::Query& q = *IBOQueryMOV_PURCHASE_POSITIONS;
    if (!q.active() || q.recNo() < 0)
        return;
    const bool geliefert = zahl(q, "DELAMOUNT") != 0;
    for (const char* f : { "ARTNO", "ARTDESCR", "DISCPERC", "DELDATE_PLANNED" })
        if (ui::GridColumn* c = cxGridPositionsBearbeitungDBTableView1->column(S(f)))
            c->readOnly = geliefert;
}

// ------------------------------------------------------------------------------ article list

bool TFrameBestellungPositionenBearbeiten::ArtikellistePositionieren(const QString& nummer)
{
    fb::Query& a = *IBOQueryArtikelliste;
    if (!a.active() || nummer.isEmpty())
        return false;
    const fb::LocateOptions teil { true, true };
    if (a.locate(S("ARTNO"), nummer, teil))
        return true;
    // Entry 0 goes with an unfiltered list, so there is nothing left to widen. With any other
    // category the filter is dropped and the search repeated, as the article may only have been
    // hidden.
    if (ComboBoxArtikelKategorien->currentIndex() == 0)
        return false;
    {
        // The signals are blocked because the filter is removed right below; a reaction to the new
        // index would work on the list at the same time.
        const QSignalBlocker still(ComboBoxArtikelKategorien);
        ComboBoxArtikelKategorien->setCurrentIndex(0);
    }
    a.setFilter(QString());
    a.setFiltered(false);
    return a.locate(S("ARTNO"), nummer, teil);
}

void TFrameBestellungPositionenBearbeiten::KategorieGewaehlt()
{
    fb::Query& a = *IBOQueryArtikelliste;
    if (!a.active())
        return;
    // the shared filter grammar: the label is a quoted literal the data set binds as a value
    const QString filter
        = uFrameVorgangsPositionenBearbeiten::ArtikelListenFilter(ComboBoxArtikelKategorien->currentText(), QString());
    a.setFilter(filter);
    // An empty filter text switches filtering off, which shows the whole list again.
    a.setFiltered(!filter.isEmpty());
    a.first();
    cxGridArtikelDBTableView1->setFocus();
}

QString TFrameBestellungPositionenBearbeiten::ArtikelnummerErgaenzen(const QString& eingabe)
{
    fb::Query& a = *IBOQueryArtikelliste;
    if (eingabe.isEmpty() || !a.active())
        return {};
    // After a miss, longer input that begins with the missed text returns at once: once "ZZ" has
    // failed, "ZZ1" isn't looked up. The memory ends with a hit or when a line is entered.
    if (suchGemerkt_ && eingabe.startsWith(suchPraefix_, Qt::CaseInsensitive))
        return {};
    if (!a.locate(S("ARTNO"), eingabe, fb::LocateOptions { true, true })) {
        {
            const QSignalBlocker still(ComboBoxArtikelKategorien);
            ComboBoxArtikelKategorien->setCurrentIndex(0);
        }
        a.setFilter(QString());
        a.setFiltered(false);
        suchGemerkt_ = true;
        suchPraefix_ = eingabe;
        return {};
    }
    suchGemerkt_ = false;
    suchPraefix_.clear();
    // Keeps what was typed and adds only the rest of the number found: "ek-s" on "EK-SCH" gives
    // "ek-sCH". The mixed case does no harm, since artikelnummerGeaendert compares without regard
    // to case.
    return (eingabe + text(a, "ARTNO").mid(eingabe.size())).trimmed();
}

void TFrameBestellungPositionenBearbeiten::ArtikelAusListeUebernehmen()
{
    fb::Query& a = *IBOQueryArtikelliste;
    fb::Query& q = *IBOQueryMOV_PURCHASE_POSITIONS;
    if (aktiv_ && a.active() && a.recNo() >= 0 && q.active() && q.recNo() >= 0 && !text(a, "ARTNO").isEmpty())
        artikelInZeile();
}

void TFrameBestellungPositionenBearbeiten::artikellisteZeigen()
{
    if (!aktiv_ || beschaeftigt_)
        return;
    fb::Query& q = *IBOQueryMOV_PURCHASE_POSITIONS;
    ui::GridView* view = cxGridPositionsBearbeitungDBTableView1;
    const QModelIndex fokus = view->currentIndex();
    // The list is offered only in the article column and only while nothing has been delivered,
    // because spaltenSperren locks the article number after that.
    const bool artikelnummer = fokus.isValid() && fokus.column() == view->columnIndex(S("ARTNO")) && q.recNo() >= 0
        && zahl(q, "DELAMOUNT") == 0;
    if (artikelnummer && CheckBoxArtikellisteEinblenden->isChecked()) {
        // Column filters could hide the line's article, so they are cleared before the list is
        // positioned on it.
        cxGridArtikelDBTableView1->clearColumnFilters();
        ArtikellistePositionieren(text(q, "ARTNO"));
        PanelArtikelliste->show();
    } else {
        PanelArtikelliste->hide();
    }
    befehlszustaendeSetzen();
}

void TFrameBestellungPositionenBearbeiten::befehlszustaendeSetzen()
{
    fb::Query& q = *IBOQueryMOV_PURCHASE_POSITIONS;
    if (!aktiv_ || beschaeftigt_ || !q.active() || q.recNo() < 0)
        return;
    // A TOTAL is required too, so a line that vorDemBuchen has emptied doesn't count as filled.
    const bool gefuellt = (!text(q, "ARTNO").isEmpty() || !text(q, "ARTDESCR").isEmpty()) && !feld(q, "TOTAL").isNull();
    ActionZeileNachOben->setEnabled(q.recNo() > 0);
    ActionZeileNachUnten->setEnabled(gefuellt);
    ActionZeileKopieren->setEnabled(gefuellt);
}

// ------------------------------------------------------------------------------ keys

void TFrameBestellungPositionenBearbeiten::artikelnummerZurueck(QLineEdit* edit, const QString& vorher)
{
    // then the list's article that begins with the line's number
    fb::Query& a = *IBOQueryArtikelliste;
    if (!a.active())
        return;
    // Starts from the top so that a line without a number gets the first article in the list.
    a.first();
    if (!vorher.isEmpty())
        ArtikellistePositionieren(vorher);
    artikelnummerUebernehmen(edit);
}

void TFrameBestellungPositionenBearbeiten::artikelnummerBestaetigen(QLineEdit* edit)
{
    fb::Query& a = *IBOQueryArtikelliste;
    // Confirming a number that hasn't changed since the line was entered does nothing, so the
    // article isn't taken over again.
    if (edit->text() != vorigeArtikelnummer_.toString() && a.active() && a.recNo() >= 0)
        artikelnummerUebernehmen(edit);
}

void TFrameBestellungPositionenBearbeiten::artikelAusListeMitWeitergehen()
{
    fb::Query& a = *IBOQueryArtikelliste;
    fb::Query& q = *IBOQueryMOV_PURCHASE_POSITIONS;
    ui::GridView* view = cxGridPositionsBearbeitungDBTableView1;
    if (!aktiv_ || !q.active() || q.recNo() < 0)
        return;
    // Taken before anything moves, because closing the editor, posting and changing lines can all
    // shift the article list.
    const QVariant gemerkt = a.recNo() >= 0 ? feld(a, "ID").value() : QVariant();
    // the article cell's editor ends on its own line: left open, it wrote the number into the
    // line the focus moves to, a second line of the article with quantity 1 and no price
    if (auto* edit = view->findChild<QLineEdit*>(S("EditArtikelnummer")); edit && edit->isVisible())
        emit view->itemDelegate()->closeEditor(edit, QAbstractItemDelegate::NoHint);
    // The same article isn't taken a second time, which would fetch its price and text anew over
    // what the user has changed.
    if (a.active() && a.recNo() >= 0 && text(q, "ARTNO") != text(a, "ARTNO"))
        ArtikelAusListeUebernehmen();
    // The line is posted before the move, so vorDemBuchen runs while this line is still the
    // current one.
    buchen(q);
    if (q.recNo() + 1 < q.rowCount()) {
        q.next();
        // The cursor lands in the quantity column of the next line. After the last line there is
        // no move, and the cursor stays where it is.
        if (view->focusedRow() >= 0)
            view->setCurrentIndex(view->viewIndex(view->focusedRow(), view->columnIndex(S("AMOUNT"))));
        // on an empty line the list stays on the article just taken
        if (text(q, "ARTNO").isEmpty() && gemerkt.isValid())
            a.locate(S("ID"), gemerkt);
    }
}
