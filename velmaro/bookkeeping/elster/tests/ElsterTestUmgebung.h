#pragma once
// The fixed clock, firm and environment of the ELSTER tests.
#include "testing/ProcessOutput.h"
#include "velmaro/bookkeeping/elster/uElsterSchnittstelle.h"
#include "velmaro/bookkeeping/elster/uFO_ElsterSchnittstelleDM.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>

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

// the local stand-in of the receiving office (elster_fake_server.py), one for the whole
// test program; port 0 when it did not start
class FakeServer
{
public:
    FakeServer()
    {
        prozess_.setProgram(QStringLiteral("python3"));
        prozess_.setArguments({ qEnvironmentVariable("VELMARO_ELSTER_FAKE_SERVER") });
        prozess_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        prozess_.start();
        port_ = testing_support::firstLine(prozess_).toInt();
    }
    ~FakeServer()
    {
        prozess_.kill();
        prozess_.waitForFinished(2000);
    }
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;
    int port() const { return port_; }
    QString url(const char* pfad) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(pfad); }

private:
    QProcess prozess_;
    int port_ = 0;
};

inline FakeServer& server()
{
    static FakeServer s;
    return s;
}

// the transfer settings of a test: the endpoint, five seconds, printouts into `ordner`
inline bool EndpunktSchreiben(const QString& url, const QString& ordner)
{
    TElsterEinstellungen e;
    e.Endpunkt = url;
    e.ZeitlimitMs = 5000;
    e.Ausgabeordner = ordner;
    return e.Schreiben(ElsterUmgebung().EinstellungsDatei);
}

// the advance return of March 2006
inline TElsterZeile voranmeldungMaerz2006()
{
    return { { QStringLiteral("TIMESLICE_YEAR"), 2006 }, { QStringLiteral("TIMESLICE_MONTH"), 3 },
        { QStringLiteral("V_86"), 1500.0 }, { QStringLiteral("V_36"), 105.0 }, { QStringLiteral("V_66"), 80.25 },
        { QStringLiteral("V_83"), 24.75 } };
}

} // namespace elster::test
