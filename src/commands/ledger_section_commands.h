#pragma once
// What a section does with the engagement's stored general ledger: the page's view of it, taking
// it out of the engagement, and cutting a section's own import from it by the section's account
// codes, accepted into the section's project. The ledger file is only ever read here; the removal
// saves the engagement document and leaves the ledger file where it is.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "commands/clock.h"
#include "commands/command_dispatcher.h"
#include "commands/command_error.h"
#include "commands/document_store_service.h"
#include "commands/project_command_steps.h"
#include "records/engagement_records.h"
#include "records/ledger_records.h"
#include "records/population_records.h"
#include "records/project_records.h"
#include "records/record_forms_machinery.h"

namespace quarrow::commands {

// One blocked ledger row as the page lists it: the sheet row it came from and its blocking
// messages, in the row's issue order, joined by one space (empty when it has none).
struct BlockedRowNote {
    std::uint32_t row_number = 0;
    std::string message;

    bool operator==(const BlockedRowNote&) const = default;
    static constexpr std::string_view json_name = "BlockedRowNote";
    static auto json_fields() {
        using R = BlockedRowNote;
        return records::fields(records::field<&R::row_number>("rowNumber"), records::field<&R::message>("message"));
    }
    QUARROW_RECORD_COMPACT_WRITER_INLINE(BlockedRowNote)
};

// The page lists the first blocked rows only; the full count is in `blocked_rows`.
inline constexpr std::size_t LEDGER_VIEW_BLOCKED_NOTES = 50;

// What the page shows of a stored ledger.
struct LedgerView {
    records::EngagementLedgerRef ledger;
    std::vector<std::string> disclosure;
    std::uint64_t ready_rows = 0;
    std::uint64_t review_rows = 0;
    std::uint64_t set_aside_rows = 0;  // structural exclusions only, never the user's
    std::uint64_t blocked_rows = 0;
    std::vector<BlockedRowNote> blocked;  // the first blocked rows, in ledger order
    std::vector<records::AccountSummary> accounts;

    bool operator==(const LedgerView&) const = default;
    static constexpr std::string_view json_name = "LedgerView";
    static auto json_fields() {
        using R = LedgerView;
        return records::fields(
            records::field<&R::ledger>("ledger"), records::field<&R::disclosure>("disclosure"),
            records::field<&R::ready_rows>("readyRows"), records::field<&R::review_rows>("reviewRows"),
            records::field<&R::set_aside_rows>("setAsideRows"), records::field<&R::blocked_rows>("blockedRows"),
            records::field<&R::blocked>("blocked"), records::field<&R::accounts>("accounts"));
    }
    QUARROW_RECORD_COMPACT_WRITER_INLINE(LedgerView)
};

// The view of `ledger` under the reference the caller holds (copied as given) and the disclosure.
LedgerView build_ledger_view(const records::EngagementLedgerRef& reference, std::vector<std::string> disclosure,
                             const records::EngagementLedger& ledger);

// The workers: each does the whole of its command once the arguments are read.
std::expected<LedgerView, CommandError> get_engagement_ledger_view_worker(DocumentStoreService& documents,
                                                                          const records::Engagement& engagement,
                                                                          const std::filesystem::path& engagement_path);
std::expected<records::Engagement, CommandError> remove_engagement_ledger_worker(DocumentStoreService& documents,
                                                                                 records::Engagement engagement,
                                                                                 std::string_view engagement_path);
// `now` is asked once, for the instant of the acceptance.
ProjectOutcome slice_engagement_ledger_to_section_worker(DocumentStoreService& documents, const Clock& clock,
                                                         const records::Engagement& engagement,
                                                         const std::filesystem::path& engagement_path,
                                                         records::AuditProject project,
                                                         const std::vector<std::string>& codes, std::string_view actor);

void get_engagement_ledger_view_command(InvokeRequest request, CommandServices& services);
void remove_engagement_ledger_command(InvokeRequest request, CommandServices& services);
void slice_engagement_ledger_to_section_command(InvokeRequest request, CommandServices& services);

}  // namespace quarrow::commands
