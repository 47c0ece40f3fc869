/*
 * Runs shift_formula over a table of formulas, each with a distance in rows and columns and the
 * text it must become. The cases cover what moves, what merely looks like a reference, and what
 * falls off the sheet.
 */
#include "platform/workbook/formula_shift.h"

#include <gtest/gtest.h>

namespace quarrow::platform {
namespace {

// A dollar sign pins the part after it: two rows and three columns turn $A1 into $A3 and A$1 into
// D$1. Quoted text, function names and table columns stay as they are. LOG10 is a function before
// a bracket but a cell elsewhere, and XFE1 is a name because columns end at XFD.
TEST(FormulaShift, MovesRelativeReferencesOnly) {
    const struct {
        const char* formula;
        std::int64_t rows, columns;
        const char* expected;
    } cases[] = {
        {"A1+B2", 1, 0, "A2+B3"},
        {"$A1+A$1+$A$1", 2, 3, "$A3+D$1+$A$1"},
        {"SUM(A1:B2)", 1, 1, "SUM(B2:C3)"},
        {"SUM(A:A)", 0, 2, "SUM(C:C)"},
        {"SUM($A:B)", 5, 1, "SUM($A:C)"},
        {"SUM(1:1)", 3, 7, "SUM(4:4)"},
        {"SUM($1:2)", 3, 0, "SUM($1:5)"},
        {"Sheet2!A1*2", 1, 0, "Sheet2!A2*2"},
        {"'My Sheet'!B5&\"A1\"", 1, 1, "'My Sheet'!C6&\"A1\""},
        {"\"say \"\"A1\"\"\"&A1", 1, 0, "\"say \"\"A1\"\"\"&A2"},
        {"LOG10(A1)", 1, 0, "LOG10(A2)"},
        {"LOG10+A1", 1, 0, "LOG11+A2"},
        {"Sales2023+Rate", 1, 1, "Sales2023+Rate"},
        {"_xlfn.XLOOKUP(A1,B:B,C:C)", 1, 0, "_xlfn.XLOOKUP(A2,B:B,C:C)"},
        {"Table1[[#This Row],[A1]]+A1", 1, 0, "Table1[[#This Row],[A1]]+A2"},
        {"[1]Sheet1!A1", 1, 0, "[1]Sheet1!A2"},
        {"S1:S3!A1", 1, 0, "S1:S3!A2"},
        {"1.5E+10*A1", 1, 0, "1.5E+10*A2"},
        {"TRUE+A1", 0, 1, "TRUE+B1"},
        {"A1-1", -1, 0, "#REF!-1"},
        {"SUM(A1:A3)", -1, 0, "SUM(#REF!)"},
        {"Sheet2!XFD1", 0, 1, "Sheet2!#REF!"},
        {"A1048576", 1, 0, "#REF!"},
        {"#REF!+A1", 1, 0, "#REF!+A2"},
        {"a1+b2", 1, 0, "A2+B3"},
        {"XFE1+A1", 1, 0, "XFE1+A2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shift_formula(c.formula, c.rows, c.columns), c.expected) << c.formula;
    }
}

}  // namespace
}  // namespace quarrow::platform
