#include "player/xscreensaver_prefs.h"

#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "player/quote.h"

namespace tp::player {
namespace {

// Far beyond any settings file XScreenSaver writes (some kilobytes).
constexpr size_t kMaxPrefsBytes = size_t{1} << 20;

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A resource file's booleans, as Xt converts them.
bool IsTrue(const std::string& value) {
    for (const char* yes : {"true", "yes", "on", "1"}) {
        if (strcasecmp(value.c_str(), yes) == 0) return true;
    }
    return false;
}

// The resource name without the forms that address it to XScreenSaver:
// "*imageDirectory", "xscreensaver.imageDirectory" or "XScreenSaver*...".
std::string ResourceName(const std::string& key) {
    std::string name = key;
    for (const char* prefix : {"xscreensaver", "XScreenSaver"}) {
        const size_t n = std::strlen(prefix);
        if (name.size() > n + 1 && name.compare(0, n, prefix) == 0 &&
            (name[n] == '.' || name[n] == '*')) {
            name.erase(0, n + 1);
            break;
        }
    }
    if (!name.empty() && name[0] == '*') name.erase(0, 1);
    return name;
}

// The file's text when it is a regular file (or a link to one) of at most
// kMaxPrefsBytes; otherwise false, with a warning unless there is no file.
// Opened without blocking, so that a FIFO there cannot hold the start.
bool ReadPrefs(const std::string& path, std::string* text, std::string* warning) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) *warning = QuoteName(path) + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        *warning = QuoteName(path) + " is not a regular file";
        ok = false;
    } else if (ok && static_cast<uint64_t>(st.st_size) > kMaxPrefsBytes) {
        *warning = QuoteName(path) + " is larger than 1 MiB";
        ok = false;
    }
    std::vector<char> bytes(kMaxPrefsBytes + 1);
    size_t have = 0;
    while (ok && have < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + have, bytes.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *warning = QuoteName(path) + ": " + std::strerror(errno);
            ok = false;
        }
        if (n <= 0) break;
        have += static_cast<size_t>(n);
    }
    close(fd);
    if (ok && have > kMaxPrefsBytes) {  // it grew while we read
        *warning = QuoteName(path) + " is larger than 1 MiB";
        ok = false;
    }
    if (ok) text->assign(bytes.data(), have);
    return ok;
}

}  // namespace

std::string XScreenSaverImageFolder(const std::string& home, std::string* warning) {
    std::string text, said;
    if (!ReadPrefs(home + "/.xscreensaver", &text, &said)) {
        if (warning != nullptr && !said.empty())
            *warning = said + "; its picture folder is not used";
        return {};
    }
    std::string folder;
    bool choose = false;
    size_t at = 0;
    while (at < text.size()) {
        // A line, joined with the next ones while it ends in '\'. A NUL ends
        // the line's text, as it does for XScreenSaver, which reads C strings.
        std::string line;
        for (;;) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::string part = text.substr(at, end - at);
            at = end + 1;
            part.resize(std::strlen(part.c_str()));
            if (!part.empty() && part.back() == '\r') part.pop_back();
            const bool continued = !part.empty() && part.back() == '\\' && at <= text.size();
            if (continued) part.pop_back();
            line += part;
            if (!continued) break;
        }
        const std::string trimmed = Trimmed(line);
        const size_t colon = trimmed.find(':');
        if (trimmed.empty() || trimmed[0] == '!' || trimmed[0] == '#' || colon == std::string::npos)
            continue;
        const std::string name = ResourceName(Trimmed(trimmed.substr(0, colon)));
        const std::string value = Trimmed(trimmed.substr(colon + 1));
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

std::string UserXScreenSaverImageFolder(std::FILE* err) {
    std::string home;
    const char* fromEnv = std::getenv("HOME");
    if (fromEnv != nullptr && *fromEnv != '\0') {
        home = fromEnv;
    } else {
        const passwd* entry = getpwuid(getuid());
        if (entry == nullptr || entry->pw_dir == nullptr) return {};
        home = entry->pw_dir;
    }
    std::string warning;
    std::string folder = XScreenSaverImageFolder(home, &warning);
    if (!warning.empty()) std::fprintf(err, "tidepool: warning: %s\n", warning.c_str());
    return folder;
}

}  // namespace tp::player
