#include "import/account_sections.h"

#include <algorithm>
#include <initializer_list>
#include <tuple>
#include <utility>
#include <vector>

#include "import/cell_dates.h"
#include "import/labels.h"
#include "platform/unicode.h"

namespace quarrow::import {

std::string synthesise_section_code(std::string_view heading) {
    const std::string lower = platform::to_lower_full(heading);
    std::string code;
    bool in_run = false;
    for (std::size_t pos = 0; pos < lower.size();) {
        const platform::Utf8Decoded d = platform::decode_utf8(lower, pos);
        const char32_t ch = d.scalar;
        // ASCII letters and digits are Alphabetic and Numeric too.
        const bool alnum = d.valid && (platform::is_alphabetic(ch) || platform::is_numeric(ch));
        if (alnum) {
            if (!in_run && !code.empty()) code.push_back('-');
            code.append(lower, pos, d.length);
        }
        in_run = alnum;
        pos += d.length;
    }
    return code;
}

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The text up to the first white space, and what follows it trimmed.
std::pair<std::string_view, std::string_view> first_word(std::string_view text) {
    std::size_t end = 0;
    while (end < text.size()) {
        const platform::Utf8Decoded d = platform::decode_utf8(text, end);
        if (d.valid && platform::is_white_space(d.scalar)) break;
        end += d.length;
    }
    return {text.substr(0, end), platform::trim_white_space(text.substr(end))};
}

// An account code as a report prints it: ASCII letters, digits and the marks that join their
// parts ("1000/000", "4000-01"), holding at least one digit.
bool is_code_text(std::string_view text) {
    bool digit = false;
    for (const char c : text) {
        if (is_ascii_digit(c)) {
            digit = true;
        } else if (!is_ascii_alnum(c) && c != '/' && c != '-' && c != '.' && c != '_') {
            return false;
        }
    }
    return digit;
}

// The labels with which desktop reports introduce an account's code in a heading ("N/C: 4000").
bool is_code_label(std::string_view label) {
    const std::string key = normalise_label(label);
    return key == "nc" || key == "ac" || key == "account" || key == "accountcode" || key == "nominalcode";
}

// What a labelled field's value runs to: the next field, set off by two or more spaces, or by
// its own label ("… Account Balance: 1 234.00 CR").
std::string_view field_value(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\t' || (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ')) {
            text = text.substr(0, i);
            break;
        }
    }
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return platform::trim_white_space(text);
    // Drop the next label's words: its last word, and before "Balance" the word that says which.
    std::string_view before = platform::trim_white_space(text.substr(0, colon));
    auto drop_last_word = [&before] {
        const std::size_t space = before.find_last_of(' ');
        const std::string_view word = space == std::string_view::npos ? before : before.substr(space + 1);
        before =
            space == std::string_view::npos ? std::string_view{} : platform::trim_white_space(before.substr(0, space));
        return normalise_label(word);
    };
    if (drop_last_word() == "balance" && !before.empty()) {
        const std::size_t space = before.find_last_of(' ');
        const std::string word = normalise_label(space == std::string_view::npos ? before : before.substr(space + 1));
        if (word == "account" || word == "opening" || word == "closing" || word == "current") drop_last_word();
    }
    return before;
}

// "N/C: 4000  Name: Sales - Tiles  Account Balance: 1 234.00 CR": the code after its label, the
// name after its own, and no balance in either.
std::optional<AccountSection> labelled_section(std::string_view heading) {
    const std::size_t colon = heading.find(':');
    if (colon == std::string_view::npos || !is_code_label(heading.substr(0, colon))) return std::nullopt;
    const auto [code, rest] = first_word(platform::trim_white_space(heading.substr(colon + 1)));
    if (!is_code_text(code)) return std::nullopt;
    std::string_view name = rest;
    if (const std::size_t name_colon = name.find(':'); name_colon != std::string_view::npos) {
        const std::string key = normalise_label(name.substr(0, name_colon));
        if (key == "name" || key == "accountname") name = platform::trim_white_space(name.substr(name_colon + 1));
    }
    name = field_value(name);
    AccountSection section;
    section.code.assign(code);
    section.name.assign(name.empty() ? code : name);
    return section;
}

