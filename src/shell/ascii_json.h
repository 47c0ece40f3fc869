#pragma once
// The program's answers reach the page as ASCII: each character beyond it is written as a JSON
// escape. The page's engine holds a string with a single character beyond Latin-1 at two bytes a
// character throughout, so one dash in a run id doubled every document text the page kept and
// slowed every pass over it; escaped, the same value parses from a string of one byte a character.

#include <optional>
#include <string>
#include <string_view>

namespace quarrow::shell {

// `json` with every UTF-8 sequence written as \uXXXX (a surrogate pair beyond the basic plane), or
// nothing when it is ASCII already. Outside strings JSON holds only ASCII, so the escapes fall
// inside strings and the text parses to the same value. Each byte of a sequence that is not well
// formed is written as \ufffd, so that nothing malformed reaches the page.
std::optional<std::string> escape_beyond_ascii(std::string_view json);

// Whether the escapes make the page's string of `text` smaller: each wide character costs six
// bytes escaped, where unescaped every character of the text costs two. A text of mostly wide
// characters (a ledger in Greek) is better left as it is.
bool escaping_pays(std::string_view text);

}  // namespace quarrow::shell
