// The module's core in-process, for hosts that link it rather than load the
// shared module: offline recording, folder checks, tests and benchmarks. It
// comes with the core library; the shared module exports none of it.
//
// A session is the module from library load to unload, driven the way the
// exports drive it, but with tunables and a platform of the host's choosing.
// The core keeps one module-level state, so one session lives at a time,
// on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tidepool/device.h"
#include "tidepool/host.h"
#include "tidepool/platform.h"
#include "tidepool/tunables.h"

namespace tp {

class Session {
  public:
    // Library load with the defaults and the platform in force.
    Session();
    // Library load with these tunables; baseWidth and baseHeight are Create's.
    explicit Session(const Tunables& tunables);
    // The same on this platform, which stays in force until the session ends.
    Session(const Tunables& tunables, const Platform& platform);
    // Library unload; the platform in force before comes back.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // As Create, BeginSaver, RenderSaver and Stop, with the same results.
    int32_t Create(const HostProperties& properties);
    int32_t Begin();
    int32_t Render();
    void Stop();

    // The tunables as the module holds them now (a start may flip a sign).
    const Tunables& tunables() const;

    // What a start would find below moduleDirectory: the image folder it
    // forms and the files it lists there, in the order the module keeps
    // them. False, with nothing listed, when the folder's path is too long
    // for the module. Leaves the catalogue as a start would.
    bool ListImages(const char* moduleDirectory, std::string* folder,
                    std::vector<std::string>* paths);

  private:
    Platform saved_;
    bool swapped_ = false;
};

// The image folder a start forms below moduleDirectory (null reads as "");
// false, and an empty folder, when its path is too long for the module.
bool ImageFolderOf(const char* moduleDirectory, std::string* folder);

// What a file's first bytes say, read the way the module's decoder reads
// them.
struct ImageProbe {
    enum class Format { None, Jpeg, Bmp, Tga };
    Format format = Format::None;  // by signature (TGA: by its name and a plausible header)
    bool accepted = false;         // the decoder would hand the bytes to that format's loader
    uint32_t width = 0;            // the size the header claims; 0 where it names none
    uint32_t height = 0;
    uint8_t jpegFrame = 0;  // JPEG: frame marker (0xC0 baseline, 0xC2 progressive), 0 if none
    bool turned = false;    // JPEG: the orientation tag turns it a quarter; shown, its sides swap
    // Why the decoder gets no picture from these bytes, as far as they tell
    // ("truncated BMP header"); null when they may give one. Static text.
    const char* refusal = nullptr;
};
// path names the file the bytes came from (only TGA goes by the name).
ImageProbe ProbeImageHeader(const uint8_t* bytes, size_t size, const char* path);

// Decodes the file the way a start does, on device; true when it gives an
// image.
bool ImageDecodes(Device* device, const char* path);

}  // namespace tp
