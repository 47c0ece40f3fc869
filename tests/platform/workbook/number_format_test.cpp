/*
 * Checks the two questions asked of a number format: whether it shows a date or time, by built-in
 * id or by code, and whether its negative section drops the sign.
 */
#include "platform/workbook/number_format.h"

#include <gtest/gtest.h>

namespace quarrow::platform {
namespace {

TEST(NumberFormat, BuiltInIds) {
    // Going on to 199 also proves that nothing above 58 counts as a date.
    for (std::uint32_t id = 0; id < 200; ++id) {
        const bool expected =
            (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
        EXPECT_EQ(is_date_time_format_id(id), expected) << id;
    }
}

// Date letters count only where they are live: not in quotes, not after a backslash, underscore or
// asterisk, and not in a colour or currency bracket. [h] does count, as elapsed time.
TEST(NumberFormat, CustomCodes) {
    const struct {
        const char* code;
        bool date;
    } cases[] = {
        {"dd/mm/yyyy", true},
        {"yyyy-mm-dd hh:mm:ss", true},
        {"[$-409]d-mmm-yy;@", true},
        {"h:mm AM/PM", true},
        {"[h]:mm", true},
        {"[mm]:ss", true},
        {"[ss].00", true},
        {"[Red][h]", true},
        {"DD/MM/YYYY", true},
        {"General", false},
        {"general", false},
        {"0.00E+00", false},
        {"##0.0E-0", false},
        {"#,##0.00;[Red]-#,##0.00", false},
        {"[$R-1C09] #,##0.00", false},
        {"[>=100]0;0.00", false},
        {"0.00 \"days\"", false},
        {"0\\d", false},
        {"0_m", false},
        {"0*s", false},
        {"\"yyyy\" 0", false},
        {"[Blue]0", false},
        {"@", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_date_time_format_code(c.code), c.date) << c.code;
}

// Only a negative section that shows no minus and no bracket hides a negative number's sign.
TEST(NumberFormat, NegativeSectionsThatHideTheSign) {
    // A code without a second section hides nothing. Neither does a date format with two sections,
    // and a semicolon inside quotes, as in the last case, does not begin a section.
    const struct {
        const char* code;
        bool hides;
    } cases[] = {
        {"#,##0.00;#,##0.00", true},
        {"0.00;[Red]0.00", true},
        {"#,##0.00;#,##0.00;0.00", true},
        {"#,##0.00;[Red]-#,##0.00", false},
        {"#,##0.00;(#,##0.00)", false},
        {"_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_)", false},
        {"#,##0.00;\"-\"#,##0.00", false},
        {"#,##0.00;\\-#,##0.00", false},
        {"#,##0.00", false},
        {"General", false},
        {"dd/mm/yyyy;dd/mm/yyyy", false},
        {"builtin:38", false},
        {"\"a;b\"0.00", false},
    };
    for (const auto& c : cases) EXPECT_EQ(hides_negative_sign(c.code), c.hides) << c.code;
}

}  // namespace
}  // namespace quarrow::platform
