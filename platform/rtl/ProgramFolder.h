#pragma once
// The program folder: the folder of the running executable, unless the program's
// environment variable (VELMARO_HOME for the business suite, HALVARD_HOME for the
// disk-imaging program) names another one. Paths end with '/', so that a file of the
// folder is programFolder() + name.
#include <QString>

namespace rtl {

inline constexpr const char* VelmaroHomeVariable = "VELMARO_HOME";
inline constexpr const char* HalvardHomeVariable = "HALVARD_HOME";

// Folder of the running executable (absolute, ending with '/').
QString executableFolder();
// Base name of the running executable without folder ("velmaro").
QString executableName();
// The program folder (absolute, ending with '/'); an unset or empty variable means
// the executable's folder.
QString programFolder(const char* envVariable = VelmaroHomeVariable);
// A file or folder inside the program folder.
QString programFile(const QString& name, const char* envVariable = VelmaroHomeVariable);

} // namespace rtl
