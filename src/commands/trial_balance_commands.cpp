#include "commands/trial_balance_commands.h"

#include <set>
#include <utility>

#include "commands/argument_table.h"
#include "commands/command_reply.h"
#include "commands/command_services.h"
#include "commands/local_paths.h"
#include "import/account_summaries.h"
#include "import/workbook_scan.h"
#include "ledger/trial_balance.h"
#include "ledger/trial_balance_sheet.h"

namespace quarrow::commands {
namespace {

// An empty set asks for the ledger's own accounts.
std::set<std::string> comparison_scope(const std::optional<std::vector<std::string>>& account_codes) {
    std::set<std::string> scope;
    if (account_codes) {
        for (const std::string& code : *account_codes) scope.insert(ledger::normalise_account_code(code));
    }
    return scope;
}

}  // namespace

std::expected<TrialBalanceReconciliation, CommandError> pick_and_reconcile_trial_balance_worker(
    const std::filesystem::path& resolved, std::span<const records::AccountSummary> summaries,
    const std::optional<std::vector<std::string>>& account_codes) {
    auto scan = import::scan_workbook(resolved.native());
    if (!scan)
        return std::unexpected(CommandError::from_formatted("AUDIT_TRIAL_BALANCE_SCAN_FAILED", scan.error().message()));
    // The scan already refuses a workbook without sheets; this keeps the front() below safe.
    if (scan->sheets.empty())
        return std::unexpected(CommandError::make("AUDIT_TRIAL_BALANCE_EMPTY", "The chosen workbook has no sheets."));
    // The first sheet in workbook order, whatever its visibility.
    std::string sheet_name = scan->sheets.front().name;
    auto sheet = import::load_worksheet(resolved.native(), sheet_name);
    if (!sheet)
        return std::unexpected(
            CommandError::from_formatted("AUDIT_TRIAL_BALANCE_LOAD_FAILED", sheet.error().message()));
    ledger::TrialBalanceSheetLines read = ledger::read_trial_balance_lines(*sheet);
    if (read.lines.empty()) {
        return std::unexpected(CommandError::make(
            "AUDIT_TRIAL_BALANCE_UNREADABLE",
            "No row on that sheet reads as an account code with an amount. A trial balance needs the code in the "
            "first column and the balance in a numeric column beside it."));
    }
    TrialBalanceReconciliation result;
    result.path = path_display_text(resolved);
    result.sheet_name = std::move(sheet_name);
    result.skipped_rows = std::move(read.skipped_rows);
    result.report = ledger::reconcile_trial_balance(summaries, read.lines, comparison_scope(account_codes));
    return result;
}

void pick_and_reconcile_trial_balance_command(InvokeRequest request, CommandServices& services) {
    auto arguments = args::pick_and_reconcile_trial_balance::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    auto outcome = [&]() -> std::expected<std::optional<TrialBalanceReconciliation>, CommandError> {
        const records::AuditProject& project = arguments->project;
        if (!project.accepted_import) {
            return std::unexpected(CommandError::make("AUDIT_IMPORT_NOT_ACCEPTED",
                                                      "Accept an import before reconciling it to a trial balance."));
        }
        // The ledger side is worked out before the user is asked for the file.
        const std::vector<records::AccountSummary> summaries =
            import::summarise_accounts(project.accepted_import->import_result.rows);
        auto chosen = ask_for_file(services.dialogs, trial_balance_dialog());
        if (!chosen) return std::unexpected(std::move(chosen.error()));
        if (!*chosen) return std::nullopt;
        auto resolved = check_local_workbook_path((*chosen)->native());
        if (!resolved) return std::unexpected(std::move(resolved.error()));
        auto result = run_blocking_worker(services.runtime, worker_failures::trial_balance, [&] {
            return pick_and_reconcile_trial_balance_worker(*resolved, summaries, arguments->account_codes);
        });
        if (!result) return std::unexpected(std::move(result.error()));
        return std::optional<TrialBalanceReconciliation>(std::move(*result));
    }();
    answer_optional_outcome(request.reply, outcome, [](const TrialBalanceReconciliation& reply, std::string& out) {
        reply.write_json_compact(out);
    });
}

}  // namespace quarrow::commands
