#include "import/balance_figures.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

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
            Decimal debit = d.value.value_or(Decimal{});
            Decimal credit = c.value.value_or(Decimal{});
            if (dc->figures) {
                // As the rows read them.
                const auto hidden = [&](std::uint64_t column) {
                    const WorksheetCell* cell = cell_at(row, column);
                    return cell && cell->sign_hidden();
                };
                const SidedFigures f =
                    figures_read(*dc->figures, d.value, hidden(dc->debit_column), c.value, hidden(dc->credit_column));
                debit = f.debit;
                credit = f.credit;
            }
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

    // The first amount that reads, after one that did not: a balance line before it stood among the
    // account's postings.
    void open(const Mark& mark, const RowFigures& f, const WorksheetCell* words) {
        closing_lines.clear();
        if (f.balance) balance = f.balance;
        opening = mark;
        opening_amount = *f.amount;
        opening_numbered = f.numbered;
        opening_balance_agrees = !f.balance || *f.balance == f.amount->net || *f.balance == f.amount->net.negated();
        opening_balance_printed = f.balance.has_value();
        if (!blank(words)) opening_words = platform::trim_white_space(words->raw());
    }

    // A posting: whatever stood before it as a total or a closing balance did not close the account.
    void post(const RowFigures& f) {
        if (f.balance) balance = f.balance;
        totals.clear();
        closing_lines.clear();
        bool ok = true;
        postings = plus(postings, *f.amount, ok);
        if (!ok) unread = true;
        ++posting_count;
    }

    // The opening row could be a balance brought forward: no number of its own, no running balance
    // other than its amount, and words that no later row of the account repeats.
    bool opening_may_be_a_balance() const {
        return !opening_numbered && opening_balance_agrees && !opening_words.empty() && !opening_words_again;
    }

    // An undated row with figures: the account's total where they are its sums, with or without
    // its opening row (the only posting of an account may be totalled on its own).
    bool judge_total(const Mark& mark, const Movement& figures) {
        const std::optional<Total> total = total_of(mark, figures);
        if (total) totals.push_back(*total);
        return total.has_value();
    }

    std::optional<Total> total_of(const Mark& mark, const Movement& figures) {
        if (!opening) return std::nullopt;
        const auto with = opening_amount.net.add(postings.net);
        const auto debit = opening_amount.debit.add(postings.debit);
        const auto credit = opening_amount.credit.add(postings.credit);
        if (!with || !debit || !credit) {
            unread = true;
            return std::nullopt;
        }
        bool excludes = posting_count > 0 && prints(figures, postings);
        bool counts = prints(figures, Movement{*with, *debit, *credit});
        if (excludes && counts) {
            // One side's sum reads alike with an opening on the other side: the net decides.
            excludes = posting_count > 0 && figures.net == postings.net;
            counts = figures.net == *with;
            if (!excludes && !counts) excludes = counts = true;
        }
        if (!excludes && !counts) return std::nullopt;
        return Total{mark, excludes, counts};
    }
};

// An account's postings since its start or since the last row that summed them, kept across the
// account's stretches of rows (a journal's accounts come back).
struct Period {
    Movement sums;
    std::uint64_t count = 0;
    bool unread = false;
    bool closed = false;  // the account's rows have ended once already: it comes back
    // The account's first row while its first period runs, without a number of its own: a
    // balance brought forward where the period's sums leave it out.
    std::optional<Movement> first;
    Mark first_mark;
    bool begun = false;  // the account's first row has been met

    void add(const Mark& mark, const RowFigures& f) {
        const Movement& m = *f.amount;
        if (!begun && !f.numbered) {
            first = m;
            first_mark = mark;
        }
        begun = true;
        // A side left at zero adds nothing: most rows move one side only.
        bool ok = add_to(sums.net, m.net);
        if (!m.debit.is_zero()) ok = add_to(sums.debit, m.debit) && ok;
        if (!m.credit.is_zero()) ok = add_to(sums.credit, m.credit) && ok;
        unread = unread || !ok;
        ++count;
    }
    // The sums without the account's first row, while the first period runs.
    std::optional<Movement> sums_past_first() const {
        if (!first) return std::nullopt;
        const auto net = sums.net.subtract(first->net);
        const auto debit = sums.debit.subtract(first->debit);
        const auto credit = sums.credit.subtract(first->credit);
        if (!net || !debit || !credit) return std::nullopt;
        return Movement{*net, *debit, *credit};
    }
    void restart() {
        const bool was_closed = closed;
        *this = Period{};
        closed = was_closed;
        begun = true;
    }
};

