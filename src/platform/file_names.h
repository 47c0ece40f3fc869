#pragma once
// What a file's name says of the file, the same wherever a name is judged: the store's path check,
// the ledger reader choosing its road, the folder checks beside an engagement file.

#include <string_view>

namespace quarrow::platform {

// Whether the name ends ".json", ASCII letters in any case (".json" alone included): a JSON
// document to the program, whichever floor asks.
bool has_json_extension(std::string_view file_name);

}  // namespace quarrow::platform
