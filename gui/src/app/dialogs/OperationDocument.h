#pragma once
// What the dialogs of an operation ask of the program's document (CGuiDoc): its title, which a
// running operation shows its progress in, a line of the run's log and the main window.
#include <QString>
#include <cstdint>

class QMainWindow;

namespace gui {

class COperationDocument
{
public:
    virtual ~COperationDocument() = default;

    virtual const QString& GetTitle() const = 0;
    virtual void SetTitle(const QString& title) = 0;
    // a line "[hh:mm:ss] text" of the log of this run
    virtual void AddLogLine(uint32_t id, const QString& text = QString()) = 0;
    // the main window, or null before it is up
    virtual QMainWindow* FrameWindow() const = 0;
};

} // namespace gui
