// Sales prices, line quantities from the article's formula and the stored invoice total.
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uDataModuleVorgangsFunktionen.h"
#include "velmaro/documents/engine/uPositionsBetraege.h"
#include "velmaro/documents/engine/uVorgangsSummen.h"

#include <cmath>

// Returns the price of the first row whose scale fits, so the result rests on the row order of the
// query. With scales 100, 10 and 1 a quantity of 25 skips 100 and takes the price of 10; with
// PreisMengenGenau only a scale of exactly 25 counts. 0 means that no row fitted or that the price
// itself is 0.
double TDataModuleVorgaenge::ArtikelPreisHolen(int artikelID, int kundeID, double menge)
{
    PreisMengenGenau = Global && Global->Anwendungsparameter && Global->Anwendungsparameter->PreisMengenGenau();
    // a credit line with a negative quantity gets the price of the positive one
    const double anzahl = std::fabs(menge);

    fb::Cursor& c = IB_CursorArtikelPreise;
    if (!c.prepared())
        c.prepare();
    c.paramByName(QStringLiteral("ARTID")).setInteger(artikelID);
    c.paramByName(QStringLiteral("CUSTID")).setInteger(kundeID);

    // KundePreislisteID belongs to the customer in KundeID. For another customer the list is read
    // here, in the cursor's own transaction; a customer that is not found gets list 0.
    int preisliste = KundePreislisteID;
    if (kundeID != KundeID) {
        fb::Statement s(verbindung_, &c.transaction());
        s.setSql(QStringLiteral("SELECT RATELISTID FROM BAS_CUSTOMERS WHERE ID=:ID"));
        s.paramByName(QStringLiteral("ID")).setInteger(kundeID);
        s.execute();
        preisliste = s.hasRow() ? s.fields(0).asInteger() : 0;
    }
    c.paramByName(QStringLiteral("RATELISTID")).setInteger(preisliste);
    c.paramByName(QStringLiteral("ANZAHL")).setDouble(anzahl);

    // Set up before the open so that it also covers the return from inside the loop.
    const fb::CloseAtEnd schliessen(c);
    // own list before the standard list, own row before all customers, largest scale first
    for (c.open(); !c.eof(); c.next()) {
        const double staffel = c.fieldByName(QStringLiteral("AMOUNT")).asDouble();
        if (PreisMengenGenau ? staffel == anzahl : staffel <= anzahl)
            return c.fieldByName(QStringLiteral("PRICE")).asDouble();
    }
    return 0;
}

// Passes no place for an error text, so a caller of this form cannot tell a failed formula from a
// result of 0.
double TDataModuleVorgaenge::MengenVerechnen(
    int artikelID, double menge, double wert1, double wert2, double wert3, double wert4, double wert5)
{
    return MengenVerechnen(artikelID, menge, { wert1, wert2, wert3, wert4, wert5 }, nullptr);
}

// A formula gets only the input values; menge multiplies its result afterwards. Without a formula,
// menge 2 with the values 3, 0 and 1.5 gives 2 * 3 * 1 * 1.5 = 9.
double TDataModuleVorgaenge::MengenVerechnen(int artikelID, double menge, const QList<double>& werte, QString* fehler)
{
    if (fehler)
        fehler->clear();
    fb::Cursor& c = IB_CursorArtikeldaten;
    c.paramByName(QStringLiteral("ARTID")).setInteger(artikelID);
    c.open();
    const QString formel = c.eof() ? QString() : c.fieldByName(QStringLiteral("FORMULAR")).asString();
    c.close();

    if (formel.trimmed().isEmpty()) {
        // the input values above 0 are factors, the others count as 1
        double ergebnis = menge;
        for (double w : werte)
            ergebnis *= w > 0 ? w : 1;
        return ergebnis;
    }
    // An empty slot counts as result 255 and goes the same way as a formula that fails.
    const auto& rechnen = VorgaengeDienste().Rechnen;
    QString ergebnisText, meldung;
    double wert = 0;
    const int r = rechnen ? rechnen({ QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                        QStringLiteral("D"), QStringLiteral("E") },
                      werte, formel, ergebnisText, meldung, wert)
                          : 255;
    if (r == 1)
        return menge * wert;
    // The formula is the last resort and is not blank here, so a filled fehler marks a failure
    // even though 0 is returned.
    if (fehler)
        *fehler = !meldung.isEmpty() ? meldung : !ergebnisText.isEmpty() ? ergebnisText : formel;
    return 0;
}

double TDataModuleVorgaenge::Rechnung_GesamtwertBerechnen(int rechnungID, fb::Transaction* transaktion)
{
    fb::Transaction& t = transaktionOder(transaktion);
    TVorgangsSummen summen;
    // The VAT exemption is the module's current KundeMwstFrei and is not read for rechnungID, so
    // the module must already hold the state of this invoice's customer.
    const bool berechnet = VorgangsSummenBerechnen(TSummenBeleg::Rechnung, t, rechnungID, KundeMwstFrei, summen) == 1;

    fb::Query q(verbindung_, &t);
    q.setSql(QStringLiteral("select ID, TOTALNET, VAT1PERC, VAT1, VAT2PERC, VAT2, TOTALGROSS, GROSSPROFIT, VATID from "
                            "MOV_INVOICES where ID=:ID"));
    q.setRequestLive(true);
    q.setGeneratorLinks({ QStringLiteral("ID=MOV_INV_PRIMARYKEY") });
    q.paramByName(QStringLiteral("ID")).setInteger(rechnungID);
    q.open();
    // totals that could not be computed (the error was shown) leave the stored ones alone
    if (!berechnet)
        return q.fieldByName(QStringLiteral("TOTALGROSS")).asDouble();
    SummenInKopfSchreiben(q, summen);
    q.post();
    q.close();
    return summen.brutto;
}

bool TDataModuleVorgaenge::EvtlSchweizerRundungAnwenden(double& betrag)
{
    return SchweizerRundungAnwenden(betrag, SchweizerRundungEingeschaltet());
}
