// Which sheets a workbook's reading takes: the one chosen alone, or every sheet that reads as a
// ledger joined, as the auditor answers; and the sheets that hold postings no reading takes.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/amount_text.h"
#include "import/cell_dates.h"
#include "import/layout_proposal.h"
#include "ledger/ledger_assembly.h"
#include "ledger/ledger_reading_detail.h"
#include "ledger/reading/sheet_facts.h"
#include "platform/prose.h"
#include "platform/unicode.h"

namespace quarrow::ledger {

namespace {

using reading::Answers;
using reading::header_row_of;
using reading::mapped_amount_columns;
using reading::named_sheet_account;
using reading::QuestionKind;
using reading::read_hand_sheet;
using reading::read_one_sheet;
using reading::reads_as_ledger;
using reading::SheetLook;
using reading::template_header_row;
namespace questions = reading::questions;

constexpr const QuestionKind& kLedgerSheets = questions::ledger_sheets;
constexpr std::string_view kJoinChoice = kLedgerSheets.options[0];
constexpr std::string_view kSheetChoicePrefix = kLedgerSheets.options[1];

int confidence_rank(records::LayoutConfidence c) {
    switch (c) {
        case records::LayoutConfidence::high:
            return 2;
        case records::LayoutConfidence::medium:
            return 1;
        case records::LayoutConfidence::low:
            return 0;
    }
    return 0;
}

// The first sheet whose proposal is settled and has amounts; else the most confident, and of
// equals the one that holds the most postings (`postings_of` counts a sheet's), so that a hand
// layout starts on the ledger rather than on a short sheet beside it; the last of full equals.
std::size_t choose_sheet(std::span<const records::LayoutProposal> proposals,
                         const std::function<std::size_t(std::size_t)>& postings_of) {
    for (std::size_t i = 0; i < proposals.size(); ++i) {
        if (proposals[i].unresolved.empty() && proposals[i].amount) return i;
    }
    std::vector<std::size_t> postings(proposals.size());
    for (std::size_t i = 0; i < proposals.size(); ++i) postings[i] = postings_of(i);
    std::size_t best = 0;
    for (std::size_t i = 1; i < proposals.size(); ++i) {
        const int rank = confidence_rank(proposals[i].confidence);
        const int best_rank = confidence_rank(proposals[best].confidence);
        if (rank > best_rank || (rank == best_rank && postings[i] >= postings[best])) best = i;
    }
    return best;
}

bool blank_at(const import::WorksheetRow& row, std::uint64_t column) {
    return column >= row.cells.size() || platform::trim_white_space(row.cells[column].raw()).empty();
}

// The lines of a read sheet (rows below the header with a date and an amount) and the first and
// last of their dates that read under the reading's date order.
records::LedgerSheet ledger_sheet_of(const import::LoadedWorksheet& sheet, const records::LedgerRead& read) {
    records::LedgerSheet named;
    named.sheet_name = sheet.sheet_name;
    if (!read.mapping) return named;
    const records::ColumnMapping& m = *read.mapping;
    const std::optional<std::uint64_t> date_column =
        m.transaction_date ? m.transaction_date : (m.posting_date ? m.posting_date : m.document_date);
    if (!date_column) return named;
    const std::vector<std::uint64_t> amounts = mapped_amount_columns(m.amount);
    for (const import::WorksheetRow& row : sheet.rows) {
        if (row.original_row_number <= read.header_row || blank_at(row, *date_column)) continue;
        if (std::all_of(amounts.begin(), amounts.end(), [&](std::uint64_t c) { return blank_at(row, c); })) continue;
        ++named.lines;
        const auto date = import::parse_cell_date(row.cells[*date_column], read.conventions.dates.convention);
        if (!date) continue;
        std::string iso = platform::format_iso_date(*date);
        if (!named.period_from || iso < *named.period_from) named.period_from = iso;
        if (!named.period_to || iso > *named.period_to) named.period_to = std::move(iso);
    }
    return named;
}

std::string sheet_words(const records::LedgerSheet& s) {
    std::string words = "'" + s.sheet_name + "' (" + std::to_string(s.lines) + (s.lines == 1 ? " line" : " lines");
    if (s.period_from) return words + ", " + *s.period_from + " to " + *s.period_to + ")";
    return words + ", no date read yet)";
}

std::string sheets_words(std::span<const records::LedgerSheet> sheets, std::optional<std::size_t> leave_out = {}) {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        if (i != leave_out) items.push_back(sheet_words(sheets[i]));
    }
    return platform::in_prose(items);
}

using reading::PostedAccounts;

// Sheets each holding accounts no other holds (one account's card a sheet): whatever days they
// share, joined they count nothing twice.
bool cards_of_different_accounts(std::span<const PostedAccounts> accounts) {
    if (accounts.size() < 2) return false;
    std::set<std::string_view> seen;
    for (const PostedAccounts& own : accounts) {
        if (own.empty()) return false;
        for (const std::string& account : own) {
            if (!seen.insert(account).second) return false;
        }
    }
    return true;
}

// How the sheets follow one another: cards of different accounts continue one another whatever
// their periods; others as their periods say.
records::LedgerAppendMode join_mode_by_accounts(std::span<const records::LedgerSheet> sheets,
                                                std::span<const PostedAccounts> accounts) {
    if (cards_of_different_accounts(accounts)) return records::LedgerAppendMode::continuation_sheets;
    return join_mode_of(sheets);
}

// Sheets whose join would append them as consecutive periods: the overlap the join would be
// refused for, found as the join finds it (between sheets that share an account), each sheet
// named by its own name.
std::optional<PeriodOverlap> join_overlap(std::span<const records::LedgerSheet> sheets,
                                          std::span<const PostedAccounts> accounts) {
    if (join_mode_by_accounts(sheets, accounts) != records::LedgerAppendMode::consecutive_periods) return std::nullopt;
    std::vector<NamedPeriod> periods;
    for (std::size_t i = 0; i < sheets.size(); ++i)
        periods.push_back(NamedPeriod{sheets[i].sheet_name, *sheets[i].period_from, *sheets[i].period_to,
                                      i < accounts.size() ? accounts[i] : PostedAccounts{}});
    return first_period_overlap(periods);
}

records::ReadQuestion ledger_sheets_question(std::span<const records::LedgerSheet> sheets,
                                             std::span<const PostedAccounts> accounts) {
    records::ReadQuestion q;
    q.id = std::string(kLedgerSheets.id);
    q.prompt = "This workbook holds " + std::to_string(sheets.size()) +
               " sheets that each read as a ledger: " + sheets_words(sheets) + ". ";
    // The join stays offered when it would be refused, so that the refusal can be seen; the
    // question says why before it is chosen.
    if (const auto overlap = join_overlap(sheets, accounts)) {
        q.prompt += overlap_sentence(*overlap) + " Joining them as one ledger will be refused; read only one of them?";
        q.options.push_back({std::string(kJoinChoice), "Join them as one ledger (it will be refused)"});
    } else {
        q.prompt += "Join them as one ledger, or read only one of them?";
        q.options.push_back({std::string(kJoinChoice), "Join them as one ledger"});
    }
    for (const records::LedgerSheet& s : sheets)
        q.options.push_back({std::string(kSheetChoicePrefix) + s.sheet_name, "Read only '" + s.sheet_name + "'"});
    return q;
}

std::string held_sheets_opening(std::size_t count) {
    return "The workbook holds " + std::to_string(count) + " sheets that read as a ledger; the auditor chose to ";
}

std::string join_words(records::LedgerAppendMode mode, bool cards) {
    if (cards) return "the cards of different accounts, each sheet holding accounts no other holds";
    return mode == records::LedgerAppendMode::consecutive_periods ? "consecutive periods" : "continuation sheets";
}

// Postings outside the financial year are counted sheet by sheet: the joined question names each
// sheet that holds some with its own count, so that no sheet's count stands for the whole ledger.
void name_sheets_outside_year(std::span<const records::LedgerRead> reads, std::span<const records::LedgerSheet> named,
                              std::vector<records::ReadQuestion>& asked) {
    const auto joined = std::find_if(asked.begin(), asked.end(), [](const records::ReadQuestion& q) {
        return questions::dates_outside_year.is(q.id);
    });
    if (joined == asked.end()) return;
    std::string prompt;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        for (const records::ReadQuestion& q : reads[i].questions) {
            if (q.id == joined->id) prompt += (prompt.empty() ? "'" : " '") + named[i].sheet_name + "': " + q.prompt;
        }
    }
    joined->prompt = std::move(prompt);
}

