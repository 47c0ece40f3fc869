// Hostile JSON through the project and engagement record readers: nothing may crash or read out
// of bounds; a record the text reader takes writes compact, pretty and saved texts that read back
// to the same compact bytes; and the parsed-value reader and the buffered reader take the same
// document to the same bytes (the buffered reader may take more, never less).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

#include "records/engagement_facts_records.h"
#include "records/engagement_records.h"
#include "records/fingerprint.h"
#include "records/project_records.h"

#include "fuzz_support.h"

using namespace quarrow::records;
using quarrow::fuzzing::check;

namespace {

template <class T>
void agree(std::string_view text) {
    quarrow::fuzzing::readers_agree<T>(text);
    if constexpr (std::is_same_v<T, AuditProject>) {
        if (const auto r = read_json_document<T>(text)) {
            check(project_history_fingerprint(r->project_id, r->history).size() == 64);
            check(fingerprint_of(ProjectFingerprintInput{&*r}).size() == 64);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const quarrow::fuzzing::ExactCopy copy(data, size, 1);
    const std::string_view text = copy.text();

    quarrow::fuzzing::for_one_of<EngagementDetails, SpecificMateriality, ResolvedEngagementFacts,
                                 std::vector<ProjectHistoryEvent>, AuditProject,
                                 std::vector<FinalisedSelectionSnapshot>, std::vector<EngagementAccount>, Engagement>(
        data[0], [&]<class T>() { agree<T>(text); });
    return 0;
}
