// The account a sheet names only above its rows (its title or its name), and the sentence that
// says how the rows take their accounts.
#include <algorithm>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "import/account_sections.h"
#include "ledger/reading/sheet_facts.h"

namespace quarrow::ledger::reading {

namespace {

std::string sheet_account_choice_words(const import::SheetAccount& named, bool title) {
    const import::AccountSection& account = title ? *named.title : *named.name;
    return "account " + import::account_words(account) + ", as " +
           (title ? "the title on row " + std::to_string(account.header_row_number) + " names it"
                  : "the sheet's name '" + named.sheet_name + "' names it");
}

// How the rows beneath the header take their account, said where the sections sentence would
// stand: the sheet's own naming, or the auditor's choice between its title and its name.
void disclose_sheet_account(const NamedSheetAccount& account, import::SheetAccountSource source, ReadState& s) {
    if (account.settled) {
        s.say(import::sheet_account_observation(account.named));
        return;
    }
    if (source == import::SheetAccountSource::named) return;
    const bool title = source == import::SheetAccountSource::title;
    s.say("The title and the name of the sheet name different accounts; the auditor chose " +
          sheet_account_choice_words(account.named, title) + ", for every row beneath the header.");
}

// A layout by hand that takes the account from no column and no heading: the account the sheet
// names above its rows, as the read takes it, or the question between the two.
void take_sheet_account(ReadState& s) {
    records::ColumnMapping& mapping = *s.mapping;
    if (!missing_account(mapping)) return;
    const auto header = std::find_if(s.sheet.rows.begin(), s.sheet.rows.end(), [&](const import::WorksheetRow& row) {
        return row.original_row_number >= s.header_row;
    });
    const import::SheetAccount named = import::sheet_account(
        s.sheet.rows, static_cast<std::size_t>(header - s.sheet.rows.begin()), s.sheet.sheet_name);
    if (!named.title && !named.name) return;
    if (named.settled()) {
        mapping.account_assignment = records::AccountsFromSectionHeaders{};
        s.say(import::sheet_account_observation(named));
        return;
    }
    const import::SheetAccountSource source = sheet_account_source(s.answers);
    if (source == import::SheetAccountSource::named) {
        s.ask(sheet_account_question(named));
        return;
    }
    mapping.account_assignment = records::AccountsFromSectionHeaders{};
    disclose_sheet_account(NamedSheetAccount{named, false, true}, source, s);
}

}  // namespace

std::optional<NamedSheetAccount> named_sheet_account(const import::LoadedWorksheet& sheet,
                                                     const records::LayoutProposal& proposal) {
    if (!proposal.header_row) return std::nullopt;
    const auto header = std::find_if(sheet.rows.begin(), sheet.rows.end(), [&](const import::WorksheetRow& row) {
        return row.original_row_number == *proposal.header_row;
    });
    if (header == sheet.rows.end()) return std::nullopt;
    NamedSheetAccount out;
    out.named =
        import::sheet_account(sheet.rows, static_cast<std::size_t>(header - sheet.rows.begin()), sheet.sheet_name);
    if (!out.named.title && !out.named.name) return std::nullopt;
    const auto said = [](const std::vector<std::string>& texts, const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    // Only what the proposal itself read or left open: a sheet whose rows name their accounts
    // never takes one from above them.
    if (out.named.settled()) {
        out.settled = said(proposal.observations, import::sheet_account_observation(out.named));
    } else {
        out.asked = said(proposal.unresolved, import::sheet_account_question_text(out.named));
    }
    if (!out.settled && !out.asked) return std::nullopt;
    return out;
}

records::ReadQuestion sheet_account_question(const import::SheetAccount& named) {
    const QuestionKind& kind = questions::sheet_account;
    records::ReadQuestion q;
    q.id = std::string(kind.id);
    q.prompt = import::sheet_account_question_text(named);
    std::string title = sheet_account_choice_words(named, true);
    std::string name = sheet_account_choice_words(named, false);
    title[0] = 'A';
    name[0] = 'A';
    q.options = {{kind.option(0), title}, {kind.option(1), name}};
    return q;
}

// How the rows take their accounts: from section headings, said; from the one account the sheet
// names above its rows, said, or asked where its title and its name disagree. By hand the same
// holds for a layout that takes the account from the headings where the rows have none of their
// own; a layout that takes it from nowhere takes it from the sheet.
void settle_sheet_account(ReadState& s) {
    if (s.from_template()) return;
    const import::SheetAccountSource chosen = sheet_account_source(s.answers);
    if (s.by_hand()) {
        if (missing_account(*s.mapping)) {
            take_sheet_account(s);
            return;
        }
        if (!std::holds_alternative<records::AccountsFromSectionHeaders>(s.mapping->account_assignment) ||
            s.proposal.header_row != s.header_row)
            return;
        s.sheet_account = named_sheet_account(s.sheet, s.proposal);
        if (!s.sheet_account) return;
        if (s.sheet_account->asked && chosen == import::SheetAccountSource::named)
            s.ask(sheet_account_question(s.sheet_account->named));
        disclose_sheet_account(*s.sheet_account, chosen, s);
        return;
    }
    const auto& assignment = s.mapping ? s.mapping->account_assignment : s.proposal.account_assignment;
    if (!std::holds_alternative<records::AccountsFromSectionHeaders>(assignment)) return;
    if (s.sheet_account) {
        disclose_sheet_account(*s.sheet_account, chosen, s);
    } else {
        s.say("Rows are grouped in sections; each account is read from its own heading row.");
    }
}

}  // namespace quarrow::ledger::reading

namespace quarrow::ledger {

import::SheetAccountSource sheet_account_source(const std::map<std::string, std::string>& answers) {
    const reading::QuestionKind& kind = reading::questions::sheet_account;
    const auto answer = answers.find(std::string(kind.id));
    if (answer == answers.end()) return import::SheetAccountSource::named;
    if (answer->second == kind.options[0]) return import::SheetAccountSource::title;
    if (answer->second == kind.options[1]) return import::SheetAccountSource::sheet_name;
    return import::SheetAccountSource::named;
}

}  // namespace quarrow::ledger