// The join's reading: the chosen sheet's, its disclosure naming every sheet and how they are
// joined and each sheet's own sentences, its questions those of every sheet (each asked once).
records::LedgerRead joined_read(std::span<const records::LedgerRead> reads, std::size_t chosen,
                                std::vector<records::LedgerSheet> named, records::LedgerAppendMode mode, bool cards) {
    records::LedgerRead read = reads[chosen];
    read.disclosure = {held_sheets_opening(named.size()) + "join them as " + join_words(mode, cards) + ": " +
                       sheets_words(named) + "."};
    read.questions.clear();
    for (std::size_t i = 0; i < reads.size(); ++i) {
        for (const std::string& sentence : reads[i].disclosure)
            read.disclosure.push_back("'" + named[i].sheet_name + "': " + sentence);
    }
    const auto asked_in = [](const records::LedgerRead& r, const std::string& id) {
        return std::any_of(r.questions.begin(), r.questions.end(),
                           [&](const records::ReadQuestion& p) { return p.id == id; });
    };
    for (const records::LedgerRead& r : reads) {
        for (const records::ReadQuestion& q : r.questions) {
            // An account listed as signed the other way need only be held on one of the sheets; one
            // that names several accounts of a sheet is asked whatever the others hold.
            const bool held_elsewhere = questions::unmatched_sign_account.is(q.id) &&
                                        !std::all_of(reads.begin(), reads.end(),
                                                     [&](const records::LedgerRead& o) { return asked_in(o, q.id); });
            if (!held_elsewhere && !asked_in(read, q.id)) read.questions.push_back(q);
        }
    }
    name_sheets_outside_year(reads, named, read.questions);
    read.ledger_sheets = std::move(named);
    return read;
}

}  // namespace

