#pragma once
// The records of one workbook import: the vocabulary of rows (mapped fields, issues, decisions),
// normalised values, imported rows with their source identity, column mappings, conventions and
// requirements, and the import result with its accepted form. Each is a declaration on the
// record-forms machinery; the only rules written here are the ones a record adds of its own.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/timestamp.h"
#include "records/fingerprint_input.h"
#include "records/record_forms.h"

namespace quarrow::records {

// ---------------------------------------------------------------------------------------------
// Dates of a row

enum class DateField : std::uint8_t { transaction, posting, document };
constexpr auto json_wire_names(DateField) {
    return std::array<std::string_view, 3>{"transaction", "posting", "document"};
}

// ---------------------------------------------------------------------------------------------
// Where a row came from

// What a workbook cell held.
enum class SourceValueKind : std::uint8_t { empty, text, number, native_date, boolean, error };
constexpr auto json_wire_names(SourceValueKind) {
    return std::array<std::string_view, 6>{"empty", "text", "number", "native_date", "boolean", "error"};
}

// The identity of one worksheet row; every piece of evidence that points back at the workbook
// carries one.
struct SourceIdentity {
    std::string workbook_fingerprint;
    std::string sheet_name;
    std::uint32_t original_row_number = 0;
    std::vector<std::uint32_t> continuation_rows;  // in the order the import joined them
    std::string normalized_row_id;

    bool operator==(const SourceIdentity&) const = default;
    static constexpr std::string_view json_name = "SourceIdentity";
    template <class = void>
    static auto json_fields() {
        using R = SourceIdentity;
        return fields(field<&R::workbook_fingerprint>("workbookFingerprint"), field<&R::sheet_name>("sheetName"),
                      field<&R::original_row_number>("originalRowNumber"),
                      field<&R::continuation_rows>("continuationRows", defaulted),
                      field<&R::normalized_row_id>("normalizedRowId"));
    }
    QUARROW_RECORD_FORMS(SourceIdentity)
};

// ---------------------------------------------------------------------------------------------
// Mapped fields, row issues and row decisions

// The kinds of field a column mapping supplies; the last names one custom risk column and
// carries its name.
enum class MappedFieldKind : std::uint8_t {
    transaction_date,
    posting_date,
    document_date,
    journal_number,
    document_number,
    batch_number,
    description,
    account_code,
    account_name,
    counterparty,
    counterparty_code,
    preparer,
    source_type,
    branch,
    cost_centre,
    currency,
    running_balance,
    debit_amount,
    credit_amount,
    signed_amount,
    amount,
    debit_credit_indicator,
    custom_group_key,
    custom_risk,
};
constexpr auto json_wire_names(MappedFieldKind) {
    return std::array<std::string_view, 24>{"transaction_date",
                                            "posting_date",
                                            "document_date",
                                            "journal_number",
                                            "document_number",
                                            "batch_number",
                                            "description",
                                            "account_code",
                                            "account_name",
                                            "counterparty",
                                            "counterparty_code",
                                            "preparer",
                                            "source_type",
                                            "branch",
                                            "cost_centre",
                                            "currency",
                                            "running_balance",
                                            "debit_amount",
                                            "credit_amount",
                                            "signed_amount",
                                            "amount",
                                            "debit_credit_indicator",
                                            "custom_group_key",
                                            "custom_risk"};
}
constexpr auto json_variant_carries_text(MappedFieldKind) {
    std::array<bool, 24> carries{};
    carries[static_cast<std::size_t>(MappedFieldKind::custom_risk)] = true;
    return carries;
}

// A mapped field: ordered by kind, then (custom risk columns) by name bytes.
using MappedField = TextEnum<MappedFieldKind>;
inline MappedField mapped_field(MappedFieldKind kind) { return MappedField{kind, {}}; }
inline MappedField custom_risk_field(std::string name) {
    return MappedField{MappedFieldKind::custom_risk, std::move(name)};
}

enum class ImportIssueCode : std::uint8_t {
    blank_row,
    repeated_header,
    total_or_balance_row,
    section_header_row,
    header_remnant_row,
    missing_account_section,
    structural_rule_overridden,
    user_excluded,
    missing_amount,
    invalid_amount,
    ambiguous_amount_format,
    unconfirmed_currency_token,
    conflicting_debit_and_credit,
    negative_debit_or_credit,
    unknown_debit_credit_indicator,
    missing_date,
    ambiguous_date,
    invalid_date,
    generic_numeric_date_not_allowed,
    date_outside_expected_range,
    outside_selected_date_range,
    missing_sampling_unit_identifier,
    formula_error,
    formula_result_missing,
    blank_description,
    duplicate_row,
    duplicate_document_reference,
};
constexpr auto json_wire_names(ImportIssueCode) {
    return std::array<std::string_view, 27>{"blank_row",
                                            "repeated_header",
                                            "total_or_balance_row",
                                            "section_header_row",
                                            "header_remnant_row",
                                            "missing_account_section",
                                            "structural_rule_overridden",
                                            "user_excluded",
                                            "missing_amount",
                                            "invalid_amount",
                                            "ambiguous_amount_format",
                                            "unconfirmed_currency_token",
                                            "conflicting_debit_and_credit",
                                            "negative_debit_or_credit",
                                            "unknown_debit_credit_indicator",
                                            "missing_date",
                                            "ambiguous_date",
                                            "invalid_date",
                                            "generic_numeric_date_not_allowed",
                                            "date_outside_expected_range",
                                            "outside_selected_date_range",
                                            "missing_sampling_unit_identifier",
                                            "formula_error",
                                            "formula_result_missing",
                                            "blank_description",
                                            "duplicate_row",
                                            "duplicate_document_reference"};
}

enum class IssueSeverity : std::uint8_t { review, blocked, structural, user_decision };
constexpr auto json_wire_names(IssueSeverity) {
    return std::array<std::string_view, 4>{"review", "blocked", "structural", "user_decision"};
}

// One finding on one row.
struct ImportIssue {
    ImportIssueCode code = ImportIssueCode::blank_row;
    IssueSeverity severity = IssueSeverity::review;
    std::optional<MappedField> field;
    std::string message;

