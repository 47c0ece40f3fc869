/*
 * Small worksheets are built in memory, run through the account analysis, and the answers compared
 * with exact values. The analysis gets the rows, the index of the header row and a map from roles
 * to columns; it returns a structure and fills two lists of sentences, what it observed and what
 * it must ask the user. Most tests go through the helper that puts a one-cell header on top, while
 * those needing a title, a sheet name or real headings build the sheet themselves. Since whole
 * sentences are compared, a change of wording in the analysis has to be made here too.
 */
#include "import/account_structure.h"

#include <gtest/gtest.h>

#include "support/worksheet_builder.h"

namespace quarrow::import {
namespace {

using quarrow::testing::WorksheetBuilder;
using records::HeaderRole;
using Columns = std::map<HeaderRole, std::uint64_t>;

// Keeps the returned structure together with the two lists that analyse_account_structure fills
// through its parameters, so one value carries all that a test compares.
struct Analysis {
    AccountStructure structure;
    std::vector<std::string> observations;
    std::vector<std::string> unresolved;

    // Reduces section_headers to the name of one of two readings. The answer "columns" only means
    // that no section headers were set: it is given for a flat ledger and also where no account
    // source was found at all, so the observations are needed to tell those two apart.
    std::string assignment() const { return structure.section_headers ? "section_headers" : "columns"; }
    // Writes the row join as compact JSON, which lets a test check the mode and the continuation
    // column in one string comparison.
    std::string row_join() const {
        std::string out;
        structure.row_join.write_json_compact(out);
        return out;
    }
};

// Row 1 is the header; the rows beneath it are the ones given.
Analysis analyse(const std::vector<std::vector<std::string>>& rows, const Columns& columns) {
    WorksheetBuilder b("GL");
    b.row({"header"});
    for (const auto& r : rows) b.row(r);
    const LoadedWorksheet sheet = b.build();
    Analysis a;
    // The header index counts from 0, but messages and account_boundaries count rows from 1, so
    // the entry at index k of the given rows is row k + 2 there. The sheet name is not passed on,
    // so "GL" plays no part in the result.
    a.structure = analyse_account_structure(sheet.rows, 0, columns, a.observations, a.unresolved);
    return a;
}

// No role here names an account, which forces the analysis to look for one elsewhere. Column 0 is
// taken by the date, so it cannot become the leading account column either, and section header
// rows are what remains.
const Columns kNoAccount = {{HeaderRole::date, 0}, {HeaderRole::amount, 2}};
// The account is named in column 0 of each row, so the search for headings stays out of the way
// and the last observation is the one about the balance.
const Columns kAccountAndBalance = {{HeaderRole::account_code, 0}, {HeaderRole::running_balance, 1}};

TEST(LoneLabel, TheOnlyLabelOrTheOnlyValueOfARow) {
    WorksheetBuilder b("GL");
    // The spaces around the label are trimmed in the result, and the amount with a space between
    // its thousands is no second label. The next row has two labels and so no lone one. "4000"
    // counts in the row after because nothing else stands there, while "4000" beside "5" gives two
    // numbers and no label. A cell of blanks is empty, and "Rent" is found between two numbers.
    b.row({" Sales ", "", "", "", "", "1 234.00"});
    b.row({"Sales", "Cash"});
    b.row({"", "", "4000"});
    b.row({"4000", "5"});
    b.row({"", "  "});
    b.row({"1.00", "", "Rent", "2.00"});
    const auto sheet = b.build();
    // Joins the three fields as position:column:text. The position repeats the row index handed
    // in, so "5:2:Rent" is the label in column 2 of the row at index 5; a missing label shows as
    // "none".
    auto show = [&](std::size_t i) {
        const auto label = lone_label_cell(i, sheet.rows[i]);
        return label ? std::to_string(label->position) + ":" + std::to_string(label->column) + ":" +
                           std::string(label->text)
                     : std::string("none");
    };
    EXPECT_EQ(show(0), "0:0:Sales");
    EXPECT_EQ(show(1), "none");
    EXPECT_EQ(show(2), "2:2:4000");
    EXPECT_EQ(show(3), "none");
    EXPECT_EQ(show(4), "none");
    EXPECT_EQ(show(5), "5:2:Rent");
}

TEST(AccountStructure, NothingBeneathTheHeaderWithinTheWindow) {
    // Twenty-four empty rows separate the header from the only filled one, and the result is that
    // of a sheet where nothing was found. The balance column is still reported as never
    // restarting, because that sentence depends on the column being mapped and not on balances
    // having been read.
    std::vector<std::vector<std::string>> rows(24, std::vector<std::string>{});
    rows.push_back({"2024-01-01", "4000", "5", "Sales"});
    const Analysis a = analyse(rows, {{HeaderRole::date, 0}, {HeaderRole::running_balance, 2}});
    EXPECT_EQ(a.observations,
              (std::vector<std::string>{"No account column and no section headers were found in the scanned rows.",
                                        "The cumulative-balance column never restarts, so this sheet holds a single "
                                        "account's entries."}));
    EXPECT_EQ(a.unresolved, std::vector<std::string>{"Say where the account comes from: no account column was "
                                                     "recognised and no section header rows were seen."});
    EXPECT_EQ(a.row_join(), "{\"mode\":\"one_row_per_transaction\"}");
}

// Rows of a code in column 0, a description and an amount: every row has one label (the
// description), so nothing wraps.
std::vector<std::vector<std::string>> coded_rows(std::size_t count, std::size_t distinct_codes) {
    std::vector<std::vector<std::string>> rows;
    // The codes go round in turn, so with 5 distinct codes row i = 7 gets 1002 and "Entry h", and
    // 20 rows hold each code four times. The changing letter keeps neighbouring descriptions
    // apart.
    for (std::size_t i = 0; i < count; ++i)
        rows.push_back({std::to_string(1000 + i % distinct_codes), "Entry " + std::string(1, 'a' + i % 26), "5"});
    return rows;
}

TEST(AccountStructure, ALeadingColumnOfFewCodesIsTheAccount) {
    // Column 0 is headed with nothing the roles know ("N/C"), so it is free to be the account.
    const Columns free = {{HeaderRole::description, 1}, {HeaderRole::amount, 2}};
    const std::string five =
        "The leading column repeats 5 account codes down every row: this ledger has already been cleaned, so the "
        "account is read from the column rather than from section headings.";
    // The accepted and refused sheets fit a limit of one distinct code for every four rows: 5
    // codes in 20 rows and 1 in 4 are taken, 6 in 20 and 1 in 3 are not. Both sides of the limit
    // are tested, so moving it shows up here.
    const Analysis taken = analyse(coded_rows(20, 5), free);
    EXPECT_EQ(taken.observations.at(0), five);
    EXPECT_EQ(taken.structure.leading_account_column, 0u);
    EXPECT_TRUE(taken.unresolved.empty());
    EXPECT_NE(analyse(coded_rows(20, 6), free).observations.at(0), five);
    EXPECT_EQ(analyse(coded_rows(20, 6), free).structure.leading_account_column, std::nullopt);
    EXPECT_EQ(analyse(coded_rows(3, 1), free).observations.at(0),
              "No account column and no section headers were found in the scanned rows.");
    EXPECT_EQ(analyse(coded_rows(4, 1), free).observations.at(0),
              "The leading column repeats 1 account code down every row: this ledger has already been cleaned, so "
              "the account is read from the column rather than from section headings.");

    // Nine in ten rows need a leading text.
    auto rows = coded_rows(10, 1);
    // With one code blanked, 9 of 10 rows still have a leading text, which is just enough.
    // Blanking a second one below leaves 8 of 10 and the column is refused.
    rows[9][0] = "";
    // The first 38 characters end within the word "account code", enough to tell this sentence
    // from the one saying that nothing was found.
    EXPECT_EQ(analyse(rows, free).observations.at(0).substr(0, 38), "The leading column repeats 1 account c");
    rows[8][0] = "";
    EXPECT_EQ(analyse(rows, free).observations.at(0),
              "No account column and no section headers were found in the scanned rows.");

    // A mapped account column comes first.
    EXPECT_EQ(analyse(coded_rows(20, 5), {{HeaderRole::account_name, 1}}).observations.at(0),
              "The account is named on every row, so this is a flat ledger.");

    // A column that holds a field already is never the account: the same codes under a date
    // heading leave the account to be asked.
    const Analysis dated = analyse(coded_rows(20, 5), kNoAccount);
    EXPECT_EQ(dated.structure.leading_account_column, std::nullopt);
    EXPECT_EQ(dated.unresolved, std::vector<std::string>{"Say where the account comes from: no account column was "
                                                         "recognised and no section header rows were seen."});
}

TEST(AccountStructure, SectionHeaderRows) {
    // Dates differ from row to row, so the leading column is no column of account codes.
    const std::vector<std::string> entry = {"2024-01-01", "Sale", "5"};
    // Differs from entry only in its date, for the cases where the lines under two headings should
    // not share a leading text.
    const std::vector<std::string> other = {"2024-01-02", "Sale", "5"};
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> rows;
        const char* observation;
    };
    // A heading needs a row beneath it, so "Sales" on the last scanned row heads nothing, and it
    // needs a name, so a lone "4000" does not qualify although it is a lone label. As soon as one
    // heading carries a code, only such headings are counted: "4000 : Sales" with "Rent" gives 1,
    // while "Sales" with "Rent" gives 2 names.
    const Case cases[] = {
        {"a name with rows beneath",
         {{"Sales"}, entry, entry},
         "1 section header row carry an account NAME with no code; a stable code will be synthesised from the name."},
        // The date repeats on a busy day, and its column is no account column.
        {"a leading date column of few texts is no account",
         {{"Sales"}, entry, {"Rent"}, entry},
         "2 section header rows carry an account NAME with no code; a stable code will be synthesised from the name."},
        {"the last scanned row is no section header",
         {entry, entry, {"Sales"}},
         "No account column and no section headers were found in the scanned rows."},
        {"a lone code is no section header",
         {{"4000"}, entry, entry},
         "No account column and no section headers were found in the scanned rows."},
        {"only rows with a colon are counted",
         {{"4000 : Sales"}, entry, {"Rent"}, other},
         "1 section header row declare the account as 'code : name'; the account applies to the rows beneath each "
         "one."},
        {"two names",
         {{"Sales"}, entry, {"Rent"}, other},
         "2 section header rows carry an account NAME with no code; a stable code will be synthesised from the name."},
    };
    for (const Case& c : cases) {
        const Analysis a = analyse(c.rows, kNoAccount);
        EXPECT_EQ(a.observations.at(0), c.observation) << c.name;
        // The expected reading is derived from the observation itself, which spares the table a
        // column. The search text ends in "row", so it is found in "1 section header row carry"
        // but not in "no section headers were found".
        EXPECT_EQ(a.assignment(),
                  a.observations[0].find("section header row") != std::string::npos ? "section_headers" : "columns")
            << c.name;
    }
}

// A sheet whose rows name no account may name its one account above them: in its title or its
// name. Where the two settle which, every row is read as it, and a balance that never restarts
// bears it out; where they name two, the user is asked; where the rows name accounts, the title
// and the name are not looked at.
TEST(AccountStructure, AnAccountNamedInTheSheetsTitleOrName) {
    const std::vector<std::string> entry = {"2024-01-01", "Sale", "5"};
    // The common ending of the sentences for an account that is named once for the whole sheet.
    const std::string every_row =
        ", and no row beneath the header names another: every row is read as that "
        "account's.";
    // Title and name agree when their codes do: "Card 51" has no account name, so "Cash at bank"
    // comes from the title, and the trailing "for 2024" is dropped. A title such as "Ledger" names
    // no account and leaves the choice to the sheet name. Codes 5710 and 5711 differ and lead to a
    // question. The year in "GL 2024" is not taken for an account code.
    const struct {
        const char* name;
        const char* sheet_name;
        std::vector<std::vector<std::string>> rows;  // from row 1; "header" marks the header row
        std::string observation;                     // the first observation
        std::string unresolved;                      // the only open point, or ""
        // An account that holds for the whole sheet is also carried in section_headers, so this is
        // true even without a heading beneath the header, and even where title and name disagree
        // and the user is still asked.
        bool sections;
    } cases[] = {
        {"title and name agree",
         "Card 51",
         {{"Account card 51 Cash at bank for 2024"}, {"header"}, entry, entry},
         "The title on row 1 and the sheet's name 'Card 51' both name the account, 51 Cash at bank" + every_row,
         "",
         true},
        {"the title alone",
         "Hoja1",
         {{"Cuenta 1101 Caja"}, {"header"}, entry},
         "The title on row 1 names the account, 1101 Caja" + every_row,
         "",
         true},
        {"the name alone",
         "1010 Cash",
         {{"Ledger"}, {"header"}, entry},
         "The sheet's name '1010 Cash' names the account, 1010 Cash" + every_row,
         "",
         true},
        {"two accounts",
         "5710 BK",
         {{"Account 5711 Bank"}, {"header"}, entry},
         "",
         "The title on row 1 names account 5711 Bank, but the sheet's name '5710 BK' names account 5710 BK, and no "
         "row beneath the header names an account. Which is this sheet's account? A wrong choice puts every posting "
         "under the wrong account while the totals still agree.",
         true},
        {"headings beneath the header come first",
         "Card 51",
         {{"Account card 51 Cash"}, {"header"}, {"Sales"}, entry, entry},
         "1 section header row carry an account NAME with no code; a stable code will be synthesised from the name.",
         "",
         true},
        {"nothing names it",
         "GL 2024",
         {{"General ledger"}, {"header"}, entry},
         "No account column and no section headers were found in the scanned rows.",
         "Say where the account comes from: no account column was recognised and no section header rows were seen.",
         false},
    };
    for (const auto& c : cases) {
        WorksheetBuilder b(c.sheet_name);
        std::size_t header = 0;
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            // A row holding just "header" marks the header, whose index changes with the title
            // lines above it. The marker row itself goes into the sheet like the others.
            if (c.rows[i] == std::vector<std::string>{"header"}) header = i;
            b.row(c.rows[i]);
        }
        const LoadedWorksheet sheet = b.build();
        Analysis a;
        // The sheet name is passed as the last argument here, which the shared helper leaves out,
        // so these cases call the analysis directly.
        a.structure =
            analyse_account_structure(sheet.rows, header, kNoAccount, a.observations, a.unresolved, sheet.sheet_name);
        EXPECT_EQ(a.assignment(), c.sections ? "section_headers" : "columns") << c.name;
        // An empty observation means that the first observation is not checked, not that there is
        // none. An empty unresolved text below is stricter: it demands that no question is left
        // open.
        if (!c.observation.empty()) {
            EXPECT_EQ(a.observations.at(0), c.observation) << c.name;
        }
        EXPECT_EQ(a.unresolved,
                  c.unresolved.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.unresolved})
            << c.name;
    }

    // The balance bears the one account out, or says the sheet holds more.
    const Columns with_balance = {{HeaderRole::date, 0}, {HeaderRole::amount, 2}, {HeaderRole::running_balance, 3}};
    for (const bool restarts : {false, true}) {
        WorksheetBuilder b("Card 51");
        b.row({"Account card 51 Cash"});
        b.row({"header"});
        // Title and header take rows 1 and 2, so the five balances stand in rows 3 to 7 and the
        // fourth in row 6. A drop from 300 to 10 there is a restart, since 10 is less than half of
        // 300 and the row's amount of 100 does not explain it; 400 simply runs on.
        for (const char* balance : {"100", "200", "300", restarts ? "10" : "400", "500"})
            b.row({"2024-01-01", "Sale", "100", balance});
        const LoadedWorksheet sheet = b.build();
        Analysis a;
        a.structure =
            analyse_account_structure(sheet.rows, 1, with_balance, a.observations, a.unresolved, sheet.sheet_name);
        if (restarts) {
            EXPECT_EQ(a.unresolved, std::vector<std::string>{
                                        "The sheet names one account for every row, but the cumulative balance "
                                        "restarts at row 6, which is where one account's entries stop. Confirm the "
                                        "account boundary before importing \u2014 rows carried into the wrong account "
                                        "produce a population that looks complete and is not."});
        } else {
            EXPECT_TRUE(a.unresolved.empty());
            EXPECT_EQ(a.observations.back(),
                      "The cumulative-balance column never restarts, so this sheet holds a single account's entries.");
        }
    }
}

