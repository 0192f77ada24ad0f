#pragma once
// Copies of a customer (with his contacts and bank accounts) or a supplier (with his
// contacts) under a new number, and the archiving of partners no longer in use.
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QVariant>

#include <map>

namespace fb {
class Query;
class Transaction;
}

// Appends a copy of quelle's current row to tabelle in t: every column by position except ID
// and ohne, then the values of setzen, EDITUSER and EDITDATE; the id comes from generator.
// Returns the new row's id.
int DatensatzKopieren(fb::Transaction& t, fb::Query& quelle, const QString& tabelle, const QString& generator,
    const QSet<QString>& ohne, const std::map<QString, QVariant>& setzen);

// Copies customer id: 1 with the copy's id in neueId, 255 when he is missing or the copy
// failed (shown; nothing is written). With transaktion the rows go into it uncommitted,
// else into a transaction of their own that is committed on success.
int KundenKopieren(fb::Transaction* transaktion, int id, int& neueId);
int LieferantenKopieren(fb::Transaction* transaktion, int id, int& neueId);

// Archives every customer without a quote or order after vorDatum (suppliers: without a
// purchase order after it); rows already archived stay so. 1 done, 255 failed.
int KundenArchiveren(const QDateTime& vorDatum);
int LieferantenArchiveren(const QDateTime& vorDatum);
