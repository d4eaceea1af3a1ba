#include "player/xscreensaver_list.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "player/quote.h"

namespace tp::player {
namespace {

// The entry as XScreenSaver's own list writes one: a label, then the command.
constexpr const char* kEntryLine = "\t\t\t\t\"Tidepool\"  tidepool --root\t\t\t    \\n";

// The text's lines without their ends. A file whose every line ends in
// CR LF keeps that: its lines are split at CR LF and joined with it again.
struct Lines {
    std::vector<std::string> text;
    bool endsWithNewline = true;
    bool crlf = false;
};

Lines SplitLines(const std::string& text) {
    Lines lines;
    size_t start = 0, ends = 0, crlfEnds = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.text.push_back(text.substr(start));
            break;
        }
        ++ends;
        if (end > start && text[end - 1] == '\r') ++crlfEnds;
        lines.text.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    lines.endsWithNewline = text.empty() || text.back() == '\n';
    lines.crlf = ends > 0 && crlfEnds == ends;
    if (lines.crlf) {
        for (size_t i = 0; i < lines.text.size(); ++i) {
            if (i + 1 < lines.text.size() || lines.endsWithNewline) lines.text[i].pop_back();
        }
    }
    return lines;
}

std::string JoinLines(const Lines& lines) {
    std::string text;
    const char* end = lines.crlf ? "\r\n" : "\n";
    for (size_t i = 0; i < lines.text.size(); ++i) {
        text += lines.text[i];
        if (i + 1 < lines.text.size() || lines.endsWithNewline) text += end;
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
    // The shell runs the command: NAME=value words before it set its
    // environment ("TIDEPOOL_SIMD=sse2 tidepool --root"), as env does.
    for (;;) {
        const std::string_view word = entry.substr(0, entry.find_first_of(" \t"));
        const size_t equals = word.find('=');
        const bool assignment =
            equals != std::string_view::npos && equals > 0 &&
            word.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") == equals &&
            !(word[0] >= '0' && word[0] <= '9');
        if (!assignment && word != "env") break;
        entry = Trim(entry.substr(word.size()));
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

// Whether a value ends with a "\n" escape (not an escaped backslash and n).
bool EndsEntry(std::string_view value) {
    if (value.empty() || value.back() != 'n') return false;
    size_t slashes = 0;
    for (size_t i = value.size() - 1; i-- > 0 && value[i] == '\\';) ++slashes;
    return slashes % 2 == 1;
}

// Appends our entry after the last line of the list that holds anything,
// as a line of its own. Xrm joins a continued line with whatever line comes
// next, so the entry before ours is ended first when it is not ("qix -root
// \" would take ours in), and a continuation that went on past that line
// (into a blank line, or the end of the file) goes on past ours.
void AppendEntry(std::vector<std::string>* lines, const Resource& r) {
    size_t k = r.last;
    const auto content = [&](size_t i) {
        std::string_view value = ValueOf(*lines, r, i);
        if (Continues((*lines)[i])) value.remove_suffix(1);
        return value;
    };
    while (k > r.first && Trim(content(k)).empty()) --k;
    std::string& line = (*lines)[k];
    const bool continues = Continues(line);
    const std::string_view value = content(k);
    if (!Trim(value).empty() && !EndsEntry(Trim(value))) {
        line.insert(line.size() - (continues ? 1 : 0), "\\n");
    }
    if (!continues) line += "\\";
    lines->insert(lines->begin() + static_cast<long>(k) + 1,
                  continues ? std::string(kEntryLine) + "\\" : std::string(kEntryLine));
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
    const Lines split = SplitLines(text);
    Resource r;
    return FindPrograms(split.text, &r) && AnyOurs(split.text, r);
}

ListEditResult EditProgramsText(ListEdit edit, const std::string& text, const std::string& defaults,
                                std::string* out, std::string* error) {
    Lines split = SplitLines(text);
    std::vector<std::string>& lines = split.text;
    Resource r;
    const bool has = FindPrograms(lines, &r);
    if (edit == ListEdit::Remove) {
        if (!has || !AnyOurs(lines, r)) return ListEditResult::Unchanged;
        RemoveEntries(&lines, r);
        *out = JoinLines(split);
        return ListEditResult::Changed;
    }
    if (has && AnyOurs(lines, r)) return ListEditResult::Unchanged;
    if (!has) {
        // The defaults' list, as the user's own resource.
        const Lines system = SplitLines(defaults);
        Resource d;
        if (!FindPrograms(system.text, &d)) {
            *error = "XScreenSaver's defaults hold no list of programs";
            return ListEditResult::Failed;
        }
        if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
        r.first = lines.size();
        lines.push_back("programs:" + system.text[d.first].substr(d.valueStart));
        for (size_t i = d.first + 1; i <= d.last; ++i) lines.push_back(system.text[i]);
        r.last = lines.size() - 1;
        r.valueStart = std::strlen("programs:");
        split.endsWithNewline = true;
    }
    AppendEntry(&lines, r);
    *out = JoinLines(split);
    return ListEditResult::Changed;
}

namespace {

// As the hack's own reader of the file: a settings file is small.
constexpr size_t kMaxFileBytes = size_t{1} << 20;

// The whole of a regular file of at most kMaxFileBytes, and what it was
// when read (its identity and times, to see later whether it changed).
bool ReadWhole(const std::string& path, std::string* text, struct stat* st, std::string* error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = "cannot read " + QuoteName(path) + ": " + std::strerror(errno);
        return false;
    }
    struct stat own {};
    if (st == nullptr) st = &own;
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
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
        if (text->size() > kMaxFileBytes) {
            *error = QuoteName(path) + " is larger than 1 MiB, which no settings file is";
            close(fd);
            return false;
        }
    }
    close(fd);
    return true;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// A temporary file beside path holding text, with mode and (where we may
// set it) path's owner; its name, or "" having said why.
std::string WriteBeside(const std::string& path, const std::string& text, mode_t mode,
                        const struct stat* owner, std::string* error) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string pattern = folder + "/.xscreensaver.tidepool-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        *error = "cannot write in " + QuoteName(folder) + ": " + std::strerror(errno);
        return {};
    }
    bool ok = fchmod(fd, mode) == 0;
    // The owner stays: root may give it back; anyone keeps the group if a
    // member of it.
    if (ok && owner != nullptr && (owner->st_uid != geteuid() || owner->st_gid != getegid())) {
        if (fchown(fd, geteuid() == 0 ? owner->st_uid : static_cast<uid_t>(-1), owner->st_gid) !=
                0 &&
            geteuid() == 0) {
            ok = false;
        }
    }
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
    if (ok) return name.data();
    *error = "cannot write " + QuoteName(path) + ": " + std::strerror(saved);
    unlink(name.data());
    return {};
}

// The backup keeps the file as it was before the first edit: made once,
// never through a link or over anything already there.
bool KeepFirstBackup(const std::string& backup, const std::string& text, mode_t mode, bool* made,
                     std::string* error) {
    *made = false;
    const int fd =
        open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0600);
    if (fd < 0) {
        if (errno == EEXIST) return true;  // an earlier edit's: it stays
        *error = "cannot write " + QuoteName(backup) + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (ok && done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (!ok) {
        *error = "cannot write " + QuoteName(backup) + ": " + std::strerror(errno);
        unlink(backup.c_str());
        return false;
    }
    *made = true;
    return true;
}

// Why the file must not be rewritten by this user, or "".
std::string Refusal(const std::string& target, const struct stat& st) {
    const std::string shown = QuoteName(target);
    if (access(target.c_str(), W_OK) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return "you cannot write " + shown + " (mode " + mode + "), so it is left as it is";
    }
    if (st.st_uid != geteuid() && geteuid() != 0) {
        const passwd* owner = getpwuid(st.st_uid);
        return shown + " belongs to " +
               (owner != nullptr ? QuoteName(owner->pw_name) : std::to_string(st.st_uid)) +
               "; rewriting it would make it yours, so it is left as it is";
    }
    if (st.st_nlink > 1) {
        return shown + " has " + std::to_string(st.st_nlink) +
               " names (hard links); rewriting it would part them, the others keeping the old "
               "text, so it is left as it is";
    }
    return {};
}

// How many times an edit starts again when the file changes under it (as
// XScreenSaver saves its settings) before it gives up.
constexpr int kEditTries = 3;

// An add reads XScreenSaver's defaults when the file has no list of its
// own; read anyway so that a missing XScreenSaver is named before anything
// is written. False, with the reason, when they cannot be read.
bool ReadDefaultsForAdd(ListEdit edit, bool exists, const std::string& text,
                        const std::string& defaultsFile, std::string* defaults,
                        std::string* error) {
    if (edit != ListEdit::Add || (exists && ListsTidepool(text))) return true;
    Resource r;
    if (exists && FindPrograms(SplitLines(text).text, &r)) return true;
    if (ReadWhole(defaultsFile, defaults, nullptr, error)) return true;
    *error += " (XScreenSaver's default settings; is it installed?)";
    return false;
}

// What a link names; false when it names nothing.
bool ResolveLink(const std::string& link, std::string* target) {
    char* resolved = realpath(link.c_str(), nullptr);
    if (resolved == nullptr) return false;
    *target = resolved;
    std::free(resolved);
    return true;
}

// The start of a settings file made by an add.
std::string NewFileText(const std::string& defaultsFile) {
    return "# XScreenSaver's settings: the default list of programs from " +
           QuoteName(defaultsFile) +
           ",\n# with Tidepool added by tidepool --add-to-xscreensaver.\n";
}

// Still the file that was read (or still none): otherwise XScreenSaver
// saved its settings meanwhile, and the rename would undo that save.
bool StillAsRead(const std::string& file, const std::string& target, bool existed,
                 const struct stat& then, const std::string& text) {
    struct stat now {};
    if (!existed) return lstat(file.c_str(), &now) != 0 && errno == ENOENT;
    std::string again, error;
    return ReadWhole(target, &again, &now, &error) && SameFile(then, now) && again == text;
}

// The edit done, as the user is told.
void SayEdited(std::FILE* out, ListEdit edit, const std::string& target, bool existed,
               bool madeBackup, const std::string& backup) {
    const std::string before = !existed ? " (made from XScreenSaver's defaults)"
                                        : " (the file before " +
                                              std::string(madeBackup ? "" : "the first edit ") +
                                              "is in " + QuoteName(backup) + ")";
    std::fprintf(out, "tidepool: %s Tidepool %s the programs: list in %s%s\n",
                 edit == ListEdit::Add ? "added" : "removed", edit == ListEdit::Add ? "to" : "from",
                 QuoteName(target).c_str(), before.c_str());
    std::fprintf(out,
                 "Reopen XScreenSaver's settings (xscreensaver-settings) to see the change.\n");
}

}  // namespace

int EditXScreenSaverList(ListEdit edit, const std::string& home, const std::string& defaultsFile,
                         std::FILE* out, std::FILE* err,
                         const std::function<void()>& beforeRename) {
    const std::string file = home + "/.xscreensaver";
    const std::string shown = QuoteName(file);
    const auto fail = [&](const std::string& why) {
        std::fprintf(err, "tidepool: %s\n", why.c_str());
        return 1;
    };
    for (int attempt = 0; attempt < kEditTries; ++attempt) {
        std::string error;
        struct stat st {};
        const bool exists = lstat(file.c_str(), &st) == 0;
        if (!exists && errno != ENOENT)
            return fail("cannot look at " + shown + ": " + strerror(errno));

        // A link (dotfiles kept elsewhere) stays a link: its target is written.
        std::string target = file;
        if (exists && S_ISLNK(st.st_mode) && !ResolveLink(file, &target))
            return fail(shown + " is a link to a missing file; change that file instead");

        std::string text, defaults, result;
        if (exists && !ReadWhole(target, &text, &st, &error)) return fail(error);
        if (!ReadDefaultsForAdd(edit, exists, text, defaultsFile, &defaults, &error))
            return fail(error);
        if (!exists && edit == ListEdit::Remove) {
            std::fprintf(out, "tidepool: there is no %s, so nothing lists Tidepool\n",
                         shown.c_str());
            return 0;
        }
        if (!exists) text = NewFileText(defaultsFile);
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
        if (exists) {
            const std::string refusal = Refusal(target, st);
            if (!refusal.empty()) return fail(refusal);
        }
        const mode_t umaskNow = umask(0);
        umask(umaskNow);
        const mode_t mode = exists ? (st.st_mode & 07777) : (0644 & ~umaskNow);
        const std::string temporary =
            WriteBeside(target, result, mode, exists ? &st : nullptr, &error);
        if (temporary.empty()) return fail(error);
        const std::string backup = file + ".tidepool-backup";
        bool madeBackup = false;
        if (exists && !KeepFirstBackup(backup, text, st.st_mode, &madeBackup, &error)) {
            unlink(temporary.c_str());
            return fail(error);
        }
        if (beforeRename) beforeRename();
        if (!StillAsRead(file, target, exists, st, text)) {
            unlink(temporary.c_str());
            if (madeBackup) unlink(backup.c_str());
            continue;
        }
        if (rename(temporary.c_str(), target.c_str()) != 0) {
            const int saved = errno;
            unlink(temporary.c_str());
            return fail("cannot write " + QuoteName(target) + ": " + std::strerror(saved));
        }
        SayEdited(out, edit, target, exists, madeBackup, backup);
        return 0;
    }
    return fail(shown +
                " kept changing while it was edited (is XScreenSaver saving its "
                "settings?); nothing was written, try again");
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
