/*
 * Derives the program's paths from the rtl helpers; the settings path is joined without adding a
 * separator.
 */
#include "velmaro/core/uProgrammPfade.h"

#include "platform/rtl/ProgramFolder.h"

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
