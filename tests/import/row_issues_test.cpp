#include "import/row_issues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/record_forms_machinery.h"

namespace quarrow::import {
namespace {

using records::ImportIssue;
using records::ImportIssueCode;
using records::IssueSeverity;
using records::MappedFieldKind;
using records::RowClassification;

std::string wire(const ImportIssue& issue) {
    // code/severity/field/message in one line, through the record's own compact writer.
    return records::to_json_compact(std::vector<ImportIssue>{issue});
}

TEST(RowIssues, CatalogueTexts) {
    const records::MappedField debit = records::mapped_field(MappedFieldKind::debit_amount);
    const records::MappedField risk = records::custom_risk_field("Region");
    struct Case {
        ImportIssue issue;
        const char* compact;
    };
    const Case cases[] = {
        {row_issue::blank_row(),
         R"([{"code":"blank_row","severity":"structural","field":null,"message":"Blank row proposed as a structural exclusion."}])"},
        {row_issue::repeated_header(),
         R"([{"code":"repeated_header","severity":"structural","field":null,"message":"Repeated header row proposed as a structural exclusion."}])"},
        {row_issue::total_or_balance_row(),
         R"([{"code":"total_or_balance_row","severity":"structural","field":null,"message":"Total, balance, or report-label row proposed as a structural exclusion."}])"},
        {row_issue::section_header_row(),
         R"([{"code":"section_header_row","severity":"structural","field":null,"message":"Account section header row proposed as a structural exclusion."}])"},
        {row_issue::header_remnant_row(),
         R"([{"code":"header_remnant_row","severity":"structural","field":null,"message":"Stray sub-header remnant beneath the column header proposed as a structural exclusion."}])"},
        {row_issue::missing_account_section(),
         R"([{"code":"missing_account_section","severity":"blocked","field":null,"message":"No account section header precedes this row; the row cannot be assigned to an account."}])"},
        {row_issue::structural_rule_overridden("ann", "a real entry"),
         R"([{"code":"structural_rule_overridden","severity":"review","field":null,"message":"Proposed structural exclusion deliberately restored by ann: a real entry"}])"},
        {row_issue::user_excluded("bob", "reversal"),
         R"([{"code":"user_excluded","severity":"user_decision","field":null,"message":"Source row explicitly excluded by bob: reversal"}])"},
        {row_issue::missing_amount(AmountLayout::debit_credit),
         R"([{"code":"missing_amount","severity":"blocked","field":null,"message":"Both debit and credit amounts are blank."}])"},
        {row_issue::missing_amount(AmountLayout::signed_amount),
         R"([{"code":"missing_amount","severity":"blocked","field":"signed_amount","message":"Signed amount is blank."}])"},
        {row_issue::missing_amount(AmountLayout::amount_and_indicator),
         R"([{"code":"missing_amount","severity":"blocked","field":"amount","message":"Amount is blank."}])"},
        {row_issue::amount_text({AmountTextError::Kind::invalid_amount, "5."}, debit),
         R"([{"code":"invalid_amount","severity":"blocked","field":"debit_amount","message":"Amount '5.' cannot be parsed exactly as a decimal."}])"},
        {row_issue::amount_text({AmountTextError::Kind::ambiguous_amount_format, "1,23"}, debit),
         R"([{"code":"ambiguous_amount_format","severity":"blocked","field":"debit_amount","message":"Amount '1,23' conflicts with the selected decimal/thousands convention."}])"},
        {row_issue::amount_text({AmountTextError::Kind::unconfirmed_currency_token, "$5"}, debit),
         R"([{"code":"unconfirmed_currency_token","severity":"blocked","field":"debit_amount","message":"Amount '$5' contains a currency token or symbol that was not explicitly confirmed."}])"},
        {row_issue::conflicting_debit_and_credit(),
         R"([{"code":"conflicting_debit_and_credit","severity":"blocked","field":null,"message":"The row populates both debit and credit columns."}])"},
        {row_issue::negative_debit_or_credit(AmountLayout::debit_credit),
         R"([{"code":"negative_debit_or_credit","severity":"blocked","field":null,"message":"Separate debit and credit columns must contain non-negative magnitudes."}])"},
        {row_issue::negative_debit_or_credit(AmountLayout::amount_and_indicator),
         R"([{"code":"negative_debit_or_credit","severity":"blocked","field":"amount","message":"Amount-plus-indicator mode requires a non-negative magnitude."}])"},
        {row_issue::unknown_debit_credit_indicator("kt"),
         R"([{"code":"unknown_debit_credit_indicator","severity":"blocked","field":"debit_credit_indicator","message":"Indicator 'kt' is not in the confirmed debit or credit sets."}])"},
        {row_issue::missing_date(records::DateField::transaction),
         R"([{"code":"missing_date","severity":"blocked","field":"transaction_date","message":"Required Transaction date is blank."}])"},
        {row_issue::missing_date(records::DateField::document),
         R"([{"code":"missing_date","severity":"blocked","field":"document_date","message":"Required Document date is blank."}])"},
        {row_issue::cell_date({CellDateError::Kind::ambiguous_date, "05/03/2024"},
                              records::mapped_field(MappedFieldKind::posting_date)),
         R"([{"code":"ambiguous_date","severity":"blocked","field":"posting_date","message":"Date '05/03/2024' is ambiguous; select DMY or MDY explicitly."}])"},
        {row_issue::cell_date({CellDateError::Kind::invalid_date, "1/13/13"},
                              records::mapped_field(MappedFieldKind::posting_date)),
         R"([{"code":"invalid_date","severity":"blocked","field":"posting_date","message":"Date '1/13/13' cannot be parsed under the selected convention."}])"},
        {row_issue::cell_date({CellDateError::Kind::generic_numeric_date_not_allowed, "45366"},
                              records::mapped_field(MappedFieldKind::posting_date)),
         R"([{"code":"generic_numeric_date_not_allowed","severity":"blocked","field":"posting_date","message":"Numeric value '45366' is not date-formatted by Excel and will not be guessed as a date."}])"},
        {row_issue::date_outside_range(records::OutsideRangeAction::review,
                                       records::mapped_field(MappedFieldKind::transaction_date), "2023-12-31"),
         R"([{"code":"date_outside_expected_range","severity":"review","field":"transaction_date","message":"Date 2023-12-31 falls outside the confirmed expected range."}])"},
        {row_issue::date_outside_range(records::OutsideRangeAction::structural_exclude,
                                       records::mapped_field(MappedFieldKind::transaction_date), "2023-12-31"),
         R"([{"code":"outside_selected_date_range","severity":"structural","field":"transaction_date","message":"Date 2023-12-31 falls outside the explicitly selected population date range."}])"},
        {row_issue::missing_sampling_unit_identifier(records::SamplingUnitKind::journal),
         R"([{"code":"missing_sampling_unit_identifier","severity":"blocked","field":"journal_number","message":"The selected sampling unit requires a journal number."}])"},
        {row_issue::missing_sampling_unit_identifier(records::SamplingUnitKind::document),
         R"([{"code":"missing_sampling_unit_identifier","severity":"blocked","field":"document_number","message":"The selected sampling unit requires a document number."}])"},
        {row_issue::missing_sampling_unit_identifier(records::SamplingUnitKind::custom),
         R"([{"code":"missing_sampling_unit_identifier","severity":"blocked","field":"custom_group_key","message":"The selected sampling unit requires a custom group key."}])"},
        {row_issue::formula_error(risk, "#DIV/0!"),
         R"([{"code":"formula_error","severity":"blocked","field":{"custom_risk":"Region"},"message":"Mapped cell contains workbook error '#DIV/0!'."}])"},
        {row_issue::formula_result_missing(debit),
         R"([{"code":"formula_result_missing","severity":"blocked","field":"debit_amount","message":"Mapped formula has no cached result; recalculate the workbook before import."}])"},
        {row_issue::blank_description(),
         R"([{"code":"blank_description","severity":"review","field":"description","message":"Description is blank and should be reviewed before testing."}])"},
        {row_issue::duplicate_row(),
         R"([{"code":"duplicate_row","severity":"review","field":null,"message":"Normalized row values duplicate another source row."}])"},
        {row_issue::duplicate_document_reference("INV-7"),
         R"([{"code":"duplicate_document_reference","severity":"review","field":"document_number","message":"Document reference 'INV-7' occurs on multiple source rows."}])"},
    };
    for (const Case& c : cases) EXPECT_EQ(wire(c.issue), c.compact);
}

ImportIssue with_severity(IssueSeverity severity) {
    ImportIssue i;
    i.severity = severity;
    return i;
}

TEST(ClassifyRow, FirstRuleThatApplies) {
    const ImportIssue structural = with_severity(IssueSeverity::structural);
    const ImportIssue blocked = with_severity(IssueSeverity::blocked);
    const ImportIssue review = with_severity(IssueSeverity::review);
    const ImportIssue decision = with_severity(IssueSeverity::user_decision);
    struct Case {
        std::vector<ImportIssue> issues;
        bool excluded;
        bool overridden;
        RowClassification expected;
    };
    const Case cases[] = {
        {{}, false, false, RowClassification::ready},
        {{decision}, false, false, RowClassification::ready},
        {{structural, decision}, true, false, RowClassification::user_excluded},
        {{}, true, false, RowClassification::user_excluded},
        {{blocked}, true, true, RowClassification::user_excluded},
        {{blocked, structural}, false, false, RowClassification::structural_excluded},
        {{blocked, structural}, false, true, RowClassification::blocked},
        {{structural, review}, false, true, RowClassification::review},
        {{structural}, false, true, RowClassification::review},
        // An override without a structural finding changes nothing.
        {{}, false, true, RowClassification::ready},
        {{review}, false, false, RowClassification::review},
        {{review, blocked}, false, false, RowClassification::blocked},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify_row(c.issues, c.excluded, c.overridden), c.expected)
            << c.issues.size() << " issues, excluded " << c.excluded << ", overridden " << c.overridden;
    }
}

TEST(ClassifyRow, DateRangeFindings) {
    const auto field = records::mapped_field(MappedFieldKind::transaction_date);
    const ImportIssue expected = row_issue::date_outside_range(records::OutsideRangeAction::review, field, "x");
    const ImportIssue selected =
        row_issue::date_outside_range(records::OutsideRangeAction::structural_exclude, field, "x");
    EXPECT_EQ(classify_row(std::span(&expected, 1), false, false), RowClassification::review);
    EXPECT_EQ(classify_row(std::span(&selected, 1), false, false), RowClassification::structural_excluded);
}

}  // namespace
}  // namespace quarrow::import
