// The order a sheet's dates are written in, and the period the sheet states above its header.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/cell_dates.h"
#include "ledger/ledger_proofs.h"
#include "ledger/reading/sheet_facts.h"
#include "platform/calendar.h"
#include "platform/unicode.h"

namespace quarrow::ledger::reading {

namespace {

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
    const QuestionKind& kind = questions::date_order;
    records::ReadQuestion q;
    q.id = std::string(kind.id);
    q.prompt = std::move(prompt);
    q.options = {{kind.option(0), "Day first (South African ledgers)"}, {kind.option(1), "Month first"}};
    return q;
}

// The template's dates: proven from its first column, or the day-first order the template states.
void settle_template_date_order(ReadState& s) {
    const DateOrderProof proof = prove_date_order(column_cells_below(s.sheet, s.header_row, 0));
    if (proof.order) {
        s.read.conventions.dates.convention = *proof.order;
        s.read.disclosure.insert(s.read.disclosure.end(), proof.disclosures.begin(), proof.disclosures.end());
    } else {
        s.say("The template states day-first dates, which applies where the values themselves do not prove an order.");
    }
    s.date_order_settled = true;
}

std::string date_words(const std::string& iso) {
    static constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                              "July",    "August",   "September", "October", "November", "December"};
    const auto date = platform::parse_iso_date(iso);
    if (!date) return iso;
    return std::to_string(date->day()) + " " + kMonths[date->month() - 1] + " " + std::to_string(date->year());
}

// A date column whose date cells a spreadsheet read in one order from texts that, beside them,
// only the other order reads: asked, since no order the import could take reads both. Returns
// whether it asked.
bool ask_date_cells_against_text(ReadState& s, std::span<const std::uint64_t> columns) {
    for (const std::uint64_t column : columns) {
        std::vector<DateCellAt> cells;
        for (const import::WorksheetRow& row : s.sheet.rows) {
            if (row.original_row_number > s.header_row && column < row.cells.size())
                cells.push_back({row.original_row_number, &row.cells[column]});
        }
        const auto found = date_cells_against_text(cells);
        if (!found) continue;
        const bool month_first = found->text_order == records::DateConvention::month_day_year;
        const std::string own = month_first ? "month-first" : "day-first";
        const std::string other = month_first ? "day-first" : "month-first";
        records::ReadQuestion q;
        q.id = std::string(questions::date_cells_order.id);
        q.prompt = "The dates disagree about their own order: the date cell on row " + std::to_string(found->date_row) +
                   " holds " + date_words(found->date_iso) + ", which a spreadsheet makes of '" + found->date_as_read +
                   "' read " + other + ", but '" + found->text + "' on row " + std::to_string(found->text_row) +
                   " can only be " + own +
                   ". No one order reads both, since the date cells' day and month are already swapped: open the "
                   "file again in a spreadsheet set to read its dates " +
                   own + " (or with the date column kept as text), then read it again.";
        s.ask(std::move(q));
        return true;
    }
    return false;
}

}  // namespace

bool settle_date_order_of(std::span<const import::WorksheetCell* const> cells, ReadState& s) {
    records::LedgerRead& read = s.read;
    const DateOrderProof proof = prove_date_order(cells);
    if (proof.order) {
        read.disclosure.insert(read.disclosure.end(), proof.disclosures.begin(), proof.disclosures.end());
        read.conventions.dates.convention = *proof.order;
        return true;
    }
    const std::string* answer = s.answer(questions::date_order);
    if (!answer) {
        read.disclosure.insert(read.disclosure.end(), proof.disclosures.begin(), proof.disclosures.end());
        if (proof.question) s.ask(date_order_question(*proof.question));
        read.conventions.dates.convention = records::DateConvention::auto_safe;
        return false;
    }
    const bool month_first = *answer == questions::date_order.options[1];
    read.conventions.dates.convention =
        month_first ? records::DateConvention::month_day_year : records::DateConvention::day_month_year;
    s.say(std::string("Date order could not be proven from the sheet and was chosen by the auditor: ") +
          (month_first ? "month first" : "day first") + ".");
    return true;
}

// The date order: proven from the date cells, answered by the auditor, or asked (then no period is
// sought). A layout by hand that states an order keeps it; one that leaves it to the dates
// ("auto_safe") would block every ambiguous one, so the order of every date column it maps is
// proven or asked as on the read.
void settle_date_order(ReadState& s) {
    if (s.from_template()) {
        settle_template_date_order(s);
        return;
    }
    std::vector<const import::WorksheetCell*> cells;
    if (s.by_hand()) {
        const records::ColumnMapping& mapped = *s.mapping;
        std::vector<std::uint64_t> date_columns;
        for (const auto& column : {mapped.transaction_date, mapped.posting_date, mapped.document_date}) {
            if (column) date_columns.push_back(*column);
        }
        // An order the layout states is one candidate: the date cells beside the texts refuse both.
        if (ask_date_cells_against_text(s, date_columns)) return;
        if (s.read.conventions.dates.convention != records::DateConvention::auto_safe) {
            s.date_order_settled = true;
            return;
        }
        const records::ColumnMapping& m = *s.mapping;
        for (const auto& column : {m.transaction_date, m.posting_date, m.document_date}) {
            if (!column) continue;
            const auto below = column_cells_below(s.sheet, s.header_row, *column);
            cells.insert(cells.end(), below.begin(), below.end());
        }
        const std::size_t said = s.read.disclosure.size();
        s.date_order_settled = settle_date_order_of(cells, s);
        // Dates that read whichever way leave the layout's reading as it was: nothing to say.
        if (s.read.conventions.dates.convention == records::DateConvention::auto_safe) s.read.disclosure.resize(said);
        return;
    }
    const auto date_column = role_column(s.proposal, HeaderRole::date);
    if (date_column) {
        s.read.conventions.dates.required_field = records::DateField::transaction;
        cells = column_cells_below(s.sheet, s.header_row, *date_column);
        if (ask_date_cells_against_text(s, std::span(&*date_column, 1))) {
            s.read.conventions.dates.convention = records::DateConvention::auto_safe;
            return;
        }
    }
    s.date_order_settled = settle_date_order_of(cells, s);
}

// The period a title above the header states, once the date order is settled; a layout by hand
// that gives a period of its own keeps it.
void settle_stated_period(ReadState& s) {
    if (s.from_template() || !s.date_order_settled) return;
    records::DatePolicy& dates = s.read.conventions.dates;
    if (dates.expected_from || dates.expected_to) return;
    const auto period = stated_period(s.sheet, s.header_row, dates.convention);
    if (!period) return;
    dates.expected_from = period->first;
    dates.expected_to = period->second;
    s.say("The ledger states its own period; dates outside " + period->first + " to " + period->second +
          " will be flagged for review, never silently dropped.");
}

}  // namespace quarrow::ledger::reading
