#include "player/check_mode.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "player/memory_device.h"
#include "player/private_dir.h"
#include "player/quote.h"
#include "tidepool/embed.h"

namespace tp::player {
namespace {

// Enough for the header of any of the three formats, and for JPEG's
// markers up to the frame header in all but odd files.
constexpr size_t kSniffBytes = 1 << 20;

// The folder as its files are shown beneath it: without a trailing slash.
std::string ShownFolder(const std::string& folder) {
    return folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
}

}  // namespace

FileSniff SniffFile(const std::string& path) {
    FileSniff s;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        s.reason = std::string("cannot be read: ") + std::strerror(errno);
        return s;
    }
    if (S_ISDIR(st.st_mode)) {
        s.reason = "a folder, not a file";
        return s;
    }
    if (!S_ISREG(st.st_mode)) {
        s.reason = "not a regular file";
        return s;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        s.reason = std::string("cannot be read: ") + std::strerror(errno);
        return s;
    }
    std::vector<uint8_t> b(kSniffBytes);
    size_t have = 0;
    while (have < b.size()) {
        const ssize_t n = read(fd, b.data() + have, b.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            s.reason = std::string("cannot be read: ") + std::strerror(errno);
            close(fd);
            return s;
        }
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    close(fd);
    b.resize(have);
    s.readable = true;

    // The sizes and formats come from the decoder's own reading of the header.
    const ImageProbe header = ProbeImageHeader(b.data(), have, path.c_str());
    s.turned = header.turned;
    s.width = static_cast<int>(s.turned ? header.height : header.width);
    s.height = static_cast<int>(s.turned ? header.width : header.height);
    if (header.format == ImageProbe::Format::Jpeg) {
        s.kind = header.jpegFrame == 0xC2 ? "progressive JPEG" : "JPEG";
    } else if (header.format == ImageProbe::Format::Bmp) {
        s.kind = "BMP";
    } else if (header.format == ImageProbe::Format::Tga) {
        s.kind = "TGA";
    }
    if (header.refusal != nullptr) s.reason = header.refusal;
    return s;
}

bool CatalogueFiles(const std::string& folder, std::vector<std::string>* files,
                    std::string* error) {
    files->clear();
    // Scan the way the module does, through its own directory, so that its
    // path limit and listing apply as they would.
    PrivateModuleDir dir;
    if (!dir.Make(folder, error)) return false;
    Session session;
    std::string prefix;
    std::vector<std::string> paths;
    if (!session.ListImages(dir.path().c_str(), &prefix, &paths)) {
        *error = QuoteName(folder) + ": the path is too long for the module";
        return false;
    }
    const std::string shown = ShownFolder(folder);
    for (std::string& name : paths) {
        if (name.compare(0, prefix.size(), prefix) == 0) name = shown + name.substr(prefix.size());
        files->push_back(name);
    }
    return true;
}

bool Decodes(const std::string& path) {
    MemoryDevice device;
    return ImageDecodes(&device, path.c_str());
}

bool WarnWhenNothingDecodes(const std::string& folder, std::FILE* err) {
    std::vector<std::string> files;
    std::string error;
    if (!CatalogueFiles(folder, &files, &error)) return false;  // the mode itself will say
    for (const std::string& file : files) {
        if (SniffFile(file).readable && Decodes(file)) return false;
    }
    std::fprintf(err,
                 "tidepool: warning: no picture in %s decodes (the module reads .jpg, .bmp and "
                 ".tga files), so the view stays black; tidepool --check %s says why\n",
                 QuoteName(folder).c_str(), QuoteName(folder).c_str());
    return true;
}

namespace {

// The names in folder other than the given files, sorted; folders marked.
std::vector<std::pair<std::string, bool>> OtherEntries(const std::string& folder,
                                                       const std::vector<std::string>& files) {
    std::set<std::string> listed;
    for (const std::string& file : files) listed.insert(file.substr(file.rfind('/') + 1));
    std::vector<std::pair<std::string, bool>> others;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return others;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || listed.count(name) != 0) continue;
        struct stat st {};
        const bool isFolder = stat((folder + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        others.emplace_back(name, isFolder);
    }
    closedir(dir);
    std::sort(others.begin(), others.end());
    return others;
}

}  // namespace

int RunCheck(const std::string& folder, std::FILE* out) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) {
        std::fprintf(out, "%s: no such folder; the module would show black\n",
                     QuoteName(folder).c_str());
        return 1;
    }
    if (!S_ISDIR(st.st_mode)) {
        std::fprintf(out, "%s: a file, not a folder; give the folder that holds the pictures\n",
                     QuoteName(folder).c_str());
        return 1;
    }
    std::vector<std::string> files;
    std::string error;
    if (!CatalogueFiles(folder, &files, &error)) {
        std::fprintf(out, "%s\n", error.c_str());
        return 1;
    }

    int decoded = 0;
    const int listed = static_cast<int>(files.size());
    std::fprintf(out, "%s: %d file%s, in the order the module lists them\n",
                 QuoteName(folder).c_str(), listed, listed == 1 ? "" : "s");
    for (const std::string& file : files) {
        const std::string name = QuoteName(file);
        const FileSniff sniff = SniffFile(file);
        if (sniff.readable && Decodes(file)) {
            ++decoded;
            if (sniff.kind.empty()) {
                std::fprintf(out, "  %s: decodes\n", name.c_str());
            } else if (sniff.width > 0 && sniff.height > 0) {
                std::fprintf(out, "  %s: decodes, %s %dx%d%s\n", name.c_str(), sniff.kind.c_str(),
                             sniff.width, sniff.height,
                             sniff.turned ? " (turned upright by its orientation tag)" : "");
            } else {
                std::fprintf(out, "  %s: decodes, %s\n", name.c_str(), sniff.kind.c_str());
            }
        } else if (!sniff.reason.empty()) {
            std::fprintf(out, "  %s: does not decode: %s\n", name.c_str(), sniff.reason.c_str());
        } else {
            std::fprintf(out,
                         "  %s: does not decode: damaged, unsupported or too large (%s, header "
                         "says %dx%d)\n",
                         name.c_str(), sniff.kind.c_str(), sniff.width, sniff.height);
        }
    }
    const std::string shown = ShownFolder(folder);
    const auto others = OtherEntries(folder, files);
    for (const auto& [name, isFolder] : others) {
        std::fprintf(out, "  %s: not read: %s\n", QuoteName(shown + "/" + name).c_str(),
                     isFolder ? "a folder (the module does not look inside folders)"
                              : "only .jpg, .bmp and .tga are shown");
    }
    std::fprintf(out, "%d of %d decode%s", decoded, listed,
                 listed == 0 ? "; the module would show black" : "");
    if (!others.empty())
        std::fprintf(out, "; %zu other entr%s not read", others.size(),
                     others.size() == 1 ? "y is" : "ies are");
    std::fputc('\n', out);
    return listed > 0 && decoded == listed ? 0 : 1;
}

}  // namespace tp::player
