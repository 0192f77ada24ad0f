#pragma once
// The footer of the dialogs that show the edition's footer picture.
#include "platform/ui/core/DialogBase.h"

class QLabel;
namespace ui {
class GradientPanel;
}

// Shared by the login, database-switch, password and server dialogs: the footer's gradient
// background and picture ("RzBackgroundFrameFooter", "ImageFooter") inside PanelFrameFooter.
void FussBereichAnlegen(ui::DialogBase& form, ui::GradientPanel*& hintergrund, QLabel*& bild);
// The footer from the edition layout: gradient from the header colours in the layout's
// direction; with ShowFooterImage the picture FileFooterImage in place of the gradient (a
// missing file leaves the gradient; a file that is no picture raises std::runtime_error).
void FussBereichGestalten(ui::GradientPanel* hintergrund, QLabel* bild);
