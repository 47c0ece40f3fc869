#include "import/heading_roles.h"

#include <gtest/gtest.h>

#include <string>

namespace quarrow::import {
namespace {

std::string role_name(std::optional<HeaderRole> role) {
    return role ? std::string(records::wire_name(*role)) : std::string("none");
}

// Every alias, typed the way a client might: the table is matched only after normalising.
TEST(HeaderRole, EveryAliasNamesItsRole) {
    const struct {
        const char* role;
        std::vector<const char*> headings;
    } table[] = {
        {"date", {"Date", "Posting Date", "Document date", "Transaction Date", "Datum", "Transaksiedatum"}},
        {"debit", {"Dr", "Debit", "Debit amount", "Debiet"}},
        {"credit", {"Cr", "Credit", "Credit Amount", "Krediet"}},
        {"amount", {"Amount", "Value", "Signed amount", "Bedrag"}},
        {"debit_credit_indicator", {"D/C", "Indicator", "Debit/Credit"}},
        {"running_balance",
         {"Balance", "Running Balance", "Cumulative", "Cumulative balance", "Saldo", "Lopende saldo"}},
        {"journal_number", {"Journal", "Journal No.", "Journal number", "Joernaal"}},
        {"document_number", {"Document", "Document No.", "Document number", "Invoice", "Invoice Number", "Dokument"}},
        {"batch_number", {"Batch", "Batch no", "Batch number", "Lot"}},
        {"reference", {"Reference", "Reference number", "Verwysing"}},
        {"description", {"Description", "Details", "Narrative", "Beskrywing", "Omskrywing"}},
        {"account_code", {"Account", "Account code", "G/L Account", "Rekening"}},
        {"account_name", {"Account name", "Account desc", "Account Description", "Rekeningnaam"}},
        {"counterparty", {"Counterparty", "Contra", "Contra acc.", "Contra account"}},
        {"source_type", {"Type", "Entry type", "Source type", "Transaction type", "Tipe"}},
        {"cost_centre", {"Cost centre", "Cost Center", "CC", "Kostesentrum"}},
    };
    std::size_t count = 0;
    for (const auto& row : table) {
        for (const char* heading : row.headings) {
            EXPECT_EQ(role_name(header_role(heading)), row.role) << heading;
            ++count;
        }
    }
    EXPECT_EQ(count, 70u);
}

TEST(HeaderRole, NormalisesBeforeAnExactMatch) {
    const struct {
        const char* heading;
        const char* role;
    } table[] = {
        {"Running Balance (R)", "running_balance"},
        {"Document No.", "document_number"},
        {"Opening balance", "none"},
        {"(Debit)", "none"},          // the cut at the last "(" leaves nothing
        {"Debit (R) (net)", "none"},  // cut at the last "(" only: debitr
        {"Amount)", "amount"},        // no "(": stays whole
        {"  DR.  ", "debit"},
        {"\xC2\xA0"
         "Credit\xE2\x80\x83",
         "credit"},  // Unicode white space trimmed
        {"D\xC3\xA9"
         "bit",
         "debit"},                            // an accented letter is folded where nothing matched without it
        {"Dr/Cr", "debit_credit_indicator"},  // each amount's side, as "D/C" is
        {"Refs", "none"},
        {"Memo", "none"},
        {"Name", "none"},
        {"Reference No", "none"},
        {"Doc No", "none"},
        {"", "none"},
        {"    ", "none"},
        {"()", "none"},
        {"...", "none"},
        {"Debited", "none"},  // no prefix or suffix matching
        {"Date of posting", "none"},
        {"Account Description (GL)", "account_name"},
        {"Balance (R", "none"},  // does not end in ")": balancer
        {"Cost centre 1", "none"},
        {"accountdescriptionxyzw", "none"},  // longer than every alias
        {"\xFF"
         "Date",
         "date"},  // bytes that are not UTF-8 are dropped like any other
    };
    for (const auto& c : table) EXPECT_EQ(role_name(header_role(c.heading)), c.role) << c.heading;
}

// The headings reports print for the reference, the narrative and the two sides, in the languages
// whose dates are read, accents folded and Cyrillic lower-cased.
TEST(HeaderRole, ReportHeadingsInTheLanguagesRead) {
    const struct {
        const char* role;
        std::vector<const char*> headings;
    } table[] = {
        {"date", {"Data", "Fecha", "Tanggal", "Tarikh", "\u0414\u0430\u0442\u0430"}},
        {"reference",
         {"Voucher", "Voucher No.", "Vch No.", "Ref. No.", "Beleg", "Belegnr.", "Pi\u00E8ce", "N\u00B0 pi\u00E8ce",
          "Referencia", "Comprobante", "P\u00F3liza", "Riferimento", "Boekstuk", "Referensi", "Rujukan"}},
        {"description",
         {"Particulars", "Narration", "Buchungstext", "Libell\u00E9", "Concepto", "Descripci\u00F3n",
          "Descri\u00E7\u00E3o", "Hist\u00F3rico", "Descrizione", "Keterangan", "Explica\u021Bii",
          "\u041E\u043F\u0438\u0441\u0430\u043D\u0438\u0435",
          "\u0421\u041E\u0414\u0415\u0420\u0416\u0410\u041D\u0418\u0415"}},
        {"debit",
         {"Soll", "Debe", "Cargo", "D\u00E9bito", "Dare", "Debet", "D\u00E9bit", "Duguje",
          "\u0414\u0435\u0431\u0435\u0442", "\u0414\u0435\u0431\u0438\u0442"}},
        {"credit",
         {"Haben", "Haber", "Abono", "Cr\u00E9dito", "Avere", "Kredit", "Cr\u00E9dit", "Potra\u017Euje",
          "\u041A\u0440\u0435\u0434\u0438\u0442"}},
        {"debit_credit_indicator", {"S/H", "Soll/Haben", "D/P", "D/K"}},
        {"running_balance", {"Solde", "\u0421\u0430\u043B\u044C\u0434\u043E"}},
    };
    for (const auto& row : table) {
        for (const char* heading : row.headings) EXPECT_EQ(role_name(header_role(heading)), row.role) << heading;
    }
    // Folding never makes a heading of words no alias holds, nor reads an ASCII heading otherwise.
    for (const char* heading :
         {"R\u00E9sum\u00E9", "\u0421\u0447\u0451\u0442 \u0434\u0435\u0431\u0435\u0442\u0430", "Note", "Memo"})
        EXPECT_EQ(role_name(header_role(heading)), "none") << heading;
}

// Variants English exports print, and the headings of ledgers in Catalan, Welsh, Basque and German.
// "Source #" reads as "Source", a heading some reports give the transaction's type: it names no
// role, and neither does a heading only a column's content can tell.
TEST(HeaderRole, EnglishVariantsAndFurtherLanguages) {
    const struct {
        const char* role;
        std::vector<const char*> headings;
    } table[] = {
        {"date", {"Doc Date", "Post Date", "Voucher Date", "Belegdatum", "Buchungsdatum", "Dyddiad", "Data"}},
        {"debit", {"Debits", "Deure", "Debyd", "Zorra"}},
        {"credit", {"Credits", "Haver", "Credyd", "Hartzekoa"}},
        {"amount", {"Amount in Local Currency", "Amount (in local currency)"}},
        {"journal_number", {"JE#", "JE No.", "Assentament"}},
        {"reference", {"Ref", "Ref.", "Cyfeirnod"}},
        {"batch_number", {"Batch"}},
        {"description", {"Concepte", "Descripci\u00F3", "Disgrifiad", "Deskribapena", "Kontzeptua"}},
        {"account_code", {"Cyfrif", "Kontua", "Account Id"}},
        {"running_balance", {"Saldoa"}},
    };
    for (const auto& row : table) {
        for (const char* heading : row.headings) EXPECT_EQ(role_name(header_role(heading)), row.role) << heading;
    }
    for (const char* heading : {"Source #", "Gegenkonto", "\u65E5\u671F", "\u0BA4\u0BC7\u0BA4\u0BBF"})
        EXPECT_EQ(role_name(header_role(heading)), "none") << heading;
    EXPECT_EQ(account_heading("Account Id"), AccountHeading::number);
}

// The account's number under the headings systems print, in the languages of the ledgers read;
// headings that only mention an account keep the role they had, or none.
TEST(HeaderRole, AccountNumberHeadings) {
    const struct {
        const char* heading;
        const char* role;
    } table[] = {
        {"Account No.", "account_code"},
        {"Account No", "account_code"},
        {"G/L Account No.", "account_code"},
        {"GL Account No", "account_code"},
        {"GL Account Number", "account_code"},
        {"Account Number", "account_code"},
        {"Account Nr.", "account_code"},
        {"Acct No", "account_code"},
        {"Acct. No.", "account_code"},
        {"Acct Code", "account_code"},
        {"GL Code", "account_code"},
        {"Konto", "account_code"},
        {"Kontonummer", "account_code"},
        {"Konto-Nr.", "account_code"},
        {"Sachkonto", "account_code"},
        {"Compte", "account_code"},
        {"N\u00B0 compte", "account_code"},
        {"N\u00BA Compte", "account_code"},
        {"No compte", "account_code"},
        {"Cuenta", "account_code"},
        {"Conto", "account_code"},
        {"Conta", "account_code"},
        {"Rekeningnummer", "account_code"},
        {"Nr konta", "account_code"},
        // Unchanged.
        {"Account", "account_code"},
        {"Account name", "account_name"},
        {"Account Description", "account_name"},
        {"Contra account", "counterparty"},
        {"Gegenkonto", "none"},
        {"Account type", "none"},
        {"Account balance", "none"},
        {"No", "none"},
    };
    for (const auto& c : table) EXPECT_EQ(role_name(header_role(c.heading)), c.role) << c.heading;
}

// Journals and booking batches that name two accounts a row: the debit account's column is the
// row's account, the other is told apart by its heading, and "Konto" stays the bare account.
TEST(HeaderRole, TwoAccountsARow) {
    const struct {
        const char* heading;
        const char* role;
        ContraHeading other;
    } table[] = {
        {"Conta D\u00E9bito", "account_code", ContraHeading::none},
        {"Conta de D\u00E9bito", "account_code", ContraHeading::none},
        {"Debit account", "account_code", ContraHeading::none},
        {"MD", "account_code", ContraHeading::none},
        {"Conta Cr\u00E9dito", "none", ContraHeading::credit_account},
        {"Credit account", "none", ContraHeading::credit_account},
        {"Dal", "none", ContraHeading::credit_account},
        {"Gegenkonto (ohne BU-Schl\u00FCssel)", "none", ContraHeading::contra},
        {"Contra account", "counterparty", ContraHeading::contra},
        {"Tegenrekening", "none", ContraHeading::contra},
        {"Konto", "account_code", ContraHeading::none},
        {"Counterparty", "counterparty", ContraHeading::none},
        {"Valor", "amount", ContraHeading::none},
        {"Umsatz (ohne Soll/Haben-Kz)", "amount", ContraHeading::none},
        {"\u010C\u00E1stka", "amount", ContraHeading::none},
        {"Soll/Haben-Kennzeichen", "debit_credit_indicator", ContraHeading::none},
        {"Belegdatum", "date", ContraHeading::none},
        {"Belegfeld 1", "reference", ContraHeading::none},
        {"Doklad", "reference", ContraHeading::none},
    };
    for (const auto& c : table) {
        EXPECT_EQ(role_name(header_role(c.heading)), c.role) << c.heading;
        EXPECT_EQ(contra_heading(c.heading), c.other) << c.heading;
    }
}

TEST(HeadingText, LooksNumericAndIsLabelText) {
    const struct {
        const char* text;
        bool numeric;
        bool label;
    } table[] = {
        {"R 1,234.56", true, false},
        {"(1 234)", true, false},
        {"-5", true, false},
        {"2024-01-31", true, false},
        {"1.2.3", true, false},
        {"R0", true, false},
        {"1000", true, false},
        {".", true, false},
        {"", false, false},
        {"  ", false, false},
        {"R", false, true},
        {"--", false, true},
        {"r0", false, true},
        {"r5", false, true},
        {"12/03/2024", false, true},
        {"31/01/2024", false, true},
        {"1 234,56 ZAR", false, true},
        {"Sales", false, true},
        {"1\xC2\xA0"
         "234",
         false, true},             // a no-break space is not removed
        {" 1000 ", true, false},   // plain spaces are removed by the test itself
        {"\t1000", false, false},  // not numeric untrimmed, but trimmed it is
    };
    for (const auto& c : table) {
        EXPECT_EQ(looks_numeric(c.text), c.numeric) << '"' << c.text << '"';
        EXPECT_EQ(is_label_text(c.text), c.label) << '"' << c.text << '"';
    }
}

}  // namespace
}  // namespace quarrow::import
