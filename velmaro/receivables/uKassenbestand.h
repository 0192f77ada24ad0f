#pragma once
// The till's balance over time: a cash book may never show less than nothing on any day, for a
// new entry as for a correction. The lowest running balance of a cash book from a moment on,
// with movements added that are not stored yet.
#include <QDateTime>
#include <QList>

namespace fb {
class Transaction;
}

// a movement of the till not stored yet: when, and how many cents (an expense negative)
struct TKassenbewegung
{
    QDateTime zeitpunkt;
    qint64 cents = 0;
};

// The lowest running balance in cents of the cash book kassenbuch from von on: the entries stored
// (except the entry ohneID, 0 none) with the movements dazu, each after the entries of its own
// moment. Without any movement from von on, the balance at von.
qint64 KassenTiefststand(
    fb::Transaction& transaktion, int kassenbuch, const QDateTime& von, int ohneID, QList<TKassenbewegung> dazu);

// Whether movements at the given moment keep the till from going below zero, or at least do not
// lower a balance that is below zero already; when not, the refusal is shown ("Kassenbestand...")
// naming the lowest balance, and false returned.
bool KassenbestandReichtFuer(fb::Transaction& transaktion, int kassenbuch, const QDateTime& zeitpunkt,
    const QList<TKassenbewegung>& bewegungen, const QString& was);
