#pragma once
// The one instance of a main-window list frame: made on its first activation on the given
// host (the main window when none is given), shown in the main panel, stored and hidden when
// the main window leaves it, freed with the program (or a test).
#include "velmaro/core/mainwindow/uFrameRegister.h"

#include <QPointer>
#include <QString>

namespace ui {
class FrameHost;
}

// the main window as the host of the list frames; nullptr while there is none
ui::FrameHost* HauptfensterHost();

// Frame: a widget made from (ui::FrameHost*) with Aktivieren(QWidget* panel) and Deaktivieren()
template<class Frame> class TFrameHalter
{
public:
    Frame* frame() const { return frame_.data(); }

    // makes the frame on first use and shows it in panel; false while there is no host
    bool Aktivieren(QWidget* panel, ui::FrameHost* host = nullptr)
    {
        if (!frame_) {
            ui::FrameHost* h = host ? host : HauptfensterHost();
            if (!h)
                return false;
            frame_ = new Frame(h);
        }
        frame_->Aktivieren(panel);
        return true;
    }

    // stores the layout and hides the frame when it is shown
    void Deaktivieren()
    {
        if (frame_ && frame_->isVisible())
            frame_->Deaktivieren();
    }

    // the main window's frame switch: activates or deactivates and answers false, as the
    // switch expects of every frame
    bool Activate(QWidget* panel, ui::FrameHost* host)
    {
        Aktivieren(panel, host);
        return false;
    }
    bool Deactivate()
    {
        Deaktivieren();
        return false;
    }

    void Freigeben() { delete frame_.data(); }

    // registers activation and deactivation under the frame's number and name; the holder
    // lives as long as the program
    void Registrieren(int nummer, const QString& name)
    {
        FrameRegistrieren(nummer, { name, [this](QWidget* panel) { Aktivieren(panel); }, [this] { Deaktivieren(); } });
    }

private:
    QPointer<Frame> frame_;
};
