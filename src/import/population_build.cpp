#include "import/population_build.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "import/import_run.h"
#include "import/population_build_detail.h"
#include "platform/decimal_sum.h"
#include "platform/hashing.h"
#include "platform/sha256.h"
#include "platform/unicode.h"
#include "platform/work_in_stretches.h"
#include "records/fingerprint.h"
#include "records/record_forms.h"

namespace quarrow::import {

using records::ImportedRow;
using records::PopulationMetrics;
using records::RowClassification;

namespace {

PopulationError error_of(PopulationError::Kind kind, std::string detail = {}) {
    return PopulationError{kind, std::move(detail)};
}

PopulationError amount_overflow() { return error_of(PopulationError::Kind::amount_overflow); }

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

// The canonical text of an exact total, or `amount_overflow` when the decimal type cannot hold it.
std::expected<std::string, PopulationError> total_text(const platform::DecimalSum& sum) {
    auto value = sum.value();
    if (!value) return std::unexpected(amount_overflow());
    return platform::canonical_decimal(*value);
}

std::expected<std::string, PopulationError> difference_text(const platform::Decimal& a, const platform::Decimal& b) {
    platform::DecimalSum d;
    d.add(a);
    d.subtract(b);
    return total_text(d);
}

// The four money totals and the sign counts of a list of rows; the maps and issue counts are kept
// only for the bridge, not for each unit.
struct MoneyTotals {
    platform::DecimalSum debit, credit, net, absolute;
    std::uint64_t negative = 0, zero = 0, positive = 0;
};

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

// The four totals as canonical texts, or `amount_overflow`.
std::expected<void, PopulationError> write_totals(const MoneyTotals& totals, std::string& debit, std::string& credit,
                                                  std::string& net, std::string& absolute) {
    const std::pair<const platform::DecimalSum*, std::string*> sums[] = {
        {&totals.debit, &debit}, {&totals.credit, &credit}, {&totals.net, &net}, {&totals.absolute, &absolute}};
    for (auto [sum, out] : sums) {
        auto text = total_text(*sum);
        if (!text) return std::unexpected(text.error());
        *out = std::move(*text);
    }
    return {};
}

std::string_view account_label(const ImportedRow& row) {
    if (row.normalized.account_code) return *row.normalized.account_code;
    if (row.normalized.account_name) return *row.normalized.account_name;
    return "(unmapped)";
}

// The year and month of the row's first date, taking transaction, posting and document in turn.
std::string_view month_label(const ImportedRow& row) {
    const auto& dates = row.normalized.dates;
    if (dates.empty()) return "(undated)";
    // Seven characters, not bytes: a damaged non-ASCII date must not be cut inside a character.
    const std::string_view month = platform::utf8_prefix(dates.begin()->second, 7);  // the map runs in that order
    if (platform::count_scalars(month) < 7) return "(undated)";
    return month;
}

bool has_issue(const ImportedRow& row, records::ImportIssueCode code) {
    return std::any_of(row.issues.begin(), row.issues.end(), [&](const auto& i) { return i.code == code; });
}

std::map<std::string, std::uint64_t> sorted_counts(const std::unordered_map<std::string_view, std::uint64_t>& counts) {
    std::map<std::string, std::uint64_t> out;
    for (const auto& [k, n] : counts) out.emplace(std::string(k), n);
    return out;
}

bool is_blank(const std::optional<std::string>& text) { return !text || platform::trim_white_space(*text).empty(); }

// Equal after trimming, of equal length, with ASCII letters compared without case.
struct AsciiFoldHash {
    std::size_t operator()(std::string_view s) const noexcept {
        std::size_t h = 1469598103934665603ull;
        for (char c : s) h = (h ^ static_cast<unsigned char>(platform::ascii_lower(c))) * 1099511628211ull;
        return h;
    }
};
struct AsciiFoldEqual {
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return platform::ascii_lower(x) == platform::ascii_lower(y);
               });
    }
};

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
    static const std::optional<std::string> none;
    return none;
}

