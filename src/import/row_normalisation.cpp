#include "import/row_normalisation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <exception>
#include <thread>
#include <utility>

#include "import/cell_dates.h"
#include "import/row_issues.h"
#include "platform/hashing.h"
#include "platform/unicode.h"
#include "platform/work_in_stretches.h"

namespace quarrow::import {

using records::ImportedRow;
using records::ImportIssue;
using records::MappedField;
using records::MappedFieldKind;
using Kind = records::SourceValueKind;
using platform::Decimal;

namespace {

bool is_ascii_alnum(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char ascii_lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// A byte that is ASCII and not white space: a text that starts and ends with one needs no trimming.
bool solid_ascii(char c) noexcept {
    const auto b = static_cast<unsigned char>(c);
    return b > 0x20 && b < 0x80;
}

std::string_view trim(std::string_view text) noexcept {
    if (text.empty() || (solid_ascii(text.front()) && solid_ascii(text.back()))) return text;
    return platform::trim_white_space(text);
}

bool blank_text(std::string_view text) noexcept {
    if (text.empty()) return true;
    if (solid_ascii(text.front())) return false;
    return platform::is_blank(text);
}

const WorksheetCell* cell_at(const WorksheetRow& row, std::uint64_t column) noexcept {
    return column < row.cells.size() ? &row.cells[static_cast<std::size_t>(column)] : nullptr;
}
const WorksheetCell* cell_at(const WorksheetRow& row, const std::optional<std::uint64_t>& column) noexcept {
    return column ? cell_at(row, *column) : nullptr;
}

bool is_blank_cell(const WorksheetCell* cell) noexcept {
    return cell == nullptr || cell->kind == Kind::empty || blank_text(cell->raw());
}

// The trimmed raw text of a mapped column's cell; none when unmapped, beyond the row or blank.
std::optional<std::string> cell_text(const WorksheetRow& row, const std::optional<std::uint64_t>& column) {
    const WorksheetCell* cell = cell_at(row, column);
    if (cell == nullptr) return std::nullopt;
    const std::string_view t = trim(cell->raw());
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

// normalise_label(text) == label, without making the label of `text`.
bool label_equals(std::string_view text, std::string_view label) noexcept {
    std::size_t i = 0;
    for (char c : text) {
        if (!is_ascii_alnum(c)) continue;
        if (i == label.size() || label[i] != ascii_lower(c)) return false;
        ++i;
    }
    return i == label.size();
}

std::string decimal_text(const Decimal& d) { return platform::canonical_decimal(d); }

// The amount of a row from its two sides, at most one of them non-zero: absolute is their sum and
// signed their difference under the sign convention, so both are the non-zero side's text, the
// signed one with a minus when that side counts negative.
records::NormalizedAmount make_amount(records::SignConvention sign, const Decimal& debit, const Decimal& credit) {
    records::NormalizedAmount a;
    a.sign_convention = sign;
    const bool on_credit = !credit.is_zero();
    const std::string magnitude = decimal_text(on_credit ? credit : debit);
    a.debit = on_credit ? std::string("0") : magnitude;
    a.credit = on_credit ? magnitude : std::string("0");
    a.absolute = magnitude;
    const bool negative = on_credit == (sign == records::SignConvention::debit_positive);
    a.signed_amount = negative && magnitude != "0" ? "-" + magnitude : magnitude;
    return a;
}

// The value of one amount cell: absent (blank), a value, or the finding it raised.
struct AmountCell {
    std::optional<Decimal> value;
    std::optional<ImportIssue> issue;
};

}  // namespace

// ---- Labels and indicators

std::string normalise_label(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (is_ascii_alnum(c)) out.push_back(ascii_lower(c));
    }
    return out;
}

namespace {

// The label words of totals and balances: a label that is exactly one of the first five, or
// begins with one of the others.
struct LabelWord {
    std::string_view text;
    bool whole;
};
constexpr LabelWord kLabelWords[] = {
    {"total", true},
    {"subtotal", true},
    {"grandtotal", true},
    {"endofreport", true},
    {"reportfooter", true},
    {"openingbalance", false},
    {"closingbalance", false},
    {"balancebroughtforward", false},
    {"balancecarriedforward", false},
    {"openingsaldo", false},
    {"sluitingsaldo", false},
    {"netchangeandendingbalance", false},
};

// For each byte, the words whose first letter it is.
constexpr auto kWordsByFirstLetter = [] {
    std::array<std::uint16_t, 256> masks{};
    for (std::size_t w = 0; w < std::size(kLabelWords); ++w) {
        masks[static_cast<unsigned char>(kLabelWords[w].text[0])] |= static_cast<std::uint16_t>(1u << w);
    }
    return masks;
}();

}  // namespace

bool is_total_or_balance_label(std::string_view text) noexcept {
    // The label is matched as it is made, letter by letter, against the words still possible;
    // nearly every cell of a ledger is ruled out by its first letter or two.
    std::uint32_t alive = 0;
    std::size_t n = 0;  // characters of the label so far
    for (char c : text) {
        if (!is_ascii_alnum(c)) continue;
        const char lc = ascii_lower(c);
        if (n == 0) {
            alive = kWordsByFirstLetter[static_cast<unsigned char>(lc)];
        } else {
            for (std::uint32_t rest = alive; rest != 0; rest &= rest - 1) {
                const auto w = static_cast<std::size_t>(std::countr_zero(rest));
                const std::string_view word = kLabelWords[w].text;
                if (n >= word.size() || word[n] != lc) alive &= ~(1u << w);
            }
        }
        ++n;
        if (alive == 0) return false;
        for (std::uint32_t rest = alive; rest != 0; rest &= rest - 1) {
            const auto w = static_cast<std::size_t>(std::countr_zero(rest));
            if (!kLabelWords[w].whole && n == kLabelWords[w].text.size()) return true;
        }
    }
    for (std::uint32_t rest = alive; rest != 0; rest &= rest - 1) {
        const auto w = static_cast<std::size_t>(std::countr_zero(rest));
        if (kLabelWords[w].whole && n == kLabelWords[w].text.size()) return true;
    }
    return false;
}

std::set<std::string, std::less<>> normalise_indicator_set(const std::set<std::string>& indicators) {
    std::set<std::string, std::less<>> out;
    for (const std::string& value : indicators) {
        const std::string_view t = platform::trim_white_space(value);
        if (!t.empty()) out.insert(platform::to_lower_ascii(t));
    }
    return out;
}

// ---- One row

RowNormaliser::RowNormaliser(const RowNormalisationInput& input) : in_(input) {
    platform::append_framed_part(id_input_, SOURCE_ROW_ID_VERSION);
    platform::append_framed_part(id_input_, in_.workbook_fingerprint);
    platform::append_framed_part(id_input_, in_.sheet_name);
    id_prefix_size_ = id_input_.size();
    for (std::size_t column = 0; column < in_.header_cells.size(); ++column) {
        std::string label = normalise_label(in_.header_cells[column].raw());
        if (!label.empty()) header_labels_.push_back(Label{column, std::move(label)});
    }
    tokens_ = CurrencyTokens(in_.conventions.accepted_currency_tokens);
    if (const auto* layout = std::get_if<records::AmountWithIndicator>(&in_.mapping.amount)) {
        debit_indicators_ = normalise_indicator_set(layout->debit_indicators);
        credit_indicators_ = normalise_indicator_set(layout->credit_indicators);
    }
    // A bound that does not read is no bound; the request check has refused such bounds already.
    const records::DatePolicy& dates = in_.conventions.dates;
    if (dates.expected_from) expected_from_ = platform::parse_iso_date(*dates.expected_from);
    if (dates.expected_to) expected_to_ = platform::parse_iso_date(*dates.expected_to);
}

ImportedRow RowNormaliser::normalise(const SourceRowGroup& group) {
    const WorksheetRow& row = group.cells();
    const std::uint32_t number = group.row_number();
    const records::ColumnMapping& mapping = in_.mapping;
    ImportedRow out;
    std::vector<ImportIssue>& issues = out.issues;
    records::NormalizedFields& n = out.normalized;

    // 1. Identity: the framed parts that every row shares, then the row's number, hashed at once.
    char digits[16];
    const auto [end, ec] = std::to_chars(std::begin(digits), std::end(digits), number);
    (void)ec;
    const std::string_view number_text(digits, static_cast<std::size_t>(end - digits));
    id_input_.resize(id_prefix_size_);
    platform::append_framed_part(id_input_, number_text);
    hash_.update(id_input_);
    out.identity.workbook_fingerprint = std::string(in_.workbook_fingerprint);
    out.identity.sheet_name = std::string(in_.sheet_name);
    out.identity.original_row_number = number;
    out.identity.continuation_rows = group.continuation_rows;
    out.identity.normalized_row_id = platform::hex_lower(hash_.finish());

    // 2. The mapped cells as read; the list is in field order, so each entry goes at the end.
    for (const MappedColumn& mc : in_.mapped_columns) {
        records::SourceValueSnapshot snapshot;
        if (const WorksheetCell* cell = cell_at(row, mc.column)) {
            snapshot.kind = cell->kind;
            snapshot.raw = std::string(cell->raw());
            if (const auto formula = cell->formula()) snapshot.formula = std::string(*formula);
        }
        out.original_mapped_values.emplace_hint(out.original_mapped_values.end(), mc.field, std::move(snapshot));
    }

    // 3. Structural proposal.
    std::size_t non_blank = 0;
    for (const WorksheetCell& cell : row.cells) {
        if (!is_blank_cell(&cell)) ++non_blank;
    }
    if (non_blank == 0) {
        issues.push_back(row_issue::blank_row());
    } else {
        bool repeated = false;
        if (header_labels_.size() >= 2) {
            std::size_t count = 0;
            for (const Label& l : header_labels_) {
                const WorksheetCell* cell = cell_at(row, l.column);
                if (cell != nullptr && label_equals(cell->raw(), l.label)) ++count;
            }
            repeated = count >= 2 && count * 100 / header_labels_.size() >= 60;
        }
        if (repeated) {
            issues.push_back(row_issue::repeated_header());
        } else {
            for (const WorksheetCell& cell : row.cells) {
                if (is_total_or_balance_label(cell.raw())) {
                    issues.push_back(row_issue::total_or_balance_row());
                    break;
                }
            }
        }
    }

    // 4. User exclusion.
    const auto exclusion = in_.user_exclusions.find(number);
    const bool excluded = exclusion != in_.user_exclusions.end();
    if (excluded) issues.push_back(row_issue::user_excluded(exclusion->second.actor, exclusion->second.reason));

    // 5. Mapped cells with formula trouble.
    for (const MappedColumn& mc : in_.mapped_columns) {
        const WorksheetCell* cell = cell_at(row, mc.column);
        if (cell == nullptr) continue;
        if (cell->kind == Kind::error) {
            issues.push_back(row_issue::formula_error(mc.field, cell->raw()));
        } else if (cell->formula() && (cell->kind == Kind::empty || blank_text(cell->raw()))) {
            issues.push_back(row_issue::formula_result_missing(mc.field));
        }
    }

    // 6. Text fields, trimmed and otherwise as written.
    n.journal_number = cell_text(row, mapping.journal_number);
    n.document_number = cell_text(row, mapping.document_number);
    n.batch_number = cell_text(row, mapping.batch_number);
    n.description = cell_text(row, mapping.description);
    n.account_code = cell_text(row, mapping.account_code);
    n.account_name = cell_text(row, mapping.account_name);
    n.counterparty = cell_text(row, mapping.counterparty);
    n.counterparty_code = cell_text(row, mapping.counterparty_code);
    n.preparer = cell_text(row, mapping.preparer);
    n.source_type = cell_text(row, mapping.source_type);
    n.branch = cell_text(row, mapping.branch);
    n.cost_centre = cell_text(row, mapping.cost_centre);
    n.currency = cell_text(row, mapping.currency);
    n.running_balance = cell_text(row, mapping.running_balance);
    n.custom_group_key = cell_text(row, mapping.custom_group_key);

    // 7. Custom risk values, by name.
    for (const auto& [name, column] : mapping.custom_risk_columns) {
        if (auto text = cell_text(row, column)) n.custom_risk.emplace_hint(n.custom_risk.end(), name, std::move(*text));
    }

    // 8. Account section.
    if (in_.sections != nullptr) {
        const SectionAssignment& s = *in_.sections;
        const auto placed = s.row_sections.find(number);
        if (s.header_rows.contains(number)) {
            issues.push_back(row_issue::section_header_row());
        } else if (placed != s.row_sections.end() && placed->second.seen &&
                   placed->second.section < s.sections.size()) {
            const AccountSection& section = s.sections[placed->second.section];
            n.account_code = section.code;
            n.account_name = section.name;
            n.account_section_row = section.header_row_number;
            n.account_code_synthesised = section.code_synthesised;
        } else if (non_blank > 1) {
            issues.push_back(row_issue::missing_account_section());
        } else {
            issues.push_back(row_issue::header_remnant_row());
        }
    }

    // 9. Amount.
    const records::DecimalConvention& dc = in_.conventions.decimal;
    auto read_amount_cell = [&](std::uint64_t column, MappedFieldKind kind) {
        AmountCell result;
        const WorksheetCell* cell = cell_at(row, column);
        if (is_blank_cell(cell)) return result;
        const auto fail = [&](AmountTextError e) {
            result.issue = row_issue::amount_text(e, records::mapped_field(kind), cell->raw());
        };
        switch (cell->kind) {
            case Kind::number:
                // The workbook's own number: its exact text, whatever the user's separators.
                if (const auto v = Decimal::parse(cell->raw())) {
                    result.value = *v;
                } else {
                    fail(AmountTextError::invalid_amount);
                }
                break;
            case Kind::text:
                if (const auto v = parse_amount(cell->raw(), dc.decimal_separator, dc.thousands_separator, tokens_)) {
                    result.value = *v;
                } else {
                    fail(v.error());
                }
                break;
            default:
                fail(AmountTextError::invalid_amount);
                break;
        }
        return result;
    };
    std::visit(
        [&](const auto& layout) {
            using L = std::decay_t<decltype(layout)>;
            if constexpr (std::is_same_v<L, records::DebitCreditAmounts>) {
                AmountCell debit = read_amount_cell(layout.debit_column, MappedFieldKind::debit_amount);
                AmountCell credit = read_amount_cell(layout.credit_column, MappedFieldKind::credit_amount);
                if (debit.issue || credit.issue) {
                    if (debit.issue) issues.push_back(std::move(*debit.issue));
                    if (credit.issue) issues.push_back(std::move(*credit.issue));
                } else if (!debit.value && !credit.value) {
                    issues.push_back(row_issue::missing_amount(AmountLayout::debit_credit));
                } else if ((debit.value && debit.value->is_negative()) ||
                           (credit.value && credit.value->is_negative())) {
                    issues.push_back(row_issue::negative_debit_or_credit(AmountLayout::debit_credit));
                } else if (debit.value && credit.value && !debit.value->is_zero() && !credit.value->is_zero()) {
                    issues.push_back(row_issue::conflicting_debit_and_credit());
                } else {
                    n.amount =
                        make_amount(layout.sign, debit.value.value_or(Decimal{}), credit.value.value_or(Decimal{}));
                }
            } else if constexpr (std::is_same_v<L, records::SignedAmounts>) {
                AmountCell v = read_amount_cell(layout.amount_column, MappedFieldKind::signed_amount);
                if (v.issue) {
                    issues.push_back(std::move(*v.issue));
                } else if (!v.value) {
                    issues.push_back(row_issue::missing_amount(AmountLayout::signed_amount));
                } else {
                    const bool debit_side =
                        v.value->is_negative() == (layout.positive_is == records::SignConvention::credit_positive);
                    const Decimal magnitude = v.value->abs();
                    n.amount = debit_side ? make_amount(layout.positive_is, magnitude, Decimal{})
                                          : make_amount(layout.positive_is, Decimal{}, magnitude);
                }
            } else {
                AmountCell v = read_amount_cell(layout.amount_column, MappedFieldKind::amount);
                if (v.issue) {
                    issues.push_back(std::move(*v.issue));
                } else if (!v.value) {
                    issues.push_back(row_issue::missing_amount(AmountLayout::amount_and_indicator));
                } else if (v.value->is_negative()) {
                    issues.push_back(row_issue::negative_debit_or_credit(AmountLayout::amount_and_indicator));
                } else {
                    const WorksheetCell* cell = cell_at(row, layout.indicator_column);
                    std::string indicator;
                    if (cell != nullptr) {
                        const std::string_view t = trim(cell->raw());
                        indicator.assign(t);
                        for (char& c : indicator) c = ascii_lower(c);
                    }
                    if (debit_indicators_.contains(indicator)) {
                        n.amount = make_amount(layout.sign, *v.value, Decimal{});
                    } else if (credit_indicators_.contains(indicator)) {
                        n.amount = make_amount(layout.sign, Decimal{}, *v.value);
                    } else {
                        issues.push_back(row_issue::unknown_debit_credit_indicator(indicator));
                    }
                }
            }
        },
        static_cast<const records::AmountMapping::variant_type&>(mapping.amount));

    // 10. Dates.
    const records::DatePolicy& policy = in_.conventions.dates;
    const std::pair<records::DateField, const std::optional<std::uint64_t>*> date_columns[] = {
        {records::DateField::transaction, &mapping.transaction_date},
        {records::DateField::posting, &mapping.posting_date},
        {records::DateField::document, &mapping.document_date},
    };
    for (const auto& [date_field, column] : date_columns) {
        if (!*column) continue;
        const WorksheetCell* cell = cell_at(row, **column);
        if (is_blank_cell(cell)) {
            if (policy.required_field == date_field) issues.push_back(row_issue::missing_date(date_field));
            continue;
        }
        const auto date = parse_cell_date(*cell, policy.convention);
        if (!date) {
            issues.push_back(row_issue::cell_date(date.error(), date_mapped_field(date_field), cell->raw()));
            continue;
        }
        std::string text = platform::format_iso_date(*date);
        if ((expected_from_ && *date < *expected_from_) || (expected_to_ && *date > *expected_to_)) {
            issues.push_back(
                row_issue::date_outside_range(policy.outside_range_action, date_mapped_field(date_field), text));
        }
        n.dates.emplace_hint(n.dates.end(), date_field, std::move(text));
    }

    // 11. Sampling-unit identifier.
    switch (in_.requirements.sampling_unit) {
        case records::SamplingUnitKind::line:
            break;
        case records::SamplingUnitKind::journal:
            if (!n.journal_number)
                issues.push_back(row_issue::missing_sampling_unit_identifier(records::SamplingUnitKind::journal));
            break;
        case records::SamplingUnitKind::document:
            if (!n.document_number)
                issues.push_back(row_issue::missing_sampling_unit_identifier(records::SamplingUnitKind::document));
            break;
        case records::SamplingUnitKind::custom:
            if (!n.custom_group_key)
                issues.push_back(row_issue::missing_sampling_unit_identifier(records::SamplingUnitKind::custom));
            break;
    }

    // 12. Description.
    if (mapping.description && !n.description) issues.push_back(row_issue::blank_description());

    // 13. Override of a structural proposal.
    const auto override_it = in_.structural_inclusion_overrides.find(number);
    const bool overridden = override_it != in_.structural_inclusion_overrides.end();
    if (overridden && std::any_of(issues.begin(), issues.end(), [](const ImportIssue& i) {
            return i.severity == records::IssueSeverity::structural;
        })) {
        issues.push_back(row_issue::structural_rule_overridden(override_it->second.actor, override_it->second.reason));
    }

    // 14. Decisions and classification.
    if (excluded) out.user_exclusion_decision = exclusion->second;
    if (overridden) out.structural_inclusion_override = override_it->second;
    out.classification = classify_row(issues, excluded, overridden);
    return out;
}

ImportedRow normalise_import_row(const SourceRowGroup& row, const RowNormalisationInput& input) {
    RowNormaliser normaliser(input);
    return normaliser.normalise(row);
}

std::vector<ImportedRow> normalise_import_rows(std::span<const SourceRowGroup> rows, const RowNormalisationInput& input,
                                               unsigned threads) {
    // Small imports are not worth a thread.
    constexpr std::size_t kRowsPerThread = 4096;
    std::vector<ImportedRow> out;
    if (threads == 1 || rows.size() < 2 * kRowsPerThread) {
        out.reserve(rows.size());
        RowNormaliser normaliser(input);
        for (const SourceRowGroup& row : rows) out.push_back(normaliser.normalise(row));
        return out;
    }
    // Each worker fills its own stretch of the result in place.
    out.resize(rows.size());
    platform::run_in_stretches(
        rows.size(), threads,
        [&](std::size_t begin, std::size_t end) {
            RowNormaliser normaliser(input);
            for (std::size_t i = begin; i < end; ++i) out[i] = normaliser.normalise(rows[i]);
        },
        kRowsPerThread);
    return out;
}

}  // namespace quarrow::import
