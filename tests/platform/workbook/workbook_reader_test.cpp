/*
 * Feeds cells to a CellRangeBuilder and checks the CellRange that finish returns. The
 * parameterised cases compare three things: the stored cells as text, the rectangle around the
 * values, and whether a limit left something out. Stored cells and bounds are checked apart
 * because a limit cuts the first but not the second. A separate test covers text that is viewed in
 * a shared buffer instead of being stored by the builder.
 */
#include "platform/workbook/workbook_reader.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/cell_ranges.h"

namespace quarrow::platform {
namespace {

using quarrow::testing::dump;

// Rows and columns count from 0 while the text counts rows from 1, so first row 0 and last row 2
// with columns 0 to 2 give A1:C3. An empty range is answered first, as it has no corners to name.
std::string bounds(const CellRange& range) {
    if (range.empty()) return "empty";
    return cell_reference_text(range.first_row(), range.first_column()) + ":" +
           cell_reference_text(range.last_row(), range.last_column());
}

// The expected dump lists cells by row, then column, each with a letter for its type: n for a
// number, s for text, b for a boolean and e with a digit for an error.
struct BuildCase {
    const char* name;
    std::function<void(CellRangeBuilder&)> cells;
    ReadLimits limits;
    const char* dump;
    const char* bounds;
    // True when a limit kept a value out of the stored cells, even though the bounds still take it
    // in.
    bool truncated = false;
};

class CellRangeBuilding : public ::testing::TestWithParam<BuildCase> {};

// Cells may be added in any order; sorting, replacing and bounding are judged only on the finished
// range.
TEST_P(CellRangeBuilding, SortsKeepsTheLaterCellAndBoundsTheValues) {
    const BuildCase& c = GetParam();
    CellRangeBuilder builder(c.limits);
    c.cells(builder);
    const CellRange range = builder.finish(false);
    EXPECT_EQ(dump(range), c.dump);
    EXPECT_EQ(bounds(range), c.bounds);
    EXPECT_EQ(range.truncated(), c.truncated);
}

// Sets one limit and leaves the others at their defaults, so that a case tests a single cause.
ReadLimits row_limit(std::uint32_t rows) {
    ReadLimits limits;
    limits.row_limit = rows;
    return limits;
}

ReadLimits cell_limit(std::uint64_t cells) {
    ReadLimits limits;
    limits.max_cells = cells;
    return limits;
}

void number(CellRangeBuilder& b, std::uint32_t row, std::uint32_t column, double value) {
    b.add_number(row, column, ValueType::number, value);
}

INSTANTIATE_TEST_SUITE_P(Cases, CellRangeBuilding,
                         ::testing::Values(BuildCase{"InFileOrder",
                                                     [](auto& b) {
                                                         number(b, 0, 0, 1);
                                                         b.add_text(0, 2, ValueType::text, "x");
                                                         // Nothing is added at B2, and gaps like this one get
                                                         // no entry in the dump although they lie inside the
                                                         // bounds.
                                                         b.add_boolean(2, 1, true);
                                                     },
                                                     {},
                                                     "A1 n 1 | C1 s x | B3 b 1",
                                                     "A1:C3"},
                                           BuildCase{"OutOfOrderPositionsAreSorted",
                                                     [](auto& b) {
                                                         number(b, 2, 0, 3);
                                                         number(b, 0, 1, 2);
                                                         number(b, 0, 0, 1);
                                                     },
                                                     {},
                                                     "A1 n 1 | B1 n 2 | A3 n 3",
                                                     "A1:B3"},
                                           BuildCase{"APositionGivenTwiceKeepsTheLaterCell",
                                                     [](auto& b) {
                                                         number(b, 0, 0, 1);
                                                         number(b, 1, 0, 5);
                                                         // Comes after another row on purpose: the earlier
                                                         // cell at this position is no longer the last one
                                                         // added, so looking only at the previous cell would
                                                         // miss it.
                                                         number(b, 0, 0, 2);
                                                     },
                                                     {},
                                                     "A1 n 2 | A2 n 5",
                                                     "A1:A2"},
                                           BuildCase{"ALaterEmptyCellClearsItsPositionAndShrinksTheBounds",
                                                     [](auto& b) {
                                                         number(b, 0, 0, 1);
                                                         number(b, 0, 3, 2);
                                                         // An empty cell replaces the value at D1 like any
                                                         // later cell. If it were skipped on arrival, the 2
                                                         // would survive and the bounds would still reach
                                                         // column D.
                                                         b.add_empty(0, 3);
                                                     },
                                                     {},
                                                     "A1 n 1",
                                                     "A1:A1"},
                                           BuildCase{"EmptyCellsAloneHoldNothing",
                                                     [](auto& b) {
                                                         // Empty cells do not count towards the bounds
                                                         // either, otherwise these two would give A1:E5.
                                                         b.add_empty(4, 4);
                                                         b.add_empty(0, 0);
                                                     },
                                                     {},
                                                     "",
                                                     "empty"},
                                           BuildCase{"ErrorsAreClassifiedByTheirText",
                                                     [](auto& b) {
                                                         // Each error keeps its text next to the class found
                                                         // from it.
                                                         b.add_error(0, 0, "#N/A");
                                                         b.add_error(0, 1, "#DATA!");
                                                         b.add_error(0, 2, "#SPILL!");
                                                     },
                                                     {},
                                                     "A1 e1 #N/A | B1 e7 #DATA! | C1 e8 #SPILL!",
                                                     "A1:C1"},
                                           BuildCase{"ARowLimitKeepsTheFirstRowsButBoundsEveryValue",
                                                     [](auto& b) {
                                                         // The limit counts from the first row with a value,
                                                         // not from the top of the sheet: rows 5 and 6 are
                                                         // kept, which are A6 and A7.
                                                         for (std::uint32_t row = 5; row < 9; ++row)
                                                             number(b, row, 0, row);
                                                         // Far beyond the limit and so not stored, yet it
                                                         // moves the far corner of the bounds to D21.
                                                         number(b, 20, 3, 1);
                                                     },
                                                     row_limit(2), "A6 n 5 | A7 n 6", "A6:D21", true},
                                           BuildCase{"AnEarlierRowArrivingLateMovesTheRowLimitUp",
                                                     [](auto& b) {
                                                         number(b, 5, 0, 6);
                                                         number(b, 6, 0, 7);
                                                         // Rows 5 and 6 were within the limit until this one
                                                         // came. The two rows now allowed are 1 and 2, so
                                                         // both earlier cells must go, while the bounds still
                                                         // reach A7.
                                                         number(b, 1, 0, 2);
                                                     },
                                                     row_limit(2), "A2 n 2", "A2:A7", true},
                                           BuildCase{"ACellLimitStopsStoringButBoundsEveryValue",
                                                     [](auto& b) {
                                                         number(b, 0, 0, 1);
                                                         number(b, 0, 1, 2);
                                                         // The third value exceeds the limit of two cells and
                                                         // is not stored, but it still widens the bounds to
                                                         // D4.
                                                         number(b, 3, 3, 3);
                                                     },
                                                     cell_limit(2), "A1 n 1 | B1 n 2", "A1:D4", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CellRange, SharedTextIsViewedInTheSharedBuffer) {
    auto shared = std::make_shared<const TextBuffer>("abcdef", page_memory());
    CellRangeBuilder builder({}, shared);
    // Offset 2 and length 3 in "abcdef" give "cde".
    builder.add_shared_text(0, 0, 2, 3);
    builder.add_text(0, 1, ValueType::text, "own");
    const CellRange range = builder.finish(true);
    EXPECT_EQ(dump(range), "A1 s cde | B1 s own");
    // Comparing the pointers shows that the range holds the same buffer and not a copy of its
    // text.
    EXPECT_EQ(range.shared_text(), shared);
    // Only text given to add_text lands here; the shared piece is not stored a second time.
    EXPECT_EQ(*range.own_text(), "own");
    // The flag passed to finish comes back unchanged from the range.
    EXPECT_TRUE(range.date1904());
    // A text that lies outside its buffer reads as nothing rather than beyond the buffer.
    RangeCell stray = range.row(0).cells[0];
    // The cell is a copy, so the range stays intact. Its length is still 3, and 5 + 3 goes past
    // the six bytes of the buffer.
    stray.payload = 5;
    EXPECT_EQ(range.text(stray), "");
}

}  // namespace
}  // namespace quarrow::platform
