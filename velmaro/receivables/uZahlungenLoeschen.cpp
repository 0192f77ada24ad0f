/*
 * Undoes payments in three ways: a single row becomes customer credit, a group is deleted, or a
 * group is cancelled out by a counter-group with negated amounts. All three follow the same
 * pattern: change the payment rows first, then recompute the invoice's state, then remove or
 * reverse discounts that no longer apply. The single-row path and the reversal run in transactions
 * of their own, while the group deletion works in the caller's and leaves commit and rollback to
 * it. A failed recomputation is thrown as an exception, so that no half-done change gets
 * committed.
 */
#include "velmaro/receivables/uZahlungenLoeschen.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/Money.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Message.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/receivables/uFO_ZahlungenDM.h"
#include "velmaro/receivables/uFormZahlungseingangRueckbuchungGebuehren.h"
#include "velmaro/receivables/uKassenbestand.h"
#include "velmaro/receivables/uZahlungsstatus.h"

#include <QDateTime>
#include <QList>
#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace {

bool loeschenBestaetigt()
{
    return ui::showMessage({ ui::Icon::Question, QStringLiteral("Löschbestätigung..."),
               QStringLiteral("Soll der ausgewählte Datensatz wirklich gelöscht werden?"),
               ui::buttons(ui::Yes, ui::No) })
        == ui::Yes;
}

// Works on the whole invoice, not on one payment group, so difference rows booked with other
// payments go too. Callers must keep the credit invoice id away from it, because credit rows share
// that one id, and must recompute the state afterwards.
void differenzzeilenLoeschen(fb::Transaction& t, int rechnungID)
{
    fb::Statement s(t.connection(), &t);
    s.setSql(QStringLiteral("delete from MOV_PAYMENTS where (INVID = :INVID) and ((FINANCIALACCOUNTING = 1) OR "
                            "(FINANCIALACCOUNTING = 2) OR (FINANCIALACCOUNTING = 3) OR (FINANCIALACCOUNTING = 4))"));
    s.paramByName(QStringLiteral("INVID")).setInteger(rechnungID);
    s.execute();
}

// the recomputation as a step that must not fail
int statusNeu(fb::Transaction& t, int rechnungID)
{
    int status = 0;
    // Any result but 1 becomes an exception, which skips the commit of the running change.
    if (ZahlungsstatusDerRechnungAktualisieren(rechnungID, status, t) != 1)
        throw std::runtime_error("Der Zahlungsstatus der Rechnung konnte nicht ermittelt werden.");
    return status;
}

// The sql needs a parameter :ID and the number in its first column. A max() over no rows still
// delivers one row holding null, hence both tests; 0 stands for not exported.
int exportNummer(fb::Transaction& t, const QString& sql, int id)
{
    fb::Statement s(t.connection(), &t);
    s.setSql(sql);
    s.paramByName(QStringLiteral("ID")).setInteger(id);
    s.execute();
    return s.hasRow() && !s.fields(0).isNull() ? s.fields(0).asInteger() : 0;
}

void exportiertMelden(const QString& was, int nr, const QString& verweigert)
{
    ui::showMessage({ ui::Icon::Information, QStringLiteral("Bereits exportiert..."),
        BereitsExportiertText(was, nr, verweigert), ui::buttons(ui::Ok) });
}

} // namespace

