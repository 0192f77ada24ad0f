/*
 * Reads and writes single settings through rtl::IniFile and builds two larger operations on these
 * calls: storing a window's placement and reading a password. No file stays open and nothing is
 * cached here, so each call names file, section and key again.
 */
#include "velmaro/core/routines/MyINIRoutines.h"

#include "platform/rtl/IniFile.h"
#include "velmaro/core/routines/MyStringRoutines.h"

#include <exception>

QString ReadINI(const QString& fileName, const QString& section, const QString& key)
{
    return rtl::IniFile::read(fileName, section, key);
}

void ReadINI(const QString& fileName, const QString& section, const QString& key, QString& value)
{
    value = rtl::IniFile::read(fileName, section, key);
}

bool WriteINI(const QString& fileName, const QString& section, const QString& key, const QString& value)
{
    return rtl::IniFile::write(fileName, section, key, value);
}

void FensterPlatzSchreiben(
    const QString& datei, const QString& abschnitt, bool maximiert, int rahmenLinks, const QRect& geometrie)
{
    if (maximiert) {
        WriteINI(datei, abschnitt, QStringLiteral("WindowState"), QStringLiteral("Max"));
        WriteINI(datei, abschnitt, QStringLiteral("Left"),
            rahmenLinks < 0 ? QStringLiteral("0") : QString::number(rahmenLinks));
        // Top, Height and width are not written for a maximised window, so a reader must not count
        // on them after "Max".
        return;
    }
    WriteINI(datei, abschnitt, QStringLiteral("WindowState"), QStringLiteral("Normal"));
    WriteINI(datei, abschnitt, QStringLiteral("Left"), QString::number(geometrie.x()));
    WriteINI(datei, abschnitt, QStringLiteral("Top"), QString::number(geometrie.y()));
    WriteINI(datei, abschnitt, QStringLiteral("Height"), QString::number(geometrie.height()));
    WriteINI(datei, abschnitt, QStringLiteral("width"), QString::number(geometrie.width()));
}

QString ReadINIPassword(const QString& fileName, const QString& section, const QString& key, const QString& def)
{
    const QString v = ReadINI(fileName, section, key);
    // This test has to come before the decoding: PasswordEntschluesseln turns an empty text into
    // an empty text without an error, and def would never be used.
    if (v.isEmpty())
        return def;
    // Nothing in the file marks a value as sealed or plain; a failed opening is what tells them
    // apart.
    try {
        return PasswordEntschluesseln(v);
    } catch (const std::exception&) {
        // a password written in plain text by an older set-up
        return v;
    }
}
