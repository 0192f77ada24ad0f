#pragma once
// What the tests of the document lists share: the list's one frame on a fake main
// window whose settings live in a temporary folder. SetUp of a test makes the host once its rows
// are in; TearDown frees the frame, then the host, then runs the test's own clean-up.
#include "platform/ui/testing/FakeFrameHost.h"
#include "velmaro/documents/lists/uFrameVorgangsListe.h"

#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace vorgang_test {

// Basis: the database fixture; Frame: the list, in its one instance (TListe)
template<class Basis, class Frame> class ListenFrameTest : public Basis
{
protected:
    // the host on the temporary settings folder, its main panel at that size
    void hostAnlegen(int breite, int hoehe)
    {
        host_ = std::make_unique<ui::test::FakeFrameHost>(ordner_.path());
        host_->mainPanel()->resize(breite, hoehe);
    }
    void TearDown() override
    {
        TListe<Frame>::Freigeben();
        host_.reset();
        aufraeumen();
        Basis::TearDown();
    }
    // what a test undoes after the frame and the host are gone, before the database fixture
    virtual void aufraeumen() { }

    // the list shown in the host's main panel
    Frame& aktivieren()
    {
        TListe<Frame>::Aktivieren(host_->mainPanel(), host_.get());
        return *TListe<Frame>::Frame();
    }

    QTemporaryDir ordner_;
    std::unique_ptr<ui::test::FakeFrameHost> host_;
};

} // namespace vorgang_test