// "1000/000 Bank": a code written with a slash between its two parts, then the account's name.
std::optional<AccountSection> slash_coded_section(std::string_view heading) {
    const auto [code, name] = first_word(heading);
    const std::size_t slash = code.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == code.size() || name.empty()) return std::nullopt;
    for (std::size_t i = 0; i < code.size(); ++i) {
        if (i != slash && !is_ascii_digit(code[i])) return std::nullopt;
    }
    AccountSection section;
    section.code.assign(code);
    section.name.assign(name);
    return section;
}

// An account number as a heading carries it: digits, or runs of digits joined by single '.', '-'
// or '/' ("8400", "1000.01", "1000/000"), and no date ("12/03/2024", "2024-03-12").
bool is_code_number(std::string_view text) {
    if (text.empty() || !is_ascii_digit(text.front()) || !is_ascii_digit(text.back())) return false;
    std::size_t runs = 0;
    std::size_t run = 0;
    std::size_t runs_of_date_length = 0;  // runs of 1, 2 or 4 digits
    std::size_t first = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && is_ascii_digit(text[i])) {
            ++run;
            continue;
        }
        if (i < text.size()) {
            if (text[i] != '.' && text[i] != '-' && text[i] != '/') return false;
            if (!is_ascii_digit(text[i - 1])) return false;  // two marks together
        }
        if (runs++ == 0) first = run;
        runs_of_date_length += run == 1 || run == 2 || run == 4;
        if (i < text.size()) run = 0;
    }
    // A date has its year last in two or four digits ("12/03/24", "1.3.2024") or first in four
    // ("2024-03-12"); "21.1.1" is a chart of accounts' number.
    const bool year_at_an_end = run == 2 || run == 4 || first == 4;
    return !(runs == 3 && runs_of_date_length == 3 && year_at_an_end);
}

// Words of other scripts and accented ones, compared by their folded letters: a word of plain
// ASCII letters is never among them, and is left to the plain comparisons.
std::vector<std::u32string> folded_words(std::initializer_list<std::string_view> words) {
    std::vector<std::u32string> out;
    for (const std::string_view w : words) out.push_back(folded_letters(w));
    return out;
}

