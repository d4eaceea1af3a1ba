#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "player/check_mode.h"
#include "player/library_check.h"
#include "player/png_writer.h"
#include "tests/player/process.h"

namespace tp::player {
namespace {

void Put16(std::string* s, uint32_t v) {
    s->push_back(static_cast<char>(v & 0xFF));
    s->push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string* s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// A 24-bit bottom-up BMP of width x height, rows padded to four bytes;
// claimed sizes may lie, in which case the pixels are left out.
std::string Bmp(int32_t width, int32_t height, bool withPixels = true) {
    const uint32_t row = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    const uint32_t pixels = withPixels ? row * static_cast<uint32_t>(height) : 0;
    std::string s = "BM";
    Put32(&s, 54 + pixels);
    Put32(&s, 0);
    Put32(&s, 54);
    Put32(&s, 40);
    Put32(&s, static_cast<uint32_t>(width));
    Put32(&s, static_cast<uint32_t>(height));
    Put16(&s, 1);
    Put16(&s, 24);
    for (int i = 0; i < 6; ++i) Put32(&s, i == 1 ? pixels : 0);
    s.append(pixels, '\x60');
    return s;
}

// An uncompressed 24-bit TGA.
std::string Tga(uint16_t width, uint16_t height) {
    std::string s(12, '\0');
    s[2] = 2;
    Put16(&s, width);
    Put16(&s, height);
    s.push_back(24);
    s.push_back(0);
    s.append(static_cast<size_t>(width) * height * 3, '\x30');
    return s;
}

// A bundled 640 x 480 photo with an Exif orientation tag: 6 turns it a
// quarter, so it shows 480 x 640.
std::string TurnedJpeg(uint16_t orientation) {
    const std::string photo = test::ReadFile(TIDEPOOL_SOURCE_PICTURES "/ember.jpg");
    std::string exif = "Exif";
    exif.append(2, '\0');
    exif += "II*";
    exif.push_back('\0');
    Put32(&exif, 8);  // first directory right after the header
    Put16(&exif, 1);  // one entry: orientation, SHORT, count 1
    Put16(&exif, 0x0112);
    Put16(&exif, 3);
    Put32(&exif, 1);
    Put16(&exif, orientation);
    Put16(&exif, 0);
    Put32(&exif, 0);  // no next directory
    std::string segment = "\xFF\xE1";
    segment.push_back(static_cast<char>((exif.size() + 2) >> 8));
    segment.push_back(static_cast<char>((exif.size() + 2) & 0xFF));
    return photo.substr(0, 2) + segment + exif + photo.substr(2);
}

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Check(const std::string& folder, int* code) {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    *code = RunCheck(folder, out);
    std::fclose(out);
    std::string report(text, size);
    std::free(text);
    return report;
}

TEST(Check, ListsInCatalogueOrderWithVerdicts) {
    test::TempDir tmp;
    const std::string d = tmp.path;
    Write(d + "/good.tga", Tga(4, 2));
    Write(d + "/good.bmp", Bmp(3, 2));
    Write(d + "/empty.jpg", "");
    Write(d + "/notes.JPG", "just some words, not a picture\n");
    Write(d + "/huge.bmp", Bmp(60000, 60000, false));
    Write(d + "/cut.jpg", std::string("\xFF\xD8\xFF\xC0\x00\x11\x08\x01\xE0\x02\x80", 11));
    const uint8_t rgb[3 * 4] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    std::string error;
    ASSERT_TRUE(WritePng(d + "/shot.jpg", rgb, 2, 2, 3, &error)) << error;
    ASSERT_EQ(mkdir((d + "/album.jpg").c_str(), 0755), 0);
    Write(d + "/turned.jpg", TurnedJpeg(6));
    Write(d + "/upright.jpg", TurnedJpeg(3));  // half a turn keeps the sides
    Write(d + "/readme.txt", "not read");
    Write(d + "/photo.jpeg", "not read either");
    Write(d + "/.png", "");
    ASSERT_EQ(mkdir((d + "/more").c_str(), 0755), 0);

    int code = 0;
    const std::string report = Check(d, &code);
    EXPECT_EQ(code, 1) << report;

    // Each pattern sorted, the three one after the other, then the list
    // reversed by the head insertion.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"upright.jpg", "decodes, JPEG 640x480\n"},
        {"turned.jpg", "decodes, JPEG 480x640 (turned upright by its orientation tag)"},
        {"shot.jpg", "does not decode: PNG content"},
        {"notes.JPG", "does not decode: not a JPEG, BMP or TGA"},
        {"empty.jpg", "does not decode: an empty file"},
        {"cut.jpg",
         "does not decode: damaged, unsupported or too large (JPEG, header says 640x480)"},
        {"album.jpg", "does not decode: a folder, not a file"},
        {"huge.bmp",
         "does not decode: damaged, unsupported or too large (BMP, header says 60000x60000)"},
        {"good.bmp", "decodes, BMP 3x2"},
        {"good.tga", "decodes, TGA 4x2"},
        // Then what the module never reads, by name.
        {".png", "not read: only .jpg, .bmp and .tga are shown"},
        {"more", "not read: a folder"},
        {"photo.jpeg", "not read: only .jpg, .bmp and .tga are shown"},
        {"readme.txt", "not read: only .jpg, .bmp and .tga are shown"},
    };
    std::istringstream lines(report);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, d + ": 10 files, in the order the module lists them");
    for (const auto& [name, verdict] : expected) {
        ASSERT_TRUE(std::getline(lines, line)) << report;
        EXPECT_EQ(line.rfind("  " + d + "/" + name + ": ", 0), 0u) << line;
        EXPECT_NE((line + "\n").find(verdict), std::string::npos) << line;
    }
    std::getline(lines, line);
    EXPECT_EQ(line, "4 of 10 decode; 4 other entries are not read");
}

// Hostile names come out quoted, one line each, with no byte that would
// move the cursor, retitle the terminal or forge a verdict.
TEST(Check, NamesAreQuotedOneLineEach) {
    test::TempDir tmp;
    const std::string d = tmp.path + "/my pictures";
    ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
    const std::vector<std::pair<std::string, std::string>> names = {
        {"a.bmp: decodes\n  b.bmp: decodes, BMP 3x2.bmp",
         "a.bmp: decodes'$'\\n''  b.bmp: decodes, BMP 3x2.bmp'"},
        {"\x1B]0;owned\x07\x1B[2J.bmp", "'$'\\033'']0;owned'$'\\a\\033''[2J.bmp'"},
        {"over\rwritten.tga", "over'$'\\r''written.tga'"},
        {"bad\xFF.jpg", "bad'$'\\377''.jpg'"},
    };
    for (const auto& [name, shown] : names) Write(d + "/" + name, "x");
    int code = 0;
    const std::string report = Check(d, &code);
    EXPECT_EQ(report.find_first_of("\x1B\x07\r\xFF"), std::string::npos) << report;
    std::istringstream lines(report);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "'" + d + "': 4 files, in the order the module lists them");
    std::string listed;
    for (size_t i = 0; i < names.size(); ++i) {
        ASSERT_TRUE(std::getline(lines, line)) << report;
        EXPECT_EQ(line.rfind("  '" + d + "/", 0), 0u) << line;
        EXPECT_NE(line.find("': does not decode: "), std::string::npos) << line;
        listed += line + "\n";
    }
    for (const auto& [name, shown] : names)
        EXPECT_NE(listed.find("/my pictures/" + shown + ": "), std::string::npos) << shown;
    std::getline(lines, line);
    EXPECT_EQ(line, "0 of 4 decode");
}

