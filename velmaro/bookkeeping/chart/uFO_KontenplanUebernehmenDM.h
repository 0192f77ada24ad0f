#pragma once
// The chart import "Kontenplan erzeugen...": the whole chart of accounts (all booking
// years) replaced by a chart file of the folder "SKR" of the program folder.
#include "velmaro/bookkeeping/chart/uFibuGrundlagen.h"
#include <QDialog>
#include <QString>

#include <memory>

class QListWidget;
class QProgressBar;

namespace fb {
class Transaction;
}

namespace ui {
class DialogBase;
}

class TFO_KontenplanUebernehmenDM : public TFibuTransaktion
{
public:
    explicit TFO_KontenplanUebernehmenDM(fb::Transaction* transaktion);
    ~TFO_KontenplanUebernehmenDM();
    TFO_KontenplanUebernehmenDM(const TFO_KontenplanUebernehmenDM&) = delete;
    TFO_KontenplanUebernehmenDM& operator=(const TFO_KontenplanUebernehmenDM&) = delete;

    // the folder of the chart files (program folder + "SKR/")
    static QString Ordner();
    // replaces the chart by the file and commits; false after the message naming the line
    // (the chart is then unchanged)
    bool KontenplanUebernehmen(const QString& datei, QProgressBar* balken);
};

namespace uFO_KontenplanUebernehmenDM {

// Shows the import window; true when a chart was taken over.
bool Anzeigen(fb::Transaction* transaktion);

} // namespace uFO_KontenplanUebernehmenDM
