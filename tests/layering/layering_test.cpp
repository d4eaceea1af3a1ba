// The folders' includes against the table of allowed edges in
// docs/architecture.md, the one place that states them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Row {
    std::string folder;                // "shell/device/"
    std::vector<std::string> allowed;  // folders it may include besides its own
};

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The folders written in backquotes in text ("`shell/`"), in order. Plain
// string reading rather than <regex>, which GCC 12 warns about inside its
// own headers in an optimised sanitizer build.
std::vector<std::string> QuotedFolders(const std::string& text) {
    std::vector<std::string> folders;
    for (size_t open = text.find('`'); open != std::string::npos;) {
        const size_t close = text.find('`', open + 1);
        if (close == std::string::npos) break;
        const std::string inside = text.substr(open + 1, close - open - 1);
        if (!inside.empty() && inside.back() == '/') folders.push_back(inside);
        open = text.find('`', close + 1);
    }
    return folders;
}

// The rows between the layering markers: the first cell's folder, then every
// folder named in the second.
std::vector<Row> ReadTable(const fs::path& document) {
    std::ifstream in(document);
    std::vector<Row> rows;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.find("<!-- layering:begin -->") != std::string::npos) inside = true;
        if (line.find("<!-- layering:end -->") != std::string::npos) break;
        if (!inside) continue;
        const size_t a = line.find('|');
        const size_t b = a == std::string::npos ? a : line.find('|', a + 1);
        const size_t c = b == std::string::npos ? b : line.find('|', b + 1);
        if (c == std::string::npos) continue;
        const std::vector<std::string> names = QuotedFolders(line.substr(a + 1, b - a - 1));
        if (names.empty()) continue;  // the header rows
        rows.push_back(Row{names.front(), QuotedFolders(line.substr(b + 1, c - b - 1))});
    }
    return rows;
}

// An #include line's bracket ('<' or '"') and the name inside; false for any
// other line.
bool ReadInclude(const std::string& line, char* bracket, std::string* target, std::string* text) {
    size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos || line[p] != '#') return false;
    p = line.find_first_not_of(" \t", p + 1);
    if (p == std::string::npos || line.compare(p, 7, "include") != 0) return false;
    p = line.find_first_not_of(" \t", p + 7);
    if (p == std::string::npos || (line[p] != '<' && line[p] != '"')) return false;
    const size_t end = line.find_first_of(">\"", p + 1);
    if (end == std::string::npos || end == p + 1) return false;
    *bracket = line[p];
    *target = line.substr(p + 1, end - p - 1);
    *text = line.substr(0, end + 1);
    return true;
}

const Row* RowOf(const std::vector<Row>& rows, const std::string& folder) {
    const Row* best = nullptr;
    for (const Row& row : rows) {
        if (StartsWith(folder, row.folder) &&
            (best == nullptr || row.folder.size() > best->folder.size())) {
            best = &row;
        }
    }
    return best;
}

bool IsSource(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext == ".h" || ext == ".c" || ext == ".cpp" || ext == ".cc" || ext == ".hpp";
}

