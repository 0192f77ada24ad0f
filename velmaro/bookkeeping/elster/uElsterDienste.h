#pragma once
// Wires the electronic filing into the program: the test flag, version and name of the
// program for the records and the log, the preview of checked records in the tax-form
// viewer, and the firm's data of the participation declaration.
#include "velmaro/bookkeeping/elster/uElsterSchnittstelle.h"

struct TSteuerFirmenDaten;

namespace elster {

// the firm's values of the records from the tax forms' firm row
TElsterFirma ElsterFirmaAus(const TSteuerFirmenDaten& daten);
// reads the firm's row (BAS_COMPANY) in a transaction of its own
TElsterFirma ElsterFirmaLesen();

// fills ElsterUmgebung() for the running program
// (`anwendungsname` is asked when a run starts: the layout file is read after the start)
void ElsterDiensteEinrichten(std::function<QString()> anwendungsname, const QString& programmversion);

// "Teilnahmeerklärung drucken..." of the main window: 1 printed, 0 not
int TeilnahmeErklaerungDrucken();

} // namespace elster