    bool operator==(const ImportIssue&) const = default;
    static constexpr std::string_view json_name = "ImportIssue";
    template <class = void>
    static auto json_fields() {
        using R = ImportIssue;
        return records::fields(records::field<&R::code>("code"), records::field<&R::severity>("severity"),
                               records::field<&R::field>("field"), records::field<&R::message>("message"));
    }
    QUARROW_RECORD_FORMS(ImportIssue)
};

// One decision of the user on one source row. The texts are held as given; whether they make
// sense is judged where the decisions are applied.
struct RowDecision {
    std::uint32_t row_number = 0;
    std::string reason;
    std::string actor;
    std::string decided_at;  // timestamp text

    bool operator==(const RowDecision&) const = default;
    static constexpr std::string_view json_name = "RowDecision";
    template <class = void>
    static auto json_fields() {
        using R = RowDecision;
        return fields(field<&R::row_number>("rowNumber"), field<&R::reason>("reason"), field<&R::actor>("actor"),
                      field<&R::decided_at>("decidedAt"));
    }
    QUARROW_RECORD_FORMS(RowDecision)
};

// The row decisions of one import, each list in the order given.
struct ImportDecisionLedger {
    std::vector<RowDecision> user_exclusions;
    std::vector<RowDecision> structural_inclusion_overrides;