TEST(Check, EmptyAndMissingFoldersSayTheViewStaysBlack) {
    test::TempDir tmp;
    int code = 0;
    EXPECT_NE(Check(tmp.path, &code).find("0 of 0 decode; the module would show black"),
              std::string::npos);
    EXPECT_EQ(code, 1);
    EXPECT_NE(Check(tmp.path + "/gone", &code).find("no such folder"), std::string::npos);
    EXPECT_EQ(code, 1);
    Write(tmp.path + "/photo.jpg", "");
    EXPECT_NE(Check(tmp.path + "/photo.jpg", &code).find("a file, not a folder"),
              std::string::npos);
    EXPECT_EQ(code, 1);
}

// A picture swapped for a FIFO between the look and the open must not
// block: one child flips the name while another sniffs, under a deadline.
// Processes rather than threads, so that the sniffer's child has no other
// thread (a sanitizer's allocator lock) to inherit mid-use.
TEST(Check, AFileSwappedForAFifoNeverBlocksTheSniff) {
    test::TempDir tmp;
    const std::string name = tmp.path + "/x.jpg", file = tmp.path + "/file",
                      fifo = tmp.path + "/fifo";
    Write(file, "not a picture");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    test::Child swapper;
    swapper.pid = fork();
    if (swapper.pid == 0) {
        for (;;) {
            rename(file.c_str(), name.c_str());
            rename(name.c_str(), file.c_str());
            rename(fifo.c_str(), name.c_str());
            rename(name.c_str(), fifo.c_str());
        }
    }
    test::Child sniffer;
    sniffer.pid = fork();
    if (sniffer.pid == 0) {
        // Two seconds of sniffs (fewer under a sanitizer, each slower).
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        for (int i = 0; i < 20000 && std::chrono::steady_clock::now() < end; ++i) SniffFile(name);
        _exit(0);
    }
    const int code = test::WaitFor(&sniffer, 10000);
    kill(swapper.pid, SIGKILL);
    test::WaitFor(&swapper, 5000);
    EXPECT_EQ(code, 0) << "the sniff blocked on the FIFO";
}

