#pragma once
// The mail merge over all customers: every customer with its order contact and the two
// computed fields "Adresse komplett" and "Briefanrede" is written as a WordPerfect merge data
// file "Seriendruck Kunden.wpd" in the user's documents folder, which the word processor then
// opens. The merge file writer keeps process-wide state: call from the UI thread only.
#include <QString>

#include <functional>
#include <vector>

// one field of the merge file, in file order
struct TSeriendruckFeld
{
    const char* feld; // the query's field
    const char* beschriftung; // the field name in the merge file
    int breite; // characters of a text; kGanzzahl, kDezimal or kMemo for the others
    static constexpr int kGanzzahl = -1;
    static constexpr int kDezimal = -2; // two decimals
    static constexpr int kMemo = -3;
};
const std::vector<TSeriendruckFeld>& SeriendruckFelder();

// the name of the merge file in the documents folder
inline constexpr const char* kSeriendruckDatei = "Seriendruck Kunden.wpd";

// What the merge asks of the desktop; a test fills its own.
struct TSeriendruckDienste
{
    // the folder the file goes to. Empty: the user's documents folder.
    std::function<QString()> Ordner;
    // true when a program for .wpd files is known. Empty: the desktop is asked.
    std::function<bool()> TextverarbeitungGefunden;
    // opens the file in that program. Empty: the desktop's opener.
    std::function<bool(const QString& datei)> DateiOeffnen;
};
TSeriendruckDienste& SeriendruckDienste();

// Writes the merge file of all customers (ordered by customer number) in a read-only
// transaction on the main connection. The number of customers written; -1 with the reason
// in fehler. ersetzteFelder counts the fields that held characters outside Windows-1252
// (written as "?").
int SeriendruckDateiSchreiben(const QString& datei, int& ersetzteFelder, QString& fehler);

// The menu's mail merge: writes the file and opens it. 1 opened; 0 when no program for the
// file is known (the message says where the file is); -1 after a failure (shown).
int WordSeriendruck();
