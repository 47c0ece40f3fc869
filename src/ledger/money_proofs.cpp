/*
 * Tests what a sheet's amounts mean against the figures printed beside them. One group of
 * functions looks for texts that tell the decimal conventions apart or for a currency without a
 * minor unit. The others add up movements between printed figures and compare the sum with the
 * step in a running balance, or with a printed total. They report counts and example rows rather
 * than a decision. Rows are walked in order, and PrintedTotals and AccountBalanceSteps keep state
 * between calls, so their events must arrive in row order.
 */
#include "ledger/money_proofs.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "import/amount_text.h"
#include "import/row_normalisation.h"
#include "ledger/ledger_proofs.h"
#include "platform/unicode.h"

namespace quarrow::ledger {

namespace {

// Currencies whose amounts have no minor unit: an amount of one of them is never a fraction.
constexpr std::array<std::string_view, 17> kWholeCurrencies = {"BIF", "CLP", "DJF", "GNF", "ISK", "JPY",
                                                               "KMF", "KRW", "PYG", "RWF", "UGX", "UYI",
                                                               "VND", "VUV", "XAF", "XOF", "XPF"};

// Each pair is a decimal separator followed by its thousands separator: point decimals first, then
// comma decimals.
constexpr std::array<std::pair<char32_t, std::optional<char32_t>>, 2> kBothConventions = {{{U'.', U','}, {U',', U'.'}}};

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Finds a code standing as a word of its own: the bytes on either side of the three must not be
// ASCII letters. "JPY1000" and "(JPY)" match, "XJPY" does not, and lower case is not recognised.
// The leftmost match wins.
std::optional<std::string> whole_currency_in(std::string_view text) {
    for (std::size_t i = 0; i + 3 <= text.size(); ++i) {
        if (i > 0 && is_ascii_letter(text[i - 1])) continue;
        if (i + 3 < text.size() && is_ascii_letter(text[i + 3])) continue;
        const std::string_view word = text.substr(i, 3);
        if (std::find(kWholeCurrencies.begin(), kWholeCurrencies.end(), word) != kWholeCurrencies.end())
            return std::string(word);
    }
    return std::nullopt;
}

}  // namespace

// A number cell is parsed as stored, so the separators and currency tokens affect text cells only.
// A column beyond the row's end, another kind of cell, blank text and unreadable text all give
// nothing, which callers must keep apart from a zero amount.
std::optional<platform::Decimal> cell_amount(const import::WorksheetRow& row, std::uint64_t column,
                                             Separators separators, const import::CurrencyTokens& currency_tokens) {
    if (column >= row.cells.size()) return std::nullopt;
    const import::WorksheetCell& cell = row.cells[column];
    if (cell.kind == records::SourceValueKind::number) {
        const auto d = platform::Decimal::parse(cell.raw());
        if (!d) return std::nullopt;
        return *d;
    }
    if (cell.kind != records::SourceValueKind::text) return std::nullopt;
    const std::string_view text = platform::trim_white_space(cell.raw());
    if (text.empty()) return std::nullopt;
    const auto d = import::parse_amount(text, separators.first, separators.second, currency_tokens);
    if (!d) return std::nullopt;
    return *d;
}

std::optional<DifferingAmount> first_differing_amount(std::span<const import::WorksheetRow> rows,
                                                      std::uint32_t header_row, std::span<const std::uint64_t> columns,
                                                      const std::set<std::string>& currency_tokens) {
    const import::CurrencyTokens tokens(currency_tokens);
    std::optional<DifferingAmount> found;
    for_each_amount_text(rows, header_row, columns, [&](std::string_view text) {
        auto as_point = import::parse_amount(text, U'.', U',', tokens);
        auto as_comma = import::parse_amount(text, U',', U'.', tokens);
        // A currency not confirmed yet is asked of its own; how the amount reads beside it is
        // asked all the same.
        if (!as_point && !as_comma) {
            // The retry is for a text that fails under both conventions. A credit or debit mark is
            // not taken for a currency, and the token joins a copy of the set, so it counts for
            // this one text only.
            const auto token = import::amount_token_of(text, kBothConventions);
            if (!token || import::is_credit_debit_mark(*token)) return false;
            std::set<std::string> with_token = currency_tokens;
            with_token.insert(*token);
            as_point = import::parse_amount(text, U'.', U',', with_token);
            as_comma = import::parse_amount(text, U',', U'.', with_token);
        }
        // The text is useful only if both readings succeed and disagree: "1,234" is 1234 with
        // point decimals but 1.234 with comma decimals, while "500" is the same in both. Returning
        // false moves the walk to the next cell; true ends it.
        if (!as_point || !as_comma || *as_point == *as_comma) return false;
        found = DifferingAmount{std::string(text), *as_point, *as_comma};
        return true;
    });
    return found;
}

std::optional<DistinguishingCell> first_distinguishing_cell(std::span<const import::WorksheetRow> rows,
                                                            std::uint32_t header_row,
                                                            std::span<const std::uint64_t> columns,
                                                            const std::set<std::string>& currency_tokens) {
    const import::CurrencyTokens tokens(currency_tokens);
    std::optional<DistinguishingCell> found;
    for_each_amount_text(rows, header_row, columns, [&](std::string_view text) {
        const bool as_point = import::parse_amount(text, U'.', U',', tokens).has_value();
        const bool as_comma = import::parse_amount(text, U',', U'.', tokens).has_value();
        // Proof needs exactly one convention to read the text. "1.234,56" reads with comma
        // decimals only, so it settles the question; a text that reads both ways or neither way
        // says nothing.
        if (as_point == as_comma) return false;
        found = DistinguishingCell{std::string(text), as_comma};
        return true;
    });
    return found;
}

std::optional<std::string> named_whole_currency(std::span<const import::WorksheetRow> rows, std::uint32_t header_row) {
    for (const import::WorksheetRow& row : rows) {
        // Searches the header row and what stands above it. Stopping at the first later row relies
        // on the rows being in ascending row order.
        if (row.original_row_number > header_row) break;
        for (const import::WorksheetCell& cell : row.cells) {
            if (cell.kind != records::SourceValueKind::text) continue;
            if (auto code = whole_currency_in(cell.raw())) return code;
        }
    }
    return std::nullopt;
}

// Adds up row amounts until a balance is printed, then compares the sum with the change since the
// previous balance. From 100, amounts of 50 and -20 leave 30 pending: a balance of 130 counts as
// with, 70 as against and 110 as neither. The first balance only sets the starting point.
BalanceSteps balance_steps(std::span<const import::WorksheetRow> rows, std::uint32_t header_row,
                           std::uint64_t balance_column, Separators separators,
                           const import::CurrencyTokens& currency_tokens, const RowAmount& amount_of) {
    BalanceSteps steps;
    std::optional<platform::Decimal> previous;
    std::uint32_t previous_row = 0;
    platform::Decimal pending;
    bool moved = false;
    std::uint32_t pending_rows = 0;
    bool previous_carried_amount = false;
    for (const import::WorksheetRow& row : rows) {
        if (row.original_row_number <= header_row) continue;
        // The row's own amount is added before its balance is read, because a balance is taken to
        // include the posting on its own line.
        if (const auto amount = amount_of(row)) {
            if (const auto sum = pending.add(*amount)) {
                pending = *sum;
                moved = true;
                ++pending_rows;
            }
        }
        const auto balance = cell_amount(row, balance_column, separators, currency_tokens);
        if (!balance) continue;
        // Movements that cancel out are not judged: a step of zero would match the sum and its
        // negation alike, and so would show no direction.
        if (previous && moved && !pending.is_zero()) {
            const auto step = balance->subtract(*previous);
            if (step && *step == pending) {
                ++steps.with;
            } else if (step && *step == pending.negated()) {
                ++steps.against;
            } else {
                // Only the first step that fits neither way keeps its row range, from the previous
                // balance's row to this one.
                if (steps.neither++ == 0) {
                    steps.neither_from = previous_row;
                    steps.neither_to = row.original_row_number;
                }
                // Counts a failure as line by line when the stretch before it held an amount and
                // this one holds exactly one, so that a balance follows each posting.
                if (previous_carried_amount && pending_rows == 1) ++steps.neither_line_by_line;
            }
        }
        previous_row = row.original_row_number;
        previous = *balance;
        // Must be taken before the counters below are cleared, since it describes the stretch that
        // has just ended.
        previous_carried_amount = pending_rows > 0 && moved;
        pending = platform::Decimal();
        moved = false;
        pending_rows = 0;
    }
    return steps;
}

namespace {

// A figure as the sheet shows it: the magnitude where its format hides the sign.
std::string figure_shown(const import::WorksheetRow& row, std::uint64_t column) {
    if (column >= row.cells.size()) return {};
    const import::WorksheetCell& cell = row.cells[column];
    const std::string_view raw = platform::trim_white_space(cell.raw());
    // Drops the first character, which is the sign the cell's format hides.
    if (cell.sign_hidden()) return std::string(raw.substr(1));
    return std::string(raw);
}

// Credit is tested first, so a row with both sides zero is described as a debit of zero.
std::string reading_of(const platform::Decimal& debit, const platform::Decimal& credit) {
    if (credit.is_zero()) return "a debit of " + platform::canonical_decimal(debit);
    if (debit.is_zero()) return "a credit of " + platform::canonical_decimal(credit);
    return "a debit of " + platform::canonical_decimal(debit) + " and a credit of " +
           platform::canonical_decimal(credit);
}

}  // namespace

// Weighs two readings of rows with a negative figure or with both sides filled: the figures as
// shown, or their magnitudes. Plain rows first establish whether the balance moves with debits or
// against them, and each stored step is then tried under both readings. Say the balance goes from
// 100 to 80 and moves with debits, with plain rows adding 10 and the odd row -30 as shown or 30 as
// a magnitude. The first reading expects -20 and is proven; the second expects 40 and is
// disproven.
ShownFigures shown_figures(std::span<const import::WorksheetRow> rows, std::uint32_t header_row,
                           std::uint64_t debit_column, std::uint64_t credit_column,
                           std::optional<std::uint64_t> balance_column, std::optional<std::uint64_t> account_column,
                           Separators separators, const import::CurrencyTokens& currency_tokens,
                           const std::set<std::uint32_t>* postings) {
    ShownFigures found;
    // A step into a row of such figures, judged under each reading once the plain rows have said
    // the direction.
    struct Step {
        std::uint32_t row;
        platform::Decimal moved;
        platform::Decimal as_shown;
        platform::Decimal magnitudes;
        platform::Decimal from;
        platform::Decimal to;
    };
    std::vector<Step> judged;
    std::uint64_t with = 0;
    std::uint64_t against = 0;
    std::optional<platform::Decimal> previous;
    platform::Decimal plain;     // the plain rows' movement since the last balance
    platform::Decimal as_shown;  // the figures' movement under each reading
    platform::Decimal magnitudes;
    std::uint32_t figure_rows = 0;  // rows of such figures since the last balance
    std::uint32_t figure_row = 0;
    bool unread = false;
    std::string_view account;
    // Clears the movement since the last balance but not the balance itself, which a change of
    // account has to reset separately.
    const auto restart = [&] {
        plain = as_shown = magnitudes = platform::Decimal();
        figure_rows = 0;
        unread = false;
    };
    for (const import::WorksheetRow& row : rows) {
        if (row.original_row_number <= header_row) continue;
        if (account_column && *account_column < row.cells.size()) {
            const std::string_view code = platform::trim_white_space(row.cells[*account_column].raw());
            // A new account code starts afresh, so no step is measured from one account's balance
            // to another's. A blank code leaves the row with the account above it.
            if (!code.empty() && code != account) {
                previous.reset();
                restart();
            }
            if (!code.empty()) account = code;
        }
        const auto debit = cell_amount(row, debit_column, separators, currency_tokens);
        const auto credit = cell_amount(row, credit_column, separators, currency_tokens);
        const bool negative = (debit && debit->is_negative()) || (credit && credit->is_negative());
        const bool both = debit && credit && !debit->is_zero() && !credit->is_zero();
        // Without a postings set, every such row is taken as a posting.
        if ((negative || both) && postings && !postings->contains(row.original_row_number)) {
            // A row set aside (a total, a balance): its figures move no balance.
        } else if (negative || both) {
            const bool debit_hidden = debit && row.cells[debit_column].sign_hidden();
            const bool credit_hidden = credit && row.cells[credit_column].sign_hidden();
            const import::SidedFigures shown =
                import::figures_read(records::FigureSigns::as_shown, debit, debit_hidden, credit, credit_hidden);
            const import::SidedFigures magnitude =
                import::figures_read(records::FigureSigns::magnitudes, debit, debit_hidden, credit, credit_hidden);
            const bool differ = shown.debit != magnitude.debit || shown.credit != magnitude.credit;
            // The example is the first such row until one turns up where the two readings differ,
            // which then replaces it. The test must precede the increment of shown_negative below,
            // or that row would not be recognised as the first.
            if (found.rows++ == 0 || (differ && found.shown_negative == 0)) {
                found.first_row = row.original_row_number;
                found.first_debit = figure_shown(row, debit_column);
                found.first_credit = figure_shown(row, credit_column);
                found.as_shown.reads = reading_of(shown.debit, shown.credit);
                found.magnitudes.reads = reading_of(magnitude.debit, magnitude.credit);
            }
            if (differ) ++found.shown_negative;
            as_shown =
                as_shown.add(shown.debit.subtract(shown.credit).value_or(platform::Decimal())).value_or(as_shown);
            magnitudes = magnitudes.add(magnitude.debit.subtract(magnitude.credit).value_or(platform::Decimal()))
                             .value_or(magnitudes);
            ++figure_rows;
            figure_row = row.original_row_number;
        } else if (debit || credit) {
            const auto net = debit.value_or(platform::Decimal()).subtract(credit.value_or(platform::Decimal()));
            plain = plain.add(net.value_or(platform::Decimal())).value_or(plain);
        } else if (row.cells.size() > std::max(debit_column, credit_column) &&
                   (!platform::trim_white_space(row.cells[debit_column].raw()).empty() ||
                    !platform::trim_white_space(row.cells[credit_column].raw()).empty())) {
            // A debit or credit cell holds something that is not an amount, so the movement up to
            // the next balance is incomplete and that step is not judged.
            unread = true;
        }
        const auto balance =
            balance_column ? cell_amount(row, *balance_column, separators, currency_tokens) : std::nullopt;
        if (!balance) continue;
        if (previous && !unread) {
            const auto moved = balance->subtract(*previous);
            // Exactly one such row is required, so that a match or mismatch can be put down to
            // that row. Steps with two or more are left out.
            if (moved && figure_rows == 1) {
                judged.push_back({figure_row, *moved, plain.add(as_shown).value_or(plain),
                                  plain.add(magnitudes).value_or(plain), *previous, *balance});
            } else if (moved && figure_rows == 0 && !plain.is_zero()) {
                // Steps made of plain rows alone vote on the direction of the balance. Zero
                // movement was excluded above because it would vote both ways.
                if (*moved == plain) ++with;
                if (*moved == plain.negated()) ++against;
            }
        }
        previous = *balance;
        restart();
    }
    // Without plain steps to say which way the balance runs, a reversal would read alike either way.
    if (with == against) return found;
    // Compares one step with what a reading predicts, turned round when the plain rows showed the
    // balance moving against debits. Each reading keeps its first proof and its first
    // contradiction as examples and only counts the rest.
    const auto judge = [&](ShownFigures::Reading& reading, const Step& step, const platform::Decimal& movement) {
        const platform::Decimal expected = with > against ? movement : movement.negated();
        if (step.moved == expected) {
            if (reading.proven++ == 0) {
                reading.proof_row = step.row;
                reading.proof_from = platform::canonical_decimal(step.from);
                reading.proof_to = platform::canonical_decimal(step.to);
            }
        } else if (reading.disproven++ == 0) {
            reading.against_row = step.row;
            reading.against_from = platform::canonical_decimal(step.from);
            reading.against_to = platform::canonical_decimal(step.to);
        }
    };
    for (const Step& step : judged) {
        judge(found.as_shown, step, step.as_shown);
        judge(found.magnitudes, step, step.magnitudes);
    }
    return found;
}

// Ends the stretch of postings but keeps the sum of all postings and the last printed figure,
// which later totals are still compared with.
void PrintedTotals::restart() {
    stretch_ = debits_ = credits_ = platform::Decimal();
    postings_ = 0;
    stretch_unread_ = false;
    mixed_ = false;
    account_.clear();
}

void PrintedTotals::posting(std::uint32_t row, const platform::Decimal& amount, std::string_view account) {
    // The sign picks the side, and each side adds up absolute amounts. Postings of 100 and -40
    // give a stretch of 60, debits of 100 and credits of 40; a zero falls on the debit side.
    platform::Decimal& side = amount.is_negative() ? credits_ : debits_;
    const auto s = stretch_.add(amount);
    const auto a = all_.add(amount);
    const auto d = side.add(amount.abs());
    if (!s || !a || !d) {
        stretch_unread_ = true;
        return;
    }
    stretch_ = *s;
    all_ = *a;
    side = *d;
    // The first posting's row, amount and account are kept for the disagreement report; a later
    // posting under another account marks the stretch as mixed.
    if (postings_++ == 0) {
        stretch_from_ = row;
        stretch_first_ = amount;
        account_ = account;
    } else if (account != account_) {
        mixed_ = true;
    }
}

// Also forgets the last figure, so a balance printed above a heading is not carried into the
// postings below it.
void PrintedTotals::heading() {
    restart();
    last_figure_.reset();
}

void PrintedTotals::figure(std::uint32_t row, const platform::Decimal& figure, std::string_view account) {
    const bool other_account = !account.empty() && account != account_;
    // The figure is judged only if postings precede it, all of them were added and it names no
    // other account. A stretch mixing accounts counts only when the figure equals the sum of all
    // postings. Otherwise the figure is neither agreeing nor disagreeing.
    if (postings_ > 0 && !stretch_unread_ && !other_account && (!mixed_ || figure == all_)) {
        bool carried = false;
        if (last_figure_) {
            // With a last figure of 500 and postings that sum to 60, either 560 or -560 counts as
            // carried.
            const auto sum = last_figure_->add(stretch_);
            // A balance carried down is printed as it stands, or against the postings so that the
            // account is seen to balance.
            carried = sum && (figure == *sum || figure == sum->negated());
        }
        // Totals of a single side are accepted whatever their sign: after 100 and -40, a printed
        // 100 or 40 agrees just as 60 does.
        const bool one_side = figure.abs() == debits_ || figure.abs() == credits_;
        if (figure == stretch_ || figure == all_ || carried || one_side) {
            ++agreeing;
        } else {
            if (disagreeing++ == 0) {
                first_from = stretch_from_;
                first_to = row;
                first_account = account_;
                first_figure = figure.to_string();
                first_sum = stretch_.to_string();
                const auto rest = stretch_.subtract(stretch_first_);
                // Recognises a total that omits the stretch's first amount. After 1000, 50 and 20
                // the sum is 1070; a printed 70 disagrees but equals the rest, so the first amount
                // is reported as a possible opening.
                first_leaves_out_opening = postings_ > 1 && !stretch_first_.is_zero() && rest && *rest == figure;
                first_opening_amount = stretch_first_.to_string();
            }
            disagreements.push_back({row, account_, figure.to_string(), stretch_.to_string()});
        }
    }
    // Happens for unjudged figures too: each printed figure closes the stretch and becomes the
    // base for the next carried balance. The report above must come first, since restart() clears
    // the account and the sums.
    restart();
    last_figure_ = figure;
}

// Creates the account's state at first sight, so postings of different accounts may be interleaved
// without disturbing one another.
AccountBalanceSteps::Account& AccountBalanceSteps::of(std::string_view account) {
    auto it = accounts_.find(account);
    if (it == accounts_.end()) it = accounts_.emplace(std::string(account), Account{}).first;
    return it->second;
}

void AccountBalanceSteps::posting(std::string_view account, const std::optional<platform::Decimal>& amount) {
    Account& a = of(account);
    a.posted = true;
    // The default-made result holds a value, not an error, so the missing amount has to be tested
    // separately below.
    const auto sum = amount ? a.pending.add(*amount) : std::expected<platform::Decimal, platform::DecimalError>{};
    if (!amount || !sum) {
        // One amount that is missing or cannot be added spoils the step, and the account's next
        // balance will not be judged.
        a.unread = true;
        return;
    }
    a.pending = *sum;
    a.moved = true;
}

void AccountBalanceSteps::balance(std::string_view account, const platform::Decimal& balance) {
    Account& a = of(account);
    // The first balance has no predecessor and is not counted. Postings that cancel out are
    // skipped as well, as they show no direction.
    if (a.previous && a.moved && !a.unread && !a.pending.is_zero()) {
        const auto step = balance.subtract(*a.previous);
        if (step && *step == a.pending) {
            ++a.steps.with;
        } else if (step && *step == a.pending.negated()) {
            ++a.steps.against;
        } else {
            ++a.steps.neither;
        }
    }
    // The balance becomes the new starting point whether or not the step was judged, so an unread
    // amount costs one step and not the rest of the account.
    a.previous = balance;
    a.pending = platform::Decimal();
    a.moved = false;
    a.unread = false;
}

// Needs at least two steps in favour and at most one contrary step for every ten: 10 with and 1
// against passes, 9 with and 1 against does not. Steps that fit neither way are not weighed.
bool moves_with(const BalanceSteps& s) { return s.with >= 2 && s.against * 10 <= s.with; }

// Mirrors moves_with; the two cannot both hold, because each needs ten times the other's count.
bool moves_against(const BalanceSteps& s) { return s.against >= 2 && s.with * 10 <= s.against; }

}  // namespace quarrow::ledger