TEST(AccountStructure, WrappedTransactions) {
    // Ten scanned rows, four of them carrying only column 2 (3 to the user): c 4, n - c 6, 2 x 4 >= 6.
    const std::vector<std::string> entry = {"2024-01-01", "1000", "Sale", "5", "Cash"};
    // The one filled cell makes a lone label in column 2. An entry has two labels, "Sale" and
    // "Cash", and so is never mistaken for a continuation itself.
    const std::vector<std::string> wrap = {"", "", "continued", "", ""};
    std::vector<std::vector<std::string>> rows = {entry, wrap, entry, wrap, entry, wrap, entry, wrap, entry, entry};
    const Analysis a = analyse(rows, kNoAccount);
    EXPECT_EQ(a.row_join(), "{\"mode\":\"continuation_rows\",\"continuationColumn\":2}");
    EXPECT_TRUE(a.structure.wrapped);
    EXPECT_EQ(a.observations.back(),
              "Transactions wrap across two rows: 4 rows carry only column 3 and belong to the row above.");

    // Three of ten: 2 x 3 < 7.
    rows[7] = entry;
    EXPECT_EQ(analyse(rows, kNoAccount).row_join(), "{\"mode\":\"one_row_per_transaction\"}");

    // A tie between two columns goes to the higher one.
    const std::vector<std::string> wrap4 = {"", "", "", "", "more"};
    // Two lone labels fall in column 2 and two in column 4, among eight rows. The share is met
    // only when both columns are counted together: 2 x 4 >= 4, whereas one column alone would give
    // 2 x 2 < 6. The columns compete only afterwards, for which of them is reported.
    const Analysis tie = analyse({entry, wrap, entry, wrap4, entry, wrap, entry, wrap4}, kNoAccount);
    EXPECT_EQ(tie.row_join(), "{\"mode\":\"continuation_rows\",\"continuationColumn\":4}");

    // A lone label on the first scanned row has no row above it.
    EXPECT_EQ(analyse({wrap, entry, entry}, kNoAccount).row_join(), "{\"mode\":\"one_row_per_transaction\"}");

    // Under section headings, column 0 holds the headings, not continuations.
    const Analysis sections = analyse({{"Sales"}, entry, {"Rent"}, entry, {"Bank"}, entry}, kNoAccount);
    // Three of the six rows are lone labels in column 0, which would meet the share for wrapping,
    // as 2 x 3 >= 3. Only the rule that headings own column 0 keeps them from being joined to the
    // rows above.
    EXPECT_EQ(sections.assignment(), "section_headers");
    EXPECT_FALSE(sections.structure.wrapped);

    // A flat ledger, its account in a column, whose description wraps into column 0: continuations.
    const Columns flat = {{HeaderRole::description, 0}, {HeaderRole::account_code, 1}, {HeaderRole::amount, 3}};
    const std::vector<std::string> line = {"Sale to", "1000", "2024-01-01", "5", "Cash"};
    // A lone label in column 0 looks just like a section heading. The mapped account column
    // decides: with the account on the ledger lines, such a row continues the one above, and 4 of
    // 8 rows are enough for that.
    const std::vector<std::string> wrapped = {"customer"};
    const Analysis wrapped_flat = analyse({line, wrapped, line, wrapped, line, wrapped, line, wrapped}, flat);
    EXPECT_EQ(wrapped_flat.assignment(), "columns");
    EXPECT_EQ(wrapped_flat.row_join(), "{\"mode\":\"continuation_rows\",\"continuationColumn\":0}");
}

