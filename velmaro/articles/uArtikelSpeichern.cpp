/*
 * Carries an article's purchase price into order and invoice lines, asks about incomplete bills of
 * materials and moves the documents folder. Both recalculating functions read the price first,
 * then collect the order lines without one, and pass both to the same routine, which updates lines
 * before totals. The database work runs in the caller's transaction and is not committed here,
 * while renaming a folder takes effect at once and is not undone by a rollback.
 */
#include "velmaro/articles/uArtikelSpeichern.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/Message.h"
#include "velmaro/articles/uArtikelStamm.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/documents/engine/uPositionsBetraege.h"

#include <QDir>

#include <vector>

namespace {

fb::Connection& verbindung()
{
    return DataModuleMain->IB_ConnectionMain;
}

// Holds what the recalculation needs from an order line, so the cursor can be closed before the
// same table is updated.
struct Auftragszeile
{
    int id, auftrag;
    double nettoNachRabatt, menge;
};

// the order lines of the article that were saved without a purchase price
std::vector<Auftragszeile> zeilenOhneEinkaufspreis(fb::Transaction* transaktion, int artId)
{
    std::vector<Auftragszeile> zeilen;
    fb::Cursor q(verbindung(), transaktion);
    // A price of 0 and a NULL price both count as missing. Once a line has been given a price
    // other than 0 it no longer matches, so a second run leaves it alone.
    q.setSql(QStringLiteral("SELECT ID, ORDERID, PURCHASEPRICE,TOTALGROSSPROFIT, TOTALNET_AD, AMOUNT  FROM "
                            "MOV_ORDERS_POSITIONS WHERE (ARTID=:ID AND (PURCHASEPRICE=0 OR PURCHASEPRICE IS NULL))"));
    q.paramByName(QStringLiteral("ID")).setInteger(artId);
    // Fields are read by position: 4 is TOTALNET_AD and 5 is AMOUNT. A change to the select list
    // must keep these numbers in step.
    for (q.open(); !q.eof(); q.next())
        zeilen.push_back(
            { q.fields(0).asInteger(), q.fields(1).asInteger(), q.fields(4).asDouble(), q.fields(5).asDouble() });
    q.close();
    return zeilen;
}

// A missing article gives 0 just like a price of 0, and both callers take 0 as nothing to
// calculate with.
double einkaufspreis(fb::Transaction* transaktion, int artId)
{
    fb::Statement artikel(verbindung(), transaktion);
    artikel.setSql(QStringLiteral("SELECT PURCHASEPRICE FROM BAS_ARTICLES WHERE ID=:ID"));
    artikel.paramByName(QStringLiteral("ID")).setInteger(artId);
    artikel.execute();
    return artikel.hasRow() ? artikel.fields(0).asDouble() : 0;
}

// gives the lines the purchase price and recomputes their gross profit, that of the invoice
// lines made from them and the totals of their invoices and orders
void zeilenNeuKalkulieren(fb::Transaction* transaktion, double preis, const std::vector<Auftragszeile>& zeilen)
{
    // The four statements are set up once and run again for each line with new parameter values.
    fb::Statement auftragsZeile(verbindung(), transaktion);
    auftragsZeile.setSql(QStringLiteral("UPDATE MOV_ORDERS_POSITIONS SET PURCHASEPRICE=:PURCHASEPRICE, "
                                        "TOTALGROSSPROFIT=:TOTALGROSSPROFIT WHERE ID=:ID"));
    fb::Statement rechnungsZeile(verbindung(), transaktion);
    rechnungsZeile.setSql(
        QStringLiteral("UPDATE MOV_INVOICES_POSITIONS SET TOTALGROSSPROFIT=:TOTALGROSSPROFIT WHERE ID=:ID"));
    fb::Statement rechnung(verbindung(), transaktion);
    // The sum is taken from the stored lines, so it is right only after the line updates have run
    // in the same transaction.
    rechnung.setSql(QStringLiteral("UPDATE MOV_INVOICES SET GROSSPROFIT=(SELECT SUM(TOTALGROSSPROFIT) FROM "
                                   "MOV_INVOICES_POSITIONS WHERE INVID=:INVID) WHERE ID=:INVID"));
    fb::Statement auftrag(verbindung(), transaktion);
    auftrag.setSql(QStringLiteral("UPDATE MOV_ORDERS SET GROSSPROFIT=(SELECT SUM(TOTALGROSSPROFIT) FROM "
                                  "MOV_ORDERS_POSITIONS WHERE ORDERID=:ORDERID) WHERE ID=:ORDERID"));
    // Totals are recomputed after each line. With two lines of one order, the first pass sums one
    // new and one old gross profit, and the second pass leaves the final total.
    for (const Auftragszeile& z : zeilen) {
        auftragsZeile.paramByName(QStringLiteral("PURCHASEPRICE")).setDouble(preis);
        auftragsZeile.paramByName(QStringLiteral("TOTALGROSSPROFIT"))
            .setDouble(RohgewinnErrechnen(z.nettoNachRabatt, z.menge, preis));
        auftragsZeile.paramByName(QStringLiteral("ID")).setInteger(z.id);
        auftragsZeile.execute();

        // the invoice lines made from this order line, then their invoices
        struct RZeile
        {
            int id, rechnung;
            double menge, summe;
        };
        // The invoice lines are read to the end and the cursor is closed before the first of them
        // is updated.
        std::vector<RZeile> rzeilen;
        {
            fb::Cursor q(verbindung(), transaktion);
            q.setSql(QStringLiteral("SELECT ID, INVID, AMOUNT, TOTAL, TOTALGROSSPROFIT from MOV_INVOICES_POSITIONS "
                                    "WHERE ORDPOSID=:ORDERPOSID"));
            q.paramByName(QStringLiteral("ORDERPOSID")).setInteger(z.id);
            for (q.open(); !q.eof(); q.next())
                rzeilen.push_back({ q.fields(0).asInteger(), q.fields(1).asInteger(), q.fields(2).asDouble(),
                    q.fields(3).asDouble() });
            q.close();
        }
        for (const RZeile& r : rzeilen) {
            // Uses the invoice line's own total and quantity, not those of the order line: if 4 of
            // 10 ordered pieces were invoiced, the calculation takes 4.
            rechnungsZeile.paramByName(QStringLiteral("TOTALGROSSPROFIT"))
                .setDouble(RohgewinnErrechnen(r.summe, r.menge, preis));
            rechnungsZeile.paramByName(QStringLiteral("ID")).setInteger(r.id);
            rechnungsZeile.execute();
            rechnung.paramByName(QStringLiteral("INVID")).setInteger(r.rechnung);
            rechnung.execute();
        }
        auftrag.paramByName(QStringLiteral("ORDERID")).setInteger(z.auftrag);
        auftrag.execute();
    }
}

} // namespace

