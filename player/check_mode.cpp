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

#include "player/private_dir.h"
#include "player/quote.h"
#include "tidepool/embed.h"
#include "tidepool/memory_device.h"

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
    // Opened first and then looked at, as the decoder does: a name checked
    // and then opened could be a FIFO by the time of the open, which would
    // block; a non-blocking open never does.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        s.reason = errno == EISDIR ? "a folder, not a file"
                                   : std::string("cannot be read: ") + std::strerror(errno);
        return s;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        s.reason = S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a regular file";
        close(fd);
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

namespace {

// One reading of the folder: every name in it, sorted. The module's list
// and the other entries both come from it, so that a file added or removed
// meanwhile cannot be in one list and missing from the other.
struct ReadName {
    std::string name;
    bool isFolder;
};

bool ReadFolder(const std::string& folder, std::vector<ReadName>* entries, std::string* error) {
    entries->clear();
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        *error = std::strerror(errno);
        return false;
    }
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // stat only looks: it never opens what the name is.
        const bool isFolder = stat((folder + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        entries->push_back({name, isFolder});
        errno = 0;
    }
    const int failed = errno;
    closedir(dir);
    if (failed != 0) {
        *error = std::strerror(failed);
        return false;
    }
    std::sort(entries->begin(), entries->end(),
              [](const ReadName& a, const ReadName& b) { return a.name < b.name; });
    return true;
}

// The module's scan run over that reading: a listing platform that answers
// each of its patterns from the names read, as the native one answers from
// the folder (a name ending in the pattern's extension, any letter case, of
// fewer than 260 bytes, in byte order).
const std::vector<ReadName>* gReadNames = nullptr;
struct NameListing {
    std::vector<const std::string*> names;
    size_t next = 0;
};

bool Take(NameListing* listing, FindEntry* out) {
    if (listing->next >= listing->names.size()) return false;
    const std::string& name = *listing->names[listing->next++];
    std::memcpy(out->name, name.c_str(), name.size() + 1);
    return true;
}

FindHandle FindFirstRead(const char* pattern, FindEntry* out) {
    const char* star = std::strrchr(pattern, '*');
    if (gReadNames == nullptr || star == nullptr || std::strchr(star, '/') != nullptr)
        return kFindNone;
    const size_t e = std::strlen(star + 1);
    auto* listing = new NameListing;
    for (const ReadName& entry : *gReadNames) {
        const std::string& n = entry.name;
        if (n.size() >= e && n.size() < sizeof(out->name) &&
            strcasecmp(n.c_str() + n.size() - e, star + 1) == 0) {
            listing->names.push_back(&n);
        }
    }
    if (!Take(listing, out)) {
        delete listing;
        return kFindNone;
    }
    return reinterpret_cast<FindHandle>(listing);
}

int FindNextRead(FindHandle handle, FindEntry* out) {
    return Take(reinterpret_cast<NameListing*>(handle), out) ? 0 : -1;
}

void FindCloseRead(FindHandle handle) {
    if (handle != kFindNone) delete reinterpret_cast<NameListing*>(handle);
}

// The files the module's scan finds among the names read from folder.
bool CatalogueOf(const std::string& folder, const std::vector<ReadName>& entries,
                 std::vector<std::string>* files, std::string* error) {
    files->clear();
    // Through the module's own directory, so that its path limit applies.
    PrivateModuleDir dir;
    if (!dir.Make(folder, error)) return false;
    Platform listing = NativePlatform();
    listing.findFirst = FindFirstRead;
    listing.findNext = FindNextRead;
    listing.findClose = FindCloseRead;
    gReadNames = &entries;
    std::string prefix;
    std::vector<std::string> paths;
    bool fits;
    {
        Session session(Tunables{}, listing);
        fits = session.ListImages(dir.path().c_str(), &prefix, &paths);
    }
    gReadNames = nullptr;
    if (!fits) {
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

}  // namespace

bool CatalogueFiles(const std::string& folder, std::vector<std::string>* files,
                    std::string* error) {
    std::vector<ReadName> entries;
    if (!ReadFolder(folder, &entries, error)) {
        *error = QuoteName(folder) + ": cannot be read: " + *error;
        files->clear();
        return false;
    }
    return CatalogueOf(folder, entries, files, error);
}

bool Decodes(const std::string& path) {
    MemoryDevice device;
    return ImageDecodes(&device, path.c_str());
}

namespace {

// The entries read other than the given files, in name order.
std::vector<ReadName> OtherEntries(const std::vector<ReadName>& entries,
                                   const std::vector<std::string>& files) {
    std::set<std::string> listed;
    for (const std::string& file : files) listed.insert(file.substr(file.rfind('/') + 1));
    std::vector<ReadName> others;
    for (const ReadName& entry : entries) {
        if (listed.count(entry.name) == 0) others.push_back(entry);
    }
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
    std::vector<ReadName> entries;
    std::vector<std::string> files;
    std::string error;
    if (!ReadFolder(folder, &entries, &error)) {
        std::fprintf(out, "%s: cannot be read: %s; the module would show black\n",
                     QuoteName(folder).c_str(), error.c_str());
        return 1;
    }
    if (!CatalogueOf(folder, entries, &files, &error)) {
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
    const auto others = OtherEntries(entries, files);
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
