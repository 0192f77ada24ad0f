#pragma once
// Opening files and web addresses with the program the desktop associates with them
// (xdg-open, started with an argument list and not waited for).
#include <QString>

namespace desktop {

// Hands the file to the desktop's opener. False when the file does not exist or the opener
// cannot be started.
bool openFile(const QString& path);

// Hands a web, mail or telephone address ("http://", "https://", "mailto:", "tel:") to the
// desktop's opener;
// any other kind of address is refused. False when refused or the opener cannot be started.
bool openUrl(const QString& url);

// True when the desktop names a program for files of this kind (the MIME type of the file
// name's suffix, asked with "xdg-mime query default"). False without xdg-mime.
bool hasApplicationFor(const QString& fileName);

// The opener program ("xdg-open" found on the search path); a test names its own.
void setOpener(const QString& program);
QString opener();

} // namespace desktop
