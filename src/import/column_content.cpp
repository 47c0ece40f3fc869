#include "import/column_content.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "import/amount_text.h"
#include "import/cell_dates.h"
#include "import/heading_roles.h"
#include "platform/decimal.h"
#include "platform/unicode.h"

namespace quarrow::import {

namespace {

using platform::Decimal;

// A ledger's first rows say what its columns hold; a long sheet is judged on these alone.
constexpr std::size_t kScanRows = 400;
// A header row no word names sits among a report's first rows, below its title.
constexpr std::size_t kHeaderSearchRows = 40;
// The longest text read as an account's code.
constexpr std::size_t kLongestCode = 24;

using Convention = std::pair<char32_t, std::optional<char32_t>>;
constexpr std::array<Convention, 4> kConventions = {{{U'.', U','}, {U',', U'.'}, {U',', U' '}, {U',', U'\u00A0'}}};

std::string_view text_at(const WorksheetRow& row, std::uint64_t column) {
    if (column >= row.cells.size()) return {};
    return platform::trim_white_space(row.cells[static_cast<std::size_t>(column)].raw());
}

bool blank_at(const WorksheetRow& row, std::uint64_t column) {
    return column >= row.cells.size() || row.cells[static_cast<std::size_t>(column)].kind == SourceValueKind::empty ||
           platform::is_blank(row.cells[static_cast<std::size_t>(column)].raw());
}

// A date in either order of day and month: which order the sheet uses is the date order's proof.
bool date_at(const WorksheetRow& row, std::uint64_t column) {
    if (blank_at(row, column)) return false;
    const WorksheetCell& cell = row.cells[static_cast<std::size_t>(column)];
    if (cell.kind == SourceValueKind::number) return false;
    return parse_cell_date(cell, records::DateConvention::day_month_year).has_value() ||
           parse_cell_date(cell, records::DateConvention::month_day_year).has_value();
}

std::optional<Decimal> amount_at(const WorksheetRow& row, std::uint64_t column, const Convention& convention) {
    static const CurrencyTokens kNoTokens;
    if (blank_at(row, column)) return std::nullopt;
    const WorksheetCell& cell = row.cells[static_cast<std::size_t>(column)];
    if (cell.kind == SourceValueKind::number) {
        auto value = Decimal::parse(cell.raw());
        return value ? std::optional<Decimal>(*value) : std::nullopt;
    }
    if (cell.kind != SourceValueKind::text) return std::nullopt;
    auto value = parse_amount(cell.raw(), convention.first, convention.second, kNoTokens);
    return value ? std::optional<Decimal>(*value) : std::nullopt;
}

bool same_magnitude(const Decimal& a, const Decimal& b) {
    const auto difference = a.abs().subtract(b.abs());
    return difference && difference->is_zero();
}

std::string heading_of(const WorksheetRow& header, std::uint64_t column) {
    const std::string_view text = text_at(header, column);
    return "column " + std::to_string(column + 1) + (text.empty() ? "" : " ('" + std::string(text) + "')");
}

// The same, opening a sentence.
std::string opening(const WorksheetRow& header, std::uint64_t column) {
    std::string text = heading_of(header, column);
    text[0] = 'C';
    return text;
}

// The rows beneath the header, as far as the content is judged, and the columns no role takes.
class Content {
public:
    Content(const LoadedWorksheet& sheet, std::size_t header_index, const std::map<HeaderRole, std::uint64_t>& columns)
        : header_(sheet.rows[header_index]) {
        std::size_t width = header_.cells.size();
        for (std::size_t i = header_index + 1; i < sheet.rows.size() && rows_.size() < kScanRows; ++i) {
            const WorksheetRow& row = sheet.rows[i];
            if (std::all_of(row.cells.begin(), row.cells.end(),
                            [](const WorksheetCell& c) { return platform::is_blank(c.raw()); }))
                continue;
            rows_.push_back(&row);
            width = std::max(width, row.cells.size());
        }
        for (std::uint64_t c = 0; c < width; ++c) {
            const bool mapped =
                std::any_of(columns.begin(), columns.end(), [&](const auto& m) { return m.second == c; });
            if (!mapped && !header_role(text_at(header_, c))) free_.push_back(c);
        }
    }