    bool operator==(const ImportDecisionLedger&) const = default;
    static constexpr std::string_view json_name = "ImportDecisionLedger";
    template <class = void>
    static auto json_fields() {
        using R = ImportDecisionLedger;
        return fields(field<&R::user_exclusions>("userExclusions"),
                      field<&R::structural_inclusion_overrides>("structuralInclusionOverrides"));
    }
    QUARROW_RECORD_FORMS(ImportDecisionLedger)
};

// ---------------------------------------------------------------------------------------------
// Normalised fields and amounts

enum class SignConvention : std::uint8_t { debit_positive, credit_positive };
constexpr auto json_wire_names(SignConvention) {
    return std::array<std::string_view, 2>{"debit_positive", "credit_positive"};
}

// How separate debit and credit figures read where they are not one plain magnitude: `as_shown`, as
// the sheet shows them (a figure its format shows unsigned on its own column's side, one shown
// negative a reversal to the other side); `magnitudes`, every figure on its own column's side,
// its minus repeating the side. Under both, a row with both figures carries both.
enum class FigureSigns : std::uint8_t { as_shown, magnitudes };
constexpr auto json_wire_names(FigureSigns) { return std::array<std::string_view, 2>{"as_shown", "magnitudes"}; }

// The amount of one row. The four amounts are decimal texts, held and written unchanged.
struct NormalizedAmount {
    SignConvention sign_convention = SignConvention::debit_positive;
    std::string signed_amount;
    std::string absolute;
    std::string debit;
    std::string credit;

    bool operator==(const NormalizedAmount&) const = default;
    static constexpr std::string_view json_name = "NormalizedAmount";
    template <class = void>
    static auto json_fields() {
        using R = NormalizedAmount;
        return fields(field<&R::sign_convention>("signConvention"), field<&R::signed_amount>("signed"),
                      field<&R::absolute>("absolute"), field<&R::debit>("debit"), field<&R::credit>("credit"));
    }
    QUARROW_RECORD_FORMS(NormalizedAmount)
};

// The normalised values of one source row. Its compact text is also the key by which the import
// finds rows that repeat an earlier one, so every field takes part in it.
struct NormalizedFields {
    std::map<DateField, std::string> dates;  // date texts
    std::optional<std::string> journal_number;
    std::optional<std::string> document_number;
    std::optional<std::string> batch_number;
    std::optional<std::string> description;
    std::optional<std::string> account_code;
    std::optional<std::string> account_name;
    std::optional<std::uint32_t> account_section_row;
    bool account_code_synthesised = false;
    std::optional<std::string> counterparty;
    std::optional<std::string> counterparty_code;
    std::optional<std::string> preparer;
    std::optional<std::string> source_type;
    std::optional<std::string> branch;
    std::optional<std::string> cost_centre;
    std::optional<std::string> currency;
    std::optional<std::string> running_balance;
    std::optional<std::string> custom_group_key;
    std::map<std::string, std::string> custom_risk;
    std::optional<NormalizedAmount> amount;

    bool operator==(const NormalizedFields&) const = default;
    static constexpr std::string_view json_name = "NormalizedFields";
    template <class = void>
    static auto json_fields() {
        using R = NormalizedFields;
        // accountSectionRow and accountCodeSynthesised also default when an array form ends
        // before them; the other optional texts need their element there.
        return fields(
            field<&R::dates>("dates"), field<&R::journal_number>("journalNumber"),
            field<&R::document_number>("documentNumber"), field<&R::batch_number>("batchNumber"),
            field<&R::description>("description"), field<&R::account_code>("accountCode"),
            field<&R::account_name>("accountName"), field<&R::account_section_row>("accountSectionRow", defaulted),
            field<&R::account_code_synthesised>("accountCodeSynthesised", defaulted),
            field<&R::counterparty>("counterparty"), field<&R::counterparty_code>("counterpartyCode"),
            field<&R::preparer>("preparer"), field<&R::source_type>("sourceType"), field<&R::branch>("branch"),
            field<&R::cost_centre>("costCentre"), field<&R::currency>("currency"),
            field<&R::running_balance>("runningBalance"), field<&R::custom_group_key>("customGroupKey"),
            field<&R::custom_risk>("customRisk"), field<&R::amount>("amount"));
    }
    QUARROW_RECORD_FORMS(NormalizedFields)
};

// ---------------------------------------------------------------------------------------------
// Imported rows

// One cell as read from the workbook.
struct SourceValueSnapshot {
    SourceValueKind kind = SourceValueKind::empty;
    std::string raw;
    std::optional<std::string> formula;

