/*
 * Turns a database's system tables into text lines, so that its schema can be compared with a
 * stored one. katalog runs one query per kind of object through katalogZeilen and puts a heading
 * starting with # before each group. katalogUnterschied compares two such lists and reports the
 * differences in both directions. A change to a query's columns or to a heading changes the lines,
 * so the file that goldenKatalogPfad names must change with it.
 */
#pragma once
// The catalogue of a client database as text lines (the golden file of the program's
// schema version holds the same lines).
#include "platform/fb/Connection.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "testing/TempDir.h"

#include <QString>
#include <QStringList>

#include <string>

namespace dbadmin_test {

// every row of the query, its columns joined with '|'
inline QStringList katalogZeilen(fb::Connection& c, const QString& sql)
{
    QStringList l;
    fb::Cursor q(c);
    q.setSql(sql);
    for (q.open(); !q.eof(); q.next()) {
        QStringList z;
        // Null gets a mark of its own to keep it apart from an empty text. Padding blanks are
        // trimmed, so a padded ID and a 0 give ID|0.
        for (int i = 0; i < q.fieldCount(); ++i)
            z << (q.fields(i).isNull() ? QStringLiteral("<null>") : q.fields(i).asString().trimmed());
        l << z.join('|');
    }
    // The cursor is closed before the commit that ends its transaction.
    q.close();
    c.defaultTransaction().commit();
    return l;
}

// tables, columns with types and positions, indexes, generators, triggers, procedures, views
inline QStringList katalog(fb::Connection& c)
{
    QStringList k;
    k << "# tables and views, columns (position, field type, length, scale, sub type, nullability, default)";
    k << katalogZeilen(c,
        "select trim(r.RDB$RELATION_NAME), iif(r.RDB$VIEW_BLR is null, 'T', 'V'), rf.RDB$FIELD_POSITION, "
        "trim(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, f.RDB$FIELD_LENGTH, coalesce(f.RDB$FIELD_SCALE, 0), "
        "coalesce(f.RDB$FIELD_SUB_TYPE, 0), coalesce(f.RDB$CHARACTER_LENGTH, 0), "
        "coalesce(rf.RDB$NULL_FLAG, 0), coalesce(cast(rf.RDB$DEFAULT_SOURCE as varchar(200)), '') "
        "from RDB$RELATIONS r join RDB$RELATION_FIELDS rf on rf.RDB$RELATION_NAME = r.RDB$RELATION_NAME "
        "join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
        "where coalesce(r.RDB$SYSTEM_FLAG, 0) = 0 order by 1, 3, 4");
    k << "# indexes (name, table, unique, fields)";
    // Index names starting with RDB$ are made up by the server and depend on the order of
    // creation, so they are left out; the constraints below describe such keys by table and
    // fields.
    k << katalogZeilen(c,
        "select trim(i.RDB$INDEX_NAME), trim(i.RDB$RELATION_NAME), coalesce(i.RDB$UNIQUE_FLAG, 0), "
        "list(trim(s.RDB$FIELD_NAME), ',') from RDB$INDICES i join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME "
        "= i.RDB$INDEX_NAME where coalesce(i.RDB$SYSTEM_FLAG, 0) = 0 and i.RDB$INDEX_NAME not starting with "
        "'RDB$' group by 1, 2, 3 order by 2, 4, 1");
    k << "# constraints (table, type, index fields)";
    // Constraint names are not listed, only table, type and fields; nullability is already in the
    // column lines.
    k << katalogZeilen(c,
        "select trim(rc.RDB$RELATION_NAME), trim(rc.RDB$CONSTRAINT_TYPE), "
        "(select list(trim(s.RDB$FIELD_NAME), ',') from RDB$INDEX_SEGMENTS s where s.RDB$INDEX_NAME = "
        "rc.RDB$INDEX_NAME) from RDB$RELATION_CONSTRAINTS rc where rc.RDB$CONSTRAINT_TYPE in ('PRIMARY KEY', "
        "'FOREIGN KEY', 'UNIQUE') order by 1, 2, 3");
    k << "# generators";
    k << katalogZeilen(
        c, "select trim(RDB$GENERATOR_NAME) from RDB$GENERATORS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 order by 1");
    k << "# triggers (name, table, type, position, inactive)";
    // Triggers, like the procedures below, are compared by their heads; their source text is not
    // part of the lines.
    k << katalogZeilen(c,
        "select trim(RDB$TRIGGER_NAME), trim(RDB$RELATION_NAME), RDB$TRIGGER_TYPE, RDB$TRIGGER_SEQUENCE, "
        "coalesce(RDB$TRIGGER_INACTIVE, 0) from RDB$TRIGGERS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 order by 1");
    k << "# procedures (name, parameters)";
    k << katalogZeilen(c,
        "select trim(p.RDB$PROCEDURE_NAME), (select list(trim(pp.RDB$PARAMETER_NAME) || ':' || "
        "pp.RDB$PARAMETER_TYPE, ',') from RDB$PROCEDURE_PARAMETERS pp where pp.RDB$PROCEDURE_NAME = "
        "p.RDB$PROCEDURE_NAME) from RDB$PROCEDURES p where coalesce(p.RDB$SYSTEM_FLAG, 0) = 0 order by 1");
    k << "# domains";
    // Domains the server makes for plainly typed columns are named RDB$ too; their types show in
    // the column lines.
    k << katalogZeilen(c,
        "select trim(RDB$FIELD_NAME), RDB$FIELD_TYPE from RDB$FIELDS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 "
        "and RDB$FIELD_NAME not starting with 'RDB$' order by 1");
    return k;
}

inline QString goldenKatalogPfad()
{
    return QString::fromStdString(
        (testing_support::sourceDir() / "velmaro/dbadmin/tests/data/schema_6_00_000.txt").string());
}

// The lines one catalogue lacks and the lines it has more than the other, empty when
// both hold the same lines. The order does not count: rows that the queries sort by equal
// keys come in the order the server stored them.
inline std::string katalogUnterschied(QStringList ist, QStringList soll)
{
    ist.sort();
    soll.sort();
    QStringList fehlt, mehr;
    qsizetype i = 0, j = 0;
    // Walks both sorted lists in step: the smaller line is absent from the other list. With ist
    // holding a, c and soll holding a, b, the two a pair off, b is missing and c is more.
    // Duplicates pair one to one, so a second a in ist alone counts as more.
    while (i < ist.size() || j < soll.size()) {
        if (j >= soll.size() || (i < ist.size() && ist.at(i) < soll.at(j)))
            mehr << ist.at(i++);
        else if (i >= ist.size() || soll.at(j) < ist.at(i))
            fehlt << soll.at(j++);
        else
            ++i, ++j;
    }
    QString text;
    for (const QString& z : fehlt)
        text += "missing: " + z + "\n";
    for (const QString& z : mehr)
        text += "more: " + z + "\n";
    return text.toStdString();
}

} // namespace dbadmin_test
