/*
 * The base of a page view: it fills itself with one inner window and, for a page's own window,
 * initialises it, focuses it and follows the document's updates. HoldWindow must run before
 * InitialUpdate, or the window misses its own initial update.
 */
#include "gui/src/app/operations/OperationView.h"

#include "gui/src/app/operations/GuiDoc.h"

#include <QVBoxLayout>

namespace gui {

CImageOperationView::CImageOperationView(CGuiDoc* document, QWidget* parent)
    : QWidget(parent)
    , document_(document)
{
}

bool CImageOperationView::InitialUpdate(int hint)
{
    if (hint != kInitialUpdateHint)
        return false;
    OnInitialUpdate();
    initialised_ = true;
    return true;
}

void CImageOperationView::OnInitialUpdate()
{
    if (pageWindow_)
        pageWindow_->InitialUpdate(kInitialUpdateHint);
    OnUpdate(0);
    if (pageWindow_)
        pageWindow_->setFocus();
}

void CImageOperationView::HoldWindow(CImageOperationWnd* window, bool ownsUpdates)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(window);
    setFocusProxy(window);
    if (!ownsUpdates)
        return;
    pageWindow_ = window;
    if (document_)
        connect(document_, &CGuiDoc::updateAllViews, this, [this](uint32_t hint) {
            // Updates sent before or during the initial update are dropped; OnInitialUpdate calls
            // OnUpdate(0) itself.
            if (initialised())
                OnUpdate(hint);
        });
}

void CImageOperationView::OnModelCommand(uint32_t, uint64_t) { }

void CImageOperationView::OnUpdate(uint32_t) { }

} // namespace gui
