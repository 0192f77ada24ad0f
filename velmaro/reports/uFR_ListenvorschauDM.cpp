/*
 * Builds list previews and prints lists without one, each instance held in a vector that lives as
 * long as the program. Aktivieren puts a preview frame into a parent widget, loads the template,
 * hands over the pipelines and renders; Drucken does the same work on a frame without a parent and
 * frees it again. A frame may die earlier with its parent widget, so the instance watches it
 * through a QPointer. FrameWechselGesperrt is true while a preview is built or refreshed.
 */
#include "velmaro/reports/uFR_ListenvorschauDM.h"

#include "platform/report/output/Print.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/reports/uFR_Listenvorschau01.h"

#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

std::vector<std::unique_ptr<TFR_ListenvorschauDM>>& instanzen()
{
    static std::vector<std::unique_ptr<TFR_ListenvorschauDM>> liste;
    return liste;
}

// FrameWechselGesperrt for the duration, cleared on every way out
struct Sperre
{
    Sperre() { FrameWechselGesperrt = true; }
    ~Sperre() { FrameWechselGesperrt = false; }
};

TFR_ListenvorschauDM* neueInstanz()
{
    instanzen().push_back(std::make_unique<TFR_ListenvorschauDM>());
    return instanzen().back().get();
}

} // namespace

TFR_ListenvorschauDM::TFR_ListenvorschauDM() = default;

TFR_Listenvorschau01* TFR_ListenvorschauDM::Frame() const
{
    return frame_.data();
}

// frame_ is null once the parent widget has deleted the frame, and deleting null does nothing, so
// the frame is not deleted twice.
TFR_ListenvorschauDM::~TFR_ListenvorschauDM()
{
    delete frame_.data();
}

void TFR_ListenvorschauDM::Aktualisieren()
{
    if (!frame_)
        return;
    const Sperre sperre;
    frame_->FrameAktualisieren();
}

// Erasing the vector entry runs the destructor of this very object, so neither this method nor its
// caller may touch the instance afterwards.
void TFR_ListenvorschauDM::Freigeben()
{
    auto& l = instanzen();
    const auto it = std::find_if(l.begin(), l.end(), [this](const auto& p) { return p.get() == this; });
    if (it != l.end())
        l.erase(it); // destroys this
}

namespace uFR_ListenvorschauDM {

TFR_ListenvorschauDM* Aktivieren(
    report::PipelineSet pipelines, const QString& standardVorlage, const QString& listenNummer, QWidget* parent)
{
    const Sperre sperre;
    const ui::WaitCursor sanduhr;
    TFR_ListenvorschauDM* dm = neueInstanz();
    auto* frame = new TFR_Listenvorschau01(parent);
    dm->frame_ = frame;
    if (parent) {
        if (!parent->layout()) {
            auto* l = new QVBoxLayout(parent);
            l->setContentsMargins(0, 0, 0, 0);
        }
        parent->layout()->addWidget(frame);
        frame->show();
        // the sizes are known before the first page picks its zoom
        parent->layout()->activate();
        if (frame->layout())
            frame->layout()->activate();
    }
    frame->FuelleVorlagenComboBox(listenNummer);
    // Without its template the frame stays in place unrendered; the caller still gets the instance
    // and has to free it.
    if (!frame->LadeVorlage(standardVorlage))
        return dm;
    frame->PipelinesSetzen(std::move(pipelines));
    frame->Anzeigen(true);
    return dm;
}

int Drucken(
    report::PipelineSet pipelines, const QString& standardVorlage, const QString& listenNummer, bool druckdialog)
{
    const ui::WaitCursor sanduhr;
    TFR_ListenvorschauDM* dm = neueInstanz();
    auto* frame = new TFR_Listenvorschau01(nullptr);
    dm->frame_ = frame;
    int ergebnis = 0;
    // The frame has no parent to delete it, so an exception from loading, rendering or printing
    // must pass through Freigeben too.
    try {
        frame->FuelleVorlagenComboBox(listenNummer);
        frame->PipelinesSetzen(std::move(pipelines));
        // nothing to print: no template, or a list without rows (silently)
        if (frame->LadeVorlage(standardVorlage) && frame->HatDaten() && frame->Anzeigen(false)) {
            const report::PrintResult r
                = report::printDocument(frame->Dokument(), { .dialog = druckdialog, .jobName = frame->Dokumentname() });
            ergebnis = r.printed ? 1 : 0;
        }
    } catch (...) {
        dm->Freigeben();
        throw;
    }
    dm->Freigeben();
    return ergebnis;
}

int AnzahlInstanzen()
{
    return int(instanzen().size());
}

} // namespace uFR_ListenvorschauDM
