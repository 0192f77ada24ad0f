#pragma once
// The dialogs of the program start with the edition's footer whose container actions follow
// the focus: the footer is laid out in the edition's look when the dialog shows, and the
// container actions of the main window switch off while it is active.
#include "platform/ui/core/DialogBase.h"

class QLabel;
namespace ui {
class GradientPanel;
}

class TFussDialog : public ui::DialogBase
{
public:
    using ui::DialogBase::DialogBase;

    ui::GradientPanel* RzBackgroundFrameFooter = nullptr; // made by FussBereichAnlegen
    QLabel* ImageFooter = nullptr;

protected:
    void FormShow() override;
    void FormActivate() override;
    void FormDeactivate() override;
};
