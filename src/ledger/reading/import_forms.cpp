// What an import under the reading would block or leave to a proof, known before Import: each
// form asked, so that no import succeeds with rows it could have read.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "import/cell_dates.h"
#include "ledger/ledger_period.h"
#include "ledger/reading/sheet_facts.h"
#include "ledger/reading/wording.h"

namespace quarrow::ledger::reading {

namespace {

constexpr std::string_view kUnambiguousDates = "Dates are stated unambiguously; no day/month order applies.";

records::ReadQuestion currency_question(const ImportOutlook::Token& t, const ImportOutlook& o) {
    records::ReadQuestion q;
    q.id = questions::currency_token.about(t.token);
    q.prompt = counted(t.cells, "amount cell carries", "amount cells carry") + " '" + t.token + "'" +
               (t.example.empty() ? "" : ", such as '" + t.example + "'") +
               ", which is not a confirmed currency, so the rows that hold " + (t.cells == 1 ? "it" : "them") +
               " would be blocked. Accept '" + t.token + "' as the currency these amounts are written in?";
    if (o.blocked_otherwise.rows > 0) {
        q.prompt += " Whatever the answer, " + counted(o.blocked_otherwise.rows, "other row stays", "other rows stay") +
                    " blocked for another cause, such as \"" + without_full_stop(o.blocked_otherwise.example) + "\".";
    }
    q.options = {{questions::currency_token.option(0), "Accept '" + t.token + "'"}};
    return q;
}

records::ReadQuestion side_marks_question(const ImportOutlook& o) {
    records::ReadQuestion q;
    q.id = std::string(questions::side_marks.id);
    q.prompt = counted(o.marked_cells, "amount cell carries", "amount cells carry") +
               " a credit/debit mark inside the amount, such as '" + o.mark_example +
               "'. The mark says which side the amount is on, and it is read only from a column of its own or "
               "from separate debit and credit columns, so these rows would be blocked. Re-export the ledger with "
               "the mark in a column of its own, or with debit and credit columns, and read it again.";
    return q;
}

records::ReadQuestion grouping_question(const ImportOutlook::Grouping& g, std::string_view mark) {
    records::ReadQuestion q;
    q.id = std::string(questions::thousands_grouping.id);
    q.prompt = counted(g.cells, "amount cell groups", "amount cells group") + " the thousands with " +
               std::string(mark) + ", such as '" + g.example +
               "', which the decimal convention this sheet is read with does not, so the rows that hold " +
               (g.cells == 1 ? "it" : "them") + " would be blocked. Choose Describe the layout by hand and give " +
               std::string(mark) + " as the thousands separator to read " + (g.cells == 1 ? "it" : "them") + ".";
    return q;
}

records::ReadQuestion unread_rows_question(const ImportOutlook& o) {
    const std::vector<std::uint32_t>& rows = o.unread_rows_with_figures;
    std::string named = rows.size() == 1 ? "Row " : "Rows ";
    for (std::size_t i = 0; i < rows.size() && i < 5; ++i)
        named += (i == 0 ? "" : i + 1 == rows.size() ? " and " : ", ") + std::to_string(rows[i]);
    if (rows.size() > 5) named += " and " + std::to_string(rows.size() - 5) + " more";
    records::ReadQuestion q;
    q.id = std::string(questions::unread_rows.id);
    q.prompt = named + (rows.size() == 1 ? " holds" : " hold") + " figures but no amount in the amount columns, and '" +
               o.unread_row_example + "' where a date stands, so the import would block " +
               (rows.size() == 1 ? "it" : "them") +
               ". Such a row may head an account in a column other than the one headings are read from, or carry a "
               "posting whose figures stand outside the amount columns. Describe the layout by hand, or correct the "
               "workbook, before importing.";
    return q;
}

records::ReadQuestion date_forms_question(const ImportOutlook& o) {
    records::ReadQuestion q;
    q.id = std::string(questions::date_forms.id);
    const std::string counted_rows = std::to_string(o.dates_unread) + " of " +
                                     std::to_string(o.dates_read + o.dates_unread) + " dated rows hold dates ";
    // A three-digit year first is a Minguo year, which no date order reads: the calendar is named.
    if (const auto minguo = import::minguo_year(o.date_example)) {
        q.prompt = counted_rows + "such as '" + o.date_example +
                   "', whose years look counted in the Minguo calendar "
                   "of Taiwan (year " +
                   std::to_string(minguo->year) + " is " + std::to_string(minguo->gregorian.year()) +
                   "), which is not read, so they would be blocked. Re-export the date column with Gregorian years "
                   "(such as " +
                   platform::format_iso_date(minguo->gregorian) + ") and read the file again.";
        return q;
    }
    // Month names of another calendar: the same numbers in another form would read years wrong.
    if (const auto calendar = import::month_names_calendar(o.date_example)) {
        q.prompt = counted_rows + "such as '" + o.date_example + "', whose month names are those of " +
                   std::string(*calendar) +
                   ", which is not read, so they would be blocked. Re-export the ledger with Gregorian dates (such as "
                   "2024-03-15) and read the file again.";
        return q;
    }
    q.prompt = counted_rows + "in a form that is not read, such as '" + o.date_example +
               "', so they would be blocked. Save the date column as dates in the workbook, or re-export it in a "
               "form that reads (such as 2024-03-15 or 15/03/2024), and read the file again.";
    return q;
}

records::ReadQuestion sign_against_mark_question(const ImportOutlook& o) {
    records::ReadQuestion q;
    q.id = std::string(questions::indicator_sign.id);
    q.prompt =
        counted(o.signs_against_marks, "row carries an amount whose sign says", "rows carry amounts whose sign says") +
        " the other side from the debit/credit indicator beside it, such as " + o.sign_example +
        ". Whether the sign or the indicator is right cannot be told from the sheet, so " +
        (o.signs_against_marks == 1 ? "it" : "they") + " would be blocked. Correct the sign or the indicator of " +
        (o.signs_against_marks == 1 ? "that row" : "those rows") + " in the workbook, and read it again.";
    return q;
}

records::ReadQuestion unknown_mark_question(const std::string& key, const ImportOutlook::Mark& m) {
    records::ReadQuestion q;
    q.id = questions::indicator_mark.about(key);
    q.prompt = counted(m.rows, "row carries", "rows carry") + " the debit/credit indicator '" + m.written +
               "', which is neither a known debit mark nor a known credit mark, so " + (m.rows == 1 ? "it" : "they") +
               " would be blocked. Which side does '" + m.written + "' mark?";
    q.options = {{questions::indicator_mark.option(0), "'" + m.written + "' marks a debit"},
                 {questions::indicator_mark.option(1), "'" + m.written + "' marks a credit"}};
    return q;
}

// Years the reading cannot take as they stand: which offset applies is for the export to settle,
// since a calendar such as Bikram Sambat starts its year in another month.

// A date as the sheet writes it and as it is read; a date cell's serial number is no writing the
// auditor sees, so only the date is named.
std::string date_as_written(platform::Date date, const std::string& written) {
    const std::string iso = platform::format_iso_date(date);
    const bool serial = !written.empty() && std::all_of(written.begin(), written.end(),
                                                        [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
    if (serial || written == iso) return iso;
    return "'" + written + "' (read as " + iso + ")";
}

// Postings dated outside the financial year, in years no other calendar explains. `lead` is the
// count and the first such date, which the disclosure repeats; `most` says whether they are the
// greater part of the dated rows, where the file, the year end or the date order is likelier wrong
// than the rows and the auditor is asked.
struct OutsideYear {
    std::string lead;
    bool most = false;
    records::ReadQuestion question;
};

std::optional<OutsideYear> dates_outside_year(const ImportOutlook& outlook, platform::Date year_end) {
    const std::optional<FinancialYear> year = financial_year_ending(year_end);
    if (!year) return std::nullopt;
    std::uint64_t outside = 0;
    const std::pair<const platform::Date, ImportOutlook::DayRows>* first = nullptr;
    for (const auto& day : outlook.date_days) {
        if (day.first >= year->start && day.first <= year->end) continue;
        outside += day.second.rows;
        if (!first) first = &day;
    }
    if (outside == 0 || !first) return std::nullopt;
    OutsideYear out;
    out.lead = std::to_string(outside) + " of " + std::to_string(outlook.dates_read) +
               " dated rows fall outside the financial year " + platform::format_iso_date(year->start) + " to " +
               platform::format_iso_date(year->end) + ", such as " +
               date_as_written(first->first, first->second.example);
    out.most = outside * 2 > outlook.dates_read;
    records::ReadQuestion& q = out.question;
    q.id = std::string(questions::dates_outside_year.id);
    q.prompt = out.lead +
               ": the file may hold another year's ledger, the financial year end may be wrong, or the dates may "
               "be read in the wrong order. Check the file and the financial year end before importing, or import "
               "the postings as dated.";
    q.options = {{questions::dates_outside_year.option(0), "Import the postings as dated"}};
    return out;
}

}  // namespace

void settle_outlook(ReadState& s) { s.outlook = import_outlook(s.sheet, s.read, import_run_options(s.answers)); }

// A currency not confirmed, a credit/debit mark inside the amounts, an indicator in neither set or
// against its amount's sign, thousands grouped by a mark the convention lacks, dates in a form that
// does not read or in another era. On the hand road an era's dates (and below, a sheet with nothing
// usable) are the import's own refusals, since no answer settles them.
void settle_import_forms(ReadState& s) {
    const ImportOutlook& outlook = *s.outlook;
    records::LedgerRead& read = s.read;
    std::vector<records::ReadQuestion> asked;
    for (const ImportOutlook::Token& t : outlook.currency_tokens()) asked.push_back(currency_question(t, outlook));
    if (outlook.marked_cells > 0) asked.push_back(side_marks_question(outlook));
    for (const auto& [key, mark] : outlook.unknown_marks) {
        if (!key.empty()) asked.push_back(unknown_mark_question(key, mark));
    }
    if (outlook.signs_against_marks > 0) asked.push_back(sign_against_mark_question(outlook));
    if (const auto grouping = outlook.commonest_grouping())
        asked.push_back(grouping_question(*grouping->first, grouping->second));
    // Any date that does not read is asked about: the import would block its row, and the auditor
    // can mend the column. The date order's claim that every date is unambiguous is withdrawn.
    if (outlook.dates_unread > 0) {
        std::erase(read.disclosure, std::string(kUnambiguousDates));
        asked.push_back(date_forms_question(outlook));
    }
    if (!outlook.unread_rows_with_figures.empty()) asked.push_back(unread_rows_question(outlook));
    if (auto era = dates_in_another_era(outlook, s.year_end); era && !s.by_hand())
        asked.push_back(records::ReadQuestion{std::string(questions::date_era.id), *era, {}});
    read.questions.insert(read.questions.end(), asked.begin(), asked.end());
}

// A sheet of which no row would be a usable posting, judged once nothing else is open and the
// totals do not disagree (an answer still to come may change the amounts).
void settle_nothing_usable(ReadState& s) {
    const ImportOutlook& outlook = *s.outlook;
    if (s.by_hand() || !s.read.questions.empty() || outlook.totals.disagreeing > outlook.totals.agreeing) return;
    if (auto refusal = nothing_usable(outlook))
        s.ask(records::ReadQuestion{std::string(questions::nothing_usable.id), *refusal, {}});
}

// Postings dated outside the financial year, in years no other calendar explains (those are
// asked as another era's), whatever their share, are counted on the ledger's card. A few are
// imported as dated and said; the greater part is asked first, and once answered said the same way.
void settle_dates_outside_year(ReadState& s) {
    if (!s.year_end || s.asked(questions::date_era)) return;
    if (s.by_hand() && dates_in_another_era(*s.outlook, s.year_end)) return;
    std::optional<OutsideYear> outside = dates_outside_year(*s.outlook, *s.year_end);
    if (!outside) return;
    if (!outside->most) {
        s.say(outside->lead + "; they are imported as dated and would be sampled with the year's own postings.");
        return;
    }
    const std::string* answer = s.answer(questions::dates_outside_year);
    if (answer && *answer == questions::dates_outside_year.options[0]) {
        s.say(outside->lead + "; the auditor chose to import them as dated.");
        return;
    }
    s.ask(std::move(outside->question));
}

}  // namespace quarrow::ledger::reading
