#pragma once
// The commands of halvard-shellhost:
//   register <library> | unregister <library>     DllRegisterServer / DllUnregisterServer
//   menu <path>...                               the handlers' items: class id, text, help
//   invoke <clsid> <path>...                     runs the item of that handler
//   properties <path>...                         the property sheet of the selection
//   overlay <path>                               exit 0 when an overlay handler claims it
//   export-desktop --prefix <folder>             the XDG files of the registered plug-ins
// Exit codes: 0 done, 1 refused or failed, 2 wrong command line.
#include "platform/shellext/ShellApi.h"

#include <QStringList>
#include <memory>
#include <string>

class QTextStream;

namespace shellhost {

int RunHost(const QStringList& arguments, QTextStream& out, QTextStream& err);

// The property sheet of the selection (pages of its property-sheet handlers); null with
// the reason when no handler gives a page.
std::unique_ptr<shellext::PropertySheet> BuildPropertySheet(const QStringList& paths, std::string* why);

} // namespace shellhost
