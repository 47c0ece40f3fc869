// Rows the sheet's figures single out as balances, totals or postings, whatever their words.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "import/balance_figures.h"
#include "ledger/reading/sheet_facts.h"

namespace quarrow::ledger::reading {

namespace {

// "Row 5", "Rows 5 and 15", "Rows 5, 15 and 25".
template <typename Numbers>
std::string rows_named(const Numbers& rows) {
    // An empty container would come out as a bare "Rows ", so each caller below tests for rows
    // first. It is a template because the row lists come with both 32-bit and 64-bit numbers.
    std::string named = rows.size() == 1 ? "Row " : "Rows ";
    std::size_t i = 0;
    for (const auto row : rows) {
        // The index picks the joiner: nothing before the first number, " and " before the last, a
        // comma before those between. With two rows the second is also the last, so no comma
        // appears.
        named += (i == 0 ? "" : i + 1 == rows.size() ? " and " : ", ") + std::to_string(row);
        ++i;
    }
    return named;
}

// Dated lines labelled as balances, without a number of their own, that the sheet's figures count
// as postings (the account's printed total counts them, or the running balance moves by them): the
// label and the figures disagree, so the auditor says which they are; the answer is said.
void settle_counted_balance_lines(const std::vector<std::uint64_t>& rows, const std::set<std::uint64_t>& moved,
                                  const std::string* answer, ReadState& s) {
    records::LedgerRead& read = s.read;
    const QuestionKind& kind = questions::balance_lines;
    // With no rows there is neither a sentence nor a question. Past this point at least one of the
    // two groups below has a row, so the cause is never blank.
    if (rows.empty()) return;
    std::vector<std::uint64_t> by_balance, by_total;
    // Membership in the moved set alone decides the group, so a row that is in it is explained by
    // the running balance even if a total counts it too. Rows 5, 15 and 25 with 15 moved give 15
    // by balance, and 5 and 25 by total, in their given order.
    for (const std::uint64_t row : rows) (moved.contains(row) ? by_balance : by_total).push_back(row);
    const auto one = [&](const std::vector<std::uint64_t>& r) { return r.size() == 1; };
    // What the figures say of each group, as the cause.
    std::vector<std::string> causes;
    // Where one group is empty, the other holds all the rows, which the sentence has already named
    // at its start, so a pronoun is enough. Where both have rows, each cause has to name its own.
    if (!by_total.empty())
        causes.push_back((by_balance.empty() ? std::string("the account's printed total counts ")
                                             : "the account's printed total counts " + rows_named(by_total) + ", ") +
                         (by_balance.empty() ? (one(by_total) ? "it" : "them") : "") + " among its postings");
    if (!by_balance.empty())
        causes.push_back("the running balance moves by " +
                         (by_total.empty() ? std::string(one(by_balance) ? "its" : "their")
                                           : "the amount of " + rows_named(by_balance)) +
                         " own amount from the balance printed above, as it moves by a posting");
    std::string because;
    for (std::size_t i = 0; i < causes.size(); ++i) because += (i == 0 ? "" : ", and ") + causes[i];
    const std::string named = rows_named(rows);
    // The pointer is tested before it is read, and a text that matches neither option counts as no
    // answer: the question is then put again.
    if (answer && (*answer == kind.options[0] || *answer == kind.options[1])) {
        const std::string said =
            by_balance.empty() ? "the account's printed total counts " + std::string(rows.size() == 1 ? "it" : "them")
                               : because;
        // This only adds the sentence to the disclosure; no row changes its reading here. Option 0
        // means postings for this question, the reverse of the opening rows' question further
        // down, where option 0 means balances.
        read.disclosure.push_back(named + (rows.size() == 1 ? " is" : " are") + " labelled as a balance, yet " + said +
                                  "; the auditor said " + (*answer == kind.options[0] ? "postings." : "balances."));
        return;
    }
    records::ReadQuestion q;
    q.id = std::string(kind.id);
    q.prompt = named + (rows.size() == 1 ? " is" : " are") + " labelled as a balance brought forward, yet " + because +
               ". Which " + (rows.size() == 1 ? "is it" : "are they") + "?";
    // The order has to stay in step with the test of the answer above: the first option is told as
    // postings, the second as balances. The total is named as the ground only when no row rests on
    // the running balance.
    q.options = {{kind.option(0), by_balance.empty() ? "Postings, counted as the total counts them"
                                                     : "Postings, counted as the figures count them"},
                 {kind.option(1), "Balances brought forward, set aside"}};
    s.ask(std::move(q));
}

}  // namespace

// Dated lines labelled as balances, without a number of their own, that the figures count as
// postings: asked. Opening rows the auditor has already said are balances or postings are not
// asked again as balance lines a total counts.
void settle_balance_lines(ReadState& s) {
    // The outlook must already be filled in when this is called, as it is read without a test.
    const ImportOutlook& outlook = *s.outlook;
    // A copy, because rows are taken out of it below while the outlook keeps its full list for its
    // other readers.
    std::vector<std::uint64_t> counted = outlook.counted_balance_lines;
    if (s.answer(questions::opening_lines)) {
        // Both lists are searched because one answer about opening rows covers the two of them
        // together.
        const auto answered = [&](std::uint64_t row) {
            const auto& f = outlook.figures;
            return std::find(f.unproven_openings.begin(), f.unproven_openings.end(), row) !=
                       f.unproven_openings.end() ||
                   std::find(f.asked_openings.begin(), f.asked_openings.end(), row) != f.asked_openings.end();
        };
        // With rows 5 and 40 counted and 5 among the asked openings, only 40 is left to ask about.
        // If nothing is left, the call below returns at once.
        std::erase_if(counted, answered);
    }
    settle_counted_balance_lines(counted, outlook.moved_balance_lines, s.answer(questions::balance_lines), s);
}

// Dated lines labelled as balances, each with a number of its own, that the figures count as
// postings: read as postings (both the number and the figures say so), and said.
void settle_numbered_lines(ReadState& s) {
    const std::vector<std::uint64_t>& rows = s.outlook->counted_numbered_lines;
    const std::set<std::uint64_t>& moved = s.outlook->moved_balance_lines;
    records::LedgerRead& read = s.read;
    // This has to come before the two tests below: over an empty list both "all moved" and "none
    // moved" would be true.
    if (rows.empty()) return;
    const bool one = rows.size() == 1;
    // For rows 5 and 15: both moved gives the running balance as the ground, neither moved gives
    // the printed total, and only 5 moved gives the mixed wording.
    const bool by_balance = std::all_of(rows.begin(), rows.end(), [&](std::uint64_t r) { return moved.contains(r); });
    const bool by_total = std::none_of(rows.begin(), rows.end(), [&](std::uint64_t r) { return moved.contains(r); });
    // The mixed wording needs one row that moved and one that did not, so it is reached only with
    // two rows or more, and "each" needs no singular form.
    const std::string figures =
        by_balance ? std::string("the running balance moves by ") + (one ? "its" : "their") + " own amount"
        : by_total ? std::string("the account's printed total counts ") + (one ? "it" : "them")
                   : std::string(
                         "the account's printed total or the running balance counts "
                         "each");
    read.disclosure.push_back(rows_named(rows) + (one ? " is" : " are") +
                              " labelled as a balance brought forward, yet " + (one ? "it carries" : "each carries") +
                              " a number of its own and " + figures + ": read as " + (one ? "a posting" : "postings") +
                              ", as the figures count " + (one ? "it" : "them") + ".");
}

// Rows the sheet's figures show to be balances or totals although their words do not say so,
// said; and rows that open their accounts, that the totals leave out, but that the figures cannot
// settle alone, asked (or the answer said).
void settle_balance_figures(ReadState& s) {
    // Two stages: first each kind of row the figures settled gets its own sentence, then the
    // openings they could not settle are asked about or the given answer is told. The first stage
    // runs whatever the answer, so its sentences appear even while the question is open.
    records::LedgerRead& read = s.read;
    const import::BalanceFigures& f = s.outlook->figures;
    const QuestionKind& kind = questions::opening_lines;
    const auto are = [](const std::vector<std::uint32_t>& r) { return r.size() == 1 ? " is" : " are"; };
    // The tests from here to the subtotals and headings are independent of one another: a sheet
    // may get several sentences, in this order, and an empty list adds none.
    if (!f.openings.empty())
        read.disclosure.push_back(
            rows_named(f.openings) + (f.openings.size() == 1 ? " opens its account" : " open their accounts") +
            ", and the account's printed total leaves " + (f.openings.size() == 1 ? "it" : "them") + " out: read as " +
            (f.openings.size() == 1 ? "a balance" : "balances") + " brought forward, whatever the words.");
    if (!f.totals.empty())
        read.disclosure.push_back(
            rows_named(f.totals) + are(f.totals) + " undated, " +
            (f.totals.size() == 1 ? "closes its account's rows and prints" : "close their accounts' rows and print") +
            " the sums of the postings above: read as the account's total, whatever the words.");
    if (!f.sheet_totals.empty())
        read.disclosure.push_back(rows_named(f.sheet_totals) + are(f.sheet_totals) + " undated and " +
                                  (f.sheet_totals.size() == 1 ? "prints" : "print") +
                                  " the sums of every posting above, debits and credits, with the running balance "
                                  "unchanged: read as the sheet's total, not a posting, whatever the words.");
    if (!f.word_lines.empty())
        read.disclosure.push_back(rows_named(f.word_lines) + are(f.word_lines) +
                                  " undated, with words in the account column and no amount: read as no posting.");
    if (!f.balance_lines.empty())
        read.disclosure.push_back(rows_named(f.balance_lines) + (f.balance_lines.size() == 1 ? " carries" : " carry") +
                                  " a balance and no amount where an account's rows begin or end: read as " +
                                  (f.balance_lines.size() == 1 ? "a balance" : "balances") + ", whatever the words.");
    // The sentence gives both possible grounds joined by "or", because the list holds only row
    // numbers and does not tell which ground applied to which row.
    if (!f.subtotals.empty())
        read.disclosure.push_back(rows_named(f.subtotals) + (f.subtotals.size() == 1 ? " sums its" : " sum their") +
                                  " account's postings since the account's start or the previous such row, or the "
                                  "running balance does not move on " +
                                  (f.subtotals.size() == 1 ? "it" : "them") + ": read as subtotals, not postings.");
    if (!f.opening_headings.empty())
        read.disclosure.push_back(rows_named(f.opening_headings) +
                                  (f.opening_headings.size() == 1 ? " heads its account and carries its"
                                                                  : " head their accounts and carry their") +
                                  " opening balance: read as a heading and a balance brought forward, not a posting.");
    // Everything settled has been said by now; without an open opening row there is nothing to
    // ask.
    if (f.asked_openings.empty() && f.unproven_openings.empty()) return;
    // What the figures say of each group, as the cause.
    std::vector<std::string> causes;
    // The asked openings must go in before the unproven ones: the prompt below takes the first
    // cause for the former and the last for the latter. With one group present, first and last are
    // the same entry, and the tests for emptiness choose the right text.
    if (!f.asked_openings.empty()) {
        const bool one = f.asked_openings.size() == 1;
        causes.push_back(rows_named(f.asked_openings) + (one ? " opens its account" : " open their accounts") +
                         " and the account's printed total leaves " + (one ? "it" : "them") + " out");
    }
    if (!f.unproven_openings.empty())
        causes.push_back(rows_named(f.unproven_openings) + " open their accounts in the same words, '" +
                         f.unproven_words + "', which no other row of those accounts uses");
    // This joined form serves only the disclosure of an answer. The prompt is built from the
    // separate causes, as each needs its own doubt explained after it.
    std::string said;
    for (std::size_t i = 0; i < causes.size(); ++i) said += (i == 0 ? "" : "; ") + causes[i];
    // The two groups share one question, so the singular or plural of its wording follows their
    // sum: one row in each group makes two, and the prompt ends in "Which are they?".
    const std::size_t count = f.asked_openings.size() + f.unproven_openings.size();
    const std::string* answer = s.answer(kind);
    // As with the balance lines, only an exact match with one of the two options closes the
    // question. Here option 0 is balances and option 1 is postings.
    if (answer && (*answer == kind.options[0] || *answer == kind.options[1])) {
        read.disclosure.push_back(said + "; the auditor said " +
                                  (*answer == kind.options[0] ? "balances brought forward." : "postings."));
        return;
    }
    std::string prompt;
    if (!f.asked_openings.empty()) {
        const bool one = f.asked_openings.size() == 1;
        prompt += causes.front() + ", as it leaves out a balance brought forward, yet " +
                  (one ? "it carries" : "they carry") +
                  " a number of its own or a running balance other than its amount, as a posting does. ";
    }
    if (!f.unproven_openings.empty()) {
        // The words about a running balance go in only where the layout maps such a column. The
        // mapping may be absent, so it is tested before its field is read.
        prompt += causes.back() +
                  (read.mapping && read.mapping->running_balance ? ", each beside a running balance at its own amount"
                                                                 : std::string()) +
                  ", as balances brought forward are written, yet no total the accounts print leaves them out, "
                  "which would show them to be balances. ";
    }
    records::ReadQuestion q;
    q.id = std::string(kind.id);
    q.prompt = prompt + "Which " + (count == 1 ? "is it" : "are they") + "?";
    // Balances stand first here, matching how the answer is told above; swapping the two would
    // make the disclosure state the opposite of what was chosen.
    q.options = {{kind.option(0), "Balances brought forward, set aside"},
                 {kind.option(1), count == 1 ? "A posting, as the row reads" : "Postings, as the rows read"}};
    s.ask(std::move(q));
}

}  // namespace quarrow::ledger::reading