int LoeschenEinzeln(int zahlungID)
{
    {
        // the row, or the difference rows of its invoice that go with it, handed over already
        fb::Transaction pruefen(DataModuleMain->IB_ConnectionMain);
        // The difference rows are found through the payment's invoice, since they would be deleted
        // with it. If the payment itself gives 0 but a discount of the invoice went out with job
        // 17, the larger number 17 blocks the deletion.
        const int nr = std::max(ExportNummerDerZahlung(pruefen, zahlungID),
            exportNummer(pruefen,
                QStringLiteral("select max(R.EXPORT_JOBNO) from MOV_FINACC_ACCRECORDS R inner join MOV_PAYMENTS P on "
                               "R.PAYMENTID = P.ID where (R.EXPORT_JOBNO is not null) and (P.FINANCIALACCOUNTING in "
                               "(1, 2, 3, 4)) and P.INVID = (select Z.INVID from MOV_PAYMENTS Z where Z.ID = :ID) and "
                               "P.INVID > 0"),
                zahlungID));
        // Ends the check before a dialog opens, so this transaction does not stay open while the
        // user decides.
        pruefen.rollback();
        if (nr > 0) {
            exportiertMelden(QStringLiteral("Dieser Zahlungseingang"), nr, QStringLiteral("gelöscht"));
            return 0;
        }
    }
    if (!loeschenBestaetigt())
        return 0;
    ui::showMessage({ ui::Icon::Information, QStringLiteral("Betrag des gelöschten Zahlungseingangs"),
        QStringLiteral("Der Betrag des gelöschten Zahlungseingangs wird als Guthaben des Kunden vermerkt und bei "
                       "nächster Rechnung berücksichtigt."),
        ui::buttons(ui::Ok) });
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    try {
        fb::Statement s(t.connection(), &t);
        s.setSql(QStringLiteral("select ID, INVID, NOTES from MOV_PAYMENTS where ID=:ID"));
        s.paramByName(QStringLiteral("ID")).setInteger(zahlungID);
        s.execute();
        // The old invoice must be read before the update overwrites it. A missing row or a null
        // invoice counts as credit, which skips the clean-up below.
        const int rechnung = s.hasRow() && !s.fields(1).isNull() ? s.fields(1).asInteger() : kGuthabenRechnungID;
        // Only invoice and note change; the row keeps its amount and its customer, and that makes
        // it the customer's credit.
        s.setSql(QStringLiteral("update MOV_PAYMENTS set INVID = :INVID, NOTES = :NOTES where ID = :ID"));
        s.paramByName(QStringLiteral("INVID")).setInteger(kGuthabenRechnungID);
        s.paramByName(QStringLiteral("NOTES")).setString(GuthabenNotiz());
        s.paramByName(QStringLiteral("ID")).setInteger(zahlungID);
        s.execute();
        // The difference rows go before the recomputation, so that a discount no longer counts
        // towards the invoice.
        if (rechnung != kGuthabenRechnungID) {
            differenzzeilenLoeschen(t, rechnung);
            statusNeu(t, rechnung);
        }
        t.commit();
        return 1;
    } catch (...) {
        // The rollback runs only while the transaction is still active; the original error then
        // passes on to the caller.
        if (t.inTransaction())
            t.rollback();
        throw;
    }
}

// Without fragen both the export check and the question are skipped, so such a caller has to
// settle them beforehand. After an exception the deletions made so far are still pending in the
// caller's transaction, which must then be rolled back. A group without rows also returns 1 and
// leaves status untouched.
int LoeschenKomplett(int hauptzahlungID, int& status, bool fragen, fb::Transaction& transaktion)
{
    if (fragen) {
        if (const int nr = ExportNummerDerGruppe(transaktion, hauptzahlungID); nr > 0) {
            exportiertMelden(QStringLiteral("Dieser Zahlungseingang"), nr, QStringLiteral("gelöscht"));
            return 0;
        }
        if (!loeschenBestaetigt())
            return 0;
    }
    struct Zeile
    {
        int id, zeile, rechnung;
    };
    // The group is read completely and its cursor released before the first delete, because the
    // loop below changes the table being read.
    QList<Zeile> zeilen;
    {
        fb::Cursor s(transaktion.connection(), &transaktion);
        s.setSql(QStringLiteral("select ID, MAINPAYMENTID, BANKINGPAYMENTID, INVID from MOV_PAYMENTS where "
                                "MAINPAYMENTID=:MAINPAYMENTID"));
        s.paramByName(QStringLiteral("MAINPAYMENTID")).setInteger(hauptzahlungID);
        for (s.open(); !s.eof(); s.next())
            zeilen.append({ s.fields(0).asInteger(), s.fields(2).isNull() ? 0 : s.fields(2).asInteger(),
                s.fields(3).isNull() ? kGuthabenRechnungID : s.fields(3).asInteger() });
    }
    fb::Statement s(transaktion.connection(), &transaktion);
    for (const Zeile& z : zeilen) {
        // A difference row of the same group may already be gone through an earlier pass; the
        // delete then simply matches nothing.
        s.setSql(QStringLiteral("delete from MOV_PAYMENTS where ID = :ID"));
        s.paramByName(QStringLiteral("ID")).setInteger(z.id);
        s.execute();
        if (z.rechnung != kGuthabenRechnungID) {
            int neu = statusNeu(transaktion, z.rechnung);
            // Discounts hold only while the invoice counts as settled. If 98.00 of a 100.00
            // invoice is deleted and the state falls back to open or partly paid, the 2.00
            // discount goes as well, and the second recomputation no longer counts it.
            if (neu == zsOffen || neu == zsTeilweiseBezahlt) {
                differenzzeilenLoeschen(transaktion, z.rechnung);
                neu = statusNeu(transaktion, z.rechnung);
            }
            status = neu;
        }
        // Comes after the delete, so that the statement line is judged by the payments still
        // linked to it.
        if (z.zeile > 0)
            BankingPaymentInhaltPruefen(&transaktion, z.zeile);
    }
    return 1;
}