TEST(AccountStructure, CumulativeBalanceRestarts) {
    // A balance is a restart when its magnitude falls below half, and only once two balances have
    // been read since the start or the last restart. In 100, 150, 20 the 20 is under 75 and stands
    // in row 4; in 100, 20 it comes too early. Unreadable cells are skipped but keep their row
    // number, so 100, 150, n/a, 20 restarts at row 5. Read with a decimal point, "1.425,26" after
    // "900,50" would look like a fall; as 1425.26 it is a rise.
    const struct {
        std::vector<std::string> balances;
        std::vector<std::uint32_t> boundaries;  // row numbers; the first balance stands in row 2
    } cases[] = {
        {{"100", "150", "20"}, {4}},
        {{"100", "20"}, {}},
        {{"100", "0", "5"}, {}},
        {{"1 000", "900", "(300.00)"}, {4}},
        {{"100", "150", "n/a", "20"}, {5}},
        {{"100", "n/a", "20"}, {}},
        {{"100", "150", "75"}, {}},  // exactly half is no restart
        {{"100", "150", "74.99"}, {4}},
        {{"-100", "-150", "20"}, {4}},  // magnitudes are compared
        {{"R 1,000.00", "R 2,000.00", "R 50.00", "R 60.00", "R 70.00", "R 5.00"}, {4, 7}},
        {{"100", "150", "20", "1"}, {4}},                  // two more balances must follow a restart
        {{"100", "150", "2024-01-01", "1-2", "20"}, {6}},  // a minus inside is no number
        {{"1,5", "200", "10"}, {4}},                       // a decimal comma: 1.5, 200, 10
        // Texts read under the decimal mark they show: a balance passing a thousand is no fall, and
        // a true fall is one whatever the grouping.
        {{"425,26", "900,50", "1.425,26"}, {}},
        {{"1.000,00", "2.000,00", "15,00"}, {4}},
        {{"1.500,00", "1600.5", "1.700,00"}, {}},  // a number cell keeps its own point
        {{"1.000,00", "2.000,00", "(1.5)"}, {}},   // a text only a point reads: no decimal comma
        // Beyond a double's range: a tiny fraction reads as zero, a huge number as infinite.
        {{"100", "150", "0." + std::string(400, '0') + "1"}, {4}},
        {{"1" + std::string(400, '0'), "1" + std::string(400, '0'), "5"}, {4}},
    };
    for (const auto& c : cases) {
        std::vector<std::vector<std::string>> rows;
        // The same account code goes on each row, so a boundary can come only from the balances.
        for (const auto& balance : c.balances) rows.push_back({"1000", balance});
        const Analysis a = analyse(rows, kAccountAndBalance);
        // The first two balances identify the case in a failure, so a case added to the table must
        // have at least two.
        EXPECT_EQ(a.structure.account_boundaries, c.boundaries) << c.balances[0] << " " << c.balances[1];
        const std::size_t b = c.boundaries.size();
        EXPECT_EQ(a.observations.back(),
                  b == 0 ? std::string("The cumulative-balance column never restarts, so this sheet holds a single "
                                       "account's entries.")
                         : "The cumulative-balance column restarts " + std::to_string(b) + " time" +
                               (b == 1 ? "" : "s") + ", which is where one account's entries stop.");
    }
    // Without a balance column nothing is said about balances.
    EXPECT_EQ(analyse({{"1000", "100"}}, {{HeaderRole::account_code, 0}}).observations,
              std::vector<std::string>{"The account is named on every row, so this is a flat ledger."});
}

