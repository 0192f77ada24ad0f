/*
 * Cuts a schema statement into its leading words and asks the system tables whether its effect is
 * already there. AnweisungNachSchema has zerlegen build a Kopf, reads verb, kind and name from the
 * first words and lets Katalog answer yes or no; ALTER TABLE goes on to tabelleAendern. The result
 * is the same statement, an empty string when nothing is left to do, or CREATE turned into CREATE
 * OR ALTER. Forms that are not recognised come back unchanged, so the database itself judges them.
 * The lookups compare names, not definitions: a table of the right name counts as created whatever
 * its columns are.
 */
#include "velmaro/dbadmin/uSchemaAbgleich.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"

#include <initializer_list>
#include <vector>

namespace dbadmin {

namespace {

// a word of the statement's head: a keyword or name (unquoted ones upper-cased), or one
// sign; where it starts in the text
struct Wort
{
    // A quoted name stands here without its quotes and in its own case; a string literal is
    // reduced to a single ' because its content is of no use to the head.
    QString text;
    // Index into the unchanged statement, leading blanks and comments included, so that text can
    // be inserted at the right place later.
    qsizetype beginn = 0;
};

// The words of the statement up to the first "(" or the end, and whether a comma stands
// outside brackets, literals and comments anywhere (then the statement has several
// clauses).
struct Kopf
{
    std::vector<Wort> woerter;
    // Found over the whole text, also behind the "(" where the word list stops: ADD A
    // NUMERIC(10,2), ADD B INTEGER sets it through the second comma, while the one inside the
    // brackets does not count.
    bool mehrereKlauseln = false;
};

// The $ belongs to a name, so RDB$RELATIONS stays one word.
bool namensZeichen(QChar z)
{
    return z.isLetterOrNumber() || z == u'_' || z == u'$';
}

// One pass over the text, in which each branch moves i past what it has read. Comments and quoted
// parts are tested before single signs, so a bracket or comma inside them changes neither klammern
// nor the clause flag. An unclosed comment or quote runs to the end of the text.
Kopf zerlegen(const QString& s)
{
    Kopf k;
    bool kopfZuEnde = false;
    int klammern = 0;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar z = s[i];
        if (z.isSpace()) {
            ++i;
        } else if (z == u'-' && i + 1 < n && s[i + 1] == u'-') {
            const qsizetype e = s.indexOf(u'\n', i);
            i = e < 0 ? n : e + 1;
        } else if (z == u'/' && i + 1 < n && s[i + 1] == u'*') {
            const qsizetype e = s.indexOf(QLatin1String("*/"), i + 2);
            i = e < 0 ? n : e + 2;
        } else if (z == u'\'' || z == u'"') {
            // a literal, or a quoted name in dialect 3
            QString inhalt;
            qsizetype j = i + 1;
            while (j < n) {
                if (s[j] == z) {
                    // A doubled quote stands for one quote inside the text: "A""B" gives the name
                    // A"B.
                    if (j + 1 < n && s[j + 1] == z) {
                        inhalt += z;
                        j += 2;
                        continue;
                    }
                    break;
                }
                inhalt += s[j++];
            }
            if (!kopfZuEnde && z == u'"')
                k.woerter.push_back({ inhalt, i });
            else if (!kopfZuEnde)
                k.woerter.push_back({ QStringLiteral("'"), i });
            // j stands on the closing quote, or on n when there is none; i is then n + 1, which
            // ends the loop as well.
            i = j + 1;
        } else if (namensZeichen(z)) {
            qsizetype j = i;
            while (j < n && namensZeichen(s[j]))
                ++j;
            if (!kopfZuEnde)
                k.woerter.push_back({ s.mid(i, j - i).toUpper(), i });
            i = j;
        } else {
            // The first "(" ends the word list and is not a word itself: CREATE TABLE T (A
            // INTEGER) leaves CREATE, TABLE, T. The scan goes on for the sake of the brackets and
            // commas.
            if (z == u'(') {
                ++klammern;
                kopfZuEnde = true;
            } else if (z == u')') {
                --klammern;
            } else if (z == u',' && klammern == 0) {
                k.mehrereKlauseln = true;
            }
            if (!kopfZuEnde)
                k.woerter.push_back({ QString(z), i });
            ++i;
        }
    }
    return k;
}

// Yes-or-no questions to the system tables. It holds references, so the connection and the
// transaction must outlive it.
class Katalog
{
public:
    Katalog(fb::Connection& c, fb::Transaction& t)
        : c_(c)
        , t_(t)
    {
    }

