#include "import/labels.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <span>
#include <utility>
#include <vector>

namespace quarrow::import {

std::string normalise_label(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (is_ascii_alnum(c)) out.push_back(platform::ascii_lower(c));
    }
    return out;
}

namespace {

// How a label word must stand in a label for the label to be a total or a balance:
//   whole   the label is exactly the word ("Total", but not "Total sales");
//   prefix  the label begins with the word ("Opening balance 1 March");
//   word    the label begins with the word and the word ends there, so "Saldo inicial 2024" is a
//           balance and "Saldo inicializado" is not;
//   marked  the label is exactly the word and is written with a '/' ("B/F"): a reference "BF" or
//           a code "CF" is no balance.
enum class Stand : std::uint8_t { whole, prefix, word, marked };

struct LabelWord {
    std::string_view text;  // as normalise_label makes it: an accented letter is dropped
    Stand stand;
};

// Totals and the balances that systems print as a line of the ledger, in the languages of the
// ledgers read. "Beginning Balance" is whole only: a posting whose narrative merely begins with
// those words stays a posting. A word that could begin a posting's narrative ("Balance
// adjustment", "Vortrag" for a talk) is not here.
constexpr auto kLabelWords = [] {
    std::array<LabelWord, 126> w{{
        {"total", Stand::whole},
        {"subtotal", Stand::whole},
        {"grandtotal", Stand::whole},
        {"endofreport", Stand::whole},
        {"reportfooter", Stand::whole},
        {"totaal", Stand::whole},
        {"groottotaal", Stand::whole},
        {"beginningbalance", Stand::whole},
        {"openingbalance", Stand::prefix},
        {"closingbalance", Stand::prefix},
        {"balancebroughtforward", Stand::prefix},
        {"balancecarriedforward", Stand::prefix},
        {"openingsaldo", Stand::prefix},
        {"sluitingsaldo", Stand::prefix},
        {"netchangeandendingbalance", Stand::prefix},
        // English, with the abbreviations of brought and carried forward or down.
        {"bf", Stand::marked},
        {"bfwd", Stand::marked},
        {"cf", Stand::marked},
        {"cfwd", Stand::marked},
        {"balancebf", Stand::word},
        {"balancebfwd", Stand::word},
        {"balancecf", Stand::word},
        {"balancecfwd", Stand::word},
        {"balancebd", Stand::word},
        {"balancecd", Stand::word},
        {"balbf", Stand::word},
        {"balbfwd", Stand::word},
        {"balcf", Stand::word},
        {"balcfwd", Stand::word},
        {"balbd", Stand::word},
        {"balcd", Stand::word},
        {"balancebroughtdown", Stand::word},
        {"balancecarrieddown", Stand::word},
        {"balanceforward", Stand::word},
        {"balancefwd", Stand::word},
        {"broughtforward", Stand::word},
        {"carriedforward", Stand::word},
        {"previousbalance", Stand::word},
        {"priorbalance", Stand::word},
        {"startingbalance", Stand::word},
        {"endingbalance", Stand::word},
        {"openingbal", Stand::word},
        {"closingbal", Stand::word},
        // German.
        {"saldovortrag", Stand::word},
        {"anfangssaldo", Stand::word},
        {"anfangsbestand", Stand::whole},  // also the first words of stock accounts' names
        {"endsaldo", Stand::word},
        {"endbestand", Stand::whole},
        {"schlusssaldo", Stand::word},
        {"erffnungssaldo", Stand::word},
        {"eroeffnungssaldo", Stand::word},
        // French.
        {"reportnouveau", Stand::word},
        {"reportanouveau", Stand::word},
        {"soldeinitial", Stand::word},
        {"soldedouverture", Stand::word},
        {"soldedeclture", Stand::word},
        {"soldedecloture", Stand::word},
        {"soldefinal", Stand::word},
        {"soldereport", Stand::prefix},  // reporté, à reporter
        {"soldeareporter", Stand::word},
        {"soldeprcdent", Stand::word},
        {"soldeprecedent", Stand::word},
        {"soldeantrieur", Stand::word},
        {"soldeanterieur", Stand::word},
        // Spanish, Italian and Portuguese.
        {"saldoanterior", Stand::word},
        {"saldoinicial", Stand::word},
        {"saldofinal", Stand::word},
        {"saldodeapertura", Stand::word},
        {"saldoiniziale", Stand::word},
        {"saldoprecedente", Stand::word},
        {"saldofinale", Stand::word},
        {"saldodiapertura", Stand::word},
        {"saldodeabertura", Stand::word},
        {"saldotransportado", Stand::word},
        // Norwegian, Swedish, Danish and Czech ("Inngående saldo", "Saldo primo", "Počáteční zůstatek").
        {"inngendesaldo", Stand::word},
        {"inngendebalanse", Stand::word},
        {"utgendesaldo", Stand::word},
        {"ingendesaldo", Stand::word},
        {"ingendebalans", Stand::word},
        {"utgendebalans", Stand::word},
        {"saldoprimo", Stand::word},
        {"saldoultimo", Stand::word},
        {"primosaldo", Stand::word},
        {"potenzstatek", Stand::word},
        {"konenzstatek", Stand::word},
        // Portuguese, again.
        {"saldotransitado", Stand::word},
        // Polish.
        {"bilansotwarcia", Stand::word},
        {"bilanszamknicia", Stand::word},
        {"bilanszamkniecia", Stand::word},
        {"saldootwarcia", Stand::word},
        {"saldopocztkowe", Stand::word},
        {"saldopoczatkowe", Stand::word},
        {"saldokocowe", Stand::word},
        {"saldokoncowe", Stand::word},
        // Romanian ("Sold inițial", "Rulaj lunar"), written with or without its accents.
        {"soldinitial", Stand::word},
        {"soldiniial", Stand::word},
        {"soldfinal", Stand::word},
        {"soldprecedent", Stand::word},
        {"rulajlunar", Stand::word},
        {"rulajcumulat", Stand::word},
        {"totalrulaj", Stand::word},
        {"totalgeneral", Stand::word},
        // Finnish ("Alkusaldo", "Yhteensä").
        {"alkusaldo", Stand::word},
        {"loppusaldo", Stand::word},
        {"yhteens", Stand::whole},
        {"yhteensa", Stand::whole},
        // Hungarian ("Nyitó egyenleg", "Záró egyenleg", "Összesen").
        {"nyitegyenleg", Stand::word},
        {"nyitoegyenleg", Stand::word},
        {"zregyenleg", Stand::word},
        {"zaroegyenleg", Stand::word},
        {"sszesen", Stand::whole},
        {"osszesen", Stand::whole},
        // Dutch and Afrikaans.
        {"beginsaldo", Stand::word},
        {"eindsaldo", Stand::word},
        {"openingsbalans", Stand::word},
        {"beginbalans", Stand::word},
        {"openingssaldo", Stand::word},
        {"saldovorigeperiode", Stand::word},
        {"vorigsaldo", Stand::word},
        {"vorigesaldo", Stand::word},
        {"slotsaldo", Stand::word},
        {"saldooorgebring", Stand::word},
        {"oorgebring", Stand::word},
        {"saldooorgedra", Stand::word},
        {"oorgedra", Stand::word},
        {"saldoafgebring", Stand::word},
    }};
    std::sort(w.begin(), w.end(), [](const LabelWord& a, const LabelWord& b) { return a.text < b.text; });
    return w;
}();

constexpr bool label_words_distinct() {
    for (std::size_t i = 1; i < kLabelWords.size(); ++i) {
        if (kLabelWords[i - 1].text == kLabelWords[i].text) return false;
    }
    return true;
}
static_assert(label_words_distinct(), "a label word is listed once");

constexpr std::size_t kLongestWord = [] {
    std::size_t n = 0;
    for (const LabelWord& w : kLabelWords) n = std::max(n, w.text.size());
    return n;
}();

bool is_ascii_letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The words of a text: runs of ASCII letters and digits and of any non-ASCII bytes, lower-cased.
std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        if (is_ascii_alnum(c) || static_cast<unsigned char>(c) >= 0x80) {
            word.push_back(platform::ascii_lower(c));
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

bool all_digits(std::string_view word) noexcept {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_month_name(std::string_view word) noexcept {
    static constexpr std::string_view kMonths[] = {"jan",  "january", "feb",    "february", "mar",  "march",
                                                   "apr",  "april",   "may",    "jun",      "june", "jul",
                                                   "july", "aug",     "august", "sep",      "sept", "september",
                                                   "oct",  "october", "nov",    "november", "dec",  "december"};
    return std::find(std::begin(kMonths), std::end(kMonths), word) != std::end(kMonths);
}

// "Balance at 1 March 2024", "Balance as at 31/03/2024", "Saldo al 01.03.2024", "Solde au
// 1/3/2024": a balance word, the words that say "at", and then a date and nothing else. "Balance
// at bank" is an account's name, and "Balance at 3 branches" no date.
bool is_dated_balance_label(std::string_view text) {
    static constexpr std::string_view kBalance[] = {"balance", "bal", "saldo", "solde"};
    static constexpr std::string_view kAt[] = {"at", "as", "of", "on", "al", "a",   "per",         "zum",
                                               "am", "au", "em", "op", "na", "del", "dzie\xC5\x84"};
    const std::vector<std::string> words = words_of(text);
    if (words.empty() || std::find(std::begin(kBalance), std::end(kBalance), words[0]) == std::end(kBalance))
        return false;
    std::size_t i = 1;
    while (i < words.size() && i <= 3 && std::find(std::begin(kAt), std::end(kAt), words[i]) != std::end(kAt)) ++i;
    if (i == 1 || words.size() - i < 2) return false;
    bool digits = false;
    for (; i < words.size(); ++i) {
        if (all_digits(words[i]) && words[i].size() <= 4) {
            digits = true;
        } else if (!is_month_name(words[i])) {
            return false;
        }
    }
    return digits;
}

// An account's code as a heading or total line prints it: digits, or digits joined by '.', '-'
// or '/' ("411000", "1000/000", "60.01.02").
bool is_code_text(std::string_view text) noexcept {
    if (text.empty() || !(text.front() >= '0' && text.front() <= '9') || !(text.back() >= '0' && text.back() <= '9'))
        return false;
    char previous = '0';
    for (const char c : text) {
        const bool digit = c >= '0' && c <= '9';
        if (!digit && (c != '.' && c != '-' && c != '/')) return false;
        if (!digit && !(previous >= '0' && previous <= '9')) return false;
        previous = c;
    }
    return true;
}

// The text up to the next white space, and the rest after it.
std::pair<std::string_view, std::string_view> next_word(std::string_view text) noexcept {
    text = platform::trim_white_space(text);
    std::size_t end = 0;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\n' && text[end] != '\r') ++end;
    return {text.substr(0, end), platform::trim_white_space(text.substr(end))};
}

}  // namespace

bool is_total_or_balance_label(std::string_view text) noexcept {
    // Nearly every cell of a ledger is ruled out by its first letter: a number, a date, a word
    // that begins no label.
    std::size_t pos = 0;
    while (pos < text.size() && !is_ascii_alnum(text[pos])) ++pos;
    if (pos == text.size()) return false;
    const char first = platform::ascii_lower(text[pos]);
    const auto begin = std::lower_bound(kLabelWords.begin(), kLabelWords.end(), first,
                                        [](const LabelWord& w, char c) { return w.text[0] < c; });
    if (begin == kLabelWords.end() || begin->text[0] != first) return false;

    // The label's first letters, and where in the text each one ends; `n` counts the label's
    // letters up to one more than the longest word.
    char label[kLongestWord + 1];
    std::size_t after[kLongestWord + 1];
    std::size_t n = 0;
    for (; pos < text.size() && n <= kLongestWord; ++pos) {
        if (!is_ascii_alnum(text[pos])) continue;
        label[n] = platform::ascii_lower(text[pos]);
        after[n++] = pos + 1;
    }
    const std::string_view made(label, n);
    const bool marked = text.find('/') != std::string_view::npos;
    for (auto it = begin; it != kLabelWords.end() && it->text[0] == first; ++it) {
        const std::string_view word = it->text;
        if (!made.starts_with(word)) continue;
        switch (it->stand) {
            case Stand::whole:
                if (n == word.size()) return true;
                break;
            case Stand::marked:
                if (n == word.size() && marked) return true;
                break;
            case Stand::prefix:
                return true;
            case Stand::word: {
                // The word ends where the text's next character is no letter: a digit, a mark,
                // white space or the end.
                const std::size_t next = after[word.size() - 1];
                if (next == text.size() ||
                    (!is_ascii_letter(text[next]) && static_cast<unsigned char>(text[next]) < 0x80))
                    return true;
                break;
            }
        }
    }
    try {
        return (first == 'b' || first == 's') && is_dated_balance_label(text);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool is_account_total_label(std::string_view text) noexcept {
    // The words that say "total" as a line's label, and the words that say the total is an
    // account's: a total word alone is the other rule's, and "Total sales" may be a narrative.
    static constexpr std::string_view kTotal[] = {"total", "totaal", "totale", "summe", "suma", "razem", "subtotal"};
    static constexpr std::string_view kOf[] = {"for",    "of",       "account", "compte", "du",   "konto", "konta",
                                               "cuenta", "rekening", "conto",   "van",    "cont", "tili"};
    const auto is_one_of = [](std::string_view word, std::span<const std::string_view> list) {
        return std::any_of(list.begin(), list.end(), [&](std::string_view w) {
            return w.size() == word.size() && std::equal(w.begin(), w.end(), word.begin(),
                                                         [](char a, char b) { return a == platform::ascii_lower(b); });
        });
    };
    auto [first, rest] = next_word(text);
    if (first.ends_with(':')) first.remove_suffix(1);
    if (!is_one_of(first, kTotal) || rest.empty()) return false;
    // "Total 411000", "Total 411000 Clients", "Total: 411000".
    const auto [second, after] = next_word(rest);
    if (is_code_text(second)) return true;
    // "Total for Sales", "Total compte 411000", "Summe Konto 8400": the account's name or code follows.
    return is_one_of(second, kOf) && !after.empty();
}

std::set<std::string, std::less<>> normalise_indicator_set(const std::set<std::string>& indicators) {
    std::set<std::string, std::less<>> out;
    for (const std::string& value : indicators) {
        const std::string_view t = platform::trim_white_space(value);
        if (!t.empty()) out.insert(platform::to_lower_ascii(t));
    }
    return out;
}

}  // namespace quarrow::import