TEST(AccountStructure, SectionHeadingsAgainstBalanceRestarts) {
    // No account column is mapped, and the entries below leave column 0 blank. Too few rows then
    // have a leading text for that column to pass as account codes, and the lone labels in it are
    // read as headings.
    const Columns columns = {{HeaderRole::description, 1}, {HeaderRole::running_balance, 2}};
    auto entries = [](std::vector<std::vector<std::string>>& rows, std::vector<const char*> balances) {
        for (const char* b : balances) rows.push_back({"", "Entry", b});
    };
    std::vector<std::vector<std::string>> three;
    three.push_back({"Sales"});
    entries(three, {"100", "200"});
    three.push_back({"Rent"});
    entries(three, {"10", "20"});
    three.push_back({"Bank"});
    entries(three, {"1", "2"});
    const Analysis agree = analyse(three, columns);
    // The headings stand in rows 2, 5 and 8 and the balance falls in rows 6 and 9, each directly
    // beneath a heading. The first heading has no restart, as no balance comes before it.
    EXPECT_EQ(agree.structure.account_boundaries, (std::vector<std::uint32_t>{6, 9}));
    EXPECT_EQ(agree.observations.back(),
              "The section headings and the cumulative balance agree on the account boundaries.");
    EXPECT_TRUE(agree.unresolved.empty());

    std::vector<std::vector<std::string>> two;
    two.push_back({"Sales"});
    entries(two, {"100", "200", "10", "20"});
    two.push_back({"Rent"});
    entries(two, {"1", "2"});
    const Analysis disagree = analyse(two, columns);
    // The headings are in rows 2 and 7. The restart in row 8 belongs to "Rent", but the one in row
    // 5 comes after two balances under "Sales", with no heading to account for it, and so it alone
    // is named in the question.
    EXPECT_EQ(disagree.structure.account_boundaries, (std::vector<std::uint32_t>{5, 8}));
    // The hex escapes are the UTF-8 bytes of the dash in the sentence. The space behind them
    // matters, because a hex escape takes in every hex digit that follows it.
    EXPECT_EQ(disagree.unresolved,
              std::vector<std::string>{
                  "The section headings and the cumulative balance disagree about where accounts stop: the balance "
                  "restarts at row 5, where no heading starts an account. Confirm the account boundary before "
                  "importing \xE2\x80\x94 rows carried into the wrong account produce a population that looks "
                  "complete and is not."});
}

