#include "import/labels.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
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
    std::array<LabelWord, 147> w{{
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
        {"initialbalance", Stand::word},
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
        // Turkish, Indonesian, Slovak and Czech, Croatian and Estonian as written without accents.
        {"devir", Stand::word},
        {"devreden", Stand::word},
        {"toplam", Stand::whole},
        {"geneltoplam", Stand::whole},
        {"aratoplam", Stand::whole},
        {"saldoawal", Stand::word},
        {"saldoakhir", Stand::word},
        {"jumlah", Stand::whole},
        {"spolu", Stand::whole},
        {"celkem", Stand::whole},
        {"celkom", Stand::whole},
        {"ukupno", Stand::whole},
        {"sveukupno", Stand::whole},
        {"donos", Stand::word},
        {"algsaldo", Stand::word},
        {"kokku", Stand::whole},
        // Malay, Lithuanian and Slovene as written without accents.
        {"bakibawakehadapan", Stand::word},
        {"bakiawal", Stand::word},
        {"pradinislikutis", Stand::word},
        {"skupaj", Stand::whole},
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

// ---- Labels in any script ----

// The texts of labels as other scripts write them, and Latin wordings whose letters are accented,
// lower-cased; each is made into the form `fold_letters` gives. Checked only for texts that hold
// a byte outside ASCII, after the ASCII words.
struct ScriptWord {
    std::string_view text;
    Stand stand;  // whole or word
};

constexpr ScriptWord kScriptWords[] = {
    // Japanese.
    {"前期繰越", Stand::word},
    {"前月繰越", Stand::word},
    {"前年度繰越", Stand::word},
    {"前期繰越高", Stand::word},
    {"次期繰越", Stand::word},
    {"次月繰越", Stand::word},
    {"期首残高", Stand::word},
    {"期末残高", Stand::word},
    {"合計", Stand::whole},
    {"小計", Stand::whole},
    {"総合計", Stand::whole},
    {"総計", Stand::whole},
    {"月計", Stand::whole},
    {"累計", Stand::whole},
    // Korean.
    {"전기이월", Stand::word},
    {"전월이월", Stand::word},
    {"차기이월", Stand::word},
    {"차월이월", Stand::word},
    {"기초잔액", Stand::word},
    {"기말잔액", Stand::word},
    {"합계", Stand::whole},
    {"소계", Stand::whole},
    {"총계", Stand::whole},
    {"월계", Stand::whole},
    {"누계", Stand::whole},
    // Chinese, simplified and traditional.
    {"期初余额", Stand::word},
    {"期末余额", Stand::word},
    {"期初餘額", Stand::word},
    {"期末餘額", Stand::word},
    {"上年结转", Stand::word},
    {"上期结转", Stand::word},
    {"上年結轉", Stand::word},
    {"上期結轉", Stand::word},
    {"承前页", Stand::word},
    {"过次页", Stand::word},
    {"承前頁", Stand::word},
    {"過次頁", Stand::word},
    {"本期合计", Stand::whole},
    {"本月合计", Stand::whole},
    {"本年累计", Stand::whole},
    {"本期合計", Stand::whole},
    {"本月合計", Stand::whole},
    {"合计", Stand::whole},
    {"小计", Stand::whole},
    {"总计", Stand::whole},
    {"總計", Stand::whole},
    // Russian.
    {"сальдо на начало", Stand::word},
    {"сальдо на конец", Stand::word},
    {"начальное сальдо", Stand::word},
    {"конечное сальдо", Stand::word},
    {"входящее сальдо", Stand::word},
    {"исходящее сальдо", Stand::word},
    {"остаток на начало", Stand::word},
    {"остаток на конец", Stand::word},
    {"обороты за период", Stand::word},
    {"итого", Stand::whole},
    {"всего", Stand::whole},
    // Ukrainian.
    {"сальдо на початок", Stand::word},
    {"сальдо на кінець", Stand::word},
    {"залишок на початок", Stand::word},
    {"залишок на кінець", Stand::word},
    {"вхідне сальдо", Stand::word},
    {"вихідне сальдо", Stand::word},
    {"обороти за період", Stand::word},
    {"разом", Stand::whole},
    {"усього", Stand::whole},
    {"всього", Stand::whole},
    // Greek, with and without the accents capitals drop.
    {"από μεταφορά", Stand::word},
    {"απο μεταφορα", Stand::word},
    {"εκ μεταφοράς", Stand::word},
    {"εκ μεταφορας", Stand::word},
    {"σε μεταφορά", Stand::word},
    {"σε μεταφορα", Stand::word},
    {"υπόλοιπο έναρξης", Stand::word},
    {"υπολοιπο εναρξης", Stand::word},
    {"προηγούμενο υπόλοιπο", Stand::word},
    {"προηγουμενο υπολοιπο", Stand::word},
    {"σύνολο", Stand::whole},
    {"συνολο", Stand::whole},
    {"γενικό σύνολο", Stand::whole},
    {"γενικο συνολο", Stand::whole},
    // Hebrew ("סה\"כ" loses its mark).
    {"יתרת פתיחה", Stand::word},
    {"יתרת סגירה", Stand::word},
    {"יתרה קודמת", Stand::word},
    {"סה\"כ", Stand::whole},
    {"סך הכל", Stand::whole},
    // Arabic.
    {"رصيد سابق", Stand::word},
    {"رصيد افتتاحي", Stand::word},
    {"الرصيد الافتتاحي", Stand::word},
    {"رصيد أول المدة", Stand::word},
    {"رصيد اول المدة", Stand::word},
    {"رصيد آخر المدة", Stand::word},
    {"رصيد ختامي", Stand::word},
    {"الرصيد الختامي", Stand::word},
    {"رصيد مرحل", Stand::word},
    {"الرصيد المرحل", Stand::word},
    {"المجموع", Stand::whole},
    {"الإجمالي", Stand::whole},
    {"الاجمالي", Stand::whole},
    {"إجمالي", Stand::whole},
    // Thai.
    {"ยอดยกมา", Stand::word},
    {"ยอดยกไป", Stand::word},
    {"ยอดคงเหลือยกมา", Stand::word},
    {"รวม", Stand::whole},
    {"ยอดรวม", Stand::whole},
    {"รวมทั้งสิ้น", Stand::whole},
    // Vietnamese.
    {"số dư đầu kỳ", Stand::word},
    {"số dư cuối kỳ", Stand::word},
    {"số dư đầu năm", Stand::word},
    {"cộng phát sinh", Stand::word},
    {"tổng cộng", Stand::whole},
    {"cộng", Stand::whole},
    // Turkish; "DEVİR" written with the dotted capital I reads here, not among the ASCII words.
    {"devir", Stand::word},
    {"devreden", Stand::word},
    {"önceki dönemden devir", Stand::word},
    {"açılış bakiyesi", Stand::word},
    {"kapanış bakiyesi", Stand::word},
    {"nakli yekün", Stand::word},
    {"genel toplam", Stand::whole},
    // Slovak and Czech.
    {"počiatočný stav", Stand::word},
    {"začiatočný stav", Stand::word},
    {"konečný stav", Stand::word},
    {"počiatočný zostatok", Stand::word},
    {"konečný zostatok", Stand::word},
    {"počáteční stav", Stand::word},
    // Croatian, Serbian and Slovene.
    {"početno stanje", Stand::word},
    {"početni saldo", Stand::word},
    {"završno stanje", Stand::word},
    {"završni saldo", Stand::word},
    {"začetno stanje", Stand::word},
    // Estonian.
    {"lõppsaldo", Stand::word},
    // Serbian in Cyrillic.
    {"почетно стање", Stand::word},
    {"завршно стање", Stand::word},
    {"укупно", Stand::whole},
    // Bulgarian: "Общо за сметка 501" is an account's total.
    {"начално салдо", Stand::word},
    {"крайно салдо", Stand::word},
    {"общо за сметка", Stand::word},
    {"общо", Stand::whole},
    // Georgian: "სულ ანგარიში 1210" is an account's total.
    {"საწყისი ნაშთი", Stand::word},
    {"საბოლოო ნაშთი", Stand::word},
    {"სულ ანგარიში", Stand::word},
    {"სულ", Stand::whole},
    // Hindi.
    {"प्रारंभिक शेष", Stand::word},
    {"कुल", Stand::whole},
    // Bengali.
    {"প্রারম্ভিক জের", Stand::word},
    {"মোট", Stand::whole},
    // Latvian and Lithuanian.
    {"sākuma atlikums", Stand::word},
    {"kopā", Stand::whole},
    {"iš viso", Stand::whole},
    // Persian.
    {"مانده از قبل", Stand::word},
    {"جمع", Stand::whole},
    // Kazakh.
    {"бастапқы сальдо", Stand::word},
    {"барлығы", Stand::whole},
    // Armenian.
    {"սկզբնական մնացորդ", Stand::word},
    {"ընդամենը", Stand::whole},
};

// The texts that may follow a label and leave it whole: words of a date or a period, and the words
// that join them to the label ("from", "as at", "на", "за"). A word holding a digit always may.
constexpr std::string_view kDatingWords[] = {
    "jan",     "january",  "feb",     "february", "mar",    "march",    "apr",      "april",     "may",     "jun",
    "june",    "jul",      "july",    "aug",      "august", "sep",      "sept",     "september", "oct",     "october",
    "nov",     "november", "dec",     "december", "at",     "as",       "of",       "on",        "per",     "for",
    "from",    "to",       "the",     "a",        "al",     "del",      "de",       "du",        "au",      "zum",
    "am",      "vom",      "em",      "op",       "na",     "z",        "za",       "year",      "period",  "month",
    "prior",   "previous", "last",    "fy",       "ytd",    "dr",       "cr",       "periode",   "periodo", "período",
    "période", "periodu",  "obdobie", "obdobia",  "tahun",  "bulan",    "yılı",     "dönem",     "dönemi",  "на",
    "за",      "з",        "с",       "до",       "від",    "от",       "периода",  "період",    "періоду", "року",
    "года",    "г",        "р",       "месяца",   "місяця", "περιόδου", "περιοδου", "χρήσης",    "χρησης",  "kỳ",
    "năm",     "tháng"};

bool is_letter_or_digit(char32_t c) noexcept { return platform::is_alphabetic(c) || platform::is_numeric(c); }

// The letters and digits of a text, lower-cased (a final sigma as any other), each with the byte
// where the scalar that gave it ends.
void fold_letters(std::string_view text, std::u32string& letters, std::vector<std::size_t>* after) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const platform::Utf8Decoded d = platform::decode_utf8(text, pos);
        pos += d.length;
        if (!d.valid || !is_letter_or_digit(d.scalar)) continue;
        char32_t lowered[3];
        const std::size_t n = platform::lower_full_scalar(d.scalar, lowered);
        for (std::size_t i = 0; i < n; ++i) {
            if (!is_letter_or_digit(lowered[i])) continue;  // a combining dot from a capital İ
            letters.push_back(lowered[i] == U'\u03C2' ? U'\u03C3' : lowered[i]);
            if (after != nullptr) after->push_back(pos);
        }
    }
}