bool among_folded(std::string_view word, const std::vector<std::u32string>& folded) {
    if (std::all_of(word.begin(), word.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return false;
    return std::find(folded.begin(), folded.end(), folded_letters(word)) != folded.end();
}

// The words with which a heading introduces the number that follows ("Konto 8400 Erlöse",
// "Сметка 501 Каса"): a label, no part of the account's name. Words of other scripts and accented
// ones are compared by their folded letters.
bool is_account_word(std::string_view word) {
    const std::string key = normalise_label(word);
    if (key == "account" || key == "acct" || key == "ac" || key == "konto" || key == "sachkonto" || key == "compte" ||
        key == "cuenta" || key == "conto" || key == "conta" || key == "rekening" || key == "glaccount" ||
        key == "cont" || key == "tili" || key == "gl" || key == "konts" || key == "hesap")
        return true;
    static const std::vector<std::u32string> kWords =
        folded_words({"сметка", "счет", "счёт", "рахунок", "рачун", "конто", "račun", "sąskaita", "λογαριασμός",
                      "λογαριασμος", "勘定", "科目", "계정", "حساب", "ගිණුම", "கணக்கு", "ހިސާބު"});
    return among_folded(word, kWords);
}

// "15 Mar 2024", "15 Maart 2024", "17 mrt. 2024", "15. März 2024", "15 / 03 / 2024",
// "2024-03-15": a heading that is wholly a date (a day, a month and a year, in digits or in a
// month's name the date reader knows, in any of its languages) heads a day's lines, never an
// account.
bool date_heading(std::string_view heading) {
    std::size_t parts = 0;
    std::size_t months = 0;
    std::size_t first = 0, last = 0;  // digits of the first and the last part (0 for a month's name)
    const auto separator = [](char c) { return c == ' ' || c == '/' || c == '.' || c == '-' || c == ',' || c == '\t'; };
    std::size_t pos = 0;
    while (pos < heading.size()) {
        while (pos < heading.size() && separator(heading[pos])) ++pos;
        if (pos == heading.size()) break;
        std::size_t end = pos;
        while (end < heading.size() && !separator(heading[end])) ++end;
        const std::string_view part = heading.substr(pos, end - pos);
        const bool digits = std::all_of(part.begin(), part.end(), is_ascii_digit);
        if (digits ? part.size() > 4 : !month_of_name(part)) return false;
        months += !digits;
        last = digits ? part.size() : 0;
        if (parts++ == 0) first = last;
        pos = end;
    }
    // A year at one end, so that a chart's "21.1.1" stays a code.
    return parts == 3 && months <= 1 && (first == 4 || last == 4 || (months == 1 && last == 2));
}

// What follows a code as the account's name: a separator that sets the two apart is dropped.
std::string_view name_after_code(std::string_view rest) {
    for (const std::string_view mark :
         {std::string_view("-"), std::string_view("\xE2\x80\x93"), std::string_view("\xE2\x80\x94"),
          std::string_view(":"), std::string_view("|")}) {
        if (rest.starts_with(mark)) return platform::trim_white_space(rest.substr(mark.size()));
    }
    return rest;
}

// "8400 Erlöse 19 % USt", "Konto 8400 Erlöse 19 % USt", "411000 - Clients": the first code at the
// heading's start, after an optional word that names it an account, then the name. "Bank - Current
// Account (1000)": a code in brackets at the heading's end, after the name. A later number ("19 %")
// is the name's.
std::optional<AccountSection> coded_section(std::string_view heading) {
    std::optional<AccountSection> section;
    auto [word, rest] = first_word(heading);
    // "Account 8400", "G/L Account 100000".
    int words = 0;
    for (; words < 2 && is_account_word(word); ++words) std::tie(word, rest) = first_word(rest);
    if (is_code_number(word)) {
        const std::string_view name = name_after_code(rest);
        // "Konto 130": the word says the number is the account's, though no name follows.
        if (name.empty() && words > 0 && platform::is_blank(rest)) {
            section.emplace();
            section->code.assign(word);
            section->name.assign(platform::trim_white_space(heading));
            return section;
        }
        if (!name.empty()) {
            section.emplace();
            section->code.assign(word);
            section->name.assign(name);
            return section;
        }
    }
    if (heading.ends_with(')')) {
        const std::size_t open = heading.rfind('(');
        if (open == std::string_view::npos) return section;
        const std::string_view code = platform::trim_white_space(heading.substr(open + 1, heading.size() - open - 2));
        const std::string_view name = platform::trim_white_space(heading.substr(0, open));
        if (is_code_number(code) && !name.empty()) {
            section.emplace();
            section->code.assign(code);
            section->name.assign(name);
        }
    }
    return section;
}

// The words with which a title or a sheet's name introduces the code of the one account it is
// about: the account's own word, a case of it that a title uses ("Карточка счета 51"), and the
// card or sheet the account is printed on ("Account card 51", "Kontoblatt 1200", "Card 51").
bool is_title_account_word(std::string_view word) {
    if (is_account_word(word)) return true;
    const std::string key = normalise_label(word);
    if (key == "card" || key == "kontokarte" || key == "kontoblatt" || key == "kontenblatt" || key == "ficha" ||
        key == "fiche" || key == "scheda" || key == "karta" || key == "kartica" || key == "cta")
        return true;
    static const std::vector<std::u32string> kWords =
        folded_words({"счета", "рахунку", "рахунка", "карточка", "картка", "účtu", "účet", "računa", "konta"});
    return among_folded(word, kWords);
}

// Words that lead into the period a title covers ("for 2024", "del 01/03/2024", "за 2024 г."),
// never the end of an account's name.
bool is_period_word(std::string_view word) {
    const std::string key = normalise_label(word);
    // With the words of a year's name ("for the year ended", "FY 2025", "exercice 2024",
    // "Geschäftsjahr 2024", accents dropped as normalise_label drops them).
    static constexpr std::string_view kWords[] = {
        "for",      "from",      "period",    "year",     "to",        "del",          "al",
        "desde",    "hasta",     "para",      "du",       "au",        "pour",         "vom",
        "bis",      "fur",       "per",       "dal",      "van",       "tot",          "the",
        "ended",    "ending",    "month",     "months",   "quarter",   "fy",           "ye",
        "exercice", "ejercicio", "esercizio", "exerccio", "exercicio", "geschftsjahr", "geschaeftsjahr",
        "boekjaar", "jaar",      "jahr",      "ano",      "anno"};
    if (std::find(std::begin(kWords), std::end(kWords), key) != std::end(kWords)) return true;
    static const std::vector<std::u32string> kOther = [] {
        std::vector<std::u32string> out;
        for (const std::string_view w : {"за", "з", "с", "по", "г"}) out.push_back(folded_letters(w));
        return out;
    }();
    const std::u32string letters = folded_letters(word);
    return !letters.empty() && std::find(kOther.begin(), kOther.end(), letters) != kOther.end();
}

// A code that reads as a year of today's ledgers: given alone, it may be the period a title or a
// sheet covers rather than an account.
bool reads_as_year(std::string_view code) {
    if (code.size() != 4 || !std::all_of(code.begin(), code.end(), is_ascii_digit)) return false;
    return code >= "1900" && code <= "2100";
}

// A financial year named in one word: "FY2025", "FY25", "FY2024/25", "YE2024".
bool names_a_financial_year(std::string_view word) {
    if (word.size() < 4) return false;
    const char a = platform::ascii_lower(word[0]);
    const char b = platform::ascii_lower(word[1]);
    return ((a == 'f' && b == 'y') || (a == 'y' && b == 'e')) && is_ascii_digit(word[2]) && is_ascii_digit(word[3]);
}

// A word that opens the period a name is followed by: a date or a year in digits ("01-03-2024",
// "2024", "2024/25", "(01.03.2024"), a day before a month's name ("28 February 2025"), or a
// financial year in one word ("FY2025"). A number that is no date stays in the name ("Erlöse 19 %
// USt").
bool opens_period(std::string_view word, std::string_view next) {
    while (!word.empty() && (word.front() == '(' || word.front() == '[')) word.remove_prefix(1);
    if (names_a_financial_year(word)) return true;
    std::size_t end = 0;
    while (end < word.size() && (is_ascii_digit(word[end]) || word[end] == '.' || word[end] == '-' || word[end] == '/'))
        ++end;
    const std::string_view digits = word.substr(0, end);
    if (digits.empty() || !is_ascii_digit(digits.front())) return false;
    for (std::size_t i = 0; i < digits.size();) {
        std::size_t run = i;
        while (run < digits.size() && is_ascii_digit(digits[run])) ++run;
        if (run - i == 4 && reads_as_year(digits.substr(i, 4))) return true;
        i = run == i ? i + 1 : run;
    }
    std::size_t day = 0;
    while (day < digits.size() && is_ascii_digit(digits[day])) ++day;
    const auto [month, after] = first_word(next);
    return day <= 2 && month_of_name(month).has_value();
}

// An account's name, wherever a heading, a title or a sheet's name gives it: up to the period it
// covers ("Cash at bank for 2024", "Caja general, del 01/03/2024 al 31/03/2024", "Bank — March
// 2024", "Sundry Debtors (01-03-2024 to 28-02-2025)"), without the words and marks that lead into
// that period. A name no period follows is kept as it stands.
std::string_view name_before_period(std::string_view rest) {
    std::string_view text = rest;
    // Words that lead into a period are dropped only before one: an account's own name may end in
    // them ("Profit for the year").
    bool before_period = false;
    for (std::string_view left = rest; !left.empty();) {
        const auto [word, after] = first_word(left);
        if (opens_period(word, after)) {
            text = rest.substr(0, static_cast<std::size_t>(word.data() - rest.data()));
            before_period = true;
            break;
        }
        left = after;
    }
    for (;;) {
        text = platform::trim_white_space(text);
        while (!text.empty() && (text.back() == ',' || text.back() == '-' || text.back() == ':' || text.back() == '(' ||
                                 text.back() == '[' || text.back() == '/'))
            text = platform::trim_white_space(text.substr(0, text.size() - 1));
        for (const std::string_view dash : {std::string_view("\xE2\x80\x93"), std::string_view("\xE2\x80\x94")}) {
            if (text.ends_with(dash)) text = platform::trim_white_space(text.substr(0, text.size() - dash.size()));
        }
        const std::size_t space = text.find_last_of(" \t");
        const std::string_view last = space == std::string_view::npos ? text : text.substr(space + 1);
        if (text.empty()) break;
        if (month_of_name(last)) {
            before_period = true;
        } else if (!before_period || !is_period_word(last)) {
            break;
        }
        text = space == std::string_view::npos ? std::string_view{} : text.substr(0, space);
    }
    if (!before_period) return rest;
    return text;
}

// A heading's name under the same rule, kept whole where the period is all it holds.
std::string account_name(std::string_view name) {
    const std::string_view named = name_before_period(name);
    return std::string(named.empty() ? name : named);
}

// "to 9999" after a code: the title spans a range of accounts ("Account 1000 to 9999"), not one.
bool opens_a_range(std::string_view rest) {
    const auto [word, after] = first_word(rest);
    const std::string key = normalise_label(word);
    const bool joins = key == "to" || key == "bis" || key == "hasta" || key == "a" || key == "al" || key == "tot" ||
                       word == "-" || word == "\xE2\x80\x93" || word == "\xE2\x80\x94";
    return joins && is_code_number(first_word(after).first);
}

// "Account card 51 Cash at bank for 2024", "Mayor auxiliar de la cuenta 1101 - Caja general":
// the first word that introduces an account with the code right after it, then the name up to the
// period. Nothing for a title that names no code so.
std::optional<AccountSection> account_after_word(std::string_view text) {
    for (std::string_view left = platform::trim_white_space(text); !left.empty();) {
        const auto [word, after] = first_word(left);
        const auto [code, rest] = first_word(after);
        if (is_title_account_word(word) && is_code_number(code) && !opens_a_range(rest)) {
            AccountSection section;
            section.code.assign(code);
            const std::string_view name = name_before_period(name_after_code(rest));
            section.name.assign(name.empty() ? code : name);
            return section;
        }
        left = after;
    }
    return std::nullopt;
}

std::optional<AccountSection> named_section(std::string_view heading) {
    // A total line ("Total for Savings", "Total 411000") closes an account; it heads none.
    if (heading.empty() || is_total_or_balance_label(heading) || is_account_total_label(heading) ||
        date_heading(heading))
        return std::nullopt;
    if (auto labelled = labelled_section(heading)) return labelled;
    if (auto slashed = slash_coded_section(heading)) return slashed;
    AccountSection section;
    constexpr std::string_view kSeparator = " : ";
    if (const std::size_t cut = heading.find(kSeparator); cut != std::string_view::npos) {
        const std::string_view code = platform::trim_white_space(heading.substr(0, cut));
        const std::string_view name = platform::trim_white_space(heading.substr(cut + kSeparator.size()));
        if (!code.empty() && !name.empty()) {
            section.code.assign(code);
            section.name.assign(name);
            return section;
        }
    }
    if (auto coded = coded_section(heading)) return coded;
    section.code = synthesise_section_code(heading);
    // A rule line ("=====", "***", "()") names no account: taking it for a heading would strip the
    // rows beneath it of the account they belong to.
    if (section.code.empty()) return std::nullopt;
    section.name.assign(heading);
    section.code_synthesised = true;
    return section;
}

}  // namespace

std::optional<AccountSection> section_of_heading(std::string_view heading) {
    std::optional<AccountSection> section = named_section(heading);
    // One rule for an account's name, as a title gives it: a heading's period is no part of it.
    if (section) section->name = account_name(section->name);
    return section;
}

bool is_opening_balance_label(const WorksheetRow& row, std::size_t heading_cell) {
    bool found = false;
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
        if (i == heading_cell) continue;
        const std::string_view text = platform::trim_white_space(row.cells[i].raw());
        if (text.empty() || read_total_or_balance_label(text) != LabelReading::whole) continue;
        // A heading stands above its account's rows, so only a balance brought in opens it: a
        // total or a closing balance beside a code is a line of its own.
        const std::string key = normalise_label(text);
        for (const std::string_view closing : {"total", "clos", "carried", "cf", "cd", "end", "sum"}) {
            if (key.find(closing) != std::string::npos) return false;
        }
        found = true;
    }
    return found;
}