    bool operator==(const SourceValueSnapshot&) const = default;
    static constexpr std::string_view json_name = "SourceValueSnapshot";
    template <class = void>
    static auto json_fields() {
        using R = SourceValueSnapshot;
        return fields(field<&R::kind>("kind"), field<&R::raw>("raw"), field<&R::formula>("formula"));
    }
    QUARROW_RECORD_FORMS(SourceValueSnapshot)
};

enum class RowClassification : std::uint8_t { ready, review, blocked, structural_excluded, user_excluded };
constexpr auto json_wire_names(RowClassification) {
    return std::array<std::string_view, 5>{"ready", "review", "blocked", "structural_excluded", "user_excluded"};
}

// On the wire a row's mapped cells are a list of {field, value} entries; a field given twice is
// refused, even with equal snapshots, once every entry has been read.
struct OriginalMappedValuesEntries {
    static constexpr std::string_view entry_name = "Entry";
    static constexpr std::string_view key_key = "field";
    static constexpr std::string_view value_key = "value";
    static constexpr std::string_view duplicate_message = "originalMappedValues contains a duplicate mapped field";
};
using OriginalMappedValuesCodec =
    MapEntriesCodec<DefaultCodec<MappedField>, DefaultCodec<SourceValueSnapshot>, OriginalMappedValuesEntries>;

// One source row as an import saw it.
struct ImportedRow {
    SourceIdentity identity;
    std::map<MappedField, SourceValueSnapshot> original_mapped_values;
    NormalizedFields normalized;
    std::vector<ImportIssue> issues;
    std::optional<RowDecision> user_exclusion_decision;
    std::optional<RowDecision> structural_inclusion_override;
    RowClassification classification = RowClassification::ready;

