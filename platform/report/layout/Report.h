#pragma once
// A report: a template bound to data pipelines, rendered into pages. What must never
// reach a file (screen colouring, hidden components, progress) lives in RenderOptions.
#include "platform/report/data/Pipeline.h"
#include "platform/report/layout/RenderedDocument.h"
#include "platform/report/model/Template.h"

#include <functional>

namespace report {

struct RenderOptions
{
    Highlight highlight; // editable data coloured in the preview
    // false hides a component in this render (form backgrounds by tag, action labels)
    std::function<bool(const Component&)> isVisible;
    QList<int> outlinedTags; // components drawn with a frame in the preview
    // called per laid-out page; false cancels the render (report::Error "abgebrochen")
    std::function<bool(int page)> progress;
};

// on which pages a letterhead is drawn
enum class OverlayPages { FirstOnly, All };

// where the rectangle of a runtime component is measured from
enum class Anchor { Band, Page };

class Report
{
public:
    explicit Report(Template t, PipelineSet pipelines = {});

    // Draws the page-style band of `letterhead` behind the pages (at the letterhead's own
    // margins), on the first page or on all; the caller fills its tagged components first.
    // A template with its own page style gets no letterhead.
    void setOverlay(const Template& letterhead, OverlayPages pages);
    void clearOverlay() { overlay_.reset(); }
    const Template* overlay() const { return overlay_.get(); }

    // Adds a component drawn at output time, once per copy, wherever `band` (a band of
    // templ()) prints; rectMm is relative to that band or to the page.
    void addRuntimeComponent(
        const Band* band, std::shared_ptr<CustomComponent> component, const QRectF& rectMm, Anchor anchor);
    void clearRuntimeComponents() { runtime_.clear(); }

    struct RuntimeComponent
    {
        const Band* band;
        std::shared_ptr<CustomComponent> component;
        QRectF rectMm;
        Anchor anchor;
    };

    Template& templ() { return template_; }
    const Template& templ() const { return template_; }
    PipelineSet& pipelines() { return pipelines_; }
    RenderOptions& options() { return options_; }
    const RenderOptions& options() const { return options_; }

    // lays out all pages; throws report::Error for a pipeline the template names but
    // nobody bound, or when the progress callback cancels
    RenderedDocument render() const;

private:
    Template template_;
    PipelineSet pipelines_;
    RenderOptions options_;
    std::shared_ptr<const Template> overlay_;
    OverlayPages overlayPages_ = OverlayPages::FirstOnly;
    std::vector<RuntimeComponent> runtime_;
};

} // namespace report
