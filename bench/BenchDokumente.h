#pragma once
// The document benchmarks: a copy of the client database and the program's start-up around
// the engine (BenchStart.h).
#include "bench/BenchDatabase.h"
#include "bench/BenchStart.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "velmaro/core/data/uIndexStatistik.h"
#include "velmaro/dbadmin/testing/ClientDatabase.h"

#include <filesystem>
#include <initializer_list>

namespace bench {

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

} // namespace bench
