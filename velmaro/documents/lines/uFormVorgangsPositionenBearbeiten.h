#pragma once
// The dialog "Positionen bearbeiten..." that hosts the line-item editor when the positions
// region of a document's preview is clicked.
#include "platform/ui/core/DialogBase.h"

class TFrameVorgangsPositionenBearbeiten;

class TFormVorgangsPositionenBearbeiten : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormVorgangsPositionenBearbeiten(QWidget* parent = nullptr);

    TFrameVorgangsPositionenBearbeiten* FrameVorgangsPositionenBearbeiten;
    QAction* ActionSchliessen;

protected:
    void FormShow() override;
};

// lays out a dialog "Positionen bearbeiten..." (form's object name) around a line-item editor:
// the editor fills the client area, "Schließen" (F12) in the footer ends it with OK; that action
QAction* PositionenDialogGestalten(ui::DialogBase& form, const QString& name, QWidget* editor);

namespace uFormVorgangsPositionenBearbeiten {
// edits the lines of the engine's open quote, order or 1:1 invoice in the dialog: 1 lines
// changed, 0 nothing changed, 255 failed
unsigned char RechnungsPositionenBearbeiten();
} // namespace uFormVorgangsPositionenBearbeiten
