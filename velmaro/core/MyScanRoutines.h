#pragma once
// File names of scanned pages.
#include <QString>

struct TScanZiel
{
    QString Datei; // full path the page is written to
    bool NachNameFragen = false; // the save dialog is to confirm or change the name
};

// The file a scanned page goes to. A given name gets ".png" appended unless its extension
// already is that (in any case); an existing file is never overwritten: the first free
// "Neue Scannerdatei (n).png" (n from 2) of its folder is taken instead. Without a name the
// first free "Neue Scannerdatei.png" or numbered name of `ordner` is proposed and the save
// dialog is asked for.
TScanZiel ScanZielDatei(const QString& name, const QString& ordner);