    // one row of the query with the names as :N0, :N1
    bool gibt(const char* sql, std::initializer_list<QString> namen) const
    {
        fb::Statement q(c_, &t_);
        q.setSql(QString::fromLatin1(sql));
        int i = 0;
        // The order of the list decides the parameter: the first name goes to :N0, the second to
        // :N1. The names travel as parameters, so a quote inside one needs no escaping.
        for (const QString& name : namen)
            q.paramByName(QStringLiteral("N%1").arg(i++)).setString(name);
        q.execute();
        return q.hasRow();
    }

    // an object of the kind named by the statement's keyword (TABLE, INDEX ...); false
    // for a kind that is not looked up
    bool objekt(const QString& art, const QString& name) const
    {
        // Tables and views both have their row in RDB$RELATIONS, so a view answers for a table of
        // that name and the other way round.
        if (art == u"TABLE" || art == u"VIEW")
            return gibt("select 1 from RDB$RELATIONS where RDB$RELATION_NAME = :N0", { name });
        if (art == u"INDEX")
            return gibt("select 1 from RDB$INDICES where RDB$INDEX_NAME = :N0", { name });
        if (art == u"GENERATOR" || art == u"SEQUENCE")
            return gibt("select 1 from RDB$GENERATORS where RDB$GENERATOR_NAME = :N0", { name });
        if (art == u"DOMAIN")
            return gibt("select 1 from RDB$FIELDS where RDB$FIELD_NAME = :N0", { name });
        if (art == u"EXCEPTION")
            return gibt("select 1 from RDB$EXCEPTIONS where RDB$EXCEPTION_NAME = :N0", { name });
        if (art == u"TRIGGER")
            return gibt("select 1 from RDB$TRIGGERS where RDB$TRIGGER_NAME = :N0", { name });
        if (art == u"PROCEDURE")
            return gibt("select 1 from RDB$PROCEDURES where RDB$PROCEDURE_NAME = :N0", { name });
        if (art == u"FUNCTION")
            return gibt("select 1 from RDB$FUNCTIONS where RDB$FUNCTION_NAME = :N0", { name });
        return false;
    }
    bool spalte(const QString& tabelle, const QString& name) const
    {
        return gibt("select 1 from RDB$RELATION_FIELDS where RDB$RELATION_NAME = :N0 and RDB$FIELD_NAME = :N1",
            { tabelle, name });
    }
    // The table is not part of the query: the constraint name counts wherever in the database it
    // is used.
    bool regel(const QString& name) const
    {
        return gibt("select 1 from RDB$RELATION_CONSTRAINTS where RDB$CONSTRAINT_NAME = :N0", { name });
    }
    bool primaerschluessel(const QString& tabelle) const
    {
        return gibt("select 1 from RDB$RELATION_CONSTRAINTS where RDB$RELATION_NAME = :N0 and RDB$CONSTRAINT_TYPE = "
                    "'PRIMARY KEY'",
            { tabelle });
    }

private:
    fb::Connection& c_;
    fb::Transaction& t_;
};

// The comparison is exact; the lists are in capitals because zerlegen upper-cases unquoted words.
bool eines(const QString& wort, std::initializer_list<const char*> liste)
{
    for (const char* w : liste)
        if (wort == QLatin1String(w))
            return true;
    return false;
}

// ALTER TABLE t ADD|DROP|ALTER ...: one clause only
QString tabelleAendern(const Katalog& k, const Kopf& kopf, const QString& sql)
{
    const std::vector<Wort>& w = kopf.woerter;
    // Five words make w[4] readable below. With several clauses one may be done and another not,
    // and the result can only keep or drop the statement as a whole, so it stays as it is.
    if (w.size() < 5 || kopf.mehrereKlauseln)
        return sql;
    const QString& tabelle = w[2].text;
    const QString& klausel = w[3].text;
    size_t i = 4;
    if (klausel == u"ADD") {
        if (w[i].text == u"CONSTRAINT") {
            if (i + 1 >= w.size())
                return sql;
            if (k.regel(w[i + 1].text))
                return {};
            // A primary key under another name also settles the statement, since a table can have
            // just one: ADD CONSTRAINT PK_NEW PRIMARY KEY is dropped when the table already has
            // PK_OLD.
            const bool schluessel = i + 2 < w.size() && w[i + 2].text == u"PRIMARY";
            return schluessel && k.primaerschluessel(tabelle) ? QString() : sql;
        }
        if (w[i].text == u"PRIMARY")
            return k.primaerschluessel(tabelle) ? QString() : sql;
        // Without a constraint name there is nothing to look up.
        if (eines(w[i].text, { "UNIQUE", "FOREIGN", "CHECK" }))
            return sql;
        // COLUMN is optional, so the name is the fifth or the sixth word. The step can move i to
        // the end of the list, hence the size check that follows.
        if (w[i].text == u"COLUMN")
            ++i;
        return i < w.size() && k.spalte(tabelle, w[i].text) ? QString() : sql;
    }
    if (klausel == u"DROP") {
        if (w[i].text == u"CONSTRAINT")
            return i + 1 < w.size() && !k.regel(w[i + 1].text) ? QString() : sql;
        if (w[i].text == u"COLUMN")
            ++i;
        // a column of a table that is not there is the statement's own error
        return i < w.size() && k.objekt(QStringLiteral("TABLE"), tabelle) && !k.spalte(tabelle, w[i].text) ? QString()
                                                                                                           : sql;
    }
    if (klausel == u"ALTER") {
        if (w[i].text == u"COLUMN")
            ++i;
        // a rename that was done: the old name is gone, the new one there
        if (i + 2 < w.size() && w[i + 1].text == u"TO" && !k.spalte(tabelle, w[i].text)
            && k.spalte(tabelle, w[i + 2].text))
            return {};
    }
    return sql;
}

} // namespace

