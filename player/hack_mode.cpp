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
#include "player/module_host.h"
#include "player/pacer.h"
#include "player/private_dir.h"
#include "player/quote.h"
#include "player/signals.h"
#include "player/stretch.h"
#include "player/xscreensaver_prefs.h"
#include "tidepool/memory_device.h"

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
// onto the window by XRender's bilinear filter with clamped edges. A frame
// of the window's own size goes straight onto a depth-24 window instead,
// with no pixmap and no XRender: a server without a GPU would otherwise
// spend a software pass on every pixel of it.
class TargetUpload {
  public:
    TargetUpload(Display* display, Window window) : display_(display), window_(window) {}
    TargetUpload(const TargetUpload&) = delete;
    TargetUpload& operator=(const TargetUpload&) = delete;
    ~TargetUpload() { Free(); }

    bool Prepare(int width, int height, bool useShm, bool straight, std::string* error) {
        if (width == width_ && height == height_ && straight == straight_ && image_ != nullptr)
            return true;
        Free();
        if (width <= 0 || height <= 0) {
            *error = "the view has no pixels";
            return false;
        }
        const size_t rows = static_cast<size_t>(height);
        Visual* visual = TrueColorVisual();
        if (visual == nullptr) {
            *error = "the display has no 24-bit TrueColor visual";
            return false;
        }
        if (useShm) MakeSharedImage(visual, width, height);
        if (image_ == nullptr) {
            image_ =
                XCreateImage(display_, visual, 24, ZPixmap, 0, nullptr,
                             static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
            if (image_ != nullptr) {
                image_->data = static_cast<char*>(
                    std::calloc(static_cast<size_t>(image_->bytes_per_line), rows));
            }
        }
        if (image_ == nullptr || image_->data == nullptr || image_->bits_per_pixel != 32 ||
            image_->byte_order != LSBFirst || image_->red_mask != 0xFF0000 ||
            image_->blue_mask != 0xFF) {
            *error = "the display's 24-bit images are not 32-bit B, G, R, X";
            Free();
            return false;
        }
        width_ = width;
        height_ = height;
        straight_ = straight;
        if (straight) {
            gc_ = XCreateGC(display_, window_, 0, nullptr);
            return true;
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
        return true;
    }

    void Upload(const uint8_t* bgra) {
        const size_t rowBytes = static_cast<size_t>(width_) * 4u;
        const size_t pitch = static_cast<size_t>(image_->bytes_per_line);
        for (size_t y = 0; y < static_cast<size_t>(height_); ++y) {
            std::memcpy(image_->data + y * pitch, bgra + y * rowBytes, rowBytes);
        }
        const Drawable to = straight_ ? window_ : pixmap_;
        if (attached_) {
            XShmPutImage(display_, to, gc_, image_, 0, 0, 0, 0, static_cast<unsigned>(width_),
                         static_cast<unsigned>(height_), False);
        } else {
            XPutImage(display_, to, gc_, image_, 0, 0, 0, 0, static_cast<unsigned>(width_),
                      static_cast<unsigned>(height_));
        }
    }

    // Maps view pixels to target pixels over the quad's span.
    void Composite(Picture destination, const PresentVertex (&quad)[4], int viewWidth,
                   int viewHeight) {
        const double spanX = quad[2].x - quad[0].x, spanY = quad[2].y - quad[0].y;
        if (spanX == 0.0 || spanY == 0.0) return;
        // Float products as before; a view's sizes are exact in a float.
        const float width = static_cast<float>(width_), height = static_cast<float>(height_);
        const double sx = (quad[2].u - quad[0].u) * width / spanX;
        const double sy = (quad[2].v - quad[0].v) * height / spanY;
        const double tx = quad[0].u * width - quad[0].x * sx;
        const double ty = quad[0].v * height - quad[0].y * sy;
        XTransform transform = {{{XDoubleToFixed(sx), XDoubleToFixed(0), XDoubleToFixed(tx)},
                                 {XDoubleToFixed(0), XDoubleToFixed(sy), XDoubleToFixed(ty)},
                                 {XDoubleToFixed(0), XDoubleToFixed(0), XDoubleToFixed(1)}}};
        XRenderSetPictureTransform(display_, picture_, &transform);
        XRenderComposite(display_, PictOpSrc, picture_, None, destination, 0, 0, 0, 0, 0, 0,
                         static_cast<unsigned>(viewWidth), static_cast<unsigned>(viewHeight));
    }

  private:
    Visual* TrueColorVisual() const {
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
        return visual;
    }

    // The image in memory shared with the server, when the server can
    // attach it; else no image, and the caller makes a plain one.
    void MakeSharedImage(Visual* visual, int width, int height) {
        image_ = XShmCreateImage(display_, visual, 24, ZPixmap, nullptr, &shm_,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (image_ == nullptr) return;
        shm_.shmid = shmget(
            IPC_PRIVATE, static_cast<size_t>(image_->bytes_per_line) * static_cast<size_t>(height),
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
            return;
        }
        if (shm_.shmaddr != nullptr) shmdt(shm_.shmaddr);
        if (shm_.shmid >= 0) shmctl(shm_.shmid, IPC_RMID, nullptr);
        shm_ = {};
        XDestroyImage(image_);
        image_ = nullptr;
    }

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
        straight_ = false;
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
    bool straight_ = false;  // put onto the window itself
};

uint64_t SteadyMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec / 1000000);
}

// The X side of the hack: the display, the window it draws into and that
// window's picture.
struct XTarget {
    Display* display = nullptr;
    Window window = 0;
    XWindowAttributes attributes{};
    Picture destination = 0;
    bool useShm = false;

