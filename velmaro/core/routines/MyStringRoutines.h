#pragma once
// String routines of the business program. Positions count from 1; a character is
// one character of the text (one byte of the Windows code page in the stored files).
// Delimiters are texts, but only a one-character text can match: a longer or empty
// delimiter is never found.
#include <QChar>
#include <QString>

QString MyLeftS(const QString& text, int count);
QString MyRightS(const QString& text, int count);
// The characters at positions start + 1 to start + count (start counts the characters skipped).
QString MyMidS(const QString& text, int start, int count);
// The text before the first delimiter; no delimiter: the whole text.
QString MyLeftUntilS(const QString& text, const QString& delimiter);
// The text after the last delimiter; no delimiter: the whole text.
QString MyRightUntilS(const QString& text, const QString& delimiter);
// The text after the first delimiter; no delimiter: the empty text.
QString MyRightFromS(const QString& text, const QString& delimiter);
QString MySubstS(const QString& text, QChar oldChar, QChar newChar);
QString MyCleanS(const QString& text, QChar removed);

// A whole number written in the text (spaces around it allowed): true and the number in
// wert; false and wert unchanged for anything else.
bool alsInt(const QString& text, int& wert);
// the number of the text, or fallback when the text holds none
int intOder(const QString& text, int fallback);

// Reversible protection of a secret the program must read back (the password of the
// automatic login, the SMS gateway password): encrypted under the installation's key
// in the program folder (see platform/rtl/SecretStore.h), as Base64 text. The empty
// text stays empty. PasswordEntschluesseln throws rtl::SecretError for text that is
// not Base64 or was not made by PasswordVerschluesseln of this installation.
QString PasswordVerschluesseln(const QString& plain);
QString PasswordEntschluesseln(const QString& scrambled);
// The same with the key kept in another folder.
QString PasswordVerschluesseln(const QString& plain, const QString& keyFolder);
QString PasswordEntschluesseln(const QString& scrambled, const QString& keyFolder);
