#pragma once
// The client database of the export tests with sample customers (one without order contact,
// one with a name holding a double quote and a semicolon), the folder the tests keep their
// files in, and a runner for the outside readers.
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/interchange/tests/InterchangeTestBasis.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace export_test {

class ExportTestBasis : public interchange_test::InterchangeTestBasis
{
protected:
    void SetUp() override
    {
        InterchangeTestBasis::SetUp();
        if (IsSkipped())
            return;
        Global->Pfade->HoleDaten();
        sql(QString::fromUtf8(
            "delete from BAS_CUSTOMERS where ID > 0;"
            "insert into BAS_CUSTOMERS_CONTACTS (ID, CUSTID, CONTADDR, CONTTITLE, CONTNAME1, CONTNAME2, CONTPOS,"
            " PHONE1, EMAIL) values (8001, 9001, 'Frau', 'Dr.', 'Schmidt', 'Anna', 'Einkauf', '0221 4711',"
            " 'a.schmidt@example.com');"
            "insert into BAS_CUSTOMERS (ID, CUSTNO, CUSTKIND, ADDRESS, TITLE, NAME1, NAME2, STREET, COUNTRY, ZIPCODE,"
            " CITY, PHONE1, EMAIL, DEBITORNO, DISCOUNT, NOTES, INDIVIDUAL1, CONTACTIDORD) values (9001, 1001, 1,"
            " 'Herr', NULL, 'Müller', 'Hans', 'Lindenweg 3', 'D', '50667', 'Köln', '0221 1234', 'mueller@example.com',"
            " '10001', 2.5, 'Stammkunde seit 2019', 'Gold', 8001);"
            "insert into BAS_CUSTOMERS (ID, CUSTNO, CUSTKIND, ADDRESS, NAME1, NAME2, STREET, COUNTRY, ZIPCODE, CITY,"
            " DEBITORNO, DISCOUNT) values (9002, 1002, 0, 'Firma', 'Meier \"Bau\"; GmbH', NULL, 'Hafenstraße 12', 'D',"
            " '53111', 'Bonn', '10002', 0);"
            "insert into BAS_CUSTOMERS (ID, CUSTNO, CUSTKIND, ADDRESS, NAME1, NAME2, STREET, COUNTRY, ZIPCODE, CITY)"
            " values (9003, 1003, 1, 'Frau', 'Becker', 'Ilse', 'Am Markt 1', 'D', '04109', 'Leipzig');"));
        ausgabe_ = qEnvironmentVariable("VELMARO_TEST_OUTPUT");
        QDir().mkpath(ausgabe_);
    }

    // a file kept for a person to look at
    QString ausgabe(const QString& name) const { return QDir(ausgabe_).filePath(name); }

    // runs an outside program; its standard output (empty when it cannot be started)
    static QByteArray lauf(const QString& programm, const QStringList& argumente, int* status = nullptr)
    {
        QProcess p;
        p.start(programm, argumente);
        if (!p.waitForFinished(30000)) {
            if (status)
                *status = -1;
            return {};
        }
        if (status)
            *status = p.exitCode();
        return p.readAllStandardOutput();
    }

    QString ausgabe_;
};

} // namespace export_test
