#include "import/import_fingerprints.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "platform/json/json_write.h"
#include "platform/sha256.h"
#include "platform/work_in_stretches.h"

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

std::string full_import_fingerprint(const records::ImportResult& import, unsigned threads) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    const unsigned workers =
        static_cast<unsigned>(std::min<std::size_t>(threads, import.rows.size() / platform::kItemsPerStretch));
    platform::Sha256 hash;
    if (workers <= 1) {
        platform::JsonWriter w(hash);
        w.begin_array();
        w.element();
        w.string(ACCEPTED_IMPORT_VERSION);
        w.element();
        records::DefaultCodec<records::ImportResult>::write(w, import);
        w.end_array();
        w.flush();
        return platform::hex_lower(hash.finish());
    }

    // The members of the result are written as the record declares them; only the rows' array is
    // written by the workers, between the text before it and the text after it.
    std::string text;
    {
        platform::JsonWriter w(text);
        w.begin_array();
        w.element();
        w.string(ACCEPTED_IMPORT_VERSION);
        w.element();
        w.begin_object();
        for (const records::FieldDesc& f : records::record_shape<records::ImportResult>().fields) {
            if ((f.flags & records::omit_empty) && f.is_empty != nullptr && f.is_empty(&import)) continue;
            w.key(f.key);
            if (f.key != "rows") {
                f.write(w, &import);
                continue;
            }
            text.push_back('[');
            hash.update(text);
            text.clear();
            platform::hash_in_stretches(
                import.rows.size(), threads, hash, [&](std::string& out, std::size_t begin, std::size_t end) {
                    platform::JsonWriter rows(out);
                    for (std::size_t i = begin; i < end; ++i) {
                        if (i != 0) out.push_back(',');
                        records::DefaultCodec<records::ImportedRow>::write(rows, import.rows[i]);
                    }
                });
            text.push_back(']');
        }
        w.end_object();
        w.end_array();
    }
    hash.update(text);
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