records::PopulationLine line_of(const ImportedRow& row) {
    return records::PopulationLine{
        row.identity,      row.normalized, row.issues, row.user_exclusion_decision, row.structural_inclusion_override,
        row.classification};
}

}  // namespace

std::string PopulationError::message() const {
    using K = Kind;
    switch (kind) {
        case K::sampling_unit_differs:
            return "The sampling unit differs from import preflight; re-run preflight so missing identifiers are "
                   "blocked explicitly.";
        case K::unsupported_import_version:
            return "Import preflight version '" + detail + "' is unsupported; expected '" +
                   std::string(IMPORT_PREFLIGHT_VERSION) + "'.";
        case K::missing_unit_key:
            return "Eligible source row " + detail + " has no key for the selected sampling unit.";
        case K::invalid_decimal:
            return "Normalized decimal '" + detail + "' is invalid.";
        case K::fingerprint_failed:
            return "Cannot fingerprint population: " + detail;
        case K::no_rows_for_account_codes:
            return "No eligible rows carry the account code(s) " + detail +
                   ". Check the codes against the accounts this ledger actually contains; an empty population "
                   "would otherwise read as a clean result.";
        case K::no_movement_on_side:
            return "No eligible row carries a movement on the " + detail +
                   " side for these accounts. An empty population would sample nothing and read as a clean "
                   "result.";
        case K::sign_split_needs_line_units:
            return "Debits and credits can only be sampled separately when the sampling unit is a general-ledger "
                   "line. This population groups by " +
                   detail +
                   ", and splitting a group by sign would put half of it in each population \xE2\x80\x94 which is "
                   "not what either paper tests. Choose line-level units, or sample both sides together.";
        case K::amount_overflow:
            return "The population's amounts add up beyond the supported decimal range.";
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Metrics, balance check and control total

std::expected<platform::Decimal, PopulationError> parse_decimal_text(std::string_view text) {
    auto value = platform::Decimal::parse(text);
    if (!value) return std::unexpected(error_of(PopulationError::Kind::invalid_decimal, std::string(text)));
    return *value;
}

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
    std::uint64_t warning_rows = 0, duplicate_rows = 0, duplicate_references = 0;
    // Labels view the rows' own texts; the sorted maps are made once at the end.
    std::unordered_map<std::string_view, std::uint64_t> by_account, by_month;
    std::optional<PopulationError> failure;  // the stretch's first unreadable text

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
    const std::size_t stretches = std::max<std::size_t>(1, (rows.size() + kRowsPerStretch - 1) / kRowsPerStretch);
    std::vector<MetricsTally> tallies(stretches);
    platform::run_in_stretches(
        stretches, 0,
        [&](std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end; ++k) {
                MetricsTally& tally = tallies[k];
                const std::size_t last = std::min(rows.size(), (k + 1) * kRowsPerStretch);
                for (std::size_t i = k * kRowsPerStretch; i < last && !tally.failure; ++i) tally.add(*rows[i]);
            }
        },
        1);
    MetricsTally& all = tallies.front();
    if (all.failure) return std::unexpected(std::move(*all.failure));
    for (std::size_t k = 1; k < stretches; ++k) {
        if (tallies[k].failure) return std::unexpected(std::move(*tallies[k].failure));
        all.merge(tallies[k]);
    }

    PopulationMetrics m;
    m.row_count = rows.size();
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

std::expected<records::BalanceCheckStatus, PopulationError> balance_check_status(
    records::SourceScope scope, bool requested, const PopulationMetrics& eligible_rows) {
    if (!requested) return records::BalanceCheckNotRequested{};
    if (scope == records::SourceScope::account_or_filtered_extract)
        return records::BalanceCheckNotApplicableToAccountExtract{};
    auto debit = parse_decimal_text(eligible_rows.debit_total);
    if (!debit) return std::unexpected(debit.error());
    auto credit = parse_decimal_text(eligible_rows.credit_total);
    if (!credit) return std::unexpected(credit.error());
    if (*debit == *credit) return records::BalanceCheckBalanced{eligible_rows.debit_total, eligible_rows.credit_total};
    auto difference = difference_text(*debit, *credit);
    if (!difference) return std::unexpected(difference.error());
    return records::BalanceCheckUnbalanced{eligible_rows.debit_total, eligible_rows.credit_total,
                                           std::move(*difference)};
}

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
    std::string expected_text = platform::canonical_decimal(*expected);
    std::string actual_text = platform::canonical_decimal(*actual);
    if (*difference == "0")
        return records::ControlTotalReconciled{std::move(expected_text), std::move(actual_text), "0"};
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
    RowRefs sorted(rows.begin(), rows.end());
    // In a ledger joined from several sheets the rows of two sheets share numbers: each row is
    // ordered by its sheet's place first. An import of one sheet has one place for every row.
    const auto sheet_place = [&import](const ImportedRow* row) {
        const auto& sheets = import.joined_sheets;
        return static_cast<std::size_t>(std::find(sheets.begin(), sheets.end(), row->identity.sheet_name) -
                                        sheets.begin());
    };
    // The rows point into the import in source order, so the address breaks ties as a stable
    // sort would.
    std::sort(sorted.begin(), sorted.end(), [&](const ImportedRow* a, const ImportedRow* b) {
        if (!import.joined_sheets.empty()) {
            const std::size_t pa = sheet_place(a);
            const std::size_t pb = sheet_place(b);
            if (pa != pb) return pa < pb;
        }
        if (a->identity.original_row_number != b->identity.original_row_number)
            return a->identity.original_row_number < b->identity.original_row_number;
        return std::less<const ImportedRow*>{}(a, b);
    });

    records::PopulationUnit out;
    {
        platform::feed_framed_part(id, POPULATION_UNIT_ID_VERSION);
        platform::feed_framed_part(id, import.workbook_fingerprint);
        platform::feed_framed_part(id, import.sheet_name);
        platform::feed_framed_part(id, records::wire_name(unit));
        platform::feed_framed_part(id, group_key);
        for (const ImportedRow* row : sorted) platform::feed_framed_part(id, row->identity.normalized_row_id);
        out.unit_id = platform::hex_lower(id.finish());
    }
    out.group_key = std::string(group_key);

    MoneyTotals totals;
    auto& metrics = out.metrics;
    const std::string* earliest = nullptr;
    const std::string* latest = nullptr;
    out.underlying_lines.reserve(sorted.size());
    for (const ImportedRow* row : sorted) {
        if (row->normalized.amount) {
            auto added = add_amount(totals, *row->normalized.amount);
            if (!added) return std::unexpected(added.error());
        }
        if (row->normalized.account_code)
            metrics.accounts_affected.insert(*row->normalized.account_code);
        else if (row->normalized.account_name)
            metrics.accounts_affected.insert(*row->normalized.account_name);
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
    if (earliest) metrics.earliest_date = *earliest;
    if (latest) metrics.latest_date = *latest;
    return out;
}

// The admitted rows sorted by key bytes, rows of one key in admitted order, and where each key's
// run begins.
struct GroupedRows {
    std::vector<std::pair<std::string_view, const ImportedRow*>> keyed;
    RowRefs ordered;
    std::vector<std::size_t> starts;  // one per unit, then the end

    std::size_t unit_count() const { return starts.size() - 1; }
    std::string_view key(std::size_t u) const { return keyed[starts[u]].first; }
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
            key = row->identity.normalized_row_id;
        } else {
            const auto& stored = unit_key(*row, unit);
            if (stored) key = *stored;
        }
        if (platform::trim_white_space(key).empty())
            return std::unexpected(
                error_of(PopulationError::Kind::missing_unit_key, std::to_string(row->identity.original_row_number)));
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
        if (i == 0 || g.keyed[i].first != g.keyed[i - 1].first) g.starts.push_back(i);
        g.ordered.push_back(g.keyed[i].second);
    }
    g.starts.push_back(g.keyed.size());
    return g;
}

