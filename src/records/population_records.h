/*
 * Holds the data of a sampling population as plain values: a recipe goes in, rows are counted down
 * through a bridge, admitted rows become lines inside units, and the result keeps those units
 * beside its checks. Members get their JSON names from a json_fields list, and a choice between
 * several shapes is a variant with a tag. Amounts are decimal texts, and nothing here does
 * arithmetic on them or checks that they parse. The fingerprint input borrows from a population
 * instead of owning data, so that population must outlive it. The interchange records stand apart
 * and are filled from a parsed value.
 */
#pragma once
// The records of a sampling population (its definition, bridge, checks, units and lines) and of
// the ledger-cleaning tool's interchange file. They reuse the import records wherever they repeat
// an import's data.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "records/fingerprint_input.h"
#include "records/import_records.h"
#include "records/record_forms.h"

namespace quarrow::records {

// ---------------------------------------------------------------------------------------------
// Population definition: the user's recipe, held as given; the population builder judges it.

enum class SourceScope : std::uint8_t { full_general_ledger, account_or_filtered_extract };
// The argument only picks the overload by its type; its value is never read. The names stand in
// enumerator order, so `account_or_filtered_extract`, whose value is 1, has its name at index 1. A
// new scope needs its name at the matching place and the array's length raised with it.
constexpr auto json_wire_names(SourceScope) {
    return std::array<std::string_view, 2>{"full_general_ledger", "account_or_filtered_extract"};
}

enum class SignScope : std::uint8_t { all, debits, credits };
// Kept in step with the enumerators: all is 0, debits 1, credits 2. Reordering one list without
// the other would give a side the wrong name, and the compiler would not object.
constexpr auto json_wire_names(SignScope) { return std::array<std::string_view, 3>{"all", "debits", "credits"}; }
// What the reader is told a side of a section is called.
inline constexpr std::string_view DEBIT_SIDE_LABEL = "Debits";
// The working paper's side figures name their sides with these same two words, so a change of
// wording here has to be weighed against figures already stored with the old one.
inline constexpr std::string_view CREDIT_SIDE_LABEL = "Credits";
// The label of the side a sign scope samples; callers pass a side, never the whole section.
constexpr std::string_view side_label(SignScope side) {
    // Tests for credits alone, so `all` would come out as "Debits" with no error. The returned
    // view points at a constant that lives as long as the program, so callers may keep it without
    // copying.
    return side == SignScope::credits ? CREDIT_SIDE_LABEL : DEBIT_SIDE_LABEL;
}
// The section's other side of a side; callers pass a side, never the whole section.
constexpr SignScope other_side_of(SignScope side) {
    // Applied twice to a side it gives that side back: debits, then credits, then debits. `all`
    // also takes the second branch and gives credits, so the whole section has to be ruled out
    // before the call.
    return side == SignScope::credits ? SignScope::debits : SignScope::credits;
}

// Carries no data: that this alternative is held is the whole message. It still needs its own
// equality, because comparing two variants compares the alternatives they hold; two values of this
// type are always equal.
struct ControlTotalUnavailable {
    bool operator==(const ControlTotalUnavailable&) const = default;
    // A template so that the body, with its deduced return type, is instantiated only when
    // something asks for the fields. The empty list is deliberate: an alternative without members
    // still has to answer the question.
    template <class = void>
    static auto json_fields() {
        return fields();
    }
};
struct ControlTotalCompare {
    std::string expected_net;  // decimal text as the user entered it
    // Null and an empty text are different values here and compare unequal, so code that asks
    // whether an explanation was given must decide how it treats an empty one.
    std::optional<std::string> difference_explanation;
    bool operator==(const ControlTotalCompare&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = ControlTotalCompare;
        return fields(field<&R::expected_net>("expectedNet"),
                      field<&R::difference_explanation>("differenceExplanation"));
    }
};

// The inherited constructors let either alternative be assigned or passed directly, without naming
// the variant. A default-built input holds the first alternative, so leaving the control total
// unset means "unavailable"; putting another alternative first would change that default.
struct ControlTotalInput : std::variant<ControlTotalUnavailable, ControlTotalCompare> {
    using variant_type = std::variant<ControlTotalUnavailable, ControlTotalCompare>;
    using variant_type::variant_type;
    static constexpr std::string_view json_name = "ControlTotalInput";
    static constexpr std::string_view json_tag = "availability";
    // One entry for each alternative, in the variant's own order. Adding or moving an alternative
    // means doing the same here, or a name would belong to the wrong shape.
    static constexpr VariantName json_variants[] = {{"unavailable", "Unavailable"}, {"compare", "Compare"}};
    QUARROW_RECORD_FORMS(ControlTotalInput)
};

// A default-built definition asks for single lines from the full ledger, on both signs, in every
// account, with no balance check and no control total. Equality is member by member, so the same
// account codes in another order make a different definition: {"100", "200"} does not equal
// {"200", "100"}.
struct PopulationDefinition {
    SamplingUnitKind sampling_unit = SamplingUnitKind::line;
    SourceScope source_scope = SourceScope::full_general_ledger;
    bool request_full_gl_balance_check = false;
    ControlTotalInput control_total;
    std::vector<std::string> account_codes;  // order and repeats kept; empty keeps every account
    SignScope sign_scope = SignScope::all;