    const WorksheetRow& header() const { return header_; }
    const std::vector<const WorksheetRow*>& rows() const { return rows_; }
    const std::vector<const WorksheetRow*>& postings() const { return postings_; }
    const std::vector<std::uint64_t>& free() const { return free_; }
    void take(std::uint64_t column) { std::erase(free_, column); }
    // A column its heading named for a role its cells belie, free for the content to read.
    void release(std::uint64_t column) {
        if (std::find(free_.begin(), free_.end(), column) != free_.end()) return;
        free_.insert(std::upper_bound(free_.begin(), free_.end(), column), column);
    }

    // The leftmost free column holding a date on nine in ten of its filled cells and on at least half
    // the rows.
    std::optional<std::uint64_t> date_column() const {
        for (const std::uint64_t c : free_) {
            std::size_t filled = 0, dates = 0;
            for (const WorksheetRow* row : rows_) {
                if (blank_at(*row, c)) continue;
                ++filled;
                dates += date_at(*row, c);
            }
            if (dates >= 2 && 10 * dates >= 9 * filled && 2 * filled >= rows_.size()) return c;
        }
        return std::nullopt;
    }

    // The dated rows: the postings the rest of the content is judged on.
    void date_postings(std::uint64_t date_column) {
        postings_.clear();
        for (const WorksheetRow* row : rows_) {
            if (date_at(*row, date_column)) postings_.push_back(row);
        }
    }

    // The convention every filled cell of the column reads under on the postings, or none.
    std::optional<Convention> amounts_read(std::uint64_t column) const {
        for (const Convention& convention : kConventions) {
            bool all = true, any = false;
            for (const WorksheetRow* row : postings_) {
                if (blank_at(*row, column)) continue;
                any = true;
                if (!amount_at(*row, column, convention)) {
                    all = false;
                    break;
                }
            }
            if (all && any) return convention;
        }
        return std::nullopt;
    }

private:
    const WorksheetRow& header_;
    std::vector<const WorksheetRow*> rows_;
    std::vector<const WorksheetRow*> postings_;
    std::vector<std::uint64_t> free_;
};

struct AmountColumn {
    std::uint64_t column = 0;
    Convention convention;
};

std::optional<Decimal> nonzero(const WorksheetRow& row, const AmountColumn& a) {
    auto value = amount_at(row, a.column, a.convention);
    if (!value || value->is_zero()) return std::nullopt;
    return value;
}

// Two columns of which each posting fills one: each column filled on some posting, at most one in
// ten of the filled rows filling both (a dated total), and half the dated rows filling one.
bool fills_one_each(const std::vector<const WorksheetRow*>& postings, const AmountColumn& a, const AmountColumn& b) {
    std::size_t left = 0, right = 0, both = 0;
    for (const WorksheetRow* row : postings) {
        const bool l = nonzero(*row, a).has_value();
        const bool r = nonzero(*row, b).has_value();
        both += l && r;
        left += l && !r;
        right += r && !l;
    }
    return left > 0 && right > 0 && 10 * both <= left + right && 2 * (left + right) >= postings.size();
}

// A column whose figure moves, from one row with a figure to the next posting, by that posting's
// amount (either way: which way is the sheet's direction, proven later) on four in five steps.
bool steps_by(const std::vector<const WorksheetRow*>& rows, const AmountColumn& balance,
              const std::vector<AmountColumn>& amounts) {
    std::optional<Decimal> previous;
    std::size_t steps = 0, matching = 0;
    for (const WorksheetRow* row : rows) {
        const auto figure = amount_at(*row, balance.column, balance.convention);
        std::optional<Decimal> moved;
        for (const AmountColumn& a : amounts) {
            if (const auto value = nonzero(*row, a)) moved = value;
        }
        if (figure && previous && moved) {
            ++steps;
            const auto step = figure->subtract(*previous);
            matching += step && same_magnitude(*step, *moved);
        }
        if (figure) previous = figure;
    }
    return steps >= 2 && 5 * matching >= 4 * steps;
}

bool code_like(std::string_view text) {
    if (text.empty() || text.size() > kLongestCode) return false;
    bool digit = false;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || static_cast<unsigned char>(c) >= 0x80) return false;
        digit = digit || (c >= '0' && c <= '9');
    }
    return digit;
}

