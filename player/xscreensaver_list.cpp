#include "player/xscreensaver_list.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "player/quote.h"

namespace tp::player {
namespace {

// The entry as XScreenSaver's own list writes one: a label, then the command.
constexpr const char* kEntryLine = "\t\t\t\t\"Tidepool\"  tidepool --root\t\t\t    \\n";

std::vector<std::string> SplitLines(const std::string& text, bool* endsWithNewline) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    *endsWithNewline = text.empty() || text.back() == '\n';
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines, bool endsWithNewline) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        if (i + 1 < lines.size() || endsWithNewline) text += '\n';
    }
    return text;
}

bool Continues(const std::string& line) {
    return !line.empty() && line.back() == '\\';
}

std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The lines first..last of the programs: resource (the last one in the
// text, as the last definition wins), and where its value starts on the
// first line. False when there is none.
struct Resource {
    size_t first = 0, last = 0;
    size_t valueStart = 0;
};
bool FindPrograms(const std::vector<std::string>& lines, Resource* found) {
    bool any = false, continued = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool part = continued;
        continued = Continues(lines[i]);
        if (part) continue;
        const std::string_view text = Trim(lines[i]);
        if (text.empty() || text[0] == '!' || text[0] == '#') continue;
        const size_t colon = text.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = Trim(text.substr(0, colon));
        // "programs" in a user's file, "*programs" or "XScreenSaver.programs"
        // in the defaults.
        const size_t cut = name.find_last_of("*.");
        if ((cut == std::string_view::npos ? name : name.substr(cut + 1)) != "programs") continue;
        found->first = found->last = i;
        found->valueStart = lines[i].find(':') + 1;
        while (found->last + 1 < lines.size() && Continues(lines[found->last])) ++found->last;
        any = true;
    }
    return any;
}

// The entries of one line of the list: its value without the line's
// continuation, cut at the "\n" escapes.
std::vector<std::string> Entries(std::string_view value) {
    if (!value.empty() && value.back() == '\\') value.remove_suffix(1);
    std::vector<std::string> entries;
    size_t start = 0;
    for (;;) {
        const size_t end = value.find("\\n", start);
        const std::string_view entry =
            Trim(value.substr(start, end == std::string_view::npos ? end : end - start));
        if (!entry.empty()) entries.emplace_back(entry);
        if (end == std::string_view::npos) break;
        start = end + 2;
    }
    return entries;
}

// An entry is "[-] [visual:] ["label"] command args"; ours when the
// command's program is tidepool, by any path.
bool IsOurs(std::string_view entry) {
    if (!entry.empty() && entry[0] == '-') entry = Trim(entry.substr(1));
    const std::string_view first = entry.substr(0, entry.find_first_of(" \t"));
    if (!first.empty() && first[0] != '"' && first.back() == ':')
        entry = Trim(entry.substr(first.size()));  // a visual, "GL:"
    if (!entry.empty() && entry[0] == '"') {
        const size_t close = entry.find('"', 1);
        if (close == std::string_view::npos) return false;
        entry = Trim(entry.substr(close + 1));
    }
    std::string_view program = entry.substr(0, entry.find_first_of(" \t"));
    const size_t slash = program.rfind('/');
    if (slash != std::string_view::npos) program = program.substr(slash + 1);
    return program == "tidepool";
}

std::string_view ValueOf(const std::vector<std::string>& lines, const Resource& r, size_t i) {
    std::string_view line = lines[i];
    return i == r.first ? line.substr(r.valueStart) : line;
}

bool AnyOurs(const std::vector<std::string>& lines, const Resource& r) {
    for (size_t i = r.first; i <= r.last; ++i) {
        for (const std::string& entry : Entries(ValueOf(lines, r, i)))
            if (IsOurs(entry)) return true;
    }
    return false;
}

// Appends our entry as the resource's last line.
void AppendEntry(std::vector<std::string>* lines, const Resource& r) {
    std::string& last = (*lines)[r.last];
    const std::string_view value = Trim(ValueOf(*lines, r, r.last));
    if (value.empty() && r.last != r.first) {
        // A blank line ends the list: ours goes before it and continues.
        lines->insert(lines->begin() + static_cast<long>(r.last), std::string(kEntryLine) + "\\");
        return;
    }
    if (!value.empty() && value.substr(value.size() - std::min<size_t>(2, value.size())) != "\\n")
        last += "\\n";
    last += "\\";
    lines->insert(lines->begin() + static_cast<long>(r.last) + 1, kEntryLine);
}

