/*
 * Turns the classified rows of an import into a sampling population: it splits the rows into
 * admitted and set-aside lists, totals each list for a bridge, groups the admitted rows into units
 * and hashes the result into a fingerprint. build_population drives these steps, and
 * validate_integrity later recomputes the fingerprint and checks the stored units against the
 * bridge. Both hash text from the same two writers, so a change to either writer changes both
 * sides together. Between the steps, rows travel as pointers and keys as views into the import's
 * own rows, so the import must stay alive and unmoved until the work ends. Failures are returned
 * as values, and where work is spread over threads the first one in list or key order is reported.
 */
#include "import/population.h"

#include <algorithm>
#include <functional>
#include <future>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "import/import_run.h"
#include "platform/decimal_sum.h"
#include "platform/hashing.h"
#include "platform/json/json_write.h"
#include "platform/sha256.h"
#include "platform/unicode.h"
#include "platform/work_in_stretches.h"
#include "records/record_forms.h"

namespace quarrow::import {

using records::ImportedRow;
using records::PopulationMetrics;
using records::RowClassification;

namespace {

// Sets the kind and text only. A caller whose message also needs a row number or a unit fills that
// in on the returned value.
PopulationError error_of(PopulationError::Kind kind, std::string text = {}) {
    PopulationError e;
    e.kind = kind;
    e.text = std::move(text);
    return e;
}

PopulationError amount_overflow() { return error_of(PopulationError::Kind::AmountOverflow); }

// The capitalised name is for messages; unit_wire_name gives the form that goes into hashes. The
// return after the switch is reached only by a value outside the four enumerators.
std::string_view unit_variant_name(records::SamplingUnitKind unit) {
    switch (unit) {
        case records::SamplingUnitKind::line:
            return "Line";
        case records::SamplingUnitKind::journal:
            return "Journal";
        case records::SamplingUnitKind::document:
            return "Document";
        case records::SamplingUnitKind::custom:
            return "Custom";
    }
    return "Line";
}

// The enumerator's numeric value is the index, so the table of wire names has to stay in
// enumerator order. The name is hashed into unit ids and the population fingerprint, so renaming
// an entry changes both.
std::string_view unit_wire_name(records::SamplingUnitKind unit) {
    return json_wire_names(unit)[static_cast<std::size_t>(unit)];
}

std::string_view classification_variant_name(RowClassification c) {
    switch (c) {
        case RowClassification::ready:
            return "Ready";
        case RowClassification::review:
            return "Review";
        case RowClassification::blocked:
            return "Blocked";
        case RowClassification::structural_excluded:
            return "StructuralExcluded";
        case RowClassification::user_excluded:
            return "UserExcluded";
    }
    return "Ready";
}

// The canonical text of an exact total, or `AmountOverflow` when the decimal type cannot hold it.
std::expected<std::string, PopulationError> total_text(const platform::DecimalSum& sum) {
    auto value = sum.value();
    if (!value) return std::unexpected(amount_overflow());
    // Equal totals must give equal texts: control_total_status recognises a zero difference by
    // comparing this text with "0".
    return platform::canonical_decimal(*value);
}

// Computes a minus b and keeps the sign: 100 against 130 gives minus 30.
std::expected<std::string, PopulationError> difference_text(const platform::Decimal& a, const platform::Decimal& b) {
    platform::DecimalSum d;
    d.add(a);
    d.subtract(b);
    return total_text(d);
}

// The four money totals and the sign counts of a list of rows; the maps and issue counts are kept
// only for the bridge, not for each unit.
struct MoneyTotals {
    // The net sums the signed amounts, which follow the import's sign convention, so it need not
    // equal the debit total minus the credit total.
    platform::DecimalSum debit, credit, net, absolute;
    // The sign is that of the signed amount. A row with a readable amount adds one to exactly one
    // of these counts, and a row without an amount adds to none.
    std::uint64_t negative = 0, zero = 0, positive = 0;
};

// All four texts are parsed before any is added, so an unreadable one leaves the totals as they
// were. The position in the array ties text to total: 0 is debit, 1 credit, 2 signed and 3
// absolute.
std::expected<void, PopulationError> add_amount(MoneyTotals& totals, const records::NormalizedAmount& amount) {
    const std::string_view texts[] = {amount.debit, amount.credit, amount.signed_amount, amount.absolute};
    platform::Decimal values[4];
    for (std::size_t i = 0; i < 4; ++i) {
        auto v = parse_decimal_text(texts[i]);
        if (!v) return std::unexpected(v.error());
        values[i] = *v;
    }
    totals.debit.add(values[0]);
    totals.credit.add(values[1]);
    totals.net.add(values[2]);
    totals.absolute.add(values[3]);
    if (values[2].is_zero())
        ++totals.zero;
    else if (values[2].is_negative())
        ++totals.negative;
    else
        ++totals.positive;
    return {};
}

// The four totals as canonical texts, or `AmountOverflow`.
std::expected<void, PopulationError> write_totals(const MoneyTotals& totals, std::string& debit, std::string& credit,
                                                  std::string& net, std::string& absolute) {
    // The outputs are filled one after another, so an overflow in a later total leaves earlier
    // ones already written. Both callers drop the whole record in that case.
    const std::pair<const platform::DecimalSum*, std::string*> sums[] = {
        {&totals.debit, &debit}, {&totals.credit, &credit}, {&totals.net, &net}, {&totals.absolute, &absolute}};
    for (auto [sum, out] : sums) {
        auto text = total_text(*sum);
        if (!text) return std::unexpected(text.error());
        *out = std::move(*text);
    }
    return {};
}

// The view points into the row or at a literal, so it must not outlive the row. A code that is
// present but empty still wins over the name.
std::string_view account_label(const ImportedRow& row) {
    if (row.normalized.account_code) return *row.normalized.account_code;
    if (row.normalized.account_name) return *row.normalized.account_name;
    return "(unmapped)";
}

// The year and month of the row's first date, taking transaction, posting and document in turn.
std::string_view month_label(const ImportedRow& row) {
    // Only the first date in the map is looked at. If that one is too short, the row is undated
    // even when a later role holds a full date.
    const auto& dates = row.normalized.dates;
    if (dates.empty()) return "(undated)";
    // Seven characters, not bytes: a damaged non-ASCII date must not be cut inside a character.
    const std::string_view month = platform::utf8_prefix(dates.begin()->second, 7);  // the map runs in that order
    // "2024-03-15" yields "2024-03", while "2024" has only four characters and falls under
    // "(undated)".
    if (platform::count_scalars(month) < 7) return "(undated)";
    return month;
}

// Answers yes or no however often the code occurs on the row, so the tallies built on it count
// rows and not issues.
bool has_issue(const ImportedRow& row, records::ImportIssueCode code) {
    return std::any_of(row.issues.begin(), row.issues.end(), [&](const auto& i) { return i.code == code; });
}

// Copies the viewed labels into owned strings, so the result no longer depends on the rows. The
// ordered map also removes the hash table's arbitrary order, which would otherwise reach the
// fingerprint through the bridge.
std::map<std::string, std::uint64_t> sorted_counts(const std::unordered_map<std::string_view, std::uint64_t>& counts) {
    std::map<std::string, std::uint64_t> out;
    for (const auto& [k, n] : counts) out.emplace(std::string(k), n);
    return out;
}

// An absent text, an empty one and one of white space alone are all blank.
bool is_blank(const std::optional<std::string>& text) { return !text || platform::trim_white_space(*text).empty(); }

// Equal after trimming, of equal length, with ASCII letters compared without case.
struct AsciiFoldHash {
    // Each byte is folded to lower case before it is mixed in, because keys that AsciiFoldEqual
    // calls equal must have equal hashes: "ab1" and "AB1" give one value.
    std::size_t operator()(std::string_view s) const noexcept {
        std::size_t h = 1469598103934665603ull;
        for (char c : s) h = (h ^ static_cast<unsigned char>(platform::ascii_lower(c))) * 1099511628211ull;
        return h;
    }
};
// The sizes are compared first because the three-iterator std::equal reads as many characters from
// b as a holds. Neither struct trims; build_population trims codes both when it fills the set and
// when it looks one up.
struct AsciiFoldEqual {
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return platform::ascii_lower(x) == platform::ascii_lower(y);
               });
    }
};

