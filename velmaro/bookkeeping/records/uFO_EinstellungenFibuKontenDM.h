#pragma once
// The data of the dialog "Einstellungen Standardkonten / Exportformat": its transaction
// (the caller's or its own), in which the options and the changes to the own bank
// accounts are written together.
#include "velmaro/bookkeeping/chart/uFibuGrundlagen.h"

#include <QList>
#include <QPair>
#include <QString>

class TFO_EinstellungenFibuKontenDM : public TFibuTransaktion
{
public:
    explicit TFO_EinstellungenFibuKontenDM(fb::Transaction* transaktion);

    // the export format chosen in the dialog; taken over when the dialog closes with OK
    QString Exportformat;

    // Writes the options (id, value) in the order given. Either all are written, or none:
    // a failing write takes back the ones before it (and, in the own transaction, the
    // changes to the bank accounts) and shows the error message. True when all were written.
    bool OptionenSchreiben(const QList<QPair<int, QString>>& optionen);
};

namespace uFO_EinstellungenFibuKontenDM {

// Shows the dialog modally; true when it closed with OK (the own transaction is then committed).
bool Anzeigen(fb::Transaction* transaktion);

} // namespace uFO_EinstellungenFibuKontenDM

namespace bookkeeping {
// the main window's entries "Standard-Fibu-Konten..." and "DATEV-Einstellungen..."
void FibuEinstellungenDiensteEinrichten();
} // namespace bookkeeping
