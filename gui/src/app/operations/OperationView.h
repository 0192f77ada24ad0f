#pragma once
// The page view of the document: the base of the views of the program's pages.
#include "gui/src/app/controls/ColoredDialog.h"

#include <QWidget>
#include <cstdint>

namespace gui {

class CGuiDoc;

// The base of the page views: a view of the document that holds one inner window and
// forwards model commands to the page. It initialises only on the page's own initial
// update (hint 1024), never on the frame's general one.
class CImageOperationView : public QWidget
{
    Q_OBJECT

public:
    CImageOperationView(CGuiDoc* document, QWidget* parent = nullptr);
    CGuiDoc* GetDocument() const { return document_; }

    // runs OnInitialUpdate for hint 1024 only; true when it ran
    bool InitialUpdate(int hint);
    bool initialised() const { return initialised_; }
    virtual void OnInitialUpdate();
    // a model command for the page; the base does nothing
    virtual void OnModelCommand(uint32_t commandId, uint64_t param);
    // a change of the document (hint: the page id)
    virtual void OnUpdate(uint32_t hint);

protected:
    // The page's inner window fills the view and takes its focus. A page's own window
    // (`ownsUpdates`) is also initialised before the view's first update and focused after
    // it, and the view follows every update of the document's views once initialised.
    void HoldWindow(CImageOperationWnd* window, bool ownsUpdates);

private:
    CGuiDoc* document_;
    bool initialised_ = false;
    CImageOperationWnd* pageWindow_ = nullptr;
};

} // namespace gui
