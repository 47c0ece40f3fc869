/*
 * Checks reading and writing of RFC 3339 timestamps and the range of instants a Timestamp may
 * hold. Tables drive three groups of cases: nanoseconds to text and back, text with an offset to
 * its UTC form, and bad text to the error it gives. Single tests cover the limits of the range,
 * leap seconds, ordering and the current time. The read cases go through the parser and then the
 * formatter, so a change to either can fail them.
 */
#include "platform/timestamp.h"

#include <gtest/gtest.h>

#include <string>

#include "support/case_names.h"

namespace quarrow::platform {
namespace {

// Takes the value without checking for an error, so the arguments must be ones from_unix accepts:
// a second within years 0000 to 9999 and, unless it is a 59th second, fewer than 1'000'000'000
// nanoseconds.
Timestamp at(std::int64_t seconds, std::uint32_t nanos = 0) { return Timestamp::from_unix(seconds, nanos).value(); }

constexpr std::int64_t T_2024_06_30_090000 = 1719738000;  // 2024-06-30T09:00:00Z

struct WriteCase {
    std::uint32_t nanos;
    const char* text;
};

class Rfc3339Writing : public ::testing::TestWithParam<WriteCase> {};

// The fraction has zero, three, six or nine digits, the fewest that lose nothing: 2'000'000 ns is
// .002, but 1'500'000 ns is no whole number of milliseconds and becomes .001500. Zeros that fill
// up a group stay, so 100'000'000 ns gives .100.
TEST_P(Rfc3339Writing, ChoosesTheShortestExactFraction) {
    const WriteCase& c = GetParam();
    const Timestamp t = at(T_2024_06_30_090000, c.nanos);
    EXPECT_EQ(format_rfc3339(t), c.text);
    EXPECT_EQ(parse_rfc3339(c.text), t);
}

INSTANTIATE_TEST_SUITE_P(Timestamp, Rfc3339Writing,
                         ::testing::Values(WriteCase{0, "2024-06-30T09:00:00Z"},
                                           WriteCase{2'000'000, "2024-06-30T09:00:00.002Z"},
                                           WriteCase{1'500'000, "2024-06-30T09:00:00.001500Z"},
                                           WriteCase{1'500, "2024-06-30T09:00:00.000001500Z"},
                                           WriteCase{1, "2024-06-30T09:00:00.000000001Z"},
                                           WriteCase{100'000'000, "2024-06-30T09:00:00.100Z"},
                                           WriteCase{999'999'999, "2024-06-30T09:00:00.999999999Z"},
                                           WriteCase{10'000, "2024-06-30T09:00:00.000010Z"}),
                         [](const ::testing::TestParamInfo<WriteCase>& info) {
                             return quarrow::testing::case_name(info.index, std::to_string(info.param.nanos) + " ns");
                         });

TEST(Timestamp, WritesUtcWithEitherDesignator) {
    EXPECT_EQ(format_rfc3339(Timestamp()), "1970-01-01T00:00:00Z");
    EXPECT_EQ(format_rfc3339(at(T_2024_06_30_090000, 2'000'000), UtcDesignator::plus_zero),
              "2024-06-30T09:00:00.002+00:00");
    // This is the first second of year 0000, and the next line takes the last of year 9999, the
    // two ends of the range.
    EXPECT_EQ(format_rfc3339(at(-62'167'219'200)), "0000-01-01T00:00:00Z");
    EXPECT_EQ(format_rfc3339(at(253'402'300'799, 999'999'999)), "9999-12-31T23:59:59.999999999Z");
    // A second before the epoch needs rounding down to day -1 with 86'399 seconds left over;
    // division towards zero would give day 0 and a negative time.
    EXPECT_EQ(format_rfc3339(at(-1)), "1969-12-31T23:59:59Z");
}

struct ReadCase {
    const char* text;
    const char* utc;
};

class Rfc3339Reading : public ::testing::TestWithParam<ReadCase> {};

// The offset is subtracted to reach UTC: 09:00 at +02:00 is 07:00Z, and 09:00 at -05:30 is 14:30Z.
// The offset as written does not show in the output, which ends in Z.
TEST_P(Rfc3339Reading, AppliesTheOffsetAndHoldsUtc) {
    const ReadCase& c = GetParam();
    const auto t = parse_rfc3339(c.text);
    ASSERT_TRUE(t) << c.text << ": " << t.error().message();
    EXPECT_EQ(format_rfc3339(*t), c.utc);
}

// Subtracting the offset can change the day, month or year: midnight on 1 March 2024 at +23:59 is
// 00:01 on 29 February, as 2024 is a leap year. Fraction digits past the ninth are dropped, and a
// lone .5 is widened to .500. The case 0000-01-01T01:00:00+01:00 lands exactly on the earliest
// instant and still passes.
INSTANTIATE_TEST_SUITE_P(Timestamp, Rfc3339Reading,
                         ::testing::Values(ReadCase{"2024-06-30T09:00:00Z", "2024-06-30T09:00:00Z"},
                                           ReadCase{"2024-06-30T09:00:00+02:00", "2024-06-30T07:00:00Z"},
                                           ReadCase{"2024-06-30T09:00:00-05:30", "2024-06-30T14:30:00Z"},
                                           ReadCase{"2024-06-30T09:00:00+00:00", "2024-06-30T09:00:00Z"},
                                           ReadCase{"2024-06-30T09:00:00-00:00", "2024-06-30T09:00:00Z"},
                                           ReadCase{"2024-06-30t09:00:00z", "2024-06-30T09:00:00Z"},
                                           ReadCase{"2024-06-30 09:00:00Z", "2024-06-30T09:00:00Z"},
                                           ReadCase{"2024-01-01T00:30:00+01:00", "2023-12-31T23:30:00Z"},
                                           ReadCase{"2024-03-01T00:00:00+23:59", "2024-02-29T00:01:00Z"},
                                           ReadCase{"2024-06-30T09:00:00.5Z", "2024-06-30T09:00:00.500Z"},
                                           ReadCase{"2024-06-30T09:00:00.1234567891234Z",
                                                    "2024-06-30T09:00:00.123456789Z"},
                                           ReadCase{"2024-06-30T09:00:00.000Z", "2024-06-30T09:00:00Z"},
                                           // Leap seconds stay second 60, in whatever minute the offset moves them to.
                                           ReadCase{"2016-12-31T23:59:60Z", "2016-12-31T23:59:60Z"},
                                           ReadCase{"2016-12-31T23:59:60.25Z", "2016-12-31T23:59:60.250Z"},
                                           ReadCase{"2017-01-01T01:29:60+01:30", "2016-12-31T23:59:60Z"},
                                           ReadCase{"0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z"},
                                           ReadCase{"0000-01-01T01:00:00+01:00", "0000-01-01T00:00:00Z"},
                                           ReadCase{"9999-12-31T23:59:59.999999999Z", "9999-12-31T23:59:59.999999999Z"},
                                           ReadCase{"9999-12-31T23:59:60Z", "9999-12-31T23:59:60Z"}),
                         [](const ::testing::TestParamInfo<ReadCase>& info) {
                             return quarrow::testing::case_name(info.index, info.param.text);
                         });

TEST(Timestamp, LeapSecondOrdersBetweenItsNeighbours) {
    const Timestamp before = parse_rfc3339("2016-12-31T23:59:59.999Z").value();
    const Timestamp leap = parse_rfc3339("2016-12-31T23:59:60.5Z").value();
    const Timestamp after = parse_rfc3339("2017-01-01T00:00:00Z").value();
    EXPECT_LT(before, leap);
    EXPECT_LT(leap, after);
    EXPECT_TRUE(leap.is_leap_second());
    EXPECT_EQ(leap.date(), Date::from_ymd(2016, 12, 31));
}

TEST(Timestamp, OrderFollowsTheInstantNotTheText) {
    // This is 07:00Z, earlier than 08:00Z although its text sorts after the other.
    const Timestamp a = parse_rfc3339("2024-06-30T09:00:00+02:00").value();
    const Timestamp b = parse_rfc3339("2024-06-30T08:00:00Z").value();
    EXPECT_LT(a, b);
    EXPECT_EQ(parse_rfc3339("2024-06-30T11:00:00+02:00").value(), parse_rfc3339("2024-06-30T09:00:00Z").value());
}

struct FailCase {
    const char* text;
    TimestampError::Kind kind;
    const char* message;
};

class Rfc3339Failures : public ::testing::TestWithParam<FailCase> {};

TEST_P(Rfc3339Failures, NameTheFirstFault) {
    const FailCase& c = GetParam();
    const auto t = parse_rfc3339(c.text);
    ASSERT_FALSE(t) << c.text;
    EXPECT_EQ(t.error().kind, c.kind) << c.text;
    EXPECT_EQ(t.error().message(), c.message) << c.text;
}

constexpr auto OUT = TimestampError::Kind::out_of_range;
constexpr auto BAD = TimestampError::Kind::invalid;
constexpr auto SHORT = TimestampError::Kind::too_short;
constexpr auto LONG = TimestampError::Kind::too_long;
constexpr const char* OUT_MSG = "input is out of range";
constexpr const char* BAD_MSG = "input contains invalid characters";
constexpr const char* SHORT_MSG = "premature end of input";
constexpr const char* LONG_MSG = "trailing input";

// The month is checked as it is read, but whether the day exists in that month is checked after
// the whole text. So 2024-13-01X fails on month 13 before reaching X, 2024-02-30X fails on X, and
// 2024-02-30T09:00:00Z! fails on the text left over. Second 61 is refused where 60 would pass as a
// leap second. In 2024-06-30T09:00Z the Z stands where a colon is due, which makes it a bad
// character and not an early end.
INSTANTIATE_TEST_SUITE_P(
    Timestamp, Rfc3339Failures,
    ::testing::Values(
        // Fields outside their ranges and days that do not exist.
        FailCase{"2024-13-01T00:00:00Z", OUT, OUT_MSG}, FailCase{"2024-00-01T00:00:00Z", OUT, OUT_MSG},
        FailCase{"2024-01-32T00:00:00Z", OUT, OUT_MSG}, FailCase{"2024-01-00T00:00:00Z", OUT, OUT_MSG},
        FailCase{"2023-02-29T00:00:00Z", OUT, OUT_MSG}, FailCase{"2024-02-30T00:00:00Z", OUT, OUT_MSG},
        FailCase{"2024-04-31T00:00:00Z", OUT, OUT_MSG}, FailCase{"2024-06-30T24:00:00Z", OUT, OUT_MSG},
        FailCase{"2024-06-30T09:60:00Z", OUT, OUT_MSG}, FailCase{"2024-06-30T09:00:61Z", OUT, OUT_MSG},
        FailCase{"2024-06-30T09:00:00+24:00", OUT, OUT_MSG}, FailCase{"2024-06-30T09:00:00+01:60", OUT, OUT_MSG},
        // Instants that leave the years 0000 to 9999 once the offset is applied.
        FailCase{"0000-01-01T00:00:00+00:01", OUT, OUT_MSG}, FailCase{"9999-12-31T23:30:00-01:00", OUT, OUT_MSG},
        // Unexpected characters.
        FailCase{"2024-06-30X09:00:00Z", BAD, BAD_MSG}, FailCase{"2024-06-30T09:00:00UTC", BAD, BAD_MSG},
        FailCase{"2024-06-30T09:00:00+0200", BAD, BAD_MSG}, FailCase{"2024-06-30T09:00:00.Z", BAD, BAD_MSG},
        FailCase{"2024-06-30T9:00:00Z", BAD, BAD_MSG}, FailCase{"2024-6-30T09:00:00Z", BAD, BAD_MSG},
        FailCase{"24-06-30T09:00:00Z", BAD, BAD_MSG}, FailCase{"+2024-06-30T09:00:00Z", BAD, BAD_MSG},
        FailCase{" 2024-06-30T09:00:00Z", BAD, BAD_MSG}, FailCase{"2024/06/30T09:00:00Z", BAD, BAD_MSG},
        FailCase{"2024-06-30T09:00Z", BAD, BAD_MSG}, FailCase{"2024-06-30T09:00:00,5Z", BAD, BAD_MSG},
        FailCase{"2024-06-30T09:00:00+2:00", BAD, BAD_MSG},
        FailCase{"2024-06-30T09:00:00\xE2\x88\x92"
                 "02:00",
                 BAD, BAD_MSG},  // U+2212 minus sign
        FailCase{"2024-06-30\xC2\xA0"
                 "09:00:00Z",
                 BAD, BAD_MSG},
        FailCase{"word", BAD, BAD_MSG},
        // Ends too early.
        FailCase{"", SHORT, SHORT_MSG}, FailCase{"2024", SHORT, SHORT_MSG}, FailCase{"2024-06-30", SHORT, SHORT_MSG},
        FailCase{"2024-06-30T", SHORT, SHORT_MSG}, FailCase{"2024-06-30T09:00:0", SHORT, SHORT_MSG},
        FailCase{"2024-06-30T09:00:00.", SHORT, SHORT_MSG}, FailCase{"2024-06-30T09:00:00+02", SHORT, SHORT_MSG},
        FailCase{"2024-06-30T09:00:00+02:0", SHORT, SHORT_MSG}, FailCase{"2024-06-30T09:00:00", SHORT, SHORT_MSG},
        // Text after the offset.
        FailCase{"2024-06-30T09:00:00Z ", LONG, LONG_MSG}, FailCase{"2024-06-30T09:00:00+02:00Z", LONG, LONG_MSG},
        FailCase{"2024-06-30T09:00:00ZZ", LONG, LONG_MSG}, FailCase{"2024-06-30T09:00:00+02:00:00", LONG, LONG_MSG},
        // A bad character is reported where it stands, before any range check of later fields.
        FailCase{"2024-13-01X", OUT, OUT_MSG}, FailCase{"2024-02-30X", BAD, BAD_MSG},
        FailCase{"2024-02-30T09:00:00Z!", LONG, LONG_MSG}),
    [](const ::testing::TestParamInfo<FailCase>& info) {
        return quarrow::testing::case_name(info.index, info.param.text);
    });

TEST(Timestamp, OtherMessages) {
    EXPECT_EQ(TimestampError{TimestampError::Kind::impossible}.message(), "no possible date and time matching input");
    EXPECT_EQ(TimestampError{TimestampError::Kind::not_enough}.message(),
              "input is not enough for unique date and time");
}

// The seconds must lie in years 0000 to 9999 whatever the nanoseconds are; 1'000'000'000 to
// 1'999'999'999 nanoseconds mark a leap second and need a 59th second of a minute.
TEST(Timestamp, FromUnixKeepsTheInvariant) {
    EXPECT_TRUE(Timestamp::from_unix(-62'167'219'200, 0));
    EXPECT_FALSE(Timestamp::from_unix(-62'167'219'201, 999'999'999));
    // The last second of the range may carry a leap second too, so the highest value held is
    // 9999-12-31T23:59:60.999999999.
    EXPECT_TRUE(Timestamp::from_unix(253'402'300'799, 1'999'999'999));
    EXPECT_FALSE(Timestamp::from_unix(253'402'300'800, 0));
    EXPECT_FALSE(Timestamp::from_unix(T_2024_06_30_090000, 1'000'000'000));  // not the 59th second
    EXPECT_TRUE(Timestamp::from_unix(T_2024_06_30_090000 + 59, 1'000'000'000));
    // In C++ -1 % 60 is -1, so finding the second of the minute must round down to reach 59.
    EXPECT_TRUE(Timestamp::from_unix(-1, 1'000'000'000));  // 1969-12-31T23:59:59 is a 59th second
    EXPECT_FALSE(Timestamp::from_unix(T_2024_06_30_090000 + 59, 2'000'000'000));
}

TEST(Timestamp, NowIsWritableAndReadsBack) {
    const Timestamp t = Timestamp::now();
    EXPECT_GT(t, parse_rfc3339("2024-01-01T00:00:00Z").value());
    // Nine fraction digits hold each nanosecond, so the round trip is exact whatever the clock's
    // precision is.
    EXPECT_EQ(parse_rfc3339(format_rfc3339(t)), t);
}

}  // namespace
}  // namespace quarrow::platform
