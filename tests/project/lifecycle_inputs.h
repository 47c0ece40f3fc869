/*
 * Brings an audit project to a chosen state by running the library's own lifecycle calls in order,
 * so a test starts from a project that those calls accepted. The path runs from creation through
 * an accepted import, a built population, a risk configuration with its plan and a preview to
 * finalisation, reopening and a second finalisation. Most builders take the project of the state
 * before and add one step, stamped with fixed times that do not go back. A refused step throws, so
 * a broken fixture stops the test during setup.
 */
#pragma once
// What the project lifecycle tests build from: a small sound ledger import (made by the import run,
// so that it passes the import's own check) with row decisions chosen per test, projects in each
// state, a risk configuration agreeing with the project's facts, and readers of the history.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "import/import_run.h"
#include "project/import_acceptance.h"
#include "project/project_finalisation.h"
#include "project/project_history.h"
#include "project/project_population.h"
#include "project/project_preview.h"
#include "project/risk_and_plan.h"
#include "records/fingerprint.h"
#include "support/preview_inputs.h"
#include "support/project_samples.h"
#include "support/worksheet_builder.h"

namespace quarrow::project::test {

using records::ProjectHistoryKind;
using records::ProjectStatus;
using records::RowDecision;
using records::test::at;
using testing::Empty;
using testing::N;
using testing::T;

// Only the row has to be given. The default time lies after kCreated and before kAccepted, so a
// decision is dated between the project's creation and the acceptance of its import.
inline RowDecision decision(std::uint32_t row, std::string reason = "not a ledger line", std::string actor = "ann",
                            std::string decided_at = "2025-03-01T10:00:00Z") {
    return {row, std::move(reason), std::move(actor), std::move(decided_at)};
}

// Member order matters to callers that fill this by position: {{decision(5)}, {}} excludes row 5
// and overrides nothing.
struct LedgerShape {
    std::vector<RowDecision> exclusions;
    std::vector<RowDecision> overrides;
    // Columns are mapped by position, so a different heading changes the header's text but not
    // which column is read.
    testing::CellSpec debit_heading = T("Debit");
    testing::CellSpec description_heading = T("Description");
};

// Rows 3 to 14 under a header on row 2: accounts 4000 and 5000, rows 4 and 9 blank (structural
// exclusions unless overridden).
inline records::ImportResult ledger_import(const LedgerShape& shape = {}) {
    import::ImportInput in;
    testing::WorksheetBuilder sheet;
    sheet.row(2, {T("Date"), T("Account"), shape.description_heading, shape.debit_heading, T("Credit")});
    // Ten lines result, five for each account. The odd rows 3, 5, 7, 11 and 13 are debits of
    // 390.00 together, the even rows 6, 8, 10, 12 and 14 credits of 500.00.
    for (std::uint32_t row = 3; row <= 14; ++row) {
        if (row == 4 || row == 9) {
            sheet.row(row, {});
            continue;
        }
        // Ten times the row number, so an amount leads back to its row: 70.00 can only come from
        // row 7.
        const std::string amount = std::to_string(row * 10) + ".00";
        const bool debit = row % 2 == 1;
        // The zero before a one-digit row keeps the date in its ten-character form: row 3 gives
        // 2024-03-03, row 12 gives 2024-03-12. The side without an amount is left as an empty
        // cell.
        sheet.row(
            row, {T("2024-03-" + std::string(row < 10 ? "0" : "") + std::to_string(row)), T(row < 10 ? "4000" : "5000"),
                  T("Line " + std::to_string(row)), debit ? N(amount) : Empty(), debit ? Empty() : N(amount)});
    }
    in.worksheet = sheet.build();
    in.header_row = 2;
    // Column positions count from zero, so 3 and 4 are Debit and Credit. Moving a column in the
    // rows above means changing these positions too.
    in.mapping.amount = records::DebitCreditAmounts{3, 4, records::SignConvention::debit_positive};
    in.mapping.transaction_date = 0;
    in.mapping.account_code = 1;
    in.mapping.description = 2;
    in.decisions.user_exclusions = shape.exclusions;
    in.decisions.structural_inclusion_overrides = shape.overrides;
    auto result = import::run_import(std::move(in));
    if (!result) throw std::runtime_error(result.error().message());
    return std::move(*result);
}

// Initialised in the order written and spaced to follow the lifecycle; a new step's time belongs
// between those of its neighbours.
inline const platform::Timestamp kCreated = at("2025-03-01T08:00:00Z");
inline const platform::Timestamp kAccepted = at("2025-03-02T09:00:00Z");
inline const platform::Timestamp kBuilt = at("2025-03-02T10:00:00Z");
inline const platform::Timestamp kConfigured = at("2025-03-02T11:00:00Z");
inline const platform::Timestamp kPreviewed = at("2025-03-02T12:00:00Z");

// The actor goes in with spaces around it, unlike the plain "auditor" of later steps, so the name
// recorded here depends on how creation treats them.
inline records::AuditProject created_project() {
    auto p = create_audit_project("p-1", records::test::sample_project_details(), records::test::sample_facts(),
                                  "  auditor  ", kCreated);
    if (!p) throw std::runtime_error(p.error().message);
    return std::move(*p);
}

// Turns a refusal into an exception carrying its code and message. Dropping the result instead
// would let a test go on with a project that had missed a step.
inline void must(const std::expected<void, records::ValidationIssue>& done) {
    if (!done) throw std::runtime_error(done.error().code + ": " + done.error().message);
}

// The one project builder that takes a shape; the later states start from the default ledger.
inline records::AuditProject accepted_project(const LedgerShape& shape = {}) {
    records::AuditProject p = created_project();
    must(accept_validated_import(p, ledger_import(shape), "auditor", kAccepted));
    return p;
}

inline records::AuditProject built_project() {
    records::AuditProject p = accepted_project();
    must(build_project_population(p, testing::definition_of(), "auditor", kBuilt));
    return p;
}

// A risk configuration whose methodology agrees with the project's facts.
inline records::RiskConfig agreeing_config(const records::AuditProject& p) {
    records::RiskConfig c = testing::preview::sample_config();
    // Taken from the project passed in, so build the configuration from the same project it will
    // be set on.
    c.methodology.audit_objective = p.details.audit_objective;
    return c;
}

inline records::SamplingPlan random_plan(std::uint64_t size = 2) {
    return testing::preview::plan_of(records::SamplingMethod::Random{size});
}

inline records::AuditProject configured_project() {
    records::AuditProject p = built_project();
    must(set_project_risk_and_plan(p, agreeing_config(p), random_plan(), "auditor", kConfigured));
    return p;
}

inline records::AuditProject previewed_project() {
    records::AuditProject p = configured_project();
    must(preview_project_selection(p, "auditor", kPreviewed));
    return p;
}

inline const platform::Timestamp kFinalised = at("2025-03-02T13:00:00Z");
inline const platform::Timestamp kReopened = at("2025-03-02T14:00:00Z");
inline const platform::Timestamp kRevised = at("2025-03-02T16:00:00Z");

// The engagement facts judge completeness, so a project that is to be finalised describes its
// completeness population.
inline records::AuditProject finalisable_project() {
    auto details = records::test::sample_project_details();
    details.completeness_population_description = "All revenue journals";
    // Runs the whole chain again instead of extending previewed_project(), because the description
    // goes in with the details at creation.
    auto created = create_audit_project("p-1", details, records::test::sample_facts(), "auditor", kCreated);
    if (!created) throw std::runtime_error(created.error().message);
    records::AuditProject p = std::move(*created);
    must(accept_validated_import(p, ledger_import(), "auditor", kAccepted));
    must(build_project_population(p, testing::definition_of(), "auditor", kBuilt));
    must(set_project_risk_and_plan(p, agreeing_config(p), random_plan(), "auditor", kConfigured));
    must(preview_project_selection(p, "auditor", kPreviewed));
    return p;
}

// The time is stored as RFC 3339 text, so a test comparing it with a Timestamp has to format that
// first.
inline selection::FinalisationMetadata finalisation(std::string run_id, platform::Timestamp when = kFinalised,
                                                    std::string actor = "auditor") {
    return {std::move(run_id), std::move(actor), platform::format_rfc3339(when), std::nullopt};
}

inline records::AuditProject finalised_project() {
    records::AuditProject p = finalisable_project();
    must(finalise_project_selection(p, finalisation("run-1"), std::nullopt));
    return p;
}

// Finalised and reopened: the snapshot stays, the revision is open.
inline records::AuditProject reopened_project() {
    records::AuditProject p = finalised_project();
    must(reopen_project(p, "lead", "Add a unit", kReopened));
    return p;
}

// Finalised, reopened, previewed again and revised: two snapshots in a chain.
inline records::AuditProject revised_project() {
    records::AuditProject p = finalised_project();
    must(reopen_project(p, "lead", "Add a unit", kReopened));
    // The reopened project is previewed again before it is finalised, and under a new run id, so
    // the two snapshots can be told apart.
    must(preview_project_selection(p, "auditor", kReopened));
    must(finalise_project_selection(p, finalisation("run-2", kRevised), std::nullopt));
    return p;
}

// Keeps order and repeats, so one comparison checks the full sequence of steps.
inline std::vector<ProjectHistoryKind> kinds(const records::AuditProject& p) {
    std::vector<ProjectHistoryKind> out;
    for (const auto& e : p.history) out.push_back(e.kind);
    return out;
}

// Both stored fingerprints agree with the project as it stands.
inline void expect_fingerprints_current(const records::AuditProject& p) {
    // Both values are computed afresh from the project, so a field changed without refreshing its
    // fingerprint shows up here. The expectations do not stop the test, so one failure does not
    // hide the other.
    EXPECT_EQ(p.history_fingerprint, records::project_history_fingerprint(p.project_id, p.history));
    EXPECT_EQ(p.project_fingerprint, records::fingerprint_of(records::ProjectFingerprintInput{&p}));
}

}  // namespace quarrow::project::test
