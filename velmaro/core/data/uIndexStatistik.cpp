/*
 * Collects the index names first and then runs one SET STATISTICS per index in the same
 * transaction; an exception on the way skips the commit.
 */
#include "velmaro/core/data/uIndexStatistik.h"

#include "platform/fb/Connection.h"
#include "platform/fb/Identifier.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"

#include <QStringList>

int IndexStatistikenErneuern(fb::Connection& c)
{
    fb::Transaction t(c);
    QStringList namen;
    {
        fb::Cursor q(c, &t);
        q.setSql(QStringLiteral("select trim(RDB$INDEX_NAME) from RDB$INDICES where coalesce(RDB$SYSTEM_FLAG, 0) = 0 "
                                "and coalesce(RDB$INDEX_INACTIVE, 0) = 0 order by 1"));
        for (q.open(); !q.eof(); q.next())
            namen << q.fields(0).asString();
        q.close();
    }
    const int dialekt = c.sqlDialect();
    for (const QString& name : namen) {
        fb::Statement s(c, &t);
        // An index name cannot be a statement parameter, so it goes into the text, passed through
        // sqlName with the connection's dialect.
        s.setSql(QStringLiteral("SET STATISTICS INDEX ") + fb::sqlName(name, dialekt));
        s.execute();
    }
    t.commit();
    return int(namen.size());
}
