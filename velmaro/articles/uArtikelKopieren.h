#pragma once
// Copies of an article with everything that hangs on it, and its archive flag: one article,
// all articles of a table at once, or every article not ordered since a cut-off date.
#include <QDateTime>
#include <QString>

namespace fb {
class Transaction;
}

// the number of a copy of the article numbered quelle: with numeric numbers the next free
// proposal, else quelle + " (n)" for the first free n, quelle cut so that the whole stays
// within 20 characters
QString ArtikelKopieNummer(const QString& quelle, fb::Transaction& transaktion);

// Copies article id with its bill of materials, production steps, properties, supplier
// assignments (with their purchase price scales) and sales prices under a new number;
// minimum and critical stock 0, no drawings. With transaktion the rows go into it
// uncommitted, else into a transaction of their own committed on success. 1 with the
// copy's id in neueId; 255 when the article is missing or the copy failed (shown).
int ArtikelKopieren(fb::Transaction* transaktion, int id, int& neueId);

// Archives every article without an order or quote line dated after vorDatum; rows already
// archived stay so. 1 done, 255 failed (shown).
int ArtikelArchiveren(const QDateTime& vorDatum);

// ARCHIV := wert for row id of tabelle (BAS_CUSTOMERS, BAS_SUPPLIER or BAS_ARTICLES), in a
// transaction of its own; 1 done, 255 failed or another table
int SetzeArchivBeiDatensatz(const QString& tabelle, int id, int wert);
// ARCHIV := 0 for every row of tabelle (one of the three); 1 done, 255 failed
int AktivereArchivBeiTabelle(const QString& tabelle);
