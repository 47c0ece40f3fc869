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

#include "fuzz_support.h"

using namespace quarrow::records;
using quarrow::fuzzing::check;

namespace {

template <class T>
void agree(std::string_view text) {
    quarrow::fuzzing::readers_agree<T>(text);
    if constexpr (std::is_same_v<T, SampleRun>) {
        if (const auto r = read_json_document<T>(text)) check(sample_run_record_fingerprint(*r).size() == 64);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const quarrow::fuzzing::ExactCopy copy(data, size, 1);
    const std::string_view text = copy.text();

    quarrow::fuzzing::for_one_of<SamplingPlan, SamplingMethod, std::vector<StratumDefinition>, MusPlan, MusJudgement,
                                 SelectedUnit, std::vector<SelectionReason>, SelectionCoverage,
                                 std::vector<StratumOutcome>, RunState, SelectionExclusions,
                                 std::vector<SelectionIssue>, SelectionPreview, SampleRun>(data[0], [&]<class T>() {
        agree<T>(text);
        // The run's override shares the run state's turn.
        if constexpr (std::is_same_v<T, RunState>) agree<std::optional<FirmPolicyOverride>>(text);
    });
    return 0;
}
