/*
 * Puts two ways of running the saver behind HostedSaver and drives either through one frame loop.
 * OpenSaver chooses: without a module path it builds a SessionSaver, which forwards to a
 * host::SessionRunner; with one, LoadedSaver resolves the library's exports into a LoadedModule
 * that an ExportsSaver owns. RunHost then calls Create, Begin, Render once a frame and End without
 * knowing which it holds; what a loaded module cannot answer falls to the base class's defaults.
 * Failures come back as false or null with a text in an error string, which OpenSaver prints.
 */
#include "player/module_host.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "host/session_runner.h"
#include "player/library_line.h"
#include "player/quote.h"
#include "tidepool/decode_ahead_setting.h"
#include "tidepool/embed.h"

namespace tp::player {
namespace {

// T is deduced from the field, so nothing compares the signature with the library's. *out is
// written on failure too, as null.
template <class T>
bool Resolve(void* handle, const char* name, T* out, std::string* error) {
    *out = reinterpret_cast<T>(dlsym(handle, name));
    if (*out == nullptr) *error = std::string("the module lacks the export ") + name;
    return *out != nullptr;
}

}  // namespace

// On success the caller owns the handle and gives it back with UnloadModule; on failure *module is
// left reset. callbacks stays empty here, for ExportsSaver::Load to fill.
bool LoadModule(const std::string& path, LoadedModule* module, std::string* error) {
    *module = LoadedModule{};
    // RTLD_NOW makes a symbol the library cannot find fail here, with a message, not at a call in
    // mid-run. RTLD_LOCAL keeps its symbols from resolving those of libraries loaded later.
    module->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module->handle == nullptr) {
        // The loader's text starts with the path as given, unquoted; it is
        // already shown above, quoted.
        const char* said = dlerror();
        // For the path "./a.so", the text "./a.so: file too short" loses its first 8 characters,
        // the path and ": ".
        std::string why = said != nullptr ? said : "unknown error";
        if (why.compare(0, path.size() + 2, path + ": ") == 0) why.erase(0, path.size() + 2);
        *error = "cannot load " + QuoteName(path) + ": " + why;
        return false;
    }
    void* h = module->handle;
    // The chain stops at the first missing export, so *error names that one and the later fields
    // stay null.
    const bool ok = Resolve(h, "get_addon", &module->getAddon, error) &&
                    Resolve(h, "Create", &module->create, error) &&
                    Resolve(h, "GetStatus", &module->getStatus, error) &&
                    Resolve(h, "HasSettings", &module->hasSettings, error) &&
                    Resolve(h, "GetSettings", &module->getSettings, error) &&
                    Resolve(h, "SetSetting", &module->setSetting, error) &&
                    Resolve(h, "FreeSettings", &module->freeSettings, error) &&
                    Resolve(h, "Stop", &module->stop, error) &&
                    Resolve(h, "Destroy", &module->destroy, error);
    if (!ok) UnloadModule(module);
    return ok;
}

// The reset makes a second call, or one on a module that was not loaded, do nothing.
void UnloadModule(LoadedModule* module) {
    if (module->handle != nullptr) dlclose(module->handle);
    *module = LoadedModule{};
}

namespace {

// Create, Begin, Render and End call through pointers that Load fills, so they need a Load that
// returned true; LoadedSaver hands out no other.
class ExportsSaver final : public HostedSaver {
  public:
    // Destroy lives in the library, so it runs before the unload. When Load stopped at missing
    // callbacks the library is still open and goes through the same two steps.
    ~ExportsSaver() override {
        if (module_.destroy != nullptr) module_.destroy();
        UnloadModule(&module_);
    }
    bool Load(const std::string& path, std::string* error) {
        if (!LoadModule(path, &module_, error)) return false;
        // The export fills the record in place. The check after it covers the two callbacks that
        // Begin and Render use; End goes through the Stop export.
        module_.getAddon(&module_.callbacks);
        if (module_.callbacks.BeginSaver == nullptr || module_.callbacks.RenderSaver == nullptr) {
            *error = "the module " + QuoteName(path) + " gave no callbacks";
            return false;
        }
        return true;
    }
    int32_t Create(const HostProperties& properties) override {
        HostProperties copy = properties;  // the export takes a mutable record
        return module_.create(nullptr, &copy);
    }
    int32_t Begin() override { return module_.callbacks.BeginSaver(); }
    void Render() override { module_.callbacks.RenderSaver(); }
    void End() override { module_.stop(); }