// A dated row without a number of its own that sums its account's postings since the account's
// start or its previous such row (two at least, or one where its words say total), or on which the
// running balance does not move while it carries an amount: a subtotal, whatever its words.
// By the sums past the account's first row: that row is a balance brought forward the period's
// total leaves out, as a journal whose accounts come back prints its month totals.
enum class Subtotal : std::uint8_t { no, by_balance, by_sums, by_sums_past_first };

Subtotal judge_subtotal(const Period& period, const std::optional<Decimal>& balance_above, const RowFigures& f) {
    if (f.numbered || !f.amount || (f.amount->net.is_zero() && f.amount->debit.is_zero())) return Subtotal::no;
    if (f.balance && balance_above) {
        // Where the balance is printed on the row and on the account's row just above, it decides:
        // moved by the amount, the row is a posting.
        return *f.balance == *balance_above ? Subtotal::by_balance : Subtotal::no;
    }
    if (period.unread || period.count == 0) return Subtotal::no;
    if (prints(*f.amount, period.sums)) return Subtotal::by_sums;
    // Only in a journal, where the account has come back: a ledger grouped by account says by its
    // totals and openings what its first rows are.
    const std::optional<Movement> past_first =
        period.closed && period.count >= 3 ? period.sums_past_first() : std::nullopt;
    return past_first && prints(*f.amount, *past_first) ? Subtotal::by_sums_past_first : Subtotal::no;
}

// The sheet as the figures read it: its rows, how they are laid out, and the rows that head its accounts.
struct Sheet {
    std::span<const SourceRowGroup> groups;
    const records::ColumnMapping& mapping;
    const records::ImportConventions& conventions;
    const SectionAssignment* sections;
    const std::set<std::uint32_t>& heading_rows;

    bool heading(std::uint32_t row) const {
        return (sections != nullptr && sections->header_rows.contains(row)) || heading_rows.contains(row);
    }
    // The row's words would set it aside whatever its figures.
    bool worded(const WorksheetRow& row) const {
        return has_total_or_balance_words(row, mapping, conventions.dates.convention);
    }
    bool worded(const Mark& mark) const { return worded(groups[mark.index].cells()); }
    bool total_row(std::uint32_t row) const { return sections != nullptr && sections->total_rows.contains(row); }
};

// What one pass over the rows finds by their figures, before any row's words are weighed.
struct FiguresFound {
    std::vector<Mark> totals;
    std::vector<Mark> openings;
    std::vector<Mark> asked;  // openings that the figures cannot settle alone
    std::vector<Mark> balance_lines;
    std::vector<Mark> subtotals;                // by the running balance, which they do not move
    std::vector<std::pair<Mark, bool>> summed;  // by the sums alone, and whether the words say total too
    // Subtotals that leave out their account's first row, and that row.
    std::vector<std::pair<Mark, Mark>> left_out_first;
    // Accounts that print no total, and of them those opened by a row that may be a balance, by
    // the opening row's words.
    std::uint64_t untotalled = 0;
    std::map<std::string, std::vector<Mark>> unproven;
    std::set<std::string> totalled_words;  // of those, opening an account that prints a total counting it
    bool grouped = true;                   // no account's rows come back after another's
    // Undated rows printing the sums of every posting above them, whatever the accounts, and
    // undated rows with words and no amount: neither is a posting, grouped or not.
    std::vector<Mark> sheet_totals;
    std::vector<Mark> word_lines;
};

// Every posting of the sheet, from its start and since its last sheet total, and the last running
// balance printed above: a row printing both sides of those sums exactly, the balance unchanged,
// closes the sheet rather than posting to it.
struct SheetSums {
    // The debits and credits of every posting from the sheet's start, and where they stood at its
    // last sheet total: the sums since are told apart only when a row is judged, not per posting.
    Decimal debit;
    Decimal credit;
    Decimal debit_at_total;
    Decimal credit_at_total;
    std::uint64_t count = 0;
    std::uint64_t count_at_total = 0;
    bool unread = false;
    std::optional<Decimal> balance;

