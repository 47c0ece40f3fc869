// Whether companies that share account numbers are read as one ledger.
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

// ---- Companies sharing account numbers

bool is_company_heading(std::string_view heading) {
    const std::string key = import::normalise_label(heading);
    return key == "company" || key == "companycode" || key == "cocode" || key == "cocd" || key == "entity" ||
           key == "companyno" || key == "companyid" || key == "legalentity" || key == "entitycode";
}

// A column headed as a company that the mapping leaves unmapped, holding two or more companies
// whose rows share an account number: merged per account, their lines would be one account's.
std::optional<SharedAccounts> shared_accounts(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                                              const records::ColumnMapping& mapping) {
    if (!mapping.account_code) return std::nullopt;
    const auto header = std::find_if(sheet.rows.begin(), sheet.rows.end(), [&](const import::WorksheetRow& row) {
        return row.original_row_number == header_row;
    });
    if (header == sheet.rows.end()) return std::nullopt;
    std::set<std::uint64_t> mapped;
    for (const import::MappedColumn& mc : import::mapped_columns(mapping)) mapped.insert(mc.column);
    std::optional<std::uint64_t> column;
    for (std::uint64_t c = 0; c < header->cells.size(); ++c) {
        if (!mapped.contains(c) && is_company_heading(platform::trim_white_space(header->cells[c].raw()))) {
            column = c;
            break;
        }
    }
    if (!column) return std::nullopt;
    SharedAccounts out;
    out.heading = std::string(platform::trim_white_space(header->cells[*column].raw()));
    std::map<std::string, std::string, std::less<>> company_of;  // account number → first company
    for (auto row = header + 1; row != sheet.rows.end(); ++row) {
        if (*column >= row->cells.size() || *mapping.account_code >= row->cells.size()) continue;
        const std::string_view company = platform::trim_white_space(row->cells[*column].raw());
        const std::string_view account = platform::trim_white_space(row->cells[*mapping.account_code].raw());
        if (company.empty() || account.empty()) continue;
        if (std::find(out.companies.begin(), out.companies.end(), company) == out.companies.end())
            out.companies.emplace_back(company);
        const auto [seen, added] = company_of.try_emplace(std::string(account), company);
        if (!added && seen->second != company && out.account.empty()) {
            out.account = seen->first;
            out.first = seen->second;
            out.second = std::string(company);
        }
    }
    if (out.account.empty()) return std::nullopt;
    return out;
}

// The companies kept together by the auditor's answer, said; or the question that asks it.
void settle_companies(const SharedAccounts& shared, const std::map<std::string, std::string>& answers,
                      records::LedgerRead& read) {
    const std::size_t n = shared.companies.size();
    const std::string named = "The '" + shared.heading + "' column names " + std::to_string(n) + " companies";
    const auto answer = answers.find(kCompaniesQuestion);
    if (answer != answers.end() && answer->second == kOneLedgerChoice) {
        read.disclosure.push_back(named +
                                  " that share account numbers; the auditor chose to read them as one ledger, "
                                  "each account number holding every company's lines.");
        return;
    }
    if (answer != answers.end() && answer->second == kCompaniesApartChoice) {
        read.questions.push_back(records::ReadQuestion{
            kCompaniesQuestion,
            "To keep the companies apart, import each company's rows from a workbook of its own: this sheet holds " +
                std::to_string(n) + " of them in its '" + shared.heading + "' column.",
            {}});
        return;
    }
    std::string listed;
    for (std::size_t i = 0; i < n && i < 3; ++i) listed += (i == 0 ? "" : ", ") + shared.companies[i];
    if (n > 3) listed += ", \u2026";
    records::ReadQuestion q;
    q.id = kCompaniesQuestion;
    q.prompt = named + " (" + listed + "), and their rows share account numbers: account " + shared.account +
               " is used by " + shared.first + " and by " + shared.second +
               ". Read as one ledger, each account would hold every company's lines. Keep the companies apart?";
    q.options = {{kOneLedgerChoice, "Read them as one ledger"},
                 {kCompaniesApartChoice, "Keep them apart: import each company from a workbook of its own"}};
    read.questions.push_back(std::move(q));
}

}  // namespace quarrow::ledger::reading
