/*
 * Derives an import's row identities, classifications, mapping fingerprint and counts again from
 * its own contents and answers with the first mismatch as a ValidationIssue. The file-local checks
 * run as a chain in which an error skips the rest, so later checks can lean on what earlier ones
 * settled, such as list lengths and decisions without repeats. With no joined sheets, rows are
 * matched by number against the decision lists; with joined sheets, they are keyed by sheet and
 * number and must carry no decisions. The set of row numbers is the one result handed on, from the
 * single-sheet row check to the reconciliation.
 */
#include "import/import_validation.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <string>
#include <unordered_set>

#include "import/import_fingerprints.h"
#include "import/import_request.h"
#include "import/import_run.h"
#include "import/row_identity.h"
#include "import/row_issues.h"
#include "import/row_normalisation.h"
#include "platform/timestamp.h"
#include "platform/unicode.h"

namespace quarrow::import {

using records::ImportedRow;
using records::ImportResult;
using records::RowDecision;
using records::ValidationIssue;

namespace {

using Check = std::expected<void, ValidationIssue>;

// Returns the error half of a Check, so a caller can return it directly. The views are copied into
// strings, so the issue does not depend on the caller's text.
std::unexpected<ValidationIssue> fail(std::string_view code, std::string message, std::string_view field) {
    return std::unexpected(ValidationIssue::with_message(std::string(code), std::move(message), std::string(field)));
}

std::string decimal(std::uint64_t value) {
    // The largest 64-bit value has 20 digits, so 24 characters always suffice and the error code
    // can be ignored. No terminator is written; the end pointer sets the length.
    char buffer[24];
    const auto [end, ec] = std::to_chars(std::begin(buffer), std::end(buffer), value);
    (void)ec;
    return std::string(buffer, end);
}

// The decision that `index` holds for a row, or none.
const RowDecision* decision_for(const DecisionMap& index, std::uint32_t row) {
    const auto it = index.find(row);
    // The pointer refers into the index and is valid only while that map lives.
    return it == index.end() ? nullptr : &it->second;
}

// Absent on both sides agrees; present on one side only does not. When both are present, the whole
// decisions are compared, not just their row numbers.
bool same_decision(const std::optional<RowDecision>& held, const RowDecision* indexed) {
    if (!held) return indexed == nullptr;
    return indexed != nullptr && *held == *indexed;
}

Check check_version(const ImportResult& import) {
    // The match is exact, with no conversion from another version: changing the constant makes
    // every import stored under the old value fail here.
    if (import.import_version == IMPORT_PREFLIGHT_VERSION) return {};
    return fail("AUDIT_IMPORT_VERSION_UNSUPPORTED",
                "Import version '" + import.import_version + "' is unsupported; expected '" +
                    std::string(IMPORT_PREFLIGHT_VERSION) + "'.",
                "import.importVersion");
}

Check check_fingerprint_shapes(const ImportResult& import) {
    if (is_lowercase_sha256_hex(import.workbook_fingerprint) && is_lowercase_sha256_hex(import.mapping_fingerprint)) {
        return {};
    }
    return fail("AUDIT_IMPORT_FINGERPRINT_INVALID",
                "Workbook and mapping fingerprints must be lowercase SHA-256 values.", "import.workbookFingerprint");
}

Check check_names(const ImportResult& import) {
    // Only the error is used, and it is passed up as it came, so its code and field are those
    // require_nonblank chose.
    if (auto name = records::require_nonblank(import.file_name, "import file name"); !name) {
        return std::unexpected(std::move(name.error()));
    }
    if (auto name = records::require_nonblank(import.sheet_name, "import sheet name"); !name) {
        return std::unexpected(std::move(name.error()));
    }
    // Empty for a single-sheet import, so the loop then does nothing. The main sheet name above is
    // required in both cases.
    for (const std::string& sheet : import.joined_sheets) {
        if (auto name = records::require_nonblank(sheet, "import sheet name"); !name) {
            return std::unexpected(std::move(name.error()));
        }
    }
    return {};
}

// A header, rows beneath it and the header as found.
Check check_header_and_rows(const ImportResult& import) {
    // Row numbers count from 1 here: a header row of 0 means that none was selected.
    if (import.header_row == 0 || import.rows.empty()) {
        return fail("AUDIT_IMPORT_ROWS_INVALID",
                    "Accepted import requires a selected header and at least one source data row.", "import.rows");
    }
    if (import.header_values.empty()) {
        return fail("AUDIT_IMPORT_HEADER_EVIDENCE_MISSING",
                    "Accepted import must retain the exact selected source header values.", "import.headerValues");
    }
    // A joined ledger's sheets' own heading rows, where kept: one for each sheet, none of them 0.
    const auto& rows = import.joined_header_rows;
    // An empty list is accepted and means that the import's one header row serves every sheet.
    // Otherwise three sheets with {1, 4} fail on length and {1, 0, 4} fail on the zero.
    // check_joined_rows indexes this list by sheet position and relies on the lengths being equal.
    if (!rows.empty() && (rows.size() != import.joined_sheets.size() || std::ranges::find(rows, 0u) != rows.end())) {
        return fail("AUDIT_IMPORT_ROWS_INVALID", "A joined ledger must name the heading row of each of its sheets.",
                    "import.joinedHeaderRows");
    }
    return {};
}

// The mapping fingerprint and the mapped fields, derived again. Writing the fingerprint's input
// cannot fail here, so the check that would report such a failure never fires.
Check check_mapping_evidence(const ImportResult& import) {
    // The header row, mapping, conventions and requirements all go into the fingerprint, so a
    // change to one of them without a new fingerprint is caught here.
    const std::string mapping_fingerprint =
        compute_mapping_fingerprint(import.header_row, import.mapping, import.conventions, import.requirements);
    // As a set, the fields compare without regard to column order, and a field mapped from two
    // columns counts once.
    std::set<records::MappedField> mapped_fields;
    for (const MappedColumn& mc : mapped_columns(import.mapping)) mapped_fields.insert(mc.field);
    if (mapping_fingerprint == import.mapping_fingerprint && mapped_fields == import.mapped_fields) return {};
    return fail("AUDIT_IMPORT_MAPPING_EVIDENCE_MISMATCH",
                "The retained mapping, conventions, mapped fields, or mapping fingerprint no longer agree.",
                "import.mappingFingerprint");
}

// No repeats within a list, no row in both; then each decision's evidence.
Check check_decision_lists(const records::ImportDecisionLedger& decisions) {
    std::unordered_set<std::uint32_t> excluded;
    std::unordered_set<std::uint32_t> restored;
    bool repeated = false;
    // Exclusions are collected in full before the overrides are read, so an overlap is found
    // wherever it stands: exclusions {5, 7} with override {7} fail. The row checks look up one
    // decision per number and need this settled first.
    for (const RowDecision& d : decisions.user_exclusions) repeated |= !excluded.insert(d.row_number).second;
    for (const RowDecision& d : decisions.structural_inclusion_overrides) {
        repeated |= !restored.insert(d.row_number).second;
        repeated |= excluded.contains(d.row_number);
    }
    if (repeated) {
        return fail("AUDIT_IMPORT_DECISIONS_INVALID", "Accepted import decisions are duplicated or overlap.",
                    "import.decisions");
    }
    for (const std::vector<RowDecision>* list :
         {&decisions.user_exclusions, &decisions.structural_inclusion_overrides}) {
        for (const RowDecision& d : *list) {
            // Row 0 names no row. The time is only tested for being readable; its value is not
            // compared with anything.
            if (d.row_number == 0 || platform::is_blank(d.reason) || platform::is_blank(d.actor) ||
                !platform::parse_rfc3339(d.decided_at)) {
                return fail("AUDIT_IMPORT_DECISION_INVALID",
                            "Row " + decimal(d.row_number) + " decision evidence is incomplete.", "import.decisions");
            }
        }
    }
    return {};
}

// Row by row, in stored order: the identity derived again, once per number and per identity, the
// decisions the lists hold for the row, and the classification its issues and decisions give.
// Fills `row_numbers` with the rows' numbers.
Check check_rows(const ImportResult& import, std::unordered_set<std::uint32_t>& row_numbers) {
    const DecisionMap exclusion_index = index_decisions_by_row(import.decisions.user_exclusions);
    const DecisionMap override_index = index_decisions_by_row(import.decisions.structural_inclusion_overrides);
    // These views point into the import's own rows, which stay unchanged for the whole call.
    std::unordered_set<std::string_view> row_ids;
    row_numbers.reserve(import.rows.size());
    row_ids.reserve(import.rows.size());
    RowIdentity identity(import.workbook_fingerprint, import.sheet_name);
    // A row's contra posting stands under the row's number with an identity of its own, once.
    std::unordered_set<std::uint32_t> contra_numbers;
    for (const ImportedRow& row : import.rows) {
        const records::SourceIdentity& id = row.identity;
        const std::uint32_t number = id.original_row_number;
        // The row's own identity first: only a row that is not its own can be its contra posting.
        const bool own = id.normalized_row_id == identity.of_row(number);
        const bool contra =
            !own && import.mapping.contra_postings && id.normalized_row_id == identity.of_contra(number);
        // The order matters because the inserts are part of the test. With the header on row 3,
        // row 4 is the first accepted. A posting and its contra may both be numbered 12 since each
        // goes to its own set, but a second posting numbered 12 fails. A row that is neither own
        // nor contra is refused by the later (own || contra) term. A contra posting must also
        // carry the same decisions the lists hold for its number.
        const bool sound = number > import.header_row &&
                           (contra ? contra_numbers.insert(number).second : row_numbers.insert(number).second) &&
                           row_ids.insert(id.normalized_row_id).second && (own || contra) &&
                           id.workbook_fingerprint == import.workbook_fingerprint &&
                           id.sheet_name == import.sheet_name &&
                           same_decision(row.user_exclusion_decision, decision_for(exclusion_index, number)) &&
                           same_decision(row.structural_inclusion_override, decision_for(override_index, number));
        if (!sound) {
            return fail("AUDIT_IMPORT_ROW_INTEGRITY_INVALID",
                        "Imported source row " + decimal(number) + " has inconsistent identity or decision evidence.",
                        "import.rows");
        }
        // Only the presence of the decisions matters to the classification; their content was
        // matched against the lists just above.
        if (row.classification != classify_row(row.issues, row.user_exclusion_decision.has_value(),
                                               row.structural_inclusion_override.has_value())) {
            return fail("AUDIT_IMPORT_ROW_CLASSIFICATION_INVALID",
                        "Imported source row " + decimal(number) +
                            " classification does not agree with its retained issues and decisions.",
                        "import.rows");
        }
    }
    // Each contra posting needs the row it belongs to. This waits until all rows are read because
    // a contra posting may be stored before its row.
    for (const std::uint32_t number : contra_numbers) {
        if (!row_numbers.contains(number)) {
            return fail("AUDIT_IMPORT_ROW_INTEGRITY_INVALID",
                        "Imported source row " + decimal(number) + " has inconsistent identity or decision evidence.",
                        "import.rows");
        }
    }
    return {};
}

// A ledger joined from several sheets: each row's identity is derived from its own sheet, one of
// those the import names, and is unique by sheet and number together. Its rows carry no decisions:
// a decision names a row by number alone, which two sheets share.
Check check_joined_rows(const ImportResult& import) {
    // Keyed by views of the names in joined_sheets. try_emplace keeps the first entry for a name,
    // here and in the heading rows, so both maps hold the same keys.
    std::map<std::string_view, RowIdentity> identities;
    // Where each sheet's own heading row is kept, its rows stand beneath it.
    std::map<std::string_view, std::uint32_t> header_rows;
    for (std::size_t s = 0; s < import.joined_sheets.size(); ++s) {
        const std::string& sheet = import.joined_sheets[s];
        identities.try_emplace(sheet, import.workbook_fingerprint, sheet);
        // The index is in range because check_header_and_rows has required a non-empty list to
        // match the sheets in length.
        header_rows.try_emplace(sheet,
                                import.joined_header_rows.empty() ? import.header_row : import.joined_header_rows[s]);
    }
    std::set<std::pair<std::string_view, std::uint32_t>> rows;
    std::unordered_set<std::string_view> row_ids;
    row_ids.reserve(import.rows.size());
    std::set<std::pair<std::string_view, std::uint32_t>> contra_rows;
    for (const ImportedRow& row : import.rows) {
        const records::SourceIdentity& id = row.identity;
        const std::uint32_t number = id.original_row_number;
        // A sheet the import does not name gives end(), so each use of the iterator below is
        // guarded by a test for it.
        const auto identity = identities.find(id.sheet_name);
        const bool own = identity != identities.end() && id.normalized_row_id == identity->second.of_row(number);
        const bool contra = !own && import.mapping.contra_postings && identity != identities.end() &&
                            id.normalized_row_id == identity->second.of_contra(number);
        // The end() test must come first, as the later terms dereference the iterator. The
        // heading-row lookup then always finds its key and adds nothing. With headings on row 1 of
        // one sheet and row 4 of another, row 4 passes in the first and fails in the second, while
        // row 7 may stand in both.
        const bool sound = identity != identities.end() && number > header_rows[identity->first] &&
                           (contra ? contra_rows.emplace(identity->first, number).second
                                   : rows.emplace(identity->first, number).second) &&
                           row_ids.insert(id.normalized_row_id).second && (own || contra) &&
                           id.workbook_fingerprint == import.workbook_fingerprint && !row.user_exclusion_decision &&
                           !row.structural_inclusion_override;
        if (!sound) {
            return fail("AUDIT_IMPORT_ROW_INTEGRITY_INVALID",
                        "Imported source row " + decimal(number) + " has inconsistent identity or decision evidence.",
                        "import.rows");
        }
        // Both flags are false because a row carrying either decision has already been refused.
        if (row.classification != classify_row(row.issues, false, false)) {
            return fail("AUDIT_IMPORT_ROW_CLASSIFICATION_INVALID",
                        "Imported source row " + decimal(number) +
                            " classification does not agree with its retained issues and decisions.",
                        "import.rows");
        }
    }
    // As in check_rows, this runs after the loop so that stored order does not matter, but the
    // contra posting must find its row on the same sheet.
    for (const auto& [sheet, number] : contra_rows) {
        if (!rows.contains({sheet, number})) {
            return fail("AUDIT_IMPORT_ROW_INTEGRITY_INVALID",
                        "Imported source row " + decimal(number) + " has inconsistent identity or decision evidence.",
                        "import.rows");
        }
    }
    return {};
}

// Decisions, counts and months against the rows.
Check check_reconciliation(const ImportResult& import, const std::unordered_set<std::uint32_t>& row_numbers) {
    // No decision of a joined ledger names a row it holds unambiguously.
    bool reconciles = import.joined_sheets.empty() || (import.decisions.user_exclusions.empty() &&
                                                       import.decisions.structural_inclusion_overrides.empty());
    for (const std::vector<RowDecision>* list :
         {&import.decisions.user_exclusions, &import.decisions.structural_inclusion_overrides}) {
        // The row check went from rows to decisions; this goes the other way and catches a
        // decision for row 40 when no row 40 is held. For a joined ledger row_numbers stays empty,
        // which does no harm since its lists must be empty too.
        for (const RowDecision& d : *list) reconciles &= row_numbers.contains(d.row_number);
    }
    // The counts are derived again only if the decisions agree. Months are counted by the date
    // field the conventions require, so a change to that field alone can make the stored
    // distribution fail.
    reconciles = reconciles && count_rows_by_classification(import.rows) == import.summary &&
                 date_distribution_by_month(import.rows, import.conventions.dates.required_field) ==
                     import.date_distribution_by_month;
    if (reconciles) return {};
    return fail("AUDIT_IMPORT_SUMMARY_INVALID",
                "Import decisions, classification summary, or date distribution do not reconcile to retained "
                "source rows.",
                "import.summary");
}

}  // namespace

std::expected<void, ValidationIssue> validate_import_result(const ImportResult& import) {
    std::unordered_set<std::uint32_t> row_numbers;
    // Once ok holds an error, no later step replaces it. Keep the order when adding a check: the
    // row checks depend on the header and decision-list checks, and the reconciliation needs the
    // numbers that check_rows collects.
    Check ok = check_version(import);
    if (ok) ok = check_fingerprint_shapes(import);
    if (ok) ok = check_names(import);
    if (ok) ok = check_header_and_rows(import);
    if (ok) ok = check_mapping_evidence(import);
    if (ok) ok = check_decision_lists(import.decisions);
    if (ok) ok = import.joined_sheets.empty() ? check_rows(import, row_numbers) : check_joined_rows(import);
    if (ok) ok = check_reconciliation(import, row_numbers);
    return ok;
}

}  // namespace quarrow::import
