// Companies that share account numbers in one sheet: kept together only as the auditor says.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "import/import_request.h"
#include "import/labels.h"
#include "ledger/reading/sheet_facts.h"
#include "platform/unicode.h"

namespace quarrow::ledger::reading {

namespace {

// Several companies in one sheet: the column that names them, the companies in the order met, and
// an account number that more than one of them uses.
struct SharedAccounts {
    std::string heading;
    std::vector<std::string> companies;
    std::string account;
    std::string first;  // two companies that use it
    std::string second;
};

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

}  // namespace

// The companies kept together by the auditor's answer, said; or the question that asks it.
void settle_companies(ReadState& s) {
    if (!s.mapping || s.from_template()) return;
    const std::optional<SharedAccounts> found = shared_accounts(s.sheet, s.header_row, *s.mapping);
    if (!found) return;
    const SharedAccounts& shared = *found;
    const QuestionKind& kind = questions::companies;
    records::LedgerRead& read = s.read;
    const std::size_t n = shared.companies.size();
    const std::string named = "The '" + shared.heading + "' column names " + std::to_string(n) + " companies";
    const std::string* answer = s.answer(kind);
    if (answer && *answer == kind.options[0]) {
        read.disclosure.push_back(named +
                                  " that share account numbers; the auditor chose to read them as one ledger, "
                                  "each account number holding every company's lines.");
        return;
    }
    if (answer && *answer == kind.options[1]) {
        read.questions.push_back(records::ReadQuestion{
            std::string(kind.id),
            "To keep the companies apart, import each company's rows from a workbook of its own: this sheet holds " +
                std::to_string(n) + " of them in its '" + shared.heading + "' column.",
            {}});
        return;
    }
    std::string listed;
    for (std::size_t i = 0; i < n && i < 3; ++i) listed += (i == 0 ? "" : ", ") + shared.companies[i];
    if (n > 3) listed += ", \u2026";
    records::ReadQuestion q;
    q.id = std::string(kind.id);
    q.prompt = named + " (" + listed + "), and their rows share account numbers: account " + shared.account +
               " is used by " + shared.first + " and by " + shared.second +
               ". Read as one ledger, each account would hold every company's lines. Keep the companies apart?";
    q.options = {{kind.option(0), "Read them as one ledger"},
                 {kind.option(1), "Keep them apart: import each company from a workbook of its own"}};
    read.questions.push_back(std::move(q));
}

}  // namespace quarrow::ledger::reading
