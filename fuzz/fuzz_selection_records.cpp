// Hostile JSON through the selection-record readers: nothing may crash or read out of bounds; a
// record the text reader takes writes compact, pretty and saved texts that read back to the same
// compact bytes; and the parsed-value reader and the buffered reader take the same document to
// the same bytes (the buffered reader may take more, never less).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/json/json_value.h"
#include "records/mus_records.h"
#include "records/sample_run_records.h"
#include "records/sampling_plan_records.h"
#include "records/selection_records.h"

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

template <class T>
void reads_back(std::string_view text, const std::string& expected) {
    const auto r = read_json_document<T>(text);
    check(r.has_value() && compact_of(*r) == expected);
}

template <class T>
void agree(std::string_view text) {
    const auto r = read_json_document<T>(text);
    if (!r) return;
    const std::string c = compact_of(*r);
    reads_back<T>(c, c);
    std::string p;
    write_json_pretty(*r, p);
    reads_back<T>(p, c);
    std::string s;
    write_json_saved(*r, s);
    reads_back<T>(s, c);
    // A value the text reader skipped unparsed (beyond a double, nested past the limit) may stop
    // the parser; the readers can only be compared on what parses.
    const auto v = quarrow::platform::parse_json(text);
    if (!v) return;
    const auto from_value = read_json_value<T>(*v);
    check(from_value.has_value() && compact_of(*from_value) == c);
    const auto buffered = read_json_content<T>(*v);
    check(buffered.has_value() && compact_of(*buffered) == c);
    if constexpr (std::is_same_v<T, SampleRun>) check(sample_run_record_fingerprint(*r).size() == 64);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // Copy into an exactly sized heap block, so any read past the end is seen by the sanitizer.
    const std::size_t n = size - 1;
    char* copy = static_cast<char*>(std::malloc(n ? n : 1));
    if (n) std::memcpy(copy, data + 1, n);
    const std::string_view text(copy, n);

    switch (data[0] % 14) {
        case 0:
            agree<SamplingPlan>(text);
            break;
        case 1:
            agree<SamplingMethod>(text);
            break;
        case 2:
            agree<std::vector<StratumDefinition>>(text);
            break;
        case 3:
            agree<MusPlan>(text);
            break;
        case 4:
            agree<MusJudgement>(text);
            break;
        case 5:
            agree<SelectedUnit>(text);
            break;
        case 6:
            agree<std::vector<SelectionReason>>(text);
            break;
        case 7:
            agree<SelectionCoverage>(text);
            break;
        case 8:
            agree<std::vector<StratumOutcome>>(text);
            break;
        case 9:
            agree<RunState>(text);
            agree<std::optional<FirmPolicyOverride>>(text);
            break;
        case 10:
            agree<SelectionExclusions>(text);
            break;
        case 11:
            agree<std::vector<SelectionIssue>>(text);
            break;
        case 12:
            agree<SelectionPreview>(text);
            break;
        default:
            agree<SampleRun>(text);
            break;
    }
    std::free(copy);
    return 0;
}
