#include "player/private_dir.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "player/quote.h"
#include "player/signals.h"
#include "tidepool/embed.h"

namespace tp::player {
namespace {

bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder holding the running program.
std::string ProgramFolder() {
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    std::string path(buffer.data(), static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string Absolute(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return path;
    std::string out(resolved);
    std::free(resolved);
    return out;
}

// <prefix>/bin/tidepool -> <prefix>/<libdir>/tidepool
std::string InstalledModuleFolder() {
    const std::string bin = ProgramFolder();
    if (bin.empty()) return {};
    return bin + "/../" TIDEPOOL_INSTALL_LIBDIR "/tidepool";
}

}  // namespace

namespace {

// The id in a private folder's name, "tidepool-<id>-XXXXXX"; 0 when the
// name is not one of ours.
pid_t OwnerOf(const char* name) {
    constexpr size_t kPrefix = sizeof("tidepool-") - 1;
    if (std::strncmp(name, "tidepool-", kPrefix) != 0) return 0;
    const char* digits = name + kPrefix;
    char* end = nullptr;
    errno = 0;
    const long id = std::strtol(digits, &end, 10);
    if (end == digits || *digits < '1' || *digits > '9' || errno != 0 || id <= 0 || id > INT_MAX ||
        *end != '-' || std::strlen(end + 1) != 6)
        return 0;
    return static_cast<pid_t>(id);
}

}  // namespace

void RemoveStaleModuleDirs(const std::string& parent) {
    DIR* dir = opendir(parent.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = readdir(dir)) {
        const pid_t owner = OwnerOf(entry->d_name);
        // A live process's folder stays: XScreenSaver runs one hack a screen.
        if (owner == 0 || owner == getpid() || kill(owner, 0) == 0 || errno != ESRCH) continue;
        const std::string folder = parent + "/" + entry->d_name;
        struct stat st {};
        if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
            continue;
        // Only what a run makes: the link (never what it points to) and the
        // two folders; anything else in them keeps them.
        const std::string resources = folder + "/resources";
        const std::string link = resources + "/textures";
        if (lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) unlink(link.c_str());
        rmdir(resources.c_str());
        rmdir(folder.c_str());
    }
    closedir(dir);
}

bool PrivateModuleDir::Make(const std::string& pictures, std::string* error) {
    Remove();
    // The module refuses a directory whose picture folder path passes its
    // limit and would then show black, so a TMPDIR too long for it gives way
    // to /tmp.
    const auto fits = [](const std::string& folder) {
        std::string formed;
        return ImageFolderOf(folder.c_str(), &formed);
    };
    // The process id in the name lets a later run remove the folder of one
    // that could not (killed, or crashed inside a library).
    const std::string leaf = "/tidepool-" + std::to_string(getpid()) + "-XXXXXX";
    const char* tmp = std::getenv("TMPDIR");
    std::string parent = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    if (!fits(parent + leaf)) parent = "/tmp";
    RemoveStaleModuleDirs(parent);
    const std::string pattern = parent + leaf;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        *error =
            "cannot make a private folder in " + QuoteName(pattern) + ": " + std::strerror(errno);
        return false;
    }
    path_ = name.data();
    NoteFolderToRemoveAtQuit(path_);
    if (!fits(path_)) {
        // Never hand over a folder the module would scan as empty.
        *error = "no private folder fits the module's path limit (" + QuoteName(path_) + ")";
        Remove();
        return false;
    }
    const std::string resources = path_ + "/resources";
    if (mkdir(resources.c_str(), 0700) != 0 ||
        symlink(Absolute(pictures).c_str(), (resources + "/textures").c_str()) != 0) {
        *error = "cannot prepare " + QuoteName(resources) + ": " + std::strerror(errno);
        Remove();
        return false;
    }
    return true;
}

bool PrivateModuleDir::Relink(const std::string& pictures, std::string* error) {
    const std::string textures = path_ + "/resources/textures";
    const std::string next = textures + ".next";
    unlink(next.c_str());
    if (symlink(Absolute(pictures).c_str(), next.c_str()) != 0 ||
        rename(next.c_str(), textures.c_str()) != 0) {
        *error = "cannot relink " + QuoteName(textures) + ": " + std::strerror(errno);
        unlink(next.c_str());
        return false;
    }
    return true;
}

void PrivateModuleDir::Remove() {
    if (path_.empty()) return;
    const std::string resources = path_ + "/resources";
    unlink((resources + "/textures").c_str());
    rmdir(resources.c_str());
    rmdir(path_.c_str());
    ForgetFolderToRemoveAtQuit(path_);
    path_.clear();
}

std::string BundledPictures() {
    const std::string installed = InstalledModuleFolder() + "/resources/textures";
    if (IsFolder(installed)) return Absolute(installed);
    return TIDEPOOL_SOURCE_PICTURES;
}

std::string BundledModuleDir() {
    const std::string pictures = BundledPictures();
    const std::string below = "/resources/textures";
    const bool ends = pictures.size() > below.size() &&
                      pictures.compare(pictures.size() - below.size(), below.size(), below) == 0;
    return ends ? pictures.substr(0, pictures.size() - below.size()) : pictures;
}

bool ChoosePictures(const std::string& images, std::string* folder, std::string* error) {
    *folder = images.empty() ? BundledPictures() : images;
    if (!IsFolder(*folder)) {
        *error = (images.empty() ? "the bundled pictures are missing: " : "not a folder: ") +
                 QuoteName(*folder);
        return false;
    }
    return true;
}

}  // namespace tp::player
