#pragma once
// The message box on the screen: what ui::showMessage shows in a program with windows
// (installed by ui::installScreenPresenters).
#include "platform/ui/core/Message.h"

#include <memory>

class QMessageBox;

namespace ui {

// Builds the box the presenter shows (not executed). The result of exec() on it is
// mapped to a Button with messageBoxResult().
std::unique_ptr<QMessageBox> buildMessageBox(const MessageRequest& request);
Button messageBoxResult(const QMessageBox& box);

// Shows the request's box modally and returns the button pressed.
Button showMessageBox(const MessageRequest& request);

} // namespace ui
