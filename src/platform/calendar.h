#pragma once
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarrow::platform {

// Proleptic Gregorian calendar. A `Date` always holds a real calendar day of the years 0000 to 9999:
// those are the dates that have a "%Y-%m-%d" text, so a date outside them cannot be made at all.

inline constexpr std::int32_t MIN_YEAR = 0;
inline constexpr std::int32_t MAX_YEAR = 9999;

bool is_leap_year(std::int64_t year) noexcept;

// Days of the month in that year; 0 for a month outside 1..12.
unsigned days_in_month(std::int64_t year, unsigned month) noexcept;

// Day number (days since 1970-01-01, negative before it) of a year, month and day. Any 32-bit year
// gives an exact result without overflow; month must be 1..12 and day 1..31 for the result to mean
// anything (other values give some number, never undefined behaviour).
std::int64_t days_from_civil(std::int32_t year, unsigned month, unsigned day) noexcept;

// Year, month and day of any 64-bit day number, without overflow.
struct CivilDate {
    std::int64_t year = 1970;
    unsigned month = 1;
    unsigned day = 1;
    friend bool operator==(const CivilDate&, const CivilDate&) = default;
};
CivilDate civil_from_days(std::int64_t day_number) noexcept;

// ISO 8601 day of the week.
enum class Weekday : std::uint8_t { monday, tuesday, wednesday, thursday, friday, saturday, sunday };

class Date {
public:
    // 1970-01-01.
    constexpr Date() noexcept = default;

    // None unless year, month and day name a real day of the years 0000 to 9999.
    static std::optional<Date> from_ymd(std::int64_t year, std::int64_t month, std::int64_t day) noexcept;
    // None when the day lies outside the years 0000 to 9999.
    static std::optional<Date> from_day_number(std::int64_t day_number) noexcept;

    constexpr std::int32_t year() const noexcept { return year_; }
    constexpr unsigned month() const noexcept { return month_; }
    constexpr unsigned day() const noexcept { return day_; }

    std::int64_t day_number() const noexcept;
    Weekday weekday() const noexcept;
    // None when the result leaves the years 0000 to 9999 (any 64-bit count is safe).
    std::optional<Date> plus_days(std::int64_t days) const noexcept;

    friend constexpr auto operator<=>(const Date&, const Date&) = default;

private:
    constexpr Date(std::int32_t year, std::uint8_t month, std::uint8_t day) noexcept
        : year_(year), month_(month), day_(day) {}
    std::int32_t year_ = 1970;
    std::uint8_t month_ = 1;
    std::uint8_t day_ = 1;
};

// Exactly "YYYY-MM-DD": ten bytes, four-digit year, two-digit month and day, a real date. Nothing
// else is accepted: no sign, no one-digit month or day, no white space anywhere, nothing after.
std::optional<Date> parse_iso_date(std::string_view text) noexcept;

// The looser reading of "%Y-%m-%d" that cell texts get: the year is one to four digits, or '+' or
// '-' followed by any number of digits; month and day are one or two digits; Unicode white space
// directly before the year, the month or the day is skipped; nothing may follow the day. The
// caller trims the text first where that is wanted. Every text that `parse_iso_date` reads reads
// here as the same date.
std::optional<Date> parse_iso_date_relaxed(std::string_view text) noexcept;

// "YYYY-MM-DD".
std::string format_iso_date(Date date);

// The calendar date of a workbook date-time serial (days since the spreadsheet epoch, the fraction
// being the time of day, which is dropped). In the 1904 date system 1462 days are added first;
// serials below 60 gain a day, so that 59 and 60 both give 1900-02-28 (the 1900 system counts a
// 29 February 1900 that never was). The day fraction is taken to the nearest millisecond, halves
// away from zero. None for NaN, infinities and any serial whose day falls outside 0000 to 9999.
std::optional<Date> date_from_serial(double serial, bool date1904) noexcept;

}  // namespace quarrow::platform