  private:
    LoadedModule module_;
};

// Unset and Classic both end as classic. Without a default case, a compiler that warns on
// unhandled enumerators points here when Detail grows.
tp::Detail CoreDetailOf(Detail detail) {
    switch (detail) {
        case Detail::Auto:
            return tp::Detail::Auto;
        case Detail::Full:
            return tp::Detail::Full;
        case Detail::Unset:
        case Detail::Classic:
            break;
    }
    return tp::Detail::Classic;
}

// Has to agree with CoreDetailOf: true for just the values that it does not turn into classic.
bool Follows(const CoreDetail& detail) {
    return detail.follow == Detail::Auto || detail.follow == Detail::Full;
}

// platform may be null; hasPlatform then keeps its default. live is true from the InProcessSaver
// for a screen and false from the one that takes a platform.
host::SessionSetup SetupOf(const Tunables& tunables, const Platform* platform, Pictures pictures,
                           bool live, const CoreDetail& detail) {
    host::SessionSetup setup;
    setup.tunables = tunables;
    // LibraryWalkedFirst is the last arm, so a value added to Pictures would land there unnoticed.
    setup.pictures = pictures == Pictures::Flat      ? host::Pictures::Catalogue
                     : pictures == Pictures::Library ? host::Pictures::Library
                                                     : host::Pictures::LibraryWalkedFirst;
    setup.pickWithoutWaiting = live;
    setup.upright = detail.upright;
    setup.crop = detail.crop;
    setup.frameWidth = detail.frameWidth;
    setup.frameHeight = detail.frameHeight;
    setup.slotSize = detail.slotSize;
    setup.threads = detail.threads;
    setup.followView = Follows(detail);
    setup.detail = CoreDetailOf(detail.follow);
    if (platform != nullptr) {
        setup.hasPlatform = true;
        setup.platform = *platform;
    }
    return setup;
}

// The core in-process, through the hosts' one session runner.
class SessionSaver final : public HostedSaver {
  public:
    explicit SessionSaver(const host::SessionSetup& setup) : runner_(setup) {}
    std::string LibraryLine() const override { return DescribeLibrary(runner_.libraryStats()); }
    bool NothingShowable() override { return runner_.NothingToShow(); }
    // Worth asking once NothingShowable holds: it looks at the number of entries alone. With 1
    // entry it says "none of the 1 picture found decodes".
    std::string NothingReason() const override {
        const Session::LibraryStats s = runner_.libraryStats();
        if (s.entries == 0) return "the folder and its subfolders hold no picture";
        return "none of the " + std::to_string(s.entries) +
               (s.entries == 1 ? " picture" : " pictures") + " found decodes";
    }
    int PictureShown() override { return runner_.PictureShown(); }
    void Reload() override { runner_.Reload(); }
    bool UsePictureFolder(const std::string& folder) override {
        runner_.UsePictureFolder(folder);
        return true;
    }
    std::string SetupError() const override { return runner_.setupError(); }
    int32_t Create(const HostProperties& properties) override { return runner_.Create(properties); }
    int32_t Begin() override { return runner_.Begin(); }
    void Render() override { runner_.Render(); }
    void End() override { runner_.Stop(); }

  private:
    host::SessionRunner runner_;
};

}  // namespace

// The caller's detail.upright is overridden here; the overload with a platform passes it on
// unchanged.
std::unique_ptr<HostedSaver> InProcessSaver(const Tunables& tunables, bool flat,
                                            const CoreDetail& detail) {
    // --flat shows what a host loading the module shows, mirror included.
    CoreDetail shown = detail;
    shown.upright = !flat;
    return std::make_unique<SessionSaver>(
        SetupOf(tunables, nullptr, flat ? Pictures::Flat : Pictures::Library, true, shown));
}

std::unique_ptr<HostedSaver> InProcessSaver(const Tunables& tunables, const Platform& platform,
                                            Pictures pictures, const CoreDetail& detail) {
    return std::make_unique<SessionSaver>(SetupOf(tunables, &platform, pictures, false, detail));
}

std::string DescribeLibrary(const Session::LibraryStats& s) {
    return host::LibraryLine(s, QuoteName);
}

std::string DescribeLeftOut(const Session::LibraryStats& s) {
    return host::LeftOutLine(s, QuoteName);
}

