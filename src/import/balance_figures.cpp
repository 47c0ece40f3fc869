#include "import/balance_figures.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "import/amount_text.h"
#include "import/labels.h"
#include "platform/decimal.h"
#include "platform/unicode.h"

namespace quarrow::import {

namespace {

using platform::Decimal;
using Kind = records::SourceValueKind;

const WorksheetCell* cell_at(const WorksheetRow& row, std::optional<std::uint64_t> column) {
    if (!column || *column >= row.cells.size()) return nullptr;
    return &row.cells[static_cast<std::size_t>(*column)];
}

// A number cell always holds digits: only a text is trimmed to tell whether it is blank.
bool blank(const WorksheetCell* cell) {
    return cell == nullptr || cell->kind == Kind::empty ||
           (cell->kind != Kind::number && platform::trim_white_space(cell->raw()).empty());
}

// A cell's text, trimmed where it is a text; empty for no cell or an empty one.
std::string_view text_of(const WorksheetCell* cell) {
    if (cell == nullptr || cell->kind == Kind::empty) return {};
    return cell->kind == Kind::number ? cell->raw() : platform::trim_white_space(cell->raw());
}

// A cell's amount as the row reader reads it; `unread` where it holds something that does not read.
struct Figure {
    std::optional<Decimal> value;
    bool unread = false;
};

Figure figure_of(const WorksheetCell* cell, const records::DecimalConvention& dc, const CurrencyTokens& tokens) {
    Figure f;
    if (cell == nullptr || cell->kind == Kind::empty) return f;
    if (cell->kind == Kind::number) {
        if (const auto v = Decimal::parse(cell->raw())) {
            f.value = *v;
        } else {
            f.unread = true;
        }
    } else if (cell->kind == Kind::text) {
        // Trimmed once: the reader trims again only what is not already trimmed.
        const std::string_view text = platform::trim_white_space(cell->raw());
        if (text.empty()) return f;
        if (const auto v = parse_amount(text, dc.decimal_separator, dc.thousands_separator, tokens)) {
            f.value = *v;
        } else {
            f.unread = true;
        }
    } else {
        f.unread = true;
    }
    return f;
}

// A date cell that holds a date or something like one: a label in the date column ("Jami") is none.
bool dated(const WorksheetRow& row, const records::ColumnMapping& m) {
    for (const std::optional<std::uint64_t>* column : {&m.transaction_date, &m.posting_date, &m.document_date}) {
        const WorksheetCell* cell = cell_at(row, *column);
        if (blank(cell)) continue;
        if (cell->kind != Kind::text) return true;
        const std::string_view text = cell->raw();
        if (std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
    }
    return false;
}

// What one row moves, debits positive, with each side's magnitude.
struct Movement {
    Decimal net;
    Decimal debit;
    Decimal credit;
};

struct RowFigures {
    std::optional<Movement> amount;
    bool unread = false;
    std::optional<Decimal> balance;
    bool numbered = false;
    bool dated = false;
};

class FigureReader {
public:
    FigureReader(const records::ColumnMapping& m, const records::ImportConventions& c)
        : m_(m), dc_(c.decimal), tokens_(c.accepted_currency_tokens) {
        if (const auto* ai = std::get_if<records::AmountWithIndicator>(&m.amount)) {
            debit_marks_ = normalise_indicator_set(ai->debit_indicators);
            credit_marks_ = normalise_indicator_set(ai->credit_indicators);
        }
    }

    RowFigures read(const WorksheetRow& row) const {
        RowFigures r;
        read_amount(row, r);
        const Figure balance = figure_of(cell_at(row, m_.running_balance), dc_, tokens_);
        r.balance = balance.value;
        r.numbered = !blank(cell_at(row, m_.journal_number)) || !blank(cell_at(row, m_.document_number)) ||
                     !blank(cell_at(row, m_.batch_number));
        r.dated = dated(row, m_);
        return r;
    }

private:
    void read_amount(const WorksheetRow& row, RowFigures& r) const {
        const auto one_sided = [&](const Decimal& net) {
            r.amount = Movement{net, net.is_negative() ? Decimal{} : net, net.is_negative() ? net.abs() : Decimal{}};
        };
        if (const auto* dc = std::get_if<records::DebitCreditAmounts>(&m_.amount)) {
            const Figure d = figure_of(cell_at(row, dc->debit_column), dc_, tokens_);
            const Figure c = figure_of(cell_at(row, dc->credit_column), dc_, tokens_);
            r.unread = d.unread || c.unread;
            if (r.unread || (!d.value && !c.value)) return;
            const Decimal debit = d.value.value_or(Decimal{});
            const Decimal credit = c.value.value_or(Decimal{});
            const auto net = debit.subtract(credit);
            if (!net || debit.is_negative() || credit.is_negative()) {
                r.unread = true;
                return;
            }
            r.amount = Movement{*net, debit, credit};
            return;
        }
        if (const auto* s = std::get_if<records::SignedAmounts>(&m_.amount)) {
            const Figure v = figure_of(cell_at(row, s->amount_column), dc_, tokens_);
            r.unread = v.unread;
            if (!v.value) return;
            one_sided(s->positive_is == records::SignConvention::debit_positive ? *v.value : v.value->negated());
            return;
        }
        const auto& ai = std::get<records::AmountWithIndicator>(m_.amount);
        const Figure v = figure_of(cell_at(row, ai.amount_column), dc_, tokens_);
        r.unread = v.unread;
        if (!v.value) return;
        std::string mark;
        if (const WorksheetCell* cell = cell_at(row, ai.indicator_column))
            mark = platform::to_lower_ascii(platform::trim_white_space(cell->raw()));
        if (debit_marks_.contains(mark)) {
            one_sided(*v.value);
        } else if (credit_marks_.contains(mark)) {
            one_sided(v.value->negated());
        } else {
            r.unread = true;
        }
    }

    const records::ColumnMapping& m_;
    const records::DecimalConvention& dc_;
    CurrencyTokens tokens_;
    std::set<std::string, std::less<>> debit_marks_;
    std::set<std::string, std::less<>> credit_marks_;
};

bool add_to(Decimal& sum, const Decimal& value) {
    const auto s = sum.add(value);
    if (!s) return false;
    sum = *s;
    return true;
}

// The printed figures of a total row against sums of postings: the net, or one side's sum, or
// each side's sum beside the other.
bool prints(const Movement& total, const Movement& sums) {
    if (total.net == sums.net) return true;
    const bool debit_only = total.credit.is_zero() && !total.debit.is_zero();
    const bool credit_only = total.debit.is_zero() && !total.credit.is_zero();
    if (debit_only && total.debit == sums.debit) return true;
    if (credit_only && total.credit == sums.credit) return true;
    return total.debit == sums.debit && total.credit == sums.credit;
}

Movement plus(const Movement& a, const Movement& b, bool& ok) {
    Movement out = a;
    ok = add_to(out.net, b.net) && add_to(out.debit, b.debit) && add_to(out.credit, b.credit) && ok;
    return out;
}

// A row the figures single out: its number, and its place among the groups.
struct Mark {
    std::uint32_t row = 0;
    std::size_t index = 0;
};

// One account's rows, in sheet order, judged once they end.
struct Run {
    std::optional<Mark> opening;  // the first row with an amount
    Movement opening_amount;
    bool opening_numbered = false;
    bool opening_balance_agrees = true;  // no running balance, or one equal to its amount
    bool opening_balance_printed = false;
    Movement postings;  // the rows with an amount after it
    std::uint64_t posting_count = 0;
    bool unread = false;
    struct Total {
        Mark mark;
        bool excludes;  // the total leaves the opening row out
        bool counts;    // the total counts it
    };
    std::vector<Total> totals;  // undated rows printing the sums so far, not yet followed by a posting
    std::vector<Mark> balance_lines;
    std::vector<Mark> closing_lines;   // after the last posting so far
    bool begun = false;                // a row with an amount, read or not, has been met
    std::optional<Decimal> balance;    // the running balance on the stretch's last row that printed one
    std::string opening_words;         // the opening row's description
    bool opening_words_again = false;  // a later row of the account has the same description

    // An undated row with figures: the account's total where they are its sums, with or without
    // its opening row (the only posting of an account may be totalled on its own).
    bool judge_total(const Mark& mark, const Movement& figures) {
        if (!opening) return false;
        const auto with = opening_amount.net.add(postings.net);
        const auto debit = opening_amount.debit.add(postings.debit);
        const auto credit = opening_amount.credit.add(postings.credit);
        if (!with || !debit || !credit) {
            unread = true;
            return false;
        }
        bool excludes = posting_count > 0 && prints(figures, postings);
        bool counts = prints(figures, Movement{*with, *debit, *credit});
        if (excludes && counts) {
            // One side's sum reads alike with an opening on the other side: the net decides.
            excludes = posting_count > 0 && figures.net == postings.net;
            counts = figures.net == *with;
            if (!excludes && !counts) excludes = counts = true;
        }
        if (!excludes && !counts) return false;
        totals.push_back({mark, excludes, counts});
        return true;
    }
};

// Whether a row other than `marks` describes itself in `words`: then the words are a narrative the
// sheet uses for postings too, and the rows they open with prove nothing. Read only where some
// accounts open so and others do not, so a sheet is scanned again only then.
bool words_used_elsewhere(std::span<const SourceRowGroup> groups, const records::ColumnMapping& mapping,
                          std::string_view words, const std::vector<Mark>& marks) {
    std::set<std::size_t> at;
    for (const Mark& m : marks) at.insert(m.index);
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (at.contains(i)) continue;
        const WorksheetCell* cell = cell_at(groups[i].cells(), mapping.description);
        if (!blank(cell) && platform::trim_white_space(cell->raw()) == words) return true;
    }
    return false;
}

// An account's postings since its start or since the last row that summed them, kept across the
// account's stretches of rows (a journal's accounts come back).
struct Period {
    Movement sums;
    std::uint64_t count = 0;
    bool unread = false;
    bool closed = false;  // the account's rows have ended once already: it comes back

