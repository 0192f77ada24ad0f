/*
 * Builds the program's file names from the program folder and reads the interface language from
 * the settings file at each call.
 */
#include "velmaro/core/routines/uProgrammPfade.h"

#include "platform/rtl/ProgramFolder.h"
#include "velmaro/core/routines/MyINIRoutines.h"

QString ProgrammOrdner()
{
    return rtl::programFolder();
}

QString ProgrammEinstellungsDatei()
{
    return rtl::programFolder() + rtl::executableName() + QStringLiteral(".ini");
}

QString ProgrammFeatureSwitchDatei()
{
    return rtl::programFile(QStringLiteral("qvint.dll"));
}

int OberflaechenSprachNummer()
{
    const QString sprache
        = ReadINI(ProgrammEinstellungsDatei(), kSystemKonfiguration, QStringLiteral("GUILanguage")).trimmed();
    bool ok = false;
    const int n = sprache.toInt(&ok);
    // Any whole number passes, 0 and negative ones included; "de" or an empty entry gives 1.
    return ok ? n : 1;
}