class Proposer {
public:
    Proposer(const LoadedWorksheet& sheet, std::size_t header_index, std::map<HeaderRole, std::uint64_t>& columns,
             std::vector<std::string>& observations)
        : content_(sheet, header_index, columns), columns_(columns), observations_(observations) {}

    bool run() {
        const bool need_date = !columns_.contains(HeaderRole::date);
        const bool need_amount = !(columns_.contains(HeaderRole::debit) && columns_.contains(HeaderRole::credit)) &&
                                 !columns_.contains(HeaderRole::amount);
        if (!need_date && !need_amount) return false;
        if (need_date) {
            const auto date = content_.date_column();
            if (!date) return false;
            propose(HeaderRole::date, *date,
                    opening(content_.header(), *date) +
                        " holds a date on nearly every line, so it is read as "
                        "the date.");
        }
        content_.date_postings(columns_.at(HeaderRole::date));
        if (content_.postings().size() < 2) return proposed_;
        if (need_amount) {
            const auto released = release_belied_indicator();
            const std::size_t said = observations_.size();
            propose_amounts();
            if (released) keep_released(*released, said);
        }
        if (!columns_.contains(HeaderRole::running_balance) && amounts_.size() > 0) propose_balance();
        if (!columns_.contains(HeaderRole::account_code) && !columns_.contains(HeaderRole::account_name))
            propose_account();
        propose_description();
        return proposed_;
    }

private:
    void propose(HeaderRole role, std::uint64_t column, std::string sentence) {
        columns_[role] = column;
        content_.take(column);
        observations_.push_back(std::move(sentence));
        proposed_ = true;
    }

    // A heading read as the debit/credit mark ("D Kč", where "D" is the Czech credit side) over a
    // column that holds amounts on the postings: the column is freed for its cells to say what it
    // is. Returns the column freed.
    std::optional<std::uint64_t> release_belied_indicator() {
        const auto named = columns_.find(HeaderRole::debit_credit_indicator);
        if (named == columns_.end()) return std::nullopt;
        const std::uint64_t column = named->second;
        const auto amounts = read_as_amounts(column);
        if (!amounts) return std::nullopt;
        const bool figure = std::any_of(content_.postings().begin(), content_.postings().end(),
                                        [&](const WorksheetRow* row) { return nonzero(*row, *amounts).has_value(); });
        if (!figure) return std::nullopt;
        columns_.erase(named);
        content_.release(column);
        return column;
    }

    // The freed column stays free, and its heading set aside, only where it proved one of the
    // amounts; otherwise (marks written as numbers, such as posting keys) the heading reads as before.
    void keep_released(std::uint64_t column, std::size_t said) {
        const bool amount =
            std::any_of(amounts_.begin(), amounts_.end(), [&](const AmountColumn& a) { return a.column == column; });
        if (!amount) {
            columns_[HeaderRole::debit_credit_indicator] = column;
            content_.take(column);
            return;
        }
        observations_.insert(observations_.begin() + static_cast<std::ptrdiff_t>(said),
                             opening(content_.header(), column) +
                                 " holds amounts, not debit/credit marks, so its heading is not read as the mark.");
    }

    std::vector<AmountColumn> numeric_free_columns() const {
        std::vector<AmountColumn> out;
        for (const std::uint64_t c : content_.free()) {
            if (const auto convention = content_.amounts_read(c)) out.push_back({c, *convention});
        }
        return out;
    }

    std::optional<AmountColumn> read_as_amounts(std::uint64_t column) const {
        const auto convention = content_.amounts_read(column);
        if (!convention) return std::nullopt;
        return AmountColumn{column, *convention};
    }