    bool operator==(const PopulationDefinition&) const = default;
    static constexpr std::string_view json_name = "PopulationDefinition";
    template <class = void>
    static auto json_fields() {
        using R = PopulationDefinition;
        // An empty account list is left out of both forms; fingerprints depend on it.
        return fields(field<&R::sampling_unit>("samplingUnit"), field<&R::source_scope>("sourceScope"),
                      field<&R::request_full_gl_balance_check>("requestFullGlBalanceCheck"),
                      field<&R::control_total>("controlTotal"),
                      field<&R::account_codes>("accountCodes", defaulted | omit_empty),
                      field<&R::sign_scope>("signScope", defaulted));
    }
    QUARROW_RECORD_FORMS(PopulationDefinition)
};

// ---------------------------------------------------------------------------------------------
// Bridge, metrics and status records

// Counts and money totals of one slice of imported rows; sums are decimal texts.
struct PopulationMetrics {
    // Counts are unsigned, so subtracting a larger from a smaller wraps to a huge number instead
    // of going negative: 3 less 5 is not -2. Compare before taking a difference of two slices.
    std::uint64_t row_count = 0;
    // The totals start at "0" so that a slice without rows still holds a readable amount. Equality
    // compares the characters and not the value: "0" and "0.00" are unequal, so both sides of a
    // comparison must be written in the same decimal form.
    std::string debit_total = "0";
    std::string credit_total = "0";
    std::string net_movement = "0";
    std::string absolute_monetary_value = "0";
    std::uint64_t negative_count = 0;
    std::uint64_t zero_count = 0;
    std::uint64_t positive_count = 0;
    std::uint64_t warning_rows = 0;
    std::uint64_t duplicate_row_count = 0;
    std::uint64_t duplicate_reference_row_count = 0;
    // An ordered map makes the sequence of accounts independent of the order in which rows were
    // met. The order is that of text, not of numbers: account "1000" comes before "200".
    std::map<std::string, std::uint64_t> counts_by_account;
    std::map<std::string, std::uint64_t> counts_by_month;

