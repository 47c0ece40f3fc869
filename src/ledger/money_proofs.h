#pragma once
// The readings of a workbook ledger that change money (the decimal mark, a signed column's
// direction, which of two columns headed alike holds the ledger's own amounts) proven from the
// sheet's own figures: the cells that only one reading reads, the running balance the sheet
// prints, and the currency it names. Each proof makes one pass over the rows it is given.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/amount_text.h"
#include "import/workbook.h"
#include "platform/decimal.h"

namespace quarrow::ledger {

// A decimal mark and the thousands separator that goes with it.
using Separators = std::pair<char32_t, char32_t>;

// The first amount cell (text, below the header) that reads under both the point and the comma
// convention as different money ("64.152": 64.152 or 64152), with both readings.
struct DifferingAmount {
    std::string text;
    platform::Decimal as_point;
    platform::Decimal as_comma;
};
std::optional<DifferingAmount> first_differing_amount(std::span<const import::WorksheetRow> rows,
                                                      std::uint32_t header_row, std::span<const std::uint64_t> columns,
                                                      const std::set<std::string>& currency_tokens);

// The first cell of `columns` below the header that reads under one of the point and comma
// conventions only ("1.234.567" reads only with a comma decimal), with whether it is the comma.
struct DistinguishingCell {
    std::string text;
    bool comma = false;
};
std::optional<DistinguishingCell> first_distinguishing_cell(std::span<const import::WorksheetRow> rows,
                                                            std::uint32_t header_row,
                                                            std::span<const std::uint64_t> columns,
                                                            const std::set<std::string>& currency_tokens);

// A three-letter code of a currency without a minor unit ("CLP", "JPY") that the sheet names in a
// heading or a title above it, as a word of its own or in brackets; none otherwise.
std::optional<std::string> named_whole_currency(std::span<const import::WorksheetRow> rows, std::uint32_t header_row);

// How the running balance the sheet prints moves from one balance to the next against the amounts
// of the rows between: with their sum (debits raise it), against it, or neither (a restart, a
// total, a misreading). Rows without a readable amount and balance are passed over.
struct BalanceSteps {
    std::uint64_t with = 0;
    std::uint64_t against = 0;
    std::uint64_t neither = 0;
    // The rows of the first step that neither way explains: where the balance was, and where it
    // moved otherwise than the amounts between.
    std::uint32_t neither_from = 0;
    std::uint32_t neither_to = 0;
    // Steps unexplained between two rows that each carry an amount and a balance, one after the
    // other: a balance that runs line by line, not one printed only on totals.
    std::uint64_t neither_line_by_line = 0;