    void propose_amounts() {
        const auto& postings = content_.postings();
        const std::vector<AmountColumn> numeric = numeric_free_columns();
        // One side named by its heading: the other is the free column each posting fills instead.
        for (const HeaderRole known : {HeaderRole::debit, HeaderRole::credit}) {
            if (!columns_.contains(known)) continue;
            const auto side = read_as_amounts(columns_.at(known));
            if (!side) return;
            std::vector<AmountColumn> others;
            for (const AmountColumn& a : numeric) {
                if (fills_one_each(postings, *side, a)) others.push_back(a);
            }
            if (others.size() != 1) return;
            const HeaderRole other = known == HeaderRole::debit ? HeaderRole::credit : HeaderRole::debit;
            amounts_ = {*side, others[0]};
            propose(other, others[0].column,
                    opening(content_.header(), others[0].column) + " holds an amount on each line that " +
                        heading_of(content_.header(), side->column) + " leaves empty, so it is read as the " +
                        (other == HeaderRole::debit ? "debit" : "credit") + " column.");
            return;
        }
        std::vector<std::pair<AmountColumn, AmountColumn>> pairs;
        for (std::size_t i = 0; i < numeric.size(); ++i) {
            for (std::size_t j = i + 1; j < numeric.size(); ++j) {
                if (fills_one_each(postings, numeric[i], numeric[j])) pairs.emplace_back(numeric[i], numeric[j]);
            }
        }
        if (pairs.size() == 1) {
            const auto [left, right] = pairs[0];
            amounts_ = {left, right};
            const std::string words =
                heading_of(content_.header(), left.column) + " and " + heading_of(content_.header(), right.column);
            propose(HeaderRole::debit, left.column,
                    "The amounts sit in " + words +
                        ", each line filling one of them: they are read as a debit and a credit column, which one "
                        "holds the debits for the sheet's figures or the auditor to say.");
            columns_[HeaderRole::credit] = right.column;
            content_.take(right.column);
            return;
        }
        if (!pairs.empty()) return;
        // One column with an amount on every posting, some of them negative: a signed amount. A
        // balance that is signed too is told apart by its steps.
        std::vector<AmountColumn> signed_columns;
        for (const AmountColumn& a : numeric) {
            std::size_t filled = 0, negative = 0;
            for (const WorksheetRow* row : postings) {
                const auto value = nonzero(*row, a);
                filled += value.has_value();
                negative += value && value->is_negative();
            }
            if (negative > 0 && negative < filled && 10 * filled >= 9 * postings.size()) signed_columns.push_back(a);
        }
        std::optional<AmountColumn> amount;
        if (signed_columns.size() == 1) amount = signed_columns[0];
        if (signed_columns.size() == 2) {
            const bool first = steps_by(content_.rows(), signed_columns[1], {signed_columns[0]});
            const bool second = steps_by(content_.rows(), signed_columns[0], {signed_columns[1]});
            if (first != second) amount = signed_columns[first ? 0 : 1];
        }
        if (!amount) return;
        amounts_ = {*amount};
        propose(HeaderRole::amount, amount->column,
                opening(content_.header(), amount->column) +
                    " holds an amount on every line, some of them negative, so it is read as one signed amount "
                    "column.");
    }

    void propose_balance() {
        for (const AmountColumn& a : numeric_free_columns()) {
            if (!steps_by(content_.rows(), a, amounts_)) continue;
            propose(HeaderRole::running_balance, a.column,
                    opening(content_.header(), a.column) +
                        " moves by each line's amount, so it is read as the running balance.");
            return;
        }
    }

    // A column of few codes, each always beside the one name in the next column: the account.
    void propose_account() {
        const auto& postings = content_.postings();
        const auto& free = content_.free();
        for (const std::uint64_t c : free) {
            if (std::find(free.begin(), free.end(), c + 1) == free.end()) continue;
            std::map<std::string_view, std::string_view> names;
            std::set<std::string_view> named;
            std::size_t coded = 0;
            bool consistent = true;
            for (const WorksheetRow* row : postings) {
                const std::string_view code = text_at(*row, c);
                if (code.empty()) continue;
                const std::string_view name = text_at(*row, c + 1);
                if (!code_like(code) || !is_label_text(name)) {
                    consistent = false;
                    break;
                }
                ++coded;
                const auto [it, added] = names.emplace(code, name);
                if (!added && it->second != name) consistent = false;
                if (added) consistent = consistent && named.insert(name).second;
                if (!consistent) break;
            }
            const std::size_t distinct = names.size();
            if (!consistent || 10 * coded < 9 * postings.size() || distinct > std::max<std::size_t>(3, coded / 4))
                continue;
            propose(HeaderRole::account_code, c,
                    opening(content_.header(), c) + " repeats " + std::to_string(distinct) + " code" +
                        (distinct == 1 ? "" : "s") + ", each beside one name in " +
                        heading_of(content_.header(), c + 1) + ", so they are read as the account's code and name.");
            columns_[HeaderRole::account_name] = c + 1;
            content_.take(c + 1);
            return;
        }
    }