    bool operator==(const ImportedRow&) const = default;
    static constexpr std::string_view json_name = "ImportedRow";
    template <class = void>
    static auto json_fields() {
        using R = ImportedRow;
        return fields(field<&R::identity>("identity"),
                      field<&R::original_mapped_values, OriginalMappedValuesCodec>("originalMappedValues"),
                      field<&R::normalized>("normalized"), field<&R::issues>("issues"),
                      field<&R::user_exclusion_decision>("userExclusionDecision"),
                      field<&R::structural_inclusion_override>("structuralInclusionOverride"),
                      field<&R::classification>("classification"));
    }
    QUARROW_RECORD_FORMS(ImportedRow)
};

// ---------------------------------------------------------------------------------------------
// Column mapping. Columns are 0-based positions; the records do not judge them against a sheet.

// Debits and credits in two columns.
struct DebitCreditAmounts {
    std::uint64_t debit_column = 0;
    std::uint64_t credit_column = 0;
    SignConvention sign = SignConvention::debit_positive;
    // How figures below zero or on both sides of a row read; none: each row holds one magnitude.
    // Left out of both written forms when none, so a mapping without it keeps its bytes and
    // fingerprint.
    std::optional<FigureSigns> figures = std::nullopt;
    bool operator==(const DebitCreditAmounts&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = DebitCreditAmounts;
        return fields(field<&R::debit_column, UsizeCodec>("debitColumn"),
                      field<&R::credit_column, UsizeCodec>("creditColumn"), field<&R::sign>("sign"),
                      field<&R::figures>("figures", defaulted | omit_empty));
    }
};
// One column of signed amounts.
struct SignedAmounts {
    std::uint64_t amount_column = 0;
    SignConvention positive_is = SignConvention::debit_positive;
    // Accounts (by the code a row is stored under) whose amounts carry the other sign: a report
    // that prints each account's amounts in its own natural direction. Left out of both written
    // forms when empty, so a mapping without them keeps its bytes and fingerprint.
    std::set<std::string> opposite_sign_accounts = {};
    bool operator==(const SignedAmounts&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = SignedAmounts;
        return fields(field<&R::amount_column, UsizeCodec>("amountColumn"), field<&R::positive_is>("positiveIs"),
                      field<&R::opposite_sign_accounts>("oppositeSignAccounts", defaulted | omit_empty));
    }
};
// An amount column beside a debit/credit indicator column.
struct AmountWithIndicator {
    std::uint64_t amount_column = 0;
    std::uint64_t indicator_column = 0;
    std::set<std::string> debit_indicators;
    std::set<std::string> credit_indicators;
    SignConvention sign = SignConvention::debit_positive;
    bool operator==(const AmountWithIndicator&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = AmountWithIndicator;
        return fields(field<&R::amount_column, UsizeCodec>("amountColumn"),
                      field<&R::indicator_column, UsizeCodec>("indicatorColumn"),
                      field<&R::debit_indicators>("debitIndicators"), field<&R::credit_indicators>("creditIndicators"),
                      field<&R::sign>("sign"));
    }
};

struct AmountMapping : std::variant<DebitCreditAmounts, SignedAmounts, AmountWithIndicator> {
    using variant_type = std::variant<DebitCreditAmounts, SignedAmounts, AmountWithIndicator>;
    using variant_type::variant_type;
    static constexpr std::string_view json_name = "AmountMapping";
    static constexpr std::string_view json_tag = "mode";
    static constexpr VariantName json_variants[] = {
        {"debit_credit", "DebitCredit"}, {"signed", "Signed"}, {"amount_and_indicator", "AmountAndIndicator"}};
    QUARROW_RECORD_FORMS(AmountMapping)
};

struct OneRowPerTransaction {
    bool operator==(const OneRowPerTransaction&) const = default;
    template <class = void>
    static auto json_fields() {
        return fields();
    }
};
// A transaction may continue on the rows below it; the column tells a continuation row apart.
struct ContinuationRows {
    std::uint64_t continuation_column = 0;
    bool operator==(const ContinuationRows&) const = default;
    template <class = void>
    static auto json_fields() {
        return fields(field<&ContinuationRows::continuation_column, UsizeCodec>("continuationColumn"));
    }
};

struct RowJoin : std::variant<OneRowPerTransaction, ContinuationRows> {
    using variant_type = std::variant<OneRowPerTransaction, ContinuationRows>;
    using variant_type::variant_type;
    static constexpr std::string_view json_name = "RowJoin";
    static constexpr std::string_view json_tag = "mode";
    static constexpr VariantName json_variants[] = {{"one_row_per_transaction", "OneRowPerTransaction"},
                                                    {"continuation_rows", "ContinuationRows"}};
    QUARROW_RECORD_FORMS(RowJoin)
};

// Each row's account from its own account columns.
struct AccountsFromColumns {
    bool operator==(const AccountsFromColumns&) const = default;
    template <class = void>
    static auto json_fields() {
        return fields();
    }
};
// The account named by section header rows above the account's entries.
struct AccountsFromSectionHeaders {
    bool operator==(const AccountsFromSectionHeaders&) const = default;
    template <class = void>
    static auto json_fields() {
        return fields();
    }
};

struct AccountAssignment : std::variant<AccountsFromColumns, AccountsFromSectionHeaders> {
    using variant_type = std::variant<AccountsFromColumns, AccountsFromSectionHeaders>;
    using variant_type::variant_type;
    static constexpr std::string_view json_name = "AccountAssignment";
    static constexpr std::string_view json_tag = "mode";
    static constexpr VariantName json_variants[] = {{"columns", "Columns"}, {"section_headers", "SectionHeaders"}};
    QUARROW_RECORD_FORMS(AccountAssignment)
};

// How one worksheet is read.
struct ColumnMapping {
    using Column = std::optional<std::uint64_t>;

    AccountAssignment account_assignment;  // columns unless given
    RowJoin row_join;                      // one row per transaction unless given
    AmountMapping amount;
    Column transaction_date;
    Column posting_date;
    Column document_date;
    Column journal_number;
    Column document_number;
    Column batch_number;
    Column description;
    Column account_code;
    Column account_name;
    Column counterparty;
    Column counterparty_code;
    Column preparer;
    Column source_type;
    Column branch;
    Column cost_centre;
    Column currency;
    Column running_balance;
    Column custom_group_key;
    std::map<std::string, std::uint64_t> custom_risk_columns;
    // Each row is two postings: the account column's as the amount reads, and the counterparty
    // code column's account on the other side (a journal of debit and credit accounts, or a booking
    // with its contra account). Left out of both written forms when not set, so a mapping without
    // it keeps its bytes and fingerprint.
    bool contra_postings = false;

