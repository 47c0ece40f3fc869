/*
 * Turns a problem met while reading a row into a finding with a code, a severity, an optional
 * field and a message, and reduces a row's findings to one classification. The row_issue functions
 * build their findings through one helper, which looks the severity up from the code. The
 * normaliser collects the findings on a row in the order it meets them and then passes the list to
 * the classifier with the user's two decisions. The classifier reads the severity stored in each
 * finding, not its code, and the order of the list does not affect its answer. Nothing here keeps
 * state between calls.
 */
#include "import/row_issues.h"

#include <string>
#include <utility>

namespace quarrow::import {

using records::ImportIssue;
using records::ImportIssueCode;
using records::IssueSeverity;
using records::MappedField;
using records::MappedFieldKind;
using records::RowClassification;

IssueSeverity issue_severity(ImportIssueCode code) noexcept {
    // There is no default case, so a compiler that checks enum switches can point out a new code
    // that has no severity yet.
    switch (code) {
        case ImportIssueCode::blank_row:
        case ImportIssueCode::repeated_header:
        case ImportIssueCode::total_or_balance_row:
        case ImportIssueCode::section_header_row:
        case ImportIssueCode::header_remnant_row:
        // The same out-of-range date is structural under this code and review under
        // date_outside_expected_range; date_outside_range picks the code from the configured
        // action.
        case ImportIssueCode::outside_selected_date_range:
            return IssueSeverity::structural;
        // Review severity, so a restored row still comes up for a look and does not pass as ready.
        case ImportIssueCode::structural_rule_overridden:
        case ImportIssueCode::date_outside_expected_range:
        case ImportIssueCode::blank_description:
        case ImportIssueCode::duplicate_row:
        case ImportIssueCode::duplicate_document_reference:
            return IssueSeverity::review;
        case ImportIssueCode::user_excluded:
            return IssueSeverity::user_decision;
        case ImportIssueCode::missing_account_section:
        case ImportIssueCode::missing_amount:
        case ImportIssueCode::invalid_amount:
        case ImportIssueCode::ambiguous_amount_format:
        case ImportIssueCode::unconfirmed_currency_token:
        case ImportIssueCode::conflicting_debit_and_credit:
        case ImportIssueCode::negative_debit_or_credit:
        case ImportIssueCode::unknown_debit_credit_indicator:
        case ImportIssueCode::missing_date:
        case ImportIssueCode::ambiguous_date:
        case ImportIssueCode::invalid_date:
        case ImportIssueCode::generic_numeric_date_not_allowed:
        case ImportIssueCode::missing_sampling_unit_identifier:
        case ImportIssueCode::formula_error:
        case ImportIssueCode::formula_result_missing:
            return IssueSeverity::blocked;
    }
    // Reached only by a value that matches no enumerator; it blocks the row instead of letting it
    // through.
    return IssueSeverity::blocked;
}

RowClassification classify_row(std::span<const ImportIssue> issues, bool has_user_exclusion,
                               bool has_structural_inclusion_override) noexcept {
    // The decision itself settles this, whatever findings the row has, so the list need not hold a
    // user_excluded finding.
    if (has_user_exclusion) return RowClassification::user_excluded;
    bool structural = false;
    bool blocked = false;
    bool review = false;
    for (const ImportIssue& issue : issues) {
        switch (issue.severity) {
            case IssueSeverity::structural:
                structural = true;
                break;
            case IssueSeverity::blocked:
                blocked = true;
                break;
            case IssueSeverity::review:
                review = true;
                break;
            // A user decision sets no flag: the exclusion acts through has_user_exclusion, and
            // this finding only records who excluded the row and why.
            case IssueSeverity::user_decision:
                break;
        }
    }
    // Structural comes before blocked because a blank row also lacks an amount: blank_row with
    // missing_amount is structural_excluded, not blocked. With an override the same row falls
    // through to the next test and is blocked.
    if (structural && !has_structural_inclusion_override) return RowClassification::structural_excluded;
    if (blocked) return RowClassification::blocked;
    // A structural finding gets this far only when overridden. The override leaves the finding in
    // the list, so the row is review at best, never ready.
    if (review || structural) return RowClassification::review;
    return RowClassification::ready;
}

namespace {

// The severity is derived here and not passed in, so a finding cannot disagree with its code. A
// field of nullopt means that the finding concerns the row as a whole or more than one column.
ImportIssue make(ImportIssueCode code, std::optional<MappedField> field, std::string message) {
    ImportIssue issue;
    issue.code = code;
    issue.severity = issue_severity(code);
    issue.field = std::move(field);
    issue.message = std::move(message);
    return issue;
}

MappedField plain(MappedFieldKind kind) { return records::mapped_field(kind); }

// Copies the three pieces into one string sized beforehand, so the message does not depend on the
// caller's views staying alive.
std::string quoted(std::string_view before, std::string_view value, std::string_view after) {
    std::string s;
    s.reserve(before.size() + value.size() + after.size());
    s.append(before).append(value).append(after);
    return s;
}

}  // namespace

namespace row_issue {

ImportIssue blank_row() {
    return make(ImportIssueCode::blank_row, std::nullopt, "Blank row proposed as a structural exclusion.");
}
ImportIssue repeated_header() {
    return make(ImportIssueCode::repeated_header, std::nullopt,
                "Repeated header row proposed as a structural exclusion.");
}
ImportIssue total_or_balance_row() {
    return make(ImportIssueCode::total_or_balance_row, std::nullopt,
                "Total, balance, or report-label row proposed as a structural exclusion.");
}
ImportIssue section_header_row() {
    return make(ImportIssueCode::section_header_row, std::nullopt,
                "Account section header row proposed as a structural exclusion.");
}
ImportIssue header_remnant_row() {
    return make(ImportIssueCode::header_remnant_row, std::nullopt,
                "Stray sub-header remnant beneath the column header proposed as a structural exclusion.");
}
// Blocked, unlike the structural section findings above: the normaliser raises it for a row of
// more than one filled cell, which may be a real posting and must not be dropped quietly.
ImportIssue missing_account_section() {
    return make(ImportIssueCode::missing_account_section, std::nullopt,
                "No account section header precedes this row; the row cannot be assigned to an account.");
}
// The normaliser adds this only when the row already has a structural finding, so an override on
// an ordinary row leaves no trace among its findings.
ImportIssue structural_rule_overridden(std::string_view actor, std::string_view reason) {
    std::string m = "Proposed structural exclusion deliberately restored by ";
    m.append(actor).append(": ").append(reason);
    return make(ImportIssueCode::structural_rule_overridden, std::nullopt, std::move(m));
}
ImportIssue user_excluded(std::string_view actor, std::string_view reason) {
    std::string m = "Source row explicitly excluded by ";
    m.append(actor).append(": ").append(reason);
    return make(ImportIssueCode::user_excluded, std::nullopt, std::move(m));
}
ImportIssue missing_amount(AmountLayout layout) {
    switch (layout) {
        case AmountLayout::debit_credit:
            // No field is named, since either of the two columns could have held the amount.
            return make(ImportIssueCode::missing_amount, std::nullopt, "Both debit and credit amounts are blank.");
        case AmountLayout::signed_amount:
            return make(ImportIssueCode::missing_amount, plain(MappedFieldKind::signed_amount),
                        "Signed amount is blank.");
        // The indicator layout leaves the switch for the return below, which also gives the
        // function a result for a value outside the enum.
        case AmountLayout::amount_and_indicator:
            break;
    }
    return make(ImportIssueCode::missing_amount, plain(MappedFieldKind::amount), "Amount is blank.");
}
// The field comes from the caller because the same text error can arise in a debit, credit, signed
// or plain amount column.
ImportIssue amount_text(const AmountTextError& error, const MappedField& field) {
    switch (error.kind) {
        case AmountTextError::Kind::invalid_amount:
            return make(ImportIssueCode::invalid_amount, field, error.message());
        case AmountTextError::Kind::ambiguous_amount_format:
            return make(ImportIssueCode::ambiguous_amount_format, field, error.message());
        case AmountTextError::Kind::unconfirmed_currency_token:
            break;
    }
    return make(ImportIssueCode::unconfirmed_currency_token, field, error.message());
}
// A zero beside an amount is no conflict: the normaliser raises this only when both sides are
// non-zero and the layout sets no reading for its figures.
ImportIssue conflicting_debit_and_credit() {
    return make(ImportIssueCode::conflicting_debit_and_credit, std::nullopt,
                "The row populates both debit and credit columns.");
}
ImportIssue negative_debit_or_credit(AmountLayout layout) {
    // With an indicator, only a minus that contradicts the mark gets here. When debits are
    // positive, -5 beside a debit mark is a finding, while -5 beside a credit mark reads as a
    // credit of 5.
    if (layout == AmountLayout::amount_and_indicator) {
        return make(ImportIssueCode::negative_debit_or_credit, plain(MappedFieldKind::amount),
                    "Amount-plus-indicator mode requires a non-negative magnitude.");
    }
    return make(ImportIssueCode::negative_debit_or_credit, std::nullopt,
                "Separate debit and credit columns must contain non-negative magnitudes.");
}
// The normaliser passes the mark trimmed and in ASCII lower case, so a cell holding " X " is
// quoted as 'x' and a blank one as ''.
ImportIssue unknown_debit_credit_indicator(std::string_view indicator) {
    return make(ImportIssueCode::unknown_debit_credit_indicator, plain(MappedFieldKind::debit_credit_indicator),
                quoted("Indicator '", indicator, "' is not in the confirmed debit or credit sets."));
}
// Raised only for the date the policy requires; other mapped dates may be blank without a finding.
ImportIssue missing_date(records::DateField date) {
    return make(ImportIssueCode::missing_date, date_mapped_field(date),
                quoted("Required ", date_field_printed_name(date), " date is blank."));
}
ImportIssue cell_date(const CellDateError& error, const MappedField& field) {
    switch (error.kind) {
        case CellDateError::Kind::ambiguous_date:
            return make(ImportIssueCode::ambiguous_date, field, error.message());
        case CellDateError::Kind::invalid_date:
            return make(ImportIssueCode::invalid_date, field, error.message());
        case CellDateError::Kind::generic_numeric_date_not_allowed:
            break;
    }
    return make(ImportIssueCode::generic_numeric_date_not_allowed, field, error.message());
}
// Both bounds belong to the range: with an expected_to of 2024-12-31, that day passes and
// 2025-01-01 is a finding. The normaliser keeps the date in the row's normalised fields either
// way.
ImportIssue date_outside_range(records::OutsideRangeAction action, const MappedField& field,
                               std::string_view iso_date) {
    if (action == records::OutsideRangeAction::structural_exclude) {
        return make(ImportIssueCode::outside_selected_date_range, field,
                    quoted("Date ", iso_date, " falls outside the explicitly selected population date range."));
    }
    return make(ImportIssueCode::date_outside_expected_range, field,
                quoted("Date ", iso_date, " falls outside the confirmed expected range."));
}
ImportIssue missing_sampling_unit_identifier(records::SamplingUnitKind unit) {
    switch (unit) {
        case records::SamplingUnitKind::journal:
            return make(ImportIssueCode::missing_sampling_unit_identifier, plain(MappedFieldKind::journal_number),
                        "The selected sampling unit requires a journal number.");
        case records::SamplingUnitKind::document:
            return make(ImportIssueCode::missing_sampling_unit_identifier, plain(MappedFieldKind::document_number),
                        "The selected sampling unit requires a document number.");
        // The normaliser never reports a line unit, which needs no identifier, so in practice the
        // return below serves custom grouping.
        case records::SamplingUnitKind::line:
        case records::SamplingUnitKind::custom:
            break;
    }
    return make(ImportIssueCode::missing_sampling_unit_identifier, plain(MappedFieldKind::custom_group_key),
                "The selected sampling unit requires a custom group key.");
}
ImportIssue formula_error(const MappedField& field, std::string_view raw) {
    return make(ImportIssueCode::formula_error, field, quoted("Mapped cell contains workbook error '", raw, "'."));
}
// Stands for a mapped cell that has a formula but an empty or blank value. The row is blocked, so
// the gap is not taken for a cell left blank on purpose.
ImportIssue formula_result_missing(const MappedField& field) {
    return make(ImportIssueCode::formula_result_missing, field,
                "Mapped formula has no cached result; recalculate the workbook before import.");
}
// Raised only when a description column is mapped; a sheet without one does not put every row
// under review.
ImportIssue blank_description() {
    return make(ImportIssueCode::blank_description, plain(MappedFieldKind::description),
                "Description is blank and should be reviewed before testing.");
}
ImportIssue duplicate_row() {
    return make(ImportIssueCode::duplicate_row, std::nullopt, "Normalized row values duplicate another source row.");
}
// Review severity, since several lines of one document can rightly share its reference; by itself
// it does not block the row.
ImportIssue duplicate_document_reference(std::string_view reference) {
    return make(ImportIssueCode::duplicate_document_reference, plain(MappedFieldKind::document_number),
                quoted("Document reference '", reference, "' occurs on multiple source rows."));
}

}  // namespace row_issue

// Ties a date to the mapped field its findings name, so missing, unreadable and out-of-range dates
// all point to the same column.
MappedField date_mapped_field(records::DateField date) {
    switch (date) {
        case records::DateField::transaction:
            return plain(MappedFieldKind::transaction_date);
        case records::DateField::posting:
            return plain(MappedFieldKind::posting_date);
        case records::DateField::document:
            break;
    }
    return plain(MappedFieldKind::document_date);
}

// The word goes into the middle of a message with its capital, as in "Required Posting date is
// blank." The views are of string literals and stay valid for the whole run.
std::string_view date_field_printed_name(records::DateField date) noexcept {
    switch (date) {
        case records::DateField::transaction:
            return "Transaction";
        case records::DateField::posting:
            return "Posting";
        case records::DateField::document:
            break;
    }
    return "Document";
}

}  // namespace quarrow::import