    bool operator==(const PopulationMetrics&) const = default;
    static constexpr std::string_view json_name = "PopulationMetrics";
    // The list is kept by hand, apart from the members. A member added to the struct but not
    // listed here would take part in equality yet have no JSON name, so two records could differ
    // while their JSON looked the same.
    template <class = void>
    static auto json_fields() {
        using R = PopulationMetrics;
        return fields(field<&R::row_count>("rowCount"), field<&R::debit_total>("debitTotal"),
                      field<&R::credit_total>("creditTotal"), field<&R::net_movement>("netMovement"),
                      field<&R::absolute_monetary_value>("absoluteMonetaryValue"),
                      field<&R::negative_count>("negativeCount"), field<&R::zero_count>("zeroCount"),
                      field<&R::positive_count>("positiveCount"), field<&R::warning_rows>("warningRows"),
                      field<&R::duplicate_row_count>("duplicateRowCount"),
                      field<&R::duplicate_reference_row_count>("duplicateReferenceRowCount"),
                      field<&R::counts_by_account>("countsByAccount"), field<&R::counts_by_month>("countsByMonth"));
    }
    QUARROW_RECORD_FORMS(PopulationMetrics)
};

// From every source row of the import down to the rows admitted to the units.
struct PopulationBridge {
    // All seven steps share one shape, so the same counts and totals can be set side by side at
    // each step. A step that removed nothing keeps its zero metrics and is still present, rather
    // than being absent or null.
    PopulationMetrics source_rows;
    PopulationMetrics structural_exclusions;
    PopulationMetrics user_exclusions;
    PopulationMetrics blocked_rows_not_admitted;
    PopulationMetrics opposite_sign_units;
    PopulationMetrics out_of_scope_accounts;
    PopulationMetrics eligible_rows;