records::LedgerAppendMode join_mode_of(std::span<const records::LedgerSheet> sheets) {
    if (sheets.size() < 2) return records::LedgerAppendMode::continuation_sheets;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        if (!sheets[i].period_from) return records::LedgerAppendMode::continuation_sheets;
        if (i > 0 && *sheets[i].period_from <= *sheets[i - 1].period_from)
            return records::LedgerAppendMode::continuation_sheets;
    }
    return records::LedgerAppendMode::consecutive_periods;
}

namespace {

// Every sheet's first look: the template header, else the proposed layout.
std::vector<SheetLook> first_looks(std::span<const import::LoadedWorksheet> sheets) {
    std::vector<SheetLook> looks(sheets.size());
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        looks[i].template_header = template_header_row(sheets[i]);
        if (!looks[i].template_header) looks[i].proposal = import::propose_layout(sheets[i]);
    }
    return looks;
}

// A sheet read as the one account its title or its name names is a ledger only in a workbook
// whose ledgers are such sheets: beside a sheet whose own rows name their accounts it is a
// schedule, passed over as before.
std::vector<bool> passed_over_sheets(std::span<const import::LoadedWorksheet> sheets,
                                     std::span<const SheetLook> looks) {
    std::vector<bool> named_above(sheets.size(), false);
    bool rows_name_accounts = false;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        named_above[i] = !looks[i].template_header && named_sheet_account(sheets[i], looks[i].proposal).has_value();
        rows_name_accounts = rows_name_accounts || (!named_above[i] && reads_as_ledger(looks[i], sheets[i]));
    }
    std::vector<bool> out(sheets.size(), false);
    for (std::size_t i = 0; i < sheets.size(); ++i) out[i] = rows_name_accounts && named_above[i];
    return out;
}

