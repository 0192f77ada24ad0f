/*
 * Looks up what a quantity costs at a supplier, and answers the two questions that come up when a
 * scale row is added: which quantity to propose and whether one is already taken. Each query runs
 * on the main connection inside the transaction passed in, and nothing is written. The price
 * lookup catches its own errors and turns them into a result code, while the other two let
 * exceptions pass to their caller.
 */
#include "velmaro/articles/uArtikelEinkaufspreise.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "velmaro/articles/uArtikelMeldung.h"
#include "velmaro/core/data/uDataModuleMain.h"

#include <cmath>

namespace {

fb::Connection& verbindung()
{
    return DataModuleMain->IB_ConnectionMain;
}

} // namespace

double ArtikelpreisErmitteln(fb::Transaction* transaktion, int artId, int lieferantId, double menge)
{
    try {
        // The sign is dropped, so a quantity of -5 is priced like 5.
        const double anzahl = std::fabs(menge);
        // the rows are checked again here: the parameter takes the column's two decimals
        fb::Cursor q(verbindung(), transaktion);
        q.setSql(QStringLiteral("select * from BAS_ARTICLES_PURCHASEPRICES where ((ARTID =:ARTID) and "
                                "(SUPPLIERID =:SUPPLIERID) and (AMOUNT <=:ANZAHL)) "
                                "order by AMOUNT"));
        q.paramByName(QStringLiteral("ARTID")).setInteger(artId);
        q.paramByName(QStringLiteral("SUPPLIERID")).setInteger(lieferantId);
        q.paramByName(QStringLiteral("ANZAHL")).setDouble(anzahl);
        bool gefunden = false;
        double preis = 0;
        // Rows arrive by rising AMOUNT and each match overwrites the last: with steps 1, 10 and 50
        // and a quantity of 20, the price of step 10 remains. A quantity of 9.996 may reach the
        // query as 10.00 and fetch step 10, which the unrounded comparison then rejects.
        for (q.open(); !q.eof(); q.next())
            if (q.fieldByName(QStringLiteral("AMOUNT")).asDouble() <= anzahl) {
                preis = q.fieldByName(QStringLiteral("PRICE")).asDouble();
                gefunden = true;
            }
        q.close();
        // The flag, not the price, decides about the fallback, so a step priced 0 still counts as
        // found.
        if (gefunden)
            return preis;
        fb::Statement a(verbindung(), transaktion);
        a.setSql(QStringLiteral("select ID, PURCHASEPRICE from BAS_ARTICLES where ID =:ID"));
        a.paramByName(QStringLiteral("ID")).setInteger(artId);
        a.execute();
        return a.hasRow() ? a.fields(1).asDouble() : 0;
    } catch (const std::exception& e) {
        ArtikelMeldung(ui::Icon::Error, QStringLiteral("Fehler..."),
            QStringLiteral("Fehler in der Funktion \"ArtikelpreisErmitteln\"!\r\n(") + QString::fromUtf8(e.what())
                + QLatin1Char(')'));
        // A negative value keeps a failure apart from a genuine price of 0, so callers must test
        // for it before calculating.
        return -1;
    }
}

double NaechsteEinkaufsMenge(fb::Transaction* transaktion, int artSuppId)
{
    fb::Statement q(verbindung(), transaktion);
    q.setSql(
        QStringLiteral("SELECT MAX(AMOUNT) AS MAXMENGE FROM BAS_ARTICLES_PURCHASEPRICES WHERE ARTSUPPID=:ARTSUPPID"));
    q.paramByName(QStringLiteral("ARTSUPPID")).setInteger(artSuppId);
    q.execute();
    // MAX returns a row even when nothing matches, holding NULL, so the null test is what
    // recognises an empty scale. A highest step of 10 proposes 11.
    return q.hasRow() && !q.fields(0).isNull() ? q.fields(0).asDouble() + 1 : 1;
}

bool EinkaufspreisMengeDoppelt(fb::Transaction* transaktion, int artSuppId, double menge, int preisId, bool zeigen)
{
    fb::Statement q(verbindung(), transaktion);
    // Excluding PID keeps a row being edited from being reported as its own duplicate.
    q.setSql(QStringLiteral("SELECT ID FROM  BAS_ARTICLES_PURCHASEPRICES where ARTSUPPID=:ARTSUPPID AND "
                            "AMOUNT=:AMOUNT AND ID<>:PID AND ID>0"));
    q.paramByName(QStringLiteral("ARTSUPPID")).setInteger(artSuppId);
    q.paramByName(QStringLiteral("AMOUNT")).setDouble(menge);
    q.paramByName(QStringLiteral("PID")).setInteger(preisId);
    q.execute();
    if (!q.hasRow())
        return false;
    if (zeigen) {
        ArtikelMeldung(ui::Icon::Information, QString(),
            QStringLiteral("Zu diesem Lieferanten wurde bereits ein Preis bei gleicher Menge definiert! \r\n\r\n"
                           "Geben Sie eine andere Menge an."));
    }
    return true;
}
