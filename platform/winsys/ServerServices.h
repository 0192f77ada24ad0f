#pragma once
// The database server's services as an installation configures them, and the routines that
// test, start and stop them with small result codes. The guardian and the business program
// both use these routines on the guardian's settings file:
//
//   [DatabaseServer]
//   ServiceControl=auto|systemd|direct   ; auto: systemd when the machine runs it
//   [MorvikDBServer]
//   Unit=firebird3.0.service             ; systemd unit
//   Command=/usr/sbin/firebird -p 5143   ; command line for direct supervision (no shell)
//   PidFile=<pid folder>MorvikDBServer.pid
//   WorkDir=
//
// Every other service takes each value it does not set itself from "MorvikDBServer".
// None of the routines raises.
#include "platform/winsys/ServiceControl.h"

#include <QString>

namespace winsys {

inline constexpr const char* DBServerService = "MorvikDBServer";
inline constexpr const char* DBGuardService = "MorvikDBGuard";

// Where an installation keeps its service settings.
struct ServiceSettings
{
    QString settingsFile; // the guardian's "Brenlow.ini"
    QString pidFolder; // folder of the default pid files, ending with "/"
};

// The service configuration that stands for a service name.
ServiceConfig ServiceConfigFor(const ServiceSettings& settings, const QString& serviceName);

// 0 installed; 254 the service is unknown; 255 the service manager cannot be asked.
int IsServiceInstalledNT(const ServiceSettings& settings, const QString& serviceName);
// 0 running; 255 in any other state; 253 the service is unknown; 254 no service manager.
int IsServiceRunningNT(const ServiceSettings& settings, const QString& serviceName);
// 0 running (already or after the start); 255 not after the waits; 253 unknown service;
// 254 no service manager or no settings file.
int StartServiceNT(const ServiceSettings& settings, const QString& serviceName);
// 0 stopped; 255 still running after the waits; 254 unknown service or no manager; 246 error.
int StopServiceNT(const ServiceSettings& settings, const QString& serviceName);

// The tray-mode server program "PathFireBird" + "NameFireBird" of section "DatabaseServer":
// 0 it exists (its path in *program); 255 no settings file; 254 "PathFireBird" empty;
// 253 that folder missing; 252 the program missing.
int TrayServerProgramState(const QString& settingsFile, QString* program = nullptr);

} // namespace winsys