bool is_date_heading(std::string_view heading) { return date_heading(platform::trim_white_space(heading)); }

std::optional<AccountSection> account_named_in_title(std::string_view title) {
    const std::string_view text = platform::trim_white_space(title);
    if (text.empty() || is_total_or_balance_label(text) || date_heading(text)) return std::nullopt;
    return account_after_word(text);
}

std::optional<AccountSection> account_named_in_sheet_name(std::string_view sheet_name) {
    const std::string_view text = platform::trim_white_space(sheet_name);
    if (text.empty() || date_heading(text)) return std::nullopt;
    if (auto named = account_after_word(text)) return named;
    // "1101 Caja", "1000 - Bank", "Bank (1000)".
    if (auto coded = coded_section(text)) {
        if (opens_a_range(coded->name)) return std::nullopt;
        coded->name.assign(name_before_period(coded->name));
        if (coded->name.empty()) coded->name = coded->code;
        return coded;
    }
    // "51": a sheet named by its account's code alone.
    if (is_code_number(text) && std::all_of(text.begin(), text.end(), [](char c) { return is_ascii_digit(c); })) {
        AccountSection section;
        section.code.assign(text);
        section.name.assign(text);
        return section;
    }
    return std::nullopt;
}

SheetAccount sheet_account(std::span<const WorksheetRow> rows, std::size_t header_index, std::string_view sheet_name) {
    SheetAccount out;
    out.sheet_name.assign(sheet_name);
    for (std::size_t i = 0; i < header_index && i < rows.size() && !out.title; ++i) {
        for (const WorksheetCell& cell : rows[i].cells) {
            if (cell.kind != records::SourceValueKind::text) continue;
            if ((out.title = account_named_in_title(cell.raw()))) {
                out.title->header_row_number = rows[i].original_row_number;
                break;
            }
        }
    }
    out.name = account_named_in_sheet_name(sheet_name);
    // "GL 2024": a year with no name beside it is the period the sheet covers, not its account.
    for (std::optional<AccountSection>* named : {&out.title, &out.name}) {
        if (*named && (*named)->name == (*named)->code && reads_as_year((*named)->code)) named->reset();
    }
    return out;
}

