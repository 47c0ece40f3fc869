#include "import/import_fingerprints.h"

#include "platform/json_write.h"
#include "platform/sha256.h"

namespace quarrow::import {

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
    const platform::Sha256Digest digest = hash.finish();
    return platform::hex_lower(digest);
}

}  // namespace quarrow::import
