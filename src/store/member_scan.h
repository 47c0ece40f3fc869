#pragma once
// Reading a few top-level members of a JSON file without reading the file into memory: the text
// streams through a small buffer once, every value skipped unbuilt, and only the members asked
// for are kept, each up to a bound. A folder check that must tell what the files beside a
// document are reads them this way, so that a file of any size costs one pass and no memory.

#include <cstddef>
#include <expected>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace quarrow::store {

// A member asked for, and how many bytes of its value's text to keep (0: only whether it is there).
struct WantedMember {
    std::string_view key;
    std::size_t keep = 0;
};

struct TopLevelMembers {
    bool object = false;    // the text begins (after white space) as a JSON object
    bool whole = false;     // the object's closing brace was reached
    bool repeated = false;  // a member asked for stands twice
    // The text of each member asked for that stands in the object (trimmed, at most its `keep`
    // bytes), by key; `cut` names those whose text was longer.
    std::map<std::string, std::string, std::less<>> values;
    std::set<std::string, std::less<>> cut;
};

// Reads the top-level members of the regular file at `path` (a final link never followed; a
// missing file or one of another kind holds none). Keys are compared as written, escapes
// unresolved. A file that could not be opened or read fails with the system's text.
std::expected<TopLevelMembers, std::string> read_top_level_members(const std::string& path,
                                                                   std::span<const WantedMember> wanted);

// The same over a text already in memory.
TopLevelMembers top_level_members_of(std::string_view text, std::span<const WantedMember> wanted);

}  // namespace quarrow::store
