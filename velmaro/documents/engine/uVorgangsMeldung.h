#pragma once
// What the document engine has to tell the user after a failure. The engine shows no boxes
// and sets no cursor: it hands this record back, and the window or the import that called it
// puts it on the screen (with the default cursor, in the box the kind names).
#include <QString>

struct TVorgangsMeldung
{
    enum class Art {
        Fehler, // an error box captioned titel
        Standard, // the program's standard error message (MeldungAnzeigen: the application's caption)
    };
    Art art = Art::Fehler;
    QString titel;
    QString text; // empty: nothing to tell (no failure, or one the user was already told of)

    bool leer() const { return text.isEmpty(); }
};
