#pragma once
// The icons of the program's commands and pages.
#include <QIcon>
#include <cstdint>

namespace gui {

// the icon of a command or page, drawn by the program at the size asked for
QIcon CommandIcon(uint32_t commandId);

} // namespace gui