// Runs catalogue queries and nothing else; the statement is handed back for the caller to run, who
// must take an empty result as "skip".
QString AnweisungNachSchema(fb::Connection& c, fb::Transaction& t, const QString& sql)
{
    const Kopf kopf = zerlegen(sql);
    const std::vector<Wort>& w = kopf.woerter;
    if (w.size() < 3)
        return sql;
    const Katalog k(c, t);
    const QString& befehl = w[0].text;
    if (befehl == u"CREATE") {
        size_t i = 1;
        if (w[i].text == u"OR")
            return sql; // CREATE OR ALTER takes care of itself
        // Words between CREATE and the kind are passed over: in CREATE UNIQUE DESC INDEX IX the
        // kind is w[3] and the name w[4].
        while (i < w.size() && eines(w[i].text, { "UNIQUE", "ASC", "ASCENDING", "DESC", "DESCENDING" }))
            ++i;
        if (i + 1 >= w.size())
            return sql;
        const QString& art = w[i].text;
        const QString& name = w[i + 1].text;
        if (eines(art, { "TABLE", "INDEX", "GENERATOR", "SEQUENCE", "DOMAIN", "EXCEPTION" }))
            return k.objekt(art, name) ? QString() : sql;
        // code and views take the statement's definition
        if (eines(art, { "VIEW", "TRIGGER", "PROCEDURE", "FUNCTION" }) && k.objekt(art, name)) {
            // The words go in right behind CREATE, counted in the original text, so a comment in
            // front of it and the whole body stay untouched: CREATE VIEW V becomes CREATE OR ALTER
            // VIEW V.
            const qsizetype ende = w[0].beginn + w[0].text.size();
            return sql.left(ende) + QStringLiteral(" OR ALTER") + sql.mid(ende);
        }
        return sql;
    }
    // The reverse of CREATE: the statement is kept while the object exists and dropped once it is
    // gone.
    if (befehl == u"DROP") {
        const QString& art = w[1].text;
        if (eines(art,
                { "TABLE", "VIEW", "INDEX", "GENERATOR", "SEQUENCE", "DOMAIN", "EXCEPTION", "TRIGGER", "PROCEDURE",
                    "FUNCTION" }))
            return k.objekt(art, w[2].text) ? sql : QString();
        return sql;
    }
    if (befehl == u"ALTER" && w[1].text == u"TABLE")
        return tabelleAendern(k, kopf, sql);
    return sql;
}

} // namespace dbadmin
