#pragma once
// The data module and frame of a chart page set: made when the main window activates the
// frame, freed when it leaves it.
#include "velmaro/core/mainwindow/uFrameRegister.h"
#include "velmaro/reports/uBerichtsFrameHalter.h"
#include "velmaro/reports/uDiagrammHilfen.h"

template<class DM, class Frame> struct TDiagrammFrameHalter : TBerichtsFrameHalter<DM, Frame>
{
    // makeDm() gives the data module, makeFrame(DM&, panel) the frame, each only when missing
    template<class MakeDm, class MakeFrame> void aktivieren(QWidget* panel, MakeDm makeDm, MakeFrame makeFrame)
    {
        TBerichtsFrameHalter<DM, Frame>::aktivieren(
            panel, std::move(makeDm), std::move(makeFrame), [](Frame& f) { f.Ausloesen(); });
    }
    void aktivieren(fb::Transaction* transaktion, QWidget* panel, TDiagrammUhr uhr)
    {
        aktivieren(
            panel, [&] { return std::make_unique<DM>(transaktion, std::move(uhr)); },
            [](DM& d, QWidget* p) { return new Frame(d, p); });
    }
};

// a chart page set: shows the frame in the panel and reads its data as of the clock's day
template<class DM, class Frame> struct TDiagrammEinstieg : TBerichtsEinstieg<TDiagrammFrameHalter<DM, Frame>>
{
    static void Aktivieren(fb::Transaction* transaktion, QWidget* panel, TDiagrammUhr uhr = StandardUhr())
    {
        TDiagrammEinstieg::halter().aktivieren(transaktion, panel, std::move(uhr));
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
