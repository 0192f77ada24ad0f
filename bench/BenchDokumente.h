#pragma once
// The document benchmarks: a copy of the client database and the program's start-up around
// the engine (German workstation, a clerk logged in, messages written to stderr).
#include "bench/BenchDatabase.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/Message.h"
#include "velmaro/core/uAnwendungsparameter.h"
#include "velmaro/core/uDataModuleMain.h"
#include "velmaro/core/uGlobalTeile.h"
#include "velmaro/core/uIndexStatistik.h"
#include "velmaro/dbadmin/testing/ClientDatabase.h"

#include <QLocale>
#include <QtGlobal>

#include <filesystem>
#include <initializer_list>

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

// a fresh copy of the client database at path, connected
inline void clientKopie(fb::Connection& c, const char* path)
{
    quellenOrdnerSetzen();
    std::filesystem::copy_file(
        testing_support::clientTemplatePath(), path, std::filesystem::copy_options::overwrite_existing);
    configure(c, path);
    c.connect();
}

// a fresh copy of the client database at path with the statements (UTF-8) and then the
// execute block, when one is given, run and committed in one transaction
inline void clientKopieFuellen(
    const char* path, std::initializer_list<const char*> anweisungen, const QString& block = {})
{
    fb::Connection c;
    clientKopie(c, path);
    fb::Transaction t(c);
    fb::Statement s(c, &t);
    s.setParamCheck(false); // the blocks' own variables are written with ":"
    for (const char* sql : anweisungen) {
        s.setSql(QString::fromUtf8(sql));
        s.execute();
    }
    if (!block.isEmpty()) {
        s.setSql(block);
        s.execute();
    }
    t.commit();
}

// the planner's figures of the rows filled in, as a database that is updated or
// reorganised has them
inline void statistikenErneuern(const char* path)
{
    fb::Connection c;
    configure(c, path);
    c.connect();
    std::printf("statistics of %d indexes renewed\n", IndexStatistikenErneuern(c));
    c.disconnect();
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
    Global->Anwendungsparameter->HoleDaten();
    Global->Kunde->HoleDaten();
    Global->Reportvorlagen->HoleDaten();
    return true;
}

inline void programmBeenden()
{
    DataModuleMain->IB_ConnectionMain.disconnect();
    DataModuleMainFreigeben();
    GlobalFreigeben();
}

} // namespace bench
