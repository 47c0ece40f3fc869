/*
 * Checks the proleptic calendar arithmetic, ISO date text and spreadsheet serial numbers behind
 * Date, which spans 0000-01-01 to 9999-12-31. Plain tests pin the leap rule, the day count from
 * 1970-01-01, day steps, weekdays and formatting. Parsing and serial conversion run from tables,
 * where each row becomes a test of its own and its expected day is built with Date::from_ymd.
 * Those tables therefore lean on from_ymd being right, so look at its own tests first when many
 * rows fail together.
 */
#include "platform/calendar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/float_text.h"
#include "support/case_names.h"

namespace quarrow::platform {
namespace {

// Unwraps the result at once, so pass only days that exist; the tests for refused days call
// Date::from_ymd directly.
Date ymd(int y, int m, int d) { return Date::from_ymd(y, m, d).value(); }

TEST(Calendar, LeapYearsAndMonthLengths) {
    EXPECT_TRUE(is_leap_year(2024));
    // 2000 and 0 divide by 400 and are leap years, while 1900 divides by 100 but not by 400 and is
    // not.
    EXPECT_TRUE(is_leap_year(2000));
    EXPECT_TRUE(is_leap_year(0));
    EXPECT_FALSE(is_leap_year(1900));
    EXPECT_FALSE(is_leap_year(2023));
    EXPECT_EQ(days_in_month(2024, 2), 29u);
    EXPECT_EQ(days_in_month(1900, 2), 28u);
    EXPECT_EQ(days_in_month(2023, 4), 30u);
    // A month outside 1 to 12 has length 0, so no day number can fit in it.
    EXPECT_EQ(days_in_month(2023, 0), 0u);
    EXPECT_EQ(days_in_month(2023, 13), 0u);
}

TEST(Calendar, FromYmdRefusesDaysThatDoNotExistOrLieOutsideTheYears) {
    EXPECT_TRUE(Date::from_ymd(2024, 2, 29));
    EXPECT_FALSE(Date::from_ymd(2023, 2, 29));
    EXPECT_FALSE(Date::from_ymd(2023, 4, 31));
    EXPECT_FALSE(Date::from_ymd(2023, 0, 1));
    EXPECT_FALSE(Date::from_ymd(2023, 1, 0));
    EXPECT_TRUE(Date::from_ymd(0, 1, 1));
    EXPECT_TRUE(Date::from_ymd(9999, 12, 31));
    EXPECT_FALSE(Date::from_ymd(-1, 12, 31));
    EXPECT_FALSE(Date::from_ymd(10000, 1, 1));
    // The range check has to come before any narrowing: the low 32 bits of this year are all zero,
    // so a cut-down copy would pass as year 0.
    EXPECT_FALSE(Date::from_ymd(std::numeric_limits<std::int64_t>::min(), 1, 1));
}

TEST(Calendar, DayNumbersRoundTripAcrossTheWholeRange) {
    EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
    EXPECT_EQ(days_from_civil(1969, 12, 31), -1);
    // The day after a century leap day: 2000-01-01 is 10957, and 31 + 29 days later gives 11017.
    EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
    EXPECT_EQ(days_from_civil(0, 1, 1), -719528);
    EXPECT_EQ(days_from_civil(9999, 12, 31), 2932896);

    // Every day of the calendar, in order: catches any slip at month, year or century edges.
    std::int64_t expected = days_from_civil(0, 1, 1);
    for (int y = 0; y <= 9999; ++y) {
        for (unsigned m = 1; m <= 12; ++m) {
            // The running number advances with the day and is never reset, so one missing or extra
            // day in a month puts the following dates out of step and stops the test.
            for (unsigned d = 1; d <= days_in_month(y, m); ++d, ++expected) {
                ASSERT_EQ(days_from_civil(y, m, d), expected) << y << "-" << m << "-" << d;
                const CivilDate back = civil_from_days(expected);
                ASSERT_EQ(back, (CivilDate{y, m, d}));
            }
        }
    }
    // The loop leaves the number one past 9999-12-31, 2932897, which is the first day Date must
    // refuse.
    EXPECT_FALSE(Date::from_day_number(expected));
    EXPECT_FALSE(Date::from_day_number(days_from_civil(0, 1, 1) - 1));
}

TEST(Calendar, ConversionsAtTheEndsOfTheIntegerRangesDoNotOverflow) {
    const auto lo = std::numeric_limits<std::int64_t>::min();
    const auto hi = std::numeric_limits<std::int64_t>::max();
    // The year is left unchecked here; what matters is that month and day stay plausible and that
    // no step overflows a signed integer, which would be undefined behaviour.
    for (std::int64_t n : {lo, lo + 1, hi, hi - 1}) {
        const CivilDate c = civil_from_days(n);
        EXPECT_GE(c.month, 1u);
        EXPECT_LE(c.month, 12u);
        EXPECT_GE(c.day, 1u);
        EXPECT_FALSE(Date::from_day_number(n));
    }
    const auto y_lo = std::numeric_limits<std::int32_t>::min();
    const auto y_hi = std::numeric_limits<std::int32_t>::max();
    EXPECT_EQ(civil_from_days(days_from_civil(y_lo, 1, 1)), (CivilDate{y_lo, 1, 1}));
    EXPECT_EQ(civil_from_days(days_from_civil(y_hi, 12, 31)), (CivilDate{y_hi, 12, 31}));
}

TEST(Calendar, PlusDays) {
    EXPECT_EQ(ymd(2024, 2, 28).plus_days(1), ymd(2024, 2, 29));
    EXPECT_EQ(ymd(2023, 2, 28).plus_days(1), ymd(2023, 3, 1));
    EXPECT_EQ(ymd(2024, 1, 1).plus_days(-1), ymd(2023, 12, 31));
    EXPECT_EQ(ymd(2024, 1, 1).plus_days(366), ymd(2025, 1, 1));
    EXPECT_FALSE(ymd(9999, 12, 31).plus_days(1));
    EXPECT_FALSE(ymd(0, 1, 1).plus_days(-1));
    // 2024-01-01 is day 19723, so adding the maximum would overflow; the limit has to be tested
    // without forming the sum.
    EXPECT_FALSE(ymd(2024, 1, 1).plus_days(std::numeric_limits<std::int64_t>::max()));
    EXPECT_FALSE(ymd(2024, 1, 1).plus_days(std::numeric_limits<std::int64_t>::min()));
}

TEST(Calendar, Weekday) {
    EXPECT_EQ(ymd(1970, 1, 1).weekday(), Weekday::thursday);
    EXPECT_EQ(ymd(2024, 6, 29).weekday(), Weekday::saturday);
    EXPECT_EQ(ymd(2024, 6, 30).weekday(), Weekday::sunday);
    EXPECT_EQ(ymd(2024, 7, 1).weekday(), Weekday::monday);
    EXPECT_EQ(ymd(1900, 1, 1).weekday(), Weekday::monday);
    // Day -719528 leaves remainder -5 when divided by 7 in C++, which must be brought up to 2:
    // Thursday plus two is Saturday. Days before 1970 break if that step is lost.
    EXPECT_EQ(ymd(0, 1, 1).weekday(), Weekday::saturday);
}

TEST(Calendar, OrderIsChronological) {
    // The earlier date has the larger month and day, so the year must be compared first.
    EXPECT_LT(ymd(2023, 12, 31), ymd(2024, 1, 1));
    EXPECT_LT(ymd(2024, 1, 31), ymd(2024, 2, 1));
    EXPECT_EQ(ymd(2024, 1, 31), ymd(2024, 1, 31));
}

TEST(Calendar, FormatIsoDatePadsEveryField) {
    EXPECT_EQ(format_iso_date(ymd(2024, 3, 5)), "2024-03-05");
    EXPECT_EQ(format_iso_date(ymd(0, 1, 1)), "0000-01-01");
    EXPECT_EQ(format_iso_date(ymd(24, 12, 31)), "0024-12-31");
    EXPECT_EQ(format_iso_date(ymd(9999, 12, 31)), "9999-12-31");
}

struct IsoCase {
    const char* text;
    bool strict;   // parse_iso_date reads it
    bool relaxed;  // parse_iso_date_relaxed reads it
    // Read only when one of the flags is set; refused rows carry zeros as filler.
    int y, m, d;
};

class IsoDateParsing : public ::testing::TestWithParam<IsoCase> {};

TEST_P(IsoDateParsing, ReadsOnlyItsForm) {
    const IsoCase& c = GetParam();
    const auto strict = parse_iso_date(c.text);
    const auto relaxed = parse_iso_date_relaxed(c.text);
    EXPECT_EQ(strict.has_value(), c.strict);
    EXPECT_EQ(relaxed.has_value(), c.relaxed);
    // Both sides stay wrapped, so a text that wrongly failed to parse shows as a mismatch instead
    // of throwing.
    if (c.strict) {
        EXPECT_EQ(strict, Date::from_ymd(c.y, c.m, c.d));
    }
    if (c.relaxed) {
        EXPECT_EQ(relaxed, Date::from_ymd(c.y, c.m, c.d));
    }
}

// The relaxed reader takes short fields, a plus sign and blanks before a field, but still refuses
// trailing text, a three-digit month and days that do not exist. "24-03-15" means year 24, with no
// century added. The U+3000 literal is split in two because a hex escape would otherwise swallow
// the digits "03" after it.
INSTANTIATE_TEST_SUITE_P(
    Calendar, IsoDateParsing,
    ::testing::Values(
        IsoCase{"2024-03-15", true, true, 2024, 3, 15}, IsoCase{"2024-02-29", true, true, 2024, 2, 29},
        IsoCase{"0000-01-01", true, true, 0, 1, 1}, IsoCase{"9999-12-31", true, true, 9999, 12, 31},
        IsoCase{"2024-3-5", false, true, 2024, 3, 5}, IsoCase{"24-03-15", false, true, 24, 3, 15},
        IsoCase{"+2024-03-15", false, true, 2024, 3, 15}, IsoCase{"2024- 3- 5", false, true, 2024, 3, 5},
        IsoCase{"2024-\xE3\x80\x80"
                "03-15",
                false, true, 2024, 3, 15},  // U+3000 before the month
        IsoCase{" 2024-03-15", false, true, 2024, 3, 15}, IsoCase{"2024-02-30", false, false, 0, 0, 0},
        IsoCase{"2023-02-29", false, false, 0, 0, 0}, IsoCase{"2024-13-01", false, false, 0, 0, 0},
        IsoCase{"2024-00-10", false, false, 0, 0, 0}, IsoCase{"2024-01-00", false, false, 0, 0, 0},
        IsoCase{"2024-03-15 ", false, false, 0, 0, 0}, IsoCase{"2024-03-15 00:00:00", false, false, 0, 0, 0},
        IsoCase{"2024-03-15T10:00:00", false, false, 0, 0, 0}, IsoCase{"12024-03-15", false, false, 0, 0, 0},
        IsoCase{"+12024-03-15", false, false, 0, 0, 0}, IsoCase{"-0001-12-31", false, false, 0, 0, 0},
        IsoCase{"+99999999999999999999999-01-01", false, false, 0, 0, 0}, IsoCase{"2024-003-15", false, false, 0, 0, 0},
        IsoCase{"2024/03/15", false, false, 0, 0, 0}, IsoCase{"2024-03-", false, false, 0, 0, 0},
        IsoCase{"2024-03", false, false, 0, 0, 0}, IsoCase{"-03-15", false, false, 0, 0, 0},
        IsoCase{"", false, false, 0, 0, 0}, IsoCase{"2024-0a-15", false, false, 0, 0, 0}),
    [](const ::testing::TestParamInfo<IsoCase>& info) {
        // GoogleTest wants unique names without punctuation, and some texts differ only by a
        // blank, so the index goes along with the text.
        return quarrow::testing::case_name(info.index, info.param.text);
    });

struct SerialCase {
    double serial;
    // Selects the day that serial 0 stands for: 1904-01-01 when set, 1899-12-31 otherwise.
    bool date1904;
    int y, m, d;
};

class SerialDates : public ::testing::TestWithParam<SerialCase> {};

TEST_P(SerialDates, GiveTheCalendarDay) {
    const SerialCase& c = GetParam();
    EXPECT_EQ(date_from_serial(c.serial, c.date1904), Date::from_ymd(c.y, c.m, c.d)) << c.serial;
}

// 1900 had no 29 February, so serials 59 and 60 both give the 28th and later ones count from one
// day earlier. Negative serials round down: -1.5 lands on the day of -2. As for rounding,
// 45291.9999999999 is about 0.009 ms short of midnight and moves on, while 45291.99999 is 864 ms
// short and stays.
INSTANTIATE_TEST_SUITE_P(
    Calendar, SerialDates,
    ::testing::Values(SerialCase{45291, false, 2023, 12, 31}, SerialCase{45291.75, false, 2023, 12, 31},
                      SerialCase{1, false, 1900, 1, 1}, SerialCase{59, false, 1900, 2, 28},
                      SerialCase{60, false, 1900, 2, 28}, SerialCase{61, false, 1900, 3, 1},
                      SerialCase{0, true, 1904, 1, 1}, SerialCase{0, false, 1899, 12, 31},
                      SerialCase{-1, false, 1899, 12, 30}, SerialCase{-1.5, false, 1899, 12, 29},
                      // The fraction rounds to the millisecond, so a hair before midnight is the next day.
                      SerialCase{45291.9999999999, false, 2024, 1, 1}, SerialCase{45291.99999, false, 2023, 12, 31},
                      SerialCase{2958465, false, 9999, 12, 31}, SerialCase{2958465.999, false, 9999, 12, 31}),
    [](const ::testing::TestParamInfo<SerialCase>& info) {
        std::string serial = shortest_positional(info.param.serial);
        if (serial.starts_with('-')) serial.replace(0, 1, "minus ");
        // Serial 0 appears under both date systems, so the suffix tells the two rows apart.
        return quarrow::testing::case_name(info.index, serial + (info.param.date1904 ? " 1904" : ""));
    });

TEST(Calendar, SerialsWithoutADate) {
    EXPECT_FALSE(date_from_serial(2958466, false));
    EXPECT_EQ(date_from_serial(-693960, false), Date::from_ymd(0, 1, 1));
    // Half a day below the first valid serial already belongs to the day before year 0, so cutting
    // the fraction towards zero would wrongly accept it.
    EXPECT_FALSE(date_from_serial(-693960.5, false));
    EXPECT_FALSE(date_from_serial(-693961, false));
    // NaN compares false with everything, so a check that only looks for values beyond the limits
    // would let it through to the integer conversion.
    EXPECT_FALSE(date_from_serial(std::nan(""), false));
    EXPECT_FALSE(date_from_serial(std::numeric_limits<double>::infinity(), false));
    EXPECT_FALSE(date_from_serial(-std::numeric_limits<double>::infinity(), true));
    EXPECT_FALSE(date_from_serial(std::numeric_limits<double>::max(), false));
    EXPECT_FALSE(date_from_serial(-std::numeric_limits<double>::max(), false));
    // This fits a 64-bit integer as days but not as milliseconds, about 8.6e22, so the range
    // matters before scaling too.
    EXPECT_FALSE(date_from_serial(1e15, true));
}

}  // namespace
}  // namespace quarrow::platform