    std::uint64_t agreeing() const { return with + against; }
};

// The amount a row carries under a candidate reading, debits positive; none for a row without one.
using RowAmount = std::function<std::optional<platform::Decimal>(const import::WorksheetRow&)>;

BalanceSteps balance_steps(std::span<const import::WorksheetRow> rows, std::uint32_t header_row,
                           std::uint64_t balance_column, Separators separators,
                           const import::CurrencyTokens& currency_tokens, const RowAmount& amount_of);

// A cell read as an amount under `separators`: a number cell as written, a text cell by the amount
// reader; none for a blank or unreadable cell.
std::optional<platform::Decimal> cell_amount(const import::WorksheetRow& row, std::uint64_t column,
                                             Separators separators, const import::CurrencyTokens& currency_tokens);

// Separate debit and credit figures that are not one plain magnitude: a figure below zero (shown
// unsigned by its format, or shown negative), or a row with a figure on both sides, each reading
// of them (FigureSigns) judged by the running balance. Each step into such a row, from the
// balance before it over that row alone and any plain rows with it, is judged in the direction the
// plain rows' steps take; a new account in `account_column` starts the balance afresh. With
// `postings`, only the rows it holds are such rows: others (a total's two figures) move nothing.
struct ShownFigures {
    std::uint64_t rows = 0;            // rows holding such figures
    std::uint64_t shown_negative = 0;  // of which hold a figure shown negative, which the readings differ on
    std::uint32_t first_row = 0;       // the first such row (the first shown negative one, when any)
    std::string first_debit;           // its figures as the sheet shows them
    std::string first_credit;
    struct Reading {
        std::string reads;            // how that row reads: "a credit of 8583.58"
        std::uint64_t proven = 0;     // steps the balance moves by the figures so read
        std::uint64_t disproven = 0;  // steps it moves otherwise
        // The first step that proves the reading and the first that disproves it: the row and the
        // balances it moved between.
        std::uint32_t proof_row = 0;
        std::string proof_from;
        std::string proof_to;
        std::uint32_t against_row = 0;
        std::string against_from;
        std::string against_to;
    };
    Reading as_shown;
    Reading magnitudes;
};
ShownFigures shown_figures(std::span<const import::WorksheetRow> rows, std::uint32_t header_row,
                           std::uint64_t debit_column, std::uint64_t credit_column,
                           std::optional<std::uint64_t> balance_column, std::optional<std::uint64_t> account_column,
                           Separators separators, const import::CurrencyTokens& currency_tokens,
                           const std::set<std::uint32_t>* postings = nullptr);

// The figures a sheet prints on its total and balance rows, against the postings before them
// (debits positive), fed row by row in sheet order. A figure agrees where it is the sum of the
// postings since the last such row, that sum carried on from the last figure (a closing balance
// after an opening one, on either side), the sum of one side of them, or the sum of every posting
// so far (a grand total). A stretch holding a posting whose amount does not read is not judged,
// nor one whose figure sits on another account's row (its balance brought forward), nor one of
// several accounts' postings unless the figure is the grand total.
class PrintedTotals {
public:
    void posting(std::uint32_t row, const platform::Decimal& amount, std::string_view account);
    // A posting whose amount does not read.
    void unread() { stretch_unread_ = true; }
    // A new account's heading: its own stretch, with no figure carried into it.
    void heading();
    void figure(std::uint32_t row, const platform::Decimal& figure, std::string_view account);

    std::uint64_t agreeing = 0;
    std::uint64_t disagreeing = 0;
    // The first figure that disagrees: the first row of its postings, its row, and its account.
    std::uint32_t first_from = 0;
    std::uint32_t first_to = 0;
    std::string first_account;
    std::string first_figure;
    std::string first_sum;
    // Every figure that disagrees, in the order fed, each with what its postings add up to.
    struct Disagreement {
        std::uint32_t row = 0;
        std::string account;
        std::string figure;
        std::string sum;
    };
    std::vector<Disagreement> disagreements;
    // Whether that figure is the sum of its postings but the first: the total leaves out the row
    // that opens its stretch, and that row's amount.
    bool first_leaves_out_opening = false;
    std::string first_opening_amount;

private:
    void restart();

    platform::Decimal stretch_;
    platform::Decimal debits_;
    platform::Decimal credits_;
    platform::Decimal all_;
    std::optional<platform::Decimal> last_figure_;
    std::uint32_t stretch_from_ = 0;
    platform::Decimal stretch_first_;
    std::uint64_t postings_ = 0;
    bool stretch_unread_ = false;
    bool mixed_ = false;
    std::string account_;
};

// The steps of `balance_steps` taken within each account on its own, fed row by row in sheet
// order: a posting's amount (debits positive as written; none where it does not read) and any
// balance the row prints. A balance without a posting (an opening line) only sets where the
// account's balance stands.
class AccountBalanceSteps {
public:
    void posting(std::string_view account, const std::optional<platform::Decimal>& amount);
    void balance(std::string_view account, const platform::Decimal& balance);

    struct Account {
        BalanceSteps steps;
        bool posted = false;
        std::optional<platform::Decimal> previous;
        platform::Decimal pending;
        bool moved = false;
        bool unread = false;  // a posting between the last balance and the next did not read
    };
    // Every account met, by its code.
    const std::map<std::string, Account, std::less<>>& accounts() const { return accounts_; }

private:
    Account& of(std::string_view account);
    std::map<std::string, Account, std::less<>> accounts_;
};

// Whether steps prove a movement: at least two steps, and at most one in ten the other way.
bool moves_with(const BalanceSteps& s);
bool moves_against(const BalanceSteps& s);

}  // namespace quarrow::ledger
