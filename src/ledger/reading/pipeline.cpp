// The one road every reading takes: a sheet's seed (the template header, the proposed layout or the
// layout described by hand) through one ordered table of steps, as one driver runs every rule of
// an optimizer. Each step settles its own question and skips itself where a road gives it nothing
// to settle; none edits another's questions.
#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "ledger/reading/sheet_facts.h"

namespace quarrow::ledger::reading {

namespace {

constexpr Step kSteps[] = {
    settle_layout,                  // the header row, the layout's first sentence (no_header)
    settle_layout_points,           // the proposal's open points (unresolved_, account_source, sheet_account)
    settle_amount_columns,          // which columns headed alike hold the amounts (amount_columns)
    settle_amount_currency,         // the amounts in the company's own currency (amount_currency)
    settle_mapping,                 // the template's, the proposal's or the auditor's mapping
    settle_missing_columns,         // a date, a description or reference (missing_columns)
    settle_companies,               // companies sharing account numbers (companies)
    settle_account_source,          // the auditor's choice between headings and column, said
    settle_sheet_account,           // the account a sheet names above its rows (sheet_account)
    settle_date_order,              // the order the dates are written in (date_order)
    settle_stated_period,           // the period a title states
    settle_amount_layout,           // the amount layout's sentence and columns
    settle_indicator_marks,         // the sides the auditor gave unknown indicators
    settle_currency_tokens,         // the currencies the auditor accepted, said
    settle_decimal_convention,      // the decimal mark (decimal_convention)
    settle_contra_postings,         // rows that name two accounts: two postings or one (contra_postings)
    settle_unmatched_sign_account,  // the accounts listed by hand as signed the other way (unmatched_sign_account:)
    settle_signed_direction,        // which sign is a debit (signed_direction, account_sign:)
    settle_result,                  // the read as the import takes it
    settle_signed_figures,          // debit and credit figures as the sheet shows them (signed_figures)
    settle_outlook,                 // what the import under it would make of the rows
    settle_balance_check,           // a running balance that never adds up (balance_disagrees)
    settle_unread_columns,          // columns held on most lines and left unread, said
    settle_group_headings,          // an entry's date, number and memo read down to its lines (group_headings)
    settle_import_forms,            // forms the import would block (currency_token:, date_forms, ...)
    settle_undated_postings,        // postings that would be stored without a date (undated_postings)
    settle_printed_totals,          // totals the postings do not reproduce (balance_disagrees)
    settle_nothing_usable,          // no usable posting at all (nothing_usable)
    settle_dates_outside_year,      // dates_outside_year
    settle_one_sided,               // every posting on one side (amounts_one_side)
    settle_balance_lines,           // balance lines the figures count (balance_lines)
    settle_numbered_lines,          // the same with a number of their own, said
    settle_balance_figures,         // openings, totals and subtotals by their figures (opening_lines)
};

// Questions of a kind asked last follow every other question of the sheet, in their order.
void order_questions(records::LedgerRead& read) {
    std::stable_partition(read.questions.begin(), read.questions.end(), [](const records::ReadQuestion& q) {
        const QuestionKind* kind = questions::kind_of(q.id);
        return !kind || !kind->asked_last;
    });
}

}  // namespace

bool ReadState::asked(const QuestionKind& kind) const {
    return std::any_of(read.questions.begin(), read.questions.end(),
                       [&](const records::ReadQuestion& q) { return kind.is(q.id); });
}

records::LedgerRead run_steps(ReadState& s) {
    for (const Step step : kSteps) step(s);
    order_questions(s.read);
    return std::move(s.read);
}

// A sheet whose only open point is which of two accounts its title and its name give reads as a
// ledger all the same: the answer settles it, and its rows are not to be left out unsaid.
bool reads_as_ledger(const SheetLook& look, const import::LoadedWorksheet& sheet) {
    if (look.template_header) return true;
    if (!look.proposal.amount) return false;
    if (look.proposal.unresolved.empty()) return true;
    const auto account = named_sheet_account(sheet, look.proposal);
    return account && account->asked && look.proposal.unresolved.size() == 1;
}

namespace {

records::LedgerRead run_sheet_steps(ReadState& s, PostedAccounts* accounts) {
    records::LedgerRead read = run_steps(s);
    if (accounts) *accounts = s.outlook ? s.outlook->posted_accounts : PostedAccounts{};
    return read;
}

}  // namespace

records::LedgerRead read_one_sheet(const import::LoadedWorksheet& sheet, SheetLook look, const Answers& answers,
                                   std::optional<platform::Date> year_end, PostedAccounts* accounts) {
    ReadState s(sheet, answers, year_end);
    s.template_header = look.template_header;
    s.proposal = std::move(look.proposal);
    return run_sheet_steps(s, accounts);
}

records::LedgerRead read_hand_sheet(const import::LoadedWorksheet& sheet, const HandLayout& hand, SheetLook look,
                                    const Answers& answers, std::optional<platform::Date> year_end,
                                    PostedAccounts* accounts) {
    ReadState s(sheet, answers, year_end);
    s.hand = &hand;
    s.proposal = std::move(look.proposal);
    return run_sheet_steps(s, accounts);
}

}  // namespace quarrow::ledger::reading