    bool operator==(const PopulationBridge&) const = default;
    static constexpr std::string_view json_name = "PopulationBridge";
    template <class = void>
    static auto json_fields() {
        using R = PopulationBridge;
        return fields(field<&R::source_rows>("sourceRows"), field<&R::structural_exclusions>("structuralExclusions"),
                      field<&R::user_exclusions>("userExclusions"),
                      field<&R::blocked_rows_not_admitted>("blockedRowsNotAdmitted"),
                      field<&R::opposite_sign_units>("oppositeSignUnits"),
                      field<&R::out_of_scope_accounts>("outOfScopeAccounts"), field<&R::eligible_rows>("eligibleRows"));
    }
    QUARROW_RECORD_FORMS(PopulationBridge)
};

// Has the same empty shape as the alternative after it. Only the status tag tells them apart in
// JSON, which is why the reason for having no result is a type of its own and not a missing value.
struct BalanceCheckNotRequested {
    bool operator==(const BalanceCheckNotRequested&) const = default;
    template <class = void>
    static auto json_fields() {
        return fields();
    }
};
struct BalanceCheckNotApplicableToAccountExtract {
    bool operator==(const BalanceCheckNotApplicableToAccountExtract&) const = default;
    template <class = void>
    static auto json_fields() {
        return fields();
    }
};
// Both totals are kept even though the outcome is already known, so a reader can see the figures
// behind it. There is no difference member, unlike the unbalanced case.
struct BalanceCheckBalanced {
    std::string debit_total;
    std::string credit_total;
    bool operator==(const BalanceCheckBalanced&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = BalanceCheckBalanced;
        return fields(field<&R::debit_total>("debitTotal"), field<&R::credit_total>("creditTotal"));
    }
};
// The difference is stored next to the two totals and not worked out on demand. Code that builds
// this value must supply all three texts consistently, since the record does not relate them.
struct BalanceCheckUnbalanced {
    std::string debit_total;
    std::string credit_total;
    std::string difference;
    bool operator==(const BalanceCheckUnbalanced&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = BalanceCheckUnbalanced;
        return fields(field<&R::debit_total>("debitTotal"), field<&R::credit_total>("creditTotal"),
                      field<&R::difference>("difference"));
    }
};

// Exactly one outcome is held at a time, so totals cannot be read from a check that produced none.
// A default-built status is "not requested", the first alternative. Code that visits the variant
// should handle all four cases; std::visit refuses to compile when one has no handler.
struct BalanceCheckStatus : std::variant<BalanceCheckNotRequested, BalanceCheckNotApplicableToAccountExtract,
                                         BalanceCheckBalanced, BalanceCheckUnbalanced> {
    using variant_type = std::variant<BalanceCheckNotRequested, BalanceCheckNotApplicableToAccountExtract,
                                      BalanceCheckBalanced, BalanceCheckUnbalanced>;
    using variant_type::variant_type;
    static constexpr std::string_view json_name = "BalanceCheckStatus";
    static constexpr std::string_view json_tag = "status";
    static constexpr VariantName json_variants[] = {
        {"not_requested", "NotRequested"},
        {"not_applicable_to_account_extract", "NotApplicableToAccountExtract"},
        {"balanced", "Balanced"},
        {"unbalanced", "Unbalanced"}};
    QUARROW_RECORD_FORMS(BalanceCheckStatus)
};

// The first alternative of the status and so its default: a result whose control total was never
// set reads as having none available, which does not block finalising.
struct ControlTotalNoneAvailable {
    bool operator==(const ControlTotalNoneAvailable&) const = default;
    template <class = void>
    static auto json_fields() {
        return fields();
    }
};
// Keeps a difference text although it is the reconciled case, and has the same three members as
// the unresolved one. The members alone therefore cannot say which outcome was reached; the tag
// must travel with them.
struct ControlTotalReconciled {
    std::string expected_net;
    std::string actual_net;
    std::string difference;
    bool operator==(const ControlTotalReconciled&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = ControlTotalReconciled;
        return fields(field<&R::expected_net>("expectedNet"), field<&R::actual_net>("actualNet"),
                      field<&R::difference>("difference"));
    }
};
// The explanation is a plain string here, while the user's input holds it as optional. Whoever
// builds this outcome must already have a text in hand. The type itself does not stop that text
// from being empty.
struct ControlTotalDifferenceExplained {
    std::string expected_net;
    std::string actual_net;
    std::string difference;
    std::string explanation;
    bool operator==(const ControlTotalDifferenceExplained&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = ControlTotalDifferenceExplained;
        return fields(field<&R::expected_net>("expectedNet"), field<&R::actual_net>("actualNet"),
                      field<&R::difference>("difference"), field<&R::explanation>("explanation"));
    }
};
// The one outcome that blocks_finalisation looks for. Choosing this type instead of the explained
// one is what holds a project back, so the choice matters more than any text inside it.
struct ControlTotalDifferenceUnresolved {
    std::string expected_net;
    std::string actual_net;
    std::string difference;
    bool operator==(const ControlTotalDifferenceUnresolved&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = ControlTotalDifferenceUnresolved;
        return fields(field<&R::expected_net>("expectedNet"), field<&R::actual_net>("actualNet"),
                      field<&R::difference>("difference"));
    }
};

// The blocking test asks which alternative is held and never reads the amounts. An explained
// difference of "10.00" gives false, while an unresolved one gives true whatever its difference
// text says. A new alternative would not block until that test names it.
struct ControlTotalStatus : std::variant<ControlTotalNoneAvailable, ControlTotalReconciled,
                                         ControlTotalDifferenceExplained, ControlTotalDifferenceUnresolved> {
    using variant_type = std::variant<ControlTotalNoneAvailable, ControlTotalReconciled,
                                      ControlTotalDifferenceExplained, ControlTotalDifferenceUnresolved>;
    using variant_type::variant_type;
    static constexpr std::string_view json_name = "ControlTotalStatus";
    static constexpr std::string_view json_tag = "status";
    static constexpr VariantName json_variants[] = {{"no_control_total_available", "NoControlTotalAvailable"},
                                                    {"reconciled", "Reconciled"},
                                                    {"difference_explained", "DifferenceExplained"},
                                                    {"difference_unresolved", "DifferenceUnresolved"}};
    QUARROW_RECORD_FORMS(ControlTotalStatus)

    // Only an unexplained difference stands in the way of finalising without a policy override.
    bool blocks_finalisation() const { return std::holds_alternative<ControlTotalDifferenceUnresolved>(*this); }
};

// ---------------------------------------------------------------------------------------------
// Population result, units and lines

struct SamplingUnitMetrics {
    // The metrics are stored with the unit and not recomputed from its lines. Changing a unit's
    // lines leaves these figures as they were, so both must be updated together.
    std::uint64_t underlying_line_count = 0;
    std::string gross_debits = "0";
    std::string gross_credits = "0";
    std::string net_amount = "0";
    std::string absolute_exposure = "0";
    // A set, so an account touched by several lines is held once: lines on "200", "100" and "200"
    // leave {"100", "200"}. Its size is a number of accounts and can be smaller than the line
    // count.
    std::set<std::string> accounts_affected;
    // Both dates start as null and are held as text. Null is a value of its own, so code that
    // sorts or compares units by date has to handle it before reading the text.
    std::optional<std::string> earliest_date;
    std::optional<std::string> latest_date;

