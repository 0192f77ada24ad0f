/*
 * Passes activation changes of an embedded frame to the activation hook.
 */
#include "platform/ui/core/Frame.h"

#include "platform/ui/core/Activation.h"

namespace ui {

Frame::Frame(QWidget* parent)
    : QFrame(parent)
{
}

void Frame::brand(bool active)
{
    activationHook(this, active);
}

} // namespace ui
