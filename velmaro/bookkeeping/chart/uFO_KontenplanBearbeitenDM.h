#pragma once
// The chart of accounts of one booking year: the window of the main menu ("Fibu-Kontenplan
// bearbeiten...") and the account picker of articles, cash book and bank accounts, one
// routine for both. The data module holds the chart data set of the shown year, the
// standard accounts of the bookkeeping settings and the mode.
#include "platform/fb/Query.h"
#include "velmaro/bookkeeping/chart/uFibuGrundlagen.h"

#include <QList>
#include <QString>

#include <memory>

class QComboBox;

namespace fb {
class Transaction;
}

class TFO_KontenplanBearbeitenDM : public TFibuTransaktion
{
public:
    explicit TFO_KontenplanBearbeitenDM(fb::Transaction* transaktion);
    ~TFO_KontenplanBearbeitenDM();
    TFO_KontenplanBearbeitenDM(const TFO_KontenplanBearbeitenDM&) = delete;
    TFO_KontenplanBearbeitenDM& operator=(const TFO_KontenplanBearbeitenDM&) = delete;

    // select * from BAS_FINACC_PLAN where BOOKINGYEAR = :BOOKINGYEAR order by ID (live)
    fb::Query IBOQueryKontenplan;
    bool Bearbeitungsmodus = true; // false: picker
    bool Geaendert = false;
    QList<int> Standardkonten;

    // the booking years that have a chart, ascending, as the box's items
    void BuchungsjahreFuellen(QComboBox* box);
    // the chart of the year (text of the year list)
    void KontenplanZuBuchungsjahrAnzeigen(const QString& jahr);
    // reloads the bookkeeping options and collects the standard accounts
    void FuelleStandardkontenArray();
    bool KontoInStandardkonten(int konto) const { return Standardkonten.contains(konto); }
    // whether the account is used; the usage sentence for the question
    bool WirdKontoVerwendet(int konto, QString& text);
    // deletes the focused account of the shown year after the question; true when deleted
    bool KontoLoeschen();
    // the chart file of all years into a file chosen in the save dialog
    bool KontenplanExportieren();
    // the current booking year's chart into the next year; the next year becomes current
    bool KontenplanKopieren();
    // the focused row with its creation and edit columns filled (the text stays empty)
    void Datensatzpruefung(QString& text);
    // the ID of the focused row (0 for none)
    int FokussiertesKonto() const;
};

namespace uFO_KontenplanBearbeitenDM {

// Shows the chart (modus 1) or the picker (modus 0) and returns 1 with the focused account
// in `konto` when confirmed, 0 when cancelled and -1 when the current booking year has no
// chart and none was taken over or imported (no window then). A booking year without a
// chart is offered the chart of the latest earlier year before the standard chart.
int Anzeigen(fb::Transaction* transaktion, unsigned char modus, int& konto);

// Copies the chart of booking year `von` into booking year `nach` and commits it; false
// when it failed (the error was shown, nothing changed).
bool KontenplanAusJahrUebernehmen(int von, int nach);

} // namespace uFO_KontenplanBearbeitenDM

namespace bookkeeping {
// fills the core's slots with the chart window (also the picker of other subsystems), the
// chart import and the change of the booking year
void KontenplanDiensteEinrichten();
} // namespace bookkeeping
