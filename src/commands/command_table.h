#pragma once
#include <array>
#include <string_view>

namespace quarrow::commands {

// Sync commands run on the main thread inside the dispatcher; async ones run as a task on the
// task runtime, so that nothing long blocks the window.
enum class CommandMode { sync, async };

struct CommandInfo {
    std::string_view name;
    CommandMode mode;
};

// The whole command surface the page may call, in the order in which the names are stored.
// Every name here gets a permission; the dispatcher knows only the names whose body is built.
inline constexpr std::array<CommandInfo, 42> COMMAND_TABLE{{
    {"create_audit_project", CommandMode::sync},
    {"update_audit_project_details", CommandMode::async},
    {"pick_and_scan_audit_workbook", CommandMode::async},
    {"scan_audit_workbook_path", CommandMode::async},
    {"run_audit_import_from_file", CommandMode::async},
    {"propose_audit_layout", CommandMode::async},
    {"confirm_audit_ledger", CommandMode::async},
    {"create_audit_engagement", CommandMode::sync},
    {"update_audit_engagement_details", CommandMode::sync},
    {"upsert_audit_engagement_account", CommandMode::sync},
    {"remove_audit_engagement_account", CommandMode::sync},
    {"plan_audit_account_sample", CommandMode::sync},
    {"derive_audit_account_factor", CommandMode::sync},
    {"resolve_audit_account_facts", CommandMode::sync},
    {"save_audit_engagement", CommandMode::async},
    {"open_audit_engagement", CommandMode::async},
    {"open_launch_engagement", CommandMode::async},
    {"set_audit_account_project", CommandMode::sync},
    {"sync_audit_engagement_facts", CommandMode::async},
    {"summarise_audit_import_accounts", CommandMode::sync},
    {"pick_and_reconcile_trial_balance", CommandMode::async},
    {"pick_and_read_account_codes", CommandMode::async},
    {"accept_audit_import", CommandMode::async},
    {"build_audit_population", CommandMode::async},
    {"configure_audit_risk_and_plan", CommandMode::async},
    {"preview_audit_selection", CommandMode::async},
    {"generate_audit_selection_seed", CommandMode::sync},
    {"finalise_audit_selection", CommandMode::async},
    {"revise_audit_selection", CommandMode::async},
    {"reopen_audit_project", CommandMode::sync},
    {"export_audit_selection_workbook", CommandMode::async},
    {"save_audit_sample_to_zelvik_folder", CommandMode::async},
    {"get_audit_method_disclosure", CommandMode::sync},
    {"pick_and_read_engagement_ledger", CommandMode::async},
    {"read_engagement_ledger_path", CommandMode::async},
    {"import_engagement_ledger", CommandMode::async},
    {"get_engagement_ledger_view", CommandMode::async},
    {"remove_engagement_ledger", CommandMode::async},
    {"slice_engagement_ledger_to_section", CommandMode::async},
    {"preview_audit_selection_pair", CommandMode::async},
    {"finalise_audit_selection_pair", CommandMode::async},
    {"save_gl_template", CommandMode::async},
}};

}  // namespace quarrow::commands
