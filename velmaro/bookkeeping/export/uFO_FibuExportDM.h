#pragma once
// The DIAMANT export: the unexported booking records (DATEVUSE 1) and debtor records go
// as "F" and "S" lines into one file "<client>_YYYYMMDD_HHhNN.ER2" of the export folder,
// and every row written is stamped with one new job number.
//
// The file is written under a temporary name in the folder and gets its final name only
// after the stamps are committed; a run that fails rolls the stamps back and removes the
// file, so that no row counts as exported without its file and no file stands without its
// stamps.
#include "velmaro/bookkeeping/export/uUN_Finanzbuchhaltung.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace fb {
class Transaction;
}

// what a caller may put in place of the clock, and a step run just before the commit
struct TDiamantExportOptionen
{
    std::function<QDateTime()> Uhr; // empty: the local time
    std::function<void()> VorDemCommit; // may throw to abandon the run
};

class TFO_FibuExportDM
{
public:
    TFO_FibuExportDM();
    ~TFO_FibuExportDM();
    TFO_FibuExportDM(const TFO_FibuExportDM&) = delete;
    TFO_FibuExportDM& operator=(const TFO_FibuExportDM&) = delete;

    fb::Transaction& IB_TransactionFibuTabelle() const { return *transaktion_; }

    // the highest booking job number plus one
    int NeueJobNummer();
    // the lines of the unexported rows, with the IDs they come from (rows that cannot be
    // formatted are left out)
    QStringList BuchungsZeilen(QList<int>& ids);
    QStringList DebitorZeilen(QList<int>& ids);
    // stamps exactly the rows given
    void BuchungenStempeln(const QList<int>& ids, int job, const QDateTime& zeit);
    void DebitorenStempeln(const QList<int>& ids, int job, const QDateTime& zeit);

    TDiamantEinstellungen Einstellungen;

private:
    std::unique_ptr<fb::Transaction> transaktion_;
};

// "<ordner>/<client>_YYYYMMDD_HHhNN.ER2"; when a file of that name is already there (an
// earlier export of the same minute) a number is added ("..._14H05_2.ER2"), so that no
// earlier export is overwritten
QString DiamantDateiName(const QString& ordner, const QString& mandant, const QDateTime& zeit);

// The export of the chosen pieces into `ordner`: 1 done (the file, when one was written,
// added to `dateien`; "Daten wurden erfolgreich exportiert!" shown), -1 failed (the error
// shown, nothing stamped, no file left).
short FibuDatenExportieren_Diamant(bool buchungen, bool debitoren, const QString& ordner, const QDate& von,
    const QDate& bis, QStringList& dateien, const TDiamantExportOptionen& optionen = {});
