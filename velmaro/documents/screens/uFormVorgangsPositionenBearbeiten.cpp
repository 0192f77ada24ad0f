/*
 * Runs the position-editing frame in a modal dialog and hands its result back as a byte. The free
 * function activates the frame before the dialog is shown and deactivates it afterwards; the value
 * from that deactivation is what the caller receives. The dialog's own modal result, mrOk from F12
 * or the footer button, is not evaluated.
 */
#include "velmaro/documents/screens/uFormVorgangsPositionenBearbeiten.h"

#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/grid/DataGrid.h"
#include "velmaro/documents/screens/uFrameVorgangsPositionenBearbeiten.h"
#include "velmaro/documents/screens/uPositionenGemeinsam.h"

#include <QVBoxLayout>

using positionen::S;

TFormVorgangsPositionenBearbeiten::TFormVorgangsPositionenBearbeiten(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(S("FormVorgangsPositionenBearbeiten"));
    setWindowTitle(S("Positionen bearbeiten..."));
    setMinimumSize(796, 300);
    resize(1100, 560);
    auto* layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    FrameVorgangsPositionenBearbeiten = new TFrameVorgangsPositionenBearbeiten(clientArea());
    layout->addWidget(FrameVorgangsPositionenBearbeiten);
    ActionSchliessen = actions().add(
        S("ActionSchliessen"), S("Schließen"), QKeySequence(Qt::Key_F12), [this] { setModalResult(mrOk); });
    addFooterButton(ActionSchliessen, S("ButtonSchliessen"), true);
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
            // Activation runs under the wait cursor, while the user edits under the normal one.
            // The inner scope ends before Deaktivieren, so the outer wait cursor applies again
            // there.
            const ui::WaitCursor normal(ui::ScreenCursor::Default);
            ui::execModal(form);
        }
        return form.FrameVorgangsPositionenBearbeiten->Deaktivieren();
    } catch (const std::exception& e) {
        ui::showMessage({ ui::Icon::Error, QString(), QString::fromUtf8(e.what()), ui::buttons(ui::Ok) });
        // Reached when creating, activating, showing or deactivating throws; the caller can read
        // 255 as failure after the message.
        return 255;
    }
}

} // namespace uFormVorgangsPositionenBearbeiten
