/*
 * Passes each fingerprint's inputs, under a version string, to one hashing routine in records, and
 * tests the shape of a digest without computing one.
 */
#include "import/import_fingerprints.h"

#include "records/fingerprint.h"

namespace quarrow::import {

std::string compute_mapping_fingerprint(std::uint32_t header_row, const records::ColumnMapping& mapping,
                                        const records::ImportConventions& conventions,
                                        const records::ImportRequirements& requirements) {
    // Holds the addresses of the caller's objects, not copies, so all three must live until the
    // hash is finished, which it is when this call returns.
    return records::fingerprint_of(records::MappingFingerprintInput{MAPPING_FINGERPRINT_VERSION, header_row, &mapping,
                                                                    &conventions, &requirements});
}

std::string full_import_fingerprint(const records::ImportResult& import, unsigned threads) {
    return records::fingerprint_of(records::AcceptedImportFingerprintInput{ACCEPTED_IMPORT_VERSION, &import}, threads);
}

bool is_lowercase_sha256_hex(std::string_view text) noexcept {
    if (text.size() != 64) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace quarrow::import