    // The column of the most different words on the postings (codes such as "JV1001" are no words),
    // where no heading names a narrative or a reference.
    void propose_description() {
        for (const HeaderRole role : {HeaderRole::description, HeaderRole::journal_number, HeaderRole::document_number,
                                      HeaderRole::reference, HeaderRole::batch_number}) {
            if (columns_.contains(role)) return;
        }
        const auto& postings = content_.postings();
        std::optional<std::uint64_t> best;
        std::size_t most = 0;
        for (const std::uint64_t c : content_.free()) {
            std::set<std::string_view> texts;
            std::size_t worded = 0;
            for (const WorksheetRow* row : postings) {
                const std::string_view text = text_at(*row, c);
                if (!is_label_text(text) || code_like(text) || date_at(*row, c)) continue;
                ++worded;
                texts.insert(text);
            }
            if (2 * worded < postings.size() || texts.size() <= most) continue;
            most = texts.size();
            best = c;
        }
        if (!best) {
            propose_reference();
            return;
        }
        propose(HeaderRole::description, *best,
                opening(content_.header(), *best) + " holds the lines' words, so it is read as their description.");
    }

    // With no words to describe the lines, a column of codes with letters ("FV-101", "INV 17") that
    // differ from line to line names each line's document: the reference.
    void propose_reference() {
        const auto& postings = content_.postings();
        for (const std::uint64_t c : content_.free()) {
            std::set<std::string_view> codes;
            std::size_t coded = 0;
            for (const WorksheetRow* row : postings) {
                const std::string_view text = text_at(*row, c);
                if (!code_like(text) || !std::any_of(text.begin(), text.end(), [](char ch) {
                        return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
                    }))
                    continue;
                ++coded;
                codes.insert(text);
            }
            if (10 * coded < 9 * postings.size() || 2 * codes.size() < coded) continue;
            propose(HeaderRole::reference, c,
                    opening(content_.header(), c) +
                        " holds a code on each line, most of them different, so it is read as the reference.");
            return;
        }
    }

    Content content_;
    std::map<HeaderRole, std::uint64_t>& columns_;
    std::vector<std::string>& observations_;
    std::vector<AmountColumn> amounts_;
    bool proposed_ = false;
};

// A row of three or more headings: texts only, no date, no number.
bool heads_columns(const WorksheetRow& row) {
    std::size_t headings = 0;
    for (const WorksheetCell& cell : row.cells) {
        if (cell.kind == SourceValueKind::empty || platform::is_blank(cell.raw())) continue;
        if (cell.kind != SourceValueKind::text || !is_label_text(cell.raw())) return false;
        ++headings;
    }
    if (headings < 3) return false;
    for (std::uint64_t c = 0; c < row.cells.size(); ++c) {
        if (date_at(row, c)) return false;
    }
    return true;
}

}  // namespace

bool propose_roles_by_content(const LoadedWorksheet& sheet, std::size_t header_index,
                              std::map<HeaderRole, std::uint64_t>& columns, std::vector<std::string>& observations) {
    if (header_index >= sheet.rows.size()) return false;
    return Proposer(sheet, header_index, columns, observations).run();
}

std::optional<std::size_t> header_by_content(const LoadedWorksheet& sheet) {
    const std::size_t limit = std::min(sheet.rows.size(), kHeaderSearchRows);
    for (std::size_t i = 0; i < limit; ++i) {
        if (!heads_columns(sheet.rows[i])) continue;
        std::map<HeaderRole, std::uint64_t> columns;
        for (std::size_t c = 0; c < sheet.rows[i].cells.size(); ++c) {
            if (const auto role = header_role(sheet.rows[i].cells[c].raw())) columns.try_emplace(*role, c);
        }
        std::vector<std::string> unused;
        propose_roles_by_content(sheet, i, columns, unused);
        const bool amounts = columns.contains(HeaderRole::amount) ||
                             (columns.contains(HeaderRole::debit) && columns.contains(HeaderRole::credit));
        if (columns.contains(HeaderRole::date) && amounts) return i;
    }
    return std::nullopt;
}

}  // namespace quarrow::import
