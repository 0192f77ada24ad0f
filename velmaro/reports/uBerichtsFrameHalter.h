#pragma once
// The data module and frame of a report page set: made when the main window activates the
// frame, freed when it leaves it.
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/reports/uBerichtsFrame.h"

#include <QPointer>

#include <memory>

namespace fb {
class Transaction;
}

template<class DM, class Frame> struct TBerichtsFrameHalter
{
    using DataModuleTyp = DM;
    using FrameTyp = Frame;

    std::unique_ptr<DM> dm;
    QPointer<Frame> frame;

    // makeDm() gives the data module, makeFrame(DM&, panel) the frame, each only when missing;
    // the frame is put into panel and ausloesen(Frame&) reads its data
    template<class MakeDm, class MakeFrame, class Ausloesen>
    void aktivieren(QWidget* panel, MakeDm makeDm, MakeFrame makeFrame, Ausloesen ausloesen)
    {
        const ui::WaitCursor warten;
        if (!dm)
            dm = makeDm();
        if (!frame)
            frame = makeFrame(*dm, panel);
        BerichtsFrameEinsetzen(frame, panel);
        ausloesen(*frame);
    }
    // a list page set: DM(transaktion), Frame(DM&, panel), read by AusloesenAktualisierung()
    void aktivieren(fb::Transaction* transaktion, QWidget* panel)
    {
        aktivieren(
            panel, [&] { return std::make_unique<DM>(transaktion); }, [](DM& d, QWidget* p) { return new Frame(d, p); },
            [](Frame& f) { f.AusloesenAktualisierung(); });
    }
    void deaktivieren()
    {
        const ui::WaitCursor warten;
        delete frame.data();
        dm.reset();
    }
};

// The entry points of a report page set as the main window and the tests call them
// (uFR_RechnungslistenDM::Aktivieren ...), over the page set's one holder.
template<class Halter> struct TBerichtsEinstieg
{
    static Halter& halter()
    {
        static Halter h;
        return h;
    }
    // frees frame and data module
    static void Deaktivieren() { halter().deaktivieren(); }
    static typename Halter::FrameTyp* Frame() { return halter().frame.data(); }
    static typename Halter::DataModuleTyp* DataModule() { return halter().dm.get(); }
};

// a list page set: shows the frame in the panel and reads its data; transaktion may be absent
template<class DM, class Frame> struct TListenEinstieg : TBerichtsEinstieg<TBerichtsFrameHalter<DM, Frame>>
{
    static void Aktivieren(fb::Transaction* transaktion, QWidget* panel)
    {
        TListenEinstieg::halter().aktivieren(transaktion, panel);
    }
};
