#pragma once
// The fingerprints of an import: the mapping fingerprint (how the sheet was read) and the full
// import fingerprint (everything the import found), and the shape test of a stored fingerprint.
// Both are taken through records::fingerprint_of over their declared inputs
// (MappingFingerprintInput, AcceptedImportFingerprintInput): an import of a million rows is
// hashed as it is written and never exists as one text.

#include <cstdint>
#include <string>
#include <string_view>

#include "records/import_records.h"

namespace quarrow::import {

// The version an accepted import is stamped with, and the first element of the full import
// fingerprint's input.
inline constexpr std::string_view ACCEPTED_IMPORT_VERSION = "audit-accepted-import-v2";

// The first member of the mapping fingerprint's input.
inline constexpr std::string_view MAPPING_FINGERPRINT_VERSION = "audit-import-mapping-v2";

// SHA-256 (lowercase hex) of the compact object
// {"version":"audit-import-mapping-v2","header_row":n,"mapping":…,"conventions":…,"requirements":…}.
// Our writers write into memory or a hash and cannot fail, so neither can this.
std::string compute_mapping_fingerprint(std::uint32_t header_row, const records::ColumnMapping& mapping,
                                        const records::ImportConventions& conventions,
                                        const records::ImportRequirements& requirements);

// SHA-256 (lowercase hex) of the compact array ["audit-accepted-import-v2", <compact import>].
// Writing cannot fail, so neither can this. With more than one worker (0: one per worker of the
// pool) the rows' text is written by the workers, a few stretches ahead, while this thread
// hashes it in order: the same bytes, the same digest.
std::string full_import_fingerprint(const records::ImportResult& import, unsigned threads = 1);

// Exactly 64 characters, each one of 0-9 and a-f.
bool is_lowercase_sha256_hex(std::string_view text) noexcept;

}  // namespace quarrow::import
