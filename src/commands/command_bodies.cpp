#include "commands/command_bodies.h"

#include <cstddef>
#include <iterator>

#include "commands/account_code_commands.h"
#include "commands/engagement_commands.h"
#include "commands/engagement_document_commands.h"
#include "commands/export_commands.h"
#include "commands/ledger_commands.h"
#include "commands/ledger_section_commands.h"
#include "commands/method_disclosure.h"
#include "commands/paired_selection_commands.h"
#include "commands/project_commands.h"
#include "commands/seed_commands.h"
#include "commands/selection_run_commands.h"
#include "commands/trial_balance_commands.h"
#include "commands/workbook_commands.h"

namespace quarrow::commands {
namespace {

// One line per built body, in the order of the table; each family's bodies live in its own file.
constexpr CommandBodyEntry BODIES[] = {
    {"create_audit_project", &create_audit_project_command},
    {"update_audit_project_details", &update_audit_project_details_command},
    {"save_audit_engagement", &save_audit_engagement_command},
    {"open_audit_engagement", &open_audit_engagement_command},
    {"open_launch_engagement", &open_launch_engagement_command},
    {"sync_audit_engagement_facts", &sync_audit_engagement_facts_command},
    {"accept_audit_import", &accept_audit_import_command},
    {"build_audit_population", &build_audit_population_command},
    {"configure_audit_risk_and_plan", &configure_audit_risk_and_plan_command},
    {"pick_and_scan_audit_workbook", &pick_and_scan_audit_workbook_command},
    {"scan_audit_workbook_path", &scan_audit_workbook_path_command},
    {"run_audit_import_from_file", &run_audit_import_from_file_command},
    {"propose_audit_layout", &propose_audit_layout_command},
    {"confirm_audit_ledger", &confirm_audit_ledger_command},
    {"summarise_audit_import_accounts", &summarise_audit_import_accounts_command},
    {"pick_and_reconcile_trial_balance", &pick_and_reconcile_trial_balance_command},
    {"pick_and_read_account_codes", &pick_and_read_account_codes_command},
    {"preview_audit_selection", &preview_audit_selection_command},
    {"generate_audit_selection_seed", &generate_audit_selection_seed_command},
    {"finalise_audit_selection", &finalise_audit_selection_command},
    {"revise_audit_selection", &revise_audit_selection_command},
    {"reopen_audit_project", &reopen_audit_project_command},
    {"get_audit_method_disclosure", &get_audit_method_disclosure_command},
    {"pick_and_read_engagement_ledger", &pick_and_read_engagement_ledger_command},
    {"read_engagement_ledger_path", &read_engagement_ledger_path_command},
    {"import_engagement_ledger", &import_engagement_ledger_command},
    {"get_engagement_ledger_view", &get_engagement_ledger_view_command},
    {"remove_engagement_ledger", &remove_engagement_ledger_command},
    {"slice_engagement_ledger_to_section", &slice_engagement_ledger_to_section_command},
    {"preview_audit_selection_pair", &preview_audit_selection_pair_command},
    {"finalise_audit_selection_pair", &finalise_audit_selection_pair_command},
    {"export_audit_selection_workbook", &export_audit_selection_workbook_command},
    {"create_audit_engagement", &create_audit_engagement_command},
    {"update_audit_engagement_details", &update_audit_engagement_details_command},
    {"upsert_audit_engagement_account", &upsert_audit_engagement_account_command},
    {"remove_audit_engagement_account", &remove_audit_engagement_account_command},
    {"plan_audit_account_sample", &plan_audit_account_sample_command},
    {"derive_audit_account_factor", &derive_audit_account_factor_command},
    {"resolve_audit_account_facts", &resolve_audit_account_facts_command},
    {"set_audit_account_project", &set_audit_account_project_command},
    {"save_audit_sample_to_zelvik_folder", &save_audit_sample_to_zelvik_folder_command},
    {"save_gl_template", &save_gl_template_command},
};

constexpr bool every_body_has_a_row_and_one_entry() {
    for (std::size_t i = 0; i < std::size(BODIES); ++i) {
        if (find_command(BODIES[i].name) == nullptr) return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (BODIES[j].name == BODIES[i].name) return false;
        }
    }
    return true;
}
static_assert(every_body_has_a_row_and_one_entry(), "a body is registered twice, or under a name not in the table");

}  // namespace

std::span<const CommandBodyEntry> command_bodies() { return BODIES; }

std::vector<CommandHandler> program_command_handlers() {
    std::vector<CommandHandler> handlers;
    handlers.reserve(std::size(BODIES));
    for (const CommandBodyEntry& entry : BODIES) {
        const CommandInfo* row = find_command(entry.name);
        handlers.push_back({entry.name, row->mode, entry.body, row->skipped, !row->arguments.empty()});
    }
    return handlers;
}

}  // namespace quarrow::commands