// Headings and restarts are compared by where they fall: a restart on the line beneath a heading,
// or beneath the balance line that opens it, agrees with it whatever the count of either; a fall
// that is the row's own amount is the balance running on.
TEST(AccountStructure, HeadingsAndRestartsComparedByWhereTheyFall) {
    // Debit and credit are mapped apart so that a fall can be checked against the row's own
    // movement: 150 less a credit of 120 is 30, so that row is no restart although 30 is under
    // half of 150.
    const Columns columns = {{HeaderRole::description, 1},
                             {HeaderRole::debit, 2},
                             {HeaderRole::credit, 3},
                             {HeaderRole::running_balance, 4}};
    using Rows = std::vector<std::vector<std::string>>;
    // The comparison runs one way: a restart needs a heading, but a heading needs no restart. In
    // the case that runs on through "Sales", the balance goes from 150 to 160 past the heading in
    // row 5, and only row 9 is a boundary, with nothing to ask. A restart may also come a little
    // late: 90 in row 6 is not under half of 150, 10 in row 7 is under half of 90, and that still
    // belongs to the heading in row 5.
    const struct {
        const char* name;
        Rows rows;
        std::vector<std::uint32_t> boundaries;
        const char* question;  // "" when the two agree
    } cases[] = {
        {"a long first account: one heading, no restart in the rows read",
         {{"Bank - Current Account (1000)"},
          {"", "In", "100", "", "100"},
          {"", "In", "50", "", "150"},
          {"", "In", "20", "", "170"}},
         {},
         ""},
        {"a restart beneath each heading but the first",
         {{"Bank (1000)"},
          {"", "In", "100", "", "100"},
          {"", "In", "50", "", "150"},
          {"Sales (4000)"},
          {"", "Sale", "", "10", "10"},
          {"", "Sale", "", "10", "20"},
          {"Rent (6000)"},
          {"", "Rent", "5", "", "5"}},
         {6, 9},
         ""},
        {"a heading the balance runs on through",
         {{"Bank (1000)"},
          {"", "In", "100", "", "100"},
          {"", "In", "50", "", "150"},
          {"Sales (4000)"},
          {"", "Sale", "10", "", "160"},
          {"", "Sale", "10", "", "170"},
          {"Rent (6000)"},
          {"", "Rent", "5", "", "5"}},
         {9},
         ""},
        {"a restart beneath an opening balance line",
         {{"Bank (1000)"},
          {"", "In", "100", "", "100"},
          {"", "In", "50", "", "150"},
          {"Sales (4000)"},
          {"", "Opening balance", "", "", ""},
          {"", "Sale", "", "10", "10"}},
         {7},
         ""},
        {"a restart on the first balance under a heading, a line without one between",
         {{"Bank (1000)"},
          {"", "In", "100", "", "100"},
          {"", "In", "50", "", "150"},
          {"Sales (4000)"},
          {"", "Sale", "", "5", ""},
          {"", "Sale", "", "10", "10"}},
         {7},
         ""},
        {"a restart one line below the first balance under a heading, which was not yet under half",
         {{"Bank (1000)"},
          {"", "In", "100", "", "100"},
          {"", "In", "50", "", "150"},
          {"Sales (4000)"},
          {"", "Sale", "", "90", "90"},
          {"", "Sale", "", "10", "10"}},
         {7},
         ""},
        {"a payment out of the bank: the balance runs on",
         {{"Bank (1000)"},
          {"", "In", "100", "", "100"},
          {"", "In", "50", "", "150"},
          {"", "Out", "", "120", "30"},
          {"", "In", "5", "", "35"}},
         {},
         ""},
        {"a decimal comma: balances passing a thousand and a payment out run on",
         {{"18.01.001 - Banca c/c"},
          {"", "In", "600,00", "", "600,00"},
          {"", "In", "300,00", "", "900,00"},
          {"", "In", "525,26", "", "1.425,26"},
          {"", "In", "74,74", "", "1.500,00"},
          {"", "Out", "", "1.200,00", "300,00"},
          {"70.01.001 - Ricavi vendite"},
          {"", "Sale", "", "10,00", "-10,00"},
          {"", "Sale", "", "20,00", "-30,00"}},
         {9},
         ""},
        {"a restart where no heading stands",
         {{"Bank (1000)"},
          {"", "In", "100", "", "100"},
          {"", "In", "50", "", "150"},
          {"", "In", "10", "", "10"},
          {"", "In", "10", "", "20"},
          {"", "In", "10", "", "30"},
          {"", "In", "1", "", "1"}},
         {5, 8},
         "The section headings and the cumulative balance disagree about where accounts stop: the balance restarts "
         "at rows 5 and 8, where no heading starts an account. Confirm the account boundary before importing "
         "\xE2\x80\x94 rows carried into the wrong account produce a population that looks complete and is not."},
    };
    for (const auto& c : cases) {
        const Analysis a = analyse(c.rows, columns);
        EXPECT_EQ(a.assignment(), "section_headers") << c.name;
        EXPECT_EQ(a.structure.account_boundaries, c.boundaries) << c.name;
        // The question is a plain character pointer, so it is turned into a string before the test
        // for emptiness; comparing it with "" directly would compare addresses.
        EXPECT_EQ(a.unresolved,
                  std::string(c.question).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.question})
            << c.name;
    }
}

