// The proposal's open points, and among them which names the accounts where section headings and
// an account column disagree.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "import/account_structure.h"
#include "import/labels.h"
#include "ledger/reading/sheet_facts.h"

namespace quarrow::ledger::reading {

namespace {

// An open point of the proposal as the auditor is asked it: where nothing on the sheet names the
// account, what would name it, since no layout described by hand can supply one.
std::string with_fix(const std::string& unresolved) {
    if (unresolved !=
        "Say where the account comes from: no account column was recognised and no section header "
        "rows were seen.")
        return unresolved;
    return unresolved +
           " Add a column that holds each row's account, or write the account's code and name in a title above the "
           "header (such as 'Account 1000 Bank'), and read the file again.";
}

AccountSource account_source(const ReadState& s) {
    AccountSource source;
    const import::WorksheetRow* header =
        s.proposal.header_row ? header_row_of(s.sheet, *s.proposal.header_row) : nullptr;
    if (!header) return source;
    source.competing = import::competing_account_sources(
        s.sheet.rows, static_cast<std::size_t>(header - s.sheet.rows.data()), s.proposal.columns);
    if (!source.competing) return source;
    source.text = import::competing_account_sources_text(*source.competing);
    // Only a point the proposal itself left open is asked.
    const auto& open = s.proposal.unresolved;
    if (std::find(open.begin(), open.end(), source.text) == open.end()) {
        source.competing.reset();
        return source;
    }
    if (const std::string* answer = s.answer(questions::account_source))
        source.headings = *answer == questions::account_source.options[0];
    return source;
}

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += (out.empty() ? "" : ", ") + t;
    return out;
}

records::ReadQuestion account_source_question(const AccountSource& source) {
    const import::CompetingAccountSources& c = *source.competing;
    const QuestionKind& kind = questions::account_source;
    records::ReadQuestion q;
    q.id = std::string(kind.id);
    q.prompt = source.text;
    q.options = {{kind.option(0), "The section headings (" + joined(c.heading_codes) + ")"},
                 {kind.option(1), "The '" + c.column_heading + "' column (" + joined(c.column_values) + ")"}};
    return q;
}

}  // namespace

// Each open point of the proposal, in its order: which names the accounts and which account the
// sheet names above its rows are asked with their options (or answered); the others are asked as
// they stand, settled only by a layout described by hand.
void settle_layout_points(ReadState& s) {
    if (!s.proposed()) return;
    s.account_source = account_source(s);
    s.sheet_account = named_sheet_account(s.sheet, s.proposal);
    const import::SheetAccountSource chosen = sheet_account_source(s.answers);
    const std::vector<std::string>& open = s.proposal.unresolved;
    for (std::size_t i = 0; i < open.size(); ++i) {
        if (s.account_source.competing && open[i] == s.account_source.text) {
            if (!s.account_source.headings) s.ask(account_source_question(s.account_source));
            continue;
        }
        if (s.sheet_account && s.sheet_account->asked &&
            open[i] == import::sheet_account_question_text(s.sheet_account->named)) {
            if (chosen == import::SheetAccountSource::named) s.ask(sheet_account_question(s.sheet_account->named));
            continue;
        }
        s.ask(records::ReadQuestion{questions::unresolved.about(std::to_string(i)), with_fix(open[i]), {}});
    }
}

void settle_account_source(ReadState& s) {
    if (!s.account_source.headings) return;
    // The column is named by the field it is now mapped as, as the rule form names it: a rule on
    // the other counterparty field would find no column.
    const records::MappedFieldKind kept = role_column(s.proposal, HeaderRole::account_code)
                                              ? records::MappedFieldKind::counterparty_code
                                              : records::MappedFieldKind::counterparty;
    s.say(std::string("Section headings and the '") + s.account_source.competing->column_heading +
          "' column name different accounts; the auditor chose " +
          (*s.account_source.headings ? "the section headings, and the column is kept as each line's " +
                                            import::field_label(records::mapped_field(kept)) + "."
                                      : std::string("the column.")));
}

}  // namespace quarrow::ledger::reading
