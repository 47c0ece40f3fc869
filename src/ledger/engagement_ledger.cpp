/*
 * Fingerprints a ledger record, and derives or recognises a ledger file's name from the path
 * alone, without touching the disk.
 */
#include "ledger/engagement_ledger.h"

#include "ledger/path_text.h"
#include "platform/unicode.h"
#include "records/fingerprint.h"

namespace quarrow::ledger {

namespace {}  // namespace

std::string engagement_ledger_fingerprint(const records::EngagementLedger& ledger) {
    return records::framed_fingerprint_of(records::ENGAGEMENT_LEDGER_FINGERPRINT_VERSION, ledger.ledger_id,
                                          records::EngagementLedgerFingerprintInput::of(ledger));
}

LedgerSidecarName ledger_sidecar_file_name(const std::filesystem::path& engagement_path) {
    // "acme.2024.json" gives "acme.2024.ledger.json"; a path ending in a separator has no file
    // name and gets "engagement.ledger.json" in that folder.
    const std::string stem =
        engagement_path.has_filename() ? path_text(engagement_path.stem().string()) : std::string("engagement");
    LedgerSidecarName name;
    name.file_name = stem + std::string(LEDGER_FILE_SUFFIX);
    name.path = engagement_path;
    name.path.replace_filename(name.file_name);
    return name;
}

bool names_a_ledger_file(const std::filesystem::path& path) {
    // The suffix is lower case, so the name is lowered first: "Acme.LEDGER.JSON" matches.
    const std::string name = platform::to_lower_ascii(path.filename().native());
    return name.ends_with(LEDGER_FILE_SUFFIX);
}

}  // namespace quarrow::ledger
