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

class Report
{
public:
    explicit Report(Template t, PipelineSet pipelines = {});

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
};

} // namespace report
