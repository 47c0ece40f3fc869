// Rows that name two accounts: a journal's debit and credit accounts beside one amount, or a
// booking's account and its contra account. Each such row is two postings, one under each account on
// opposite sides, unless the sheet prints the other side as a row of its own (a ledger sorted by
// account, whose contra column only names the other account). The figures say which: the other
// side printed nowhere else and postings that balance only two to a row, or every row's other side
// printed beside it. Where they say neither, it is asked; either answer keeps every posting.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "import/heading_roles.h"
#include "import/import_request.h"
#include "import/import_run.h"
#include "ledger/reading/sheet_facts.h"
#include "ledger/reading/wording.h"
#include "platform/unicode.h"

namespace quarrow::ledger::reading {

namespace {

constexpr const QuestionKind& kKind = questions::contra_postings;

// One row as the import reads it: its account, the other account it names, its amount (debits
// positive) and where it stands.
struct NamedPair {
    std::uint32_t row = 0;
    std::string account;
    std::string other;
    platform::Decimal amount;
};

// What the rows show of a candidate column of other accounts.
struct PairFigures {
    std::vector<NamedPair> rows;
    std::uint64_t mirrored = 0;  // rows whose other side is printed as a row of its own
    platform::Decimal debits;    // read one posting a row
    platform::Decimal credits;
    bool any_negative = false;
};

// The form of a code: digits as 9, letters as A, every other character as written ("1.1.01" is
// "9.9.99"). Two columns of one chart write their codes alike.
std::string code_form(std::string_view code) {
    std::string form;
    for (const char c : code) {
        if (c >= '0' && c <= '9')
            form += '9';
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            form += 'A';
        else
            form += c;
    }
    return form;
}

// The rows of the sheet read with `column` as each row's other account; nothing where the column
// holds no account of the ledger's chart (a customer's code, a name) on some row.
std::optional<PairFigures> pair_figures(const ReadState& s, const records::ColumnMapping& mapping,
                                        std::uint64_t column) {
    records::ColumnMapping trial = mapping;
    trial.contra_postings = false;
    trial.counterparty_code = column;
    if (trial.counterparty == column) trial.counterparty.reset();
    PairFigures f;
    import::visit_import_rows(
        s.sheet, s.header_row, trial, s.read.conventions, ledger_read_requirements(),
        [&](const records::ImportedRow& row) {
            const records::NormalizedFields& n = row.normalized;
            if (row.classification == records::RowClassification::structural_excluded ||
                row.classification == records::RowClassification::user_excluded || !n.account_code ||
                !n.counterparty_code || !n.amount)
                return;
            const auto debit = platform::Decimal::parse(n.amount->debit);
            const auto credit = platform::Decimal::parse(n.amount->credit);
            if (!debit || !credit) return;
            const auto net = debit->subtract(*credit);
            if (!net) return;
            f.rows.push_back({row.identity.original_row_number, *n.account_code, *n.counterparty_code, *net});
            if (n.amount->signed_amount.starts_with('-')) f.any_negative = true;
        });
    if (f.rows.size() < 2) return std::nullopt;
    std::set<std::string, std::less<>> accounts;
    std::set<std::string, std::less<>> forms;
    for (const NamedPair& r : f.rows) {
        accounts.insert(r.account);
        forms.insert(code_form(r.account));
    }
    bool differs = false;
    for (const NamedPair& r : f.rows) {
        if (!accounts.contains(r.other) && !forms.contains(code_form(r.other))) return std::nullopt;
        differs = differs || r.other != r.account;
    }
    if (!differs) return std::nullopt;
    std::map<std::tuple<std::string, std::string, std::string>, std::uint64_t> printed;
    for (const NamedPair& r : f.rows) ++printed[{r.account, r.other, r.amount.to_string()}];
    for (const NamedPair& r : f.rows) {
        if (printed.contains({r.other, r.account, r.amount.negated().to_string()})) ++f.mirrored;
        auto& side = r.amount.is_negative() ? f.credits : f.debits;
        const auto sum = side.add(r.amount.abs());
        if (!sum) return std::nullopt;
        side = *sum;
    }
    return f;
}

// What a heading says of the other account: a column headed as the credit ("credito") beside the
// debit's account names the credit account.
import::ContraHeading other_heading(std::string_view heading) {
    const import::ContraHeading said = import::contra_heading(heading);
    if (said == import::ContraHeading::none && import::header_role(heading) == HeaderRole::credit)
        return import::ContraHeading::credit_account;
    return said;
}

// The column that may name each row's other account: the one mapped as the counterparty code, or,
// on the read, one whose heading names a contra or credit account.
std::optional<std::uint64_t> candidate_column(const ReadState& s, const records::ColumnMapping& m) {
    if (m.counterparty_code) return m.counterparty_code;
    if (s.by_hand()) return std::nullopt;
    const import::WorksheetRow* header = header_row_of(s.sheet, s.header_row);
    if (header == nullptr) return std::nullopt;
    std::set<std::uint64_t> mapped;
    for (const import::MappedColumn& mc : import::mapped_columns(m)) mapped.insert(mc.column);
    for (std::uint64_t c = 0; c < header->cells.size(); ++c) {
        if (mapped.contains(c) && m.counterparty != c) continue;
        if (other_heading(header->cells[c].raw()) != import::ContraHeading::none) return c;
    }
    return std::nullopt;
}

std::string money_words(const platform::Decimal& d) { return d.to_string(); }

// The other account's column read as each posting's counterparty code, and as nothing else.
void keep_as_counterparty_code(records::ColumnMapping& m, std::uint64_t column) {
    if (m.counterparty == column) m.counterparty.reset();
    m.counterparty_code = column;
}

// Each row read as two postings: the column kept as each posting's counterparty code and the
// mapping told so. A signed column of amounts that are never negative, beside a column headed as
// the credit account, reads each amount as a debit to the row's account and a credit to the other.
void read_two_postings(ReadState& s, std::uint64_t column, const PairFigures& f, const std::string& why) {
    records::ColumnMapping& m = *s.mapping;
    keep_as_counterparty_code(m, column);
    m.contra_postings = true;
    const import::WorksheetRow* header = header_row_of(s.sheet, s.header_row);
    const std::string account = heading_at(header, *m.account_code);
    const std::string other = heading_at(header, column);
    s.say("Each row is two postings, one under the '" + account + "' account and one under the '" + other +
          "' account on the other side, with the row's date, amount and texts: " + why + ".");
    auto* signed_amounts = std::get_if<records::SignedAmounts>(&m.amount);
    if (signed_amounts && s.direction == Candidate::proposed && !f.any_negative &&
        other_heading(other) == import::ContraHeading::credit_account) {
        signed_amounts->positive_is = records::SignConvention::debit_positive;
        s.direction = Candidate::typed;
        s.say("The headings name the sides: the '" + account + "' account takes the debit of each amount and the '" +
              other + "' account its credit.");
    }
}

records::ReadQuestion contra_question(const ReadState& s, std::uint64_t column, const PairFigures& f,
                                      const std::string& why) {
    const import::WorksheetRow* header = header_row_of(s.sheet, s.header_row);
    const std::string account = heading_at(header, *s.mapping->account_code);
    const std::string other = heading_at(header, column);
    const NamedPair& example = f.rows.front();
    const std::string size = example.amount.abs().to_string();
    const bool debit = !example.amount.is_negative();
    records::ReadQuestion q;
    q.id = std::string(kKind.id);
    q.prompt = "Each row names two accounts, under '" + account + "' and '" + other + "', beside one amount, and " +
               why + ". Row " + std::to_string(example.row) + ", for example, names " + example.account + " and " +
               example.other + " with " + size + ": a " + (debit ? "debit" : "credit") + " of " + size + " to " +
               example.account + " and a " + (debit ? "credit" : "debit") + " of " + size + " to " + example.other +
               " if each row is a whole booking, or only the one to " + example.account +
               " if the other side is printed as a row of its own. Is each row two postings?";
    q.options = {{kKind.option(0), "Each row is two postings: one under each account, on opposite sides"},
                 {kKind.option(1), "Each row is one posting; '" + other +
                                       "' only names the other account, whose side is printed as its own row"}};
    return q;
}

std::string counted_rows(std::uint64_t n) { return counted(n, "row", "rows"); }

}  // namespace

void settle_contra_postings(ReadState& s) {
    if (!s.mapping || !s.mapping->account_code ||
        !std::holds_alternative<records::AccountsFromColumns>(s.mapping->account_assignment))
        return;
    records::ColumnMapping& m = *s.mapping;
    const std::optional<std::uint64_t> column = candidate_column(s, m);
    if (!column || *column == *m.account_code) return;
    const std::optional<PairFigures> f = pair_figures(s, m, *column);
    if (!f) return;
    const std::uint64_t all = f->rows.size();
    const bool one_balances = f->debits == f->credits;
    const std::string* answer = s.answer(kKind);
    const std::string other = heading_at(header_row_of(s.sheet, s.header_row), *column);
    const bool typed_two = s.by_hand() && m.contra_postings;
    if (f->mirrored == all) {
        // Every row's other side stands as a row of its own: read two to a row, each booking would
        // count twice.
        const std::string why = "every one of the " + counted_rows(all) +
                                " has its other side printed as a row of its own, under the other account";
        if (!typed_two) {
            // Read, not left unread: the column is each posting's counterparty code, which no later
            // sentence then offers to read as a second posting.
            if (!s.by_hand()) keep_as_counterparty_code(m, *column);
            s.say("The '" + other + "' column names each posting's other account, and " + why +
                  ": each row is one posting, the column kept as its counterparty code.");
            return;
        }
        if (answer && *answer == kKind.options[1]) {
            m.contra_postings = false;
            s.say("The layout reads each row as two postings, but " + why +
                  "; the auditor said each row is one posting.");
            return;
        }
        if (answer && *answer == kKind.options[0]) {
            s.say("Each row is read as two postings, as the auditor said, although " + why + ".");
            return;
        }
        s.ask(contra_question(s, *column, *f, "the layout reads each as two postings, but " + why));
        return;
    }
    if (f->mirrored == 0 && !one_balances) {
        const std::string why =
            "no row's other side is printed as a row of its own, and read one posting to a row "
            "the postings would not balance (debits " +
            money_words(f->debits) + ", credits " + money_words(f->credits) + "), while two to a row they do";
        if (typed_two) {
            s.say("Each row is two postings, as the layout says: " + why + ".");
            return;
        }
        if (!s.by_hand()) {
            read_two_postings(s, *column, *f, why);
            return;
        }
        if (answer && *answer == kKind.options[1]) {
            s.say("Each row is read as one posting, as the auditor said, although " + why + ".");
            return;
        }
        if (answer && *answer == kKind.options[0]) {
            m.contra_postings = true;
            s.say("Each row is two postings, as the auditor said: " + why + ".");
            return;
        }
        s.ask(contra_question(s, *column, *f, "the layout reads each as one posting, but " + why));
        return;
    }
    // Some rows' other side printed and some not, or postings that balance either way: the
    // figures do not say.
    const std::string why = f->mirrored > 0 ? std::to_string(f->mirrored) + " of the " + counted_rows(all) +
                                                  " have their other side printed as a row of their own and the "
                                                  "others do not"
                                            : "read one posting to a row or two, the postings balance either way";
    if (answer && *answer == kKind.options[0]) {
        if (s.by_hand()) {
            m.contra_postings = true;
            s.say("Each row is two postings, as the auditor said: " + why + ".");
        } else {
            read_two_postings(s, *column, *f, why + "; the auditor said each row is a whole booking");
        }
        return;
    }
    if (answer && *answer == kKind.options[1]) {
        m.contra_postings = false;
        if (!s.by_hand()) keep_as_counterparty_code(m, *column);
        s.say("Each row is one posting, as the auditor said; the '" + other +
              "' column is kept as each posting's counterparty code: " + why + ".");
        return;
    }
    if (typed_two) return;  // the layout's reading, which nothing in the sheet disproves
    // Asked with the column read as the counterparty code, as a layout by hand would map it.
    keep_as_counterparty_code(m, *column);
    s.ask(contra_question(s, *column, *f, why));
}

}  // namespace quarrow::ledger::reading
