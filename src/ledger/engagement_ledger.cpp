#include "ledger/engagement_ledger.h"

#include "ledger/path_text.h"
#include "platform/hashing.h"
#include "platform/unicode.h"
#include "records/record_forms.h"

namespace quarrow::ledger {

namespace {}  // namespace

std::string engagement_ledger_fingerprint(const records::EngagementLedger& ledger) {
    // The length of the compact text frames it, so the text is made before it is hashed.
    const std::string compact = records::to_json_compact(records::EngagementLedgerFingerprintInput::of(ledger));
    return platform::sha256_hex_of_parts({records::ENGAGEMENT_LEDGER_FINGERPRINT_VERSION, ledger.ledger_id, compact});
}

LedgerSidecarName ledger_sidecar_file_name(const std::filesystem::path& engagement_path) {
    const std::string stem =
        engagement_path.has_filename() ? path_text(engagement_path.stem().string()) : std::string("engagement");
    LedgerSidecarName name;
    name.file_name = stem + ".ledger.json";
    name.path = engagement_path;
    name.path.replace_filename(name.file_name);
    return name;
}

}  // namespace quarrow::ledger
