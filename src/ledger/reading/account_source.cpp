// Which account a row belongs to where section headings and a column both name one.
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

AccountSource account_source(const import::LoadedWorksheet& sheet, const records::LayoutProposal& proposal,
                             const std::map<std::string, std::string>& answers) {
    AccountSource source;
    if (!proposal.header_row) return source;
    const auto header = std::find_if(sheet.rows.begin(), sheet.rows.end(), [&](const import::WorksheetRow& row) {
        return row.original_row_number == *proposal.header_row;
    });
    if (header == sheet.rows.end()) return source;
    source.competing = import::competing_account_sources(
        sheet.rows, static_cast<std::size_t>(header - sheet.rows.begin()), proposal.columns);
    if (!source.competing) return source;
    source.text = import::competing_account_sources_text(*source.competing);
    // Only a point the proposal itself left open is asked.
    if (std::find(proposal.unresolved.begin(), proposal.unresolved.end(), source.text) == proposal.unresolved.end()) {
        source.competing.reset();
        return source;
    }
    if (const auto answer = answers.find(kAccountSourceQuestion); answer != answers.end())
        source.headings = answer->second == kSectionHeadingsChoice;
    return source;
}

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += (out.empty() ? "" : ", ") + t;
    return out;
}

records::ReadQuestion account_source_question(const AccountSource& source) {
    const import::CompetingAccountSources& c = *source.competing;
    records::ReadQuestion q;
    q.id = kAccountSourceQuestion;
    q.prompt = source.text;
    q.options = {{kSectionHeadingsChoice, "The section headings (" + joined(c.heading_codes) + ")"},
                 {kAccountColumnChoice, "The '" + c.column_heading + "' column (" + joined(c.column_values) + ")"}};
    return q;
}

// Under the section headings the account column is no account: its codes are kept as each line's
// counterparty code, and a column of names as its counterparty.
void take_account_from_headings(records::ColumnMapping& m) {
    m.account_assignment = records::AccountsFromSectionHeaders{};
    if (!m.counterparty_code) m.counterparty_code = m.account_code;
    if (!m.counterparty) m.counterparty = m.account_name;
    m.account_code.reset();
    m.account_name.reset();
}

}  // namespace quarrow::ledger::reading
