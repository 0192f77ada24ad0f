#pragma once
// Operating-system routines of the guardian: tests, starts and stops of the database server
// service, the server process of the tray mode, and the list of client databases.
//
// Service names are those the installation uses ("MorvikDBServer", "MorvikDBGuard"); the
// settings file maps each to what runs on this machine:
//
//   [DatabaseServer]
//   ServiceControl=auto|systemd|direct   ; auto: systemd when the machine runs it
//   [MorvikDBServer]
//   Unit=firebird3.0.service             ; systemd unit
//   Command=/usr/sbin/firebird -p 5143   ; command line for direct supervision (no shell)
//   PidFile=<program folder>MorvikDBServer.pid
//   WorkDir=
//
// "MorvikDBGuard" takes every value it does not set itself from "MorvikDBServer".
//
// Service routines return 0 for success and 246 to 255 for distinct failures; none raises.
#include "platform/winsys/ServiceControl.h"

#include <QString>
#include <sys/types.h>

namespace guardian {

class TGuardianRecord;

inline constexpr const char* DBServerService = "MorvikDBServer";
inline constexpr const char* DBGuardService = "MorvikDBGuard";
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
