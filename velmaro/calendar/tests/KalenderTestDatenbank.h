#pragma once
// The client database with two employees (901 the user of the tests, 902 another one),
// stores on the main connection and rows read back through a second attachment.
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "testing/TestEnv.h"
#include "velmaro/calendar/uKalenderEintrag.h"
#include "velmaro/core/data/testing/ClientDatenbankTest.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"

#include <functional>

namespace kalender_test {

using calendar::CalendarStore;
using calendar::Entry;

// the folder the calendar tests leave their files in (screenshots, exported calendars)
inline QString ausgabe()
{
    return QString::fromStdString(testing_support::TestOutputDir("calendar"));
}

inline QDateTime zeit(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

inline Entry termin(const char* beginn, const char* ende)
{
    Entry e;
    e.begin = zeit(beginn);
    e.end = zeit(ende);
    e.label = QStringLiteral("Besprechung");
    return e;
}

class KalenderTest : public core_testing::ClientDatenbankTest
{
protected:
    void SetUp() override
    {
        ClientDatenbankTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        AktuelleBenutzerID = 901;
        sql(QStringLiteral("insert into BAS_EMPLOYEES (ID, NAME1) values (901, 'Eigner');"
                           "insert into BAS_EMPLOYEES (ID, NAME1) values (902, 'Andere');"));
    }

    // the customer 9701 "Kunde Eins" and the supplier 9702 "Lieferant Zwei"; an entry of
    // user 901 linked to that customer, not stored yet
    Entry kundenTermin()
    {
        sql(QStringLiteral("insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (9701, 99701, 'Kunde Eins');"
                           "insert into BAS_SUPPLIER (ID, NAME1) values (9702, 'Lieferant Zwei');"));
        Entry e = termin("2026-12-14T10:00:00", "2026-12-14T11:00:00");
        e.emplId = 901;
        e.custId = 9701;
        return e;
    }

    // runs f on a store of user 901 and commits
    void schreiben(const std::function<void(CalendarStore&)>& f, int benutzer = 901)
    {
        fb::Transaction t(DataModuleMain->IB_ConnectionMain);
        t.start();
        CalendarStore store(DataModuleMain->IB_ConnectionMain, t, benutzer, false);
        f(store);
        t.commit();
    }

    std::vector<Entry> lesen(const QDateTime& von, const QDateTime& bis, int benutzer = 901)
    {
        fb::Transaction t(DataModuleMain->IB_ConnectionMain);
        t.start();
        CalendarStore store(DataModuleMain->IB_ConnectionMain, t, benutzer, false);
        auto out = store.load(von, bis);
        t.commit();
        return out;
    }

    // one value of the committed row, read through a second attachment
    QVariant spalte(int id, const QString& name) const
    {
        auto c = zweiteVerbindung();
        fb::Statement s(*c);
        s.setSql(QStringLiteral("select ") + name + QStringLiteral(" from MOV_CALENDARITEMS where ID = :ID"));
        s.paramByName(QStringLiteral("ID")).setInteger(id);
        s.execute();
        const QVariant v = s.hasRow() ? s.fields(0).value() : QVariant();
        c->defaultTransaction().commit();
        return v;
    }
};

} // namespace kalender_test
