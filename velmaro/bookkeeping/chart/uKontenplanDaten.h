#pragma once
// The work on the chart of accounts (BAS_FINACC_PLAN) that runs without a window: the copy
// of a booking year's chart into the next year, the usage check of an account, the chart
// file export and the chart import. The windows of the chart call these with their
// transaction.
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace fb {
class Transaction;
}
class TAnwendungsparameter;

namespace bookkeeping {

// Copies every account of booking year `jahr` into `jahr` + 1 (all columns as they are, the
// creating and editing user `benutzer`, now as both times). `beginn` learns the number of
// rows, `schritt` runs after each copied row. Throws fb::Error when a row cannot be
// written (an account of the next year with the same number); the rows copied before
// are then taken back, so the next year is as it was. Returns the number of rows copied.
int KontenplanKopieren(fb::Transaction& t, int jahr, int benutzer, const std::function<void(int anzahl)>& beginn = {},
    const std::function<void()>& schritt = {});
// The same copy from booking year `von` into booking year `nach`.
int KontenplanUebertragen(fb::Transaction& t, int von, int nach, int benutzer,
    const std::function<void(int anzahl)>& beginn = {}, const std::function<void()>& schritt = {});
// the latest booking year before `jahr` that has a chart, 0 when there is none
int LetzterKontenplanVor(fb::Transaction& t, int jahr);

// the standard accounts of the bookkeeping settings (only numbers above 0), in the order
// the usage check lists them
QList<int> StandardkontenSammeln(const TAnwendungsparameter& p);

// Whether the account is used by payments, articles, bank accounts or as a standard
// account (any booking year). The sentence names the uses by payments, bank accounts and
// standard accounts ("Das Konto "1000" wird im Kassenbuch, ... verwendet!"); it is empty
// when none of these uses it.
bool KontoVerwendung(fb::Transaction& t, int konto, const QList<int>& standardkonten, QString& satz);

// Writes every account row of every booking year into the chart file `datei` (replaced as
// a whole only when all was written). False with a German message in `fehler` when a text
// holds ";" or a line break (it would break the file; the account is named) or the file
// cannot be written.
bool KontenplanExportieren(fb::Transaction& t, const QString& datei, QString& fehler);

// Replaces the whole chart (all booking years) by the rows of the chart file `roh`. Every
// line is read and checked first; then the old rows are deleted, the new ones inserted
// and stamped (LOCATION 0, INSERTUSER -100, EDITUSER -101, now) in `t`. On any failure
// nothing of this changes the chart: the result is false and `fehler` names the line.
// `fortschritt` learns the rows written so far and their total.
bool KontenplanDateiImportieren(fb::Transaction& t, const QByteArray& roh, QString& fehler,
    const std::function<void(int geschrieben, int gesamt)>& fortschritt = {});

} // namespace bookkeeping
