#pragma once
// What a section does with the engagement's stored general ledger: the page's view of it, taking
// it out of the engagement, and cutting a section's own import from it by the section's account
// codes, accepted into the section's project. The ledger file is only ever read here; the removal
// saves the engagement document and leaves the ledger file where it is.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "commands/clock.h"
#include "commands/command_body_declarations.h"
#include "commands/command_error.h"
#include "commands/document_store_service.h"
#include "commands/engagement_document_commands.h"
#include "commands/ledger_view.h"
#include "commands/project_command_steps.h"
#include "records/engagement_records.h"
#include "records/ledger_records.h"
#include "records/project_records.h"
#include "records/record_forms.h"

namespace quarrow::commands {

// The removal's reply: the engagement as saved, and what its save reported, as the save of an
// engagement reports it (a folder that could not be flushed, a damaged file copied aside).
struct LedgerRemoval {
    records::Engagement engagement;
    EngagementSaveResult saved;

    bool operator==(const LedgerRemoval&) const = default;
    static constexpr std::string_view json_name = "LedgerRemoval";
    template <class = void>
    static auto json_fields() {
        using R = LedgerRemoval;
        return records::fields(records::field<&R::engagement>("engagement"), records::field<&R::saved>("saved"));
    }
    QUARROW_RECORD_COMPACT_WRITER(LedgerRemoval)
};

// The workers: each does the whole of its command once the arguments are read.
std::expected<LedgerView, CommandError> get_engagement_ledger_view_worker(DocumentStoreService& documents,
                                                                          const records::Engagement& engagement,
                                                                          const std::filesystem::path& engagement_path);
std::expected<LedgerRemoval, CommandError> remove_engagement_ledger_worker(DocumentStoreService& documents,
                                                                           records::Engagement engagement,
                                                                           std::string_view engagement_path);
// The slice once the ledger is loaded: the section's import cut from it (the ledger's rows let go
// as soon as the cut is made), the project checked, then the import accepted into it. The clock
// is asked once, for the instant of the acceptance.
ProjectOutcome slice_ledger_to_section(records::EngagementLedger ledger, records::AuditProject project,
                                       const std::vector<std::string>& codes, std::string_view actor,
                                       const Clock& clock);
// The same, the ledger loaded first.
ProjectOutcome slice_engagement_ledger_to_section_worker(DocumentStoreService& documents, const Clock& clock,
                                                         const records::Engagement& engagement,
                                                         const std::filesystem::path& engagement_path,
                                                         records::AuditProject project,
                                                         const std::vector<std::string>& codes, std::string_view actor);

}  // namespace quarrow::commands
