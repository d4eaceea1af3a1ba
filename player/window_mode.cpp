// Window mode: the player's own core (or a module given with --module),
// driven as a host drives it, over an SDL_Renderer with vsync.
#include "player/window_mode.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/present_judge.h"
#include "player/display_loss.h"
#include "player/display_probe.h"
#include "player/fallback.h"
#include "player/frame_rate.h"
#include "player/leak_check.h"
#include "player/module_host.h"
#include "player/pacer.h"
#include "player/private_dir.h"
#include "player/quote.h"
#include "player/sdl_device.h"
#include "player/signals.h"

namespace tp::player {
namespace {

// Mouse motion in the first moments of a fullscreen run is the window
// appearing under the pointer, not the user.
constexpr Uint32 kMotionGraceMs = 1000;
constexpr const char* kNoDisplayHint = "record instead with --record DIR --frames N";

// SDL's drivers that draw to no screen: a window there runs unseen.
bool DrawsNowhere(const char* driver) {
    return driver != nullptr &&
           (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// The first window size: the one asked for, scaled down (keeping its shape)
// to the display's usable bounds, or the whole display when fullscreen, so
// that an outsized request cannot make outsized buffers.
void FitToDisplay(const Options& options, int* width, int* height) {
    *width = options.width;
    *height = options.height;
    SDL_Rect bounds{};
    const int got = options.fullscreen ? SDL_GetDisplayBounds(0, &bounds)
                                       : SDL_GetDisplayUsableBounds(0, &bounds);
    if (got != 0 || bounds.w <= 0 || bounds.h <= 0) return;
    if (options.fullscreen) {
        *width = bounds.w;
        *height = bounds.h;
        return;
    }
    if (*width <= bounds.w && *height <= bounds.h) return;
    const double scale =
        std::min(static_cast<double>(bounds.w) / *width, static_cast<double>(bounds.h) / *height);
    *width = std::max(1, static_cast<int>(*width * scale));
    *height = std::max(1, static_cast<int>(*height * scale));
    std::fprintf(stderr, "tidepool: the window is %dx%d, not %dx%d, to fit the display\n", *width,
                 *height, options.width, options.height);
}

// "no display at ':84'", naming the displays the environment offered.
std::string NoDisplayText() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string text = "no display";
    if (x11 != nullptr && *x11 != '\0') text += " at " + QuoteName(x11);
    if (wayland != nullptr && *wayland != '\0')
        text += std::string(x11 != nullptr && *x11 != '\0' ? " or " : " at ") + "Wayland's " +
                QuoteName(wayland);
    if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0'))
        text += " (DISPLAY is not set)";
    return text;
}

// The window, its renderer, and what paces and annotates its frames.
struct SdlWindow {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    int width = 0, height = 0;  // the window's first size
    bool vsync = false;         // the renderer waits for the screen, as far as it is trusted
    bool capped = false;        // -delay paces even a vsync that waits
    Pacer pacer{1000.0 / 60};
    host::PresentJudge vsyncCheck{1000.0 / 60};
    FrameRateMeter meter;
    Uint32 started = 0;
    Uint64 lastPresent = 0;
    std::vector<TextRect> overlay;

    ~SdlWindow() {
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

// SDL, the window and its renderer, and the pacing they need; false having
// said why.
bool OpenWindow(const Options& options, PrivateModuleDir* moduleDir, SdlWindow* w) {
    const DisplayChoice display = ProbeDisplay();
    if (!display.refusal.empty()) {
        std::fprintf(stderr, "tidepool: %s: %s; %s\n", NoDisplayText().c_str(),
                     display.refusal.c_str(), kNoDisplayHint);
        return false;
    }
    if (!display.driver.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, display.driver.c_str());
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "tidepool: %s (%s); %s\n", NoDisplayText().c_str(), SDL_GetError(),
                     kNoDisplayHint);
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (DrawsNowhere(driver)) {
        const char* chosen = std::getenv("SDL_VIDEODRIVER");
        if (chosen != nullptr && *chosen != '\0') {
            std::fprintf(stderr,
                         "tidepool: no display (SDL chose its %s video driver, which shows "
                         "nothing); %s\n",
                         driver, kNoDisplayHint);
        } else {
            std::fprintf(stderr,
                         "tidepool: %s; SDL fell back to its %s video driver, which shows "
                         "nothing; %s\n",
                         NoDisplayText().c_str(), driver, kNoDisplayHint);
        }
        return false;
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    FitToDisplay(options, &w->width, &w->height);
    w->window = SDL_CreateWindow("Tidepool", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 w->width, w->height, flags);
    if (w->window != nullptr) {
        w->renderer =
            SDL_CreateRenderer(w->window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (w->renderer == nullptr)
            w->renderer = SDL_CreateRenderer(w->window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (w->renderer == nullptr) {
        std::fprintf(stderr, "tidepool: cannot open a window: %s\n", SDL_GetError());
        return false;
    }
    // The libraries SDL loaded for the window stay for the leak check.
    KeepLibrariesForLeakCheck();
    // SDL has its X connection by now; where it uses X, its loss ends us.
    if (std::string(SDL_GetCurrentVideoDriver()) == "x11") RemoveOnDisplayLoss(moduleDir);
    if (options.fullscreen) SDL_ShowCursor(SDL_DISABLE);
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(w->renderer, &info);
    w->vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    SDL_DisplayMode mode{};
    const int displayIndex = SDL_GetWindowDisplayIndex(w->window);
    const double refreshHz = displayIndex >= 0 &&
                                     SDL_GetCurrentDisplayMode(displayIndex, &mode) == 0 &&
                                     mode.refresh_rate > 0
                                 ? mode.refresh_rate
                                 : 60.0;
    // Our own pacing, for when the renderer does not wait for the screen.
    // -delay, where longer than the refresh, paces even a vsync that waits.
    w->capped = FrameIntervalMs(1000.0 / refreshHz, options.delayUs) > 1000.0 / refreshHz;
    w->pacer = Pacer(FrameIntervalMs(1000.0 / refreshHz, options.delayUs));
    w->vsyncCheck = host::PresentJudge(1000.0 / refreshHz);
    SDL_SetRenderDrawColor(w->renderer, 0, 0, 0, 255);
    SDL_RenderClear(w->renderer);
    w->started = SDL_GetTicks();
    w->lastPresent = SDL_GetPerformanceCounter();
    return true;
}

// The overlay, the frame, and the check of the vsync.
void PresentWindow(const Options& options, std::span<const std::string> note, const HostView& view,
                   SdlWindow* w) {
    if (options.showFps) w->meter.Frame(SDL_GetTicks64());
    if (options.showFps || !note.empty()) {
        LayOutOverlay(options.showFps ? &w->meter.text() : nullptr, note, view.width, view.height,
                      &w->overlay);
        for (const TextRect& r : w->overlay) {
            const Uint8 level = r.white ? 255 : 0;
            SDL_SetRenderDrawColor(w->renderer, level, level, level, 255);
            const SDL_Rect rect{r.x, r.y, r.w, r.h};
            SDL_RenderFillRect(w->renderer, &rect);
        }
        SDL_SetRenderDrawColor(w->renderer, 0, 0, 0, 255);
    }
    SDL_RenderPresent(w->renderer);
    if (w->vsync) {
        const Uint64 now = SDL_GetPerformanceCounter();
        const double ms = static_cast<double>(now - w->lastPresent) * 1000.0 /
                          static_cast<double>(SDL_GetPerformanceFrequency());
        w->lastPresent = now;
        w->vsync = w->vsyncCheck.Waits(ms);
    }
}

// The next frame's start, once the events have had their say: cleared at
// the window's new size, and paced unless the vsync already waited.
void PaceWindow(SdlWindow* w) {
    SDL_RenderClear(w->renderer);
    if (w->vsync && !w->capped) {
        w->pacer.Restart();
    } else {
        w->pacer.Wait();
    }
}

// The window's events; false once the user or a signal asks to stop. The
// view follows the window's size.
bool PumpWindow(const Options& options, SdlWindow* w, HostView* view) {
    bool quit = QuitRequested();
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
            case SDL_QUIT:
                quit = true;
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) quit = true;
                break;
            case SDL_KEYDOWN:
                if (options.fullscreen || event.key.keysym.sym == SDLK_ESCAPE ||
                    event.key.keysym.sym == SDLK_q) {
                    quit = true;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (options.fullscreen) quit = true;
                break;
            case SDL_MOUSEMOTION:
                if (options.fullscreen && SDL_GetTicks() - w->started > kMotionGraceMs) quit = true;
                break;
            default:
                break;
        }
    }
    SDL_GetRendererOutputSize(w->renderer, &view->width, &view->height);
    return !quit;
}

}  // namespace

int WindowMain(const Options& options) {
    // Before the private folder exists, so that a signal during the start
    // still ends in the cleanup; SDL installs no signal handlers (below).
    EndPromptlyAfterQuit();
    // A private folder only for a loaded module; the core in-process is
    // given its pictures.
    PrivateModuleDir moduleDir;
    std::unique_ptr<HostedSaver> saver = OpenSaver(options);
    const bool loaded = !options.module.empty();
    PictureFallback fallback;
    if (saver == nullptr || !fallback.Prepare(options.images, options.flat || loaded,
                                              loaded ? PictureTarget{.dir = &moduleDir}
                                                     : PictureTarget{.saver = saver.get()}))
        return 1;

    // Ours stay: SIGTERM ends the loop and the cleanup runs.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SdlWindow window;
    if (!OpenWindow(options, &moduleDir, &window)) return 1;
    // The device and its textures go before the renderer.
    SdlDevice device(window.renderer);
    HostView view{.device = static_cast<Device*>(&device),
                  .width = window.width,
                  .height = window.height,
                  .moduleDir = loaded ? moduleDir.path() : BundledModuleDir()};
    FrameStats stats;
    if (options.stats) view.stats = &stats;
    view.fallBack = [&] { return fallback.SwitchToBundled(); };
    SDL_GetRendererOutputSize(window.renderer, &view.width, &view.height);
    std::string error;
    const bool ran = RunHost(
        saver.get(), &view,
        [&]() {
            PresentWindow(options, fallback.Note(), view, &window);
            const bool go = PumpWindow(options, &window, &view);
            PaceWindow(&window);
            return go && !QuitRequested();
        },
        &error);
    if (!ran) std::fprintf(stderr, "tidepool: %s\n", error.c_str());
    if (options.stats) stats.Print(stderr);
    return ran ? 0 : 1;
}

}  // namespace tp::player
