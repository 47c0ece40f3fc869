// Which order the dates are written in, and the period the sheet states.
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

std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    bool in_word = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const platform::Utf8Decoded d = platform::decode_utf8(text, pos);
        const bool space = d.valid && platform::is_white_space(d.scalar);
        if (space && in_word) words.push_back(text.substr(start, pos - start));
        if (!space && !in_word) start = pos;
        in_word = !space;
        pos += d.length;
    }
    if (in_word) words.push_back(text.substr(start));
    return words;
}

// The first "<date> to <date>" (or "tot") in the text cells above the header.
std::optional<std::pair<std::string, std::string>> stated_period(const import::LoadedWorksheet& sheet,
                                                                 std::uint32_t header_row,
                                                                 records::DateConvention convention) {
    for (const import::WorksheetRow& row : sheet.rows) {
        if (row.original_row_number >= header_row) continue;
        for (const import::WorksheetCell& cell : row.cells) {
            if (cell.kind != records::SourceValueKind::text) continue;
            const std::vector<std::string_view> words = words_of(cell.raw());
            for (std::size_t i = 0; i + 2 < words.size(); ++i) {
                const std::string middle = platform::to_lower_ascii(words[i + 1]);
                if (middle != "to" && middle != "tot") continue;
                const auto from = import::parse_date_text(words[i], convention);
                if (!from) continue;
                const auto to = import::parse_date_text(words[i + 2], convention);
                if (!to) continue;
                return std::pair{platform::format_iso_date(*from), platform::format_iso_date(*to)};
            }
        }
    }
    return std::nullopt;
}

records::ReadQuestion date_order_question(std::string prompt) {
    records::ReadQuestion q;
    q.id = "date_order";
    q.prompt = std::move(prompt);
    q.options = {{"day_month_year", "Day first (South African ledgers)"}, {"month_day_year", "Month first"}};
    return q;
}

// The date order of a sheet without the template: proven, answered by the auditor, or left open
// (then no period is sought). Appends to the read; returns whether the order is settled.
bool settle_date_order(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                       std::optional<std::uint64_t> date_column, const std::map<std::string, std::string>& answers,
                       records::LedgerRead& read) {
    std::vector<const import::WorksheetCell*> cells;
    if (date_column) cells = column_cells_below(sheet, header_row, *date_column);
    return settle_date_order_of(cells, answers, read);
}

bool settle_date_order_of(std::span<const import::WorksheetCell* const> cells,
                          const std::map<std::string, std::string>& answers, records::LedgerRead& read) {
    const DateOrderProof proof = prove_date_order(cells);
    if (proof.order) {
        read.disclosure.insert(read.disclosure.end(), proof.disclosures.begin(), proof.disclosures.end());
        read.conventions.dates.convention = *proof.order;
        return true;
    }
    const auto answer = answers.find("date_order");
    if (answer == answers.end()) {
        read.disclosure.insert(read.disclosure.end(), proof.disclosures.begin(), proof.disclosures.end());
        if (proof.question) read.questions.push_back(date_order_question(*proof.question));
        read.conventions.dates.convention = records::DateConvention::auto_safe;
        return false;
    }
    const bool month_first = answer->second == "month_day_year";
    read.conventions.dates.convention =
        month_first ? records::DateConvention::month_day_year : records::DateConvention::day_month_year;
    read.disclosure.push_back(
        std::string("Date order could not be proven from the sheet and was chosen by the auditor: ") +
        (month_first ? "month first" : "day first") + ".");
    return true;
}

}  // namespace quarrow::ledger::reading