// Headings that carry their code are counted as such, however the code is written.
TEST(AccountStructure, HeadingsCarryingACodeAreCountedAsSuch) {
    const std::vector<std::string> entry = {"2024-01-01", "Sale", "5"};
    const std::vector<std::string> other = {"2024-01-02", "Sale", "5"};
    // The code may stand first, last in brackets or after a word, with or without a colon. A colon
    // alone is not enough: ": Sales" has nothing before it, so it counts as a name. Where just one
    // of the two headings has a code, the count is 1, not 2.
    const struct {
        std::vector<std::string> first;
        std::vector<std::string> second;
        const char* observation;
    } cases[] = {
        {{"1000/000 Bank"},
         {"4000/000 Sales"},
         "2 section header rows declare the account as 'code : name'; the account applies to the rows beneath each "
         "one."},
        {{"Bank - Current Account (1000)"},
         {"Sales"},
         "1 section header row declare the account as 'code : name'; the account applies to the rows beneath each "
         "one."},
        {{"Konto 8400 Erl\u00F6se 19 % USt"},
         {"411000 - Clients"},
         "2 section header rows declare the account as 'code : name'; the account applies to the rows beneath each "
         "one."},
        {{": Sales"},
         {"Rent"},
         "2 section header rows carry an account NAME with no code; a stable code will be synthesised from the name."},
    };
    for (const auto& c : cases) {
        // A line follows each heading, because a label on the last scanned row would not be taken
        // for a heading.
        const Analysis a = analyse({c.first, entry, c.second, other}, kNoAccount);
        EXPECT_EQ(a.observations.at(0), c.observation) << c.first[0];
    }
}

