#include "player/leak_check.h"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
// Read by LeakSanitizer at start-up: memory a library keeps for the life of
// the process and frees at no shutdown call SDL makes; none of our code
// holds or loses it. (What SDL's X and GL libraries keep is found through
// their globals once they stay loaded, and needs no line.)
extern "C" const char* __lsan_default_suppressions() {
    // D-Bus, which SDL opens for the screensaver inhibition and input
    // methods: dbus_shutdown is never called (other users of the connection
    // may remain), so libdbus keeps its per-process tables (1 KB) to the end.
    return "leak:libdbus-1.so\n";
}
#endif

namespace tp::player {

#if defined(__SANITIZE_ADDRESS__)
namespace {

int KeepOne(dl_phdr_info* info, size_t, void*) {
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

}  // namespace

void KeepLibrariesForLeakCheck() {
    dl_iterate_phdr(KeepOne, nullptr);
}
#else
void KeepLibrariesForLeakCheck() {}
#endif

}  // namespace tp::player
