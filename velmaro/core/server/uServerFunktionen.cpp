/*
 * Answers service questions about a database server by where it stands. IstLokalerServer decides:
 * this machine is asked through the winsys routines, another one, for installation and start,
 * through guardianFragen, which exchanges one record with its guardian over TCP. Server texts are
 * cut to the machine name by ServerRechner first, so a port in the text does not change the route.
 * The tray-mode routines and the registry helpers take no server. Failures come back as numbers
 * whose meaning differs between routines, so a code must be read against the routine that gave it.
 */
#include "velmaro/core/server/uServerFunktionen.h"

#include "guardian/protocol/uGuardianRecord.h"
#include "platform/fb/Error.h"
#include "platform/fb/ServerFacts.h"
#include "platform/fb/Services.h"
#include "platform/net/Reachability.h"
#include "platform/rtl/IniFile.h"
#include "platform/winsys/Process.h"
#include "platform/winsys/ProcessTable.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/MyStringRoutines.h"
#include "velmaro/core/routines/uProgrammPfade.h"

#include <QFileInfo>
#include <QHostInfo>
#include <QTcpSocket>

#include <thread>

namespace {

constexpr const char* GuardianOrdner = "DB-Server/bin/";
constexpr const char* GuardianProgramm = "brenlow";

constexpr int GuardianVerbindenMs = 3000;
constexpr int GuardianAntwortMs = 15000; // a start waits for the service up to six seconds there
// Lets the callers tell a guardian that did not answer from one that answered with a flag other
// than 1; they turn the two cases into different codes.
constexpr int KeineAntwort = -1;

// Sends one request to the guardian of another machine; its result flag, or KeineAntwort.
int guardianFragen(const QString& server, const char* befehl)
{
    const int port
        = ReadINI(TPfade::EinstellungsDatei(), QStringLiteral("Database Server"), QStringLiteral("GuardianPort"))
              .toInt();
    const QString rechner = ServerRechner(server);
    if (!net::isPlainHostName(rechner))
        return KeineAntwort;
    QTcpSocket s;
    // A missing or unreadable GuardianPort gives 0 from toInt, and a value such as 70000 lies
    // outside the port range. Both fall back to kStandardPort before the cast to quint16, which
    // would cut 70000 to 4464.
    s.connectToHost(rechner, quint16(port > 0 && port <= 65535 ? port : guardian::kStandardPort));
    if (!s.waitForConnected(GuardianVerbindenMs))
        return KeineAntwort;
    guardian::TGuardianRecord anfrage;
    anfrage.setText(guardian::TGuardianRecord::Command, QString::fromLatin1(befehl));
    s.write(anfrage.toBytes());
    QByteArray antwort;
    // The answer has a fixed size, but TCP may deliver it in pieces, so the loop gathers until the
    // record is full. Bytes already buffered are taken before waiting, and each read asks only for
    // the rest, so antwort never grows beyond one record. The 15 seconds apply to each wait, not
    // to the whole answer.
    while (antwort.size() < qsizetype(guardian::TGuardianRecord::Size)) {
        if (!s.bytesAvailable() && !s.waitForReadyRead(GuardianAntwortMs))
            return KeineAntwort;
        antwort += s.read(qsizetype(guardian::TGuardianRecord::Size) - antwort.size());
    }
    return guardian::TGuardianRecord::fromBytes(antwort).resultFlag();
}

QString guardianOrdner()
{
    return ProgrammOrdner() + QLatin1String(GuardianOrdner);
}

} // namespace

QString GuardianEinstellungsDatei()
{
    return guardianOrdner() + QStringLiteral("Brenlow.ini");
}

winsys::ServiceSettings GuardianDienstEinstellungen()
{
    return { GuardianEinstellungsDatei(), guardianOrdner() };
}

QString ServerRechner(const QString& server)
{
    return MyLeftUntilS(server, QStringLiteral("/")).trimmed();
}

bool IstLokalerServer(const QString& server)
{
    const QString rechner = ServerRechner(server);
    // Empty also covers a text that begins with the slash, such as "/5143". An address of this
    // computer other than the two loopback ones does not count as local and goes the way of
    // another machine.
    return rechner.isEmpty() || rechner == QLatin1String("127.0.0.1") || rechner == QLatin1String("::1")
        || rechner.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || rechner.compare(QHostInfo::localHostName(), Qt::CaseInsensitive) == 0;
}

bool PingServer(const QString& server, signed char wait)
{
    if (server.isEmpty())
        return false;
    const int sekunden = wait <= 0 ? 5 : wait;
    try {
        return net::ping(ServerRechner(server), std::chrono::seconds(sekunden));
    } catch (...) {
        // a failed ping only means "no answer"
        return false;
    }
}

bool IsPortOpen(const QString& server, quint16 port)
{
    try {
        return net::isPortOpen(ServerRechner(server), port);
    } catch (...) {
        // a failed test only means "not open"
        return false;
    }
}