    ~XTarget() {
        if (destination != 0 && gXError == 0) XRenderFreePicture(display, destination);
        if (display != nullptr) XCloseDisplay(display);
    }
};

// What each frame uses on its way to the window.
struct HackFrames {
    HackFrames(Display* display, Window window, double intervalMs)
        : upload(display, window), pacer(intervalMs) {}
    TargetUpload upload;
    Pacer pacer;
    FrameRateMeter meter;
    GC textGc = nullptr;
    std::vector<TextRect> overlay;
};

// The display, the window's size and visual, RENDER and the window's
// picture; false having said why.
bool OpenTarget(const Options& options, XTarget* x) {
    x->display = XOpenDisplay(nullptr);
    if (x->display == nullptr) {
        const char* name = std::getenv("DISPLAY");
        if (name == nullptr || *name == '\0') {
            std::fprintf(stderr,
                         "tidepool: no display: DISPLAY is not set (XScreenSaver sets it for its "
                         "hacks; else give -display D)\n");
        } else {
            std::fprintf(stderr, "tidepool: cannot open the display %s\n", QuoteName(name).c_str());
        }
        return false;
    }
    XSetErrorHandler(OnXError);
    Display* display = x->display;
    x->window =
        options.hasWindowId ? static_cast<Window>(options.windowId) : DefaultRootWindow(display);
    if (!XGetWindowAttributes(display, x->window, &x->attributes) || gXError != 0) {
        std::fprintf(stderr, "tidepool: no such window 0x%lx\n",
                     static_cast<unsigned long>(x->window));
        return false;
    }
    int eventBase = 0, errorBase = 0;
    if (!XRenderQueryExtension(display, &eventBase, &errorBase)) {
        std::fprintf(stderr, "tidepool: the display lacks the RENDER extension\n");
        return false;
    }
    XRenderPictFormat* format = XRenderFindVisualFormat(display, x->attributes.visual);
    if (format == nullptr) {
        std::fprintf(stderr, "tidepool: the window's visual has no picture format\n");
        return false;
    }
    // Resizes come as ConfigureNotify; the window is not ours to map.
    XSelectInput(display, x->window, StructureNotifyMask);
    x->destination = XRenderCreatePicture(display, x->window, format, 0, nullptr);
    x->useShm = XShmQueryExtension(display) == True;
    return true;
}

// The drawn target scaled onto the window and the overlay over it, then a
// sync, so that the server has read the shared image before the next frame
// writes it. False, having said why, when the display cannot take it.
bool PresentFrame(const Options& options, std::span<const std::string> note, const HostView& view,
                  MemoryDevice* device, XTarget* x, HackFrames* f) {
    Display* display = x->display;
    if (device->drawn && device->drawnTexture != nullptr) {
        const MemoryTexture* shown = device->drawnTexture;
        const int width = static_cast<int>(shown->width), height = static_cast<int>(shown->height);
        const bool straight =
            x->attributes.depth == 24 &&
            ShowsOneToOne(device->drawnQuad, width, height, view.width, view.height);
        std::string error;
        if (!f->upload.Prepare(width, height, x->useShm, straight, &error)) {
            std::fprintf(stderr, "tidepool: %s\n", error.c_str());
            return false;
        }
        f->upload.Upload(shown->bytes());
        if (!straight)
            f->upload.Composite(x->destination, device->drawnQuad, view.width, view.height);
    }
    const uint64_t now = SteadyMs();
    if (options.showFps) f->meter.Frame(now);
    if (options.showFps || !note.empty()) {
        LayOutOverlay(options.showFps ? &f->meter.text() : nullptr, note, view.width, view.height,
                      &f->overlay);
        // The boxes, then the glyphs on them.
        for (const bool white : {false, true}) {
            XSetForeground(display, f->textGc,
                           white ? WhitePixel(display, DefaultScreen(display))
                                 : BlackPixel(display, DefaultScreen(display)));
            for (const TextRect& r : f->overlay) {
                if (r.white != white) continue;
                XFillRectangle(display, x->window, f->textGc, r.x, r.y, static_cast<unsigned>(r.w),
                               static_cast<unsigned>(r.h));
            }
        }
    }
    device->drawn = false;
    XSync(display, False);
    return true;
}

// The window's events (its size follows into the view); false once a quit
// is asked for or the window has gone.
bool PumpEvents(XTarget* x, HostView* view) {
    while (XPending(x->display) > 0) {
        XEvent event;
        XNextEvent(x->display, &event);
        if (event.type == ConfigureNotify && event.xconfigure.window == x->window) {
            view->width = event.xconfigure.width;
            view->height = event.xconfigure.height;
        }
    }
    return !QuitRequested() && gXError == 0;
}

}  // namespace