// The sheets read once each has its reading (`read_of`): the one chosen alone, or every sheet that
// reads as a ledger joined, as the auditor answers; asked first where several read as one. On the
// hand road (`hand`) only the sheet described by hand is offered alone: the others' layouts are
// the read's own.
SheetsReading settle_ledger_sheets(std::span<const import::LoadedWorksheet> sheets,
                                   std::span<const std::size_t> ledger_sheets, std::size_t chosen,
                                   const std::function<records::LedgerRead(std::size_t, PostedAccounts*)>& read_of,
                                   const std::map<std::string, std::string>& answers, bool hand) {
    SheetsReading out;
    out.chosen = chosen;
    if (ledger_sheets.size() < 2) {
        out.read = read_of(chosen, nullptr);
        return out;
    }
    std::vector<records::LedgerRead> reads;
    std::vector<records::LedgerSheet> named;
    std::vector<PostedAccounts> accounts(ledger_sheets.size());
    for (std::size_t k = 0; k < ledger_sheets.size(); ++k) {
        reads.push_back(read_of(ledger_sheets[k], &accounts[k]));
        named.push_back(ledger_sheet_of(sheets[ledger_sheets[k]], reads.back()));
    }
    // The sheet the reading proposes is always one that reads as a ledger.
    const std::size_t proposed =
        static_cast<std::size_t>(std::find(ledger_sheets.begin(), ledger_sheets.end(), chosen) - ledger_sheets.begin());
    const auto answer = answers.find(std::string(kLedgerSheets.id));
    if (answer != answers.end() && answer->second == kJoinChoice) {
        out.join_mode = join_mode_by_accounts(named, accounts);
        out.read = joined_read(reads, proposed, std::move(named), out.join_mode, cards_of_different_accounts(accounts));
        for (std::size_t k = 0; k < ledger_sheets.size(); ++k) out.joined.emplace_back(ledger_sheets[k], reads[k]);
        return out;
    }
    if (answer != answers.end() && answer->second.starts_with(kSheetChoicePrefix)) {
        const std::string_view name = std::string_view(answer->second).substr(kSheetChoicePrefix.size());
        const auto it = std::find_if(named.begin(), named.end(),
                                     [&](const records::LedgerSheet& s) { return s.sheet_name == name; });
        const std::size_t k = static_cast<std::size_t>(it - named.begin());
        if (it != named.end() && (!hand || k == proposed)) {
            out.chosen = ledger_sheets[k];
            out.read = std::move(reads[k]);
            out.read.disclosure.insert(out.read.disclosure.begin(), held_sheets_opening(named.size()) + "read " +
                                                                        sheet_words(named[k]) + " only, leaving out " +
                                                                        sheets_words(named, k) + ".");
            out.read.ledger_sheets = std::move(named);
            return out;
        }
    }
    if (hand) {
        // The sheet described by hand or every sheet joined: asked before Import, so that the
        // others are never left out unsaid. Only the sheet described by hand is offered alone.
        out.read = std::move(reads[proposed]);
        records::ReadQuestion q = ledger_sheets_question(named, accounts);
        q.prompt = "This workbook holds " + std::to_string(named.size()) +
                   " sheets that each read as a ledger; the layout described by hand reads " +
                   sheet_words(named[proposed]) + " only, which would leave out " + sheets_words(named, proposed) +
                   ". Join them as one ledger, or leave " + (named.size() == 2 ? "it" : "them") + " out?";
        if (const auto overlap = join_overlap(named, accounts))
            q.prompt += " " + overlap_sentence(*overlap) + " Joining them as one ledger will be refused.";
        std::erase_if(q.options, [&](const records::ReadQuestionOption& o) {
            return o.id.starts_with(kSheetChoicePrefix) &&
                   o.id.substr(kSheetChoicePrefix.size()) != named[proposed].sheet_name;
        });
        for (records::ReadQuestionOption& o : q.options) {
            if (o.id.starts_with(kSheetChoicePrefix))
                o.label = "Read only '" + named[proposed].sheet_name + "', leaving out the other" +
                          (named.size() == 2 ? "" : "s");
        }
        out.read.questions.insert(out.read.questions.begin(), std::move(q));
        out.read.ledger_sheets = std::move(named);
        return out;
    }
    // Not answered yet (or answered with a sheet the workbook does not hold): asked before anything
    // else, since every other question is about the sheet read.
    out.read = std::move(reads[proposed]);
    out.read.questions.insert(out.read.questions.begin(), ledger_sheets_question(named, accounts));
    out.read.ledger_sheets = std::move(named);
    return out;
}

}  // namespace

