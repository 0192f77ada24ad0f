#pragma once
// "Adresse ändern": the address entry frame alone in a dialog, for the document editor and
// for the address of a delivery note or invoice being created.
#include "platform/ui/core/DialogBase.h"

namespace fb {
class Query;
}
class TFrameVorgangAdresseingabe;

class TFormAdresseAendern : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormAdresseAendern(QWidget* parent = nullptr);

    TFrameVorgangAdresseingabe* FrameVorgangAdresseingabe1;
    QAction* ActionOK;
    QAction* ActionAbbrechen;
    // OK closes only with a name (the partial delivery and partial invoice need one)
    bool NameErforderlich = false;

    // "OK": closes with OK unless a required name is missing (then the name field is marked)
    void ActionOKExecute();
};

// Shows the address dialog with the frame activated in modus (0 the document editor, 1 the
// partial delivery, 2 the partial invoice; kopf: their header, none: the engine's current
// header): 1 saved, 0 cancelled, 255 when a new customer could not be created or an error
// passed.
int AdresseBearbeiten(int modus, fb::Query* kopf = nullptr);

// The document editor's address region: AdresseBearbeiten(0) inside the savepoint
// "FormAdresse" of the document transaction, rolled back with "Beim Speichern des Kunden ist ein
// Fehler aufgetreten." when the customer could not be saved; the savepoint is released on every
// path. The dialog's result read as a signed byte (-1 for 255).
signed char VorgangsadresseBearbeiten();
