#pragma once
// The identity of a source row: SHA-256 (lowercase hex) of the length-framed parts
// SOURCE_ROW_ID_VERSION, the workbook fingerprint, the sheet name and the row's number in
// decimal. The import gives it to every row it reads, and the check of a stored import derives it
// again; both take it from here, so the rule stands in one place.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sha256.h"

namespace quarrow::import {

// The first part of every row identity.
inline constexpr std::string_view SOURCE_ROW_ID_VERSION = "audit-source-row-v1";

// The identities of the rows of one sheet. The parts every row shares are framed once; each row
// appends only its number before the whole is hashed. Not for two threads at once: it keeps a
// hash stream.
class RowIdentity {
public:
    RowIdentity(std::string_view workbook_fingerprint, std::string_view sheet_name);

    std::string of_row(std::uint32_t original_row_number);
    // The second posting a row carries (its contra account's): the row's parts and one more, so
    // that it never meets the identity of any row.
    std::string of_contra(std::uint32_t original_row_number);

private:
    std::string framed_;  // the shared parts, then the row's own
    std::size_t shared_size_ = 0;
    platform::Sha256 hash_;
};

// The part that sets a row's second posting apart.
inline constexpr std::string_view CONTRA_POSTING_PART = "contra";

// One row's identity.
std::string source_row_id(std::string_view workbook_fingerprint, std::string_view sheet_name,
                          std::uint32_t original_row_number);

}  // namespace quarrow::import
