// Debit and credit figures that are not one plain magnitude on one side, on both roads: the reading
// the running balance proves is read, the readings nothing tells apart are asked before Import,
// and a balance that disagrees with every reading is named. Never blocked inside a reading that
// asks nothing.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "import/import_run.h"
#include "ledger/ledger_reading.h"
#include "ledger/ledger_reading_detail.h"
#include "support/signed_figures_workbooks.h"

namespace quarrow::ledger {
namespace {

namespace wb = quarrow::testing::signed_figures_workbooks;
using wb::Balance;
using wb::Figures;
using Answers = std::map<std::string, std::string>;

struct Road {
    records::LedgerRead read;
    const char* name;
};

// The read as proposed, and by hand with the layout it settled on (the reading taken off, as a user
// describing the columns would leave it), under the same answers.
std::vector<Road> both_roads(const import::LoadedWorksheet& sheet, const Answers& answers) {
    const std::vector<import::LoadedWorksheet> sheets{sheet};
    std::vector<Road> roads{{read_sheets(sheets, answers).read, "read"}};
    if (!roads[0].read.mapping) return roads;
    records::ColumnMapping mapping = *roads[0].read.mapping;
    if (auto* dc = std::get_if<records::DebitCreditAmounts>(&mapping.amount)) dc->figures.reset();
    const HandLayout hand{roads[0].read.sheet_name, roads[0].read.header_row, mapping, roads[0].read.conventions};
    roads.push_back({read_sheets_by_hand(sheets, hand, answers).read, "by hand"});
    return roads;
}

std::vector<std::string> ids_of(const records::LedgerRead& read) {
    std::vector<std::string> ids;
    for (const records::ReadQuestion& q : read.questions) ids.push_back(q.id);
    return ids;
}

// Row 4's debit and credit as the import under the reading stores them; none where it is blocked.
std::optional<std::pair<std::string, std::string>> row_four(const import::LoadedWorksheet& sheet,
                                                            const records::LedgerRead& read) {
    import::ImportInput in;
    in.worksheet = sheet;
    in.header_row = read.header_row;
    in.mapping = *read.mapping;
    in.conventions = read.conventions;
    in.requirements = read.requirements;
    const auto result = import::run_import(std::move(in));
    EXPECT_TRUE(result.has_value());
    if (!result) return std::nullopt;
    for (const records::ImportedRow& row : result->rows) {
        EXPECT_NE(row.classification, records::RowClassification::blocked)
            << "row " << row.identity.original_row_number;
        if (row.identity.original_row_number == 4 && row.normalized.amount)
            return std::pair{row.normalized.amount->debit, row.normalized.amount->credit};
    }
    return std::nullopt;
}

using Sides = std::pair<std::string, std::string>;  // row 4's debit and credit as stored

struct FiguresCase {
    const char* name;
    Figures figures;
    Balance balance;
    Answers answers;
    std::vector<std::string> asked;  // the question's options; {"-"}: asked without options; {}: nothing asked
    Sides read = {};                 // when nothing is asked
    std::string said = {};           // what the read says of them, when the balance proves it
};

const std::string kDown = "moving from 57040.48 to 56934.23 on row 4";
const std::string kUp = "moving from 57040.48 to 57146.73 on row 4";

const FiguresCase kCases[] = {
    // The balance moves down by 106.25: the reading it proves is read and said.
    {"unsigned credit proven", Figures::hidden_credits, Balance::proves, {}, {}, {"0", "106.25"}, kDown},
    {"reversal under debit proven", Figures::reversal, Balance::proves, {}, {}, {"0", "106.25"}, kDown},
    {"minus under credit proven", Figures::minus_credits, Balance::proves, {}, {}, {"0", "106.25"}, kDown},
    {"debit and credit on a row proven", Figures::both_sides, Balance::proves, {}, {}, {"18.75", "125"}, kDown},
    // No balance: asked, offering each reading that gives different money, and read as answered.
    {"unsigned credit asked", Figures::hidden_credits, Balance::none, {}, {"as_shown"}},
    {"reversal under debit asked", Figures::reversal, Balance::none, {}, {"as_shown", "magnitudes"}},
    {"debit and credit on a row asked", Figures::both_sides, Balance::none, {}, {"as_shown"}},
    {"unsigned credit answered",
     Figures::hidden_credits,
     Balance::none,
     {{"signed_figures", "as_shown"}},
     {},
     {"0", "106.25"}},
    {"reversal answered as shown",
     Figures::reversal,
     Balance::none,
     {{"signed_figures", "as_shown"}},
     {},
     {"0", "106.25"}},
    {"reversal answered as magnitudes",
     Figures::reversal,
     Balance::none,
     {{"signed_figures", "magnitudes"}},
     {},
     {"106.25", "0"}},
    {"minus under credit answered as magnitudes",
     Figures::minus_credits,
     Balance::none,
     {{"signed_figures", "magnitudes"}},
     {},
     {"0", "106.25"}},
    {"debit and credit on a row answered",
     Figures::both_sides,
     Balance::none,
     {{"signed_figures", "as_shown"}},
     {},
     {"18.75", "125"}},
    // No balance, but totals of each side: the reading under which they add up is read, and said.
    {"unsigned credit totalled",
     Figures::hidden_credits,
     Balance::totals,
     {},
     {},
     {"0", "106.25"},
     "the totals the sheet prints add up only that way"},
    {"reversal under debit totalled",
     Figures::reversal,
     Balance::totals,
     {},
     {},
     {"0", "106.25"},
     "the totals the sheet prints add up only that way"},
    {"minus under credit totalled",
     Figures::minus_credits,
     Balance::totals,
     {},
     {},
     {"0", "106.25"},
     "the totals the sheet prints add up only that way"},
    // A row's two figures add up alike whether read or not: the totals prove nothing of it.
    {"debit and credit on a row totalled", Figures::both_sides, Balance::totals, {}, {"as_shown"}},
    // The balance moves up by 106.25: a minus that repeats the column's side is proven where the
    // figure is shown negative; where every reading gives the same money, what disagrees is named,
    // with no answer that would read the figures against it.
    {"reversal under debit rising", Figures::reversal, Balance::disagrees, {}, {}, {"106.25", "0"}, kUp},
    {"minus under credit rising", Figures::minus_credits, Balance::disagrees, {}, {}, {"106.25", "0"}, kUp},
    {"unsigned credit disagreeing",
     Figures::hidden_credits,
     Balance::disagrees,
     {{"signed_figures", "as_shown"}},
     {"-"}},
    {"debit and credit on a row disagreeing", Figures::both_sides, Balance::disagrees, {}, {"-"}},
};

TEST(SignedFigures, EachReadingIsProvenAskedOrNamedOnBothRoads) {
    for (const FiguresCase& c : kCases) {
        const import::LoadedWorksheet sheet = wb::ledger(c.figures, c.balance);
        for (const Road& road : both_roads(sheet, c.answers)) {
            SCOPED_TRACE(std::string(c.name) + ", " + road.name);
            ASSERT_TRUE(road.read.mapping);
            if (!c.asked.empty()) {
                ASSERT_EQ(ids_of(road.read), std::vector<std::string>{"signed_figures"});
                const records::ReadQuestion& q = road.read.questions[0];
                EXPECT_NE(q.prompt.find("row 4 shows"), std::string::npos) << q.prompt;
                std::vector<std::string> options;
                for (const auto& o : q.options) options.push_back(o.id);
                EXPECT_EQ(options, c.asked == std::vector<std::string>{"-"} ? std::vector<std::string>{} : c.asked);
                if (c.asked == std::vector<std::string>{"-"}) {
                    EXPECT_NE(q.prompt.find("on row 4 it moves from 57040.48 to 57146.73"), std::string::npos)
                        << q.prompt;
                }
                continue;
            }
            EXPECT_EQ(ids_of(road.read), std::vector<std::string>{});
            EXPECT_EQ(row_four(sheet, road.read), std::optional<Sides>(c.read));
            if (c.said.empty()) continue;
            bool said = false;
            for (const std::string& sentence : road.read.disclosure)
                said = said || sentence.find(c.said) != std::string::npos;
            EXPECT_TRUE(said) << ::testing::PrintToString(road.read.disclosure);
        }
    }
}

}  // namespace
}  // namespace quarrow::ledger