    bool operator==(const ColumnMapping&) const = default;
    static constexpr std::string_view json_name = "ColumnMapping";
    template <class = void>
    static auto json_fields() {
        using R = ColumnMapping;
        using C = OptionalCodec<UsizeCodec>;
        return fields(field<&R::account_assignment>("accountAssignment", defaulted),
                      field<&R::row_join>("rowJoin", defaulted), field<&R::amount>("amount"),
                      field<&R::transaction_date, C>("transactionDate"), field<&R::posting_date, C>("postingDate"),
                      field<&R::document_date, C>("documentDate"), field<&R::journal_number, C>("journalNumber"),
                      field<&R::document_number, C>("documentNumber"), field<&R::batch_number, C>("batchNumber"),
                      field<&R::description, C>("description"), field<&R::account_code, C>("accountCode"),
                      field<&R::account_name, C>("accountName"), field<&R::counterparty, C>("counterparty"),
                      field<&R::counterparty_code, C>("counterpartyCode"), field<&R::preparer, C>("preparer"),
                      field<&R::source_type, C>("sourceType"), field<&R::branch, C>("branch"),
                      field<&R::cost_centre, C>("costCentre"), field<&R::currency, C>("currency"),
                      field<&R::running_balance, C>("runningBalance"), field<&R::custom_group_key, C>("customGroupKey"),
                      field<&R::custom_risk_columns, MapCodec<std::string, UsizeCodec>>("customRiskColumns"),
                      field<&R::contra_postings>("contraPostings", defaulted | omit_empty));
    }
    QUARROW_RECORD_FORMS(ColumnMapping)
};

// ---------------------------------------------------------------------------------------------
// Import conventions and requirements

enum class SamplingUnitKind : std::uint8_t { line, journal, document, custom };
constexpr auto json_wire_names(SamplingUnitKind) {
    return std::array<std::string_view, 4>{"line", "journal", "document", "custom"};
}

enum class DateConvention : std::uint8_t { auto_safe, day_month_year, month_day_year, iso_only };
constexpr auto json_wire_names(DateConvention) {
    return std::array<std::string_view, 4>{"auto_safe", "day_month_year", "month_day_year", "iso_only"};
}

enum class OutsideRangeAction : std::uint8_t { review, structural_exclude };
constexpr auto json_wire_names(OutsideRangeAction) {
    return std::array<std::string_view, 2>{"review", "structural_exclude"};
}

// The separators of amount texts; the record does not compare them.
struct DecimalConvention {
    char32_t decimal_separator = U'.';
    std::optional<char32_t> thousands_separator;

    bool operator==(const DecimalConvention&) const = default;
    static constexpr std::string_view json_name = "DecimalConvention";
    template <class = void>
    static auto json_fields() {
        using R = DecimalConvention;
        return fields(field<&R::decimal_separator>("decimalSeparator"),
                      field<&R::thousands_separator>("thousandsSeparator"));
    }
    QUARROW_RECORD_FORMS(DecimalConvention)
};

// How dates are read and checked; the range bounds are the user's texts, held unchecked.
struct DatePolicy {
    DateConvention convention = DateConvention::auto_safe;
    std::optional<DateField> required_field;
    std::optional<std::string> expected_from;
    std::optional<std::string> expected_to;
    OutsideRangeAction outside_range_action = OutsideRangeAction::review;

    bool operator==(const DatePolicy&) const = default;
    static constexpr std::string_view json_name = "DatePolicy";
    template <class = void>
    static auto json_fields() {
        using R = DatePolicy;
        return fields(field<&R::convention>("convention"), field<&R::required_field>("requiredField"),
                      field<&R::expected_from>("expectedFrom"), field<&R::expected_to>("expectedTo"),
                      field<&R::outside_range_action>("outsideRangeAction"));
    }
    QUARROW_RECORD_FORMS(DatePolicy)
};

struct ImportConventions {
    DecimalConvention decimal;
    std::set<std::string> accepted_currency_tokens;
    DatePolicy dates;

