#pragma once
// The benchmarks' embedded databases: one table filled by an execute block.
#include "platform/fb/Connection.h"
#include "platform/fb/ServerFacts.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"

#include <QString>

#include <cstdio>

namespace bench {

inline void configure(fb::Connection& c, const char* path)
{
    c.setDatabaseName(QString::fromLocal8Bit(path));
    c.setUserName(QString::fromLatin1(fb::kAdministrator));
    c.setCharSet("ISO8859_1");
}

// Creates the database at path with one table (createTable) and runs fillBlock, an execute
// block whose "%1" is the number of rows.
inline int createFilled(const char* path, const char* createTable, const QString& fillBlock, int rows)
{
    fb::Connection c;
    configure(c, path);
    c.createDatabase(8192, false);
    c.executeImmediate(createTable);
    fb::Transaction t(c);
    fb::Statement s(c, &t);
    s.setParamCheck(false);
    s.setSql(fillBlock.arg(rows));
    s.execute();
    t.commit();
    std::printf("created %d rows\n", rows);
    return 0;
}

} // namespace bench
