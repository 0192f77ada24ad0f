#pragma once
// The data module and frame of a chart page set: made when the main window activates the
// frame, freed when it leaves it.
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/uFrameRegister.h"
#include "velmaro/reports/uBerichtsFrame.h"
#include "velmaro/reports/uDiagrammHilfen.h"

#include <QPointer>

#include <memory>

template<class DM, class Frame> struct TDiagrammFrameHalter
{
    std::unique_ptr<DM> dm;
    QPointer<Frame> frame;

    // makeDm() gives the data module, makeFrame(DM&, panel) the frame, each only when missing
    template<class MakeDm, class MakeFrame> void aktivieren(QWidget* panel, MakeDm makeDm, MakeFrame makeFrame)
    {
        const ui::WaitCursor warten;
        if (!dm)
            dm = makeDm();
        if (!frame)
            frame = makeFrame(*dm, panel);
        BerichtsFrameEinsetzen(frame, panel);
        frame->Ausloesen();
    }
    void aktivieren(fb::Transaction* transaktion, QWidget* panel, TDiagrammUhr uhr)
    {
        aktivieren(
            panel, [&] { return std::make_unique<DM>(transaktion, std::move(uhr)); },
            [](DM& d, QWidget* p) { return new Frame(d, p); });
    }
    void deaktivieren()
    {
        const ui::WaitCursor warten;
        delete frame.data();
        dm.reset();
    }
};

// Registers a chart frame with the main window, which checks the statistics right before it
// activates it; the frame reads through its own transaction and today's date.
inline void DiagrammFrameRegistrieren(int nummer, const QString& name,
    void (*aktivieren)(fb::Transaction*, QWidget*, TDiagrammUhr), void (*deaktivieren)())
{
    FrameRegistrieren(nummer,
        { name, [aktivieren](QWidget* panel) { aktivieren(nullptr, panel, StandardUhr()); },
            [deaktivieren] { deaktivieren(); } });
}
