/*
 * Turns a service's section of the settings file into a ServiceConfig, and reduces what the
 * ServiceControl built from it reports to small integer codes. Each routine opens its own IniFile
 * and builds its own controller, so no state is shared between calls. The same number means
 * different things in different routines: 254 is an unknown service for the installed test but an
 * unreachable service manager for the running test. A code must therefore be read against the
 * routine that returned it. The tray check reads the same file but only tests paths.
 */
#include "platform/winsys/ServerServices.h"

#include "platform/rtl/IniFile.h"
#include "platform/winsys/Process.h"

#include <QFileInfo>

namespace winsys {

using namespace std::chrono_literals;

ServiceConfig ServiceConfigFor(const ServiceSettings& settings, const QString& serviceName)
{
    rtl::IniFile ini(settings.settingsFile);
    // An empty value counts as unset, so a service cannot blank out an inherited entry: an empty
    // "Unit=" under "MorvikDBGuard" still yields the unit of "MorvikDBServer".
    auto value = [&](const QString& key, const QString& def) {
        QString v = ini.readString(serviceName, key);
        if (v.isEmpty() && serviceName != QLatin1String(DBServerService))
            v = ini.readString(QLatin1String(DBServerService), key);
        return v.isEmpty() ? def : v;
    };

    ServiceConfig c;
    c.name = serviceName.toStdString();
    // The backend comes from the "DatabaseServer" section rather than the service's own, so one
    // setting governs every service name. Case is ignored, and a missing or misspelt word ends as
    // Auto.
    const QString kind = ini.readString(QStringLiteral("DatabaseServer"), QStringLiteral("ServiceControl")).toLower();
    c.backend = kind == QLatin1String("systemd") ? ServiceBackend::Systemd
        : kind == QLatin1String("direct")        ? ServiceBackend::Direct
                                                 : ServiceBackend::Auto;
    // Because of the default the unit is not empty here, so under Auto the choice rests on
    // machineRunsSystemd() alone.
    c.unit = value(QStringLiteral("Unit"), QStringLiteral("firebird3.0.service")).toStdString();
    c.command = splitCommandLine(
        value(QStringLiteral("Command"), QStringLiteral("/usr/sbin/firebird -p 5143")).toStdString());
    c.pidFile
        = value(QStringLiteral("PidFile"), settings.pidFolder + QLatin1String(DBServerService) + QStringLiteral(".pid"))
              .toStdString();
    c.workDir = value(QStringLiteral("WorkDir"), QString()).toStdString();
    return c;
}

namespace {

// The state of a service; Unknown also when asking raised.
ServiceState stateOf(const ServiceSettings& settings, const QString& serviceName)
{
    try {
        return makeServiceControl(ServiceConfigFor(settings, serviceName))->state();
    } catch (...) {
        return ServiceState::Unknown;
    }
}

} // namespace

int IsServiceInstalledNT(const ServiceSettings& settings, const QString& serviceName)
{
    switch (stateOf(settings, serviceName)) {
    case ServiceState::Unknown:
        return 255;
    case ServiceState::NotInstalled:
        return 254;
    // Stopped and both pending states count as installed.
    default:
        return 0;
    }
}

int IsServiceRunningNT(const ServiceSettings& settings, const QString& serviceName)
{
    switch (stateOf(settings, serviceName)) {
    case ServiceState::Unknown:
        return 254;
    case ServiceState::NotInstalled:
        return 253;
    case ServiceState::Running:
        return 0;
    default:
        return 255;
    }
}

int StartServiceNT(const ServiceSettings& settings, const QString& serviceName)
{
    try {
        // without its settings the installation is not set up for starts
        if (!QFileInfo(settings.settingsFile).isFile())
            return 254;
        auto sc = makeServiceControl(ServiceConfigFor(settings, serviceName));
        // Only Stopped and StartPending get past this switch. A service that is already starting
        // goes through start() too, which does the waiting, while one that is stopping is refused
        // at once.
        switch (sc->state()) {
        case ServiceState::Unknown:
            return 254;
        case ServiceState::NotInstalled:
            return 253;
        case ServiceState::Running:
            return 0;
        case ServiceState::StopPending:
            return 255;
        default:
            break;
        }
        return sc->start(6000ms) ? 0 : 255;
    } catch (...) {
        return 255;
    }
}

int StopServiceNT(const ServiceSettings& settings, const QString& serviceName)
{
    try {
        auto sc = makeServiceControl(ServiceConfigFor(settings, serviceName));
        switch (sc->state()) {
        case ServiceState::Unknown:
        case ServiceState::NotInstalled:
            return 254;
        case ServiceState::Stopped:
            return 0;
        // A StopPending service also goes on to stop(), so a stop already under way is waited for.
        default:
            break;
        }
        return sc->stop(5000ms) ? 0 : 255;
    } catch (...) {
        return 246;
    }
}

int TrayServerProgramState(const QString& settingsFile, QString* program)
{
    // The checks run from the settings file inwards to the program, so the code names the first
    // thing that is missing. *program is written only when the result is 0.
    if (!QFileInfo(settingsFile).isFile())
        return 255;
    rtl::IniFile ini(settingsFile);
    QString path = ini.readString(QStringLiteral("DatabaseServer"), QStringLiteral("PathFireBird"));
    const QString name = ini.readString(QStringLiteral("DatabaseServer"), QStringLiteral("NameFireBird"));
    if (path.isEmpty())
        return 254;
    if (!path.endsWith(u'/'))
        path += u'/';
    if (!QFileInfo(path).isDir())
        return 253;
    if (name.isEmpty() || !QFileInfo(path + name).isFile())
        return 252;
    if (program)
        *program = path + name;
    return 0;
}

} // namespace winsys
