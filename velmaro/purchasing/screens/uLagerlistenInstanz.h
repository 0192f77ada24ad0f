#pragma once
// The one frame of a stock list the main window shows: made on the first activation with the
// main window (or the host given) as its host, kept until the program frees it. Aktiviert and
// Deaktiviert are the frame's own routines that build it into the panel and store and hide it.
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/mainwindow/uFrameRegister.h"

#include <QPointer>
#include <QString>

template<class Frame, void (Frame::*Aktiviert)(QWidget* panel), void (Frame::*Deaktiviert)()> class TLagerlistenInstanz
{
public:
    TLagerlistenInstanz(int frameNummer, QString name)
        : nummer_(frameNummer)
        , name_(std::move(name))
    {
    }

    Frame* frame() const { return frame_.data(); }
    // false always (the frame register's protocol)
    bool Aktivieren(QWidget* panel, ui::FrameHost* host)
    {
        if (!frame_)
            frame_ = new Frame(host ? host : static_cast<ui::FrameHost*>(FormMain));
        (frame_.data()->*Aktiviert)(panel);
        return false;
    }
    bool Deaktivieren()
    {
        if (frame_)
            (frame_.data()->*Deaktiviert)();
        return false;
    }
    void Freigeben() { delete frame_.data(); }
    // enters the frame in the main window's frame register
    void Registrieren()
    {
        FrameRegistrieren(
            nummer_, { name_, [this](QWidget* panel) { Aktivieren(panel, nullptr); }, [this] { Deaktivieren(); } });
    }

private:
    int nummer_;
    QString name_;
    QPointer<Frame> frame_;
};
