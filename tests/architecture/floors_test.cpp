// The floors of the code only look down: a file includes its own floor and the floors beneath it,
// never a higher floor nor a sibling. The libraries link in that order, so an include running back
// up may still compile for a while; this test names it at once.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each floor with every floor it may include besides itself.
const std::map<std::string, std::set<std::string>>& allowed_floors() {
    static const std::map<std::string, std::set<std::string>> floors = {
        {"platform", {}},
        {"records", {"platform"}},
        {"import", {"platform", "records"}},
        {"selection", {"platform", "records", "import"}},
        {"ledger", {"platform", "records", "import"}},
        {"store", {"platform", "records", "import"}},
        {"project", {"platform", "records", "import", "selection", "ledger", "store"}},
        {"paper", {"platform", "records", "import", "selection", "ledger", "store", "project"}},
        {"commands", {"platform", "records", "import", "selection", "ledger", "store", "project", "paper"}},
        {"shell", {"platform", "records", "import", "selection", "ledger", "store", "project", "paper", "commands"}},
    };
    return floors;
}

// The floor named by an include line (`#include "<floor>/…"`), or empty for any other line.
std::string included_floor(const std::string& line) {
    const std::string directive = "#include \"";
    const auto at = line.find(directive);
    if (at == std::string::npos || line.find_first_not_of(" \t") != at) return {};
    const auto start = at + directive.size();
    const auto slash = line.find('/', start);
    const auto quote = line.find('"', start);
    if (slash == std::string::npos || quote == std::string::npos || slash > quote) return {};
    return line.substr(start, slash - start);
}

std::vector<std::string> includes_against_the_floors(const fs::path& src) {
    std::vector<std::string> found;
    for (const auto& [floor, below] : allowed_floors()) {
        const fs::path dir = src / floor;
        if (!fs::exists(dir)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            const auto ext = entry.path().extension();
            if (ext != ".h" && ext != ".cpp") continue;
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                const std::string target = included_floor(line);
                if (target.empty() || target == floor || !allowed_floors().contains(target)) continue;
                if (!below.contains(target)) {
                    found.push_back(fs::relative(entry.path(), src).string() + ":" + std::to_string(number) +
                                    " includes " + target);
                }
            }
        }
    }
    return found;
}

TEST(Floors, NoFloorIncludesAHigherOrSiblingFloor) {
    const auto found = includes_against_the_floors(fs::path(QUARROW_SOURCE_DIR) / "src");
    EXPECT_TRUE(found.empty()) << [&] {
        std::string all;
        for (const auto& f : found) all += f + "\n";
        return all;
    }();
}

TEST(Floors, IncludeLinesAreReadAsTheyStand) {
    struct Case {
        const char* line;
        const char* floor;
    };
    const Case cases[] = {
        {"#include \"import/population.h\"", "import"},
        {"#include \"platform/json/json_value.h\"", "platform"},
        {"#include <vector>", ""},
        {"#include \"local.h\"", ""},
        {"// #include \"commands/command_error.h\"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(included_floor(c.line), c.floor) << c.line;
}

}  // namespace
