#pragma once
// The program's own files and its schema version: the program folder, the settings file
// beside the executable and the file of the feature switches. Nothing here needs the
// database or the settings object, so every unit of the core reads them from here.
#include <QString>

// the schema version this program works with (option 17 of a current database)
inline constexpr const char* ProgrammSchemaVersion = "6.00.000";

// the section of the settings file that holds the installation's own settings (paths,
// edition, database user, switches of the workstation)
inline constexpr char kSystemKonfiguration[] = "System Configuration";

// the program folder, ending with '/'
QString ProgrammOrdner();
// the program's settings file: program folder + executable name + ".ini"
QString ProgrammEinstellungsDatei();
// the file of the feature switches: program folder + "qvint.dll"
QString ProgrammFeatureSwitchDatei();
// the number of the interface language ("GUILanguage" of the settings file, 1 where it is
// missing or no number), the SYS_TEXTMODULES.LANGUAGEID of this workstation's texts
int OberflaechenSprachNummer();
