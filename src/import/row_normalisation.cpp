#include "import/row_normalisation.h"

#include <algorithm>
#include <utility>

#include "import/cell_dates.h"
#include "import/labels.h"
#include "import/row_issues.h"
#include "platform/unicode.h"
#include "platform/work_in_stretches.h"

namespace quarrow::import {

using records::ImportedRow;
using records::ImportIssue;
using records::MappedFieldKind;
using records::NormalizedFields;
using records::RowDecision;
using Kind = records::SourceValueKind;
using platform::Decimal;

namespace {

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

const RowDecision* decision_for(const DecisionMap& decisions, std::uint32_t row) {
    const auto it = decisions.find(row);
    return it == decisions.end() ? nullptr : &it->second;
}

bool has_structural_finding(std::span<const ImportIssue> issues) {
    return std::any_of(issues.begin(), issues.end(),
                       [](const ImportIssue& i) { return i.severity == records::IssueSeverity::structural; });
}

// The amount of a row from its two sides, at most one of them non-zero: absolute is their sum and
// signed their difference under the sign convention, so both are the non-zero side's text, the
// signed one with a minus when that side counts negative.
records::NormalizedAmount make_amount(records::SignConvention sign, const Decimal& debit, const Decimal& credit) {
    records::NormalizedAmount a;
    a.sign_convention = sign;
    const bool on_credit = !credit.is_zero();
    const std::string magnitude = platform::canonical_decimal(on_credit ? credit : debit);
    a.debit = on_credit ? std::string("0") : magnitude;
    a.credit = on_credit ? magnitude : std::string("0");
    a.absolute = magnitude;
    const bool negative = on_credit == (sign == records::SignConvention::debit_positive);
    a.signed_amount = negative && magnitude != "0" ? "-" + magnitude : magnitude;
    return a;
}

// Debit and credit figures as a reading takes them: both sides kept, so that the posting's debit
// less credit is what the row moved the balance by.
records::NormalizedAmount amount_of_figures(records::SignConvention sign, const SidedFigures& f) {
    if (f.debit.is_zero() || f.credit.is_zero()) return make_amount(sign, f.debit, f.credit);
    records::NormalizedAmount a;
    a.sign_convention = sign;
    a.debit = platform::canonical_decimal(f.debit);
    a.credit = platform::canonical_decimal(f.credit);
    a.absolute = platform::canonical_decimal(f.debit.add(f.credit).value_or(f.debit));
    const auto net =
        sign == records::SignConvention::debit_positive ? f.debit.subtract(f.credit) : f.credit.subtract(f.debit);
    a.signed_amount = platform::canonical_decimal(net.value_or(Decimal{}));
    return a;
}

bool sign_hidden_at(const WorksheetRow& row, std::uint64_t column) {
    const WorksheetCell* cell = cell_at(row, column);
    return cell && cell->sign_hidden();
}

// The value of one amount cell: absent (blank), a value, or the finding it raised.
struct AmountCell {
    std::optional<Decimal> value;
    std::optional<ImportIssue> issue;
};

AmountCell read_amount_cell(const WorksheetRow& row, std::uint64_t column, MappedFieldKind field,
                            const records::DecimalConvention& dc, const CurrencyTokens& tokens) {
    AmountCell result;
    const WorksheetCell* cell = cell_at(row, column);
    if (is_blank_cell(cell)) return result;
    const auto fail = [&](AmountTextError e) {
        result.issue = row_issue::amount_text(e, records::mapped_field(field));
    };
    const auto not_a_number = [&] {
        return AmountTextError{AmountTextError::Kind::invalid_amount, std::string(cell->raw())};
    };
    switch (cell->kind) {
        case Kind::number:
            // The workbook's own number: its exact text, whatever the user's separators.
            if (const auto v = Decimal::parse(cell->raw())) {
                result.value = *v;
            } else {
                fail(not_a_number());
            }
            break;
        case Kind::text:
            if (auto v = parse_amount(cell->raw(), dc.decimal_separator, dc.thousands_separator, tokens)) {
                result.value = *v;
            } else {
                fail(std::move(v.error()));
            }
            break;
        default:
            fail(not_a_number());
            break;
    }
    return result;
}

void check_sampling_unit(records::SamplingUnitKind unit, const NormalizedFields& n, std::vector<ImportIssue>& issues) {
    bool identified = true;
    switch (unit) {
        case records::SamplingUnitKind::line:
            break;
        case records::SamplingUnitKind::journal:
            identified = n.journal_number.has_value();
            break;
        case records::SamplingUnitKind::document:
            identified = n.document_number.has_value();
            break;
        case records::SamplingUnitKind::custom:
            identified = n.custom_group_key.has_value();
            break;
    }
    if (!identified) issues.push_back(row_issue::missing_sampling_unit_identifier(unit));
}

}  // namespace

bool has_readable_date_cell(const WorksheetRow& row, const records::ColumnMapping& m,
                            records::DateConvention convention) {
    for (const std::optional<std::uint64_t>* column : {&m.transaction_date, &m.posting_date, &m.document_date}) {
        if (!*column) continue;
        const WorksheetCell* cell = cell_at(row, **column);
        if (!is_blank_cell(cell) && parse_cell_date(*cell, convention)) return true;
    }
    return false;
}

bool has_total_or_balance_words(const WorksheetRow& row, const records::ColumnMapping& m,
                                records::DateConvention convention) {
    // An account named like a balance ("Opening Balance Equity", or "Report à nouveau" beside its
    // code 110) is an account, but an account cell that is wholly a label ("Total", "Closing
    // balance 31 Mar") with nothing else naming an account is the report's line. A dated row whose
    // narrative only begins with a balance wording ("Carried forward correction") is a posting.
    std::optional<bool> dated;
    for (std::size_t column = 0; column < row.cells.size(); ++column) {
        const LabelReading reading = read_total_or_balance_label(row.cells[column].raw());
        if (reading == LabelReading::none) continue;
        if (column == m.account_code || column == m.account_name) {
            if (reading != LabelReading::whole) continue;
            const std::optional<std::uint64_t> other = column == m.account_code ? m.account_name : m.account_code;
            const WorksheetCell* beside = other ? cell_at(row, *other) : nullptr;
            if (is_blank_cell(beside) || read_total_or_balance_label(beside->raw()) == LabelReading::whole) return true;
            continue;
        }
        if (reading == LabelReading::whole) return true;
        if (!dated) dated = has_readable_date_cell(row, m, convention);
        if (!*dated) return true;
    }
    // "Total 411000" in a row whose dates do not read is that account's total line; a dated row
    // narrated "Total for March" is a posting.
    for (std::size_t column = 0; column < row.cells.size(); ++column) {
        if (column == m.account_code || column == m.account_name) continue;
        if (is_account_total_label(row.cells[column].raw())) return !has_readable_date_cell(row, m, convention);
    }
    return false;
}

// ---- One row

RowNormaliser::RowNormaliser(const RowNormalisationInput& input)
    : in_(input), identity_(input.workbook_fingerprint, input.sheet_name) {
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
    ImportedRow out;
    identify(group, out.identity);
    snapshot_mapped_cells(row, out);
    const std::size_t non_blank = propose_structural_exclusion(row, number, out.issues);
    const RowDecision* exclusion = decision_for(in_.user_exclusions, number);
    if (exclusion != nullptr) out.issues.push_back(row_issue::user_excluded(exclusion->actor, exclusion->reason));
    check_formulas(row, out.issues);
    read_text_fields(row, out.normalized);
    if (in_.sections != nullptr) {
        place_in_section(number, non_blank, out);
    } else if (in_.heading_rows != nullptr && in_.heading_rows->contains(number) &&
               !has_structural_finding(out.issues)) {
        out.issues.push_back(row_issue::section_header_row());
    }
    read_amount(row, out);
    read_dates(row, out);
    check_sampling_unit(in_.requirements.sampling_unit, out.normalized, out.issues);
    if (in_.mapping.description && !out.normalized.description) out.issues.push_back(row_issue::blank_description());

    // An override restores a structural proposal, and says so, only where there is one.
    const RowDecision* restored = decision_for(in_.structural_inclusion_overrides, number);
    if (restored != nullptr && has_structural_finding(out.issues)) {
        out.issues.push_back(row_issue::structural_rule_overridden(restored->actor, restored->reason));
    }
    if (exclusion != nullptr) out.user_exclusion_decision = *exclusion;
    if (restored != nullptr) out.structural_inclusion_override = *restored;
    out.classification = classify_row(out.issues, exclusion != nullptr, restored != nullptr);
    return out;
}

void RowNormaliser::identify(const SourceRowGroup& group, records::SourceIdentity& identity) {
    identity.workbook_fingerprint = std::string(in_.workbook_fingerprint);
    identity.sheet_name = std::string(in_.sheet_name);
    identity.original_row_number = group.row_number();
    identity.continuation_rows = group.continuation_rows;
    identity.normalized_row_id = identity_.of_row(group.row_number());
}

void RowNormaliser::snapshot_mapped_cells(const WorksheetRow& row, ImportedRow& out) const {
    // The list is in field order, so each entry goes at the end.
    for (const MappedColumn& mc : in_.mapped_columns) {
        records::SourceValueSnapshot snapshot;
        if (const WorksheetCell* cell = cell_at(row, mc.column)) {
            snapshot.kind = cell->kind;
            snapshot.raw = std::string(cell->raw());
            if (const auto formula = cell->formula()) snapshot.formula = std::string(*formula);
        }
        out.original_mapped_values.emplace_hint(out.original_mapped_values.end(), mc.field, std::move(snapshot));
    }
}

std::size_t RowNormaliser::propose_structural_exclusion(const WorksheetRow& row, std::uint32_t number,
                                                        std::vector<ImportIssue>& issues) const {
    std::size_t non_blank = 0;
    const WorksheetCell* only = nullptr;
    for (const WorksheetCell& cell : row.cells) {
        if (is_blank_cell(&cell)) continue;
        ++non_blank;
        only = &cell;
    }
    if (non_blank == 0) {
        issues.push_back(row_issue::blank_row());
    } else if (non_blank == 1 && platform::trim_white_space(only->raw()) == GL_TEMPLATE_INSTRUCTION) {
        // The GL template's instruction beneath its header belongs to the template, not to the
        // ledger pasted below it.
        issues.push_back(row_issue::header_remnant_row());
    } else if (repeats_header(row)) {
        issues.push_back(row_issue::repeated_header());
    } else if ((in_.balance_rows != nullptr && in_.balance_rows->contains(number)) || has_total_or_balance_label(row)) {
        issues.push_back(row_issue::total_or_balance_row());
    }
    return non_blank;
}

bool RowNormaliser::has_total_or_balance_label(const WorksheetRow& row) const {
    return has_total_or_balance_words(row, in_.mapping, in_.conventions.dates.convention);
}

bool RowNormaliser::has_readable_date(const WorksheetRow& row) const {
    return has_readable_date_cell(row, in_.mapping, in_.conventions.dates.convention);
}

bool RowNormaliser::repeats_header(const WorksheetRow& row) const {
    // At least two of the header's labels, and at least 60 % of them, in their own columns.
    if (header_labels_.size() < 2) return false;
    std::size_t count = 0;
    for (const Label& l : header_labels_) {
        const WorksheetCell* cell = cell_at(row, l.column);
        if (cell != nullptr && label_equals(cell->raw(), l.label)) ++count;
    }
    return count >= 2 && count * 100 / header_labels_.size() >= 60;
}

void RowNormaliser::check_formulas(const WorksheetRow& row, std::vector<ImportIssue>& issues) const {
    for (const MappedColumn& mc : in_.mapped_columns) {
        const WorksheetCell* cell = cell_at(row, mc.column);
        if (cell == nullptr) continue;
        if (cell->kind == Kind::error) {
            issues.push_back(row_issue::formula_error(mc.field, cell->raw()));
        } else if (cell->formula() && (cell->kind == Kind::empty || blank_text(cell->raw()))) {
            issues.push_back(row_issue::formula_result_missing(mc.field));
        }
    }
}

void RowNormaliser::read_text_fields(const WorksheetRow& row, NormalizedFields& n) const {
    // Trimmed, and otherwise as written.
    const records::ColumnMapping& mapping = in_.mapping;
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
    for (const auto& [name, column] : mapping.custom_risk_columns) {
        if (auto text = cell_text(row, column)) n.custom_risk.emplace_hint(n.custom_risk.end(), name, std::move(*text));
    }
}

void RowNormaliser::place_in_section(std::uint32_t number, std::size_t non_blank, ImportedRow& out) const {
    const SectionAssignment& s = *in_.sections;
    const auto placed = s.row_sections.find(number);
    if (s.header_rows.contains(number)) {
        out.issues.push_back(row_issue::section_header_row());
    } else if (placed != s.row_sections.end() && placed->second.seen && placed->second.section < s.sections.size()) {
        const AccountSection& section = s.sections[placed->second.section];
        NormalizedFields& n = out.normalized;
        n.account_code = section.code;
        n.account_name = section.name;
        n.account_section_row = section.header_row_number;
        n.account_code_synthesised = section.code_synthesised;
        const bool set_aside = std::any_of(out.issues.begin(), out.issues.end(), [](const records::ImportIssue& i) {
            return i.severity == records::IssueSeverity::structural;
        });
        if (s.total_rows.contains(number) && !set_aside) out.issues.push_back(row_issue::total_or_balance_row());
    } else if (non_blank > 1 && s.sheet_account && s.sections.empty()) {
        // No heading in the sheet: the account the sheet names above its rows. Where headings name
        // the accounts, a line before the first stays without one. A line of one cell stays the
        // stray remnant it is without one.
        const AccountSection& section = *s.sheet_account;
        NormalizedFields& n = out.normalized;
        n.account_code = section.code;
        n.account_name = section.name;
        if (section.header_row_number != 0) n.account_section_row = section.header_row_number;
        n.account_code_synthesised = section.code_synthesised;
    } else if (non_blank > 1) {
        out.issues.push_back(row_issue::missing_account_section());
    } else {
        out.issues.push_back(row_issue::header_remnant_row());
    }
}

void RowNormaliser::read_amount(const WorksheetRow& row, ImportedRow& out) const {
    std::visit([&](const auto& layout) { read_amount_as(row, layout, out); },
               static_cast<const records::AmountMapping::variant_type&>(in_.mapping.amount));
}

void RowNormaliser::read_amount_as(const WorksheetRow& row, const records::DebitCreditAmounts& layout,
                                   ImportedRow& out) const {
    const records::DecimalConvention& dc = in_.conventions.decimal;
    AmountCell debit = read_amount_cell(row, layout.debit_column, MappedFieldKind::debit_amount, dc, tokens_);
    AmountCell credit = read_amount_cell(row, layout.credit_column, MappedFieldKind::credit_amount, dc, tokens_);
    std::vector<ImportIssue>& issues = out.issues;
    if (debit.issue || credit.issue) {
        if (debit.issue) issues.push_back(std::move(*debit.issue));
        if (credit.issue) issues.push_back(std::move(*credit.issue));
    } else if (!debit.value && !credit.value) {
        issues.push_back(row_issue::missing_amount(AmountLayout::debit_credit));
    } else if (layout.figures) {
        out.normalized.amount = amount_of_figures(
            layout.sign, figures_read(*layout.figures, debit.value, sign_hidden_at(row, layout.debit_column),
                                      credit.value, sign_hidden_at(row, layout.credit_column)));
    } else if ((debit.value && debit.value->is_negative()) || (credit.value && credit.value->is_negative())) {
        issues.push_back(row_issue::negative_debit_or_credit(AmountLayout::debit_credit));
    } else if (debit.value && credit.value && !debit.value->is_zero() && !credit.value->is_zero()) {
        issues.push_back(row_issue::conflicting_debit_and_credit());
    } else {
        out.normalized.amount =
            make_amount(layout.sign, debit.value.value_or(Decimal{}), credit.value.value_or(Decimal{}));
    }
}

void RowNormaliser::read_amount_as(const WorksheetRow& row, const records::SignedAmounts& layout,
                                   ImportedRow& out) const {
    AmountCell v =
        read_amount_cell(row, layout.amount_column, MappedFieldKind::signed_amount, in_.conventions.decimal, tokens_);
    if (v.issue) {
        out.issues.push_back(std::move(*v.issue));
    } else if (!v.value) {
        out.issues.push_back(row_issue::missing_amount(AmountLayout::signed_amount));
    } else {
        // An account printed in its own direction reads its sign the other way.
        const bool credit_positive = (layout.positive_is == records::SignConvention::credit_positive) !=
                                     signed_otherwise(layout, out.normalized);
        const bool debit_side = v.value->is_negative() == credit_positive;
        const Decimal magnitude = v.value->abs();
        out.normalized.amount = debit_side ? make_amount(layout.positive_is, magnitude, Decimal{})
                                           : make_amount(layout.positive_is, Decimal{}, magnitude);
    }
}

void RowNormaliser::read_amount_as(const WorksheetRow& row, const records::AmountWithIndicator& layout,
                                   ImportedRow& out) const {
    AmountCell v =
        read_amount_cell(row, layout.amount_column, MappedFieldKind::amount, in_.conventions.decimal, tokens_);
    if (v.issue) {
        out.issues.push_back(std::move(*v.issue));
        return;
    }
    if (!v.value) {
        out.issues.push_back(row_issue::missing_amount(AmountLayout::amount_and_indicator));
        return;
    }
    std::string indicator;
    if (const WorksheetCell* cell = cell_at(row, layout.indicator_column)) {
        indicator.assign(trim(cell->raw()));
        for (char& c : indicator) c = platform::ascii_lower(c);
    }
    const bool debit = debit_indicators_.contains(indicator);
    if (!debit && !credit_indicators_.contains(indicator)) {
        // Neither side can be told from an unknown mark, whatever the sign.
        out.issues.push_back(row_issue::unknown_debit_credit_indicator(indicator));
        return;
    }
    // A sign that says the side the mark says ("1.234,56-" beside a credit mark, debits positive)
    // repeats it: the magnitude is read. A sign that says the other side contradicts the mark, and
    // which of the two is right is not the reader's to guess.
    if (v.value->is_negative() && debit == (layout.sign == records::SignConvention::debit_positive)) {
        out.issues.push_back(row_issue::negative_debit_or_credit(AmountLayout::amount_and_indicator));
        return;
    }
    const Decimal magnitude = v.value->abs();
    out.normalized.amount =
        debit ? make_amount(layout.sign, magnitude, Decimal{}) : make_amount(layout.sign, Decimal{}, magnitude);
}

void RowNormaliser::read_dates(const WorksheetRow& row, ImportedRow& out) const {
    const records::DatePolicy& policy = in_.conventions.dates;
    const records::ColumnMapping& mapping = in_.mapping;
    const std::pair<records::DateField, const std::optional<std::uint64_t>*> date_columns[] = {
        {records::DateField::transaction, &mapping.transaction_date},
        {records::DateField::posting, &mapping.posting_date},
        {records::DateField::document, &mapping.document_date},
    };
    for (const auto& [date_field, column] : date_columns) {
        if (!*column) continue;
        const WorksheetCell* cell = cell_at(row, **column);
        if (is_blank_cell(cell)) {
            if (policy.required_field == date_field) out.issues.push_back(row_issue::missing_date(date_field));
            continue;
        }
        const auto date = parse_cell_date(*cell, policy.convention);
        if (!date) {
            out.issues.push_back(row_issue::cell_date(date.error(), date_mapped_field(date_field)));
            continue;
        }
        std::string text = platform::format_iso_date(*date);
        if ((expected_from_ && *date < *expected_from_) || (expected_to_ && *date > *expected_to_)) {
            out.issues.push_back(
                row_issue::date_outside_range(policy.outside_range_action, date_mapped_field(date_field), text));
        }
        out.normalized.dates.emplace_hint(out.normalized.dates.end(), date_field, std::move(text));
    }
}

SidedFigures figures_read(records::FigureSigns reading, const std::optional<Decimal>& debit, bool debit_hidden,
                          const std::optional<Decimal>& credit, bool credit_hidden) {
    SidedFigures f;
    const auto place = [&](const std::optional<Decimal>& figure, bool hidden, bool debit_side) {
        if (!figure || figure->is_zero()) return;
        // Shown negative, a figure is a reversal to the other side as the sheet shows it; a minus
        // the format hides, or one that repeats the column's side, leaves it on its own.
        const bool other_side = reading == records::FigureSigns::as_shown && figure->is_negative() && !hidden;
        Decimal& into = debit_side != other_side ? f.debit : f.credit;
        into = into.add(figure->abs()).value_or(into);
    };
    place(debit, debit_hidden, true);
    place(credit, credit_hidden, false);
    return f;
}

bool signed_otherwise(const records::SignedAmounts& layout, const records::NormalizedFields& row) {
    if (layout.opposite_sign_accounts.empty()) return false;
    const std::optional<std::string>& account = row.account_code ? row.account_code : row.account_name;
    return account && layout.opposite_sign_accounts.contains(*account);
}

std::optional<ImportedRow> contra_posting(const ImportedRow& row, RowIdentity& identity) {
    // A structural row (a total, a heading) carries no posting, and a row without a contra account
    // carries only its own.
    if (has_structural_finding(row.issues) || !row.normalized.counterparty_code) return std::nullopt;
    ImportedRow contra = row;
    contra.identity.normalized_row_id = identity.of_contra(row.identity.original_row_number);
    records::NormalizedFields& n = contra.normalized;
    std::swap(n.account_code, n.counterparty_code);
    // The name, the section and the running balance belong to the row's own account.
    n.account_name.reset();
    n.account_section_row.reset();
    n.account_code_synthesised = false;
    n.running_balance.reset();
    if (n.amount) {
        records::NormalizedAmount& a = *n.amount;
        std::swap(a.debit, a.credit);
        if (a.signed_amount.starts_with('-'))
            a.signed_amount.erase(0, 1);
        else if (a.signed_amount != "0")  // both sides alike net to nothing, which has no sign
            a.signed_amount = "-" + a.signed_amount;
    }
    return contra;
}

namespace {

// Each row followed by the posting of its contra account, where it carries one.
std::vector<ImportedRow> with_contra_postings(std::vector<ImportedRow> rows, const RowNormalisationInput& input) {
    RowIdentity identity(input.workbook_fingerprint, input.sheet_name);
    std::vector<ImportedRow> out;
    out.reserve(rows.size() * 2);
    for (ImportedRow& row : rows) {
        std::optional<ImportedRow> contra = contra_posting(row, identity);
        out.push_back(std::move(row));
        if (contra) out.push_back(std::move(*contra));
    }
    return out;
}

}  // namespace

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
        if (input.mapping.contra_postings) return with_contra_postings(std::move(out), input);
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
    // An if, not a conditional: a conditional with `out` on one side would copy every row.
    if (input.mapping.contra_postings) return with_contra_postings(std::move(out), input);
    return out;
}

}  // namespace quarrow::import
