#pragma once
// The frame numbers of the main window: the command of each, its caption, the side-bar
// group a switch to it opens and the navigation-bar page its command shows.
#include <span>

struct TFrameZeile
{
    int nummer;
    const char* aktion;
    const char* caption;
    const char* gruppe; // side-bar group
    const char* seite; // navigation-bar page, nullptr: no change
};

std::span<const TFrameZeile> FrameTabelle();
// the row of a number, or nullptr
const TFrameZeile* FrameZeile(int nummer);