    bool operator==(const SamplingUnitMetrics&) const = default;
    static constexpr std::string_view json_name = "SamplingUnitMetrics";
    template <class = void>
    static auto json_fields() {
        using R = SamplingUnitMetrics;
        return fields(field<&R::underlying_line_count>("underlyingLineCount"), field<&R::gross_debits>("grossDebits"),
                      field<&R::gross_credits>("grossCredits"), field<&R::net_amount>("netAmount"),
                      field<&R::absolute_exposure>("absoluteExposure"),
                      field<&R::accounts_affected>("accountsAffected"), field<&R::earliest_date>("earliestDate"),
                      field<&R::latest_date>("latestDate"));
    }
    QUARROW_RECORD_FORMS(SamplingUnitMetrics)
};

// An admitted source row: the imported row without its mapped cells, written with the same field
// forms.
struct PopulationLine {
    SourceIdentity identity;
    NormalizedFields normalized;
    std::vector<ImportIssue> issues;
    // The two decisions are separate optionals, so neither, one or both can be present. Read each
    // on its own; the presence of one says nothing about the other.
    std::optional<RowDecision> user_exclusion_decision;
    std::optional<RowDecision> structural_inclusion_override;
    // Starts as ready, so a line built without setting this passes for a ready one. Code that
    // copies a line from an imported row must carry the row's own classification across.
    RowClassification classification = RowClassification::ready;

    bool operator==(const PopulationLine&) const = default;
    static constexpr std::string_view json_name = "PopulationLine";
    template <class = void>
    static auto json_fields() {
        using R = PopulationLine;
        return fields(field<&R::identity>("identity"), field<&R::normalized>("normalized"), field<&R::issues>("issues"),
                      field<&R::user_exclusion_decision>("userExclusionDecision"),
                      field<&R::structural_inclusion_override>("structuralInclusionOverride"),
                      field<&R::classification>("classification"));
    }
    QUARROW_RECORD_FORMS(PopulationLine)
};

// Owns its lines by value: copying a unit copies every line with its issues and texts. Pass units
// by reference or move them when a population is large.
struct PopulationUnit {
    std::string unit_id;
    std::string group_key;
    std::vector<PopulationLine> underlying_lines;
    SamplingUnitMetrics metrics;

