#pragma once
// The shared message boxes of the business program: changed data, delete,
// incomplete input, error, hint and yes/no question. Captioned with the
// application name, texts passed through the translation dictionary.
#include "platform/ui/core/TColorNumber.h"

#include <QString>
#include <functional>

class QWidget;

// What the messages and progress windows take from the global settings object and
// the main data module. The start-up fills it once those exist; until then the
// defaults below hold (no main data module, no dictionary, the basic layout).
struct TStatusanzeigeLayout
{
    int Edition = 2; // TFrontend.Edition
    ui::TColor RahmenFarbe = 8080437; // Farbe_FormBorderStyleNone_RahmenFarbe
    ui::TColor FrameHeaderStart = 8080437; // Farbe_BackgroundFrameHeaderStart
    ui::TColor FrameHeaderEnd = 15454411; // Farbe_BackgroundFrameHeaderEnd
    bool ZeigeParvelinLogo = true; // the layout's own-logo switch
};

struct TStandardmeldungenAnbindung
{
    std::function<QString()> AnwendungsName; // TFrontend.Name
    std::function<bool()> DataModuleMainExistiert; // the main data module has been created
    std::function<QString(const QString&)> Uebersetzen; // the dictionary of the main data module
    std::function<TStatusanzeigeLayout()> Layout; // TGlobal.Anwendungslayout and the edition
};

// Installs the connection and returns the one installed before.
TStandardmeldungenAnbindung SetzeStandardmeldungenAnbindung(TStandardmeldungenAnbindung anbindung);

// The application's long name ("Velmaro Business Software" until the start-up sets one).
QString StandardmeldungenAnwendungsname();
// A text through the dictionary; unchanged without main data module or dictionary.
QString Uebersetzen(const QString& text);
// The layout values the progress windows use.
TStatusanzeigeLayout StatusanzeigeLayout();

// Results: 1 OK, 2 cancel, 6 yes, 7 no.
int MeldungDatensatzGeaendert(QWidget* form = nullptr); // yes, no, cancel
int MeldungDatensatzLoeschen(); // yes, no
int MeldungDatensatzUnvollstaendig(const QString& feldname);
int MeldungException(const QString& text, const QString& detail);
int MeldungAnzeigen(const QString& text);
int HinweisAnzeigen(const QString& text);
int FrageAnzeigen_JaNein(const QString& text);

// How an editing window with OK, Cancel and a close box ends. OK saves and Cancel discards;
// the close box asks `frage` (a button of ui::Message: Yes saves, No discards, Cancel keeps
// the window open) when `offen`, and otherwise saves when `ohneFrageSpeichern`. A save that
// fails (`speichern` gives false) keeps the window open too. True when the window may close;
// *gespeichert (when given) tells whether it saved.
bool BearbeitungBeenden(bool ok, bool abgebrochen, bool offen, bool ohneFrageSpeichern,
    const std::function<int()>& frage, const std::function<bool()>& speichern, const std::function<void()>& verwerfen,
    bool* gespeichert = nullptr);
