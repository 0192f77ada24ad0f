/*
 * Extends the core's client database fixture by the purchasing engine's message boxes and the
 * release of its data module, and reads committed movements back through a second connection.
 */
#include "velmaro/purchasing/engine/tests/EinkaufLagerTestDatenbank.h"

#include "platform/fb/Statement.h"
#include "velmaro/documents/lists/uVorgangsBoxen.h"
#include "velmaro/purchasing/engine/uDataModuleEinkaufLager.h"

namespace einkauf_test {

void EinkaufLagerTest::SetUp()
{
    ClientDatenbankTest::SetUp();
    // the engine's messages and questions as the program shows them
    VorgangsBoxenEinsetzen();
}

void EinkaufLagerTest::TearDown()
{
    // Released before the base class takes down the database the module works on.
    DataModuleEinkaufLagerFreigeben();
    ClientDatenbankTest::TearDown();
}

std::map<int, double> EinkaufLagerTest::bewegungen(const QString& where) const
{
    auto c = zweiteVerbindung();
    std::map<int, double> m;
    {
        fb::Cursor q(*c);
        q.setSql(QStringLiteral("select ARTID, AMOUNT from MOV_STOCKMOVEMENTS where ") + where);
        // Several rows of one article add up; the map does not tell how many there were.
        for (q.open(); !q.eof(); q.next())
            m[q.fields(0).asInteger()] += q.fields(1).asDouble();
        q.close();
    }
    c->defaultTransaction().commit();
    return m;
}

int EinkaufLagerTest::zeilen(const QString& tabelle, const QString& where) const
{
    return int(wert(QStringLiteral("select count(*) from ") + tabelle + QStringLiteral(" where ") + where));
}

} // namespace einkauf_test
