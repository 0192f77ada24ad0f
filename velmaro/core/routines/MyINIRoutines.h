#pragma once
// Settings-file access of the business program: one value per call, by the rules of
// the Windows profile-string functions (see platform/rtl/IniFile.h).
#include <QRect>
#include <QString>

// The value of key in section of the file, or the empty text (missing file, section
// or key, or any error). Blanks around the value and one pair of quotes are dropped;
// at most 2047 characters come back.
QString ReadINI(const QString& fileName, const QString& section, const QString& key);
void ReadINI(const QString& fileName, const QString& section, const QString& key, QString& value);

// Writes the value (file and section are created when missing). True when written,
// false on any error, for example a folder that cannot be written. Never throws.
bool WriteINI(const QString& fileName, const QString& section, const QString& key, const QString& value);

// A password the program must read back: sealed by PasswordVerschluesseln, or plain from an
// older set-up; `def` when the key is empty or missing.
QString ReadINIPassword(const QString& fileName, const QString& section, const QString& key, const QString& def);

// A window's placement as the program's windows keep it in their settings file: "Max" with
// the left edge of the frame (an edge left of the screen is written as 0), or "Normal" with
// the position and size of the client area (Left, Top, Height, width).
void FensterPlatzSchreiben(
    const QString& datei, const QString& abschnitt, bool maximiert, int rahmenLinks, const QRect& geometrie);
