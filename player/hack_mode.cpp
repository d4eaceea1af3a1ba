#include "player/hack_mode.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "player/display_loss.h"
#include "player/fallback.h"
#include "player/frame_rate.h"
#include "player/memory_device.h"
#include "player/module_host.h"
#include "player/pacer.h"
#include "player/private_dir.h"
#include "player/quote.h"
#include "player/signals.h"
#include "player/xscreensaver_prefs.h"

namespace tp::player {
namespace {

constexpr double kFrameMs = 1000.0 / 60;

// An X error (the window going away as XScreenSaver closes it) ends the
// hack quietly instead of Xlib's default exit.
int gXError = 0;
extern "C" int OnXError(Display*, XErrorEvent* event) {
    gXError = event->error_code;
    return 0;
}

// The presented target's pixels on the server: a depth-24 pixmap, so the
// picture format has no alpha and the targets' alpha cannot show, scaled
// onto the window by XRender's bilinear filter with clamped edges.
class TargetUpload {
  public:
    TargetUpload(Display* display, Window window) : display_(display), window_(window) {}
    TargetUpload(const TargetUpload&) = delete;
    TargetUpload& operator=(const TargetUpload&) = delete;
    ~TargetUpload() { Free(); }

    bool Prepare(int width, int height, bool useShm, std::string* error) {
        if (width == width_ && height == height_ && image_ != nullptr) return true;
        Free();
        Visual* visual = nullptr;
        XVisualInfo want{};
        want.screen = DefaultScreen(display_);
        want.depth = 24;
        want.c_class = TrueColor;
        int count = 0;
        XVisualInfo* found = XGetVisualInfo(
            display_, VisualScreenMask | VisualDepthMask | VisualClassMask, &want, &count);
        if (found != nullptr && count > 0) visual = found[0].visual;
        if (found != nullptr) XFree(found);
        if (visual == nullptr) {
            *error = "the display has no 24-bit TrueColor visual";
            return false;
        }
        if (useShm) {
            image_ = XShmCreateImage(display_, visual, 24, ZPixmap, nullptr, &shm_,
                                     static_cast<unsigned>(width), static_cast<unsigned>(height));
            if (image_ != nullptr) {
                shm_.shmid =
                    shmget(IPC_PRIVATE, static_cast<size_t>(image_->bytes_per_line) * height,
                           IPC_CREAT | 0600);
                shm_.shmaddr =
                    shm_.shmid >= 0 ? static_cast<char*>(shmat(shm_.shmid, nullptr, 0)) : nullptr;
                if (shm_.shmaddr == reinterpret_cast<char*>(-1)) shm_.shmaddr = nullptr;
                shm_.readOnly = True;
                // A display on another machine refuses the attach with an error.
                const int before = gXError;
                bool attached = shm_.shmaddr != nullptr && XShmAttach(display_, &shm_);
                if (attached) {
                    XSync(display_, False);
                    attached = gXError == before;
                    gXError = before;
                }
                if (attached) {
                    shmctl(shm_.shmid, IPC_RMID, nullptr);  // gone once both sides detach
                    image_->data = shm_.shmaddr;
                    attached_ = true;
                } else {
                    if (shm_.shmaddr != nullptr) shmdt(shm_.shmaddr);
                    if (shm_.shmid >= 0) shmctl(shm_.shmid, IPC_RMID, nullptr);
                    shm_ = {};
                    XDestroyImage(image_);
                    image_ = nullptr;
                }
            }
        }
        if (image_ == nullptr) {
            image_ =
                XCreateImage(display_, visual, 24, ZPixmap, 0, nullptr,
                             static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
            if (image_ != nullptr) {
                image_->data = static_cast<char*>(
                    std::calloc(static_cast<size_t>(image_->bytes_per_line), height));
            }
        }
        if (image_ == nullptr || image_->data == nullptr || image_->bits_per_pixel != 32 ||
            image_->byte_order != LSBFirst || image_->red_mask != 0xFF0000 ||
            image_->blue_mask != 0xFF) {
            *error = "the display's 24-bit images are not 32-bit B, G, R, X";
            Free();
            return false;
        }
        pixmap_ = XCreatePixmap(display_, window_, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 24);
        gc_ = XCreateGC(display_, pixmap_, 0, nullptr);
        XRenderPictureAttributes attributes{};
        attributes.repeat = RepeatPad;
        picture_ = XRenderCreatePicture(display_, pixmap_,
                                        XRenderFindStandardFormat(display_, PictStandardRGB24),
                                        CPRepeat, &attributes);
        XRenderSetPictureFilter(display_, picture_, FilterBilinear, nullptr, 0);
        width_ = width;
        height_ = height;
        return true;
    }

    void Upload(const uint8_t* bgra) {
        for (int y = 0; y < height_; ++y) {
            std::memcpy(image_->data + static_cast<size_t>(y) * image_->bytes_per_line,
                        bgra + static_cast<size_t>(y) * width_ * 4u,
                        static_cast<size_t>(width_) * 4u);
        }
        if (attached_) {
            XShmPutImage(display_, pixmap_, gc_, image_, 0, 0, 0, 0, static_cast<unsigned>(width_),
                         static_cast<unsigned>(height_), False);
        } else {
            XPutImage(display_, pixmap_, gc_, image_, 0, 0, 0, 0, static_cast<unsigned>(width_),
                      static_cast<unsigned>(height_));
        }
    }

    // Maps view pixels to target pixels over the quad's span.
    void Composite(Picture destination, const PresentVertex (&quad)[4], int viewWidth,
                   int viewHeight) {
        const double spanX = quad[2].x - quad[0].x, spanY = quad[2].y - quad[0].y;
        if (spanX == 0.0 || spanY == 0.0) return;
        const double sx = (quad[2].u - quad[0].u) * width_ / spanX;
        const double sy = (quad[2].v - quad[0].v) * height_ / spanY;
        const double tx = quad[0].u * width_ - quad[0].x * sx;
        const double ty = quad[0].v * height_ - quad[0].y * sy;
        XTransform transform = {{{XDoubleToFixed(sx), XDoubleToFixed(0), XDoubleToFixed(tx)},
                                 {XDoubleToFixed(0), XDoubleToFixed(sy), XDoubleToFixed(ty)},
                                 {XDoubleToFixed(0), XDoubleToFixed(0), XDoubleToFixed(1)}}};
        XRenderSetPictureTransform(display_, picture_, &transform);
        XRenderComposite(display_, PictOpSrc, picture_, None, destination, 0, 0, 0, 0, 0, 0,
                         static_cast<unsigned>(viewWidth), static_cast<unsigned>(viewHeight));
    }

  private:
    void Free() {
        if (picture_ != 0) XRenderFreePicture(display_, picture_);
        if (gc_ != nullptr) XFreeGC(display_, gc_);
        if (pixmap_ != 0) XFreePixmap(display_, pixmap_);
        if (attached_) {
            XShmDetach(display_, &shm_);
            XSync(display_, False);
            shmdt(shm_.shmaddr);
            image_->data = nullptr;
        }
        if (image_ != nullptr) XDestroyImage(image_);  // frees calloc'd data too
        image_ = nullptr;
        picture_ = 0;
        gc_ = nullptr;
        pixmap_ = 0;
        attached_ = false;
        shm_ = {};
        width_ = height_ = 0;
    }

    Display* display_;
    Window window_;
    XImage* image_ = nullptr;
    XShmSegmentInfo shm_{};
    bool attached_ = false;
    Pixmap pixmap_ = 0;
    GC gc_ = nullptr;
    Picture picture_ = 0;
    int width_ = 0, height_ = 0;
};

uint64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec / 1000000);
}

struct DisplayCloser {
    Display* display;
    ~DisplayCloser() {
        if (display != nullptr) XCloseDisplay(display);
    }
};

}  // namespace