struct FoldedWord {
    std::u32string letters;
    Stand stand;
};

const std::vector<FoldedWord>& script_words() {
    static const std::vector<FoldedWord> words = [] {
        std::vector<FoldedWord> out;
        for (const ScriptWord& w : kScriptWords) {
            FoldedWord f{{}, w.stand};
            fold_letters(w.text, f.letters, nullptr);
            out.push_back(std::move(f));
        }
        std::sort(out.begin(), out.end(),
                  [](const FoldedWord& a, const FoldedWord& b) { return a.letters < b.letters; });
        return out;
    }();
    return words;
}

const std::vector<std::u32string>& dating_words() {
    static const std::vector<std::u32string> words = [] {
        std::vector<std::u32string> out;
        for (const std::string_view w : kDatingWords) {
            std::u32string f;
            fold_letters(w, f, nullptr);
            out.push_back(std::move(f));
        }
        std::sort(out.begin(), out.end());
        return out;
    }();
    return words;
}

// Whether what follows a label leaves it whole: nothing but dating words and words with a digit.
bool rest_is_dating(std::string_view rest) {
    std::u32string word;
    bool digit = false;
    const auto word_dates = [&] {
        if (word.empty() || digit) return true;
        return std::binary_search(dating_words().begin(), dating_words().end(), word);
    };
    std::size_t pos = 0;
    while (pos < rest.size()) {
        const platform::Utf8Decoded d = platform::decode_utf8(rest, pos);
        pos += d.length;
        if (d.valid && is_letter_or_digit(d.scalar)) {
            if (platform::is_numeric(d.scalar)) digit = true;
            char32_t lowered[3];
            const std::size_t n = platform::lower_full_scalar(d.scalar, lowered);
            for (std::size_t i = 0; i < n; ++i) {
                if (is_letter_or_digit(lowered[i])) word.push_back(lowered[i]);
            }
            continue;
        }
        if (!word_dates()) return false;
        word.clear();
        digit = false;
    }
    return word_dates();
}

