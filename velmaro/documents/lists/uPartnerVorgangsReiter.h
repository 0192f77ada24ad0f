#pragma once
// The document tabs of a partner list (customers or suppliers): on each tab page named for it
// an embedded document list in client mode on the partner the list has focused, activated
// when its tab is entered, following the partner while the tab is shown and deactivated when
// it is left.
#include <QString>

#include <functional>
#include <vector>

class QWidget;
class TFramePartnerListe;
class TFrameVorgangsListe;
namespace ui {
class FrameHost;
}

struct TPartnerVorgangsReiter
{
    QString Seite; // the object name of the tab page
    std::function<TFrameVorgangsListe*(ui::FrameHost* host, QWidget* seite)> Erzeugen;
    // gives the list the partner the partner list has focused
    std::function<void(TFrameVorgangsListe& liste, int partnerID)> PartnerSetzen;
};

// fills the tabs of the partner list once; merker names the list's property that records it
void PartnerVorgangsReiterEinbauen(
    TFramePartnerListe& partner, const char* merker, const std::vector<TPartnerVorgangsReiter>& reiter);
// the partner list of frame nummer (registered before) gets its tabs through einbauen on its
// first activation; frame gives the list once it exists
void PartnerVorgangsReiterRegistrieren(
    int nummer, TFramePartnerListe* (*frame)(), void (*einbauen)(TFramePartnerListe& partner));