// Headings above the lines carry account codes while a column headed as the account holds the
// customer's or supplier's code on each line: the proposal does not choose, it asks.
TEST(AccountStructure, HeadingsWithCodesAgainstAnAccountColumn) {
    const Columns columns = {{HeaderRole::date, 0}, {HeaderRole::account_code, 1}, {HeaderRole::description, 2}};
    // The header row has real column titles, as the messages quote the title of the account
    // column, 'Account', from the sheet.
    auto sheet = [](const std::vector<std::vector<std::string>>& lines) {
        WorksheetBuilder b("Nominal");
        b.row({"Date", "Account", "Details", "Debit", "Credit"});
        for (const auto& line : lines) b.row(line);
        return b.build();
    };
    const std::vector<std::vector<std::string>> nominal = {
        {"N/C: 4000  Name: Sales - Tiles  Account Balance: 1 234.00 CR"},
        {"2024-03-01", "C001", "Tiles", "", "100.00"},
        {"2024-03-02", "C002", "Tiles", "", "50.00"},
        {"N/C: 4010  Name: Sales - Grout  Account Balance: 80.00 CR"},
        {"2024-03-03", "C001", "Grout", "", "80.00"},
        {"N/C: 5000  Name: Purchases  Account Balance: 70.00"},
        {"2024-03-04", "S001", "Stock", "70.00", ""},
    };
    const LoadedWorksheet asks = sheet(nominal);
    std::vector<std::string> observations;
    std::vector<std::string> unresolved;
    const AccountStructure s = analyse_account_structure(asks.rows, 0, columns, observations, unresolved);
    // While the question is open the headings are not adopted. Setting section_headers here would
    // settle the matter before the user has answered.
    EXPECT_FALSE(s.section_headers);
    // Codes are listed once each: C001 stands on two of the lines but appears a single time. From
    // the headings only the code is taken, not the name or the balance that follows it.
    EXPECT_EQ(observations.at(0),
              "Section header rows name accounts by their codes (4000, 4010, 5000), and the 'Account' column names "
              "other codes on the lines beneath them (C001, C002, S001).");
    const std::string question =
        "Section headings above the lines and the 'Account' column on every line name different accounts. Which one "
        "is the ledger account? A wrong choice puts every posting under the wrong account while the totals still "
        "agree.";
    EXPECT_EQ(unresolved, std::vector<std::string>{question});
    // The same rows go to the function that reports the two competing sources by themselves. Its
    // lists must hold the codes quoted in the observation, and its text must equal the question
    // above, so that the user is asked in the same words whichever way the conflict is reached.
    const auto competing = competing_account_sources(asks.rows, 0, columns);
    // Stops the test when there is no result, because the lines below dereference it.
    ASSERT_TRUE(competing.has_value());
    EXPECT_EQ(competing->heading_codes, (std::vector<std::string>{"4000", "4010", "5000"}));
    EXPECT_EQ(competing->column_values, (std::vector<std::string>{"C001", "C002", "S001"}));
    EXPECT_EQ(competing_account_sources_text(*competing), question);

    // Headings that agree with the column, or that carry no code, leave the flat reading alone.
    const struct {
        const char* name;
        std::vector<std::vector<std::string>> lines;
    } flat[] = {
        {"the column repeats the heading's code",
         {{"4000 : Sales"}, {"2024-03-01", "4000", "Tiles"}, {"2024-03-02", "4000", "Grout"}}},
        {"headings without a code", {{"Sales"}, {"2024-03-01", "C001", "Tiles"}, {"2024-03-02", "C002", "Grout"}}},
        {"no headings", {{"2024-03-01", "C001", "Tiles"}, {"2024-03-02", "C002", "Grout"}}},
    };
    for (const auto& c : flat) {
        const LoadedWorksheet ws = sheet(c.lines);
        // Both lists still hold the sentences of the call before. They are emptied so that the
        // first observation and the check for open points speak of this case alone.
        observations.clear();
        unresolved.clear();
        analyse_account_structure(ws.rows, 0, columns, observations, unresolved);
        EXPECT_EQ(observations.at(0), "The account is named on every row, so this is a flat ledger.") << c.name;
        EXPECT_TRUE(unresolved.empty()) << c.name;
        EXPECT_FALSE(competing_account_sources(ws.rows, 0, columns).has_value()) << c.name;
    }
}