// Every include of the tree's sources that its row does not allow, as
// "file:line: include", and every source file in a folder without a row.
// Build trees (a CMakeCache.txt at their top) and hidden folders are left
// out. Angle includes count when they name one of the tree's folders.
std::vector<std::string> CheckTree(const fs::path& root, const std::vector<Row>& rows) {
    std::vector<std::string> problems;
    std::vector<std::string> topFolders = {"tidepool/"};
    for (const Row& row : rows)
        topFolders.push_back(row.folder.substr(0, row.folder.find('/') + 1));
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const fs::path& path = it->path();
        if (it->is_directory()) {
            const std::string name = path.filename().string();
            if ((!name.empty() && name[0] == '.') || fs::exists(path / "CMakeCache.txt")) {
                it.disable_recursion_pending();
            }
            continue;
        }
        if (!it->is_regular_file() || !IsSource(path)) continue;
        const std::string file = fs::relative(path, root).generic_string();
        const std::string folder = fs::path(file).parent_path().generic_string() + "/";
        const Row* row = RowOf(rows, folder);
        if (row == nullptr) {
            problems.push_back(file + ": no row in the table for " + folder);
            continue;
        }
        std::ifstream in(path);
        int lineNumber = 0;
        for (std::string line; std::getline(in, line);) {
            ++lineNumber;
            char bracket = 0;
            std::string target, text;
            if (!ReadInclude(line, &bracket, &target, &text)) continue;
            const size_t slash = target.find('/');
            if (slash == std::string::npos) continue;  // beside the including file
            const std::string top = target.substr(0, slash + 1);
            if (bracket == '<' &&
                std::find(topFolders.begin(), topFolders.end(), top) == topFolders.end()) {
                continue;  // a system or library header
            }
            if (top == "tidepool/") target = "include/" + target;
            const std::string targetFolder = fs::path(target).parent_path().generic_string() + "/";
            bool allowed = StartsWith(targetFolder, row->folder);
            for (const std::string& a : row->allowed)
                allowed = allowed || StartsWith(targetFolder, a);
            if (!allowed) {
                problems.push_back(file + ":" + std::to_string(lineNumber) + ": " + text + " (" +
                                   row->folder + " may not include " + targetFolder + ")");
            }
        }
    }
    std::sort(problems.begin(), problems.end());
    return problems;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

const fs::path kRoot = TIDEPOOL_SOURCE_DIR;
const fs::path kTable = kRoot / "docs" / "architecture.md";

TEST(Layering, TheTableNamesEveryFolderOfTheCore) {
    const std::vector<Row> rows = ReadTable(kTable);
    for (const char* folder : {"include/tidepool/", "simd/", "platform/", "motion/", "warper/",
                               "textures/", "shell/", "shell/device/", "player/", "tests/"}) {
        const Row* row = RowOf(rows, folder);
        ASSERT_NE(row, nullptr) << folder;
        EXPECT_EQ(row->folder, folder);
    }
}

TEST(Layering, EveryIncludeOfTheTreeIsInTheTable) {
    const std::vector<Row> rows = ReadTable(kTable);
    ASSERT_FALSE(rows.empty());
    const std::vector<std::string> problems = CheckTree(kRoot, rows);
    EXPECT_TRUE(problems.empty()) << "includes outside docs/architecture.md's layering table:\n"
                                  << Joined(problems);
}

// The same check over a small planted tree, with the real table: an upward
// include, a host reaching into the shell, and a folder the table lacks.
TEST(Layering, PlantedIncludesOutsideTheTableAreFound) {
    const fs::path root =
        fs::temp_directory_path() / ("tidepool-layering-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const auto plant = [&](const std::string& file, const std::string& text) {
        fs::create_directories((root / file).parent_path());
        std::ofstream(root / file) << text;
    };
    plant("motion/clock.h", "#include \"simd/simd.h\"\n#include \"motion/warp_grid.h\"\n");
    plant("motion/planted.cpp", "#include <vector>\n  #  include \"shell/state.h\"\n");
    plant("warper/compose.h", "#include \"textures/slots.h\"\n#include <tidepool/device.h>\n");
    plant("tests/support/fake.cpp", "#include \"tidepool/embed.h\"\n#include <shell/state.h>\n");
    plant("player/main.cpp", "#include \"player/options.h\"\n#include <gtest/gtest.h>\n");
    plant("tests/warper/compose_test.cpp", "#include \"shell/state.h\"\n");
    plant("stray/x.cpp", "#include \"simd/simd.h\"\n");
    plant("build/CMakeCache.txt", "");
    plant("build/shell/generated.cpp", "#include \"player/options.h\"\n");
    const std::vector<std::string> problems = CheckTree(root, ReadTable(kTable));
    fs::remove_all(root);
    const std::vector<std::string> expected = {
        "motion/planted.cpp:2:   #  include \"shell/state.h\" (motion/ may not include shell/)",
        "stray/x.cpp: no row in the table for stray/",
        "tests/support/fake.cpp:2: #include <shell/state.h> (tests/support/ may not include "
        "shell/)",
        "warper/compose.h:1: #include \"textures/slots.h\" (warper/ may not include textures/)",
    };
    EXPECT_EQ(problems, expected) << Joined(problems);
}

}  // namespace