// The question appears only when there is a price and at least one line to change, so an ordinary
// save isn't interrupted.
bool EinkaufspreisInVorgaengeUebernehmen(fb::Transaction* transaktion, int artId)
{
    const double preis = einkaufspreis(transaktion, artId);
    if (preis == 0)
        return false;
    const std::vector<Auftragszeile> zeilen = zeilenOhneEinkaufspreis(transaktion, artId);
    if (zeilen.empty())
        return false;
    ui::MessageRequest frage;
    frage.icon = ui::Icon::Question;
    frage.buttons = ui::buttons(ui::Yes, ui::No);
    frage.text = QStringLiteral("Es existieren Vorgänge zu diesem Artikel bei denen keine Einkaufspreise gespeichert "
                                "wurden.\r\nSollen diese mit dem aktuellen Einkaufspreis kalkuliert werden?");
    // An answer other than Yes leaves the lines without a price, so the same question comes up
    // again at the next call.
    if (ui::showMessage(frage) != ui::Yes)
        return false;
    zeilenNeuKalkulieren(transaktion, preis, zeilen);
    return true;
}

bool EinkaufspreisInVorgaengeNeuKalkulieren(fb::Transaction* transaktion, int artId)
{
    const double preis = einkaufspreis(transaktion, artId);
    if (preis == 0)
        return false;
    // An empty list needs no test of its own: the loop then runs no update and the result is
    // false.
    const std::vector<Auftragszeile> zeilen = zeilenOhneEinkaufspreis(transaktion, artId);
    zeilenNeuKalkulieren(transaktion, preis, zeilen);
    return !zeilen.empty();
}

// Other planning kinds pass without a query. For an explosion a single material row is enough, so
// only its existence is read.
bool StuecklistenaufloesungBestaetigt(fb::Transaction* transaktion, int artId, int dispositionsArt)
{
    if (dispositionsArt != int(TDispositionsArt::Stuecklistenaufloesung))
        return true;
    fb::Statement q(verbindung(), transaktion);
    q.setSql(QStringLiteral("SELECT FIRST 1 ID FROM BAS_ARTICLES_MATERIAL WHERE ARTID=:ARTID"));
    q.paramByName(QStringLiteral("ARTID")).setInteger(artId);
    q.execute();
    if (q.hasRow())
        return true;
    ui::MessageRequest frage;
    frage.icon = ui::Icon::Question;
    frage.buttons = ui::buttons(ui::Yes, ui::No);
    frage.text = QStringLiteral(
        "Sie haben \"Stücklistenauflösung\" als Bewirtschaftungsart ausgewählt,\r\naber keine enthaltenen Artikel "
        "unter \"Material\" angegeben!\r\n\r\nIn diesem Fall kann der Artikel im Lager- / Einkaufswesen nicht "
        "weiterverarbeitet werden!\r\n\r\nWollen Sie den Artikel mit den aktuellen Angaben wirklich speichern?");
    return ui::showMessage(frage) == ui::Yes;
}

QString ArtikelOrdnerNachfuehren(const QString& gemerkterOrdner, const QString& nummer)
{
    const QString neu = ArtikelOrdner(nummer);
    // Renames only when a folder was remembered, the path has changed, the old folder exists and
    // the new one doesn't. If both exist they stay as they are, so the documents of two folders
    // are never mixed.
    if (!gemerkterOrdner.isEmpty() && neu != gemerkterOrdner && QDir(gemerkterOrdner).exists() && !QDir(neu).exists())
        QDir().rename(gemerkterOrdner, neu);
    return neu;
}