// A balance that runs on through the rows read says nothing of how many accounts they hold where
// the sheet shows them changing.
TEST(AccountStructure, ABalanceThatNeverRestartsBesideSeveralAccounts) {
    const std::string single =
        "The cumulative-balance column never restarts, so this sheet holds a single account's entries.";
    // The balance climbs 100, 200, 300 straight past the "Sales" heading. Without a restart the
    // usual conclusion would be a single account, which the two headings contradict, so another
    // sentence is expected.
    const Analysis sections =
        analyse({{"Bank"}, {"", "Entry", "100"}, {"", "Entry", "200"}, {"Sales"}, {"", "Entry", "300"}},
                {{HeaderRole::description, 1}, {HeaderRole::running_balance, 2}});
    EXPECT_EQ(sections.assignment(), "section_headers");
    EXPECT_EQ(sections.observations.back(),
              "The cumulative-balance column does not restart in the rows read, so it marks no account boundary; the "
              "section headings mark where each account starts.");

    std::vector<std::vector<std::string>> coded;
    // Four rows of 1000 and four of 4000, with balances rising from 100 to 800. Two codes in eight
    // rows are few enough for the leading column to be taken as the account, which shows two
    // accounts although the balance never falls.
    for (int i = 0; i < 8; ++i) coded.push_back({i < 4 ? "1000" : "4000", "Entry", std::to_string(100 * (i + 1))});
    const Columns balance = {{HeaderRole::description, 1}, {HeaderRole::running_balance, 2}};
    EXPECT_EQ(analyse(coded, balance).observations.back(),
              "The cumulative-balance column does not restart in the rows read, so it marks no account boundary; the "
              "account is read from the column on every row.");
    // With one code left on all eight rows nothing speaks against a single account any more, and
    // the plain sentence returns. The balances are unchanged, so the difference comes from the
    // codes alone.
    for (auto& row : coded) row[0] = "1000";
    EXPECT_EQ(analyse(coded, balance).observations.back(), single);
}

}  // namespace
}  // namespace quarrow::import
