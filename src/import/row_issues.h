#pragma once
// The catalogue of findings on an imported row: each code with its fixed severity and its fixed
// English message, and the rule that turns a row's findings and decisions into its
// classification. Every finding is made here, so the texts stand in one place; those of amounts
// and dates that do not read are the messages of their errors (AmountTextError, CellDateError).

#include <span>
#include <string_view>

#include "import/amount_text.h"
#include "import/cell_dates.h"
#include "records/import_records.h"

namespace quarrow::import {

// The severity that belongs to each code.
records::IssueSeverity issue_severity(records::ImportIssueCode code) noexcept;

// First rule that applies: a user exclusion; a structural finding not overridden; a blocking
// finding; a review or (overridden) structural finding; otherwise ready.
records::RowClassification classify_row(std::span<const records::ImportIssue> issues, bool has_user_exclusion,
                                        bool has_structural_inclusion_override) noexcept;

// The layout an amount was read under, for the texts that differ by it.
enum class AmountLayout : std::uint8_t { debit_credit, signed_amount, amount_and_indicator };

namespace row_issue {

records::ImportIssue blank_row();
records::ImportIssue repeated_header();
records::ImportIssue total_or_balance_row();
records::ImportIssue section_header_row();
records::ImportIssue header_remnant_row();
records::ImportIssue missing_account_section();
records::ImportIssue structural_rule_overridden(std::string_view actor, std::string_view reason);
records::ImportIssue user_excluded(std::string_view actor, std::string_view reason);
records::ImportIssue missing_amount(AmountLayout layout);
// `invalid_amount`, `ambiguous_amount_format` or `unconfirmed_currency_token`, with the error's
// message (which quotes the raw text).
records::ImportIssue amount_text(const AmountTextError& error, const records::MappedField& field);
records::ImportIssue conflicting_debit_and_credit();
// Without a field in the debit/credit layout; on the `amount` field in the indicator layout.
records::ImportIssue negative_debit_or_credit(AmountLayout layout);
records::ImportIssue unknown_debit_credit_indicator(std::string_view indicator);
records::ImportIssue missing_date(records::DateField date);
// `ambiguous_date`, `invalid_date` or `generic_numeric_date_not_allowed`, with the error's
// message (which quotes the raw text).
records::ImportIssue cell_date(const CellDateError& error, const records::MappedField& field);
// `date_outside_expected_range` (review) or `outside_selected_date_range` (structural).
records::ImportIssue date_outside_range(records::OutsideRangeAction action, const records::MappedField& field,
                                        std::string_view iso_date);
// For journal, document or custom sampling.
records::ImportIssue missing_sampling_unit_identifier(records::SamplingUnitKind unit);
records::ImportIssue formula_error(const records::MappedField& field, std::string_view raw);
records::ImportIssue formula_result_missing(const records::MappedField& field);
records::ImportIssue blank_description();
records::ImportIssue duplicate_row();
records::ImportIssue duplicate_document_reference(std::string_view reference);

}  // namespace row_issue

// The mapped field of each date and the word a message names it by.
records::MappedField date_mapped_field(records::DateField date);
std::string_view date_field_printed_name(records::DateField date) noexcept;  // "Transaction", …

}  // namespace quarrow::import
