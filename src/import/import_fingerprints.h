#pragma once
#include <string>
#include <string_view>

#include "records/import_records.h"

namespace quarrow::import {

// The version an accepted import is stamped with, and the first element of the full import
// fingerprint's input.
inline constexpr std::string_view ACCEPTED_IMPORT_VERSION = "audit-accepted-import-v2";

// SHA-256 (lowercase hex) of the compact array ["audit-accepted-import-v2", <compact import>],
// streamed into the hash as it is written, so a huge import never exists as one text. Writing
// cannot fail, so neither can this.
std::string full_import_fingerprint(const records::ImportResult& import);

}  // namespace quarrow::import
