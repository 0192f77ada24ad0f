#pragma once
// What the master-data editors share: the change stamp of a row, the refusal of a save with
// a message, the deletion of a row together with the resets of its references in one
// transaction, the alternating row colours of their grids and the footer.
#include "platform/ui/core/Message.h"
#include "velmaro/core/routines/uProgrammPfade.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

class QEvent;
class QLabel;
class QLineEdit;
class QWidget;
namespace fb {
class Query;
class Transaction;
}
namespace ui {
class DataSource;
class DialogBase;
class GridView;
}

// Thrown by a before-post handler to refuse the save; the row stays in edit. The request is
// the message box the editor shows (a grid that posts on a row change shows its text).
class TSpeichernAbgelehnt : public std::runtime_error
{
public:
    explicit TSpeichernAbgelehnt(ui::MessageRequest meldung)
        : std::runtime_error(meldung.text.toStdString())
        , Meldung(std::move(meldung))
    {
    }
    ui::MessageRequest Meldung;
};

// LOCATION, EDITUSER and EDITDATE of the row being saved
void AenderungsStempelSetzen(fb::Query& q);

// Posts a row still being edited; a refused save shows its message and gives false, as does
// a database error (shown with the database's message). A lost connection to the server asks
// whether to connect again and posts once more where it is back (BeiVerbindungsverlustWiederholen).
bool ZeileSpeichern(fb::Query& q);

// A yes/no question with the question icon
bool FrageJaNein(const QString& caption, const QString& text);
// how an editor closes: after OK speichern(true) decides whether it closes; after Abbrechen,
// Escape or the window's close button the changes the editor's watch knows decide
// (ui::closeChoice): nothing changed drops without a question, else Yes stores through
// speichern(false), No drops, Cancel keeps the dialog open. A save that fails because the
// connection to the server is lost asks whether to connect again and runs once more where it
// is back (BeiVerbindungsverlustWiederholen); "Nein" keeps the dialog open.
void SchliessenEntscheiden(QWidget& form, bool perOk, bool& canClose, const std::function<bool(bool perOk)>& speichern,
    const std::function<void()>& verwerfen);
// An error box with the database's (or any) message
void FehlerZeigen(const QString& caption, const QString& text);

// Deletes row `id` of `tabelle` and runs the resets (each with the parameter :ID bound to
// the id; a parameter :IDTEXT gets the id as decimal text) in one unit of work: in
// `transaktion` when given (the caller commits or rolls back), else in a transaction of its
// own that commits at the end. Throws the database's error after undoing its own work.
void ZeileMitVerweisenLoeschen(
    fb::Transaction* transaktion, const QString& tabelle, int id, const QStringList& ruecksetzungen);

// The grid look of the editors: rows in alternating colours
void EditorRasterGestalten(ui::GridView& view);
// a list of labelled rows in the editors' look: the one column "Bezeichnung" (LABEL), breite wide
void EditorBezeichnungsliste(ui::GridView& view, int breite);
// Delete on a list of an editor: true when the key was one
bool EditorLoeschTaste(QEvent* e);

// The footer with its gradient (and picture) from the edition layout
void EditorFussGestalten(ui::DialogBase& form);

// a caption of a dialog at g
QLabel* PartnerFormBeschriftung(QWidget* parent, const QString& text, QRect g);
// an edit bound to spalte (none when spalte is null)
QLineEdit* PartnerFormFeld(QWidget* parent, const QString& name, ui::DataSource* ds, const char* spalte, QRect g);
// one captioned edit of a list of them: its caption, the edit's name, the column it is bound
// to and the member that keeps it
struct PartnerFormZeile
{
    const char* text;
    const char* name;
    const char* spalte;
    QLineEdit** ziel;
};