    bool operator==(const PopulationUnit&) const = default;
    static constexpr std::string_view json_name = "PopulationUnit";
    template <class = void>
    static auto json_fields() {
        using R = PopulationUnit;
        return fields(field<&R::unit_id>("unitId"), field<&R::group_key>("groupKey"),
                      field<&R::underlying_lines>("underlyingLines"), field<&R::metrics>("metrics"));
    }
    QUARROW_RECORD_FORMS(PopulationUnit)
};

// The frozen sampling population of one project.
struct PopulationResult {
    std::string population_version;
    std::string import_version;
    // The one member left out of the fingerprint's own input, since a digest cannot cover itself.
    // Nothing here refreshes it: after a change to any other member the stored text no longer
    // matches until it is computed again.
    std::string population_fingerprint;
    std::string source_workbook_fingerprint;
    std::string sheet_name;
    std::uint32_t header_row = 0;
    std::string mapping_fingerprint;
    std::set<MappedField> mapped_fields;
    ImportDecisionLedger decisions;
    SamplingUnitKind sampling_unit = SamplingUnitKind::line;
    PopulationBridge bridge;
    BalanceCheckStatus balance_check;
    ControlTotalStatus control_total;
    std::vector<PopulationUnit> units;

    // Compares the fingerprint and all the units as well, so its cost grows with the population.
    // Two results with equal contents but different fingerprint texts are unequal.
    bool operator==(const PopulationResult&) const = default;
    static constexpr std::string_view json_name = "PopulationResult";
    template <class = void>
    static auto json_fields() {
        using R = PopulationResult;
        return fields(field<&R::population_version>("populationVersion"), field<&R::import_version>("importVersion"),
                      field<&R::population_fingerprint>("populationFingerprint"),
                      field<&R::source_workbook_fingerprint>("sourceWorkbookFingerprint"),
                      field<&R::sheet_name>("sheetName"), field<&R::header_row>("headerRow"),
                      field<&R::mapping_fingerprint>("mappingFingerprint"), field<&R::mapped_fields>("mappedFields"),
                      field<&R::decisions>("decisions"), field<&R::sampling_unit>("samplingUnit"),
                      field<&R::bridge>("bridge"), field<&R::balance_check>("balanceCheck"),
                      field<&R::control_total>("controlTotal"), field<&R::units>("units"));
    }
    QUARROW_RECORD_FORMS(PopulationResult)
};

// What the population fingerprint digests: the population's thirteen members other than its
// fingerprint, under snake_case outer keys (the records inside keep their own camelCase members).
// It points into the population rather than copying it. A builder makes the units while they are
// hashed (`units.prepare`); a stored population's units are read as they stand.
struct PopulationFingerprintInput {
    // The text members are views into the population's strings. Destroying the population or
    // assigning to one of those strings leaves the view dangling, so build this input just before
    // hashing and drop it afterwards.
    std::string_view population_version;
    std::string_view import_version;
    std::string_view source_workbook_fingerprint;
    std::string_view sheet_name;
    std::uint32_t header_row = 0;
    std::string_view mapping_fingerprint;
    // The larger members are held by pointer and start as null. Code that fills this input by hand
    // instead of through `of` must set all five pointers before it is hashed.
    const std::set<MappedField>* mapped_fields = nullptr;
    const ImportDecisionLedger* decisions = nullptr;
    SamplingUnitKind sampling_unit = SamplingUnitKind::line;
    const PopulationBridge* bridge = nullptr;
    const BalanceCheckStatus* balance_check = nullptr;
    const ControlTotalStatus* control_total = nullptr;
    Prepared<PopulationUnit> units;

    static constexpr std::string_view json_name = "PopulationFingerprintInput";
    template <class = void>
    static auto json_fields() {
        using R = PopulationFingerprintInput;
        // A new member of the population that ought to be covered by the fingerprint must be added
        // to this list, to the members above and to `of`. If it is missing here, two populations
        // differing only in that member would get the same fingerprint.
        return fields(field<&R::population_version>("population_version"), field<&R::import_version>("import_version"),
                      field<&R::source_workbook_fingerprint>("source_workbook_fingerprint"),
                      field<&R::sheet_name>("sheet_name"), field<&R::header_row>("header_row"),
                      field<&R::mapping_fingerprint>("mapping_fingerprint"), field<&R::mapped_fields>("mapped_fields"),
                      field<&R::decisions>("decisions"), field<&R::sampling_unit>("sampling_unit"),
                      field<&R::bridge>("bridge"), field<&R::balance_check>("balance_check"),
                      field<&R::control_total>("control_total"), field<&R::units>("units"));
    }

