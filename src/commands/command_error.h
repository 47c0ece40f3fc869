#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "records/record_forms.h"
#include "records/validation_issue.h"
#include "store/document_store_error.h"

namespace quarrow::commands {

// The one error object every command sends to the page when it fails: a code, a message for
// the user and, when the failure came from a check, that check's findings in its order.
struct CommandError {
    std::string code;
    std::string message;
    std::vector<records::ValidationIssue> issues;

    // For fixed texts, copied. The heading rule applies.
    static CommandError make(std::string_view code, std::string_view message);
    // For a message just formatted by the caller, taken over. The heading rule applies.
    static CommandError from_formatted(std::string_view code, std::string message);
    // One finding of a check, which stays the error's only issue. Its message is kept as it is.
    static CommandError from_issue(records::ValidationIssue issue);
    // A store's error as the store words it: its code and message, no heading rule, no findings
    // (a message naming a path must reach the user as it stands).
    static CommandError from_store(store::DocumentStoreError error);

    // The error value the page receives: compact, with the members of the error and of each
    // finding in key order ({code, issues, message}, each issue {code, field, message}), a finding
    // without a field with a null one, an empty list as an empty array.
    std::string to_json_text() const;

    bool operator==(const CommandError&) const = default;
    static constexpr std::string_view json_name = "CommandError";
    template <class = void>
    static auto json_fields() {
        using R = CommandError;
        return records::fields(records::field<&R::code>("code"), records::field<&R::message>("message"),
                               records::field<&R::issues>("issues"));
    }
};

// The findings of a failed check as one error: the first finding's code and message over the
// whole list, or a general failure when the check returned none.
CommandError project_error_to_ui(std::vector<records::ValidationIssue> issues);

// A workbook whose Debit/Credit headings are numbers makes the lower readers fail with a float
// parse error that means nothing to a user; such a message is replaced by this advice.
inline constexpr std::string_view NON_TEXT_HEADINGS_MESSAGE =
    "This sheet\u2019s Debit/Credit headings are not text. Save as text headings or use the Zelvik template.";

// The heading rule: `message`, or the advice above when its ASCII-lower-cased text contains
// "parsefloat".
std::string apply_heading_rule(std::string message);

// A command's blocking worker that did not complete: its operation text and failure code.
struct WorkerFailure {
    std::string_view operation;
    std::string_view code;

    // "<Operation> worker failed: <failure>" under the code, through the heading rule.
    CommandError error(std::string_view failure) const;
};

namespace worker_failures {
inline constexpr WorkerFailure project_details_update{"Project-details update", "AUDIT_PROJECT_WORKER_FAILED"};
inline constexpr WorkerFailure engagement_facts_sync{"Engagement-facts sync", "AUDIT_PROJECT_WORKER_FAILED"};
inline constexpr WorkerFailure import_acceptance{"Import acceptance", "AUDIT_PROJECT_WORKER_FAILED"};
inline constexpr WorkerFailure workbook_import{"Workbook import", "AUDIT_IMPORT_WORKER_FAILED"};
inline constexpr WorkerFailure population_build{"Population build", "AUDIT_PROJECT_WORKER_FAILED"};
inline constexpr WorkerFailure risk_and_sampling{"Risk and sampling configuration", "AUDIT_PROJECT_WORKER_FAILED"};
inline constexpr WorkerFailure selection_preview{"Selection preview", "AUDIT_PROJECT_WORKER_FAILED"};
inline constexpr WorkerFailure selection_finalisation{"Selection finalisation", "AUDIT_PROJECT_WORKER_FAILED"};
inline constexpr WorkerFailure selection_revision{"Selection revision", "AUDIT_PROJECT_WORKER_FAILED"};
inline constexpr WorkerFailure workbook_scan{"Workbook scan", "AUDIT_WORKBOOK_SCAN_WORKER_FAILED"};
inline constexpr WorkerFailure layout_proposal{"Layout proposal", "AUDIT_LAYOUT_WORKER_FAILED"};
inline constexpr WorkerFailure ledger_confirmation{"Ledger confirmation", "AUDIT_LEDGER_WORKER_FAILED"};
inline constexpr WorkerFailure trial_balance{"Trial-balance", "AUDIT_TRIAL_BALANCE_WORKER_FAILED"};
inline constexpr WorkerFailure account_code_list{"Account-code list", "AUDIT_CODE_LIST_WORKER_FAILED"};
inline constexpr WorkerFailure ledger_read{"Ledger read", "AUDIT_LEDGER_READ_WORKER_FAILED"};
inline constexpr WorkerFailure ledger_import{"Ledger import", "AUDIT_LEDGER_IMPORT_WORKER_FAILED"};
inline constexpr WorkerFailure ledger_view{"Ledger view", "AUDIT_LEDGER_VIEW_WORKER_FAILED"};
inline constexpr WorkerFailure ledger_remove{"Ledger remove", "AUDIT_LEDGER_REMOVE_WORKER_FAILED"};
inline constexpr WorkerFailure section_slice{"Section slice", "AUDIT_SECTION_SLICE_WORKER_FAILED"};
inline constexpr WorkerFailure paired_preview{"Paired preview", "AUDIT_PAIR_PREVIEW_WORKER_FAILED"};
inline constexpr WorkerFailure paired_finalise{"Paired finalise", "AUDIT_PAIR_FINALISE_WORKER_FAILED"};
inline constexpr WorkerFailure paper_figures{"Working-paper figures", "AUDIT_EXPORT_WORKER_FAILED"};
}  // namespace worker_failures

}  // namespace quarrow::commands
