// The picture library's walk over hostile trees: link loops, a tree 10,000
// folders deep, a folder of a million files, awkward names, a FIFO named as
// a photo, folders that vanish or cannot be read, and broken pictures.
// Each walk ends, lists what it should once, keeps to its limits, and every
// picture left out or not shown has a reason.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/textures/fixtures.h"
#include "textures/catalogue.h"
#include "textures/library.h"
#include "tidepool/embed.h"

namespace tp::test {
namespace {

namespace fs = std::filesystem;

struct Walked {
    std::vector<std::string> paths;  // below the root
    Session::LibraryStats stats;
};

Walked Walk(const std::string& root, const Platform& platform = NativePlatform()) {
    LibraryWalk walk(root.c_str(), platform);
    walk.Wait();
    Walked out;
    out.stats = walk.stats();
    for (uint32_t i = 0; i < walk.size(); ++i)
        out.paths.push_back(walk.path(i).substr(root.size() + 1));
    return out;
}

void Touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fclose(file);
}

// Removes a chain of folders named "d" too deep for paths, with one
// descriptor at a time: down to the bottom, emptying each folder of its
// files, then up again removing each.
void RemoveChain(const fs::path& top) {
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    int depth = 0;
    while (fd >= 0) {
        if (DIR* dir = fdopendir(dup(fd))) {
            while (const dirent* e = readdir(dir)) {
                if (e->d_type != DT_DIR) unlinkat(fd, e->d_name, 0);
            }
            closedir(dir);
        }
        const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (next < 0) break;
        close(fd);
        fd = next;
        ++depth;
    }
    for (; depth > 0 && fd >= 0; --depth) {
        const int up = openat(fd, "..", O_RDONLY | O_DIRECTORY);
        close(fd);
        unlinkat(up, "d", AT_REMOVEDIR);
        fd = up;
    }
    if (fd >= 0) close(fd);
    rmdir(top.c_str());
}

// A reader that runs `hook` once, when the top level's listing ends, and
// refuses the folders whose path ends in "/locked/".
struct HookedReader {
    static inline Platform native;
    static inline std::function<void()> hook;
    static inline FolderHandle top = kFolderNone;
    static FolderHandle Open(const char* path, FolderInfo* info) {
        const size_t n = std::strlen(path);
        if (n >= 8 && std::strcmp(path + n - 8, "/locked/") == 0) {
            info->problem = FolderProblem::Denied;
            return kFolderNone;
        }
        const FolderHandle handle = native.openFolder(path, info);
        if (top == kFolderNone) top = handle;
        return handle;
    }
    static int Read(FolderHandle handle, FolderEntry* out) {
        const int got = native.readFolder(handle, out);
        if (got == 0 && handle == top && hook) {
            hook();
            hook = nullptr;
        }
        return got;
    }
};

TEST(LibraryAbuse, HostileTreesEndBoundedAndSayWhy) {
    const std::vector<uint8_t> jpeg = EncodeJpeg(Quadrants(32, 32), JpegKind::Baseline);
    struct Row {
        const char* label;
        std::function<void(const fs::path&)> make;
        std::vector<std::string> listed;  // empty: not compared
        uint32_t entries;
        uint32_t foldersLeftOut;
        uint32_t entriesLeftOut;  // named as pictures, but not regular files
        const char* note;         // in the walk's note: the first left out
        std::function<void()> duringWalk;
    };
    fs::path root;  // of the row being walked
    const std::vector<Row> table = {
        {"link loops",
         [&](const fs::path& r) {
             Touch(r / "a/p.jpg");
             Touch(r / "b/q.jpg");
             fs::create_directory_symlink(".", r / "self");
             fs::create_directory_symlink("../b", r / "a/to-b");
             fs::create_directory_symlink("../a", r / "b/to-a");
             fs::create_directory_symlink(r, r / "a/to-top");
             fs::create_symlink("q.jpg", r / "b/also-q.jpg");  // a link to a file is a file
         },
         // b is first reached through a/to-b, and walked there only.
         {"a/p.jpg", "a/to-b/also-q.jpg", "a/to-b/q.jpg"},
         3,
         0,
         0,
         "",
         nullptr},
        {"10,000 folders deep",
         [&](const fs::path& r) {
             Touch(r / "d/d/d/shallow.jpg");
             int fd = open(r.c_str(), O_RDONLY | O_DIRECTORY);
             for (int i = 0; i < 10000; ++i) {
                 mkdirat(fd, "d", 0755);
                 const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
                 close(fd);
                 fd = next;
             }
             close(openat(fd, "deep.jpg", O_CREAT | O_WRONLY, 0644));
             close(fd);
         },
         {"d/d/d/shallow.jpg"},
         1,
         1,
         0,
         "is too deep",
         nullptr},
        {"names with newlines and bytes that are not UTF-8",
         [&](const fs::path& r) {
             Touch(r / "line\nbreak.jpg");
             Touch(r / "\xff\xfe.png");
             Touch(r / "sub\n/x.gif");
         },
         {"line\nbreak.jpg", "\xff\xfe.png", "sub\n/x.gif"},
         3,
         0,
         0,
         "",
         nullptr},
        {"a FIFO named photo.jpg in a subfolder",
         [&](const fs::path& r) {
             fs::create_directories(r / "phone");
             ASSERT_EQ(mkfifo((r / "phone/photo.jpg").c_str(), 0644), 0);
             Touch(r / "phone/real.jpg");
         },
         {"phone/real.jpg"},
         1,
         0,
         1,
         "phone/photo.jpg is not a regular file",
         nullptr},
        {"a subfolder removed and a file replaced during the walk",
         [&](const fs::path& r) {
             Touch(r / "gone/a.jpg");
             Touch(r / "sub/x.jpg");
             Touch(r / "sub/y.jpg");
         },
         {"sub/y.jpg"},
         1,
         0,
         1,
         "sub/x.jpg is not a regular file",
         [&] {
             fs::remove_all(root / "gone");
             fs::remove(root / "sub/x.jpg");
             mkfifo((root / "sub/x.jpg").c_str(), 0644);
         }},
        {"an unreadable subfolder",
         [&](const fs::path& r) {
             Touch(r / "locked/secret.jpg");
             Touch(r / "open/fine.jpg");
         },
         {"open/fine.jpg"},
         1,
         1,
         0,
         "locked/ cannot be read",
         nullptr},
    };
    HookedReader::native = NativePlatform();
    for (const Row& row : table) {
        ScratchFolder scratch;
        root = scratch.path();
        row.make(root);
        HookedReader::hook = row.duringWalk;
        HookedReader::top = kFolderNone;
        Platform hooked = NativePlatform();
        hooked.openFolder = HookedReader::Open;
        hooked.readFolder = HookedReader::Read;
        const Walked walked = Walk(root.string(), hooked);
        EXPECT_TRUE(walked.stats.walkDone) << row.label;
        if (!row.listed.empty()) {
            EXPECT_EQ(walked.paths, row.listed) << row.label;
        }
        EXPECT_EQ(walked.stats.entries, row.entries) << row.label;
        EXPECT_EQ(walked.stats.foldersLeftOut, row.foldersLeftOut) << row.label;
        EXPECT_EQ(walked.stats.entriesLeftOut, row.entriesLeftOut) << row.label;
        EXPECT_NE(walked.stats.note.find(row.note), std::string::npos)
            << row.label << ": " << walked.stats.note;
        // Every listed picture here is empty (or gone): each has a reason.
        for (const std::string& path : walked.paths) {
            const PictureCheck check = CheckPicture((root / path).c_str());
            EXPECT_FALSE(check.decodes) << row.label << ": " << path;
            EXPECT_STRNE(check.reason, "") << row.label << ": " << path;
        }
        if (std::string(row.label).find("deep") != std::string::npos) {
            RemoveChain(root / "d");
        }
    }
    // The FIFO itself, asked for directly, is never opened for reading.
    ScratchFolder scratch;
    ASSERT_EQ(mkfifo((scratch.path() / "photo.jpg").c_str(), 0644), 0);
    EXPECT_STREQ(CheckPicture((scratch.path() / "photo.jpg").c_str()).reason, "not a regular file");
}

// A million files in one folder: every one listed, in bounded memory, which
// the test prints per entry.
// Paths up to the limit's 4,096 bytes (the NUL among them) are walked: a
// picture at 2,230 bytes and one at 4,095 are listed; past it a picture, and
// a folder with no room left for a name, are left out, and the check names
// the first with its reason. Made with one descriptor at a time, since the
// deepest names are too long for the system's calls.
TEST(LibraryAbuse, PathsUpToTheLimitAreWalkedAndThoseBeyondNamed) {
    ScratchFolder scratch;
    const std::string root = scratch.path().string();
    size_t used = root.size() + 1;  // the full path so far, its separator kept
    ASSERT_LT(used, 1000u) << "the scratch folder's path is too long for this test";
    std::vector<int> fds = {open(root.c_str(), O_RDONLY | O_DIRECTORY)};
    std::vector<std::string> links;
    const auto file = [](int fd, const std::string& name) {
        close(openat(fd, name.c_str(), O_CREAT | O_WRONLY, 0644));
    };
    const auto named = [](size_t length) { return std::string(length - 4, 'p') + ".jpg"; };
    const auto down = [&](size_t length) {
        links.push_back(std::string(length, static_cast<char>('a' + links.size() % 26)));
        mkdirat(fds.back(), links.back().c_str(), 0755);
        fds.push_back(openat(fds.back(), links.back().c_str(), O_RDONLY | O_DIRECTORY));
        used += length + 1;
    };
    while (used < 2000) down(std::min<size_t>(200, 2000 - used + 1));
    const std::string middle = named(2230 - used);  // once left out
    file(fds.back(), middle);
    const std::string middleBelow = [&] {
        std::string below;
        for (const std::string& link : links) below += link + "/";
        return below;
    }();
    while (4096 - used > 150) down(std::min<size_t>(200, 4096 - used - 120));
    const std::string fits = named(4095 - used);  // 4,095 bytes and the NUL
    const std::string over = named(4096 - used);
    const std::string roomless(4094 - used, 's');  // its path and a separator fill it
    file(fds.back(), fits);
    file(fds.back(), over);
    mkdirat(fds.back(), roomless.c_str(), 0755);
    const int roomFd = openat(fds.back(), roomless.c_str(), O_RDONLY | O_DIRECTORY);
    file(roomFd, "y.jpg");  // any name below it is too long
    ASSERT_TRUE(std::none_of(fds.begin(), fds.end(), [](int fd) { return fd < 0; }) && roomFd >= 0);

    const Walked walked = Walk(root);
    std::string below;
    for (const std::string& link : links) below += link + "/";
    EXPECT_EQ(walked.paths, (std::vector<std::string>{middleBelow + middle, below + fits}));
    const Session::LibraryStats& stats = walked.stats;
    EXPECT_EQ(stats.entriesLeftOut, 2u);
    EXPECT_EQ(stats.leftOut[Session::LibraryStats::PathTooLong], 2u);
    const std::string& first = stats.firstLeftOut[Session::LibraryStats::PathTooLong];
    EXPECT_EQ(first.rfind("...", 0), 0u) << first;  // its end kept: the folder and the name
    EXPECT_EQ(first.substr(first.size() - over.size() - 1), "/" + over);
    EXPECT_NE(stats.note.find(" has too long a path"), std::string::npos) << stats.note;

    unlinkat(roomFd, "y.jpg", 0);
    close(roomFd);
    for (const std::string& name : {fits, over}) unlinkat(fds.back(), name.c_str(), 0);
    unlinkat(fds.back(), roomless.c_str(), AT_REMOVEDIR);
    for (size_t level = links.size(); level > 0; --level) {
        unlinkat(fds[level], middle.c_str(), 0);
        close(fds[level]);
        unlinkat(fds[level - 1], links[level - 1].c_str(), AT_REMOVEDIR);
    }
    close(fds[0]);
}

TEST(LibraryAbuse, AMillionFilesInOneFolder) {
    ScratchFolder scratch;
    const fs::path folder = scratch.path() / "dump";
    fs::create_directories(folder);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    char name[32];
    constexpr int kFiles = 1000000;
    for (int i = 0; i < kFiles; ++i) {
        std::snprintf(name, sizeof(name), "IMG_%07d.jpg", i);
        const int file = openat(fd, name, O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(file, 0) << name;
        close(file);
    }
    close(fd);
    const auto began = std::chrono::steady_clock::now();
    const Platform platform = NativePlatform();
    TextureSlots slots;
    slots.platform = &platform;
    PictureLibrary* library = nullptr;
    const std::string root = scratch.path().string();
    ScanImageFolder(slots, root.c_str());
    ASSERT_TRUE(BeginLibrary(&library, platform, &slots, root.c_str(), false));
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    EXPECT_EQ(library->entryCount, static_cast<uint32_t>(kFiles));
    char path[kLibraryMaxPath];
    ASSERT_TRUE(FormLibraryPath(*library, 123456, path, sizeof(path)));
    EXPECT_TRUE(std::string(path).ends_with("/dump/IMG_0123456.jpg")) << path;
    // Storage: the entry blocks and the name blocks in use.
    const double entryBytes = static_cast<double>(sizeof(LibraryEntry));
    const double textBytes = static_cast<double>(library->textUsed) / kFiles;
    std::printf(
        "a million pictures walked in %.0f ms; %.1f bytes per entry (%.0f entry, %.1f name)\n", ms,
        entryBytes + textBytes, entryBytes, textBytes);
    EXPECT_STREQ(CheckPicture(path).reason, "empty file");
    FreeLibrary(&library);
    ClearCatalogue(slots);
}

}  // namespace
}  // namespace tp::test
