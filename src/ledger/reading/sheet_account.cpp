// Which account a sheet names above its rows: its title or its name.
#include "ledger/reading/settle_steps.h"

#include <algorithm>

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>
#include "import/account_structure.h"
#include "import/cell_dates.h"
#include "import/heading_roles.h"
#include "import/import_request.h"
#include "import/import_run.h"
#include "import/labels.h"
#include "import/layout_proposal.h"
#include "import/workbook_detail.h"
#include "import/workbook_scan.h"
#include "ledger/import_outlook.h"
#include "ledger/interchange_file.h"
#include "ledger/ledger_assembly.h"
#include "ledger/ledger_proofs.h"
#include "ledger/money_proofs.h"
#include "ledger/path_text.h"
#include "platform/calendar.h"
#include "platform/unicode.h"

namespace quarrow::ledger::reading {

// ---- The account a sheet names only above its rows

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

std::string sheet_account_choice_words(const import::SheetAccount& named, bool title) {
    const import::AccountSection& account = title ? *named.title : *named.name;
    return "account " + import::account_words(account) + ", as " +
           (title ? "the title on row " + std::to_string(account.header_row_number) + " names it"
                  : "the sheet's name '" + named.sheet_name + "' names it");
}

records::ReadQuestion sheet_account_question(const import::SheetAccount& named) {
    records::ReadQuestion q;
    q.id = SHEET_ACCOUNT_QUESTION;
    q.prompt = import::sheet_account_question_text(named);
    std::string title = sheet_account_choice_words(named, true);
    std::string name = sheet_account_choice_words(named, false);
    title[0] = 'A';
    name[0] = 'A';
    q.options = {{kTitleChoice, title}, {kSheetNameChoice, name}};
    return q;
}

// How the rows beneath the header take their account, said where the sections sentence would
// stand: the sheet's own naming, or the auditor's choice between its title and its name.
void disclose_sheet_account(const NamedSheetAccount& account, import::SheetAccountSource source,
                            records::LedgerRead& read) {
    if (account.settled) {
        read.disclosure.push_back(import::sheet_account_observation(account.named));
        return;
    }
    if (source == import::SheetAccountSource::named) return;
    const bool title = source == import::SheetAccountSource::title;
    read.disclosure.push_back("The title and the name of the sheet name different accounts; the auditor chose " +
                              sheet_account_choice_words(account.named, title) + ", for every row beneath the header.");
}

}  // namespace quarrow::ledger::reading

namespace quarrow::ledger {

using namespace reading;

import::SheetAccountSource sheet_account_source(const std::map<std::string, std::string>& answers) {
    const auto answer = answers.find(SHEET_ACCOUNT_QUESTION);
    if (answer == answers.end()) return import::SheetAccountSource::named;
    if (answer->second == kTitleChoice) return import::SheetAccountSource::title;
    if (answer->second == kSheetNameChoice) return import::SheetAccountSource::sheet_name;
    return import::SheetAccountSource::named;
}

}  // namespace quarrow::ledger
