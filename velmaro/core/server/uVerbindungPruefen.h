#pragma once
// Check and repair of a failing connection to a database server: ping, database service,
// the program's database user, and the choice of another server. Every problem that cannot
// be repaired is shown in a message box ("Verbindungsfehler...").
#include <QString>

#include <chrono>
#include <functional>

class TDataModuleMain;

// The routines the check calls; tests replace members. Filled with the real routines.
struct TVerbindungPruefenDienste
{
    std::function<bool(const QString& server, signed char wait)> PingServer;
    std::function<int(const QString& server, const QString& service)> IsServiceInstalledNT;
    std::function<int(const QString& server, const QString& service)> IsServiceRunningNT;
    std::function<int(const QString& server, const QString& service)> StartServiceNT;
    std::function<int()> IsServiceInstalled98;
    std::function<bool(const QString& executablePath)> IsServiceRunning98;
    std::function<int()> StartService98;
    std::function<int(const QString& server)> AddQvUser;
    // the choice of another server: its name, or empty. Empty slot: no choice.
    std::function<QString()> ServerWaehlen;
    // the pause after a service start
    std::function<void(std::chrono::milliseconds)> Warten;
};
TVerbindungPruefenDienste& VerbindungPruefenDienste();
// Puts the real routines back into every slot but ServerWaehlen.
void VerbindungPruefenDiensteZuruecksetzen();

// True when the connection of the module is connected at the end; on false a message has
// been shown (or the server choice was cancelled).
bool VerbindungPruefen(TDataModuleMain& dm, const QString& server);