// Takes every entry of ours out of the resource's lines, keeping the rest.
void RemoveEntries(std::vector<std::string>* lines, const Resource& r) {
    for (size_t i = r.last + 1; i-- > r.first;) {
        std::string& line = (*lines)[i];
        const std::vector<std::string> entries = Entries(ValueOf(*lines, r, i));
        std::vector<std::string> kept;
        for (const std::string& entry : entries)
            if (!IsOurs(entry)) kept.push_back(entry);
        if (kept.size() == entries.size()) continue;
        const bool continues = Continues(line);
        const std::string head = i == r.first ? line.substr(0, r.valueStart) : std::string();
        if (kept.empty() && i != r.first) {
            lines->erase(lines->begin() + static_cast<long>(i));
            // The list ended on ours: the line before it ends it now.
            if (!continues && i > r.first && Continues((*lines)[i - 1])) (*lines)[i - 1].pop_back();
            continue;
        }
        const size_t indent = line.find_first_not_of(" \t", head.size());
        std::string rebuilt =
            head + line.substr(head.size(), indent == std::string::npos ? 0 : indent - head.size());
        for (const std::string& entry : kept) rebuilt += entry + "\\n";
        if (continues) rebuilt += kept.empty() ? "\t\\" : "\\";
        line = rebuilt;
    }
}

}  // namespace

bool ListsTidepool(const std::string& text) {
    bool newline = false;
    const std::vector<std::string> lines = SplitLines(text, &newline);
    Resource r;
    return FindPrograms(lines, &r) && AnyOurs(lines, r);
}

ListEditResult EditProgramsText(ListEdit edit, const std::string& text, const std::string& defaults,
                                std::string* out, std::string* error) {
    bool newline = false;
    std::vector<std::string> lines = SplitLines(text, &newline);
    Resource r;
    const bool has = FindPrograms(lines, &r);
    if (edit == ListEdit::Remove) {
        if (!has || !AnyOurs(lines, r)) return ListEditResult::Unchanged;
        RemoveEntries(&lines, r);
        *out = JoinLines(lines, newline);
        return ListEditResult::Changed;
    }
    if (has && AnyOurs(lines, r)) return ListEditResult::Unchanged;
    if (!has) {
        // The defaults' list, as the user's own resource.
        bool defaultsNewline = false;
        const std::vector<std::string> system = SplitLines(defaults, &defaultsNewline);
        Resource d;
        if (!FindPrograms(system, &d)) {
            *error = "XScreenSaver's defaults hold no list of programs";
            return ListEditResult::Failed;
        }
        if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
        r.first = lines.size();
        lines.push_back("programs:" + system[d.first].substr(d.valueStart));
        for (size_t i = d.first + 1; i <= d.last; ++i) lines.push_back(system[i]);
        r.last = lines.size() - 1;
        r.valueStart = std::strlen("programs:");
        newline = true;
    }
    AppendEntry(&lines, r);
    *out = JoinLines(lines, newline);
    return ListEditResult::Changed;
}

namespace {

bool ReadWhole(const std::string& path, std::string* text, std::string* error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = "cannot read " + QuoteName(path) + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = QuoteName(path) + " is not a regular file";
        close(fd);
        return false;
    }
    text->clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = "cannot read " + QuoteName(path) + ": " + std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        text->append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

// Writes text to path through a temporary file beside it and a rename, so
// that a reader sees the old file or the new one, never a part.
bool WriteAtomically(const std::string& path, const std::string& text, mode_t mode,
                     std::string* error) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string pattern = folder + "/.xscreensaver.tidepool-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        *error = "cannot write in " + QuoteName(folder) + ": " + std::strerror(errno);
        return false;
    }
    bool ok = fchmod(fd, mode) == 0;
    size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    const int saved = errno;
    ok = close(fd) == 0 && ok;
    if (ok && rename(name.data(), path.c_str()) == 0) return true;
    *error = "cannot write " + QuoteName(path) + ": " + std::strerror(ok ? errno : saved);
    unlink(name.data());
    return false;
}

}  // namespace

