#pragma once
// Reconciling a section's accepted import to the client's trial balance, account by account: the
// user picks the workbook, its first sheet is read, and the report goes back to the page. Nothing
// is stored.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_body_declarations.h"
#include "commands/command_error.h"
#include "records/ledger_records.h"
#include "records/population_records.h"
#include "records/record_forms.h"

namespace quarrow::commands {

struct TrialBalanceReconciliation {
    std::string path;  // the resolved path as text
    std::string sheet_name;
    std::vector<std::uint32_t> skipped_rows;  // taken for account lines but gave no amount
    records::TrialBalanceReport report;

    bool operator==(const TrialBalanceReconciliation&) const = default;
    static constexpr std::string_view json_name = "TrialBalanceReconciliation";
    template <class = void>
    static auto json_fields() {
        using R = TrialBalanceReconciliation;
        return records::fields(records::field<&R::path>("path"), records::field<&R::sheet_name>("sheetName"),
                               records::field<&R::skipped_rows>("skippedRows"), records::field<&R::report>("report"));
    }
    QUARROW_RECORD_COMPACT_WRITER(TrialBalanceReconciliation)
};

// The worker: reads the first sheet of the workbook at `resolved` and reconciles its lines to the
// import's account summaries, over `account_codes` when given and not empty, else over every
// account of the import.
std::expected<TrialBalanceReconciliation, CommandError> pick_and_reconcile_trial_balance_worker(
    const std::filesystem::path& resolved, std::span<const records::AccountSummary> summaries,
    const std::optional<std::vector<std::string>>& account_codes);

}  // namespace quarrow::commands
