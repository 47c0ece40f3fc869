#include "import/labels.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace quarrow::import {
namespace {

TEST(Labels, NormaliseAndTotals) {
    EXPECT_EQ(normalise_label("Opening Balance:"), "openingbalance");
    EXPECT_EQ(normalise_label(" Ünit-Price 2 "), "nitprice2");
    EXPECT_EQ(normalise_label("\u00A0"), "");
    const std::pair<const char*, bool> totals[] = {
        {"total", true},
        {"Sub-total", true},
        {"Grand Total", true},
        {"End of report", true},
        {"Report footer", true},
        {"Totals", false},
        {"Total sales", false},
        {"Opening balance", true},
        {"Balance carried forward", true},
        {"Sluitingsaldo", true},
        {"Net change and ending balance for 2024", true},
        {"Net change", false},
        {"", false},
        {"Closing", false},
        {"Total\u00A0", true},
        {"Totaal", true},
        {"Groot-totaal:", true},
        {"Totaal verkope", false},
        {"Beginning Balance", true},
        {"Beginning balance:", true},
        // A narrative that only begins with the words stays a posting's.
        {"Beginning balance adjustment", false},
    };
    for (const auto& [text, expected] : totals) EXPECT_EQ(is_total_or_balance_label(text), expected) << text;
    // A long text whose label begins with a balance word is still one.
    EXPECT_TRUE(is_total_or_balance_label("Opening balance " + std::string(200, 'x')));
    EXPECT_FALSE(is_total_or_balance_label("total" + std::string(30, '!') + "x"));
}

// An account's total line names the account after the total word; a total word before anything
// else may begin a narrative and is left to the whole-label rule.
TEST(Labels, AccountTotalLines) {
    const struct {
        const char* text;
        bool account_total;
    } cases[] = {
        {"Total 411000", true},
        {"TOTAL 411000 Clients", true},
        {"Total: 411000", true},
        {"Totaal 1000/000", true},
        {"Totale 60.01.02", true},
        {"Summe 8400", true},
        {"Summe Konto 8400", true},
        {"Total compte 411000", true},
        {"Total du compte 411000", true},
        {"Total cuenta 430000", true},
        {"Total for Sales", true},
        {"Total for 1000 Checking", true},
        {"Razem konto 201-1", true},
        {"Total cont 5121", true},
        {"  Total 411000  ", true},
        {"Total", false},
        {"Total sales", false},
        {"Total Gas Ltd", false},
        {"Totals 411000", false},
        {"Total for", false},
        {"Total 411000x", false},
        {"Total 4-", false},
        {"Total -4", false},
        {"Totaliser 1000", false},
        {"Invoice 411000 total", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_account_total_label(c.text), c.account_total) << c.text;
}

// Balance lines as systems print them, in the languages of the ledgers read; and the texts that
// only look like them, which stay a posting's.
TEST(Labels, BalanceLinesInTheWordingsSystemsPrint) {
    const struct {
        const char* text;
        bool balance;
    } cases[] = {
        {"Balance b/f", true},
        {"Bal b/fwd", true},
        {"Bal. b/f", true},
        {"BALANCE B/FWD", true},
        {"Balance c/f", true},
        {"Balance b/d", true},
        {"B/Fwd", true},
        {"B/F", true},
        {"b/f", true},
        {"C/F", true},
        {"Brought forward", true},
        {"Brought forward from February", true},
        {"Balance forward", true},
        {"Carried forward", true},
        {"Previous balance", true},
        {"Initial balance", true},
        {"Balance at 1 March 2024", true},
        {"Balance as at 31/03/2024", true},
        {"Balance as of March 1, 2024", true},
        {"Saldo al 01.03.2024", true},
        {"Solde au 1/3/2024", true},
        {"Saldo na dzie\u0144 01.03.2024", true},
        {"Saldovortrag", true},
        {"Saldovortrag 01.01.2024", true},
        {"Anfangssaldo", true},
        {"Anfangsbestand", true},
        {"Endsaldo", true},
        {"Report \u00E0 nouveau", true},
        {"Report a nouveau", true},
        {"Solde initial", true},
        {"Solde d'ouverture", true},
        {"Solde \u00E0 reporter", true},
        {"Solde report\u00E9", true},
        {"Saldo anterior", true},
        {"Saldo inicial", true},
        {"Saldo iniziale", true},
        {"Saldo precedente", true},
        {"Bilans otwarcia", true},
        {"Inng\u00E5ende saldo", true},
        {"Saldo primo", true},
        {"Po\u010D\u00E1te\u010Dn\u00ED z\u016Fstatek", true},
        {"Saldo transitado", true},
        {"Saldo pocz\u0105tkowe", true},
        {"Beginsaldo", true},
        {"Eindsaldo", true},
        {"Openingsbalans", true},
        {"Saldo oorgebring", true},
        {"Sold ini\u021Bial", true},
        {"Sold initial", true},
        {"Rulaj lunar", true},
        {"Alkusaldo", true},
        {"Yhteens\u00E4", true},
        {"Nyit\u00F3 egyenleg", true},
        {"\u00D6sszesen", true},
        // Postings whose words only resemble a balance's.
        {"Balance adjustment", false},
        {"Balance at bank", false},
        {"Balance at 3 branches", false},
        {"Balance", false},
        {"Saldo", false},
        {"BF", false},  // a reference or code, not the abbreviation
        {"CF", false},
        {"BF-1024", false},
        {"bfx/2", false},
        {"Bfwd stock", false},
        {"B/F stock transfer", false},
        {"Saldo inicializado", false},
        {"Saldo finalizado", false},
        {"Transfer of balance brought forward", false},  // the words in the middle of a narrative
        {"Paid: previous balance", false},
        {"Endsaldoausgleich", false},
        {"Reporting fee", false},
        {"Soldering iron", false},
        {"Rulajul facturilor", false},
        {"Yhteens\u00E4 3 laskua", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_total_or_balance_label(c.text), c.balance) << c.text;
}

// Balance and total lines in the scripts of the ledgers read, compared after lower-casing, and
// how each reads: the label alone (or with a date or period after it), or the label leading other
// words, as a narrative or an account's name begins.
TEST(Labels, BalanceAndTotalLinesInAnyScript) {
    using enum LabelReading;
    const struct {
        const char* text;
        LabelReading reading;
    } cases[] = {
        {"前期繰越", whole},
        {"次期繰越", whole},
        {"合計", whole},
        {"전기이월", whole},
        {"월계", whole},
        {"期初余额", whole},
        {"本期合计", whole},
        {"Сальдо на начало периода", whole},
        {"САЛЬДО НА ПОЧАТОК ПЕРІОДУ", whole},
        {"Сальдо на кінець 31.03.2024", whole},
        {"Итого", whole},
        {"РАЗОМ", whole},
        {"Devir", whole},
        {"DEV\u0130R", whole},
        {"Önceki dönemden devir", whole},
        {"Από μεταφορά", whole},
        {"ΑΠΟ ΜΕΤΑΦΟΡΑ", whole},
        {"ΣΥΝΟΛΟ", whole},
        {"יתרת פתיחה", whole},
        {"סה\"כ", whole},
        {"رصيد سابق", whole},
        {"الإجمالي", whole},
        {"ยอดยกมา", whole},
        {"รวม", whole},
        {"Số dư đầu kỳ", whole},
        {"Saldo Awal", whole},
        {"Saldo awal 01/03/2024", whole},
        {"Počiatočný stav", whole},
        {"POČIATOČNÝ STAV", whole},
        {"Početno stanje", whole},
        {"Lõppsaldo", whole},
        {"Почетно стање", whole},
        {"ПОЧЕТНО СТАЊЕ", whole},
        {"Начално салдо", whole},
        {"Крайно салдо", whole},
        {"Общо за сметка 501", whole},
        {"ОБЩО", whole},
        {"საწყისი ნაშთი", whole},
        {"საბოლოო ნაშთი", whole},
        {"სულ", whole},
        {"სულ ანგარიში 1210", whole},
        {"Baki Bawa Ke Hadapan", whole},
        {"BAKI AWAL", whole},
        {"प्रारंभिक शेष", whole},
        {"कुल", whole},
        {"Sākuma atlikums", whole},
        {"KOPĀ", whole},
        {"Pradinis likutis", whole},
        {"Iš viso", whole},
        {"مانده از قبل", whole},
        {"جمع", whole},
        {"Začetno stanje", whole},
        {"Skupaj", whole},
        {"প্রারম্ভিক জের", whole},
        {"মোট", whole},
        {"Бастапқы сальдо", whole},
        {"Барлығы", whole},
        {"Սկզբնական մնացորդ", whole},
        {"Ընդամենը", whole},
        {"Closing balance 31 Mar", whole},
        {"Brought forward from February", whole},
        {"Opening balance", whole},
        // The wording begins the text and other words follow it.
        {"Opening Balance Equity", leading},
        {"Carried forward correction", leading},
        {"Balance forward adjustment", leading},
        {"Saldovortrag Korrektur", leading},
        {"Previous balance adjustment", leading},
        {"Initial balance correction", leading},
        {"前期繰越高", whole},
        {"Сальдо на начало работы склада", leading},
        {"Почетно стање корекција", leading},
        {"Начално салдо корекция", leading},
        {"Общо за сметка корекция", leading},
        {"საწყისი ნაშთი კორექტირება", leading},
        {"Baki awal pelarasan", leading},
        {"प्रारंभिक शेष समायोजन", leading},
        {"Pradinis likutis koregavimas", leading},
        {"Sākuma atlikums korekcija", leading},
        {"مانده از قبل اصلاحی", leading},
        {"Бастапқы сальдо түзету", leading},
        {"Սկզբնական մնացորդ ճշգրտում", leading},
        // No label.
        {"売上代金", none},
        {"Оплата от покупателя", none},
        {"Сальдовый отчёт", none},
        {"ยอด", none},
        {"Devirler hızı", none},
        {"Общо плащане", none},
        {"სულ სხვა", none},
        {"कुल बिक्री", none},
        {"Kopā ar PVN", none},
        {"Skupaj z DDV", none},
        {"Iš viso pardavimų", none},
        {"جمع آوری", none},
        {"Барлығы төленді", none},
        {"Ընդամենը վճարված", none},
        {"মোট বিক্রয়", none},
        {"Total sales", none},
        {"", none},
    };
    for (const auto& c : cases) EXPECT_EQ(read_total_or_balance_label(c.text), c.reading) << c.text;
}

// The comparison that runs on every cell agrees with making the label and comparing it.
TEST(Labels, LabelEqualsComparesTheNormalisedLabel) {
    const std::pair<const char*, const char*> cases[] = {
        {" Date: ", "date"},
        {"DESCRIPTION", "description"},
        {"Desc ription", "description"},
        {"Dates", "date"},
        {"Dat", "date"},
        {"", ""},
        {"--", ""},
        {"x", ""},
        {"Ünit", "nit"},
        {"Debit 1", "debit"},
        {"de-bit", "debit"},
        {"Debit", "debit1"},
    };
    for (const auto& [text, label] : cases) {
        EXPECT_EQ(label_equals(text, label), normalise_label(text) == label) << "'" << text << "' / " << label;
    }
    EXPECT_TRUE(label_equals(" Date: ", "date"));
    EXPECT_FALSE(label_equals("Dates", "date"));
}

TEST(Labels, IndicatorSets) {
    EXPECT_EQ(normalise_indicator_set({" DR ", "dr", "  ", "", "Débit"}),
              (std::set<std::string, std::less<>>{"dr", "débit"}));
}

}  // namespace
}  // namespace quarrow::import
