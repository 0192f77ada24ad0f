/*
 * Turns the start-up event, posted once the frame is up, into the document's first command, unless
 * a page is already current.
 */
#include "gui/src/app/program/GuiView.h"

#include "gui/src/app/operations/GuiDoc.h"
#include "gui/src/app/resources/ResourceLibrary.h"

namespace gui {

CGuiView::CGuiView(CGuiDoc* document, QWidget* parent)
    : QWidget(parent)
    , document_(document)
{
    setObjectName(QStringLiteral("CGuiView"));
}

uint64_t CGuiView::OnStartup()
{
    if (!document_)
        return 0;
    if (document_->GetCurrentPage() != 0)
        return document_->GetCurrentPage();
    document_->SetTitle(MakeResString(kStrDocumentTitle));
    uint32_t command = document_->GetStartCommand();
    if (command == 0)
        command = kPageStart;
    return document_->ExecuteCommand(command, 0);
}

bool CGuiView::event(QEvent* e)
{
    if (e->type() == kStartupEvent) {
        OnStartup();
        // The event ends here and the page result is dropped; other events go on to QWidget.
        return true;
    }
    return QWidget::event(e);
}

} // namespace gui
