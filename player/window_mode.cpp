// Window mode: the module loaded as a shared library and driven like any
// host drives it, over an SDL_Renderer with vsync.
#include "player/window_mode.h"

#include <SDL.h>

#include <cstdio>
#include <string>

#include "player/module_host.h"
#include "player/private_dir.h"
#include "player/sdl_device.h"
#include "player/signals.h"

namespace tp::player {
namespace {

// Mouse motion in the first moments of a fullscreen run is the window
// appearing under the pointer, not the user.
constexpr Uint32 kMotionGraceMs = 1000;
constexpr Uint32 kFrameMs = 16;  // pacing when the renderer has no vsync

struct SdlSession {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    ~SdlSession() {
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

}  // namespace

int WindowMain(const Options& options) {
    PrivateModuleDir moduleDir;
    LoadedModule module;
    if (!PrepareModuleDir(options.images, &moduleDir) || !LoadBuiltModule(&module)) return 1;

    // Our own handlers, so that SIGTERM ends the loop and the cleanup runs.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    int code = 1;
    {
        SdlSession sdl;
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr,
                         "tidepool: no display (%s); record instead with --record DIR --frames N\n",
                         SDL_GetError());
            UnloadModule(&module);
            return 1;
        }
        InstallQuitSignals();
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        sdl.window = SDL_CreateWindow("Tidepool", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      options.width, options.height, flags);
        if (sdl.window != nullptr) {
            sdl.renderer = SDL_CreateRenderer(sdl.window, -1,
                                              SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
            if (sdl.renderer == nullptr)
                sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_SOFTWARE);
        }
        if (sdl.renderer == nullptr) {
            std::fprintf(stderr, "tidepool: cannot open a window: %s\n", SDL_GetError());
            UnloadModule(&module);
            return 1;
        }
        if (options.fullscreen) SDL_ShowCursor(SDL_DISABLE);
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(sdl.renderer, &info);
        const bool vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;

        SdlDevice device(sdl.renderer);
        HostView view{static_cast<Device*>(&device), options.width, options.height,
                      moduleDir.path()};
        SDL_GetRendererOutputSize(sdl.renderer, &view.width, &view.height);
        SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
        SDL_RenderClear(sdl.renderer);

        const Uint32 started = SDL_GetTicks();
        Uint32 nextFrame = started;
        code = RunHost(&module, &view, [&]() {
            SDL_RenderPresent(sdl.renderer);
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
                        if (options.fullscreen && SDL_GetTicks() - started > kMotionGraceMs)
                            quit = true;
                        break;
                    default:
                        break;
                }
            }
            SDL_GetRendererOutputSize(sdl.renderer, &view.width, &view.height);
            SDL_RenderClear(sdl.renderer);
            if (!vsync) {
                nextFrame += kFrameMs;
                const Uint32 now = SDL_GetTicks();
                if (static_cast<int32_t>(nextFrame - now) > 0) {
                    SDL_Delay(nextFrame - now);
                } else {
                    nextFrame = now;
                }
            }
            return !quit && !QuitRequested();
        });
        // The device and its textures go before the renderer.
    }
    UnloadModule(&module);
    return code;
}

}  // namespace tp::player