LabelReading reading_of_rest(std::string_view rest) {
    return rest_is_dating(rest) ? LabelReading::whole : LabelReading::leading;
}

LabelReading better(LabelReading a, LabelReading b) {
    return static_cast<std::uint8_t>(a) >= static_cast<std::uint8_t>(b) ? a : b;
}

// The reading by the ASCII words: a text's accented letters are dropped, as the labels were made.
LabelReading ascii_reading(std::string_view text) {
    // Nearly every cell of a ledger is ruled out by its first letter: a number, a date, a word
    // that begins no label.
    std::size_t pos = 0;
    while (pos < text.size() && !is_ascii_alnum(text[pos])) ++pos;
    if (pos == text.size()) return LabelReading::none;
    const char first = platform::ascii_lower(text[pos]);
    const auto begin = std::lower_bound(kLabelWords.begin(), kLabelWords.end(), first,
                                        [](const LabelWord& w, char c) { return w.text[0] < c; });
    if (begin == kLabelWords.end() || begin->text[0] != first) {
        if ((first == 'b' || first == 's') && is_dated_balance_label(text)) return LabelReading::whole;
        return LabelReading::none;
    }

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
    LabelReading best = LabelReading::none;
    for (auto it = begin; it != kLabelWords.end() && it->text[0] == first; ++it) {
        const std::string_view word = it->text;
        if (!made.starts_with(word)) continue;
        switch (it->stand) {
            case Stand::whole:
                if (n == word.size()) return LabelReading::whole;
                break;
            case Stand::marked:
                if (n == word.size() && marked) return LabelReading::whole;
                break;
            case Stand::prefix: {
                // The rest of the word the label ends in belongs to it ("Opening balances").
                std::size_t end = after[word.size() - 1];
                while (end < text.size() && is_ascii_alnum(text[end])) ++end;
                best = better(best, reading_of_rest(text.substr(end)));
                break;
            }
            case Stand::word: {
                // The word ends where the text's next character is no letter: a digit, a mark,
                // white space or the end.
                const std::size_t next = after[word.size() - 1];
                if (next == text.size() ||
                    (!is_ascii_letter(text[next]) && static_cast<unsigned char>(text[next]) < 0x80))
                    best = better(best, reading_of_rest(text.substr(next)));
                break;
            }
        }
        if (best == LabelReading::whole) return best;
    }
    if (best == LabelReading::none && (first == 'b' || first == 's') && is_dated_balance_label(text))
        return LabelReading::whole;
    return best;
}

