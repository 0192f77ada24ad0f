#pragma once
// Operating-system routines of the guardian: tests, starts and stops of the database server
// service, the server process of the tray mode, and the list of client databases.
//
// The service routines are those of platform/winsys/ServerServices.h on the guardian's own
// settings file "Brenlow.ini"; default pid files lie in the program folder.
//
// Service routines return 0 for success and 246 to 255 for distinct failures; none raises.
#include "platform/winsys/ServerServices.h"

#include <QString>
#include <sys/types.h>

namespace guardian {

class TGuardianRecord;

using winsys::DBGuardService;
using winsys::DBServerService;
inline constexpr const char* GuardianServiceName = "MorvikGuardian";
inline constexpr const char* HomeVariable = "BRENLOW_HOME";

// The guardian's program folder (ending with "/"): BRENLOW_HOME when set, else the folder of
// the running program.
QString ProgramFolder();
// The settings file "Brenlow.ini" of the program folder (found without regard to letter case
// when the exact name is missing).
QString SettingsFile();
bool SettingsFileExists();
// One value of the settings file, read anew; empty when missing or on any error.
QString ReadSetting(const QString& section, const QString& key);

// The service settings of this installation.
winsys::ServiceSettings ServiceSettings();
// The service configuration that stands for a service name.
winsys::ServiceConfig ServiceConfigFor(const QString& serviceName);

bool IsWinNT(); // services are always available here

int IsServiceInstalledNT(const QString& serviceName); // 0 yes; 254 cannot be opened; 255 no service manager
int IsServiceRunningNT(const QString& serviceName); // 0 running; 255 not; 253 cannot be opened; 254 no manager
int StartServiceNT(const QString& serviceName); // 0 running; 255 not after the waits; 253; 254
int StopServiceNT(const QString& serviceName); // 0 stopped; 255 not after the waits; 254; 246
bool IsDBServerRunning();

// Tray mode: the server program PathFireBird + NameFireBird, started with the arguments of
// "ArgumentsFireBird" (default "-p 5143") under direct supervision.
int StartService98(); // 0 started; 255 no settings file; 254 path empty; 253 folder missing;
                      // 252 program missing; 251 the program could not be started; 249 error
bool IsServiceRunning98(const QString& executablePath);
pid_t GetProcessID(const QString& executablePathOrName);
void KillProcess(const QString& executablePath);
// The server program of the tray mode (PathFireBird + NameFireBird); empty when not set.
QString TrayServerProgram();

// Fills the ten database-name fields with the sorted "*.GDB" files of "PathDatabase".
void ListDatabases(TGuardianRecord& record);

} // namespace guardian
