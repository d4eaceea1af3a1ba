#include "player/display_loss.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>

#include "player/quote.h"

namespace tp::player {
namespace {

PrivateModuleDir* gDirToRemove = nullptr;

extern "C" int OnDisplayLost(Display* display) {
    std::fprintf(stderr, "tidepool: lost the display %s\n",
                 QuoteName(DisplayString(display)).c_str());
    if (gDirToRemove != nullptr) gDirToRemove->Remove();
    // Nothing else is safe to run down with the connection gone.
    _exit(1);
}

}  // namespace

void RemoveOnDisplayLoss(PrivateModuleDir* dir) {
    gDirToRemove = dir;
    XSetIOErrorHandler(OnDisplayLost);
}

}  // namespace tp::player
