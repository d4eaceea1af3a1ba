// tidepool.scr: the command line as Windows' display settings give it.
#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include <string>
#include <vector>

#include "screensaver/arguments.h"
#include "screensaver/clock.h"
#include "screensaver/dialog.h"
#include "screensaver/pictures.h"
#include "screensaver/saver_window.h"
#include "screensaver/settings_registry.h"
#include "screensaver/windows_text.h"
#include "tidepool/embed.h"

namespace {

std::vector<std::string> Arguments() {
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; words != nullptr && i < count; ++i) args.push_back(tp::saver::Narrow(words[i]));
    LocalFree(words);
    return args;
}

int Run() {
    using namespace tp::saver;
    const double start = NowMs();
    const std::vector<std::string> args = Arguments();
    const SaverCommand command = ParseSaverCommand(args);
    switch (command.mode) {
        case SaverMode::Password:
            return 0;
        case SaverMode::Invalid:
            MessageBoxW(nullptr,
                        Wide(command.error + "\n\nUse /s, /p HWND, /c or no argument.").c_str(),
                        L"Tidepool", MB_OK | MB_ICONERROR);
            return 2;
        case SaverMode::Settings:
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
            RunSettingsDialog(reinterpret_cast<HWND>(static_cast<uintptr_t>(command.window)));
            CoUninitialize();
            return 0;
        case SaverMode::FullScreen:
        case SaverMode::Preview:
            break;
    }

    // The core is linked in, so this fails only for a build mixed from
    // two trees; say so rather than run on misread records.
    if (!TIDEPOOL_CHECK_EMBED_VERSION()) {
        MessageBoxW(nullptr, L"This build of Tidepool is broken: its parts do not match.",
                    L"Tidepool", MB_OK | MB_ICONERROR);
        return 1;
    }
    const bool preview = command.mode == SaverMode::Preview;
    HWND parent = reinterpret_cast<HWND>(static_cast<uintptr_t>(command.window));
    if (preview && !IsWindow(parent)) return 1;
    // One full-screen run at a time; the run releases the mutex when it
    // leaves the screen.
    HANDLE guard = nullptr;
    if (!preview) {
        guard = CreateMutexW(nullptr, TRUE, L"Local\\TidepoolScreensaver");
        if (GetLastError() == ERROR_ALREADY_EXISTS) {
            if (guard != nullptr) CloseHandle(guard);
            return 0;
        }
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    RunRequest request;
    request.preview = preview;
    request.parent = parent;
    request.settings = LoadSettings();
    request.picturesFolder = PicturesFolder();
    request.fallbackDir = UnpackBundledPictures();
    request.startMs = start;
    request.guard = guard;
    // The tests' switches: /gdi presents through GDI, as without a usable
    // present; /nod3d draws in memory too, as without any device.
    for (size_t i = 1; i < args.size(); ++i) {
        const char* word = args[i].c_str();
        if (*word == '/' || *word == '-') ++word;
        request.gdi = request.gdi || _stricmp(word, "gdi") == 0;
        request.noDirect3D = request.noDirect3D || _stricmp(word, "nod3d") == 0;
    }
    const int status = RunSaver(request);
    CoUninitialize();
    return status;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return Run();
}
