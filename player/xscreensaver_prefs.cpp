#include "player/xscreensaver_prefs.h"

#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace tp::player {
namespace {

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool IsTrue(const std::string& value) {
    return strcasecmp(value.c_str(), "true") == 0 || strcasecmp(value.c_str(), "yes") == 0 ||
           strcasecmp(value.c_str(), "on") == 0;
}

}  // namespace

std::string XScreenSaverImageFolder(const std::string& home) {
    std::ifstream file(home + "/.xscreensaver");
    if (!file) return {};
    std::string folder;
    bool choose = false, continued = false;
    std::string line;
    while (std::getline(file, line)) {
        // A resource such as programs: runs on over lines ending in '\'.
        const bool part = continued;
        continued = !line.empty() && line.back() == '\\';
        if (part) continue;
        const std::string text = Trimmed(line);
        const size_t colon = text.find(':');
        if (text.empty() || text[0] == '!' || text[0] == '#' || colon == std::string::npos)
            continue;
        const std::string name = text.substr(0, colon);
        const std::string value = Trimmed(text.substr(colon + 1));
        if (name == "imageDirectory") folder = value;
        if (name == "chooseRandomImages") choose = IsTrue(value);
    }
    if (!choose || folder.empty() || folder.find("://") != std::string::npos) return {};
    if (folder == "~" || folder.compare(0, 2, "~/") == 0) folder = home + folder.substr(1);
    if (folder[0] != '/') return {};  // relative to nothing we know, or ~other
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    return folder;
}

std::string UserXScreenSaverImageFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return XScreenSaverImageFolder(home);
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? XScreenSaverImageFolder(entry->pw_dir)
                                                        : std::string();
}

}  // namespace tp::player
