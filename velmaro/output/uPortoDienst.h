#pragma once
// The postage module as the page view and the document output see it. The program fills
// it when the postage program is installed; empty members mean no postage, and then the
// page view hides its postage buttons.
#include <functional>

class QAction;
class QMenu;
class QPoint;

namespace report {
class Report;
}

namespace output {

struct TPortoDienst
{
    // every entry of the postage menu, for the page view's pop-up menu
    std::function<void(QMenu* menu)> MenueFuellen;
    // "STAMPIT einfügen" and "Portokasse" for the page view's buttons
    std::function<QAction*()> EinfuegenAktion, PortokasseAktion;
    // the shown report (nullptr before a template is loaded), how the view shows it again
    // and, when its address can be edited, how the view edits it
    std::function<void(
        report::Report* bericht, std::function<void()> neuErzeugen, std::function<void()> adresseBearbeiten)>
        SetView;
    // a click on the mark in the preview (global position of the mouse)
    std::function<void(const QPoint& position)> MarkeGeklickt;
    // a page view goes: its report is forgotten when it is the shown one
    std::function<void(report::Report* bericht)> BerichtFreigegeben;
    // after a print run with the print dialog: ask again at the next printed mark
    std::function<bool()> DruckenMitDialog;
    // after the document was produced again: the mark's address follows
    std::function<void()> AdresseAktualisieren;

    bool Vorhanden() const { return bool(SetView); }
};

inline TPortoDienst& PortoDienst()
{
    static TPortoDienst dienst;
    return dienst;
}

} // namespace output
