// Hostile JSON through the risk-record readers (text and parsed value): nothing may crash, and a
// record that reads must write a compact text that reads back as the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/json/json_text.h"
#include "records/record_forms_machinery.h"
#include "records/risk_records.h"

using namespace quarrow::records;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// A refused text or value is no failure. Records from either reader are written compactly and read
// again by the text reader, so what the value reader accepts must also be readable as text.
template <class T>
void round_trip(std::string_view text) {
    if (auto r = read_json_document<T>(text)) {
        const std::string written = to_json_compact(*r);
        auto again = read_json_document<T>(written);
        check(again.has_value() && *again == *r);
    }
    if (auto v = quarrow::platform::parse_json(text)) {
        if (auto r = read_json_value<T>(*v)) {
            auto again = read_json_document<T>(to_json_compact(*r));
            check(again.has_value() && *again == *r);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The heap block has exactly the input's size, so a memory checker can see a read past the
    // end. Empty input still gets one byte, because malloc(0) may return null, and skips the copy.
    char* copy = static_cast<char*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(copy, data, size);
    const std::string_view text(copy, size);
    round_trip<RiskConfig>(text);
    round_trip<RiskRuleDefinition>(text);
    round_trip<RiskEvaluation>(text);
    round_trip<RuleMatch>(text);
    // This type is also read through its buffered reader, whose result must survive the same trip
    // through text.
    if (auto v = quarrow::platform::parse_json(text)) {
        if (auto p = CustomColumnPredicate::read_json_buffered(*v)) {
            auto again = read_json_document<CustomColumnPredicate>(to_json_compact(*p));
            check(again.has_value() && *again == *p);
        }
    }
    // The view points into this block, so it is freed only after the last reader.
    std::free(copy);
    return 0;
}