    bool operator==(const ImportConventions&) const = default;
    static constexpr std::string_view json_name = "ImportConventions";
    template <class = void>
    static auto json_fields() {
        using R = ImportConventions;
        return fields(field<&R::decimal>("decimal"), field<&R::accepted_currency_tokens>("acceptedCurrencyTokens"),
                      field<&R::dates>("dates"));
    }
    QUARROW_RECORD_FORMS(ImportConventions)
};

struct ImportRequirements {
    SamplingUnitKind sampling_unit = SamplingUnitKind::line;
    bool require_description_or_reference = false;

    bool operator==(const ImportRequirements&) const = default;
    static constexpr std::string_view json_name = "ImportRequirements";
    template <class = void>
    static auto json_fields() {
        using R = ImportRequirements;
        return fields(field<&R::sampling_unit>("samplingUnit"),
                      field<&R::require_description_or_reference>("requireDescriptionOrReference"));
    }
    QUARROW_RECORD_FORMS(ImportRequirements)
};

// ---------------------------------------------------------------------------------------------
// Import result and accepted import. No key left out, no default, no check of their own: whether
// a stored import holds together is decided by the evidence checks of the import.

// Rows counted by classification.
struct ImportSummary {
    std::uint64_t source_rows = 0;
    std::uint64_t ready = 0;
    std::uint64_t review = 0;
    std::uint64_t blocked = 0;
    std::uint64_t structural_excluded = 0;
    std::uint64_t user_excluded = 0;

    bool operator==(const ImportSummary&) const = default;
    static constexpr std::string_view json_name = "ImportSummary";
    template <class = void>
    static auto json_fields() {
        using R = ImportSummary;
        return fields(field<&R::source_rows>("sourceRows"), field<&R::ready>("ready"), field<&R::review>("review"),
                      field<&R::blocked>("blocked"), field<&R::structural_excluded>("structuralExcluded"),
                      field<&R::user_excluded>("userExcluded"));
    }
    QUARROW_RECORD_FORMS(ImportSummary)
};

// A total or balance the sheet prints that the postings before it do not add up to, imported
// past all the same (the auditor laid the sheet out by hand): kept with the import so that the
// ledger's card and the working paper go on saying so.
struct PrintedTotalDisagreement {
    std::string account;  // the account whose postings were added; empty where they carry none
    std::string printed;  // the figure on the row, as a plain decimal
    std::string posted;   // the postings before it, added debits positive, as a plain decimal
    SourceIdentity row;   // the total or balance row
    std::string message;  // the finding as the card and the paper state it

    bool operator==(const PrintedTotalDisagreement&) const = default;
    static constexpr std::string_view json_name = "PrintedTotalDisagreement";
    template <class = void>
    static auto json_fields() {
        using R = PrintedTotalDisagreement;
        return fields(field<&R::account>("account"), field<&R::printed>("printed"), field<&R::posted>("posted"),
                      field<&R::row>("row"), field<&R::message>("message"));
    }
    QUARROW_RECORD_FORMS(PrintedTotalDisagreement)
};

// The complete evidence of one workbook import.
struct ImportResult {
    std::string import_version;
    std::string file_name;
    std::string workbook_fingerprint;
    std::string sheet_name;
    std::uint32_t header_row = 0;
    ColumnMapping mapping;
    ImportConventions conventions;
    std::vector<SourceValueSnapshot> header_values;
    std::string mapping_fingerprint;
    std::set<MappedField> mapped_fields;
    ImportRequirements requirements;
    ImportDecisionLedger decisions;
    std::vector<ImportedRow> rows;
    ImportSummary summary;
    std::map<std::string, std::uint64_t> date_distribution_by_month;  // keyed YYYY-MM
    // The sheets a ledger joined from several sheets of one workbook holds, in workbook order;
    // each row then names its own sheet. Empty (and left unwritten) for an import of one sheet.
    std::vector<std::string> joined_sheets;
    // Each joined sheet's own heading row, in the order of `joined_sheets`: the import's own
    // `header_row` is that of the joined form. Empty (and left unwritten) for one sheet, and for a
    // ledger joined before the rows were kept, so that its stored bytes and fingerprint stand.
    std::vector<std::uint32_t> joined_header_rows;
    // The printed totals the postings disagree with, in sheet order. Empty (and left unwritten)
    // where every total agrees, so that an older import's stored bytes and fingerprint stand.
    std::vector<PrintedTotalDisagreement> disagreeing_totals;