// Runs in three stages: till check, fee dialog, booking. Nothing is written before the third, so a
// cancellation in the first two has nothing to undo.
int ZahlungseingangZurueckbuchen(int hauptzahlungID, TRueckbuchungsArt art)
{
    // Taken once, so that the till check and the counter-rows use the same moment even if the fee
    // dialog stays open for a while.
    const QDateTime jetzt = QDateTime::currentDateTime();
    {
        // the cash the reversal takes out of each cash book must be in the till, today and after
        fb::Transaction pruefen(DataModuleMain->IB_ConnectionMain);
        fb::Cursor c(pruefen.connection(), &pruefen);
        // Summed per cash book, as a group can hold several rows of one: 50.00 and -10.00 need
        // only 40.00 from the till. Rows with a null cash book drop out too, since a comparison
        // with null is not true.
        c.setSql(QStringLiteral("select CASHBOOKID, sum(AMOUNT) from MOV_PAYMENTS where (MAINPAYMENTID = "
                                ":MAINPAYMENTID) and (CASHBOOKID <> 0) group by CASHBOOKID"));
        c.paramByName(QStringLiteral("MAINPAYMENTID")).setInteger(hauptzahlungID);
        QList<std::pair<int, qint64>> kassen;
        for (c.open(); !c.eof(); c.next())
            kassen.append({ c.fields(0).asInteger(), rtl::Money::fromAmount(c.fields(1).asDouble()).toCents() });
        c.close();
        // Only a positive sum takes cash out when reversed: 40.00 is tested as an outflow of -4000
        // cents. A sum of zero or below needs no cover.
        for (const auto& [kassenbuch, cents] : kassen)
            if (cents > 0
                && !KassenbestandReichtFuer(
                    pruefen, kassenbuch, jetzt, { { jetzt, -cents } }, QStringLiteral("die Rückbuchung"))) {
                pruefen.rollback();
                return kRueckbuchungAbgebrochen;
            }
        pruefen.rollback();
    }
    // A correction never asks for a fee. A negative value means the dialog was cancelled, and 0
    // books no fee row further down.
    const double gebuehr = art == raRueckgabe ? RueckbuchungGebuehren() : 0.0;
    if (gebuehr < 0)
        return kRueckbuchungAbgebrochen;
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    // Under snapshot isolation the reads see one fixed state plus this transaction's own rows. An
    // update of an invoice that another user changed meanwhile fails and ends in the rollback
    // below.
    t.setIsolation(fb::Isolation::Concurrency);
    const int benutzer = Global && Global->User ? Global->User->ID : 0;
    const int ort = Global && Global->Location ? Global->Location->ID : 0;
    try {
        fb::Connection& v = t.connection();
        fb::Statement s(v, &t);
        s.setSql(QStringLiteral("select ID, NAME1 from BAS_EMPLOYEES where ID=:ID"));
        s.paramByName(QStringLiteral("ID")).setInteger(benutzer);
        s.execute();
        const QString name = s.hasRow() ? s.fields(1).asString() : QString();
        // All rows of the reversal share this new group number. Generators stand outside
        // transactions, so a rollback leaves a gap in the numbers.
        const int gruppe = int(v.genId(QStringLiteral("MOV_PAYM_MAINPAYMENT")));

        struct Zeile
        {
            // Held as variants so that the counter-row can take over the column values as they
            // are, and a missing invoice can be told by isValid().
            QVariant kunde, rechnung, kassenbuch, konto, art;
            double betrag;
            QDate datum;
        };
        QList<Zeile> zeilen;
        fb::Cursor c(v, &t);
        c.setSql(QStringLiteral("select CUSTID, INVID, CASHBOOKID, ACCOUNTNOID, FINANCIALACCOUNTING, AMOUNT, "
                                "PAYDATE from MOV_PAYMENTS where MAINPAYMENTID = :MAINPAYMENTID"));
        c.paramByName(QStringLiteral("MAINPAYMENTID")).setInteger(hauptzahlungID);
        for (c.open(); !c.eof(); c.next())
            zeilen.append({ c.fields(0).value(), c.fields(1).value(), c.fields(2).value(), c.fields(3).value(),
                c.fields(4).value(), c.fields(5).isNull() ? 0.0 : c.fields(5).asDouble(), c.fields(6).asDate() });
        c.close();
        // the fee row takes customer, invoice, date and account of the group's first invoice row
        const Zeile* erste = nullptr;
        for (const Zeile& z : zeilen)
            if (z.rechnung.isValid() && z.rechnung.toInt() > 0) {
                // Points into zeilen, so the list must not be changed until the fee row is
                // written.
                erste = &z;
                break;
            }

        // Writes one row of the counter-group with the shared group, user, location and time. The
        // amount is stored as passed, so callers do the negating.
        auto schreiben = [&](const QVariant& kunde, const QVariant& rechnung, const QVariant& kassenbuch,
                             const QVariant& konto, const QVariant& art, double betrag, const QString& notiz) {
            TNeueZahlungszeile n;
            n.gruppe = gruppe;
            n.standort = ort;
            n.benutzer = n.mitarbeiter = benutzer;
            n.mitarbeiterName = name;
            // the counter-rows bear the moment of the reversal: in the cash book they follow what
            // came in before them on the same day
            n.datum = jetzt.date();
            n.zeitpunkt = jetzt;
            n.kunde = kunde;
            n.rechnung = rechnung;
            n.kassenbuch = kassenbuch;
            n.konto = konto;
            n.art = art;
            n.betrag = betrag;
            n.notiz = notiz.left(100);
            ZahlungszeileEinfuegen(t, n);
        };

        QSet<int> gezaehlt; // each invoice's counter rises once per reversal
        for (const Zeile& z : zeilen) {
            // Comes before the test for an invoice, because credit rows must be reversed as well.
            // Account, cash book and kind are copied: 98.00 in cash becomes -98.00 in the same
            // cash book.
            schreiben(z.kunde, z.rechnung, z.kassenbuch, z.konto, z.art, -z.betrag, RueckbuchungNotiz(z.datum));
            if (!z.rechnung.isValid() || z.rechnung.toInt() == kGuthabenRechnungID)
                continue;
            const int rechnung = z.rechnung.toInt();
            // Must follow the counter-row, which the new state has to take into account.
            const int status = statusNeu(t, rechnung);
            if (status == zsOffen || status == zsTeilweiseBezahlt) {
                // the invoice's cash discounts are booked back, not deleted: one already handed to the
                // bookkeeping is then reversed there too
                s.setSql(QStringLiteral(
                    "select sum(AMOUNT) from MOV_PAYMENTS where INVID = :INVID and FINANCIALACCOUNTING = 1"));
                // The sum covers all discount rows of the invoice, including counter-rows just
                // written, so repeated passes balance out. While the invoice stays unpaid, a 2.00
                // discount gets -2.00 and later passes find 0. If the discount is itself a row of
                // this group, its own counter-row brings the sum to -2.00 and the next entry of
                // +2.00 restores 0.
                s.paramByName(QStringLiteral("INVID")).setInteger(rechnung);
                s.execute();
                const double skonto = s.hasRow() && !s.fields(0).isNull() ? s.fields(0).asDouble() : 0.0;
                // Compared in whole cents, so that a rounding residue of the floating-point sum
                // books no row.
                if (rtl::Money::fromAmount(skonto).toCents() != 0) {
                    // the counter-row takes origin and date of the latest discount granted
                    s.setSql(QStringLiteral(
                        "select first 1 ACCOUNTNOID, PAYDATE from MOV_PAYMENTS where INVID = "
                        ":INVID and FINANCIALACCOUNTING = 1 and AMOUNT > 0 order by PAYDATE desc, ID desc"));
                    s.paramByName(QStringLiteral("INVID")).setInteger(rechnung);
                    s.execute();
                    // Without a discount row above zero to copy from, account and date of the
                    // payment row stand in.
                    const QVariant konto = s.hasRow() ? s.fields(0).value() : z.konto;
                    const QDate gewaehrt = s.hasRow() ? s.fields(1).asDate() : z.datum;
                    // Cash book 0, because a discount moves no cash; the till check above leaves
                    // such rows out.
                    schreiben(z.kunde, rechnung, 0, konto, int(zpSkonto), -skonto, RueckbuchungNotiz(gewaehrt));
                }
                statusNeu(t, rechnung);
            }
            if (art == raRueckgabe && !gezaehlt.contains(rechnung)) {
                gezaehlt.insert(rechnung);
                // In SQL null + 1 stays null, so an empty counter is set to 0 first: null becomes
                // 0 and then 1, while 2 goes straight to 3.
                s.setSql(QStringLiteral(
                    "UPDATE MOV_INVOICES SET ATTEMPTSFAIL=0 WHERE (ID=:INVID) AND (ATTEMPTSFAIL is null)"));
                s.paramByName(QStringLiteral("INVID")).setInteger(rechnung);
                s.execute();
                s.setSql(QStringLiteral("UPDATE MOV_INVOICES SET ATTEMPTSFAIL=ATTEMPTSFAIL + 1 WHERE ID=:INVID"));
                s.paramByName(QStringLiteral("INVID")).setInteger(rechnung);
                s.execute();
            }
        }
        // the reversed payment stays in the cash book; its counter-rows carry the cash-book number
        // with them, so the book shows the cash going out again today
        if (gebuehr > 0) {
            // The fee is booked as a negative amount, 3.50 as -3.50, and outside any cash book. A
            // group without an invoice row gives it empty customer, invoice and account.
            schreiben(erste ? erste->kunde : QVariant(), erste ? erste->rechnung : QVariant(), 0,
                erste ? erste->konto : QVariant(), int(zpBankgebuehr), -gebuehr,
                RueckbuchungBankgebuehrNotiz(erste ? erste->datum : QDate()));
        }
        int zeile = 0;
        // Runs after the last insert, so that the group is complete when its statement line is
        // made, and before the commit, so that both are stored together.
        BankingPaymentZuMainPaymentIDErstellen(&t, gruppe, 0, zeile);
        t.commit();
        return gruppe;
    } catch (const std::exception& e) {
        // Unlike in the two deletions, the error ends here and the caller sees only -1. Callers
        // must treat this and kRueckbuchungAbgebrochen alike as nothing booked.
        if (t.inTransaction())
            t.rollback();
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler"),
            QStringLiteral("Beim Zurückbuchen des Zahlungseingangs ist ein Fehler aufgetreten!\n(")
                + QString::fromUtf8(e.what()) + QStringLiteral(")"),
            ui::buttons(ui::Ok) });
        return -1;
    }
}
