#pragma once
// The start-up of the program around the engine in a benchmark tool (German workstation, a
// clerk logged in, messages written to stderr), without the test fixtures: what a tool that
// only runs the engine links.
#include "bench/BenchDatabase.h"
#include "platform/ui/core/Message.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/data/uOptionenLeser.h"

#include <QLocale>
#include <QtGlobal>

#include <cstdio>

namespace bench {

// The client database's template and the report templates come from the sources, in
// whichever folder the tool is started.
inline void quellenOrdnerSetzen()
{
#ifdef VELMARO_BENCH_SOURCE_DIR
    if (qEnvironmentVariableIsEmpty("VELMARO_SOURCE_DIR"))
        qputenv("VELMARO_SOURCE_DIR", VELMARO_BENCH_SOURCE_DIR);
#endif
}

// the settings object and the main data module on the database at path; false when the
// module could not be made
inline bool programmStarten(const char* path, int mitarbeiter)
{
    quellenOrdnerSetzen();
    ui::setMessageHandler([](const ui::MessageRequest& m) {
        std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
        return ui::Ok;
    });
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    GlobalErzeugen();
    if (DataModuleMainErzeugen() != 1)
        return false;
    configure(DataModuleMain->IB_ConnectionMain, path);
    DataModuleMain->IB_ConnectionMain.connect();
    Global->User->ID = mitarbeiter;
    Global->Location->ID = 1000;
    {
        // the settings the engine needs from one read of the option table, under one store
        // as TGlobal::EinstellungenLaden loads all of them
        const TOptionenVorrat vorrat;
        Global->Anwendungsparameter->HoleDaten();
        Global->Kunde->HoleDaten();
        Global->Reportvorlagen->HoleDaten();
    }
    return true;
}

inline void programmBeenden()
{
    DataModuleMain->IB_ConnectionMain.disconnect();
    DataModuleMainFreigeben();
    GlobalFreigeben();
}

} // namespace bench
