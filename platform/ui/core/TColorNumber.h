#pragma once
// Stored colour numbers: red in the low byte, blue in the high byte. A value
// with the high byte 0x80 or 0xFF names a system colour (its index in the low
// byte). The numbers alone, for code without a window system; TColor.h turns
// them into colours.
#include <cstdint>

namespace ui {

using TColor = std::int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;
inline constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000);
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clInfoBk = clSystemColor | 24;

constexpr bool isSystemColor(TColor c)
{
    const auto hi = (static_cast<std::uint32_t>(c) >> 24) & 0xFFu;
    return hi == 0xFFu || hi == 0x80u;
}

} // namespace ui