int IsServiceInstalledNT(const QString& server, const QString& serviceName)
{
    if (!IstLokalerServer(server)) {
        const int r = guardianFragen(server, "?SERVICE");
        // The service name is not part of the request. No answer becomes 255, flag 1 becomes 0,
        // and any other flag 254.
        return r == KeineAntwort ? 255 : r == 1 ? 0 : 254;
    }
    return winsys::IsServiceInstalledNT(GuardianDienstEinstellungen(), serviceName);
}

int IsServiceRunningNT(const QString& server, const QString& serviceName)
{
    // For another machine 255 means "not known", not "stopped". dienstPruefen answers it with a
    // start request, so there the start is the real test.
    if (!IstLokalerServer(server))
        return 255;
    return winsys::IsServiceRunningNT(GuardianDienstEinstellungen(), serviceName);
}

int StartServiceNT(const QString& server, const QString& serviceName)
{
    if (!IstLokalerServer(server)) {
        const int r = guardianFragen(server, "?START");
        // Here no answer is 254 and a refused start 255, the other way round than in
        // IsServiceInstalledNT.
        return r == KeineAntwort ? 254 : r == 1 ? 0 : 255;
    }
    return winsys::StartServiceNT(GuardianDienstEinstellungen(), serviceName);
}

int IsServiceInstalled98()
{
    try {
        return winsys::TrayServerProgramState(GuardianEinstellungsDatei());
    } catch (...) {
        return 251;
    }
}

pid_t GetProcessID(const QString& executablePathOrName)
{
    return winsys::findProcessId(executablePathOrName.toStdString());
}

bool IsServiceRunning98(const QString& executablePath)
{
    // a server process has no window here: a live process of that program is enough
    return GetProcessID(executablePath) != 0;
}

int StartService98()
{
    try {
        // The checks go from the settings file over the folder to the program, so the code names
        // the first thing that is missing.
        if (!QFileInfo(GuardianEinstellungsDatei()).isFile())
            return 255;
        if (!QFileInfo(guardianOrdner()).isDir())
            return 253;
        const QString programm = guardianOrdner() + QLatin1String(GuardianProgramm);
        if (!QFileInfo(programm).isFile())
            return 252;
        if (winsys::spawnDetached({ programm.toStdString(), "A" }, guardianOrdner().toStdString()) < 0)
            return 251;
        std::this_thread::sleep_for(std::chrono::seconds(2));
        return 0;
    } catch (...) {
        return 249;
    }
}

// A name that is already taken counts as success, so AddQvUser can be repeated on a server that
// has the user; the existing entry stays as it is.
int AddQvUserErgebnis(const fb::Error& e)
{
    if (e.hasCode(fb::isc::login))
        return 253;
    // the user administration reports below fb::isc::add_record_error: a taken name, no right
    if (e.hasCode(fb::isc::unique_key_violation))
        return 0;
    if (e.hasCode(fb::isc::no_priv))
        return 254;
    return 255;
}

int AddQvUser(const QString& server)
{
    // this machine's server listens on the program's port, like every other
    QString ziel = server.isEmpty() ? QStringLiteral("127.0.0.1") : server;
    // Only a local text without a port is completed: "localhost" gets the port, "localhost/5143"
    // and "server01" stay as they are.
    if (IstLokalerServer(ziel) && !ziel.contains(u'/'))
        ziel = fb::WithServerPort(ziel);
    try {
        fb::Services dienst;
        dienst.setServer(ziel);
        dienst.setUserName(QLatin1String(fb::kAdministrator));
        dienst.setPassword(AdministratorKennwort());
        fb::UserData benutzer;
        benutzer.name = DatenbankBenutzer();
        benutzer.password = DatenbankKennwort();
        benutzer.firstName = QStringLiteral("Morvik Software");
        benutzer.middleName = QStringLiteral("Parvelin");
        benutzer.lastName = QStringLiteral("NICHT AENDERN!");
        dienst.addUser(benutzer);
        return 0;
    } catch (const fb::Error& e) {
        return AddQvUserErgebnis(e);
    } catch (...) {
        return 255;
    }
}

registry::HKEY StrToHKEY(const QString& name)
{
    const QString n = name.toUpper();
    if (n == QLatin1String("HKCU"))
        return registry::HKEY_CURRENT_USER;
    if (n == QLatin1String("HKCR"))
        return registry::HKEY_CLASSES_ROOT;
    if (n == QLatin1String("HKU"))
        return registry::HKEY_USERS;
    if (n == QLatin1String("HKCC"))
        return registry::HKEY_CURRENT_CONFIG;
    return registry::HKEY_LOCAL_MACHINE;
}

bool DoesKeyExists(registry::HKEY root, const QString& pfad)
{
    if (pfad.isEmpty())
        return false;
    registry::HKEY k = nullptr;
    // RegOpenKeyExW receives a pointer into p, so the converted text must live until the call is
    // over.
    const std::u16string p = pfad.toStdU16String();
    if (registry::RegOpenKeyExW(root, p.c_str(), 0, registry::KEY_READ, &k) != registry::ERROR_SUCCESS)
        return false;
    registry::RegCloseKey(k);
    return true;
}