    // The input of a population as it stands, its units included.
    static PopulationFingerprintInput of(const PopulationResult& p) {
        // The values are matched to members by position. The first four are all text views, so
        // swapping two of them would compile and quietly change the digest. The header row and the
        // sampling unit are copied now, while the pointers follow later changes to the population.
        // The argument must outlive the result, so do not pass a temporary and keep what comes
        // back. The final null means there is no preparing step for the units.
        return PopulationFingerprintInput{p.population_version,
                                          p.import_version,
                                          p.source_workbook_fingerprint,
                                          p.sheet_name,
                                          p.header_row,
                                          p.mapping_fingerprint,
                                          &p.mapped_fields,
                                          &p.decisions,
                                          p.sampling_unit,
                                          &p.bridge,
                                          &p.balance_check,
                                          &p.control_total,
                                          Prepared<PopulationUnit>{p.units, nullptr}};
    }
};

// The money moved on one account of an import, shown before a population is scoped to accounts.
// The four totals are canonical decimal texts.
struct AccountSummary {
    // The code identifies the account and is always present as a member, while the name may be
    // null. Display code needs a fallback for that case.
    std::string account_code;
    std::optional<std::string> account_name;
    std::uint64_t row_count = 0;
    std::string debit_total = "0";
    std::string credit_total = "0";
    std::string net_movement = "0";
    std::string absolute_monetary_value = "0";
    // The account's rows that could not be read; an amount among what failed is in no figure above.
    std::uint64_t blocked_rows = 0;

    bool operator==(const AccountSummary&) const = default;
    static constexpr std::string_view json_name = "AccountSummary";
    template <class = void>
    static auto json_fields() {
        using R = AccountSummary;
        return fields(field<&R::account_code>("accountCode"), field<&R::account_name>("accountName"),
                      field<&R::row_count>("rowCount"), field<&R::debit_total>("debitTotal"),
                      field<&R::credit_total>("creditTotal"), field<&R::net_movement>("netMovement"),
                      field<&R::absolute_monetary_value>("absoluteMonetaryValue"),
                      field<&R::blocked_rows>("blockedRows", defaulted));
    }
    // Declares a compact writer alone, unlike the population records above, which take the full
    // set of forms. A caller that needs to read a summary back would need another form declared
    // here first.
    QUARROW_RECORD_COMPACT_WRITER(AccountSummary)
};

// ---------------------------------------------------------------------------------------------
// Ledger interchange file: read from a parsed value only; the summary and the postings are also
// written compact when an assembled ledger is confirmed. Nothing here compares one record with
// another.

struct LedgerImportSummary {
    std::string interchange_version;
    std::uint64_t accounts = 0;
    std::uint64_t transactions = 0;
    std::optional<std::string> period_from;
    std::optional<std::string> period_to;
    // Unlike the population totals, these two start as empty text and not "0". A summary that has
    // not been filled therefore holds no usable amount, and must not be added up or shown as zero.
    std::string debit_total;
    std::string credit_total;
    // Starts as false, as does the completeness flag below, so an unfilled summary claims neither
    // a balanced ledger nor a complete reconciliation.
    bool balanced = false;
    std::uint64_t zero_amount_transactions = 0;
    std::uint64_t accounts_reconciled = 0;
    std::uint64_t accounts_diverged = 0;
    std::uint64_t accounts_without_running_balance = 0;
    bool reconciliation_complete = false;
    std::map<std::string, std::uint64_t> discarded;  // rows set aside, by reason
    // Held separately from the map and not derived from it. With {"a": 3, "b": 1} in the map,
    // whoever fills the record must set 4 here.
    std::uint64_t discarded_total = 0;
    std::uint64_t blocked = 0;
    std::uint64_t synthesised_account_codes = 0;

