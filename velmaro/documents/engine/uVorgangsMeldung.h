#pragma once
// What the document engine has to tell the user after a failure. The engine shows no boxes
// and sets no cursor: it hands this record back, and the window or the import that called it
// puts it on the screen (with the default cursor, in the box the kind names).
#include <QString>

#include <vector>

struct TVorgangsMeldung
{
    enum class Art {
        Fehler, // an error box captioned titel
        Standard, // the program's standard error message (MeldungAnzeigen: the application's caption)
    };
    Art art = Art::Fehler;
    QString titel;
    QString text; // empty: nothing to tell (no failure, or one the user was already told of)
    // the box shows with the normal cursor, which stays after it (a failure in the middle of
    // work that ran under the hourglass)
    bool normalerCursor = false;

    bool leer() const { return text.isEmpty(); }
};

// A question or hint the engine needs answered in the middle of its work (delete this
// document?, the number range is nearly used up, ...). The engine hands it to the slot
// VorgaengeDienste().Fragen and goes on with the answer; the registration of the document
// windows shows it as a message box with these buttons.
struct TVorgangsFrage
{
    // the box's symbol
    enum class Art { Ohne, Hinweis, Warnung, Fehler, Frage };
    // the answers, with the values of the program's dialog results
    enum Antwort : unsigned { Keine = 0, OK = 1, Abbrechen = 2, Ja = 6, Nein = 7 };

    Art art = Art::Frage;
    QString titel;
    QString text;
    std::vector<Antwort> antworten { OK };
    Antwort vorgabe = Keine; // Keine: OK when offered, else Ja
    Antwort escape = Keine; // Keine: Abbrechen when offered, else Nein, else OK
    // the box shows with the normal cursor, which stays after it (a hint after long work
    // that ran under the hourglass)
    bool normalerCursor = false;
    // the program's standard box of the kind (Fehler: MeldungAnzeigen, Hinweis: HinweisAnzeigen,
    // Frage: FrageAnzeigen_JaNein): the application's caption and the text through the
    // dictionary; titel is not used, and antworten must name the standard box's buttons (OK,
    // for Frage Ja and Nein), whose escape answers in a program without windows
    bool standard = false;
};
