/*
 * Picks the video driver before SDL starts, by really opening the displays the environment names.
 * A driver set by the user is kept, then X11 is tried, then Wayland, which must also offer a seat.
 * Where displays were named or answered but none will do, the reasons are joined into one refusal.
 */
#include "player/display_probe.h"

#include <X11/Xlib.h>
#include <wayland-client.h>

#include <cstdlib>
#include <cstring>

#include "player/quote.h"

namespace tp::player {
namespace {

bool Set(const char* value) {
    return value != nullptr && *value != '\0';
}

bool XDisplayOpens(const char* name) {
    ::Display* display = XOpenDisplay(name);
    if (display == nullptr) return false;
    XCloseDisplay(display);
    return true;
}

void OnGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    // data is the caller's seat flag; it is only ever raised here, so the order of the globals
    // does not matter.
    if (std::strcmp(interface, wl_seat_interface.name) == 0) *static_cast<bool*>(data) = true;
}

void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

// The compositor SDL would take: WAYLAND_DISPLAY's, else wayland-0.
std::string NoSeat() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return "the Wayland compositor " + QuoteName(Set(name) ? name : "wayland-0") +
           " offers no seat (no keyboard or pointer), which SDL cannot run without";
}

}  // namespace

bool ProbeWayland(const char* name, bool* seat) {
    *seat = false;
    wl_display* display = wl_display_connect(name);
    if (display == nullptr) return false;
    wl_registry* registry = wl_display_get_registry(display);
    // Static because libwayland keeps the pointer to the listener rather than a copy.
    static const wl_registry_listener listener = {OnGlobal, OnGlobalRemove};
    // The roundtrip returns once the compositor has handled the registry request, so its globals
    // have reached OnGlobal and *seat is settled by then.
    const bool answered = registry != nullptr &&
                          wl_registry_add_listener(registry, &listener, seat) == 0 &&
                          wl_display_roundtrip(display) >= 0;
    if (registry != nullptr) wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return answered;
}

DisplayChoice ProbeDisplay() {
    DisplayChoice choice;
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    const char* x11 = std::getenv("DISPLAY");
    bool seat = false;
    // A compositor that does not answer is not refused here; driver stays empty, so SDL's own
    // reading of the variable stands.
    if (Set(chosen)) {
        // The user's driver stays; only the one that would crash is refused.
        if (std::strcmp(chosen, "wayland") == 0 && ProbeWayland(nullptr, &seat) && !seat)
            choice.refusal = NoSeat();
        return choice;
    }
    // Where both are offered, X11, as SDL 2.26 would take it anyway.
    if (Set(x11) && XDisplayOpens(x11)) {
        choice.driver = "x11";
        return choice;
    }
    const bool wayland = ProbeWayland(nullptr, &seat);
    if (wayland && seat) {
        choice.driver = "wayland";
        return choice;
    }
    // Getting here with DISPLAY set means it failed to open, and a Wayland that answered had no
    // seat. Both together read "the X display cannot be opened, and the Wayland compositor ...";
    // with neither, driver and refusal both stay empty.
    if (Set(x11)) choice.refusal = "the X display cannot be opened";
    if (wayland) choice.refusal += (choice.refusal.empty() ? "" : ", and ") + NoSeat();
    return choice;
}

}  // namespace tp::player
