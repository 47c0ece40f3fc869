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
#include "commands/ledger_view.h"
#include "commands/project_command_steps.h"
#include "records/engagement_records.h"
#include "records/ledger_records.h"
#include "records/project_records.h"

namespace quarrow::commands {

// The workers: each does the whole of its command once the arguments are read.
std::expected<LedgerView, CommandError> get_engagement_ledger_view_worker(DocumentStoreService& documents,
                                                                          const records::Engagement& engagement,
                                                                          const std::filesystem::path& engagement_path);
std::expected<records::Engagement, CommandError> remove_engagement_ledger_worker(DocumentStoreService& documents,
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
