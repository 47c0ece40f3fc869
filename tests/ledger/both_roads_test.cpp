// A layout described by hand is an answer to the read, not a second road: every workbook the
// reading's tests read, and every report shape, read as the read proposes and then by hand with the
// layout the read settled on (its sheet, header row, mapping and conventions) under the same answers,
// leaves the same questions open. Only questions about the layout itself, which a described layout
// answers, and those no answer settles are the read's alone; the few cases that differ by design
// are named with why.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ledger/ledger_reading.h"
#include "ledger/ledger_reading_detail.h"
#include "support/country_shapes.h"
#include "support/fixture_files.h"
#include "support/ledger_shapes.h"
#include "support/project_samples.h"
#include "support/reading_workbooks.h"
#include "support/signed_figures_workbooks.h"

namespace quarrow::ledger {
namespace {

namespace country = quarrow::testing::country_shapes;
namespace shapes = quarrow::testing::ledger_shapes;
namespace workbooks = quarrow::testing::reading_workbooks;
using Answers = std::map<std::string, std::string>;
using Ids = std::set<std::string>;
using Sheets = std::vector<import::LoadedWorksheet>;

// Questions the read alone asks, and why: those about the layout it proposes, which a layout
// described by hand answers, and those no answer settles, which an import by hand refuses in its
// own words.
struct ReadOnlyQuestion {
    std::string_view id;
    std::string_view why;
};
constexpr ReadOnlyQuestion kReadOnlyQuestions[] = {
    {"account_source", "section headings or a column as the account: the described layout maps one"},
    {"amount_columns", "which pair of amount columns to read: the described layout maps one"},
    {"missing_columns", "no column recognised as a field the import needs: the described layout maps it"},
    {"date_era", "no answer makes another era's years Gregorian: by hand the import refuses them, naming the calendar"},
    {"nothing_usable",
     "no answer makes a posting of a sheet with none: by hand the import refuses it in its own words"},
};

bool read_only_question(const std::string& id) {
    return std::any_of(std::begin(kReadOnlyQuestions), std::end(kReadOnlyQuestions),
                       [&](const ReadOnlyQuestion& q) { return id == q.id; });
}

// The cases whose roads ask otherwise by design, each with why: the ids asked on the read alone
// (beyond the read's own above) and those asked by hand alone. An entry that no longer differs
// fails, to be removed.
struct KnownDifference {
    std::string_view name;
    Ids read_only;
    Ids hand_only;
    std::string_view why;
};

// Nothing in the sheet proves which sign of a signed column is a debit: the read asks; a layout by
// hand states the sign, which the running balance and a one-sided reading still check.
constexpr std::string_view kStatedSign =
    "the layout by hand states the sign nothing in the sheet proves; the read asks it";
// A balance kept in each account's natural sign: the read asks the sheet's direction, offering each
// account its own; a layout by hand states one sign, so each account the balance moves against is
// asked on its own.
constexpr std::string_view kStatedSignByAccount =
    "the layout by hand states one sign; the accounts the balance moves against it are asked one by one";

const std::vector<KnownDifference> kKnownToDiffer = {
    {"country_ke_signed_direction_asked", {"signed_direction"}, {}, kStatedSign},
    {"country_au_account_transactions_signed_bare_codes", {"signed_direction"}, {}, kStatedSign},
    {"reading_signed_column_with_no_balance", {"signed_direction"}, {}, kStatedSign},
    {"reading_total_that_adds_up_neither_way", {"signed_direction"}, {}, kStatedSign},
    {"reading_decimal_mark_the_sheet_does_not_prove", {"signed_direction"}, {}, kStatedSign},
    {"reading_decimal_mark_proven", {"signed_direction"}, {}, kStatedSign},
    {"reading_postings_under_unknown_headings", {"signed_direction"}, {}, kStatedSign},
    {"reading_postings_under_unknown_headings_left_out", {"signed_direction"}, {}, kStatedSign},
    {"reading_running_balance_never_adds_up", {"signed_direction"}, {}, kStatedSign},
    {"country_py_signed_amount_natural_balance",
     {"signed_direction"},
     {"account_sign:2.1.1.01", "account_sign:4.1.1.01"},
     kStatedSignByAccount},
    {"reading_balance_in_natural_signs", {"signed_direction"}, {"account_sign:4000"}, kStatedSignByAccount},
    // The read, still asking for 7000, has settled no sign for 4000 and 6000 yet; by hand the
    // stated sign is checked against each account's balance: 4000 moves against it, 7000 proves
    // nothing and keeps the stated sign.
    {"reading_natural_signs_one_account_unproven",
     {"account_sign:7000"},
     {"account_sign:4000"},
     "the read's layout is not settled while it asks"},
    // Printed totals that disagree with a layout the auditor described are imported past and said
    // with the ledger, on the card and the working paper.
    {"reading_total_leaves_out_the_opening",
     {"balance_disagrees"},
     {},
     "totals that disagree with a layout by hand are kept with the ledger and said"},
    // No account column, no headings, no title: the read asks where the account comes from; by
    // hand the import refuses a layout that maps no account, naming what would.
    {"ledger_cloud_sections_busy_bank_without_headings",
     {"unresolved_0"},
     {},
     "a layout by hand that maps no account is refused by its import"},
    {"country_zm_list_of_journal_entries",
     {"unresolved_0"},
     {},
     "a layout by hand that maps no account is refused by its import"},
    {"country_zw_nominal_ledger_balance_bf_total",
     {"unresolved_0"},
     {},
     "a layout by hand that maps no account is refused by its import"},
    {"country_ae_daftar_alustadh_balance_side",
     {"unresolved_0"},
     {},
     "a layout by hand that maps no account is refused by its import"},
    // Two columns headed as the account: the read asks which is the account; a layout by hand maps
    // one.
    {"country_cy_detail_gl_opening_net_closing",
     {"unresolved_0"},
     {},
     "a layout by hand maps one of the two account columns"},
    // The account's name under a heading no list holds, and no codes beside it to read it by.
    {"country_ir_account_flow_solar_hijri",
     {"unresolved_0"},
     {},
     "a layout by hand that maps no account is refused by its import"},
};

enum class Source : std::uint8_t { country_shapes, ledger_shapes, reading_tests };

std::string_view source_name(Source s) {
    switch (s) {
        case Source::country_shapes:
            return "country shapes";
        case Source::ledger_shapes:
            return "ledger shapes";
        case Source::reading_tests:
            return "reading tests' workbooks";
    }
    return {};
}

struct Case {
    std::string name;
    Source source = Source::reading_tests;
    std::function<Sheets()> sheets = {};  // loaded sheets; or
    std::string workbook = {};            // a workbook's bytes, read from a file as the program reads it
    Answers answers = {};
    std::optional<platform::Date> year_end = std::nullopt;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The questions each road leaves open; no hand reading where the read settles no mapping.
struct Asked {
    Ids read;
    std::optional<Ids> hand;
};

Ids ids_of(const records::LedgerRead& read) {
    Ids ids;
    for (const records::ReadQuestion& q : read.questions) ids.insert(q.id);
    return ids;
}

HandLayout layout_of(const records::LedgerRead& read) {
    return HandLayout{read.sheet_name, read.header_row, *read.mapping, read.conventions};
}

Asked ask_both(const Case& c) {
    Asked asked;
    if (!c.workbook.empty()) {
        const std::string path = quarrow::testing::write_file(c.name + ".xlsx", c.workbook);
        const auto read = read_workbook_ledger(path, c.answers, c.year_end);
        if (!read) {
            ADD_FAILURE() << read.error().message();
            return asked;
        }
        asked.read = ids_of(read->result.read);
        if (!read->result.read.mapping) return asked;
        const auto hand = read_workbook_by_hand(path, layout_of(read->result.read), c.answers, c.year_end);
        if (!hand) {
            ADD_FAILURE() << hand.error().message();
            return asked;
        }
        asked.hand = ids_of(hand->result.read);
        return asked;
    }
    const Sheets sheets = c.sheets();
    const SheetsReading read = read_sheets(sheets, c.answers, c.year_end);
    asked.read = ids_of(read.read);
    if (!read.read.mapping) return asked;
    asked.hand = ids_of(read_sheets_by_hand(sheets, layout_of(read.read), c.answers, c.year_end).read);
    return asked;
}

// Whether the read settles a mapping: a layout to describe by hand.
bool has_layout(const Case& c) {
    if (c.workbook.empty()) return read_sheets(c.sheets(), c.answers, c.year_end).read.mapping.has_value();
    const std::string path = quarrow::testing::write_file(c.name + ".xlsx", c.workbook);
    const auto read = read_workbook_ledger(path, c.answers, c.year_end);
    return read && read->result.read.mapping.has_value();
}

Ids minus(const Ids& a, const Ids& b) {
    Ids out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
    return out;
}

// ---- The cases

// A gtest name: letters, digits and '_'.
std::string name_of(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (word) {
            out += c;
        } else if (!out.empty() && out.back() != '_') {
            out += '_';
        }
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out;
}

// Each shape as the report tests read it, with the engagement's year end: under the shape's own
// answers, and, where it names the answer to what it asks, answered.
void add_country_shapes(std::vector<Case>& cases) {
    const platform::Date year_end = records::test::sample_details().financial_year_end;
    for (const country::Shape& shape : country::all_shapes()) {
        const std::string workbook = shapes::workbook_of(shape.sheets, shape.merged);
        cases.push_back({"country_" + shape.name, Source::country_shapes, {}, workbook, shape.answers, year_end});
        if (shape.answered.empty()) continue;
        Answers answered = shape.answers;
        answered.insert(shape.answered.begin(), shape.answered.end());
        cases.push_back(
            {"country_" + shape.name + "_answered", Source::country_shapes, {}, workbook, answered, year_end});
    }
}

void add_ledger_shapes(std::vector<Case>& cases) {
    const auto sheet = [](shapes::Rows (*rows)()) {
        return [rows] { return Sheets{workbooks::shaped_as("GL", rows())}; };
    };
    const struct {
        const char* name;
        std::function<Sheets()> sheets;
        Answers answers;
    } table[] = {
        {"desktop_flat_by_account", sheet(shapes::desktop_flat_by_account), {}},
        {"desktop_flat_by_account_one_column_in",
         [] { return Sheets{workbooks::shaped_as("GL", shapes::one_column_in(shapes::desktop_flat_by_account()))}; },
         {}},
        {"cloud_sections_busy_bank", sheet(shapes::cloud_sections_busy_bank), {}},
        {"cloud_sections_busy_bank_one_column_in",
         [] { return Sheets{workbooks::shaped_as("GL", shapes::one_column_in(shapes::cloud_sections_busy_bank()))}; },
         {}},
        {"cloud_sections_busy_bank_starred_totals", sheet(workbooks::starred_totals), {}},
        {"cloud_sections_busy_bank_without_headings",
         [] {
             shapes::Rows rows = shapes::cloud_sections_busy_bank();
             std::erase_if(rows,
                           [](const auto& row) { return row.size() == 1 && row[0].find('(') != std::string::npos; });
             return Sheets{workbooks::shaped_as("GL", rows)};
         },
         {}},
        {"desktop_nominal_activity", sheet(shapes::desktop_nominal_activity), {}},
        {"desktop_nominal_activity_headings",
         sheet(shapes::desktop_nominal_activity),
         {{"account_source", "section_headings"}}},
        {"desktop_nominal_activity_column",
         sheet(shapes::desktop_nominal_activity),
         {{"account_source", "account_column"}}},
        {"cloud_general_ledger", sheet(shapes::cloud_general_ledger), {}},
        {"balances_in_many_wordings", sheet(shapes::balances_in_many_wordings), {}},
        {"account_number_heading", sheet(shapes::account_number_heading), {}},
        {"cloud_sections_long_first_account", sheet(shapes::cloud_sections_long_first_account), {}},
        {"flat_with_heading_rows", sheet(shapes::flat_with_heading_rows), {}},
        {"first_half", [] { return Sheets{workbooks::shaped_as("GL Mar-Aug", shapes::first_half())}; }, {}},
        {"second_half", [] { return Sheets{workbooks::shaped_as("GL Sep-Feb", shapes::second_half())}; }, {}},
    };
    for (const auto& t : table)
        cases.push_back({std::string("ledger_") + t.name, Source::ledger_shapes, t.sheets, {}, t.answers});
}

// The workbooks of the tests of the read, of a layout described by hand and of the balances told
// by their figures, each under the answers and year end those tests read it with.
void add_reading_workbooks(std::vector<Case>& cases) {
    const auto one = [](import::LoadedWorksheet sheet) { return Sheets{std::move(sheet)}; };
    const platform::Date year_end = platform::parse_iso_date("2025-02-28").value();
    const Answers debits{{"signed_direction", "debit_positive"}};
    const std::vector<std::string> debit_credit = {"Date", "Account", "Description", "Debit", "Credit"};
    const std::vector<std::string> with_balance = {"Date", "Account", "Description", "Debit", "Credit", "Balance"};
    const std::vector<std::string> signed_balance = {"Date", "Account", "Description", "Amount", "Balance"};
    const std::vector<std::string> two_pairs = {"Date",         "Account",     "Description", "Debit (FCY)",
                                                "Credit (FCY)", "Debit (NGN)", "Credit (NGN)"};
    const auto add = [&](std::string name, std::function<Sheets()> sheets, Answers answers = {},
                         std::optional<platform::Date> end = std::nullopt) {
        cases.push_back(
            {"reading_" + name_of(name), Source::reading_tests, std::move(sheets), {}, std::move(answers), end});
    };

    // The read.
    const auto ambiguous = [=] {
        return one(workbooks::proposed_sheet({"01/03/2024", "02/03/2024"}, "Period 01/03/2024 to 31/03/2024"));
    };
    add("ambiguous dates", ambiguous);
    add("ambiguous dates answered", ambiguous, {{"date_order", "month_day_year"}});
    add("unambiguous dates", [=] {
        return one(workbooks::proposed_sheet({"2024-03-05", "2024-03-25"}, "Period 01/03/2024 to 31/03/2024"));
    });
    add("companies apart by account", [=] { return one(workbooks::companies_sheet("4100")); });
    add("companies share an account", [=] { return one(workbooks::companies_sheet("4000")); });
    add("companies share an account as one ledger", [=] { return one(workbooks::companies_sheet("4000")); },
        {{"companies", "one_ledger"}});
    add("companies share an account kept apart", [=] { return one(workbooks::companies_sheet("4000")); },
        {{"companies", "apart"}});
    add("two halves", [] { return workbooks::two_halves(); });
    add("two halves joined", [] { return workbooks::two_halves(); }, {{"ledger_sheets", "join"}});
    const auto cards = [] {
        return Sheets{workbooks::account_card("Card 51", "Account card 51 Cash at bank for 2024"),
                      workbooks::account_card("Card 60", "Account card 60 Suppliers for 2024")};
    };
    add("account cards", cards);
    add("account cards joined", cards, {{"ledger_sheets", "join"}});
    add("account card title and name disagree",
        [] {
            return Sheets{workbooks::account_card("Card 51", "Account card 51 Cash at bank for 2024"),
                          workbooks::account_card("Card 60", "Account card 62 Customers for 2024")};
        },
        {{"ledger_sheets", "join"}});
    const auto dollars = [=] { return one(workbooks::signed_sheet({"$250.00", "-$1,250.50", "$ 12.00"})); };
    add("dollar token", dollars);
    add("dollar token accepted", dollars, {{"currency_token:$", "accept"}, {"signed_direction", "debit_positive"}});
    add(
        "tokens of two currencies",
        [=] { return one(workbooks::signed_sheet({"$5.00", "USD 6.00", "$7.00", "R 8.00", "ZAR 9.00"})); }, debits);
    add(
        "two spellings of the cedi",
        [=] {
            return one(workbooks::signed_sheet(
                {"GH\u20B5 250.00", "-GH\u00A2 12.00", "GH\u00A212.50", "\u2212GH\u20B5 40.00"}));
        },
        debits);
    add("credit and debit marks in the amounts",
        [=] { return one(workbooks::signed_sheet({"250.00 DR", "400.00 CR"})); });
    add(
        "month in capitals",
        [=] {
            return one(
                workbooks::signed_sheet({"1.00", "2.00", "3.00"}, {"15-MAR-2024", "16-MAR-2024", "17-MAR-2024"}));
        },
        debits);
    add(
        "one date in three unread",
        [=] { return one(workbooks::signed_sheet({"1.00", "2.00", "3.00"}, {"2024-03-15", "2024-03-16", "45368"})); },
        debits);
    add(
        "minguo years",
        [=] { return one(workbooks::signed_sheet({"1.00", "2.00", "3.00"}, {"113/03/15", "113/03/16", "113/03/17"})); },
        debits);
    add(
        "apostrophe grouping outvoted",
        [=] { return one(workbooks::signed_sheet({"1,254.18", "2,000.00", "3'000.00"})); }, debits);
    add("nothing usable", [=] { return one(workbooks::signed_sheet({"n/a", "n/a"})); });
    add("signed column with no balance", [=] { return one(workbooks::signed_sheet({"-250.00", "100.00"})); });
    add("points that change money",
        [=] { return one(workbooks::money_sheet(debit_credit, {{"64.152", ""}, {"", "12.500"}})); });
    add("points that change money answered",
        [=] { return one(workbooks::money_sheet(debit_credit, {{"64.152", ""}, {"", "12.500"}})); },
        {{"decimal_convention", "comma"}});
    add("balance with two points", [=] {
        return one(workbooks::money_sheet(
            with_balance, {{"", "", "1.000.000"}, {"64.152", "", "1.064.152"}, {"", "12.500", "1.051.652"}}));
    });
    add("balance falls as the amounts rise", [=] {
        return one(workbooks::money_sheet(
            signed_balance, {{"", "1,000.00"}, {"-250.00", "1,250.00"}, {"100.00", "1,150.00"}, {"5.00", "1,145.00"}}));
    });
    add("two pairs of amount columns", [=] {
        return one(workbooks::money_sheet(two_pairs, {{"10.00", "", "15,000.00", ""}, {"", "", "", "4,500.00"}}));
    });
    add("two pairs of amount columns answered",
        [=] {
            return one(workbooks::money_sheet(two_pairs, {{"10.00", "", "15,000.00", ""}, {"", "", "", "4,500.00"}}));
        },
        {{"amount_columns", "columns:5,6"}});
    add("balance never adds up", [=] {
        return one(workbooks::money_sheet(with_balance, {{"10.00", "", "1,000.00"},
                                                         {"20.00", "", "999.00"},
                                                         {"", "30.00", "998.00"},
                                                         {"40.00", "", "997.00"},
                                                         {"50.00", "", "996.00"}}));
    });
    add("natural signs proven", [=] {
        return one(workbooks::natural_signs({{"4000", "", "-1,000.00"},
                                             {"4000", "250.00", "-1,250.00"},
                                             {"4000", "100.00", "-1,350.00"},
                                             {"4000", "-30.00", "-1,320.00"},
                                             {"6000", "", "500.00"},
                                             {"6000", "80.00", "580.00"},
                                             {"6000", "20.00", "600.00"}}));
    });
    add("natural signs one account unproven", [=] {
        return one(workbooks::natural_signs({{"4000", "250.00", "-250.00"},
                                             {"4000", "100.00", "-350.00"},
                                             {"6000", "80.00", "80.00"},
                                             {"6000", "20.00", "100.00"},
                                             {"7000", "15.00", "99.00"},
                                             {"7000", "15.00", "12.00"}}));
    });
    add("total marked Cr", [=] {
        return one(workbooks::signed_with_total({"250.00", "100.00", "-50.00"}, "Total 4100", "300.00", "Cr"));
    });
    add("total that adds up neither way", [=] {
        return one(workbooks::signed_with_total({"250.00", "100.00", "-50.00"}, "Total 4100", "999.00", "Cr"));
    });

    // A layout described by hand.
    add("month names no reader knows", workbooks::unread_month_names);
    add("side mark no list knows", workbooks::unknown_side_mark);
    add("accounts in sheet names", workbooks::accounts_in_sheet_names);
    add("accounts in sheet names joined", workbooks::accounts_in_sheet_names, {{"ledger_sheets", "join"}});
    add("decimal mark the sheet does not prove",
        [] { return workbooks::signed_texts({"1.250", "-1.250", "750", "-750"}); });
    add("decimal mark proven", [] { return workbooks::signed_texts({"1.250", "-1.250", "1,234.50", "-1,234.50"}); });
    add("postings under unknown headings", workbooks::postings_under_unknown_headings);
    add("postings under unknown headings left out", workbooks::postings_under_unknown_headings,
        {{"unread_sheets", "leave_out"}});
    add("balance in natural signs", workbooks::balance_in_natural_signs);
    add("balance in natural signs by account", workbooks::balance_in_natural_signs,
        {{"signed_direction", "by_account"}});
    add("ethiopian years", workbooks::ethiopian_years, {}, year_end);
    add("gregorian years", workbooks::gregorian_years, {}, year_end);
    add("unread project column", workbooks::unread_project_column);
    add("two ambiguous dates", [] { return workbooks::two_dated_lines({"03/04/2024", "05/06/2024"}); });
    add("two dates proven day first", [] { return workbooks::two_dated_lines({"13/04/2024", "05/06/2024"}); });
    add("running balance never adds up", workbooks::balance_never_adds_up);
    add("credits against the balance", workbooks::credits_against_balance);
    add("every amount positive", [] { return workbooks::positive_amounts_of({"1000", "4000"}); });
    add("every amount positive one account", [] { return workbooks::positive_amounts_of({"1000"}); });
    add(
        "two years before the year",
        [] { return workbooks::three_dated_lines({"2022-07-06", "2022-08-06", "2024-07-06"}); }, {}, year_end);
    add(
        "two years before the year as dated",
        [] { return workbooks::three_dated_lines({"2022-07-06", "2022-08-06", "2024-07-06"}); },
        {{"dates_outside_year", "as_dated"}}, year_end);
    add(
        "buddhist era", [] { return workbooks::three_dated_lines({"2567-07-06", "2567-08-06", "2567-09-06"}); }, {},
        year_end);
    add(
        "solar hijri", [] { return workbooks::three_dated_lines({"1403-05-06", "1403-06-06", "1403-07-06"}); }, {},
        year_end);
    add(
        "geez month names",
        [] {
            return workbooks::three_dated_lines({"15 \u1218\u130B\u1262\u1275 2016", "16 \u1218\u130B\u1262\u1275 2016",
                                                 "17 \u1218\u130B\u1262\u1275 2016"});
        },
        {}, year_end);

    // Balances, totals and postings told by their figures.
    for (const workbooks::OpeningWording& w : workbooks::opening_wordings()) {
        add(std::string("openings ") + w.name, [w] {
            return Sheets{workbooks::two_accounts(w.opening, w.total, w.balance_column, w.total_account).sheet};
        });
    }
    add("total leaves out the opening", [=] { return one(workbooks::total_leaves_out_opening()); });
    add("numbered opening left out", [=] { return one(workbooks::numbered_opening_left_out()); });
    add("numbered opening left out as balance", [=] { return one(workbooks::numbered_opening_left_out()); },
        {{"opening_lines", "balances"}});
    const auto in_words = [=] {
        return one(workbooks::first_rows_in_words("Boshlang\u02BBich qoldiq", "Boshlang\u02BBich qoldiq"));
    };
    add("openings in unknown words", in_words);
    add("openings in unknown words as balances", in_words, {{"opening_lines", "balances"}});
    add("openings in unknown words as postings", in_words, {{"opening_lines", "postings"}});
    add("first rows are postings", [=] { return one(workbooks::first_rows_in_words("Invoice 17", "Refund 4")); });
    add("numbered opening journal line", [=] { return one(workbooks::opening_journal_line("JE1")); });
    add("opening journal line", [=] { return one(workbooks::opening_journal_line("")); });
    add("opening journal line as a posting", [=] { return one(workbooks::opening_journal_line("")); },
        {{"balance_lines", "postings"}});
    // Cards of two accounts side by side, accounts held as a code and a name, a few postings
    // outside the year.
    add("cards of two accounts", [] { return workbooks::cards_of_two_accounts(); });
    add("cards of two accounts joined", [] { return workbooks::cards_of_two_accounts(); }, {{"ledger_sheets", "join"}});
    add("cards of one account joined", [] { return workbooks::cards_of_two_accounts(true); },
        {{"ledger_sheets", "join"}});
    add("natural signs under codes and names", [] { return workbooks::natural_signs_code_and_name(true); });
    add(
        "one posting outside the year",
        [] { return workbooks::three_dated_lines({"2024-02-06", "2024-08-06", "2024-09-06"}); }, {}, year_end);

    // Debit and credit figures as the sheet shows them: proven, asked, answered, disagreeing.
    namespace signs = quarrow::testing::signed_figures_workbooks;
    for (const auto& [figures, name] : {std::pair{signs::Figures::hidden_credits, "unsigned credits"},
                                        std::pair{signs::Figures::reversal, "reversal under debit"},
                                        std::pair{signs::Figures::minus_credits, "minus under credit"},
                                        std::pair{signs::Figures::both_sides, "debit and credit on a row"}}) {
        const auto sheet = [=](signs::Balance balance) { return [=] { return one(signs::ledger(figures, balance)); }; };
        add(std::string(name) + " proven", sheet(signs::Balance::proves));
        add(std::string(name) + " asked", sheet(signs::Balance::none));
        add(std::string(name) + " answered", sheet(signs::Balance::none), {{"signed_figures", "as_shown"}});
        add(std::string(name) + " disagreeing", sheet(signs::Balance::disagrees));
    }
}

std::vector<Case> all_cases() {
    std::vector<Case> cases;
    add_country_shapes(cases);
    add_ledger_shapes(cases);
    add_reading_workbooks(cases);
    return cases;
}

// ---- The rule

class BothRoadsTest : public ::testing::TestWithParam<Case> {};

TEST_P(BothRoadsTest, AskTheSameQuestions) {
    const Case& c = GetParam();
    const Asked asked = ask_both(c);
    if (!asked.hand)
        GTEST_SKIP() << "the read settles no mapping, so there is no layout to describe by hand; asked "
                     << ::testing::PrintToString(asked.read);
    Ids read_only = minus(asked.read, *asked.hand);
    std::erase_if(read_only, read_only_question);
    const Ids hand_only = minus(*asked.hand, asked.read);

    const auto known = std::find_if(kKnownToDiffer.begin(), kKnownToDiffer.end(),
                                    [&](const KnownDifference& k) { return k.name == c.name; });
    const KnownDifference none{};
    const KnownDifference& expected = known == kKnownToDiffer.end() ? none : *known;
    EXPECT_EQ(read_only, expected.read_only) << "asked on the read alone; read " << ::testing::PrintToString(asked.read)
                                             << ", by hand " << ::testing::PrintToString(*asked.hand);
    EXPECT_EQ(hand_only, expected.hand_only) << "asked by hand alone; read " << ::testing::PrintToString(asked.read)
                                             << ", by hand " << ::testing::PrintToString(*asked.hand);
}

INSTANTIATE_TEST_SUITE_P(Workbooks, BothRoadsTest, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// Every case is compared, or counted as having no layout to describe; the counts, by source, are
// said.
TEST(BothRoads, CasesWithoutALayoutAreCountedBySource) {
    std::map<Source, std::pair<std::size_t, std::size_t>> counts;  // compared, without a layout
    const std::vector<Case> cases = all_cases();
    for (const Case& c : cases) {
        auto& [compared, skipped] = counts[c.source];
        ++(has_layout(c) ? compared : skipped);
    }
    std::string said;
    for (const auto& [source, count] : counts) {
        said += std::string(said.empty() ? "" : "; ") + std::string(source_name(source)) + ": " +
                std::to_string(count.first) + " compared, " + std::to_string(count.second) + " without a layout";
    }
    RecordProperty("counts", said);
    std::cout << "[ BOTH ROADS ] " << said << '\n';
    // Every name is its own: a repeated one would hide a case.
    std::set<std::string> names;
    for (const Case& c : cases) EXPECT_TRUE(names.insert(c.name).second) << c.name;
    // No known difference names a case that is not there.
    for (const KnownDifference& k : kKnownToDiffer) EXPECT_TRUE(names.contains(std::string(k.name))) << k.name;
}

}  // namespace
}  // namespace quarrow::ledger
