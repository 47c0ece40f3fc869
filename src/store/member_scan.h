#pragma once
// Reading a few top-level members of a JSON file without reading the file into memory: the text
// streams through a small buffer once, every value skipped unbuilt, and only the members asked
// for are kept, each up to a bound. A folder check that must tell what the files beside a
// document are reads them this way, so that a file of any size costs one pass and no memory.

#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace quarrow::store {

// A member asked for, and how many bytes of its value's text to keep (0: only whether it is there).
// `starts`, when given, holds every character its value may begin with: a value that begins with
// another proves the text no document of the kind sought, and the reading stops there.
struct WantedMember {
    std::string_view key;
    std::size_t keep = 0;
    std::string_view starts = {};
};

struct TopLevelMembers {
    bool object = false;    // the text begins (after white space) as a JSON object
    bool array = false;     // or as an array, whose elements are read as the members named by position
    bool whole = false;     // the object's closing brace (or the array's bracket) was reached
    bool repeated = false;  // a member asked for stands twice
    // A byte no JSON text may hold where it stands (a control character, a NUL of a sparse file)
    // ended the reading: whatever follows is no JSON a reader takes.
    bool malformed = false;
    // The member asked for whose value began with a character its `starts` does not hold.
    std::optional<std::string> mismatched;
    // The text of each member asked for that stands in the object (trimmed, at most its `keep`
    // bytes), by key; `cut` names those whose text was longer.
    std::map<std::string, std::string, std::less<>> values;
    std::set<std::string, std::less<>> cut;
};

// Reads the top-level members of the regular file at `path` (a final link never followed; a
// missing file or one of another kind holds none). Keys are compared as a JSON reader reads them,
// their escapes resolved ("\u0069d" is "id"). A text that is an array holds, as its members, its
// elements under the keys `positional` gives them in order (a record in its array form); none
// without them. The reading stops at the first byte that settles the answer: the end of the
// object, a malformed byte, a member whose value cannot be the one sought. A file that could not
// be opened or read fails with the system's text.
std::expected<TopLevelMembers, std::string> read_top_level_members(const std::string& path,
                                                                   std::span<const WantedMember> wanted,
                                                                   std::span<const std::string_view> positional = {});

// The same over a text already in memory.
TopLevelMembers top_level_members_of(std::string_view text, std::span<const WantedMember> wanted,
                                     std::span<const std::string_view> positional = {});

}  // namespace quarrow::store