// Returns the row's own field by reference, since group_rows keeps a view of the text after this
// call and a copy would leave that view dangling. Line units have no such field; group_rows takes
// the row's identity for them instead of calling this.
const std::optional<std::string>& unit_key(const ImportedRow& row, records::SamplingUnitKind unit) {
    switch (unit) {
        case records::SamplingUnitKind::journal:
            return row.normalized.journal_number;
        case records::SamplingUnitKind::document:
            return row.normalized.document_number;
        case records::SamplingUnitKind::custom:
            return row.normalized.custom_group_key;
        case records::SamplingUnitKind::line:
            break;
    }
    // Static because the function returns a reference, which a local object would not outlive.
    static const std::optional<std::string> none;
    return none;
}

// The values are given by position, so their order must match the member order of PopulationLine.
// The classification goes along because validate_integrity checks it again on the stored line.
records::PopulationLine line_of(const ImportedRow& row) {
    return records::PopulationLine{
        row.identity,      row.normalized, row.issues, row.user_exclusion_decision, row.structural_inclusion_override,
        row.classification};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Errors

std::string PopulationError::message() const {
    using K = Kind;
    // Each kind reads only its own details: MissingUnitKey uses row_number,
    // SignSplitNeedsLineUnits uses unit, and others use text or nothing. Code that raises a kind
    // has to fill the member its message reads.
    switch (kind) {
        case K::SamplingUnitDiffers:
            return "The sampling unit differs from import preflight; re-run preflight so missing identifiers are "
                   "blocked explicitly.";
        case K::UnsupportedImportVersion:
            return "Import preflight version '" + text + "' is unsupported; expected '" +
                   std::string(IMPORT_PREFLIGHT_VERSION) + "'.";
        case K::MissingUnitKey:
            return "Eligible source row " + std::to_string(row_number) + " has no key for the selected sampling unit.";
        case K::InvalidDecimal:
            return "Normalized decimal '" + text + "' is invalid.";
        case K::FingerprintFailed:
            return "Cannot fingerprint population: " + text;
        case K::NoRowsForAccountCodes:
            return "No eligible rows carry the account code(s) " + text +
                   ". Check the codes against the accounts this ledger actually contains; an empty population "
                   "would otherwise read as a clean result.";
        case K::NoMovementOnSide:
            return "No eligible row carries a movement on the " + text +
                   " side for these accounts. An empty population would sample nothing and read as a clean "
                   "result.";
        case K::SignSplitNeedsLineUnits:
            return "Debits and credits can only be sampled separately when the sampling unit is a general-ledger "
                   "line. This population groups by " +
                   std::string(unit_variant_name(unit)) +
                   ", and splitting a group by sign would put half of it in each population \xE2\x80\x94 which is "
                   "not what either paper tests. Choose line-level units, or sample both sides together.";
        case K::AmountOverflow:
            return "The population's amounts add up beyond the supported decimal range.";
    }
    return {};
}

std::string PopulationIntegrityError::message() const {
    using K = Kind;
    // The member named found holds something different by kind: the version met, the id of the
    // empty unit, or the identity of the repeated row.
    switch (kind) {
        case K::UnsupportedVersion:
            return "Unsupported " + version_kind + " '" + found + "'; expected '" + expected + "'.";
        case K::FingerprintInvalid:
            return "Population fingerprint is invalid.";
        case K::UnitWithoutLines:
            return "Sampling unit '" + found + "' has no underlying lines.";
        case K::RowAdmitted:
            return "Source row " + std::to_string(row_number) + " with classification " +
                   std::string(classification_variant_name(classification)) + " was admitted.";
        case K::DuplicateSourceRow:
            return "Underlying source row '" + found + "' appears in more than one sampling unit.";
        case K::BridgeMismatch:
            return "Population bridge reports " + std::to_string(bridge_eligible_rows) +
                   " eligible rows but units contain " + std::to_string(unit_lines) + ".";
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Metrics, bridge, balance check and control total

std::expected<platform::Decimal, PopulationError> parse_decimal_text(std::string_view text) {
    // The unreadable text travels inside the error so that the message can quote it.
    // summarise_accounts calls Decimal::parse directly instead, because it tolerates such texts.
    auto value = platform::Decimal::parse(text);
    if (!value) return std::unexpected(error_of(PopulationError::Kind::InvalidDecimal, std::string(text)));
    return *value;
}

// The result holds pointers into the given rows, in their order, so it is valid only while that
// array is neither moved nor resized.
RowRefs rows_with_classification(std::span<const ImportedRow> rows, RowClassification classification) {
    RowRefs out;
    for (const ImportedRow& row : rows)
        if (row.classification == classification) out.push_back(&row);
    return out;
}

namespace {

// The metrics of a stretch of rows before their texts are written; stretches merge in list order.
struct MetricsTally {
    MoneyTotals totals;
    // A warning row is one with at least one issue of any code, so a row marked as a duplicate is
    // counted both here and under its own count.
    std::uint64_t warning_rows = 0, duplicate_rows = 0, duplicate_references = 0;
    // Labels view the rows' own texts; the sorted maps are made once at the end.
    std::unordered_map<std::string_view, std::uint64_t> by_account, by_month;
    std::optional<PopulationError> failure;  // the stretch's first unreadable text

    // The counts are stepped before the amount is read, so a row with an unreadable amount leaves
    // a half-updated tally. That does no harm because the loop stops at the failure and the caller
    // returns the error in place of the metrics.
    void add(const ImportedRow& row) {
        duplicate_rows += has_issue(row, records::ImportIssueCode::duplicate_row) ? 1 : 0;
        duplicate_references += has_issue(row, records::ImportIssueCode::duplicate_document_reference) ? 1 : 0;
        warning_rows += row.issues.empty() ? 0 : 1;
        ++by_account[account_label(row)];
        ++by_month[month_label(row)];
        if (row.normalized.amount) {
            auto added = add_amount(totals, *row.normalized.amount);
            if (!added) failure = added.error();
        }
    }
    // The failure is not carried over, so the caller must look at it before merging. The label
    // views can be shared between tallies because they point into the rows and not into the other
    // tally.
    void merge(const MetricsTally& other) {
        totals.debit.add(other.totals.debit);
        totals.credit.add(other.totals.credit);
        totals.net.add(other.totals.net);
        totals.absolute.add(other.totals.absolute);
        totals.negative += other.totals.negative;
        totals.zero += other.totals.zero;
        totals.positive += other.totals.positive;
        warning_rows += other.warning_rows;
        duplicate_rows += other.duplicate_rows;
        duplicate_references += other.duplicate_references;
        for (const auto& [k, n] : other.by_account) by_account[k] += n;
        for (const auto& [k, n] : other.by_month) by_month[k] += n;
    }
};

}  // namespace

std::expected<PopulationMetrics, PopulationError> compute_population_metrics(std::span<const ImportedRow* const> rows) {
    // Stretches of rows are tallied on the workers and merged in order; each stretch stops at its
    // first unreadable text, so the earliest failing stretch holds the list's first one.
    constexpr std::size_t kRowsPerStretch = 16384;
    // Rounds up and never gives less than one, so that an empty list still has a first tally to
    // report zeros from: 0 rows give 1 stretch, 16384 give 1 and 16385 give 2.
    const std::size_t stretches = std::max<std::size_t>(1, (rows.size() + kRowsPerStretch - 1) / kRowsPerStretch);
    std::vector<MetricsTally> tallies(stretches);
    platform::run_in_stretches(
        stretches, 0,
        [&](std::size_t begin, std::size_t end) {
            // Each stretch writes only to its own tally and the rows are only read, so the workers
            // need no lock.
            for (std::size_t k = begin; k < end; ++k) {
                MetricsTally& tally = tallies[k];
                // The last stretch is usually short: with 20000 rows, stretch 1 runs from row
                // 16384 up to, but not including, 20000.
                const std::size_t last = std::min(rows.size(), (k + 1) * kRowsPerStretch);
                for (std::size_t i = k * kRowsPerStretch; i < last && !tally.failure; ++i) tally.add(*rows[i]);
            }
        },
        1);
    // The first tally doubles as the accumulator. Failures are checked in stretch order and before
    // each merge, which makes the reported error independent of which worker finished first.
    MetricsTally& all = tallies.front();
    if (all.failure) return std::unexpected(std::move(*all.failure));
    for (std::size_t k = 1; k < stretches; ++k) {
        if (tallies[k].failure) return std::unexpected(std::move(*tallies[k].failure));
        all.merge(tallies[k]);
    }

    PopulationMetrics m;
    m.row_count = rows.size();
    // Adding reports no error; a total too large for the decimal type comes to light only here,
    // when the sums are turned into text.
    auto written = write_totals(all.totals, m.debit_total, m.credit_total, m.net_movement, m.absolute_monetary_value);
    if (!written) return std::unexpected(written.error());
    m.negative_count = all.totals.negative;
    m.zero_count = all.totals.zero;
    m.positive_count = all.totals.positive;
    m.warning_rows = all.warning_rows;
    m.duplicate_row_count = all.duplicate_rows;
    m.duplicate_reference_row_count = all.duplicate_references;
    m.counts_by_account = sorted_counts(all.by_account);
    m.counts_by_month = sorted_counts(all.by_month);
    return m;
}

// Whether the check was requested is decided before the scope is looked at, so an account extract
// without a request reads as not requested, not as not applicable.
std::expected<records::BalanceCheckStatus, PopulationError> balance_check_status(
    records::SourceScope scope, bool requested, const PopulationMetrics& eligible_rows) {
    if (!requested) return records::BalanceCheckNotRequested{};
    if (scope == records::SourceScope::account_or_filtered_extract)
        return records::BalanceCheckNotApplicableToAccountExtract{};
    auto debit = parse_decimal_text(eligible_rows.debit_total);
    if (!debit) return std::unexpected(debit.error());
    auto credit = parse_decimal_text(eligible_rows.credit_total);
    if (!credit) return std::unexpected(credit.error());
    // The parsed values are compared, not their texts. Unequal totals record debit minus credit:
    // debits of 150 against credits of 120 give 30, and the reverse gives minus 30.
    if (*debit == *credit) return records::BalanceCheckBalanced{eligible_rows.debit_total, eligible_rows.credit_total};
    auto difference = difference_text(*debit, *credit);
    if (!difference) return std::unexpected(difference.error());
    return records::BalanceCheckUnbalanced{eligible_rows.debit_total, eligible_rows.credit_total,
                                           std::move(*difference)};
}

// The difference is actual minus expected, so an expected net of 1000 against an actual 950 gives
// minus 50. An explanation matters only when there is a difference; for a zero difference it is
// ignored.
std::expected<records::ControlTotalStatus, PopulationError> control_total_status(
    const records::ControlTotalInput& control_total, std::string_view actual_net) {
    const auto* compare = std::get_if<records::ControlTotalCompare>(&control_total);
    if (!compare) return records::ControlTotalNoneAvailable{};
    auto expected = parse_decimal_text(compare->expected_net);
    if (!expected) return std::unexpected(expected.error());
    auto actual = parse_decimal_text(actual_net);
    if (!actual) return std::unexpected(actual.error());
    auto difference = difference_text(*actual, *expected);
    if (!difference) return std::unexpected(difference.error());
    // The expected figure comes from the definition and may be written in another form, so both
    // sides are rewritten canonically before they are recorded.
    std::string expected_text = platform::canonical_decimal(*expected);
    std::string actual_text = platform::canonical_decimal(*actual);
    if (*difference == "0")
        return records::ControlTotalReconciled{std::move(expected_text), std::move(actual_text), "0"};
    // An explanation made of white space alone does not count, and the difference then stays
    // unresolved.
    if (!is_blank(compare->difference_explanation))
        return records::ControlTotalDifferenceExplained{
            std::move(expected_text), std::move(actual_text), std::move(*difference),
            std::string(platform::trim_white_space(*compare->difference_explanation))};
    return records::ControlTotalDifferenceUnresolved{std::move(expected_text), std::move(actual_text),
                                                     std::move(*difference)};
}

// ---------------------------------------------------------------------------------------------
// Units

namespace {

// A unit's identity hash is reused from unit to unit: setting up a fresh one costs more than
// hashing a line unit's few parts.
std::expected<records::PopulationUnit, PopulationError> build_unit(const records::ImportResult& import,
                                                                   records::SamplingUnitKind unit,
                                                                   std::string_view group_key,
                                                                   std::span<const ImportedRow* const> rows,
                                                                   platform::Sha256& id) {
    // Sorting a copy makes the unit's id and the order of its lines independent of the order the
    // caller lists the rows in: rows 9, 4 and 7 are hashed and stored as 4, 7 and 9.
    RowRefs sorted(rows.begin(), rows.end());
    // The rows point into the import in source order, so the address breaks ties as a stable
    // sort would.
    std::sort(sorted.begin(), sorted.end(), [](const ImportedRow* a, const ImportedRow* b) {
        if (a->identity.original_row_number != b->identity.original_row_number)
            return a->identity.original_row_number < b->identity.original_row_number;
        return std::less<const ImportedRow*>{}(a, b);
    });

    records::PopulationUnit out;
    {
        // This sequence of parts defines the id. Reordering, adding or dropping a part gives
        // different ids for the same rows.
        platform::feed_framed_part(id, POPULATION_UNIT_ID_VERSION);
        platform::feed_framed_part(id, import.workbook_fingerprint);
        platform::feed_framed_part(id, import.sheet_name);
        platform::feed_framed_part(id, unit_wire_name(unit));
        platform::feed_framed_part(id, group_key);
        for (const ImportedRow* row : sorted) platform::feed_framed_part(id, row->identity.normalized_row_id);
        // The caller feeds the same object again for its next unit, so this relies on finish()
        // leaving the hash ready for a new message.
        out.unit_id = platform::hex_lower(id.finish());
    }
    out.group_key = std::string(group_key);

    MoneyTotals totals;
    auto& metrics = out.metrics;
    // These point at date texts inside the rows to save copies; null means that no date has been
    // met yet.
    const std::string* earliest = nullptr;
    const std::string* latest = nullptr;
    out.underlying_lines.reserve(sorted.size());
    for (const ImportedRow* row : sorted) {
        // A row without an amount still becomes an underlying line and counts as one; it only adds
        // nothing to the totals.
        if (row->normalized.amount) {
            auto added = add_amount(totals, *row->normalized.amount);
            if (!added) return std::unexpected(added.error());
        }
        // The code is preferred to the name as in account_label, but a row with neither adds
        // nothing here, where the label would be "(unmapped)".
        if (row->normalized.account_code)
            metrics.accounts_affected.insert(*row->normalized.account_code);
        else if (row->normalized.account_name)
            metrics.accounts_affected.insert(*row->normalized.account_name);
        // Dates of all roles take part, so one row's transaction date can open the range and its
        // posting date close it. They are compared as text, which matches calendar order for
        // year-first, zero-padded dates: "2024-02-28" sorts before "2024-03-01".
        for (const auto& [role, date] : row->normalized.dates) {
            if (!earliest || date < *earliest) earliest = &date;
            if (!latest || date > *latest) latest = &date;
        }
        out.underlying_lines.push_back(line_of(*row));
    }
    metrics.underlying_line_count = sorted.size();
    auto written = write_totals(totals, metrics.gross_debits, metrics.gross_credits, metrics.net_amount,
                                metrics.absolute_exposure);
    if (!written) return std::unexpected(written.error());
    // If no row carries a date, both ends of the range stay unset.
    if (earliest) metrics.earliest_date = *earliest;
    if (latest) metrics.latest_date = *latest;
    return out;
}

}  // namespace

// Builds a single unit with a hash of its own. The rows should point into one array, because their
// addresses settle the order of rows that share a row number.
std::expected<records::PopulationUnit, PopulationError> build_population_unit(
    const records::ImportResult& import, records::SamplingUnitKind unit, std::string_view group_key,
    std::span<const ImportedRow* const> rows) {
    platform::Sha256 id;
    return build_unit(import, unit, group_key, rows, id);
}

namespace {

// The admitted rows sorted by key bytes, rows of one key in admitted order, and where each key's
// run begins.
struct GroupedRows {
    // The keys are views into the rows' own texts, so the import has to outlive this object.
    std::vector<std::pair<std::string_view, const ImportedRow*>> keyed;
    // The same rows as in keyed, without the keys, so that a unit's rows can be handed on as one
    // contiguous span.
    RowRefs ordered;
    std::vector<std::size_t> starts;  // one per unit, then the end

    // Holds only after group_rows has filled starts, which then has at least its closing entry; on
    // an empty list the subtraction would wrap round.
    std::size_t unit_count() const { return starts.size() - 1; }
    std::string_view key(std::size_t u) const { return keyed[starts[u]].first; }
    // With starts of 0, 2 and 3, unit 0 covers positions 0 and 1, and unit 1 covers position 2.
    std::span<const ImportedRow* const> rows(std::size_t u) const {
        return {ordered.data() + starts[u], starts[u + 1] - starts[u]};
    }
};

std::expected<GroupedRows, PopulationError> group_rows(records::SamplingUnitKind unit,
                                                       std::span<const ImportedRow* const> admitted) {
    GroupedRows g;
    g.keyed.reserve(admitted.size());
    for (const ImportedRow* row : admitted) {
        std::string_view key;
        if (unit == records::SamplingUnitKind::line) {
            // The row's own identity is the key, so rows with distinct identities each become a
            // unit of one line.
            key = row->identity.normalized_row_id;
        } else {
            const auto& stored = unit_key(*row, unit);
            // A missing key leaves the view empty, so the blank test below rejects it in the same
            // way as a key of spaces.
            if (stored) key = *stored;
        }
        // The key is trimmed for this test only. Grouping and the unit id use it as stored, so
        // "J1" and "J1 " are separate keys.
        if (platform::trim_white_space(key).empty()) {
            PopulationError e = error_of(PopulationError::Kind::MissingUnitKey);
            e.row_number = row->identity.original_row_number;
            return std::unexpected(e);
        }
        g.keyed.emplace_back(key, row);
    }
    // The admitted rows point into the import in source order, so their addresses keep that order
    // among rows of one key.
    std::sort(g.keyed.begin(), g.keyed.end(), [](const auto& a, const auto& b) {
        if (const int c = a.first.compare(b.first); c != 0) return c < 0;
        return std::less<const ImportedRow*>{}(a.second, b.second);
    });
    g.ordered.reserve(g.keyed.size());
    for (std::size_t i = 0; i < g.keyed.size(); ++i) {
        // A new run starts wherever the key differs from the one before: the sorted keys A, A, B
        // record starts 0 and 2, and the closing entry added after the loop is 3.
        if (i == 0 || g.keyed[i].first != g.keyed[i - 1].first) g.starts.push_back(i);
        g.ordered.push_back(g.keyed[i].second);
    }
    // The closing entry lets the last unit find its end like the others. With no admitted rows it
    // is the only entry, which makes the unit count zero.
    g.starts.push_back(g.keyed.size());
    return g;
}

// Builds units [begin, end) into their places; a unit that fails leaves its failure instead.
void build_units(const records::ImportResult& import, records::SamplingUnitKind unit, const GroupedRows& g,
                 std::size_t begin, std::size_t end, std::vector<records::PopulationUnit>& units,
                 std::vector<std::optional<PopulationError>>& failures) {
    // One hash object for each call, so stretches running on different threads do not share its
    // state.
    platform::Sha256 id;
    // Both vectors must already have their full size. Calls with separate ranges then touch
    // separate elements, and no element moves while another thread writes.
    for (std::size_t u = begin; u < end; ++u) {
        auto built = build_unit(import, unit, g.key(u), g.rows(u), id);
        if (built)
            units[u] = std::move(*built);
        else
            failures[u] = built.error();
    }
}

// Scans in unit order, which is key order, so the outcome does not depend on thread timing. Call
// it only after the workers have finished, and only once, since it moves the failure out.
std::optional<PopulationError> first_failure(std::vector<std::optional<PopulationError>>& failures) {
    for (auto& failure : failures)
        if (failure) return std::move(*failure);
    return std::nullopt;
}

// The fingerprint input up to the opening of the units' array, and then units [begin, end).
void write_fingerprint_head(const records::PopulationResult& p, std::string& out);
void write_units_text(std::span<const records::PopulationUnit> units, std::size_t begin, std::size_t end,
                      std::string& out);

}  // namespace

std::expected<std::vector<records::PopulationUnit>, PopulationError> group_rows_into_units(
    const records::ImportResult& import, records::SamplingUnitKind unit, std::span<const ImportedRow* const> admitted) {
    // The rows are taken as already admitted and their classification is not looked at. A blank
    // key ends the call before any unit is built.
    auto grouped = group_rows(unit, admitted);
    if (!grouped) return std::unexpected(grouped.error());
    // Units are independent of each other, so they are built on the workers, each into its place;
    // the first failure in key order is the one reported.
    const std::size_t count = grouped->unit_count();
    std::vector<records::PopulationUnit> units(count);
    std::vector<std::optional<PopulationError>> failures(count);
    platform::run_in_stretches(count, 0, [&](std::size_t begin, std::size_t end) {
        build_units(import, unit, *grouped, begin, end, units, failures);
    });
    if (auto failure = first_failure(failures)) return std::unexpected(std::move(*failure));
    return units;
}

// ---------------------------------------------------------------------------------------------
// Building

std::expected<records::PopulationResult, PopulationError> build_population(
    const records::ImportResult& import, const records::PopulationDefinition& definition) {
    using K = PopulationError::Kind;
    // These refusals come before any row is looked at. The unit must be the one preflight ran
    // with, because preflight blocks rows that lack that unit's identifier; for another unit such
    // rows could still be marked ready.
    if (import.import_version != IMPORT_PREFLIGHT_VERSION)
        return std::unexpected(error_of(K::UnsupportedImportVersion, import.import_version));
    if (import.requirements.sampling_unit != definition.sampling_unit)
        return std::unexpected(error_of(K::SamplingUnitDiffers));
    if (definition.sign_scope != records::SignScope::all &&
        definition.sampling_unit != records::SamplingUnitKind::line) {
        PopulationError e = error_of(K::SignSplitNeedsLineUnits);
        e.unit = definition.sampling_unit;
        return std::unexpected(e);
    }

    const std::span<const ImportedRow> rows(import.rows);
    // A row goes into all_rows and into one of the four lists by classification. The eligible rows
    // are later split into out of scope, opposite sign and admitted, so the bridge adds up: 100
    // source rows may be 5 structural, 3 user excluded, 2 blocked, 30 out of scope, 10 opposite
    // and 50 admitted.
    RowRefs all_rows;
    all_rows.reserve(rows.size());
    RowRefs structural, user_excluded, blocked, eligible;
    for (const ImportedRow& row : rows) {
        all_rows.push_back(&row);
        switch (row.classification) {
            case RowClassification::structural_excluded:
                structural.push_back(&row);
                break;
            case RowClassification::user_excluded:
                user_excluded.push_back(&row);
                break;
            case RowClassification::blocked:
                blocked.push_back(&row);
                break;
            // Rows marked for review are admitted just like ready ones. validate_integrity accepts
            // exactly these two classifications, so the two places have to change together.
            case RowClassification::ready:
            case RowClassification::review:
                eligible.push_back(&row);
                break;
        }
    }

    // Account filter: the definition's codes, trimmed, in a set compared without ASCII case.
    RowRefs in_scope, out_of_scope;
    // An empty list of codes means no account filter, and out_of_scope then stays empty.
    if (definition.account_codes.empty()) {
        in_scope = eligible;
    } else {
        std::unordered_set<std::string_view, AsciiFoldHash, AsciiFoldEqual> codes;
        // The set holds views into the definition's texts. Codes that differ only in letter case
        // or outer spaces, such as "AB1" and " ab1", become one entry.
        for (const std::string& code : definition.account_codes) codes.insert(platform::trim_white_space(code));
        for (const ImportedRow* row : eligible) {
            const auto& code = row->normalized.account_code;
            // A row without an account code is out of scope as soon as a filter is set, even if it
            // has an account name.
            if (code && codes.contains(platform::trim_white_space(*code)))
                in_scope.push_back(row);
            else
                out_of_scope.push_back(row);
        }
    }

    // Side filter. The movement is debit minus credit whatever the import's sign convention: the
    // signed text follows the convention and would put credits on the debit side under
    // credit_positive.
    RowRefs admitted, opposite_sign;
    if (definition.sign_scope == records::SignScope::all) {
        admitted = std::move(in_scope);
    } else {
        const int wanted = definition.sign_scope == records::SignScope::debits ? 1 : -1;
        for (const ImportedRow* row : in_scope) {
            // A row with no amount, or with equal debit and credit, keeps sign 0 and matches
            // neither side, so it is counted under opposite_sign. A debit of 0 and a credit of 80
            // give a movement of minus 80 and sign -1, which is admitted for credits and set aside
            // for debits.
            int sign = 0;
            if (const auto& amount = row->normalized.amount) {
                auto debit = parse_decimal_text(amount->debit);
                if (!debit) return std::unexpected(debit.error());
                auto credit = parse_decimal_text(amount->credit);
                if (!credit) return std::unexpected(credit.error());
                platform::DecimalSum movement;
                movement.add(*debit);
                movement.subtract(*credit);
                sign = movement.sign();
            }
            (sign == wanted ? admitted : opposite_sign).push_back(row);
        }
    }

    // When one side is chosen, this error is returned for an empty result even if the cause was
    // that no row carried the account codes; the next check covers only populations of both sides.
    if (definition.sign_scope != records::SignScope::all && admitted.empty())
        return std::unexpected(error_of(
            K::NoMovementOnSide, definition.sign_scope == records::SignScope::debits ? "debits only" : "credits only"));
    // Without account codes and with both sides wanted, an empty population is not an error: it
    // goes on with zero totals and no units.
    if (definition.sign_scope == records::SignScope::all && admitted.empty() && !definition.account_codes.empty()) {
        std::string joined;
        for (const std::string& code : definition.account_codes) {
            if (!joined.empty()) joined += ", ";
            joined += code;
        }
        return std::unexpected(error_of(K::NoRowsForAccountCodes, std::move(joined)));
    }

    records::PopulationResult result;
    {
        // The source rows come first and include the excluded ones, so an unreadable amount or an
        // overflow among rows that would never be sampled still stops the build.
        const std::pair<const RowRefs*, PopulationMetrics*> sets[] = {
            {&all_rows, &result.bridge.source_rows},
            {&structural, &result.bridge.structural_exclusions},
            {&user_excluded, &result.bridge.user_exclusions},
            {&blocked, &result.bridge.blocked_rows_not_admitted},
            {&opposite_sign, &result.bridge.opposite_sign_units},
            {&out_of_scope, &result.bridge.out_of_scope_accounts},
            {&admitted, &result.bridge.eligible_rows}};
        for (auto [set, metrics] : sets) {
            auto m = compute_population_metrics(*set);
            if (!m) return std::unexpected(m.error());
            *metrics = std::move(*m);
        }
    }
    // Both checks read the admitted rows' metrics, so the bridge must be filled first, and the
    // account and side filters have already narrowed what is compared.
    auto balance = balance_check_status(definition.source_scope, definition.request_full_gl_balance_check,
                                        result.bridge.eligible_rows);
    if (!balance) return std::unexpected(balance.error());
    auto control = control_total_status(definition.control_total, result.bridge.eligible_rows.net_movement);
    if (!control) return std::unexpected(control.error());
    auto grouped = group_rows(definition.sampling_unit, admitted);
    if (!grouped) return std::unexpected(grouped.error());

    // The fields that write_fingerprint_head writes must all be set before it runs below. One
    // assigned later would be missing from this hash but present when validate_integrity
    // recomputes it, and the population would be refused.
    result.population_version = std::string(POPULATION_FINGERPRINT_VERSION);
    result.import_version = import.import_version;
    result.source_workbook_fingerprint = import.workbook_fingerprint;
    result.sheet_name = import.sheet_name;
    result.header_row = import.header_row;
    result.mapping_fingerprint = import.mapping_fingerprint;
    result.mapped_fields = import.mapped_fields;
    result.decisions = import.decisions;
    result.sampling_unit = definition.sampling_unit;
    result.balance_check = std::move(*balance);
    result.control_total = std::move(*control);

    // The units are built on the workers a stretch at a time, and each stretch's text is hashed as
    // soon as it is written, so that the fingerprint's one sequential hash runs beside the
    // building rather than after it. The digest is that of the finished population's text.
    const std::size_t count = grouped->unit_count();
    // The units are created empty at full size so that workers can fill them in place while other
    // stretches are being written out.
    result.units.resize(count);
    std::vector<std::optional<PopulationError>> failures(count);
    platform::Sha256 hash;
    std::string head;
    write_fingerprint_head(result, head);
    hash.update(head);
    // hardware_concurrency may return 0 when the count is unknown; the lower bound of one also
    // keeps threads - 1 from wrapping round.
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    platform::hash_in_stretches(
        count, threads, hash,
        [&](std::string& out, std::size_t begin, std::size_t end) {
            // The stretch's units must be complete before their text is written. A unit that
            // failed is written as it stands, but that digest is never used because the failure is
            // returned before the hash is finished.
            build_units(import, definition.sampling_unit, *grouped, begin, end, result.units, failures);
            write_units_text(result.units, begin, end, out);
        },
        threads - 1);
    if (auto failure = first_failure(failures)) return std::unexpected(std::move(*failure));
    // Closes the units array and the outer object, which write_fingerprint_head leaves open.
    // compute_population_fingerprint has to end with the same two characters.
    hash.update(std::string_view("]}"));
    result.population_fingerprint = platform::hex_lower(hash.finish());
    return result;
}

// ---------------------------------------------------------------------------------------------
// Fingerprint and integrity

namespace {

void write_fingerprint_head(const records::PopulationResult& p, std::string& out) {
    using records::DefaultCodec;
    // The outer names are snake_case; the records inside keep their own camelCase members.
    platform::JsonWriter w(out);
    // The key names and their order are part of the hashed bytes, so changing either gives a
    // different fingerprint for the same population. The population_fingerprint field is left out
    // because a digest cannot contain itself.
    w.begin_object();
    w.key("population_version");
    w.string(p.population_version);
    w.key("import_version");
    w.string(p.import_version);
    w.key("source_workbook_fingerprint");
    w.string(p.source_workbook_fingerprint);
    w.key("sheet_name");
    w.string(p.sheet_name);
    w.key("header_row");
    w.u64(p.header_row);
    w.key("mapping_fingerprint");
    w.string(p.mapping_fingerprint);
    w.key("mapped_fields");
    DefaultCodec<decltype(p.mapped_fields)>::write(w, p.mapped_fields);
    w.key("decisions");
    DefaultCodec<records::ImportDecisionLedger>::write(w, p.decisions);
    w.key("sampling_unit");
    w.string(unit_wire_name(p.sampling_unit));
    w.key("bridge");
    DefaultCodec<records::PopulationBridge>::write(w, p.bridge);
    w.key("balance_check");
    DefaultCodec<records::BalanceCheckStatus>::write(w, p.balance_check);
    w.key("control_total");
    DefaultCodec<records::ControlTotalStatus>::write(w, p.control_total);
    w.key("units");
    // The bracket is added by hand because the array's elements come from other writers, one for
    // each stretch; write_units_text adds the commas and the callers close the array.
    out.push_back('[');
}

void write_units_text(std::span<const records::PopulationUnit> units, std::size_t begin, std::size_t end,
                      std::string& out) {
    platform::JsonWriter w(out);
    for (std::size_t i = begin; i < end; ++i) {
        // The test is on the unit's place in the whole list and not in the stretch. A stretch
        // starting at unit 4 therefore opens with a comma and joins directly onto the text before
        // it.
        if (i != 0) out.push_back(',');
        records::DefaultCodec<records::PopulationUnit>::write(w, units[i]);
    }
}

}  // namespace

// Must hash byte for byte what build_population hashed, so it uses the same head, unit text and
// closing characters. The number of threads changes only the speed.
std::string compute_population_fingerprint(const records::PopulationResult& p, unsigned threads) {
    platform::Sha256 hash;
    std::string head;
    write_fingerprint_head(p, head);
    hash.update(head);
    // The units, nearly all of the text, are written in stretches by the workers and hashed in
    // order: the same bytes as one writer would give.
    platform::hash_in_stretches(
        p.units.size(), threads, hash,
        [&](std::string& out, std::size_t begin, std::size_t end) { write_units_text(p.units, begin, end, out); });
    hash.update(std::string_view("]}"));
    return platform::hex_lower(hash.finish());
}

std::expected<void, PopulationIntegrityError> validate_integrity(const records::PopulationResult& population) {
    using K = PopulationIntegrityError::Kind;
    auto fail = [](K kind) {
        PopulationIntegrityError e;
        e.kind = kind;
        return e;
    };
    // Each entry holds the field's name, the version found and the version expected. Versions are
    // checked before the fingerprint, so a population of another version is reported as such and
    // not as damaged.
    const std::pair<std::string_view, std::pair<const std::string*, std::string_view>> versions[] = {
        {"population_version", {&population.population_version, POPULATION_FINGERPRINT_VERSION}},
        {"import_version", {&population.import_version, IMPORT_PREFLIGHT_VERSION}}};
    for (const auto& [kind, check] : versions) {
        if (*check.first != check.second) {
            PopulationIntegrityError e = fail(K::UnsupportedVersion);
            e.version_kind = std::string(kind);
            e.found = *check.first;
            e.expected = std::string(check.second);
            return std::unexpected(e);
        }
    }
    // The structural promises are checked beside the fingerprint, which takes far longer; the
    // fingerprint's verdict still comes first.
    const auto structure = [&]() -> std::optional<PopulationIntegrityError> {
        // Repeated row identities are found by sorting them once: the repeat met first in stored
        // order is the lowest position that follows an equal identity.
        std::vector<std::pair<std::string_view, std::size_t>> ids;
        std::size_t lines = 0;
        for (const auto& unit : population.units) lines += unit.underlying_lines.size();
        ids.reserve(lines);
        for (const auto& unit : population.units)
            for (const auto& line : unit.underlying_lines)
                ids.emplace_back(line.identity.normalized_row_id, ids.size());
        std::sort(ids.begin(), ids.end());
        // The size is a position no line has, so it stands for no repeat. For identities A, B, A,
        // B the sorted pairs are A0, A2, B1, B3; the repeats are at 2 and 3, and 2 is kept.
        std::size_t first_repeat = ids.size();
        for (std::size_t i = 1; i < ids.size(); ++i)
            if (ids[i].first == ids[i - 1].first) first_repeat = std::min(first_repeat, ids[i].second);

        // Counts lines in the order in which ids was filled. It advances once for each line that
        // passes the classification test, and a line that fails ends the scan, so the two stay in
        // step.
        std::size_t position = 0;
        for (const auto& unit : population.units) {
            // Problems are reported in stored order: whichever of an empty unit, a wrongly
            // admitted row or a repeat is met first ends the scan.
            if (unit.underlying_lines.empty()) {
                PopulationIntegrityError e = fail(K::UnitWithoutLines);
                e.found = unit.unit_id;
                return e;
            }
            for (const auto& line : unit.underlying_lines) {
                if (line.classification != RowClassification::ready &&
                    line.classification != RowClassification::review) {
                    PopulationIntegrityError e = fail(K::RowAdmitted);
                    e.row_number = line.identity.original_row_number;
                    e.classification = line.classification;
                    return e;
                }
                if (position++ == first_repeat) {
                    PopulationIntegrityError e = fail(K::DuplicateSourceRow);
                    e.found = line.identity.normalized_row_id;
                    return e;
                }
            }
        }
        // No identity repeats, so every line is a distinct row.
        if (ids.size() != population.bridge.eligible_rows.row_count) {
            PopulationIntegrityError e = fail(K::BridgeMismatch);
            e.bridge_eligible_rows = population.bridge.eligible_rows.row_count;
            e.unit_lines = ids.size();
            return e;
        }
        return std::nullopt;
    };
    std::optional<PopulationIntegrityError> broken;
    bool fingerprint_holds = false;
    // A small population is checked on the calling thread, where a failed fingerprint saves the
    // structural scan. The result is the same on both paths.
    if (population.units.size() < 2 * platform::kItemsPerStretch) {
        fingerprint_holds = compute_population_fingerprint(population, 1) == population.population_fingerprint;
        if (fingerprint_holds) broken = structure();
    } else {
        // The scan refers to the population and to this function's locals, so it must end before
        // the function returns. The get() below waits for it, and if the hashing throws, the
        // future's destructor waits instead.
        auto scanned = std::async(std::launch::async, structure);
        fingerprint_holds = compute_population_fingerprint(population) == population.population_fingerprint;
        broken = scanned.get();
    }
    // Once the fingerprint fails, the stored fields cannot be relied on, so a structural finding
    // from the parallel scan is dropped in its favour.
    if (!fingerprint_holds) return std::unexpected(fail(K::FingerprintInvalid));
    if (broken) return std::unexpected(std::move(*broken));
    return {};
}

// ---------------------------------------------------------------------------------------------
// Account summaries

std::vector<records::AccountSummary> summarise_accounts(std::span<const ImportedRow> rows) {
    // The code and name are views into the given rows and are copied into owned strings only when
    // the summaries are written.
    struct Account {
        std::string_view code;
        std::optional<std::string_view> name;
        std::uint64_t rows = 0;
        platform::DecimalSum debit, credit;
    };
    std::vector<Account> accounts;  // in the order first seen
    std::unordered_map<std::string_view, std::size_t> index;
    for (const ImportedRow& row : rows) {
        // Blocked rows stay in the list, unlike in a population, so an account's row count here
        // can exceed what build_population would admit for it.
        if (row.classification == RowClassification::structural_excluded ||
            row.classification == RowClassification::user_excluded)
            continue;
        if (!row.normalized.account_code) continue;
        // Codes are trimmed but compared with their case, so "ab1" and "AB1" are listed separately
        // although the population's account filter matches both.
        const std::string_view code = platform::trim_white_space(*row.normalized.account_code);
        if (code.empty()) continue;
        // The index holds positions and not pointers, because push_back may move the accounts. The
        // size before the push is the position a new account will take.
        auto [at, fresh] = index.try_emplace(code, accounts.size());
        if (fresh) accounts.push_back(Account{code, std::nullopt, 0, {}, {}});
        Account& account = accounts[at->second];
        // The first name that is not blank is kept; later, different names for the same code are
        // ignored.
        if (!account.name && row.normalized.account_name) {
            const std::string_view name = platform::trim_white_space(*row.normalized.account_name);
            if (!name.empty()) account.name = name;
        }
        // The row is counted before its amount is looked at, so rows with a missing or unreadable
        // amount are included.
        ++account.rows;
        if (const auto& amount = row.normalized.amount) {
            // An unreadable text counts as zero here: the list informs, it does not judge.
            if (auto d = platform::Decimal::parse(amount->debit)) account.debit.add(*d);
            if (auto c = platform::Decimal::parse(amount->credit)) account.credit.add(*c);
        }
    }
    std::vector<records::AccountSummary> out;
    out.reserve(accounts.size());
    for (const Account& a : accounts) {
        // Both figures start from the debit total. Debits of 100 and 40 with a credit of 30 give a
        // net of 110 and an absolute value of 170. The net here is debit minus credit whatever the
        // sign convention, unlike the net movement in the metrics, which sums the signed amounts.
        platform::DecimalSum net = a.debit, absolute = a.debit;
        net.add(a.credit.negated());
        absolute.add(a.credit);
        records::AccountSummary s;
        s.account_code = std::string(a.code);
        if (a.name) s.account_name = std::string(*a.name);
        s.row_count = a.rows;
        s.debit_total = a.debit.canonical_text();
        s.credit_total = a.credit.canonical_text();
        s.net_movement = net.canonical_text();
        s.absolute_monetary_value = absolute.canonical_text();
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace quarrow::import
