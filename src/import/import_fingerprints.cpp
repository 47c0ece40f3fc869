#include "import/import_fingerprints.h"

#include "platform/json_write.h"
#include "platform/sha256.h"

namespace quarrow::import {

std::string compute_mapping_fingerprint(std::uint32_t header_row, const records::ColumnMapping& mapping,
                                        const records::ImportConventions& conventions,
                                        const records::ImportRequirements& requirements) {
    platform::Sha256 hash;
    {
        // The outer names are snake_case; the records inside keep their own camelCase members.
        platform::JsonWriter w(hash);
        w.begin_object();
        w.key("version");
        w.string(MAPPING_FINGERPRINT_VERSION);
        w.key("header_row");
        w.u64(header_row);
        w.key("mapping");
        records::DefaultCodec<records::ColumnMapping>::write(w, mapping);
        w.key("conventions");
        records::DefaultCodec<records::ImportConventions>::write(w, conventions);
        w.key("requirements");
        records::DefaultCodec<records::ImportRequirements>::write(w, requirements);
        w.end_object();
        w.flush();
    }
    return platform::hex_lower(hash.finish());
}

std::string full_import_fingerprint(const records::ImportResult& import) {
    platform::Sha256 hash;
    {
        platform::JsonWriter w(hash);
        w.begin_array();
        w.element();
        w.string(ACCEPTED_IMPORT_VERSION);
        w.element();
        records::DefaultCodec<records::ImportResult>::write(w, import);
        w.end_array();
        w.flush();
    }
    return platform::hex_lower(hash.finish());
}

bool is_lowercase_sha256_hex(std::string_view text) noexcept {
    if (text.size() != 64) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace quarrow::import
