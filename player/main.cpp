// tidepool: watch the module in a window, run it as an XScreenSaver hack,
// record it offline, or check a picture folder.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "player/check_mode.h"
#include "player/hack_mode.h"
#include "player/library_check.h"
#include "player/loader_log.h"
#include "player/module_host.h"
#include "player/options.h"
#include "player/record_mode.h"
#include "player/signals.h"
#include "player/window_mode.h"
#include "player/xscreensaver_list.h"
#include "tidepool/embed.h"

int main(int argc, char** argv) {
    using namespace tp::player;
    // A player linked against a core of another embedding API would read its
    // records at the wrong offsets: refuse before any of them is made.
    if (!TIDEPOOL_CHECK_EMBED_VERSION()) {
        std::fputs("tidepool: this program and its core were built from different versions\n",
                   stderr);
        return 1;
    }
    // Before any loader can speak.
    CatchLoaderMessages();
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, std::getenv("XSCREENSAVER_WINDOW"), &options, &error)) {
        // As command-line tools do: what is wrong, and where the help is.
        std::fprintf(stderr, "tidepool: %s\n%s\n", error.c_str(), kUsageHint);
        return 2;
    }
    // SDL and Xlib both read it, so -display reaches either mode.
    if (!options.display.empty()) setenv("DISPLAY", options.display.c_str(), 1);
    // The modes that run the module: a word on a decode-ahead setting they do
    // not know, and SIGTERM, SIGINT and SIGHUP asking them to stop after
    // their clean-up, from before any of them makes its private folder.
    if (options.mode == Mode::Window || options.mode == Mode::Hack ||
        options.mode == Mode::Record) {
        WarnOnUnknownDecodeAhead(std::getenv("TIDEPOOL_DECODE_AHEAD"), stderr);
        InstallQuitSignals();
    }
    switch (options.mode) {
        case Mode::Help:
            std::fputs(UsageText(), stdout);
            return 0;
        case Mode::Version:
            std::puts("tidepool " TIDEPOOL_VERSION "\n" TIDEPOOL_COPYRIGHT ". " TIDEPOOL_LICENCE
                      ".");
            return 0;
        case Mode::AddToXScreenSaver:
            return EditUserXScreenSaverList(ListEdit::Add, stdout, stderr);
        case Mode::RemoveFromXScreenSaver:
            return EditUserXScreenSaverList(ListEdit::Remove, stdout, stderr);
        case Mode::Check:
            return options.flat ? RunCheck(options.checkFolder, stdout)
                                : RunLibraryCheck(options.checkFolder, stdout, stderr);
        case Mode::Record:
            return RecordMain(options);
        case Mode::Hack:
            return EndBySignal(HackMain(options));
        case Mode::Window:
            return EndBySignal(WindowMain(options));
    }
    return 2;
}