int EditXScreenSaverList(ListEdit edit, const std::string& home, const std::string& defaultsFile,
                         std::FILE* out, std::FILE* err) {
    const std::string file = home + "/.xscreensaver";
    const std::string shown = QuoteName(file);
    const auto fail = [&](const std::string& why) {
        std::fprintf(err, "tidepool: %s\n", why.c_str());
        return 1;
    };
    std::string error;
    struct stat st {};
    const bool exists = lstat(file.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return fail("cannot look at " + shown + ": " + strerror(errno));

    // A link (dotfiles kept elsewhere) stays a link: its target is written.
    std::string target = file;
    if (exists && S_ISLNK(st.st_mode)) {
        char* resolved = realpath(file.c_str(), nullptr);
        if (resolved == nullptr)
            return fail(shown + " is a link to a missing file; change that file instead");
        target = resolved;
        std::free(resolved);
        if (stat(target.c_str(), &st) != 0) return fail("cannot look at " + QuoteName(target));
    }

    std::string text, defaults, result;
    if (exists && !ReadWhole(target, &text, &error)) return fail(error);
    if (edit == ListEdit::Add && (!exists || !ListsTidepool(text))) {
        // Needed only when the file has no list of its own; read anyway so
        // that a missing XScreenSaver is named before anything is written.
        bool newline = false;
        Resource r;
        if (!exists || !FindPrograms(SplitLines(text, &newline), &r)) {
            if (!ReadWhole(defaultsFile, &defaults, &error))
                return fail(error + " (XScreenSaver's default settings; is it installed?)");
        }
    }
    if (!exists && edit == ListEdit::Remove) {
        std::fprintf(out, "tidepool: there is no %s, so nothing lists Tidepool\n", shown.c_str());
        return 0;
    }
    if (!exists) {
        text = "# XScreenSaver's settings: the default list of programs from " +
               QuoteName(defaultsFile) +
               ",\n# with Tidepool added by tidepool --add-to-xscreensaver.\n";
    }
    switch (EditProgramsText(edit, text, defaults, &result, &error)) {
        case ListEditResult::Failed:
            return fail(error + " (" + QuoteName(defaultsFile) + ")");
        case ListEditResult::Unchanged:
            std::fprintf(out,
                         edit == ListEdit::Add ? "tidepool: %s already lists Tidepool\n"
                                               : "tidepool: %s does not list Tidepool\n",
                         shown.c_str());
            return 0;
        case ListEditResult::Changed:
            break;
    }
    std::string backup;
    if (exists) {
        backup = file + ".tidepool-backup";
        if (!WriteAtomically(backup, text, st.st_mode & 07777, &error)) return fail(error);
    }
    const mode_t umaskNow = umask(0);
    umask(umaskNow);
    const mode_t mode = exists ? (st.st_mode & 07777) : (0644 & ~umaskNow);
    if (!WriteAtomically(target, result, mode, &error)) return fail(error);
    const std::string before = backup.empty()
                                   ? " (made from XScreenSaver's defaults)"
                                   : " (the file before is in " + QuoteName(backup) + ")";
    std::fprintf(out, "tidepool: %s Tidepool %s the programs: list in %s%s\n",
                 edit == ListEdit::Add ? "added" : "removed", edit == ListEdit::Add ? "to" : "from",
                 QuoteName(target).c_str(), before.c_str());
    std::fprintf(out,
                 "Reopen XScreenSaver's settings (xscreensaver-settings) to see the change.\n");
    return 0;
}

int EditUserXScreenSaverList(ListEdit edit, std::FILE* out, std::FILE* err) {
    const char* home = std::getenv("HOME");
    std::string folder = home != nullptr ? home : "";
    if (folder.empty()) {
        const passwd* entry = getpwuid(getuid());
        if (entry != nullptr && entry->pw_dir != nullptr) folder = entry->pw_dir;
    }
    if (folder.empty()) {
        std::fprintf(err, "tidepool: no home folder (HOME is unset) to find .xscreensaver in\n");
        return 1;
    }
    return EditXScreenSaverList(edit, folder, kXScreenSaverDefaults, out, err);
}

}  // namespace tp::player
