#include "platform/ui/core/TColor.h"

#include <QApplication>
#include <QPalette>

namespace ui {

namespace {

QColor systemColor(int index)
{
    const QPalette pal = qApp ? QApplication::palette() : QPalette();
    switch (index) {
    case 1: // desktop
    case 12: // application workspace
        return pal.color(QPalette::Dark);
    case 2: // active caption
    case 13: // highlight
    case 27:
    case 29:
        return pal.color(QPalette::Active, QPalette::Highlight);
    case 3: // inactive caption
    case 28:
        return pal.color(QPalette::Inactive, QPalette::Highlight);
    case 9: // caption text
    case 14: // highlight text
        return pal.color(QPalette::HighlightedText);
    case 5: // window
        return pal.color(QPalette::Base);
    case 6: // window frame
    case 21: // 3D dark shadow
        return pal.color(QPalette::Shadow);
    case 7: // menu text
    case 8: // window text
        return pal.color(QPalette::Text);
    case 16: // button shadow
        return pal.color(QPalette::Mid);
    case 17: // grey text
    case 19:
        return pal.color(QPalette::Disabled, QPalette::Text);
    case 18: // button text
        return pal.color(QPalette::ButtonText);
    case 20: // button highlight
        return pal.color(QPalette::Light);
    case 22: // 3D light
        return pal.color(QPalette::Midlight);
    case 23: // info text
        return pal.color(QPalette::ToolTipText);
    case 24: // info background
        return pal.color(QPalette::ToolTipBase);
    case 26: // hot light
        return pal.color(QPalette::Link);
    default: // button face, menu, scroll bar, borders, menu bar
        return pal.color(QPalette::Button);
    }
}

} // namespace

QColor toQColor(TColor color)
{
    if (color == clNone || color == clDefault)
        return {};
    if (isSystemColor(color))
        return systemColor(color & 0xFF);
    const auto v = static_cast<std::uint32_t>(color);
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

TColor fromQColor(const QColor& color)
{
    const QColor c = color.toRgb();
    return static_cast<TColor>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

} // namespace ui
