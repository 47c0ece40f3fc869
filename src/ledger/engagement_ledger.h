#pragma once
// The pure pieces of the engagement ledger file: its fingerprint and the file's name beside the
// engagement file. Building, checking and storing the file belong to the floors above.

#include <filesystem>
#include <string>
#include <string_view>

#include "records/ledger_records.h"

namespace quarrow::ledger {

// SHA-256 over three length-framed parts: the fingerprint version, the ledger id and the compact
// form of the ledger with an empty fingerprint (ending "\"fingerprint\":\"\"}").
std::string engagement_ledger_fingerprint(const records::EngagementLedger& ledger);

struct LedgerSidecarName {
    std::filesystem::path path;
    std::string file_name;
    bool operator==(const LedgerSidecarName&) const = default;
};

// The engagement file's stem (its name without the last extension; ".json" is all stem, no name
// gives "engagement", invalid UTF-8 becomes U+FFFD) followed by ".ledger.json", in its folder.
LedgerSidecarName ledger_sidecar_file_name(const std::filesystem::path& engagement_path);

// The suffix of every ledger file's name.
inline constexpr std::string_view LEDGER_FILE_SUFFIX = ".ledger.json";

// Whether the path's file name ends in ".ledger.json", ASCII letters in either case (a file system
// that ignores case takes both for one name): the name of the ledger file beside some engagement.
bool names_a_ledger_file(const std::filesystem::path& path);

}  // namespace quarrow::ledger