int HackMain(const Options& options) {
    // Before the private folder exists, as in window mode.
    EndPromptlyAfterQuit();
    XTarget x;
    if (!OpenTarget(options, &x)) return 1;

    // A private folder only for a loaded module, as in window mode.
    PrivateModuleDir moduleDir;
    std::unique_ptr<HostedSaver> saver = OpenSaver(options);
    const bool loaded = !options.module.empty();
    // Without --images, the folder the user picked for XScreenSaver's image hacks.
    const std::string images =
        options.images.empty() ? UserXScreenSaverImageFolder(stderr) : options.images;
    PictureFallback fallback;
    if (saver == nullptr || !fallback.Prepare(images, options.flat || loaded,
                                              loaded ? PictureTarget{.dir = &moduleDir}
                                                     : PictureTarget{.saver = saver.get()}))
        return 1;
    RemoveOnDisplayLoss(&moduleDir);  // says so; removes the folder when there is one

    MemoryDevice device;
    HackFrames frames(x.display, x.window, FrameIntervalMs(kFrameMs, options.delayUs));
    // The note may come later, when the library finds nothing to show.
    frames.textGc = XCreateGC(x.display, x.window, 0, nullptr);
    HostView view{.device = static_cast<Device*>(&device),
                  .width = x.attributes.width,
                  .height = x.attributes.height,
                  .moduleDir = loaded ? moduleDir.path() : BundledModuleDir()};
    FrameStats stats;
    if (options.stats) view.stats = &stats;
    view.fallBack = [&] { return fallback.SwitchToBundled(); };
    std::string error;
    const bool ran = RunHost(
        saver.get(), &view,
        [&]() {
            if (!PresentFrame(options, fallback.Note(), view, &device, &x, &frames) ||
                !PumpEvents(&x, &view))
                return false;
            frames.pacer.Wait();
            return !QuitRequested();
        },
        &error);
    if (!ran) std::fprintf(stderr, "tidepool: %s\n", error.c_str());
    if (frames.textGc != nullptr && gXError == 0) XFreeGC(x.display, frames.textGc);
    if (options.stats) stats.Print(stderr);
    return ran ? 0 : 1;
}

}  // namespace tp::player