    void post(const Movement& m) {
        unread = !add_to(debit, m.debit) || !add_to(credit, m.credit) || unread;
        ++count;
    }
    void close() {
        debit_at_total = debit;
        credit_at_total = credit;
        count_at_total = count;
    }
    bool totals(const RowFigures& f, bool balance_printed) const {
        if (unread || count < 2 || !f.amount) return false;
        if (balance_printed && (!f.balance || !balance || *f.balance != *balance)) return false;
        if (f.amount->debit == debit && f.amount->credit == credit) return true;
        if (count - count_at_total < 2) return false;
        const auto since_debit = debit.subtract(debit_at_total);
        const auto since_credit = credit.subtract(credit_at_total);
        return since_debit && since_credit && f.amount->debit == *since_debit && f.amount->credit == *since_credit;
    }
};

// The one pass over the rows in sheet order: each row's account, and what its figures make it among
// the account's rows and in the account's period.
class AccountWalk {
public:
    explicit AccountWalk(const Sheet& sheet)
        : sheet_(sheet),
          reader_(sheet.mapping, sheet.conventions),
          has_dates_(sheet.mapping.transaction_date || sheet.mapping.posting_date || sheet.mapping.document_date) {}

    FiguresFound walk() && {
        for (std::size_t index = 0; index < sheet_.groups.size(); ++index) read_row(index);
        close_account();
        return std::move(found_);
    }

private:
    void read_row(std::size_t index) {
        const SourceRowGroup& group = sheet_.groups[index];
        const Mark mark{group.row_number(), index};
        const WorksheetRow& row = group.cells();
        if (sheet_.heading(mark.row)) {
            close_account();
            key_.clear();
            return;
        }
        if (!account_of(row, mark.row)) return;
        const RowFigures f = reader_.read(row);
        const bool undated_figures = has_dates_ && f.amount && !f.dated && !f.numbered;
        if (!totals_the_account_above(mark, f, undated_figures) && !closes_the_sheet(mark, f, undated_figures) &&
            enter_account())
            place_in_account(mark, row, f, undated_figures);
        if (f.balance) sums_.balance = f.balance;
    }

