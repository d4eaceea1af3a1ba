/*
 * Runs one of three presenting back ends behind a table of function pointers. ChoosePresenter
 * tries the tables in the caller's order and keeps the first whose start succeeds; BeginFrame,
 * PresentFrame and StopPresenter then go through that table. The Direct3D and GDI tables differ
 * only in how they start, since PresentOnMonitors picks the path from the presenter's `via`.
 */
#include "screensaver/presenter.h"

namespace tp::saver {
namespace {

bool StartOnDevice(Presenter* p, const std::vector<HWND>& windows, PresentVia via) {
    if (!CreatePresenter(&p->d3d, windows[0], via)) return false;
    if (StartMonitorScreens(&p->monitors, &p->d3d, windows)) return true;
    // StartMonitorScreens has already released its own screens, so dropping the device leaves
    // nothing held for the next back end's start.
    DestroyPresenter(&p->d3d);  // a swap chain refused
    return false;
}

bool StartDirect3D(Presenter* p, const std::vector<HWND>& windows) {
    return StartOnDevice(p, windows, PresentVia::Direct3D);
}

bool StartGdi(Presenter* p, const std::vector<HWND>& windows) {
    return StartOnDevice(p, windows, PresentVia::Gdi);
}

bool StartMemory(Presenter* p, const std::vector<HWND>& windows) {
    CreateDevicelessPresenter(&p->d3d, windows[0]);
    // Swap chains are made only for Direct3D presenters, so the null device is not touched here.
    return StartMonitorScreens(&p->monitors, &p->d3d, windows);
}

bool BeginOnDevice(Presenter* p) {
    return BeginPresent(&p->d3d);
}

bool BeginInMemory(Presenter*) {
    return true;
}

// A lost device shows at the next frame's begin, which waits for it.
void PresentFromDevice(Presenter* p, const MemoryTexture*) {
    PresentOnMonitors(&p->monitors);
}

void PresentFromMemory(Presenter* p, const MemoryTexture* frame) {
    // With no new frame the windows are left as they are.
    if (frame == nullptr) return;
    PresentPixelsOnMonitors(&p->monitors, frame->bytes(), static_cast<int>(frame->width),
                            static_cast<int>(frame->height));
}

void StopAny(Presenter* p) {
    // The swap chains and their back buffers go before the device that made them.
    StopMonitorScreens(&p->monitors);
    DestroyPresenter(&p->d3d);
}

}  // namespace

const PresenterBackEnd kDirect3DPresenter{"direct3d",    "direct3d",        StartDirect3D,
                                          BeginOnDevice, PresentFromDevice, StopAny};
const PresenterBackEnd kGdiPresenter{"direct3d",        "gdi",  StartGdi, BeginOnDevice,
                                     PresentFromDevice, StopAny};
const PresenterBackEnd kMemoryPresenter{"memory",          "gdi",  StartMemory, BeginInMemory,
                                        PresentFromMemory, StopAny};

bool ChoosePresenter(Presenter* presenter, const std::vector<const PresenterBackEnd*>& backEnds,
                     const std::vector<HWND>& windows) {
    StopPresenter(presenter);
    if (windows.empty()) return false;
    for (const PresenterBackEnd* backEnd : backEnds) {
        // A failed start leaves backEnd null, so StopPresenter then does nothing.
        if (backEnd->start(presenter, windows)) {
            presenter->backEnd = backEnd;
            return true;
        }
    }
    return false;
}

void* CoreDevice(const Presenter& presenter) {
    return presenter.d3d.device;
}

void StopPresenter(Presenter* presenter) {
    if (presenter->backEnd != nullptr) presenter->backEnd->stop(presenter);
    presenter->backEnd = nullptr;
}

}  // namespace tp::saver