namespace {

bool reads_as_a_date(const import::WorksheetCell& cell) {
    if (cell.iso_date()) return true;
    if (cell.kind != import::SourceValueKind::text) return false;
    for (const records::DateConvention c :
         {records::DateConvention::day_month_year, records::DateConvention::month_day_year}) {
        if (import::parse_date_text(cell.raw(), c)) return true;
    }
    return false;
}

bool reads_as_an_amount(const import::WorksheetCell& cell) {
    if (cell.kind == import::SourceValueKind::number) return true;
    if (cell.kind != import::SourceValueKind::text) return false;
    const std::set<std::string> no_tokens;
    return import::parse_amount(cell.raw(), U'.', U',', no_tokens).has_value() ||
           import::parse_amount(cell.raw(), U',', U'.', no_tokens).has_value();
}

// The rows each holding a date and, in another cell, an amount: postings, whatever the sheet's
// headings say; counted up to `enough`.
std::size_t posting_rows(const import::LoadedWorksheet& sheet, std::size_t enough = SIZE_MAX) {
    std::size_t rows = 0;
    for (const import::WorksheetRow& row : sheet.rows) {
        bool dated = false;
        bool amount = false;
        for (const import::WorksheetCell& cell : row.cells) {
            if (!dated && reads_as_a_date(cell)) {
                dated = true;
            } else if (!amount && reads_as_an_amount(cell)) {
                amount = true;
            }
        }
        if (dated && amount && ++rows >= enough) break;
    }
    return rows;
}

bool holds_postings(const import::LoadedWorksheet& sheet) { return posting_rows(sheet, 2) >= 2; }

constexpr const QuestionKind& kUnreadSheets = questions::unread_sheets;

// Sheets holding postings that no reading takes (neither their own nor, by hand, the described
// layout) cannot be joined: leaving them out is asked before Import, then said. The sheet read and
// those set `aside` (schedules of the accounts a ledger's rows name) are not asked about.
void settle_unread_sheets(std::span<const import::LoadedWorksheet> sheets, std::span<const std::size_t> read,
                          std::size_t chosen, const std::vector<bool>& aside, bool hand,
                          const std::map<std::string, std::string>& answers, records::LedgerRead& reading) {
    std::vector<std::string> quoted;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        if (i == chosen || aside[i] || std::find(read.begin(), read.end(), i) != read.end()) continue;
        if (holds_postings(sheets[i])) quoted.push_back("'" + sheets[i].sheet_name + "'");
    }
    if (quoted.empty()) return;
    const bool one = quoted.size() == 1;
    const std::string them = one ? "it" : "them";
    const std::string sentence =
        std::string(one ? "Sheet " : "Sheets ") + platform::in_prose(quoted) + (one ? " holds" : " hold") +
        " dated amounts but reads" + (one ? "" : " each") +
        (hand ? " neither under the layout described by hand nor as a ledger of its own" : " as no ledger");
    const auto answer = answers.find(std::string(kUnreadSheets.id));
    if (answer != answers.end() && answer->second == kUnreadSheets.options[0]) {
        reading.disclosure.push_back(sentence + "; the auditor chose to leave " + them + " out.");
        return;
    }
    // No later import can add it: an engagement holds one ledger, and an import replaces it whole.
    reading.questions.push_back(records::ReadQuestion{
        std::string(kUnreadSheets.id),
        sentence + ", so this import leaves " + them + " out of the engagement's ledger. An engagement holds one " +
            "ledger, and a later import replaces this one rather than adding to it: " +
            (one ? "that sheet's lines stay" : "their lines stay") + " out of every sample drawn from it.",
        {{kUnreadSheets.option(0), "Import without " + platform::in_prose(quoted)}}});
}

}  // namespace

