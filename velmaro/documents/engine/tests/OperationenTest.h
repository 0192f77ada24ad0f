#pragma once
// The fixture of the operation tests: the engine's services, which the tests replace by
// fakes, are saved before and restored after each test; rows and counts are read committed
// or inside the engine's document transaction.
#include "velmaro/documents/engine/testing/KopfTest.h"

#include "platform/fb/Statement.h"
#include "velmaro/documents/engine/uVorgaengeDienste.h"

#include <QStringList>

#include <initializer_list>

namespace vorgang_test {

class OperationenTest : public KopfTest
{
protected:
    void SetUp() override
    {
        KopfTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        vorher_ = VorgaengeDienste();
    }
    void TearDown() override
    {
        VorgaengeDienste() = vorher_;
        KopfTest::TearDown();
    }

    int anzahl(const QString& tabelle, const QString& bedingung = QStringLiteral("1 = 1")) const
    {
        return zahl(QStringLiteral("select count(*) from %1 where %2").arg(tabelle, bedingung));
    }
    // a count inside the engine's document transaction (what the open editor sees)
    int offen(const QString& select)
    {
        fb::Statement s(engine().Verbindung(), &engine().IB_TransactionVorgang);
        s.setSql(select);
        s.execute();
        return s.hasRow() && !s.fields(0).isNull() ? s.fields(0).asInteger() : -1;
    }
    // the first column of every committed row of each select, in order
    QStringList zeilen(std::initializer_list<const char*> selects) const
    {
        QStringList z;
        for (const char* sql : selects) {
            fb::Cursor q(leser());
            q.setSql(QString::fromLatin1(sql));
            for (q.open(); !q.eof(); q.next())
                z << q.fields(0).asString();
            q.close();
            leser().defaultTransaction().commit();
        }
        return z;
    }

private:
    TVorgaengeDienste vorher_;
};

} // namespace vorgang_test
