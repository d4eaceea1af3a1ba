// How the core's frames reach the run's windows, chosen once per run from a
// list of back ends, the first that starts winning (as SDL picks its video
// back end). Direct3D: the core draws on a device and each window's swap
// chain presents. GDI: the core draws on a device, the frame is read back
// and copied onto each window. Memory: no device at all; the core draws in
// memory and GDI copies that. Every one shows the frame on the first window
// at its size and scaled on the others.
#pragma once

#include <windows.h>

#include <vector>

#include "screensaver/present_d3d9.h"
#include "screensaver/present_monitors.h"
#include "tidepool/memory_device.h"

namespace tp::saver {

struct Presenter;

struct PresenterBackEnd {
    const char* deviceName;   // the core's device, as the stats name it: "direct3d" or "memory"
    const char* presentName;  // how frames reach the windows: "direct3d" or "gdi"
    // Takes the windows (the drawing one first); false, holding nothing, when it cannot.
    bool (*start)(Presenter* presenter, const std::vector<HWND>& windows);
    // Before the core draws a frame; false when nothing can be drawn now (a lost device).
    bool (*begin)(Presenter* presenter);
    // After it: the frame on every window. memoryFrame is the memory device's
    // frame (null when it drew none, and on the other back ends).
    void (*present)(Presenter* presenter, const MemoryTexture* memoryFrame);
    void (*stop)(Presenter* presenter);
};

struct Presenter {
    const PresenterBackEnd* backEnd = nullptr;  // null until one started
    D3dPresenter d3d;                           // the device (none in memory) and the frame's size
    MonitorPresenter monitors;                  // every window's screen
};

extern const PresenterBackEnd kDirect3DPresenter;
extern const PresenterBackEnd kGdiPresenter;
extern const PresenterBackEnd kMemoryPresenter;

// The first of backEnds that starts on windows; false when none does.
bool ChoosePresenter(Presenter* presenter, const std::vector<const PresenterBackEnd*>& backEnds,
                     const std::vector<HWND>& windows);
// The chosen back end's, for the core and the pacing.
void* CoreDevice(const Presenter& presenter);  // the IDirect3DDevice9*, or null: in memory
inline bool BeginFrame(Presenter* presenter) {
    return presenter->backEnd->begin(presenter);
}
inline void PresentFrame(Presenter* presenter, const MemoryTexture* memoryFrame) {
    presenter->backEnd->present(presenter, memoryFrame);
}
void StopPresenter(Presenter* presenter);

}  // namespace tp::saver
