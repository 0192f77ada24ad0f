#pragma once
// The page set-up dialog of a template (paper, orientation, margins).
#include "platform/report/model/Template.h"

class QWidget;

namespace report {

// Shows the page set-up dialog (through the modal seam) on the template's page set-up.
// Only an accepted dialog writes paper, orientation and margins into the template; the
// caller saves it. Returns whether the dialog was accepted.
bool pageSetupDialog(Template& t, QWidget* parent = nullptr);

} // namespace report
