/*
 * Keeps a map from format number to upgrade step and runs those that apply to a template, in
 * ascending order, before stamping it with the current format number.
 */
#include "platform/report/io/FormatUpgrade.h"

#include "platform/report/model/Template.h"

#include <map>

namespace report::FormatUpgrade {

namespace {
std::map<int, Step>& steps()
{
    static std::map<int, Step> s;
    return s;
}
} // namespace

void setStep(int from, Step step)
{
    steps()[from] = std::move(step);
}
void removeStep(int from)
{
    steps().erase(from);
}

bool upgrade(Template& t)
{
    // A template without a format attribute counts as current and is left alone.
    int format = attr::integer(t.root().attr(QStringLiteral("format")), Template::kFormat);
    if (format >= Template::kFormat)
        return false; // current, or newer: unknown parts are kept as they are
    // A number without a registered step is passed over.
    for (; format < Template::kFormat; ++format) {
        const auto it = steps().find(format);
        if (it != steps().end())
            it->second(t);
    }
    t.root().setAttr(QStringLiteral("format"), QString::number(Template::kFormat));
    return true;
}

} // namespace report::FormatUpgrade
