#pragma once
// The client database fixture of the interchange tests: options written through the main data
// module and committed texts read through a second attachment.
#include "platform/fb/Connection.h"
#include "platform/fb/Statement.h"
#include "velmaro/core/data/testing/ClientDatenbankTest.h"
#include "velmaro/core/data/uDataModuleMain.h"

#include <QString>

namespace interchange_test {

class InterchangeTestBasis : public core_testing::ClientDatenbankTest
{
protected:
    void option(int id, const QString& wert)
    {
        ASSERT_EQ(DataModuleMain->SchreibeOptionsWert(id, wert), 1);
        DataModuleMain->IB_TransactionMain().commit();
    }
    // a committed text of the database (empty without a row or for null)
    QString text(const QString& select) const
    {
        auto c = zweiteVerbindung();
        fb::Statement s(*c);
        s.setSql(select);
        s.execute();
        const QString t = s.hasRow() && !s.fields(0).isNull() ? s.fields(0).asString() : QString();
        c->defaultTransaction().commit();
        return t;
    }
};

} // namespace interchange_test
