#pragma once
// Small debit/credit ledgers whose figures are not plain magnitudes on one side: credits held
// negative under a format that shows them unsigned, a reversal printed negative under its own
// column, a row with both a debit and a credit. Each with or without a running balance that
// proves how they read, and one whose balance disagrees.

#include <string>
#include <vector>

#include "support/worksheet_builder.h"

namespace quarrow::testing::signed_figures_workbooks {

// hidden_credits: a credit held negative, shown unsigned by its format; reversal: a debit column's
// figure shown negative; minus_credits: a credit column's figure shown negative; both_sides: a
// debit and a credit on one row.
enum class Figures : std::uint8_t { hidden_credits, reversal, minus_credits, both_sides };
// proves: a running balance that moves by the figures as each case reads them; none: no balance;
// disagrees: a balance that moves the other way on the third line; totals: no balance, but a total
// of each side below the lines.
enum class Balance : std::uint8_t { proves, none, disagrees, totals };

// Account 1000, five lines in March 2024; the third holds the figures of `figures`. The plain
// lines, debits and a credit, run the balance the ordinary way (debits raise it), so its direction
// is known.
inline import::LoadedWorksheet ledger(Figures figures, Balance balance) {
    WorksheetBuilder b;
    std::vector<CellSpec> header = {T("Date"), T("Account"), T("Description"), T("Debit"), T("Credit")};
    const bool running = balance == Balance::proves || balance == Balance::disagrees;
    if (running) header.push_back(T("Balance"));
    b.row(1, header);
    const auto line = [&](std::uint32_t n, std::string day, std::string text, CellSpec debit, CellSpec credit,
                          std::string shown) {
        std::vector<CellSpec> cells = {T("2024-03-" + day), T("1000"), T(std::move(text)), std::move(debit),
                                       std::move(credit)};
        if (running) cells.push_back(N(std::move(shown)));
        b.row(n, cells);
    };
    line(2, "04", "Receipt", N("57000"), Empty(), "57000");
    line(3, "05", "Receipt", N("40.48"), Empty(), "57040.48");
    // The third line moves the balance down by 106.25, or, disagreeing, up by as much.
    const bool up = balance == Balance::disagrees;
    switch (figures) {
        case Figures::hidden_credits:
            line(4, "06", "Payment", Empty(), Unsigned("-106.25"), up ? "57146.73" : "56934.23");
            break;
        case Figures::reversal:
            line(4, "06", "Receipt reversed", N("-106.25"), Empty(), up ? "57146.73" : "56934.23");
            break;
        case Figures::minus_credits:
            line(4, "06", "Payment", Empty(), N("-106.25"), up ? "57146.73" : "56934.23");
            break;
        case Figures::both_sides:
            line(4, "06", "Fee and refund", N("18.75"), N("125"), up ? "57146.73" : "56934.23");
            break;
    }
    line(5, "07", "Receipt", N("65.77"), Empty(), up ? "57212.5" : "57000");
    line(6, "08", "Payment", Empty(), N("100"), up ? "57112.5" : "56900");
    // The totals of the third line's usual reading: a credit of 106.25, or a debit of 18.75 and a
    // credit of 125.
    if (balance == Balance::totals) {
        const bool two = figures == Figures::both_sides;
        b.row(7, {Empty(), Empty(), T("Total 1000"), N(two ? "57125" : "57106.25"), N(two ? "225" : "206.25")});
    }
    return b.build();
}

}  // namespace quarrow::testing::signed_figures_workbooks
