#pragma once
// Recurring invoices: a 1:1 invoice as the base of a series from which an invoice is generated
// every few months. Routines of the engine's unit that work through the program's one engine
// (DataModuleVorgaenge).
#include <QDate>
#include <QString>

namespace fb {
class Transaction;
}

// The due date after vorher for the day of the month (31: the month's last day, also for a
// day the month lacks) every schritt months. 1 computed; 254 it lies after ende (a null ende:
// no end), naechstes then null; 255 a day, step or previous date that gives no date
// (naechstes unchanged).
int RechnungSerieNaechstesDatum(int tag, int schritt, QDate& naechstes, const QDate& vorher, const QDate& ende);

// A new series on the invoice through the series dialog: 1 saved; 255 not saved or the
// invoice is no 1:1 invoice (the user is told).
int RechnungSerieErstellen(int rechnungID, fb::Transaction* transaktion = nullptr);
// the series dialog of the invoice's series (none when it is no base): true when saved
bool RechnungSerieBearbeiten(int rechnungID, fb::Transaction* transaktion = nullptr);
// Deletes the series (by its ID, or by its base invoice) and unlinks the base invoice; the
// invoices generated from it keep their links. In transaktion (none: one of its own,
// committed here). 1 deleted; 0 declined (fragen) or below the group allowed to delete; 255
// failed (shown, nothing of it left).
int RechnungSerieLoeschen(int serieID, fb::Transaction* transaktion, bool fragen);
int RechnungSerieLoeschenZuRechnung(int rechnungID, fb::Transaction* transaktion, bool fragen);

// The next invoice of the series due on faellig: the base invoice's order copied, delivered and
// invoiced completely, linked to the series with the base's direct-debit data, and the series
// advanced, all in one unit of work of the document transaction committed at the end. The
// order's purchase proposals ask the user until proposals were made once in the run
// (vorschlaegeGefragt, shared by the run). 1 generated (neueRechnungID); 255 nothing of it left.
int RechnungSerieNaechstenVorgangErzeugen(
    int basisRechnungID, int serieID, int& neueRechnungID, const QDate& faellig, bool& vorschlaegeGefragt);

// Repairs the series of an invoice about to be deleted, in transaktion (none: the document
// transaction) without committing: a base invoice unlinks the invoices generated from it; the
// latest generated invoice steps its series back to the one before (the base invoice when there
// is none). Always true; database errors pass to the caller.
bool RechnungSerieAktualisierenVorVorgangLoeschen(int rechnungID, fb::Transaction* transaktion = nullptr);

// The net and gross-profit totals of the invoices the series will generate from start to ende
// (each due date adds its base invoice's totals), for a country (empty: all) and an order
// category (0 or less: all), read in transaktion (none: the main transaction). 1 done; 255
// failed (shown, the totals unchanged).
int SerienSummenHolen(fb::Transaction* transaktion, const QString& land, int kategorie, const QDate& start,
    const QDate& ende, double& netto, double& rohgewinn);
