#pragma once
// Help by context id: the page "<program folder>/help/<id>.html" when it is there. Tests
// put a recording function in place of the viewer.
#include <QString>
#include <cstdint>
#include <functional>

namespace gui {

class HelpService
{
public:
    using Viewer = std::function<bool(uint32_t contextId)>;

    // the help contents
    static constexpr uint32_t kContents = 0;
    // opens the help for a context id; false when there is no page for it
    static bool Open(uint32_t contextId);
    // the help page of a context id (it may not exist); context 0 is the contents page
    // "index.html"
    static QString PagePath(uint32_t contextId);
    // replaces the viewer; an empty function restores the default. Returns the previous one.
    static Viewer SetViewer(Viewer viewer);
};

} // namespace gui