namespace {

// The sheet a reading starts from: the one described by hand, else the first template, else the
// proposal the reading chooses (never a sheet passed over as a schedule).
std::size_t starting_sheet(std::span<const import::LoadedWorksheet> sheets, std::span<const SheetLook> looks,
                           const std::vector<bool>& passed_over) {
    const auto first_template =
        std::find_if(looks.begin(), looks.end(), [](const SheetLook& l) { return l.template_header.has_value(); });
    if (first_template != looks.end()) return static_cast<std::size_t>(first_template - looks.begin());
    std::vector<records::LayoutProposal> proposals;
    proposals.reserve(looks.size());
    for (std::size_t i = 0; i < looks.size(); ++i) {
        proposals.push_back(looks[i].proposal);
        if (passed_over[i]) proposals.back().unresolved.emplace_back();  // never the settled sheet
    }
    return choose_sheet(proposals, [&](std::size_t i) { return posting_rows(sheets[i]); });
}

// The sheets headed as the one described by hand, which the same hand reads.
std::vector<bool> headed_alike(std::span<const import::LoadedWorksheet> sheets, const HandLayout& hand,
                               std::size_t described) {
    const auto header_texts = [&](const import::LoadedWorksheet& sheet) {
        std::vector<std::string_view> texts;
        const import::WorksheetRow* header = header_row_of(sheet, hand.header_row);
        if (header == nullptr) return texts;
        for (const import::WorksheetCell& cell : header->cells) texts.push_back(platform::trim_white_space(cell.raw()));
        while (!texts.empty() && texts.back().empty()) texts.pop_back();
        return texts;
    };
    const std::vector<std::string_view> described_header = header_texts(sheets[described]);
    std::vector<bool> out(sheets.size(), false);
    for (std::size_t i = 0; i < sheets.size(); ++i)
        out[i] = i == described || (!described_header.empty() && header_texts(sheets[i]) == described_header);
    return out;
}

// Both roads: every sheet's first look, the sheet the reading starts from, the sheets that read
// as a ledger (on the hand road also those headed as the described one, read by the same hand),
// joined or chosen as the auditor answers, and every other sheet that holds postings asked about.
SheetsReading read_sheets_as(std::span<const import::LoadedWorksheet> sheets, const HandLayout* hand,
                             const Answers& answers, std::optional<platform::Date> year_end) {
    std::optional<std::size_t> described;
    if (hand) {
        const auto it = std::find_if(sheets.begin(), sheets.end(), [&](const import::LoadedWorksheet& s) {
            return s.sheet_name == hand->sheet_name;
        });
        if (it == sheets.end()) {
            SheetsReading out;
            out.read.questions.push_back(records::ReadQuestion{
                std::string(questions::hand_sheet.id),
                "The workbook holds no visible sheet named '" + hand->sheet_name + "'. Read it again.",
                {}});
            return out;
        }
        described = static_cast<std::size_t>(it - sheets.begin());
    }
    const std::vector<SheetLook> looks = first_looks(sheets);
    const std::vector<bool> passed_over = passed_over_sheets(sheets, looks);
    const std::size_t chosen = described ? *described : starting_sheet(sheets, looks, passed_over);
    const std::vector<bool> by_hand =
        hand ? headed_alike(sheets, *hand, chosen) : std::vector<bool>(sheets.size(), false);
    std::vector<std::size_t> ledger_sheets;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        if (by_hand[i] || (!passed_over[i] && reads_as_ledger(looks[i], sheets[i]))) ledger_sheets.push_back(i);
    }
    SheetsReading out = settle_ledger_sheets(
        sheets, ledger_sheets, chosen,
        [&](std::size_t i, PostedAccounts* accounts) {
            if (!by_hand[i]) return read_one_sheet(sheets[i], looks[i], answers, year_end, accounts);
            HandLayout same = *hand;
            same.sheet_name = sheets[i].sheet_name;
            return read_hand_sheet(sheets[i], same, looks[i], answers, year_end, accounts);
        },
        answers, hand != nullptr);
    settle_unread_sheets(sheets, ledger_sheets, out.chosen, passed_over, hand != nullptr, answers, out.read);
    return out;
}

}  // namespace

SheetsReading read_sheets(std::span<const import::LoadedWorksheet> sheets, const Answers& answers,
                          std::optional<platform::Date> year_end) {
    return read_sheets_as(sheets, nullptr, answers, year_end);
}

SheetsReading read_sheets_by_hand(std::span<const import::LoadedWorksheet> sheets, const HandLayout& hand,
                                  const Answers& answers, std::optional<platform::Date> year_end) {
    return read_sheets_as(sheets, &hand, answers, year_end);
}

records::LedgerRead read_loaded_sheets(std::span<const import::LoadedWorksheet> sheets,
                                       const std::map<std::string, std::string>& answers,
                                       std::optional<platform::Date> year_end) {
    return read_sheets(sheets, answers, year_end).read;
}

}  // namespace quarrow::ledger
