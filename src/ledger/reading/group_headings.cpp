// Rows in groups: a journal printed by entry gives its date, number and memo once, on each entry's
// first row; a ledger printed by account gives the account once, on a heading row. The lines
// beneath take them where the figures prove the groups, or on the auditor's word. Postings that would
// still be stored with no date are asked before Import, whatever left them so.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "import/row_groups.h"
#include "ledger/reading/sheet_facts.h"
#include "ledger/reading/wording.h"
#include "platform/unicode.h"

namespace quarrow::ledger::reading {

namespace {

using Column = records::ColumnMapping::Column;

// "the date '01/10/2025', the journal number 'J1' and the description 'Fees'": what a first row
// would give its lines.
std::string fields_of(const import::LoadedWorksheet& sheet, std::uint32_t row_number, const records::ColumnMapping& m) {
    const auto row = std::find_if(sheet.rows.begin(), sheet.rows.end(),
                                  [&](const import::WorksheetRow& r) { return r.original_row_number == row_number; });
    if (row == sheet.rows.end()) return "its fields";
    std::vector<std::string> parts;
    const struct {
        Column column;
        const char* words;
    } fields[] = {{m.account_code, "the account"},
                  {m.account_name, "the account name"},
                  {m.transaction_date, "the date"},
                  {m.posting_date, "the posting date"},
                  {m.document_date, "the document date"},
                  {m.journal_number, "the journal number"},
                  {m.document_number, "the document number"},
                  {m.batch_number, "the batch number"},
                  {m.description, "the description"}};
    for (const auto& f : fields) {
        if (!f.column || *f.column >= row->cells.size()) continue;
        const std::string_view text = platform::trim_white_space(row->cells[static_cast<std::size_t>(*f.column)].raw());
        if (!text.empty()) parts.push_back(std::string(f.words) + " '" + std::string(text) + "'");
    }
    if (parts.empty()) return "its fields";
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return out;
}

std::string listed(const std::vector<std::string>& words) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i)
        out += (i == 0 ? "" : i + 1 == words.size() ? " and " : ", ") + words[i];
    return out;
}

// The rows just beneath the entries that the figures set aside: each prints its entry's debits
// and credits.
void say_entry_totals(ReadState& s, const std::vector<import::RowGroups::Group>& groups) {
    const std::set<std::uint32_t>& set_aside = s.outlook->figures.set_aside;
    const std::vector<import::WorksheetRow>& rows = s.sheet.rows;
    std::vector<std::uint32_t> totals;
    for (const import::RowGroups::Group& g : groups) {
        auto it =
            std::lower_bound(rows.begin(), rows.end(), g.lines.back() + 1,
                             [](const import::WorksheetRow& r, std::uint32_t n) { return r.original_row_number < n; });
        while (it != rows.end() && std::all_of(it->cells.begin(), it->cells.end(), [](const import::WorksheetCell& c) {
                   return platform::trim_white_space(c.raw()).empty();
               }))
            ++it;
        if (it != rows.end() && set_aside.contains(it->original_row_number)) totals.push_back(it->original_row_number);
    }
    if (totals.empty()) return;
    std::string named = totals.size() == 1 ? "Row " : "Rows ";
    for (std::size_t i = 0; i < totals.size(); ++i)
        named += (i == 0 ? "" : i + 1 == totals.size() ? " and " : ", ") + std::to_string(totals[i]);
    s.say(named + (totals.size() == 1 ? " prints its entry's" : " print their entries'") +
          " debits and credits: read as totals, not postings.");
}

}  // namespace

void settle_group_headings(ReadState& s) {
    if (!s.outlook || !s.read.mapping) return;
    const import::RowGroups& found = s.outlook->figures.row_groups;
    if (found.groups.empty()) return;
    using Group = import::RowGroups::Group;
    const std::vector<Group>& all = found.groups;
    const bool entries = found.kind == import::RowGroups::Kind::entry;
    const auto unproven =
        static_cast<std::uint64_t>(std::count_if(all.begin(), all.end(), [](const Group& g) { return !g.proven; }));
    const auto first_unproven = std::find_if(all.begin(), all.end(), [](const Group& g) { return !g.proven; });
    const std::string opened = counted(all.size(), entries ? "row opens an entry" : "row heads an account's lines",
                                       entries ? "rows open entries" : "rows head accounts' lines") +
                               ", the first at row " + std::to_string(all.front().first_row);
    const std::string proof = entries ? "every entry's lines balancing"
                                      : "the running balance running on from each heading's balance through its lines";
    if (found.carried) {
        const std::string fields = found.fields.empty() ? "fields" : listed(found.fields);
        std::string said = opened + ": each " + (entries ? "entry's " : "heading's ") + fields +
                           " are read down to its lines (" + counted(found.lines(), "line", "lines") + ")";
        said += found.proven ? ", " + proof + "."
                             : ", as the auditor said; the figures of " +
                                   counted(unproven, entries ? "entry" : "account", entries ? "entries" : "accounts") +
                                   " (row " + std::to_string(first_unproven->first_row) + " the first) prove nothing.";
        s.say(std::move(said));
        if (entries) say_entry_totals(s, all);
        if (std::any_of(all.begin(), all.end(), [](const Group& g) { return g.balance; }))
            s.say("The balance on each account's heading is its balance brought forward, set aside with the heading.");
        return;
    }
    const Group& first = all.front();
    records::ReadQuestion q;
    q.id = std::string(questions::group_headings.id);
    q.prompt = "Row " + std::to_string(first.first_row) + " gives " +
               fields_of(s.sheet, first.first_row, *s.read.mapping) + ", and the " +
               counted(first.lines.size(), "line", "lines") + " beneath it leave" +
               (first.lines.size() == 1 ? "s" : "") + " " + (entries ? "them" : "it") + " blank (" +
               counted(all.size(), entries ? "row opens an entry" : "row heads an account's lines",
                       entries ? "rows open entries" : "rows head accounts' lines") +
               " so). ";
    q.prompt += entries ? "The lines of " + counted(unproven, "entry", "entries") + " (row " +
                              std::to_string(first_unproven->first_row) + " the first) do not balance"
                        : "No running balance proves the lines of " + counted(unproven, "account", "accounts") +
                              " (row " + std::to_string(first_unproven->first_row) + " the first)";
    q.prompt += ", so the figures do not prove that each line belongs to the row above it. Read each " +
                std::string(entries ? "entry's" : "heading's") + " fields down to its lines?";
    q.options = {
        {questions::group_headings.option(0), entries ? "Read down: each line takes its entry's date, number and memo"
                                                      : "Read down: each line takes its heading's account"}};
    s.ask(std::move(q));
}

void settle_undated_postings(ReadState& s) {
    if (!s.outlook || !s.read.mapping) return;
    const ImportOutlook& outlook = *s.outlook;
    if (outlook.undated_postings == 0 || s.asked(questions::missing_columns) || s.asked(questions::group_headings))
        return;
    records::ReadQuestion q;
    q.id = std::string(questions::undated_postings.id);
    q.prompt = counted(outlook.undated_postings, "posting carries", "postings carry") + " no date (row " +
               std::to_string(outlook.undated_example) + " the first), and an import would store " +
               (outlook.undated_postings == 1 ? "it" : "them") + " without one. Map the column that holds " +
               (outlook.undated_postings == 1 ? "its" : "their") +
               " date, or give each its date in the workbook, before importing.";
    s.ask(std::move(q));
}

}  // namespace quarrow::ledger::reading
