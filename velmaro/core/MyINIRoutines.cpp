/*
 * Passes INI reads and writes straight to rtl::IniFile without caching; the second read form
 * delivers the same result through its reference parameter, replacing what the caller had there.
 */
#include "velmaro/core/MyINIRoutines.h"

#include "platform/rtl/IniFile.h"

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
