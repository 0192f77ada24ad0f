// Table: a data set over one table, in an order, that can follow a field of a master.
#include "platform/fb/Query.h"

#include "platform/fb/Identifier.h"

namespace fb {

// ---------------------------------------------------------------- Table

Table::Table(Connection& connection, Transaction* transaction)
    : Query(connection, transaction)
{
    setRequestLive(true);
}

// The name becomes part of the statement text, so it is checked before anything is stored; a
// refused name leaves the old table in place.
void Table::setTableName(const QString& table)
{
    if (!isPlainIdentifier(table))
        throw Error(QStringLiteral("invalid table name %1").arg(table));
    table_ = table.toUpper();
    setUpdateTable(table_);
    rebuild();
}

void Table::setMasterSource(Query* master, const QString& masterField, const QString& indexField)
{
    if (!indexField.isEmpty() && !isPlainIdentifier(indexField))
        throw Error(QStringLiteral("invalid field name %1").arg(indexField));
    // An empty field drops the where clause. The text is rebuilt first, so that :MASTER_VALUE is
    // already in it when setMaster names that parameter.
    indexField_ = indexField.toUpper();
    rebuild();
    setMaster(master, masterField, QStringLiteral("MASTER_VALUE"));
}

void Table::setOrderBy(const QString& fields)
{
    // Each piece is checked without its " desc": "NAME desc, ID" is tested as NAME and ID. The
    // list is stored as given only after every piece has passed.
    for (const QString& f : fields.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QString t = f.trimmed();
        if (t.endsWith(QLatin1String(" desc"), Qt::CaseInsensitive))
            t.chop(5);
        if (!isPlainIdentifier(t.trimmed()))
            throw Error(QStringLiteral("invalid field name %1").arg(f));
    }
    orderBy_ = fields;
    rebuild();
}

void Table::setExtraColumns(const QString& columns)
{
    extraColumns_ = columns;
    rebuild();
}

// Does nothing until a table is set, so the setters can come in any order. Table T with index
// field PARENT_ID and order NAME gives "select * from T where PARENT_ID = :MASTER_VALUE order by
// NAME".
void Table::rebuild()
{
    if (table_.isEmpty())
        return;
    QString sql = extraColumns_.isEmpty() ? QStringLiteral("select * from ") + table_
                                          : QStringLiteral("select %1.*, %2 from %1").arg(table_, extraColumns_);
    if (!indexField_.isEmpty())
        sql += QStringLiteral(" where ") + indexField_ + QStringLiteral(" = :MASTER_VALUE");
    if (!orderBy_.isEmpty())
        sql += QStringLiteral(" order by ") + orderBy_;
    setSql(sql);
    // The new text goes in first, then the link to the present master is made again with the same
    // field.
    if (Query* m = master()) {
        const QString field = masterField();
        setMaster(m, field, QStringLiteral("MASTER_VALUE"));
    }
}

} // namespace fb
