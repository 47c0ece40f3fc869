// The program's own template: every column known, only dates and decimals proven.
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

records::LedgerRead read_template_sheet(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                                        const std::set<std::string>& tokens,
                                        const std::map<std::string, std::string>& answers) {
    records::LedgerRead read;
    read.disclosure.push_back("Row " + std::to_string(header_row) +
                              " is the Zelvik GL template header, so every column is known and nothing needs to be "
                              "asked.");
    const DateOrderProof proof = prove_date_order(column_cells_below(sheet, header_row, 0));
    records::DateConvention convention = records::DateConvention::day_month_year;
    if (proof.order) {
        convention = *proof.order;
        read.disclosure.insert(read.disclosure.end(), proof.disclosures.begin(), proof.disclosures.end());
    } else {
        read.disclosure.push_back(
            "The template states day-first dates, which applies where the values themselves do not prove an order.");
    }
    constexpr std::uint64_t amount_columns[] = {5, 6};
    disclose_accepted_tokens(tokens, read);
    read.conventions.accepted_currency_tokens = tokens;
    const records::ColumnMapping template_mapping = template_column_mapping();
    const auto separators = settle_decimal(
        sheet, header_row, amount_columns, &template_mapping, std::nullopt,
        prove_decimal_convention(sheet.rows, header_row, amount_columns, tokens, read.disclosure), answers, read);
    read.sheet_name = sheet.sheet_name;
    read.header_row = header_row;
    read.proposal = import::propose_layout(sheet);
    read.mapping = template_column_mapping();
    read.conventions = workbook_conventions(separators, convention, records::DateField::transaction, tokens);
    read.requirements = ledger_read_requirements();
    return read;
}

}  // namespace quarrow::ledger::reading