int HackMain(const Options& options) {
    std::string error;
    DisplayCloser closer{XOpenDisplay(nullptr)};
    Display* display = closer.display;
    if (display == nullptr) {
        const char* name = std::getenv("DISPLAY");
        if (name == nullptr || *name == '\0') {
            std::fprintf(stderr,
                         "tidepool: no display: DISPLAY is not set (XScreenSaver sets it for its "
                         "hacks; else give -display D)\n");
        } else {
            std::fprintf(stderr, "tidepool: cannot open the display %s\n", QuoteName(name).c_str());
        }
        return 1;
    }
    XSetErrorHandler(OnXError);
    InstallQuitSignals();
    EndPromptlyAfterQuit();

    const Window window =
        options.hasWindowId ? static_cast<Window>(options.windowId) : DefaultRootWindow(display);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || gXError != 0) {
        std::fprintf(stderr, "tidepool: no such window 0x%lx\n",
                     static_cast<unsigned long>(window));
        return 1;
    }
    int eventBase = 0, errorBase = 0;
    if (!XRenderQueryExtension(display, &eventBase, &errorBase)) {
        std::fprintf(stderr, "tidepool: the display lacks the RENDER extension\n");
        return 1;
    }
    XRenderPictFormat* format = XRenderFindVisualFormat(display, attributes.visual);
    if (format == nullptr) {
        std::fprintf(stderr, "tidepool: the window's visual has no picture format\n");
        return 1;
    }
    // Resizes come as ConfigureNotify; the window is not ours to map.
    XSelectInput(display, window, StructureNotifyMask);
    const Picture destination = XRenderCreatePicture(display, window, format, 0, nullptr);
    const bool useShm = XShmQueryExtension(display) == True;

    PrivateModuleDir moduleDir;
    std::unique_ptr<HostedSaver> saver;
    // Without --images, the folder the user picked for XScreenSaver's image hacks.
    const std::string images =
        options.images.empty() ? UserXScreenSaverImageFolder(stderr) : options.images;
    PictureFallback fallback;
    if (!fallback.Prepare(images, !options.module.empty() || options.flat, &moduleDir) ||
        (saver = OpenSaver(options)) == nullptr)
        return 1;
    RemoveOnDisplayLoss(&moduleDir);

    int code = 1;
    {
        MemoryDevice device;
        TargetUpload upload(display, window);
        HostView view{static_cast<Device*>(&device), attributes.width, attributes.height,
                      moduleDir.path()};
        FrameStats stats;
        if (options.stats) view.stats = &stats;
        view.fallBack = [&] { return fallback.SwitchToBundled(); };
        Pacer pacer(FrameIntervalMs(kFrameMs, options.delayUs));
        FrameRateMeter meter;
        GC textGc = XCreateGC(display, window, 0, nullptr);
        std::vector<TextRect> overlay;
        code = RunHost(saver.get(), &view, [&]() {
            if (device.drawn && device.drawnTexture != nullptr) {
                const MemoryTexture* shown = device.drawnTexture;
                if (!upload.Prepare(static_cast<int>(shown->width), static_cast<int>(shown->height),
                                    useShm, &error)) {
                    std::fprintf(stderr, "tidepool: %s\n", error.c_str());
                    return false;
                }
                upload.Upload(shown->bytes());
                upload.Composite(destination, device.drawnQuad, view.width, view.height);
            }
            const uint64_t now = NowMs();
            if (options.showFps) meter.Frame(now);
            const std::span<const std::string> note = fallback.Note();
            if (options.showFps || !note.empty()) {
                LayOutOverlay(options.showFps ? &meter.text() : nullptr, note, view.width,
                              view.height, &overlay);
                // The boxes, then the glyphs on them.
                for (const bool white : {false, true}) {
                    XSetForeground(display, textGc,
                                   white ? WhitePixel(display, DefaultScreen(display))
                                         : BlackPixel(display, DefaultScreen(display)));
                    for (const TextRect& r : overlay) {
                        if (r.white != white) continue;
                        XFillRectangle(display, window, textGc, r.x, r.y,
                                       static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
                    }
                }
            }
            device.drawn = false;
            // The server reads the shared image before the next frame writes it.
            XSync(display, False);
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == ConfigureNotify && event.xconfigure.window == window) {
                    view.width = event.xconfigure.width;
                    view.height = event.xconfigure.height;
                }
            }
            if (QuitRequested() || gXError != 0) return false;
            pacer.Wait();
            return !QuitRequested();
        });
        if (gXError == 0) XRenderFreePicture(display, destination);
        if (gXError == 0) XFreeGC(display, textGc);
        if (options.stats) stats.Print(stderr);
    }
    return code;
}

}  // namespace tp::player
