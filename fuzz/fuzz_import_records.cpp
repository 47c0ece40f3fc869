// Hostile JSON through the import, population and interchange record readers: nothing may crash or
// read out of bounds, and whatever reads must write back to compact bytes that read again to the
// same bytes, through the text reader and the parsed-value reader alike; an import that reads is
// fingerprinted as the text of its fingerprint's input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/hashing.h"
#include "platform/json/json_value.h"
#include "records/fingerprint.h"
#include "records/import_records.h"
#include "records/population_records.h"

#include "fuzz_support.h"

using namespace quarrow::records;
using quarrow::fuzzing::check;
using quarrow::fuzzing::compact_of;
using quarrow::fuzzing::text_round_trip;
using quarrow::fuzzing::value_round_trip;

namespace {

// The full import fingerprint's input is the array [version, import]: its digest is that of the
// array's text, whatever the import holds.
void fingerprint_input(std::string_view text) {
    const auto r = read_json_document<ImportResult>(text);
    if (!r) return;
    const std::string array = "[\"audit-accepted-import-v2\"," + compact_of(*r) + "]";
    check(fingerprint_of(AcceptedImportFingerprintInput{"audit-accepted-import-v2", &*r}) ==
          quarrow::platform::sha256_hex(array));
}

// The interchange records have no text reader: their value reader and compact writer only.
void interchange(const quarrow::platform::JsonValue& v) {
    const auto f = InterchangeFile::from_json_value(v);
    if (!f) return;
    for (const GeneralLedgerRecord& r : f->records) {
        std::string c;
        r.write_json_compact(c);
        const auto again = GeneralLedgerRecord::from_json_value(quarrow::platform::parse_json(c).value());
        check(again.has_value() && *again == r);
    }
    std::string c;
    f->summary.write_json_compact(c);
    check(LedgerImportSummary::from_json_value(quarrow::platform::parse_json(c).value()).value() == f->summary);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const quarrow::fuzzing::ExactCopy copy(data, size, 1);
    const std::string_view text = copy.text();

    switch (data[0] % 10) {
        case 0:
            text_round_trip<ImportResult>(text);
            fingerprint_input(text);
            break;
        case 1:
            text_round_trip<AcceptedImport>(text);
            break;
        case 2:
            text_round_trip<ImportedRow>(text);
            break;
        case 3:
            text_round_trip<ColumnMapping>(text);
            break;
        case 4:
            text_round_trip<NormalizedFields>(text);
            break;
        case 5:
            text_round_trip<PopulationResult>(text);
            break;
        case 6:
            text_round_trip<PopulationDefinition>(text);
            break;
        case 7:
            text_round_trip<ImportConventions>(text);
            break;
        default: {
            const auto v = quarrow::platform::parse_json(text);
            if (!v) break;
            if (data[0] % 10 == 8) {
                value_round_trip<ImportResult>(*v);
                value_round_trip<PopulationResult>(*v);
                value_round_trip<ImportedRow>(*v);
            } else {
                interchange(*v);
            }
        }
    }
    return 0;
}
