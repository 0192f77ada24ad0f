/*
 * Runs the line-item editor in a modal dialog and hands back its outcome as one byte. The entry
 * function builds the form, activates the editor, enters the modal loop and deactivates the
 * editor, whose result it returns. The layout is a free function for a given dialog and editor
 * widget, which the form's constructor calls with its own frame.
 */
#include "velmaro/documents/lines/uFormVorgangsPositionenBearbeiten.h"

#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/grid/DataGrid.h"
#include "velmaro/documents/lines/uFrameVorgangsPositionenBearbeiten.h"
#include "velmaro/documents/lines/uPositionenGemeinsam.h"

#include <QVBoxLayout>

using positionen::S;

TFormVorgangsPositionenBearbeiten::TFormVorgangsPositionenBearbeiten(QWidget* parent)
    : ui::DialogBase(parent)
{
    FrameVorgangsPositionenBearbeiten = new TFrameVorgangsPositionenBearbeiten(clientArea());
    ActionSchliessen
        = PositionenDialogGestalten(*this, S("FormVorgangsPositionenBearbeiten"), FrameVorgangsPositionenBearbeiten);
}

QAction* PositionenDialogGestalten(ui::DialogBase& form, const QString& name, QWidget* editor)
{
    form.setObjectName(name);
    form.setWindowTitle(S("Positionen bearbeiten..."));
    form.setMinimumSize(796, 300);
    // the dialog is centred on the main window: it is never wider or higher than that
    QSize groesse(1100, 560);
    // The minimum is applied last and so wins: a main window of 700 x 250 still gives 796 x 300,
    // one of 1000 x 700 gives 1000 x 560.
    if (const QWidget* haupt = ui::mainWindow())
        groesse = groesse.boundedTo(haupt->size()).expandedTo(form.minimumSize());
    form.resize(groesse);
    auto* layout = new QVBoxLayout(form.clientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor);
    QAction* schliessen = form.actions().add(S("ActionSchliessen"), S("Schließen"), QKeySequence(Qt::Key_F12),
        [&form] { form.setModalResult(ui::DialogBase::mrOk); });
    form.addFooterButton(schliessen, S("ButtonSchliessen"), true);
    return schliessen;
}

void TFormVorgangsPositionenBearbeiten::FormShow()
{
    FrameVorgangsPositionenBearbeiten->cxGridPositionsBearbeitungDBTableView1->setFocus();
}

namespace uFormVorgangsPositionenBearbeiten {

unsigned char RechnungsPositionenBearbeiten()
{
    const ui::WaitCursor sanduhr;
    try {
        TFormVorgangsPositionenBearbeiten form(ui::mainWindow());
        form.FrameVorgangsPositionenBearbeiten->Aktivieren();
        {
            // The inner scope shows the normal cursor while the user works and ends before
            // Deaktivieren, which runs under the hourglass again.
            const ui::WaitCursor normal(ui::ScreenCursor::Default);
            ui::execModal(form);
        }
        return form.FrameVorgangsPositionenBearbeiten->Deaktivieren();
    } catch (const std::exception& e) {
        // The message is shown here, so the caller only has to look at the 255.
        ui::showMessage({ ui::Icon::Error, QString(), QString::fromUtf8(e.what()), ui::buttons(ui::Ok) });
        return 255;
    }
}

} // namespace uFormVorgangsPositionenBearbeiten
