#pragma once
// Stored colour numbers (TColorNumber.h) as colours: a system colour is taken
// from the application palette.
#include "platform/ui/core/TColorNumber.h"

#include <QColor>

namespace ui {

// The colour a stored number stands for; clNone and clDefault give an invalid QColor.
QColor toQColor(TColor color);
// The stored number of a colour (never a system colour).
TColor fromQColor(const QColor& color);

} // namespace ui
