#pragma once
// Whether the database server can be reached and used before the program connects: ping,
// port test, the database services of this machine, the tray-mode guardian, and the program's
// own database user on a server. The routines show no message: they return a code and the
// caller words the failure.
//
// A server is named by a text: a machine name or address, optionally followed by "/" and a
// port ("server/5143"); routines that need a machine use the text before the first "/".
#include "platform/fb/Error.h"
#include "platform/registry/Registry.h"
#include "platform/winsys/ServerServices.h"

#include <QString>
#include <sys/types.h>

// The guardian's settings file "DB-Server/bin/Brenlow.ini" below the program folder.
QString GuardianEinstellungsDatei();
// The service settings of that file (default pid files in its folder).
winsys::ServiceSettings GuardianDienstEinstellungen();

// The machine of a server text (before the first "/").
QString ServerRechner(const QString& server);
// True when the server text names this machine (empty, "127.0.0.1", "::1", "localhost", its own name).
bool IstLokalerServer(const QString& server);

// True when the host answered one echo request within `wait` seconds (0 or less: 5);
// an empty server text gives false at once.
bool PingServer(const QString& server, signed char wait = 5);
// True when a TCP connection to the port of the machine could be opened ("127.0.0.1" when empty).
bool IsPortOpen(const QString& server, quint16 port);

// Services of this machine (empty server text). Another machine's database service is asked
// through its guardian on "GuardianPort" of section "Database Server" (default 12567):
// "?SERVICE" for the installation, "?START" for a start; its running state is not asked (255).
// 0 installed; 254 the service is unknown; 255 no service manager.
int IsServiceInstalledNT(const QString& server, const QString& serviceName);
// 0 running; 255 any other state; 253 unknown service; 254 no service manager.
int IsServiceRunningNT(const QString& server, const QString& serviceName);
// 0 running (already or after the start); 255 not after the wait; 253 unknown service; 254 no manager.
int StartServiceNT(const QString& server, const QString& serviceName);

// 0 the server program of "PathFireBird" + "NameFireBird" exists; 255 no Brenlow.ini;
// 254 "PathFireBird" empty; 253 that folder missing; 252 the program missing; 251 error.
int IsServiceInstalled98();
// True when a process of that program runs.
bool IsServiceRunning98(const QString& executablePath);
// Starts the guardian "DB-Server/bin/brenlow" in tray mode ("A"), then waits two seconds.
// 0 started; 255 no Brenlow.ini; 253 the folder missing; 252 the program missing;
// 251 it could not be started; 249 error.
int StartService98();
// The id of a process running that program (path or name, letter case ignored); 0 when none.
pid_t GetProcessID(const QString& executablePathOrName);

// The registry root of a name: "HKCU", "HKCR", "HKU", "HKCC" (letter case ignored); any other
// name the local machine.
registry::HKEY StrToHKEY(const QString& name);
// True when the key exists below the root (it is opened, never created); false for an empty path.
bool DoesKeyExists(registry::HKEY root, const QString& pfad);

// Creates the program's database user (DatenbankBenutzer/DatenbankKennwort) on the server as
// the administrator "SYSDBA" ("127.0.0.1" when empty; port 5143 of this machine when none is given). 0 created or there
// already; 253 the administrator login is refused; 254 the administrator may not add users; 255 the server's service
// manager cannot be reached (or any other failure).
int AddQvUser(const QString& server);
// The result of AddQvUser for an error of the server's user administration.
int AddQvUserErgebnis(const fb::Error& e);