    // An undated row printing the sums of every posting above (the balance, where printed, left
    // as it stood) is the sheet's total, whatever its words and its account cell; an undated row
    // with words and no amount moves nothing. Neither is a posting.
    bool closes_the_sheet(const Mark& mark, const RowFigures& f, bool undated_figures) {
        // The account above's own total is read as such first.
        const bool account_above = account_.empty() || account_ == key_;
        if (undated_figures && sums_.totals(f, sheet_.mapping.running_balance.has_value()) &&
            !(account_above && !run_.unread && run_.total_of(mark, *f.amount))) {
            found_.sheet_totals.push_back(mark);
            sums_.close();
            return true;
        }
        // A blank amount with a balance beside it is left to the account's balance lines.
        const bool zero = f.amount && f.amount->debit.is_zero() && f.amount->credit.is_zero();
        const bool no_balance = !f.balance || f.balance->is_zero() || (sums_.balance && *f.balance == *sums_.balance);
        if (has_dates_ && !f.dated && !f.numbered && !f.unread && ((zero && no_balance) || (!f.amount && !f.balance)) &&
            !account_.empty() && account_.front() == '=' &&
            std::none_of(account_.begin(), account_.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            found_.word_lines.push_back(mark);
            return true;
        }
        return false;
    }

    // What the row's figures make it among its account's rows: a posting, the opening row, a total,
    // a subtotal, a balance that moves nothing, or a row that will not read.
    void place_in_account(const Mark& mark, const WorksheetRow& row, const RowFigures& f, bool undated_figures) {
        if (f.unread) {
            stand_unread();
            return;
        }
        if (!f.amount) {
            note_balance(mark, f);
            return;
        }
        run_.begun = true;
        if (takes_subtotal(mark, row, f)) return;
        if (!run_.opening) {
            sums_.post(*f.amount);
            period_->add(mark, f);
            run_.open(mark, f, cell_at(row, sheet_.mapping.description));
            return;
        }
        note_opening_words_again(row);
        if (undated_figures) {
            run_.judge_total(mark, *f.amount);
            return;
        }
        if (!f.dated && has_dates_) {
            // A line without a date and with a number of its own: a posting that will not read, so
            // no sum of the account's can be trusted.
            run_.unread = true;
            period_->unread = true;
            sums_.unread = true;
            return;
        }
        sums_.post(*f.amount);
        period_->add(mark, f);
        run_.post(f);
    }

    // The row's account as a key in `account_`, a buffer kept from row to row (no allocation per
    // row): its section under section headers, else its code or name. False for a row of no section.
    bool account_of(const WorksheetRow& row, std::uint32_t number) {
        account_.clear();
        if (sheet_.sections != nullptr) {
            const auto placed = sheet_.sections->row_sections.find(number);
            if (placed == sheet_.sections->row_sections.end() || !placed->second.seen) return false;
            account_.push_back('#');
            account_.append(std::to_string(placed->second.section));
            return true;
        }
        std::string_view code = text_of(cell_at(row, sheet_.mapping.account_code));
        if (code.empty()) code = text_of(cell_at(row, sheet_.mapping.account_name));
        if (!code.empty()) {
            account_.push_back('=');
            account_.append(code);
        }
        return true;
    }

    // A line that names no account, or words without a digit in the account's column ("Jami"), and
    // prints the account's sums is the total beneath the account's rows; a code of its own starts
    // another account.
    bool totals_the_account_above(const Mark& mark, const RowFigures& f, bool undated_figures) {
        const bool names_a_code =
            std::any_of(account_.begin(), account_.end(), [](char c) { return c >= '0' && c <= '9'; });
        return account_ != key_ && !key_.empty() && (sheet_.sections != nullptr || !names_a_code) && undated_figures &&
               !run_.unread && run_.judge_total(mark, *f.amount);
    }

    // The account the row belongs to, the one above where it names none, and that account's period.
    // False for a row before any account.
    bool enter_account() {
        if (account_.empty()) {
            if (key_.empty()) return false;
            account_ = key_;
        }
        if (account_ == key_) return true;
        close_account();
        key_ = account_;
        period_ = &periods_[key_];
        if (period_->closed) found_.grouped = false;
        return true;
    }

    // A posting that will not read still stands among the account's rows: a line without an amount
    // beside it is neither the account's start nor its end.
    void stand_unread() {
        period_->unread = true;
        run_.unread = true;
        run_.begun = true;
        run_.closing_lines.clear();
    }

    // A balance that moves nothing: at the account's start, or after its last posting.
    void note_balance(const Mark& mark, const RowFigures& f) {
        if (!f.balance) return;
        run_.balance = f.balance;
        (run_.begun ? run_.closing_lines : run_.balance_lines).push_back(mark);
    }

    // A row with an amount that sums the account's period: taken as a subtotal, and the period starts again.
    bool takes_subtotal(const Mark& mark, const WorksheetRow& row, const RowFigures& f) {
        if (has_dates_ && !f.dated) return false;
        const Subtotal sub = judge_subtotal(*period_, run_.balance, f);
        if (sub == Subtotal::no) return false;
        const bool worded = sheet_.worded(row);
        if (sub != Subtotal::by_balance && period_->count < 2 && !worded) return false;
        if (sub == Subtotal::by_balance) {
            found_.subtotals.push_back(mark);
        } else {
            found_.summed.emplace_back(mark, worded);
        }
        if (sub == Subtotal::by_sums_past_first) found_.left_out_first.emplace_back(mark, period_->first_mark);
        period_->restart();
        return true;
    }

    void note_opening_words_again(const WorksheetRow& row) {
        if (run_.opening_words.empty() || run_.opening_words_again) return;
        const WorksheetCell* words = cell_at(row, sheet_.mapping.description);
        run_.opening_words_again = !blank(words) && platform::trim_white_space(words->raw()) == run_.opening_words;
    }

    // The account's rows have ended: its lines of balance, its totals, and what they make of its
    // opening row.
    void close_account() {
        auto& lines = found_.balance_lines;
        lines.insert(lines.end(), run_.balance_lines.begin(), run_.balance_lines.end());
        lines.insert(lines.end(), run_.closing_lines.begin(), run_.closing_lines.end());
        if (!run_.unread) {
            if (run_.totals.empty()) {
                judge_untotalled_opening();
            } else {
                judge_opening_by_totals();
            }
        }
        if (period_ != nullptr) period_->closed = true;
        run_ = Run{};
    }

    void judge_untotalled_opening() {
        if (!run_.opening || run_.posting_count == 0) return;
        ++found_.untotalled;
        // Words alone never ask: the running balance at the row's own amount is the figure that
        // makes it look like a balance.
        if (run_.opening_balance_printed && run_.opening_may_be_a_balance())
            found_.unproven[run_.opening_words].push_back(*run_.opening);
    }

    void judge_opening_by_totals() {
        for (const Run::Total& t : run_.totals) found_.totals.push_back(t.mark);
        // The first total the account prints decides whether its opening row is among its postings.
        const Run::Total& first = run_.totals.front();
        if (first.excludes && !first.counts) {
            (!run_.opening_numbered && run_.opening_balance_agrees ? found_.openings : found_.asked)
                .push_back(*run_.opening);
        } else if (first.counts && run_.posting_count > 0 && run_.opening_may_be_a_balance()) {
            // A total that counts the opening row is the account's closing balance as well as its
            // movement: the figures cannot tell a balance brought forward from a posting, so rows in
            // the same words opening other accounts are asked about as the untotalled are.
            found_.unproven[run_.opening_words].push_back(*run_.opening);
            found_.totalled_words.insert(run_.opening_words);
        }
    }

    const Sheet& sheet_;
    const FigureReader reader_;
    const bool has_dates_;
    FiguresFound found_;
    std::string key_;      // the account whose rows are read; empty after a heading
    std::string account_;  // the row's account
    Run run_;
    SheetSums sums_;
    // Each account's period so far: whether its rows ended once, and what it moved since its start
    // or its last subtotal.
    std::unordered_map<std::string, Period> periods_;
    Period* period_ = nullptr;
};

std::vector<std::uint32_t> rows_in_order(const std::vector<Mark>& marks) {
    std::vector<std::uint32_t> rows;
    rows.reserve(marks.size());
    for (const Mark& m : marks) rows.push_back(m.row);
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Rows that sum the postings but on which no balance is printed are subtotals where the sheet
// prints them as a habit (two at least) or their words say so; one alone may be a posting that
// happens to equal the sums.
std::vector<std::uint32_t> subtotals_by_their_figures(const FiguresFound& found) {
    std::vector<Mark> subtotals = found.subtotals;
    const bool habit = found.summed.size() >= 2;
    for (const auto& [m, worded] : found.summed) {
        if (habit || worded) subtotals.push_back(m);
    }
    return rows_in_order(subtotals);
}

// Every row the figures single out is set aside; those whose words already would be are not said
// again.
std::vector<std::uint32_t> said_by_their_figures(const Sheet& sheet, const std::vector<Mark>& marks,
                                                 std::set<std::uint32_t>& set_aside) {
    std::vector<std::uint32_t> said;
    for (const Mark& m : marks) {
        set_aside.insert(m.row);
        if (!sheet.worded(m) && !sheet.total_row(m.row)) said.push_back(m.row);
    }
    std::sort(said.begin(), said.end());
    return said;
}

// A row whose words set it aside already needs no answer.
std::vector<std::uint32_t> openings_asked(const Sheet& sheet, const std::vector<Mark>& asked) {
    std::vector<std::uint32_t> rows;
    for (const Mark& m : asked) {
        if (!sheet.worded(m)) rows.push_back(m.row);
    }
    return rows;
}

// Whether a row other than `marks` describes itself in `words`: then the words are a narrative the
// sheet uses for postings too, and the rows they open with prove nothing. Read only where some
// accounts open so and others do not, so a sheet is scanned again only then.
bool words_used_elsewhere(const Sheet& sheet, std::string_view words, const std::vector<Mark>& marks) {
    std::set<std::size_t> at;
    for (const Mark& m : marks) at.insert(m.index);
    for (std::size_t i = 0; i < sheet.groups.size(); ++i) {
        if (at.contains(i)) continue;
        const WorksheetCell* cell = cell_at(sheet.groups[i].cells(), sheet.mapping.description);
        if (!blank(cell) && platform::trim_white_space(cell->raw()) == words) return true;
    }
    return false;
}

struct UnprovenOpenings {
    std::vector<std::uint32_t> rows;
    std::string words;
};

// Accounts without a total opened in the same words, two at least, none of them known words:
// every such account, or only some (the balance sheet's, beside income and expense accounts that
// open with a posting), where no other row of the sheet uses those words. The words that open the
// most such accounts, the first in byte order among equals.
UnprovenOpenings unproven_openings(const Sheet& sheet, const FiguresFound& found) {
    const std::map<std::string, std::vector<Mark>>::value_type* alike = nullptr;
    for (const auto& entry : found.unproven) {
        const auto& [words, marks] = entry;
        if (marks.size() < 2 || (alike != nullptr && alike->second.size() >= marks.size())) continue;
        if (std::any_of(marks.begin(), marks.end(), [&](const Mark& m) { return sheet.worded(m); })) continue;
        if ((marks.size() < found.untotalled || found.totalled_words.contains(words)) &&
            words_used_elsewhere(sheet, words, marks))
            continue;
        alike = &entry;
    }
    if (alike == nullptr) return {};
    return {rows_in_order(alike->second), alike->first};
}

}  // namespace

BalanceFigures balance_figures(std::span<const SourceRowGroup> groups, const records::ColumnMapping& mapping,
                               const records::ImportConventions& conventions, const SectionAssignment* sections,
                               const std::set<std::uint32_t>& heading_rows, bool asked_openings_are_balances) {
    const Sheet sheet{groups, mapping, conventions, sections, heading_rows};
    const FiguresFound found = AccountWalk(sheet).walk();
    BalanceFigures out;
    if (sections != nullptr)
        out.opening_headings.assign(sections->opening_headings.begin(), sections->opening_headings.end());
    out.subtotals = subtotals_by_their_figures(found);
    out.set_aside.insert(out.subtotals.begin(), out.subtotals.end());
    // The first rows the accepted subtotals leave out open their accounts, whether or not the
    // accounts come back.
    std::vector<Mark> left_out;
    for (const auto& [subtotal, first] : found.left_out_first) {
        if (std::binary_search(out.subtotals.begin(), out.subtotals.end(), subtotal.row)) left_out.push_back(first);
    }
    std::vector<std::uint32_t> openings = said_by_their_figures(sheet, left_out, out.set_aside);
    out.sheet_totals = said_by_their_figures(sheet, found.sheet_totals, out.set_aside);
    out.word_lines = said_by_their_figures(sheet, found.word_lines, out.set_aside);
    // Where an account's rows come back after another's, no row is its start or its end.
    if (!found.grouped) {
        out.openings = std::move(openings);
        return out;
    }
    out.totals = said_by_their_figures(sheet, found.totals, out.set_aside);
    out.openings = said_by_their_figures(sheet, found.openings, out.set_aside);
    out.openings.insert(out.openings.end(), openings.begin(), openings.end());
    std::sort(out.openings.begin(), out.openings.end());
    out.openings.erase(std::unique(out.openings.begin(), out.openings.end()), out.openings.end());
    out.balance_lines = said_by_their_figures(sheet, found.balance_lines, out.set_aside);
    out.asked_openings = openings_asked(sheet, found.asked);
    UnprovenOpenings unproven = unproven_openings(sheet, found);
    out.unproven_openings = std::move(unproven.rows);
    out.unproven_words = std::move(unproven.words);
    if (asked_openings_are_balances) {
        out.set_aside.insert(out.asked_openings.begin(), out.asked_openings.end());
        out.set_aside.insert(out.unproven_openings.begin(), out.unproven_openings.end());
    }
    return out;
}

}  // namespace quarrow::import

namespace quarrow::import {

std::vector<RowMovement> row_movements(std::span<const SourceRowGroup> groups, const records::ColumnMapping& mapping,
                                       const records::ImportConventions& conventions) {
    const FigureReader reader(mapping, conventions);
    std::vector<RowMovement> out;
    out.reserve(groups.size());
    for (const SourceRowGroup& group : groups) {
        const RowFigures f = reader.read(group.cells());
        out.push_back(f.unread || !f.amount ? RowMovement{std::nullopt, f.unread, f.balance}
                                            : RowMovement{f.amount->net, false, f.balance});
    }
    return out;
}

}  // namespace quarrow::import
