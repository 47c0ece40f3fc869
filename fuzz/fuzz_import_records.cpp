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
#include "records/import_records.h"
#include "records/population_records.h"

using namespace quarrow::records;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

template <class T>
std::string compact_of(const T& v) {
    std::string out;
    write_json_compact(v, out);
    return out;
}

// Text reader, then the forms written from what was read.
template <class T>
void text_round_trip(std::string_view text) {
    const auto r = read_json_document<T>(text);
    if (!r) return;
    const std::string c = compact_of(*r);
    const auto again = read_json_document<T>(c);
    check(again.has_value() && compact_of(*again) == c);
    std::string p;
    write_json_pretty(*r, p);
    const auto from_pretty = read_json_document<T>(p);
    check(from_pretty.has_value() && compact_of(*from_pretty) == c);
    std::string s;
    write_json_saved(*r, s);
    const auto from_saved = read_json_document<T>(s);
    check(from_saved.has_value() && compact_of(*from_saved) == c);
}

// Parsed-value reader, then the compact form read back by the text reader.
template <class T>
void value_round_trip(const quarrow::platform::JsonValue& v) {
    const auto r = read_json_value<T>(v);
    if (!r) return;
    const std::string c = compact_of(*r);
    const auto again = read_json_value<T>(quarrow::platform::parse_json(c).value());
    check(again.has_value() && compact_of(*again) == c);
}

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
    // Copy into an exactly sized heap block, so any read past the end is seen by the sanitizer.
    const std::size_t n = size - 1;
    char* copy = static_cast<char*>(std::malloc(n ? n : 1));
    if (n) std::memcpy(copy, data + 1, n);
    const std::string_view text(copy, n);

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
    std::free(copy);
    return 0;
}
