/*
 * Runs small worksheets through run_import, alters the accepted results and asserts which error,
 * if any, validate_import_result gives back. Three builders supply the starting points: one sheet
 * with decisions, two sheets joined as one ledger, and a journal whose rows become two postings.
 * Most tests walk a table of cases, and each case changes a newly built result, so no change
 * carries over to the next. A change to a value that a stored hash covers must be followed by
 * recomputing that hash when the case is meant to get past the hash check; counts are redone
 * likewise.
 */
#include "import/import_validation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "import/import_fingerprints.h"
#include "import/import_run.h"
#include "import/row_issues.h"
#include "platform/hashing.h"
#include "support/worksheet_builder.h"

namespace quarrow::import {
namespace {

using quarrow::testing::Empty;
using quarrow::testing::N;
using quarrow::testing::T;
using quarrow::testing::WorksheetBuilder;
using records::ImportResult;
using records::RowDecision;

// Reason, actor and time are fixed, so two calls with the same row number give equal decisions.
// The cases rely on this: decision(3) put in the ledger's list and decision(3) put on the row
// count as the same evidence.
RowDecision decision(std::uint32_t row) { return RowDecision{row, "not a ledger line", "ann", "2024-05-01T10:00:00Z"}; }

// A fresh run over rows 3 to 7: row 4 blank and restored, row 6 excluded by the user.
ImportResult sound_import() {
    // Worksheet rows are numbered from 1 and mapped columns from 0: the header is row 2, date is
    // column 0, description 1, debit 2 and credit 3. March holds rows 3 and 5, April rows 6 and 7,
    // and the cases that adjust month counts by hand depend on that spread.
    ImportInput in;
    in.worksheet = WorksheetBuilder()
                       .row(2, {T("Date"), T("Description"), T("Debit"), T("Credit")})
                       .row(3, {T("2024-03-01"), T("Rent"), N("100"), Empty()})
                       .row(4, {})
                       .row(5, {T("2024-03-02"), T("Fuel"), Empty(), N("5")})
                       .row(6, {T("2024-04-01"), T("Wages"), N("7"), Empty()})
                       .row(7, {T("2024-04-02"), T("Sales"), Empty(), N("9")})
                       .build();
    in.header_row = 2;
    in.mapping.amount = records::DebitCreditAmounts{2, 3, records::SignConvention::debit_positive};
    in.mapping.transaction_date = 0;
    in.mapping.description = 1;
    in.decisions.user_exclusions = {decision(6)};
    in.decisions.structural_inclusion_overrides = {decision(4)};
    // An import refused here throws, so a broken starting point shows up as an exception and not
    // as a misleading validation result in some later case.
    auto result = run_import(std::move(in));
    if (!result) throw std::runtime_error(result.error().message());
    return std::move(*result);
}

// Rows 3 to 7 of two sheets of one workbook joined as one ledger, without decisions: both sheets
// number their rows alike, and each row names its own sheet.
ImportResult joined_import() {
    // Both sheets go through the same header row and mapping, because the joined result keeps one
    // mapping and one mapping fingerprint for all its rows. Row 4 has neither a debit nor a
    // credit, which gives each sheet one row that is not ready.
    const auto sheet = [](std::string name) {
        ImportInput in;
        in.worksheet = WorksheetBuilder(std::move(name))
                           .row(2, {T("Date"), T("Description"), T("Debit"), T("Credit")})
                           .row(3, {T("2024-03-01"), T("Rent"), N("100"), Empty()})
                           .row(4, {T("2024-03-02"), T("Fuel"), Empty(), Empty()})
                           .row(5, {T("2024-03-02"), T("Fuel"), Empty(), N("5")})
                           .build();
        in.header_row = 2;
        in.mapping.amount = records::DebitCreditAmounts{2, 3, records::SignConvention::debit_positive};
        in.mapping.transaction_date = 0;
        in.mapping.description = 1;
        auto result = run_import(std::move(in));
        if (!result) throw std::runtime_error(result.error().message());
        return std::move(*result);
    };
    // The first sheet's result becomes the ledger and the second gives up just its rows, so
    // fingerprints, mapping and conventions are the first sheet's. Indexes 0 to 2 are then rows 3
    // to 5 of "GL Mar-Aug", and indexes 3 to 5 are rows 3 to 5 of "GL Sep-Feb"; the joined cases
    // address rows by these indexes.
    ImportResult joined = sheet("GL Mar-Aug");
    ImportResult second = sheet("GL Sep-Feb");
    joined.rows.insert(joined.rows.end(), second.rows.begin(), second.rows.end());
    joined.sheet_name = "GL Mar-Aug + GL Sep-Feb";
    joined.joined_sheets = {"GL Mar-Aug", "GL Sep-Feb"};
    // The counts copied from the first sheet cover three rows while the ledger now holds six, so
    // summary and months are both counted again; otherwise even the unchanged join would fail to
    // reconcile.
    joined.summary = count_rows_by_classification(joined.rows);
    joined.date_distribution_by_month =
        date_distribution_by_month(joined.rows, joined.conventions.dates.required_field);
    return joined;
}

// Returns the first row with that number, which is unambiguous just where numbers are unique, as
// in sound_import. Joined ledgers and two-posting journals repeat numbers, so their cases use
// indexes instead. The reference points into r.rows and does not survive adding or removing rows.
records::ImportedRow& row_numbered(ImportResult& r, std::uint32_t number) {
    for (auto& row : r.rows) {
        if (row.identity.original_row_number == number) return row;
    }
    throw std::runtime_error("no such row");
}

// After changing the header row or the mapping, the stored mapping fingerprint is made to agree
// again, so that the case reaches the check it means.
void refingerprint(ImportResult& r) {
    // These four values are all that the fingerprint is computed from. mapped_fields is not among
    // them, so a case that edits that set alone leaves the fingerprint agreeing and tests the
    // comparison of fields by itself.
    r.mapping_fingerprint = compute_mapping_fingerprint(r.header_row, r.mapping, r.conventions, r.requirements);
}

// One row of a test table: change is applied in place to a new import, and code is the error the
// validator must then give. The name is printed on failure, since all cases of a table share the
// same assertion lines.
struct Case {
    const char* name;
    std::function<void(ImportResult&)> change;
    const char* code;  // nullptr: passes
};

// Found when the mapping, conventions, requirements or header row no longer match the stored
// fingerprint, or when the mapped fields do not match the mapping.
const char* const kMapping = "AUDIT_IMPORT_MAPPING_EVIDENCE_MISMATCH";
// Concerns the two decision lists as a whole: a row named twice in one list, or named in both. The
// next code concerns a single entry that is incomplete, such as row 0 or a blank actor.
const char* const kDecisions = "AUDIT_IMPORT_DECISIONS_INVALID";
const char* const kDecision = "AUDIT_IMPORT_DECISION_INVALID";
// Covers a row's place and identity (number, sheet, workbook, id) and whether the decisions on it
// match the ledger's lists. A row that passes this can still fail on its classification, which has
// a code of its own.
const char* const kRow = "AUDIT_IMPORT_ROW_INTEGRITY_INVALID";
const char* const kClassification = "AUDIT_IMPORT_ROW_CLASSIFICATION_INVALID";
const char* const kSummary = "AUDIT_IMPORT_SUMMARY_INVALID";

TEST(ImportValidation, EachStepCatchesItsFault) {
    // Some changes break more than one rule, and the expected code then shows which check comes
    // first. Header row 0 also disagrees with the mapping fingerprint, yet is reported as invalid
    // rows; a fingerprint of 63 characters is reported for its form and not as a mismatch.
    const std::vector<Case> cases = {
        {"fresh run", [](ImportResult&) {}, nullptr},
        {"rows in another order", [](ImportResult& r) { std::reverse(r.rows.begin(), r.rows.end()); }, nullptr},
        {"decisions in another order",
         [](ImportResult& r) {
             r.decisions.user_exclusions.push_back(decision(3));  // after row 6
             // Excluding row 3 by hand takes every record of it together: the ledger entry, the
             // row's own copy, an issue, the classification and the two counts. With one left out
             // the case would fail for that reason and say nothing about order. The months stay as
             // they are, since excluded rows still count there.
             row_numbered(r, 3).user_exclusion_decision = decision(3);
             // The text "x" differs from the decision's reason and the import still passes, so the
             // wording of the issue is not held against the decision.
             row_numbered(r, 3).issues.push_back(row_issue::user_excluded("ann", "x"));
             row_numbered(r, 3).classification = records::RowClassification::user_excluded;
             r.summary.ready -= 1;
             r.summary.user_excluded += 1;
         },
         nullptr},
        {"upper-case workbook fingerprint", [](ImportResult& r) { r.workbook_fingerprint = std::string(64, 'A'); },
         "AUDIT_IMPORT_FINGERPRINT_INVALID"},
        {"mapping fingerprint of 63", [](ImportResult& r) { r.mapping_fingerprint.pop_back(); },
         "AUDIT_IMPORT_FINGERPRINT_INVALID"},
        {"mapping fingerprint of 65", [](ImportResult& r) { r.mapping_fingerprint += "0"; },
         "AUDIT_IMPORT_FINGERPRINT_INVALID"},
        {"sheet name blank", [](ImportResult& r) { r.sheet_name = "\u00A0"; }, "AUDIT_REQUIRED_VALUE_MISSING"},
        {"header row 0", [](ImportResult& r) { r.header_row = 0; }, "AUDIT_IMPORT_ROWS_INVALID"},
        {"no rows", [](ImportResult& r) { r.rows.clear(); }, "AUDIT_IMPORT_ROWS_INVALID"},
        {"no header values", [](ImportResult& r) { r.header_values.clear(); }, "AUDIT_IMPORT_HEADER_EVIDENCE_MISSING"},
        {"sampling unit", [](ImportResult& r) { r.requirements.sampling_unit = records::SamplingUnitKind::journal; },
         kMapping},
        {"currency token", [](ImportResult& r) { r.conventions.accepted_currency_tokens.insert("R"); }, kMapping},
        {"header row", [](ImportResult& r) { r.header_row = 1; }, kMapping},
        {"a column", [](ImportResult& r) { r.mapping.description = 3; }, kMapping},
        {"a mapped field gone, fingerprint agreeing",
         [](ImportResult& r) { r.mapped_fields.erase(r.mapped_fields.begin()); }, kMapping},
        {"a mapped field added, fingerprint agreeing",
         [](ImportResult& r) { r.mapped_fields.insert(records::custom_risk_field("Zone")); }, kMapping},
        {"remapped and refingerprinted: fields disagree",
         [](ImportResult& r) {
             // The new fingerprint agrees with the changed mapping, but mapped_fields still lacks
             // the posting date, so the disagreement between mapping and fields is the one left to
             // find.
             r.mapping.posting_date = 1;
             refingerprint(r);
         },
         kMapping},
        {"exclusion repeated", [](ImportResult& r) { r.decisions.user_exclusions.push_back(decision(6)); }, kDecisions},
        {"override repeated",
         [](ImportResult& r) { r.decisions.structural_inclusion_overrides.push_back(decision(4)); }, kDecisions},
        {"row in both lists",
         [](ImportResult& r) { r.decisions.structural_inclusion_overrides.push_back(decision(6)); }, kDecisions},
        {"row 0", [](ImportResult& r) { r.decisions.user_exclusions.push_back(decision(0)); }, kDecision},
        {"blank actor", [](ImportResult& r) { r.decisions.structural_inclusion_overrides[0].actor = " "; }, kDecision},
        {"blank reason", [](ImportResult& r) { r.decisions.user_exclusions[0].reason = ""; }, kDecision},
        {"timestamp with a leading space",
         [](ImportResult& r) { r.decisions.user_exclusions[0].decided_at = " 2024-05-01T10:00:00Z"; }, kDecision},
        {"row at the header", [](ImportResult& r) { r.rows[0].identity.original_row_number = 2; }, kRow},
        {"row number twice", [](ImportResult& r) { r.rows[1].identity.original_row_number = 3; }, kRow},
        {"row id twice",
         [](ImportResult& r) { r.rows[1].identity.normalized_row_id = r.rows[0].identity.normalized_row_id; }, kRow},
        {"renumbered without a new id", [](ImportResult& r) { r.rows.back().identity.original_row_number = 70; }, kRow},
        {"identity of another workbook",
         [](ImportResult& r) { r.rows[2].identity.workbook_fingerprint = std::string(64, 'b'); }, kRow},
        {"identity of another sheet", [](ImportResult& r) { r.rows[2].identity.sheet_name = "Other"; }, kRow},
        {"exclusion the row does not carry",
         [](ImportResult& r) { row_numbered(r, 6).user_exclusion_decision.reset(); }, kRow},
        {"exclusion differs from the ledger's",
         [](ImportResult& r) { row_numbered(r, 6).user_exclusion_decision->reason = "other"; }, kRow},
        {"override on a row the ledger does not name",
         [](ImportResult& r) { row_numbered(r, 5).structural_inclusion_override = decision(5); }, kRow},
        {"severity edited",
         [](ImportResult& r) {
             // Row 4 is blank and restored by an override. Lowering its blocked issues to review
             // leaves the classification as stored, which then no longer follows from the issues.
             for (auto& issue : row_numbered(r, 4).issues) {
                 if (issue.severity == records::IssueSeverity::blocked) issue.severity = records::IssueSeverity::review;
             }
         },
         kClassification},
        {"classification edited",
         [](ImportResult& r) { row_numbered(r, 3).classification = records::RowClassification::review; },
         kClassification},
        {"decided row removed, summary adjusted",
         [](ImportResult& r) {
             // With row 6 gone and the counts lowered to match (April falls from 2 to 1), the
             // remaining rows are each consistent. What is left is an exclusion in the ledger that
             // names no retained row, and that is found at the final reconciliation, not in the
             // check of single rows.
             std::erase_if(r.rows, [](const auto& row) { return row.identity.original_row_number == 6; });
             r.summary.source_rows -= 1;
             r.summary.user_excluded -= 1;
             r.date_distribution_by_month["2024-04"] -= 1;
         },
         kSummary},
        {"summary off", [](ImportResult& r) { r.summary.ready += 1; }, kSummary},
        {"months off", [](ImportResult& r) { r.date_distribution_by_month["2024-05"] = 1; }, kSummary},
    };
    for (const Case& c : cases) {
        ImportResult r = sound_import();
        c.change(r);
        const auto checked = validate_import_result(r);
        if (c.code == nullptr) {
            // The streamed text is evaluated on failure alone, so error() is not read from a
            // result that succeeded.
            EXPECT_TRUE(checked) << c.name << ": " << checked.error().code << " " << checked.error().message;
        } else {
            // ASSERT, not EXPECT, because the next line reads error(), which exists just when
            // validation failed. It ends the whole test, so the cases after a wrongly accepted one
            // do not run.
            ASSERT_FALSE(checked) << c.name;
            EXPECT_EQ(checked.error().code, c.code) << c.name << ": " << checked.error().message;
        }
    }
}

// A ledger joined from two sheets: rows are told apart by sheet and number together, each
// identity derived from its own sheet, and no row decision (which names a number alone) is held.
TEST(ImportValidation, AJoinedLedgersRowsAreCheckedUnderTheirOwnSheets) {
    // Recomputes a row's id from the row's present sheet and number, so it must be called after
    // those are changed. The id then agrees with its parts, and the case tests the rule about
    // sheets or numbers and not a stale hash.
    const auto own_id = [](ImportResult& r, std::size_t i) {
        auto& id = r.rows[i].identity;
        id.normalized_row_id = platform::sha256_hex_of_parts(
            {"audit-source-row-v1", r.workbook_fingerprint, id.sheet_name, std::to_string(id.original_row_number)});
    };
    const std::vector<Case> cases = {
        {"fresh join", [](ImportResult&) {}, nullptr},
        {"rows in another order", [](ImportResult& r) { std::reverse(r.rows.begin(), r.rows.end()); }, nullptr},
        {"a sheet the ledger does not join",
         [&](ImportResult& r) {
             // The id is correct for "GL Oct", so the fault left is that this sheet is not in
             // joined_sheets.
             r.rows[0].identity.sheet_name = "GL Oct";
             own_id(r, 0);
         },
         kRow},
        {"a row under the ledger's own name",
         [&](ImportResult& r) {
             // The ledger's combined name, "GL Mar-Aug + GL Sep-Feb", is a label and not a sheet
             // that rows can come from, even with an id derived from it.
             r.rows[0].identity.sheet_name = r.sheet_name;
             own_id(r, 0);
         },
         kRow},
        {"a row moved to the other sheet without a new id",
         [](ImportResult& r) { r.rows[0].identity.sheet_name = "GL Sep-Feb"; }, kRow},
        {"a row moved to the other sheet with its id, onto a row held there",
         [&](ImportResult& r) {
             // Row 3 of the first sheet becomes row 3 of the second, which index 3 already holds.
             // Sheet, number and id are then all the same for two rows.
             r.rows[0].identity.sheet_name = "GL Sep-Feb";
             own_id(r, 0);
         },
         kRow},
        {"the same sheet's row twice",
         [](ImportResult& r) {
             // Summary and months are counted again with the copy included, so they reconcile and
             // the repeated row itself is the fault.
             r.rows.push_back(r.rows[0]);
             r.summary = count_rows_by_classification(r.rows);
             r.date_distribution_by_month = date_distribution_by_month(r.rows, r.conventions.dates.required_field);
         },
         kRow},
        {"identity of another workbook",
         [](ImportResult& r) { r.rows[4].identity.workbook_fingerprint = std::string(64, 'b'); }, kRow},
        {"a row at the header",
         [&](ImportResult& r) {
             // The header is row 2 and rows must lie below it, so 2 is already too low although
             // the id is right for it.
             r.rows[3].identity.original_row_number = 2;
             own_id(r, 3);
         },
         kRow},
        {"a decision a row carries", [](ImportResult& r) { r.rows[0].user_exclusion_decision = decision(3); }, kRow},
        {"a decision the rows do not carry",
         [](ImportResult& r) { r.decisions.structural_inclusion_overrides = {decision(4)}; }, kSummary},
        {"classification edited", [](ImportResult& r) { r.rows[4].classification = records::RowClassification::ready; },
         kClassification},
        {"summary off", [](ImportResult& r) { r.summary.blocked -= 1; }, kSummary},
        {"a joined sheet blank", [](ImportResult& r) { r.joined_sheets.push_back(" "); },
         "AUDIT_REQUIRED_VALUE_MISSING"},
        // Without the sheets it joins, the import is one sheet's, and its rows name others.
        {"the joined sheets dropped", [](ImportResult& r) { r.joined_sheets.clear(); }, kRow},
        // Each sheet's own heading row, where kept: one for each sheet, and its rows beneath it.
        {"each sheet's own heading row", [](ImportResult& r) { r.joined_header_rows = {2, 2}; }, nullptr},
        {"a heading row for one sheet of two", [](ImportResult& r) { r.joined_header_rows = {2}; },
         "AUDIT_IMPORT_ROWS_INVALID"},
        {"a heading row 0", [](ImportResult& r) { r.joined_header_rows = {2, 0}; }, "AUDIT_IMPORT_ROWS_INVALID"},
        {"a sheet's rows above its own heading row", [](ImportResult& r) { r.joined_header_rows = {2, 5}; }, kRow},
    };
    for (const Case& c : cases) {
        ImportResult r = joined_import();
        c.change(r);
        const auto checked = validate_import_result(r);
        if (c.code == nullptr) {
            EXPECT_TRUE(checked) << c.name << ": " << checked.error().code << " " << checked.error().message;
        } else {
            ASSERT_FALSE(checked) << c.name;
            EXPECT_EQ(checked.error().code, c.code) << c.name << ": " << checked.error().message;
        }
    }
}

// Pins the exact message and field of each error, which the tables above leave open. File name and
// sheet name faults carry no field at all, hence the optional.
TEST(ImportValidation, MessagesAndFields) {
    struct Message {
        std::function<void(ImportResult&)> change;
        std::string message;
        std::optional<std::string> field;
    };
    const Message cases[] = {
        {[](ImportResult& r) { r.import_version = "audit-import-preflight-v2"; },
         "Import version 'audit-import-preflight-v2' is unsupported; expected 'audit-import-preflight-v3'.",
         "import.importVersion"},
        {[](ImportResult& r) { r.mapping_fingerprint = std::string(64, 'F'); },
         "Workbook and mapping fingerprints must be lowercase SHA-256 values.", "import.workbookFingerprint"},
        {[](ImportResult& r) { r.file_name = "   "; }, "A nonblank import file name is required.", std::nullopt},
        {[](ImportResult& r) { r.sheet_name = ""; }, "A nonblank import sheet name is required.", std::nullopt},
        {[](ImportResult& r) { r.rows.clear(); },
         "Accepted import requires a selected header and at least one source data row.", "import.rows"},
        {[](ImportResult& r) { r.header_values.clear(); },
         "Accepted import must retain the exact selected source header values.", "import.headerValues"},
        {[](ImportResult& r) { r.mapping.description.reset(); },
         "The retained mapping, conventions, mapped fields, or mapping fingerprint no longer agree.",
         "import.mappingFingerprint"},
        {[](ImportResult& r) { r.decisions.structural_inclusion_overrides.push_back(decision(6)); },
         "Accepted import decisions are duplicated or overlap.", "import.decisions"},
        {[](ImportResult& r) { r.decisions.user_exclusions.push_back(decision(0)); },
         "Row 0 decision evidence is incomplete.", "import.decisions"},
        {[](ImportResult& r) { r.rows.back().identity.original_row_number = 70; },
         "Imported source row 70 has inconsistent identity or decision evidence.", "import.rows"},
        {[](ImportResult& r) { row_numbered(r, 5).classification = records::RowClassification::blocked; },
         "Imported source row 5 classification does not agree with its retained issues and decisions.", "import.rows"},
        {[](ImportResult& r) { r.summary.blocked += 1; },
         "Import decisions, classification summary, or date distribution do not reconcile to retained source rows.",
         "import.summary"},
    };
    for (const Message& c : cases) {
        ImportResult r = sound_import();
        c.change(r);
        const auto checked = validate_import_result(r);
        ASSERT_FALSE(checked) << c.message;
        EXPECT_EQ(checked.error().message, c.message);
        EXPECT_EQ(checked.error().field, c.field) << c.message;
    }
}

TEST(ImportValidation, RowsAreCheckedInStoredOrder) {
    // Row 7's integrity fault stands before row 3's classification fault once the rows are reversed.
    ImportResult r = sound_import();
    // Two rows are faulty in different ways, so the code returned tells which row was reached
    // first. Changing the sheet name leaves the number alone, and row 7 can still be looked up by
    // it.
    row_numbered(r, 3).classification = records::RowClassification::review;
    row_numbered(r, 7).identity.sheet_name = "Other";
    // Row 3 stands first and its classification is reported although row 7 has an identity fault.
    // Both checks are therefore finished for one row before the next is begun; a separate identity
    // pass over all rows would give kRow here.
    EXPECT_EQ(validate_import_result(r).error().code, kClassification);
    std::reverse(r.rows.begin(), r.rows.end());
    EXPECT_EQ(validate_import_result(r).error().code, kRow);
}

// A journal whose rows name a debit and a credit account: each row stored as two postings, the
// second under the row's number with an identity of its own.
ImportResult two_postings_import() {
    // Each row names its debit account in column 1 and its credit account in column 2, with one
    // amount in column 3. Row 2, for example, names 1100 and 4000 for 100, and contra_postings
    // makes two stored rows of it.
    ImportInput in;
    in.worksheet = WorksheetBuilder()
                       .row(1, {T("Date"), T("Debit account"), T("Credit account"), T("Amount")})
                       .row(2, {T("2024-03-01"), T("1100"), T("4000"), N("100")})
                       .row(3, {T("2024-03-02"), T("5000"), T("1100"), N("40")})
                       .build();
    in.header_row = 1;
    in.mapping.amount = records::SignedAmounts{3, records::SignConvention::debit_positive};
    in.mapping.transaction_date = 0;
    in.mapping.account_code = 1;
    in.mapping.counterparty_code = 2;
    in.mapping.contra_postings = true;
    auto result = run_import(std::move(in));
    if (!result) throw std::runtime_error(result.error().message());
    return std::move(*result);
}

TEST(ImportValidation, ARowsContraPostingStandsOnceBesideItsRow) {
    const std::vector<Case> cases = {
        {"fresh run", [](ImportResult&) {}, nullptr},
        {"rows in another order", [](ImportResult& r) { std::reverse(r.rows.begin(), r.rows.end()); }, nullptr},
        {"a contra posting twice",
         [](ImportResult& r) {
             // Index 1 is the contra posting of worksheet row 2. Sharing a row number with its own
             // row is allowed, but a second copy has the same identity as the first.
             r.rows.push_back(r.rows[1]);
             r.summary = count_rows_by_classification(r.rows);
         },
         kRow},
        {"a contra posting without its row",
         [](ImportResult& r) {
             // Removes the row's own posting and leaves its contra posting at the front. Counts
             // and months are redone so that the orphan is found as a row fault and not through
             // totals that are off.
             r.rows.erase(r.rows.begin());
             r.summary = count_rows_by_classification(r.rows);
             r.date_distribution_by_month = date_distribution_by_month(r.rows, r.conventions.dates.required_field);
         },
         kRow},
        {"contra identities under a mapping of one posting a row",
         [](ImportResult& r) {
             // The new fingerprint lets the changed mapping through, and the rows are then judged
             // as one posting each, under which the contra postings' identities are not accepted.
             r.mapping.contra_postings = false;
             refingerprint(r);
         },
         kRow},
    };
    for (const Case& c : cases) {
        ImportResult r = two_postings_import();
        // Two worksheet rows give four stored rows. The cases index and erase by this layout, so a
        // different count stops the test before they run.
        ASSERT_EQ(r.rows.size(), 4u);
        c.change(r);
        const auto checked = validate_import_result(r);
        if (c.code == nullptr) {
            EXPECT_TRUE(checked) << c.name << ": " << checked.error().code << " " << checked.error().message;
        } else {
            ASSERT_FALSE(checked) << c.name;
            EXPECT_EQ(checked.error().code, c.code) << c.name << ": " << checked.error().message;
        }
    }
}

TEST(ImportValidation, TheIdentityIsRecomputedFromItsParts) {
    ImportResult r = sound_import();
    auto& row = r.rows.back();
    // Row 7 becomes row 70 and gets the id that belongs to 70, the number hashed as decimal text.
    // The same renumbering with the old id fails above. It also shows that numbers may have gaps,
    // here 3, 4, 5, 6, 70; row 7 is a fit choice since no decision names it.
    row.identity.original_row_number = 70;
    row.identity.normalized_row_id =
        platform::sha256_hex_of_parts({"audit-source-row-v1", r.workbook_fingerprint, r.sheet_name, "70"});
    EXPECT_TRUE(validate_import_result(r));
}

}  // namespace
}  // namespace quarrow::import
