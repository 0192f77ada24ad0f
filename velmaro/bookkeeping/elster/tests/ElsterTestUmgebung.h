#pragma once
// The fixed clock, firm and environment of the ELSTER tests.
#include "velmaro/bookkeeping/elster/uElsterSchnittstelle.h"

#include <QDateTime>
#include <QDir>

namespace elster::test {

inline const QDateTime kJetzt(QDate(2006, 4, 10), QTime(14, 5, 9));

inline TElsterFirma firma()
{
    TElsterFirma f;
    f.NAME1 = QStringLiteral("Müller Bürobedarf GmbH");
    f.NAME2 = QStringLiteral("Inh. Jürgen Müller");
    f.STREET = QStringLiteral("Hauptstraße 12");
    f.ZIPCODE = QStringLiteral("90402");
    f.CITY = QStringLiteral("Nürnberg");
    f.TAXOFFICE = QStringLiteral("9181");
    f.TAXNUMBER = QStringLiteral("181/815/08155");
    return f;
}

// sets the environment for one test and restores it afterwards
struct Umgebung
{
    TElsterUmgebung vorher = ElsterUmgebung();
    bool test = true;
    explicit Umgebung(bool testModus = true)
        : test(testModus)
    {
        TElsterUmgebung& u = ElsterUmgebung();
        u.Uhr = [] { return kJetzt; };
        u.TestModus = [this] { return test; };
        u.Herstellernummer = QStringLiteral("40123");
        u.Herstellertext = QStringLiteral("Velmaro Software");
        u.Programmversion = QStringLiteral("6.00.000");
        u.Anwendungsname = QStringLiteral("Velmaro Warenwirtschaft");
        u.EinstellungsDatei = QDir::tempPath() + QStringLiteral("/elster-test-keine-einstellungen.ini");
        u.TransferErzeugen = nullptr;
        u.TransferEinrichten = nullptr;
        u.AnwendungsnameLesen = nullptr;
    }
    ~Umgebung() { ElsterUmgebung() = vorher; }
};

// the output folder of the tests (made when missing)
inline QString ausgabeOrdner()
{
    QString o = qEnvironmentVariable("VELMARO_TEST_OUTPUT");
    if (o.isEmpty())
        o = QDir::tempPath() + QStringLiteral("/velmaro-test-output/elster");
    QDir().mkpath(o);
    return o;
}

} // namespace elster::test