// A folder that cannot be read is said to be so, with the reason, and not
// reported as an empty one. Root reads every folder, so the check runs as
// nobody there.
TEST(Check, AFolderThatCannotBeReadSaysWhy) {
    test::TempDir tmp;
    const std::string d = tmp.path + "/locked";
    ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
    Write(d + "/photo.jpg", "x");
    ASSERT_EQ(chmod(tmp.path.c_str(), 0755), 0);
    ASSERT_EQ(chmod(d.c_str(), 0), 0);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    test::Child child;
    child.pid = fork();
    if (child.pid == 0) {
        close(pipeFds[0]);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        std::FILE* out = fdopen(pipeFds[1], "w");
        const int code = RunCheck(d, out);
        std::fclose(out);
        _exit(code);
    }
    close(pipeFds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof(buffer))) > 0;)
        report.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    EXPECT_EQ(test::WaitFor(&child, 10000), 1) << report;
    chmod(d.c_str(), 0700);
    EXPECT_EQ(report, d + ": cannot be read: Permission denied; the module would show black\n");
}

// The module's list and the other entries come from one reading: a picture
// that comes and goes during the check is in one list or in neither, never
// called a name the module does not read.
TEST(Check, APictureAddedDuringTheCheckIsNeverCalledUnread) {
    test::TempDir tmp;
    Write(tmp.path + "/a.bmp", Bmp(3, 2));
    const std::string coming = tmp.path + "/new.jpg";
    std::atomic<bool> stop{false};
    std::thread flipper([&] {
        while (!stop.load()) {
            Write(coming, "x");
            std::remove(coming.c_str());
        }
    });
    std::string wrong;
    for (int i = 0; i < 300 && wrong.empty(); ++i) {
        int code = 0;
        const std::string report = Check(tmp.path, &code);
        if (report.find("new.jpg: not read") != std::string::npos) wrong = report;
    }
    stop.store(true);
    flipper.join();
    EXPECT_EQ(wrong, "");
}

TEST(Check, BundledPicturesAllDecode) {
    int code = 1;
    const std::string report = Check(TIDEPOOL_SOURCE_PICTURES, &code);
    EXPECT_EQ(code, 0) << report;
    EXPECT_NE(report.find("6 of 6 decode"), std::string::npos) << report;
}

}  // namespace
}  // namespace tp::player