// The reading by the words of other scripts and accented wordings, compared letter by letter
// after lower-casing.
LabelReading script_reading(std::string_view text) {
    // The first letter rules out nearly every text before anything is folded.
    std::size_t pos = 0;
    char32_t first = 0;
    while (pos < text.size()) {
        const platform::Utf8Decoded d = platform::decode_utf8(text, pos);
        if (d.valid && is_letter_or_digit(d.scalar)) {
            char32_t lowered[3];
            first = platform::lower_full_scalar(d.scalar, lowered) > 0 ? lowered[0] : d.scalar;
            break;
        }
        pos += d.length;
    }
    const std::vector<FoldedWord>& words = script_words();
    const auto begin = std::lower_bound(words.begin(), words.end(), first,
                                        [](const FoldedWord& w, char32_t c) { return w.letters[0] < c; });
    if (begin == words.end() || begin->letters[0] != first) return LabelReading::none;

    // Folding is paid once per distinct text a sheet repeats ("前期繰越" on every account).
    thread_local std::map<std::string, LabelReading, std::less<>> cache;
    if (const auto hit = cache.find(text); hit != cache.end()) return hit->second;

    std::u32string letters;
    std::vector<std::size_t> after;
    fold_letters(text, letters, &after);
    LabelReading best = LabelReading::none;
    for (auto it = begin; it != words.end() && it->letters[0] == first; ++it) {
        const std::u32string& word = it->letters;
        if (letters.size() < word.size() || letters.compare(0, word.size(), word) != 0) continue;
        if (it->stand == Stand::whole) {
            if (letters.size() == word.size()) best = LabelReading::whole;
            continue;
        }
        const std::size_t next = after[word.size() - 1];
        const platform::Utf8Decoded d = platform::decode_utf8(text, next);
        if (next == text.size() || !d.valid || !platform::is_alphabetic(d.scalar))
            best = better(best, reading_of_rest(text.substr(next)));
    }
    if (cache.size() >= 4096) cache.clear();
    cache.emplace(std::string(text), best);
    return best;
}

}  // namespace

LabelReading read_total_or_balance_label(std::string_view text) noexcept {
    try {
        const LabelReading ascii = ascii_reading(text);
        if (ascii == LabelReading::whole) return ascii;
        const bool beyond_ascii =
            std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        return beyond_ascii ? better(ascii, script_reading(text)) : ascii;
    } catch (const std::bad_alloc&) {
        return LabelReading::none;
    }
}

std::u32string folded_letters(std::string_view text) {
    std::u32string letters;
    fold_letters(text, letters, nullptr);
    return letters;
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