    void add(const Movement& m) {
        // A side left at zero adds nothing: most rows move one side only.
        bool ok = add_to(sums.net, m.net);
        if (!m.debit.is_zero()) ok = add_to(sums.debit, m.debit) && ok;
        if (!m.credit.is_zero()) ok = add_to(sums.credit, m.credit) && ok;
        unread = unread || !ok;
        ++count;
    }
    void restart() { *this = Period{{}, 0, false, closed}; }
};

// A dated row without a number of its own that sums its account's postings since the account's
// start or its previous such row (two at least, or one where its words say total), or on which the
// running balance does not move while it carries an amount: a subtotal, whatever its words.
enum class Subtotal : std::uint8_t { no, by_balance, by_sums };

Subtotal judge_subtotal(const Period& period, const std::optional<Decimal>& balance_above, const RowFigures& f) {
    if (f.numbered || !f.amount || (f.amount->net.is_zero() && f.amount->debit.is_zero())) return Subtotal::no;
    if (f.balance && balance_above) {
        // Where the balance is printed on the row and on the account's row just above, it decides:
        // moved by the amount, the row is a posting.
        return *f.balance == *balance_above ? Subtotal::by_balance : Subtotal::no;
    }
    if (period.unread || period.count == 0) return Subtotal::no;
    return prints(*f.amount, period.sums) ? Subtotal::by_sums : Subtotal::no;
}

}  // namespace

BalanceFigures balance_figures(std::span<const SourceRowGroup> groups, const records::ColumnMapping& mapping,
                               const records::ImportConventions& conventions, const SectionAssignment* sections,
                               const std::set<std::uint32_t>& heading_rows, bool asked_openings_are_balances) {
    BalanceFigures out;
    if (sections != nullptr)
        out.opening_headings.assign(sections->opening_headings.begin(), sections->opening_headings.end());
    const bool has_dates = mapping.transaction_date || mapping.posting_date || mapping.document_date;
    const FigureReader reader(mapping, conventions);
    std::vector<Mark> totals, openings, asked, balance_lines;
    bool grouped = true;
    std::string key;
    Run run;
    // Accounts that print no total, and of them those opened by a row that may be a balance, by
    // the opening row's words.
    std::uint64_t untotalled = 0;
    std::map<std::string, std::vector<Mark>> unproven;
    std::set<std::string> totalled_words;  // of those, opening an account that prints a total counting it

    // Each account's period so far: whether its rows ended once, and what it moved since its start
    // or its last subtotal.
    std::unordered_map<std::string, Period> periods;
    Period* period = nullptr;
    const auto close = [&] {
        balance_lines.insert(balance_lines.end(), run.balance_lines.begin(), run.balance_lines.end());
        balance_lines.insert(balance_lines.end(), run.closing_lines.begin(), run.closing_lines.end());
        if (!run.unread && run.totals.empty() && run.opening && run.posting_count > 0) {
            ++untotalled;
            // Words alone never ask: the running balance at the row's own amount is the figure
            // that makes it look like a balance.
            if (!run.opening_numbered && run.opening_balance_printed && run.opening_balance_agrees &&
                !run.opening_words.empty() && !run.opening_words_again)
                unproven[run.opening_words].push_back(*run.opening);
        }
        if (!run.unread && !run.totals.empty()) {
            for (const Run::Total& t : run.totals) totals.push_back(t.mark);
            // The first total the account prints decides whether its opening row is among its postings.
            const Run::Total& first = run.totals.front();
            if (first.excludes && !first.counts) {
                (!run.opening_numbered && run.opening_balance_agrees ? openings : asked).push_back(*run.opening);
            } else if (first.counts && run.posting_count > 0 && !run.opening_numbered && run.opening_balance_agrees &&
                       !run.opening_words.empty() && !run.opening_words_again) {
                // A total that counts the opening row is the account's closing balance as well as its
                // movement: the figures cannot tell a balance brought forward from a posting, so rows
                // in the same words opening other accounts are asked about as the untotalled are.
                unproven[run.opening_words].push_back(*run.opening);
                totalled_words.insert(run.opening_words);
            }
        }
        if (period != nullptr) period->closed = true;
        run = Run{};
    };

    // The rows that sum an account's period.
    std::vector<Mark> subtotals;
    std::vector<std::pair<Mark, bool>> summed;  // by the sums alone, and whether the words say total too

    std::string account;
    for (std::size_t index = 0; index < groups.size(); ++index) {
        const SourceRowGroup& group = groups[index];
        const std::uint32_t number = group.row_number();
        const Mark mark{number, index};
        const WorksheetRow& row = group.cells();
        if ((sections != nullptr && sections->header_rows.contains(number)) || heading_rows.contains(number)) {
            close();
            key.clear();
            continue;
        }
        // The account as a key, in a buffer kept from row to row: no allocation per row.
        account.clear();
        if (sections != nullptr) {
            const auto placed = sections->row_sections.find(number);
            if (placed == sections->row_sections.end() || !placed->second.seen) continue;
            account.push_back('#');
            account.append(std::to_string(placed->second.section));
        } else {
            std::string_view code = text_of(cell_at(row, mapping.account_code));
            if (code.empty()) code = text_of(cell_at(row, mapping.account_name));
            if (!code.empty()) {
                account.push_back('=');
                account.append(code);
            }
        }
        const RowFigures f = reader.read(row);
        const bool undated_figures = has_dates && f.amount && !f.dated && !f.numbered;
        // A line that names no account, or words without a digit in the account's column ("Jami"),
        // and prints the account's sums is the total beneath the account's rows; a code of its own
        // starts another account.
        const bool names_a_code =
            std::any_of(account.begin(), account.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (account != key && !key.empty() && (sections != nullptr || !names_a_code) && undated_figures &&
            !run.unread && run.judge_total(mark, *f.amount))
            continue;
        if (account.empty()) {
            if (key.empty()) continue;
            account = key;
        }
        if (account != key) {
            close();
            key = account;
            period = &periods[key];
            if (period->closed) grouped = false;
        }
        if (f.unread) {
            period->unread = true;
            // A posting that will not read still stands among the account's rows: a line without an
            // amount beside it is neither the account's start nor its end.
            run.unread = true;
            run.begun = true;
            run.closing_lines.clear();
            continue;
        }
        if (!f.amount) {
            if (!f.balance) continue;
            run.balance = f.balance;
            // A balance that moves nothing: at the account's start, or after its last posting.
            (run.begun ? run.closing_lines : run.balance_lines).push_back(mark);
            continue;
        }
        run.begun = true;
        if (const Subtotal sub = (f.dated || !has_dates) ? judge_subtotal(*period, run.balance, f) : Subtotal::no;
            sub != Subtotal::no) {
            const bool worded = has_total_or_balance_words(row, mapping, conventions.dates.convention);
            if (sub == Subtotal::by_balance || period->count >= 2 || worded) {
                if (sub == Subtotal::by_balance) {
                    subtotals.push_back(mark);
                } else {
                    summed.emplace_back(mark, worded);
                }
                period->restart();
                continue;
            }
        }
        if (!run.opening) {
            // The first amount that reads, after one that did not: a balance line before it stood
            // among the account's postings.
            run.closing_lines.clear();
            period->add(*f.amount);
            if (f.balance) run.balance = f.balance;
            run.opening = mark;
            run.opening_amount = *f.amount;
            run.opening_numbered = f.numbered;
            run.opening_balance_agrees =
                !f.balance || *f.balance == f.amount->net || *f.balance == f.amount->net.negated();
            run.opening_balance_printed = f.balance.has_value();
            if (const WorksheetCell* words = cell_at(row, mapping.description); !blank(words))
                run.opening_words = platform::trim_white_space(words->raw());
            continue;
        }
        if (!run.opening_words.empty() && !run.opening_words_again) {
            const WorksheetCell* words = cell_at(row, mapping.description);
            run.opening_words_again = !blank(words) && platform::trim_white_space(words->raw()) == run.opening_words;
        }
        if (undated_figures) {
            run.judge_total(mark, *f.amount);
            continue;
        }
        if (!f.dated && has_dates) {
            // A line without a date and with a number of its own: a posting that will not read, so
            // no sum of the account's can be trusted.
            run.unread = true;
            period->unread = true;
            continue;
        }
        period->add(*f.amount);
        if (f.balance) run.balance = f.balance;
        // A posting: whatever stood before it as a total or a closing balance did not close the account.
        run.totals.clear();
        run.closing_lines.clear();
        bool ok = true;
        run.postings = plus(run.postings, *f.amount, ok);
        if (!ok) run.unread = true;
        ++run.posting_count;
    }
    close();
    // Rows that sum the postings but on which no balance is printed are subtotals where the sheet
    // prints them as a habit (two at least) or their words say so; one alone may be a posting
    // that happens to equal the sums.
    const bool habit = summed.size() >= 2;
    for (const auto& [m, worded] : summed) {
        if (habit || worded) subtotals.push_back(m);
    }
    std::sort(subtotals.begin(), subtotals.end(), [](const Mark& a, const Mark& b) { return a.row < b.row; });
    for (const Mark& m : subtotals) {
        out.set_aside.insert(m.row);
        out.subtotals.push_back(m.row);
    }
    if (!grouped) return out;

    // Every row the figures single out is set aside; those whose words already would be are not
    // said again.
    const auto said = [&](const std::vector<Mark>& marks, std::vector<std::uint32_t>& into) {
        for (const Mark& m : marks) {
            out.set_aside.insert(m.row);
            const bool worded =
                has_total_or_balance_words(groups[m.index].cells(), mapping, conventions.dates.convention) ||
                (sections != nullptr && sections->total_rows.contains(m.row));
            if (!worded) into.push_back(m.row);
        }
        std::sort(into.begin(), into.end());
    };
    said(totals, out.totals);
    said(openings, out.openings);
    said(balance_lines, out.balance_lines);
    for (const Mark& m : asked) {
        // A row whose words set it aside already needs no answer.
        if (has_total_or_balance_words(groups[m.index].cells(), mapping, conventions.dates.convention)) continue;
        out.asked_openings.push_back(m.row);
        if (asked_openings_are_balances) out.set_aside.insert(m.row);
    }
    // Accounts without a total opened in the same words, two at least, none of them known words:
    // every such account, or only some (the balance sheet's, beside income and expense accounts
    // that open with a posting), where no other row of the sheet uses those words.
    const std::vector<Mark>* alike = nullptr;
    for (const auto& [words, marks] : unproven) {
        if (marks.size() < 2 || (alike != nullptr && alike->size() >= marks.size())) continue;
        if (std::any_of(marks.begin(), marks.end(), [&](const Mark& m) {
                return has_total_or_balance_words(groups[m.index].cells(), mapping, conventions.dates.convention);
            }))
            continue;
        if ((marks.size() < untotalled || totalled_words.contains(words)) &&
            words_used_elsewhere(groups, mapping, words, marks))
            continue;
        alike = &marks;
    }
    if (alike != nullptr) {
        std::vector<Mark> marks = *alike;
        std::sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.row < b.row; });
        for (const Mark& m : marks) {
            out.unproven_openings.push_back(m.row);
            if (asked_openings_are_balances) out.set_aside.insert(m.row);
        }
        for (const auto& [words, group] : unproven) {
            if (&group == alike) out.unproven_words = words;
        }
    }
    return out;
}

}  // namespace quarrow::import