// Builds units [begin, end) into their places; a unit that fails leaves its failure instead.
void build_units(const records::ImportResult& import, records::SamplingUnitKind unit, const GroupedRows& g,
                 std::size_t begin, std::size_t end, std::vector<records::PopulationUnit>& units,
                 std::vector<std::optional<PopulationError>>& failures) {
    platform::Sha256 id;
    for (std::size_t u = begin; u < end; ++u) {
        auto built = build_unit(import, unit, g.key(u), g.rows(u), id);
        if (built)
            units[u] = std::move(*built);
        else
            failures[u] = built.error();
    }
}

std::optional<PopulationError> first_failure(std::vector<std::optional<PopulationError>>& failures) {
    for (auto& failure : failures)
        if (failure) return std::move(*failure);
    return std::nullopt;
}

}  // namespace

std::expected<records::PopulationUnit, PopulationError> build_population_unit(
    const records::ImportResult& import, records::SamplingUnitKind unit, std::string_view group_key,
    std::span<const ImportedRow* const> rows) {
    platform::Sha256 id;
    return build_unit(import, unit, group_key, rows, id);
}

std::expected<std::vector<records::PopulationUnit>, PopulationError> group_rows_into_units(
    const records::ImportResult& import, records::SamplingUnitKind unit, std::span<const ImportedRow* const> admitted) {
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
// Building, step by step: the request, the rows sorted into the bridge's sets, the account and
// side filters, the bridge's metrics and checks, and the units with the fingerprint. Each step's
// failure is reported before anything a later step would find.

namespace {

// The import's version, the sampling unit both sides agree on, and a sign split only of lines.
std::expected<void, PopulationError> check_request(const records::ImportResult& import,
                                                   const records::PopulationDefinition& definition) {
    using K = PopulationError::Kind;
    if (import.import_version != IMPORT_PREFLIGHT_VERSION)
        return std::unexpected(error_of(K::unsupported_import_version, import.import_version));
    if (import.requirements.sampling_unit != definition.sampling_unit)
        return std::unexpected(error_of(K::sampling_unit_differs));
    if (definition.sign_scope != records::SignScope::all && definition.sampling_unit != records::SamplingUnitKind::line)
        return std::unexpected(
            error_of(K::sign_split_needs_line_units, std::string(unit_variant_name(definition.sampling_unit))));
    return {};
}

// Every source row, and the rows of each classification; ready and review rows are eligible.
struct ClassifiedRows {
    RowRefs all_rows, structural, user_excluded, blocked, eligible;
};

ClassifiedRows classify_rows(std::span<const ImportedRow> rows) {
    ClassifiedRows out;
    out.all_rows.reserve(rows.size());
    for (const ImportedRow& row : rows) {
        out.all_rows.push_back(&row);
        switch (row.classification) {
            case RowClassification::structural_excluded:
                out.structural.push_back(&row);
                break;
            case RowClassification::user_excluded:
                out.user_excluded.push_back(&row);
                break;
            case RowClassification::blocked:
                out.blocked.push_back(&row);
                break;
            case RowClassification::ready:
            case RowClassification::review:
                out.eligible.push_back(&row);
                break;
        }
    }
    return out;
}

// The rows a filter keeps, and the rows it sets aside; of those a side sets aside, the lines of no
// movement, which no side keeps.
struct FilteredRows {
    RowRefs kept, set_aside, no_movement;
};

// The definition's codes, trimmed, in a set compared without ASCII case; no codes keeps every row.
FilteredRows filter_accounts(const RowRefs& eligible, const std::vector<std::string>& account_codes) {
    FilteredRows out;
    if (account_codes.empty()) {
        out.kept = eligible;
        return out;
    }
    std::unordered_set<std::string_view, AsciiFoldHash, AsciiFoldEqual> codes;
    for (const std::string& code : account_codes) codes.insert(platform::trim_white_space(code));
    for (const ImportedRow* row : eligible) {
        const auto& code = row->normalized.account_code;
        if (code && codes.contains(platform::trim_white_space(*code)))
            out.kept.push_back(row);
        else
            out.set_aside.push_back(row);
    }
    return out;
}

// The movement is debit minus credit whatever the import's sign convention: the signed text
// follows the convention and would put credits on the debit side under credit_positive.
std::expected<FilteredRows, PopulationError> filter_side(RowRefs in_scope, records::SignScope sign_scope) {
    FilteredRows out;
    if (sign_scope == records::SignScope::all) {
        out.kept = std::move(in_scope);
        return out;
    }
    const int wanted = sign_scope == records::SignScope::debits ? 1 : -1;
    for (const ImportedRow* row : in_scope) {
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
        (sign == wanted ? out.kept : out.set_aside).push_back(row);
        if (sign == 0) out.no_movement.push_back(row);
    }
    return out;
}

// A filter that leaves nothing is refused: an empty population would read as a clean result.
std::expected<void, PopulationError> check_something_admitted(const RowRefs& admitted,
                                                              const records::PopulationDefinition& definition) {
    using K = PopulationError::Kind;
    if (!admitted.empty()) return {};
    if (definition.sign_scope != records::SignScope::all)
        return std::unexpected(error_of(K::no_movement_on_side, definition.sign_scope == records::SignScope::debits
                                                                    ? "debits only"
                                                                    : "credits only"));
    if (!definition.account_codes.empty()) {
        std::string joined;
        for (const std::string& code : definition.account_codes) {
            if (!joined.empty()) joined += ", ";
            joined += code;
        }
        return std::unexpected(error_of(K::no_rows_for_account_codes, std::move(joined)));
    }
    return {};
}

std::expected<records::PopulationBridge, PopulationError> measure_bridge(const ClassifiedRows& rows,
                                                                         const FilteredRows& accounts,
                                                                         const FilteredRows& side) {
    records::PopulationBridge bridge;
    const std::pair<const RowRefs*, PopulationMetrics*> sets[] = {{&rows.all_rows, &bridge.source_rows},
                                                                  {&rows.structural, &bridge.structural_exclusions},
                                                                  {&rows.user_excluded, &bridge.user_exclusions},
                                                                  {&rows.blocked, &bridge.blocked_rows_not_admitted},
                                                                  {&side.set_aside, &bridge.opposite_sign_units},
                                                                  {&accounts.set_aside, &bridge.out_of_scope_accounts},
                                                                  {&side.kept, &bridge.eligible_rows}};
    for (auto [set, metrics] : sets) {
        auto m = compute_population_metrics(*set);
        if (!m) return std::unexpected(m.error());
        *metrics = std::move(*m);
    }
    return bridge;
}

// The population up to its units: what it keeps of the import and the definition, the bridge,
// and the balance check and control total measured on the admitted rows.
std::expected<records::PopulationResult, PopulationError> population_head(
    const records::ImportResult& import, const records::PopulationDefinition& definition,
    records::PopulationBridge bridge) {
    auto balance =
        balance_check_status(definition.source_scope, definition.request_full_gl_balance_check, bridge.eligible_rows);
    if (!balance) return std::unexpected(balance.error());
    auto control = control_total_status(definition.control_total, bridge.eligible_rows.net_movement);
    if (!control) return std::unexpected(control.error());

    records::PopulationResult result;
    result.population_version = std::string(POPULATION_FINGERPRINT_VERSION);
    result.import_version = import.import_version;
    result.source_workbook_fingerprint = import.workbook_fingerprint;
    result.sheet_name = import.sheet_name;
    result.header_row = import.header_row;
    result.mapping_fingerprint = import.mapping_fingerprint;
    result.mapped_fields = import.mapped_fields;
    result.decisions = import.decisions;
    result.sampling_unit = definition.sampling_unit;
    result.bridge = std::move(bridge);
    result.balance_check = std::move(*balance);
    result.control_total = std::move(*control);
    return result;
}

// The units are built on the workers a stretch at a time, and each stretch's text is hashed as
// soon as it is written, so that the fingerprint's one sequential hash runs beside the building
// rather than after it. The digest is that of the finished population's text.
std::expected<void, PopulationError> build_units_and_fingerprint(const records::ImportResult& import,
                                                                 const GroupedRows& grouped,
                                                                 records::PopulationResult& result) {
    const std::size_t count = grouped.unit_count();
    result.units.resize(count);
    std::vector<std::optional<PopulationError>> failures(count);
    const unsigned threads = platform::WorkerPool::shared().size();
    records::PopulationFingerprintInput input = records::PopulationFingerprintInput::of(result);
    input.units.prepare = [&](std::size_t begin, std::size_t end) {
        build_units(import, result.sampling_unit, grouped, begin, end, result.units, failures);
    };
    input.units.most_writers = threads - 1;
    result.population_fingerprint = records::fingerprint_of(input, threads);
    if (auto failure = first_failure(failures)) return std::unexpected(std::move(*failure));
    return {};
}

}  // namespace

std::expected<SetAsideLines, PopulationError> set_aside_lines(const records::ImportResult& import,
                                                              const records::PopulationDefinition& definition) {
    const ClassifiedRows rows = classify_rows(import.rows);
    FilteredRows accounts = filter_accounts(rows.eligible, definition.account_codes);
    auto side = filter_side(std::move(accounts.kept), definition.sign_scope);
    if (!side) return std::unexpected(side.error());
    // Both lists point into the import's rows in source order, so they are sorted as addresses and
    // the lines of no movement, a part of those set aside, are taken out in one pass.
    RowRefs other_side;
    other_side.reserve(side->set_aside.size() - side->no_movement.size());
    std::ranges::set_difference(side->set_aside, side->no_movement, std::back_inserter(other_side));
    SetAsideLines out;
    for (auto [set, metrics] :
         {std::pair{&accounts.set_aside, &out.outside_accounts}, std::pair{&other_side, &out.other_side},
          std::pair{&side->no_movement, &out.no_movement}}) {
        auto m = compute_population_metrics(*set);
        if (!m) return std::unexpected(m.error());
        *metrics = std::move(*m);
    }
    out.no_movement_rows = std::move(side->no_movement);
    return out;
}

std::expected<records::PopulationResult, PopulationError> build_population(
    const records::ImportResult& import, const records::PopulationDefinition& definition) {
    if (auto checked = check_request(import, definition); !checked) return std::unexpected(checked.error());
    const ClassifiedRows rows = classify_rows(import.rows);
    FilteredRows accounts = filter_accounts(rows.eligible, definition.account_codes);
    auto side = filter_side(std::move(accounts.kept), definition.sign_scope);
    if (!side) return std::unexpected(side.error());
    if (auto admitted = check_something_admitted(side->kept, definition); !admitted)
        return std::unexpected(admitted.error());

    auto bridge = measure_bridge(rows, accounts, *side);
    if (!bridge) return std::unexpected(bridge.error());
    auto result = population_head(import, definition, std::move(*bridge));
    if (!result) return std::unexpected(result.error());
    auto grouped = group_rows(definition.sampling_unit, side->kept);
    if (!grouped) return std::unexpected(grouped.error());
    if (auto built = build_units_and_fingerprint(import, *grouped, *result); !built)
        return std::unexpected(built.error());
    return result;
}

}  // namespace quarrow::import