// On failure the half-made saver is destroyed on return, which closes a library that Load had
// opened.
std::unique_ptr<HostedSaver> LoadedSaver(const std::string& path, std::string* error) {
    auto saver = std::make_unique<ExportsSaver>();
    if (!saver->Load(path, error)) return nullptr;
    return saver;
}

std::unique_ptr<HostedSaver> OpenSaver(const Options& options) {
    if (options.module.empty())
        return InProcessSaver(options.tunables, options.flat,
                              CoreDetail{.crop = FitsByCrop(options), .follow = DetailOf(options)});
    std::string error;
    std::unique_ptr<HostedSaver> saver = LoadedSaver(options.module, &error);
    if (saver == nullptr) std::fprintf(stderr, "tidepool: %s\n", error.c_str());
    return saver;
}

// The saver stays the caller's. After a refused first Create, End is not called; after a failed
// Begin or restart it is.
bool RunHost(HostedSaver* saver, HostView* view, const std::function<bool()>& frame,
             std::string* error) {
    HostProperties properties{};
    properties.device = view->device;
    properties.viewWidth = view->width;
    properties.viewHeight = view->height;
    // Points into moduleDir's own buffer, so that string must not change while the loop runs.
    properties.addonDirectory = view->moduleDir.c_str();

    if (saver->Create(properties) != 0) {
        *error = "the module refused the host properties";
        return false;
    }
    // Taken after Create, so the times in the statistics include Begin but not Create.
    const auto started = std::chrono::steady_clock::now();
    if (saver->Begin() != 1) {
        *error = "the module could not start";
        saver->End();
        return false;
    }
    int shownWidth = view->width, shownHeight = view->height;
    bool first = true, pictureNoted = false;
    const auto sinceStart = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    };
    for (;;) {
        // Checked before Render, so a size that frame() changed holds for the very next frame.
        // properties is updated as well, because a fall-back starts again from it.
        if (view->width != shownWidth || view->height != shownHeight) {
            properties.viewWidth = shownWidth = view->width;
            properties.viewHeight = shownHeight = view->height;
            saver->Create(properties);
        }
        {
            // The block ends the timer before frame(), so presenting is not counted as rendering.
            const FrameTimer timer(view->stats);
            saver->Render();
        }
        if (view->stats != nullptr && first) {
            first = false;
            view->stats->NoteFirstFrame(sinceStart());
        }
        // The first frame that shows a picture, which a black start is not.
        if (view->stats != nullptr && !pictureNoted && saver->PictureShown() == 1) {
            pictureNoted = true;
            view->stats->NoteFirstPicture(sinceStart());
        }
        // Leaving here means that a stop in this round does not start a fall-back first.
        if (!frame()) break;
        // Every frame, so that the fall-back comes within a frame of the
        // walk's end; a saver that has shown a picture answers at once.
        if (view->fallBack && saver->NothingShowable() && view->fallBack()) {
            // Cleared so that bundled pictures which show nothing either do not restart the saver
            // again.
            view->fallBack = nullptr;
            // Noted before End and Reload, while the reason and the line still describe the
            // library that failed.
            if (view->stats != nullptr)
                view->stats->NoteFallback(sinceStart(), saver->NothingReason(),
                                          saver->LibraryLine());
            saver->End();
            saver->Reload();
            if (saver->Create(properties) != 0 || saver->Begin() != 1) {
                *error = "the module could not start again on the bundled pictures";
                saver->End();
                return false;
            }
        }
    }
    if (view->stats != nullptr) {
        view->stats->NoteLibrary(saver->LibraryLine());
        // True for a saver that cannot tell (-1); false for one that can, whether a picture came
        // (1) or not (0).
        view->stats->NoteNoPictureKnown(saver->PictureShown() < 0);
    }
    saver->End();
    return true;
}

// Which values count as known is left to ReadDecodeAheadSetting, so this warning keeps no list to
// match beyond its own wording.
void WarnOnUnknownDecodeAhead(const char* value, std::FILE* err) {
    if (ReadDecodeAheadSetting(value) != DecodeAheadSetting::Unknown) return;
    std::fprintf(err,
                 "tidepool: warning: TIDEPOOL_DECODE_AHEAD=%s is not 0, off, false or no, so "
                 "pictures are still decoded ahead\n",
                 QuoteName(value).c_str());
}

}  // namespace tp::player