bool SheetAccount::agree() const noexcept { return title && name && title->code == name->code; }

bool SheetAccount::settled() const noexcept { return title && name ? agree() : title || name; }

std::optional<AccountSection> account_of_sheet(const SheetAccount& named, SheetAccountSource source) {
    if (source == SheetAccountSource::title && named.title) return named.title;
    if (source == SheetAccountSource::sheet_name && named.name) return named.name;
    if (!named.settled()) return std::nullopt;
    return named.title ? named.title : named.name;
}

namespace {

// A cell that holds a letter or a digit of any script: a column of marks alone ("*" beside the
// total rows) holds no text of the table's.
bool holds_letter_or_digit(std::string_view text) noexcept {
    for (std::size_t pos = 0; pos < text.size();) {
        const platform::Utf8Decoded d = platform::decode_utf8(text, pos);
        if (d.valid && (platform::is_alphabetic(d.scalar) || platform::is_numeric(d.scalar))) return true;
        pos += d.length;
    }
    return false;
}

}  // namespace

std::uint64_t first_text_column(std::span<const WorksheetRow> rows) noexcept {
    std::uint64_t first = UINT64_MAX;
    for (const WorksheetRow& row : rows) {
        const std::uint64_t end = std::min<std::uint64_t>(first, row.cells.size());
        for (std::uint64_t column = 0; column < end; ++column) {
            const WorksheetCell& cell = row.cells[static_cast<std::size_t>(column)];
            if (cell.kind == records::SourceValueKind::empty || !holds_letter_or_digit(cell.raw())) continue;
            if (column == 0) return 0;
            first = column;
            break;
        }
    }
    return first == UINT64_MAX ? 0 : first;
}

}  // namespace quarrow::import