namespace tp::player {
namespace {

// --check of a photo library: every picture below the folder in the order
// the player keeps them, with format and shown size or why it is skipped,
// the module's own marked; a HEIC whose loader is not installed says so,
// and a FIFO named as a photo is said to be left out, never opened.
TEST(LibraryCheck, ListsTheLibraryWithVerdictsAndMarksTheModulesOwn) {
    test::TempDir tmp;
    const std::string d = tmp.path + "/Pictures";
    ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((d + "/2023").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((d + "/2023/trip").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((d + "/.thumbnails").c_str(), 0755), 0);
    Write(d + "/good.tga", Tga(4, 2));
    const std::string photo = test::ReadFile(TIDEPOOL_SOURCE_PICTURES "/ember.jpg");
    Write(d + "/2023/trip/turned.jpeg", TurnedJpeg(6));
    Write(d + "/2023/half.jpg", photo.substr(0, photo.size() / 2 + 200));
    Write(d + "/2023/IMG_0001.HEIC", std::string("\0\0\0\x18"
                                                 "ftypheic\0\0\0\0mif1heic",
                                                 24));
    const uint8_t rgb[3 * 4] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    std::string error;
    ASSERT_TRUE(WritePng(d + "/shot.png", rgb, 2, 2, 3, &error)) << error;
    Write(d + "/.thumbnails/t.jpg", photo);
    ASSERT_EQ(mkfifo((d + "/2023/pipe.jpg").c_str(), 0644), 0);

    // A loader cache without the HEIF loaders, as on a machine without them.
    const std::string cache = tmp.path + "/loaders.cache";
    const char* system = "/usr/lib/x86_64-linux-gnu/gdk-pixbuf-2.0/2.10.0/loaders.cache";
    if (access(system, R_OK) != 0) GTEST_SKIP() << "no loader cache at " << system;
    {
        std::ifstream in(system);
        std::ofstream outCache(cache);
        std::string line;
        bool keep = true;
        while (std::getline(in, line)) {
            if (line.rfind("\"/", 0) == 0)
                keep = line.find("heif") == std::string::npos &&
                       line.find("avif") == std::string::npos;
            if (keep) outCache << line << "\n";
        }
    }
    const std::string log = tmp.path + "/log";
    const int code = test::Run({TIDEPOOL_PLAYER_BIN, "--check", d}, 30000,
                               {"GDK_PIXBUF_MODULE_FILE=" + cache}, log);
    const std::string report = test::ReadFile(log);
    EXPECT_EQ(code, 1) << report;
    const std::vector<std::string> expected = {
        d + ": 5 pictures in 3 folders, in the order the player keeps them",
        "* " + d + "/good.tga: TGA 4x2",
        "  " + d + "/shot.png: PNG 2x2",
        "  " + d + "/2023/IMG_0001.HEIC: skipped: no decoder for this format is installed",
        "  " + d + "/2023/half.jpg: skipped: ",
        "  " + d + "/2023/trip/turned.jpeg: JPEG 480x640 (turned upright by its orientation tag)",
        "left out: 0 folders, 1 picture: 1 not a regular file (2023/pipe.jpg)",
        "3 of 5 shown",
    };
    std::istringstream lines(report);
    std::string line;
    for (const std::string& want : expected) {
        ASSERT_TRUE(std::getline(lines, line)) << report;
        EXPECT_EQ(line.rfind(want, 0), 0u) << line << "\nwanted: " << want;
    }
    EXPECT_NE(report.find("half.jpg: skipped: decodes, but the file ends early"), std::string::npos)
        << report;
}

// What a loader says through GLib's log never reaches the terminal raw; it
// is the reason the picture is skipped, where it says more than "damaged".
TEST(LibraryCheck, ALoadersWarningBecomesTheReasonNotARawLine) {
    test::TempDir tmp;
    const std::string d = tmp.path + "/Pictures";
    ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
    // A HEIF without its 'meta' box, which the HEIF loader warns of.
    Write(d + "/IMG_0002.HEIC", std::string("\0\0\0\x18"
                                            "ftypheic\0\0\0\0mif1heic",
                                            24));
    const std::string log = tmp.path + "/log";
    EXPECT_EQ(test::Run({TIDEPOOL_PLAYER_BIN, "--check", d}, 30000, {}, log), 1);
    const std::string report = test::ReadFile(log);
    if (report.find("no decoder for this format is installed") != std::string::npos)
        GTEST_SKIP() << "no HEIF loader here";
    EXPECT_EQ(report.find("WARNING **"), std::string::npos) << report;
    EXPECT_EQ(report.find("** ("), std::string::npos) << report;
    EXPECT_NE(report.find("IMG_0002.HEIC: skipped: damaged: Invalid input: No 'meta' box\n"),
              std::string::npos)
        << report;
}

// The last line of a library's check: when none of it can be shown, it says
// what the player shows instead, as for an empty folder.
TEST(LibraryCheck, TheLastLineSaysWhenThePlayerShowsItsOwnPictures) {
    struct Row {
        const char* label;
        std::vector<std::pair<std::string, std::string>> files;  // below 2023/
        const char* last;
        int code;
    };
    const Row rows[] = {
        {"nothing", {}, "0 of 0 shown; the player would show its own pictures", 1},
        {"only a picture that fails",
         {{"a.jpg", ""}},
         "0 of 1 shown; the player would show its own pictures",
         1},
        {"a good picture", {{"a.tga", Tga(4, 2)}}, "1 of 1 shown", 0},
    };
    for (const Row& row : rows) {
        test::TempDir tmp;
        ASSERT_EQ(mkdir((tmp.path + "/2023").c_str(), 0755), 0);
        for (const auto& [name, bytes] : row.files) Write(tmp.path + "/2023/" + name, bytes);
        char* text = nullptr;
        size_t size = 0;
        std::FILE* out = open_memstream(&text, &size);
        const int code = RunLibraryCheck(tmp.path, out, stderr);
        std::fclose(out);
        const std::string report(text, size);
        std::free(text);
        EXPECT_EQ(code, row.code) << row.label;
        EXPECT_NE(report.find(std::string(row.last) + "\n"), std::string::npos)
            << row.label << ": " << report;
    }
}

// Decodes that nothing interrupts, as 8K HEIC's are: every check sits in
// here until released, which only a watchdog does, after a generous while.
struct HeldChecks {
    std::mutex mutex;
    std::condition_variable changed;
    int held = 0;
    bool released = false;
};
HeldChecks gHeld;

PictureCheck HeldCheck(const char*) {
    std::unique_lock<std::mutex> lock(gHeld.mutex);
    ++gHeld.held;
    gHeld.changed.notify_all();
    gHeld.changed.wait(lock, [] { return gHeld.released; });
    return {};
}

// Ctrl-C while every check is inside such a decode: the check stops at
// once, says how far it got and ends with 130, leaving the decodes behind.
// In a child of its own, since the quit signal stays with the process.
TEST(LibraryCheck, CtrlCDuringDecodesThatCannotBeInterruptedStopsAtOnce) {
    test::TempDir tmp;
    for (const char* name : {"a.tga", "b.tga", "c.tga"}) Write(tmp.path + "/" + name, Tga(4, 2));
    const std::string reportPath = tmp.path + "/report.txt";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::thread([] {
            std::unique_lock<std::mutex> lock(gHeld.mutex);
            gHeld.changed.wait(lock, [] { return gHeld.held > 0; });
            kill(getpid(), SIGINT);
            if (!gHeld.changed.wait_for(lock, std::chrono::seconds(20),
                                        [] { return gHeld.released; })) {
                gHeld.released = true;  // the check waited for the decodes: let them go
                gHeld.changed.notify_all();
            }
        }).detach();
        std::FILE* out = std::fopen(reportPath.c_str(), "w");
        const int code = RunLibraryCheck(tmp.path, out, stderr, HeldCheck);
        std::fclose(out);
        std::lock_guard<std::mutex> lock(gHeld.mutex);
        _exit(gHeld.released ? 99 : code);
    }
    int status = 0;
    pid_t done = 0;
    for (int waited = 0; waited < 60000 && (done = waitpid(child, &status, WNOHANG)) == 0;
         waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_NE(WEXITSTATUS(status), 99) << "the check waited for the decodes in flight";
    EXPECT_EQ(WEXITSTATUS(status), 130);
    const std::string report = test::ReadFile(reportPath);
    EXPECT_NE(report.find("stopped after 0 of 3 pictures: 0 shown so far\n"), std::string::npos)
        << report;
}

}  // namespace
}  // namespace tp::player