    bool operator==(const LedgerImportSummary&) const = default;
    static constexpr std::string_view json_name = "LedgerImportSummary";
    template <class = void>
    static auto json_fields() {
        using R = LedgerImportSummary;
        return fields(field<&R::interchange_version>("interchangeVersion"), field<&R::accounts>("accounts"),
                      field<&R::transactions>("transactions"), field<&R::period_from>("periodFrom"),
                      field<&R::period_to>("periodTo"), field<&R::debit_total>("debitTotal"),
                      field<&R::credit_total>("creditTotal"), field<&R::balanced>("balanced"),
                      field<&R::zero_amount_transactions>("zeroAmountTransactions"),
                      field<&R::accounts_reconciled>("accountsReconciled"),
                      field<&R::accounts_diverged>("accountsDiverged"),
                      field<&R::accounts_without_running_balance>("accountsWithoutRunningBalance"),
                      field<&R::reconciliation_complete>("reconciliationComplete"), field<&R::discarded>("discarded"),
                      field<&R::discarded_total>("discardedTotal"), field<&R::blocked>("blocked"),
                      field<&R::synthesised_account_codes>("synthesisedAccountCodes"));
    }
    QUARROW_RECORD_COMPACT_WRITER(LedgerImportSummary)
    QUARROW_RECORD_VALUE_READER(LedgerImportSummary)
};

// One posting.
struct GeneralLedgerRecord {
    std::string account_code;
    std::string account_name;
    bool account_code_synthesised = false;
    std::optional<std::string> date;
    std::optional<std::string> reference;
    std::optional<std::string> description;
    std::optional<std::string> source_type;
    std::string signed_amount;  // decimal text: positive a debit, negative a credit
    // The shown debit and credit are optional and may both be null, so the signed amount is the
    // one to compute with. A signed amount of "-40.00" is a credit of 40.00, whichever shown texts
    // are present.
    std::optional<std::string> debit_as_shown;
    std::optional<std::string> credit_as_shown;
    SourceIdentity source_row_identity;

    bool operator==(const GeneralLedgerRecord&) const = default;
    static constexpr std::string_view json_name = "GeneralLedgerRecord";
    template <class = void>
    static auto json_fields() {
        using R = GeneralLedgerRecord;
        return fields(field<&R::account_code>("accountCode"), field<&R::account_name>("accountName"),
                      field<&R::account_code_synthesised>("accountCodeSynthesised"), field<&R::date>("date"),
                      field<&R::reference>("reference"), field<&R::description>("description"),
                      field<&R::source_type>("sourceType"), field<&R::signed_amount>("signedAmount"),
                      field<&R::debit_as_shown>("debitAsShown"), field<&R::credit_as_shown>("creditAsShown"),
                      field<&R::source_row_identity>("sourceRowIdentity"));
    }
    QUARROW_RECORD_COMPACT_WRITER(GeneralLedgerRecord)
    QUARROW_RECORD_VALUE_READER(GeneralLedgerRecord)
};

// The whole file as the cleaning tool exports it; its version is checked by the file's reader
// before this record is read.
struct InterchangeFile {
    // Repeated inside the summary as its interchange version. The two are separate members and
    // this record does not compare them.
    std::string version;
    std::vector<GeneralLedgerRecord> records;
    LedgerImportSummary summary;

    bool operator==(const InterchangeFile&) const = default;
    static constexpr std::string_view json_name = "InterchangeFile";
    template <class = void>
    static auto json_fields() {
        using R = InterchangeFile;
        return fields(field<&R::version>("version"), field<&R::records>("records"), field<&R::summary>("summary"));
    }
    // Only a reader from a parsed value is declared, so the whole file is parsed into memory
    // before the postings are built. The result owns its postings and summary.
    QUARROW_RECORD_VALUE_READER(InterchangeFile)
};

}  // namespace quarrow::records