    bool operator==(const ImportResult&) const = default;
    static constexpr std::string_view json_name = "ImportResult";
    template <class = void>
    static auto json_fields() {
        using R = ImportResult;
        return fields(field<&R::import_version>("importVersion"), field<&R::file_name>("fileName"),
                      field<&R::workbook_fingerprint>("workbookFingerprint"), field<&R::sheet_name>("sheetName"),
                      field<&R::header_row>("headerRow"), field<&R::mapping>("mapping"),
                      field<&R::conventions>("conventions"), field<&R::header_values>("headerValues"),
                      field<&R::mapping_fingerprint>("mappingFingerprint"), field<&R::mapped_fields>("mappedFields"),
                      field<&R::requirements>("requirements"), field<&R::decisions>("decisions"),
                      field<&R::rows>("rows"), field<&R::summary>("summary"),
                      field<&R::date_distribution_by_month>("dateDistributionByMonth"),
                      field<&R::joined_sheets>("joinedSheets", defaulted | omit_empty),
                      field<&R::joined_header_rows>("joinedHeaderRows", defaulted | omit_empty),
                      field<&R::disagreeing_totals>("disagreeingTotals", defaulted | omit_empty));
    }
    QUARROW_RECORD_FORMS(ImportResult)
};

// An import accepted into a project or a ledger, stamped with when, by whom and the fingerprint of
// the accepted evidence.
struct AcceptedImport {
    std::string accepted_import_version;
    platform::Timestamp accepted_at;
    std::string accepted_by;
    std::string full_import_fingerprint;
    ImportResult import_result;  // "import" on the wire

    bool operator==(const AcceptedImport&) const = default;
    static constexpr std::string_view json_name = "AcceptedImport";
    template <class = void>
    static auto json_fields() {
        using R = AcceptedImport;
        return fields(field<&R::accepted_import_version>("acceptedImportVersion"), field<&R::accepted_at>("acceptedAt"),
                      field<&R::accepted_by>("acceptedBy"), field<&R::full_import_fingerprint>("fullImportFingerprint"),
                      field<&R::import_result>("import"));
    }
    QUARROW_RECORD_FORMS(AcceptedImport)
};

// ---------------------------------------------------------------------------------------------
// Fingerprint inputs: written only, into a hash (records::fingerprint_of). They point at the
// records they hash. Their own keys are snake_case; the records inside keep their camelCase.

// How the sheet was read: {"version":…,"header_row":…,"mapping":…,"conventions":…,"requirements":…}.
struct MappingFingerprintInput {
    std::string_view version;
    std::uint32_t header_row = 0;
    const ColumnMapping* mapping = nullptr;
    const ImportConventions* conventions = nullptr;
    const ImportRequirements* requirements = nullptr;

    static constexpr std::string_view json_name = "MappingFingerprintInput";
    template <class = void>
    static auto json_fields() {
        using R = MappingFingerprintInput;
        return fields(field<&R::version>("version"), field<&R::header_row>("header_row"), field<&R::mapping>("mapping"),
                      field<&R::conventions>("conventions"), field<&R::requirements>("requirements"));
    }
};

// Everything an import found: the array [version, <compact import>]. A long list of rows is
// written in stretches when the fingerprint is taken on several threads.
struct AcceptedImportFingerprintInput {
    std::string_view version;
    const ImportResult* import = nullptr;

    static constexpr bool json_array_form = true;
    static constexpr std::string_view json_name = "AcceptedImportFingerprintInput";
    template <class = void>
    static auto json_fields() {
        using R = AcceptedImportFingerprintInput;
        return fields(field<&R::version>("version"), field<&R::import>("import"));
    }
};

}  // namespace quarrow::records
