// What window mode's display offers, looked at before SDL meets it. Debian
// 12's SDL crashes inside SDL_Init on a Wayland compositor that offers no
// seat, and goes on to Wayland when the X display it was named cannot be
// opened; so the player opens the X display itself, asks the Wayland
// registry for a seat, and hands SDL only a driver that will hold.
#pragma once

#include <string>

namespace tp::player {

struct DisplayChoice {
    // The SDL video driver to ask for: "x11", "wayland", or empty to leave
    // SDL's own choice (no display offered, or a driver the user set).
    std::string driver;
    // Non-empty when nothing can be shown: why, in a user's words, to
    // follow the display's name ("the X display cannot be opened").
    std::string refusal;
};

// From the environment as SDL reads it (DISPLAY, WAYLAND_DISPLAY and
// SDL_VIDEODRIVER).
DisplayChoice ProbeDisplay();

// True when the Wayland compositor (null: WAYLAND_DISPLAY or wayland-0)
// answers; *seat tells whether its registry offers a seat.
bool ProbeWayland(const char* name, bool* seat);

}  // namespace tp::player
