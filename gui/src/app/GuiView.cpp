/*
 * Provides the main window and its central view, which opens the first page. A startup event
 * delivered to the view leads to OnStartup, which sets the document's title and runs the start
 * command through the document; the window itself only hosts the view.
 */
#include "gui/src/app/GuiView.h"

#include "gui/src/app/GuiDoc.h"
#include "gui/src/app/ResourceLibrary.h"

namespace gui {

namespace {
constexpr int kFrameWidth = 1024;
constexpr int kFrameHeight = 720;
} // namespace

CGuiView::CGuiView(CGuiDoc* document, QWidget* parent)
    : QWidget(parent)
    , document_(document)
{
    setObjectName(QStringLiteral("CGuiView"));
    setAutoFillBackground(true);
}

uint64_t CGuiView::OnStartup()
{
    if (!document_)
        return 0;
    // A page that is already current ends the startup here, so a repeated startup event neither
    // resets the title nor runs the command again.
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
        return true;
    }
    return QWidget::event(e);
}

CMainFrame::CMainFrame(CGuiDoc* document, QWidget* parent)
    : QMainWindow(parent)
    , view_(new CGuiView(document, this))
{
    setObjectName(QStringLiteral("CMainFrame"));
    setWindowTitle(QString::fromLatin1(kProductName));
    setCentralWidget(view_);
    resize(kFrameWidth, kFrameHeight);
}

} // namespace gui
