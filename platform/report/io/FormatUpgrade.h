#pragma once
// Upgrades of templates written in an older file format: each step lifts a template from
// one format number to the next; loading runs the steps from the file's format up to the
// format this program writes.
#include <functional>

namespace report {

class Template;

namespace FormatUpgrade {

using Step = std::function<void(Template&)>;
// registers the step that lifts format `from` to `from + 1` (replaces an earlier one)
void setStep(int from, Step step);
void removeStep(int from);
// runs the steps from the template's format on; returns true when it changed anything
bool upgrade(Template& t);

} // namespace FormatUpgrade

} // namespace report
