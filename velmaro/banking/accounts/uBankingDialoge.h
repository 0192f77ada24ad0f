#pragma once
// What the banking dialogs share: the footer from the edition layout, the question of the
// close box and the error box with the database's message.
#include "platform/ui/core/Message.h"

#include <QString>

namespace ui {
class DialogBase;
}

namespace banking {

// the footer's gradient (or picture) from the edition layout
void FussGestalten(ui::DialogBase& form);
// an error box with the caption and the (database's) text
void FehlerZeigen(const QString& caption, const QString& text);

} // namespace banking
