#include "import/heading_roles.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "platform/unicode.h"

namespace quarrow::import {

namespace {

struct Alias {
    std::string_view heading;  // normalised: a-z and 0-9 only
    HeaderRole role;
};

using R = HeaderRole;

// Every heading the proposal recognises, kept sorted for the binary search.
// A heading matches only as a whole: no prefixes, no substrings.
constexpr std::array<Alias, 97 + 76 + 29 + 11> kAliases = [] {
    std::array<Alias, 97 + 76 + 29 + 11> a{{
        {"date", R::date},
        {"postingdate", R::date},
        {"documentdate", R::date},
        {"transactiondate", R::date},
        {"datum", R::date},
        {"transaksiedatum", R::date},
        {"dr", R::debit},
        {"debit", R::debit},
        {"debitamount", R::debit},
        {"debiet", R::debit},
        {"cr", R::credit},
        {"credit", R::credit},
        {"creditamount", R::credit},
        {"krediet", R::credit},
        {"amount", R::amount},
        {"value", R::amount},
        {"signedamount", R::amount},
        {"bedrag", R::amount},
        {"dc", R::debit_credit_indicator},
        {"indicator", R::debit_credit_indicator},
        {"debitcredit", R::debit_credit_indicator},
        {"drcr", R::debit_credit_indicator},
        {"crdr", R::debit_credit_indicator},
        {"balance", R::running_balance},
        {"runningbalance", R::running_balance},
        {"cumulative", R::running_balance},
        {"cumulativebalance", R::running_balance},
        {"saldo", R::running_balance},
        {"lopendesaldo", R::running_balance},
        {"journal", R::journal_number},
        {"journalno", R::journal_number},
        {"journalnumber", R::journal_number},
        {"joernaal", R::journal_number},
        {"document", R::document_number},
        {"documentno", R::document_number},
        {"documentnumber", R::document_number},
        {"invoice", R::document_number},
        {"invoicenumber", R::document_number},
        {"dokument", R::document_number},
        {"batch", R::batch_number},
        {"batchno", R::batch_number},
        {"batchnumber", R::batch_number},
        {"lot", R::batch_number},
        {"reference", R::reference},
        {"referencenumber", R::reference},
        {"verwysing", R::reference},
        {"description", R::description},
        {"details", R::description},
        {"narrative", R::description},
        {"beskrywing", R::description},
        {"omskrywing", R::description},
        {"account", R::account_code},
        {"accountcode", R::account_code},
        {"glaccount", R::account_code},
        {"rekening", R::account_code},
        // The account's number under the names systems give it, in the languages of the ledgers
        // read ("N\u00B0 compte" drops its sign: ncompte).
        {"accountno", R::account_code},
        {"accountnumber", R::account_code},
        {"accountnr", R::account_code},
        {"acctno", R::account_code},
        {"acctnumber", R::account_code},
        {"acctcode", R::account_code},
        {"glaccountno", R::account_code},
        {"glaccountnumber", R::account_code},
        {"glaccountcode", R::account_code},
        {"glacctno", R::account_code},
        {"glcode", R::account_code},
        {"ledgeraccount", R::account_code},
        {"konto", R::account_code},
        {"kontonummer", R::account_code},
        {"kontonr", R::account_code},
        {"sachkonto", R::account_code},
        {"compte", R::account_code},
        {"ncompte", R::account_code},
        {"nocompte", R::account_code},
        {"cuenta", R::account_code},
        {"conto", R::account_code},
        {"conta", R::account_code},
        {"rekeningnummer", R::account_code},
        {"rekeningnr", R::account_code},
        {"nrkonta", R::account_code},
        {"accountname", R::account_name},
        {"accountdesc", R::account_name},
        {"accountdescription", R::account_name},
        {"rekeningnaam", R::account_name},
        {"counterparty", R::counterparty},
        {"contra", R::counterparty},
        {"contraacc", R::counterparty},
        {"contraaccount", R::counterparty},
        {"type", R::source_type},
        {"entrytype", R::source_type},
        {"sourcetype", R::source_type},
        {"transactiontype", R::source_type},
        {"tipe", R::source_type},
        {"costcentre", R::cost_centre},
        {"costcenter", R::cost_centre},
        {"cc", R::cost_centre},
        {"kostesentrum", R::cost_centre},
        // The headings general-ledger reports print for the reference, the narrative and the two
        // sides, in the languages whose dates are read: accents folded ("Libell\u00E9" is libelle),
        // Cyrillic lower-cased.
        {"data", R::date},
        {"fecha", R::date},
        {"tanggal", R::date},
        {"tarikh", R::date},
        {"\u0434\u0430\u0442\u0430", R::date},  // дата
        {"voucher", R::reference},
        {"voucherno", R::reference},
        {"vouchernumber", R::reference},
        {"vchno", R::reference},
        {"vchrno", R::reference},
        {"refno", R::reference},
        {"beleg", R::reference},
        {"belegnr", R::reference},
        {"belegnummer", R::reference},
        {"piece", R::reference},
        {"npiece", R::reference},
        {"nopiece", R::reference},
        {"referencia", R::reference},
        {"comprobante", R::reference},
        {"poliza", R::reference},
        {"riferimento", R::reference},
        {"referentie", R::reference},
        {"boekstuk", R::reference},
        {"referensi", R::reference},
        {"rujukan", R::reference},
        {"particulars", R::description},
        {"narration", R::description},
        {"buchungstext", R::description},
        {"libelle", R::description},
        {"concepto", R::description},
        {"descripcion", R::description},
        {"descricao", R::description},
        {"historico", R::description},
        {"descrizione", R::description},
        {"causale", R::description},
        {"keterangan", R::description},
        {"uraian", R::description},
        {"butiran", R::description},
        {"explicatii", R::description},
        {"opis", R::description},
        {"\u043E\u043F\u0438\u0441", R::description},                                      // опис
        {"\u043E\u043F\u0438\u0441\u0430\u043D\u0438\u0435", R::description},              // описание
        {"\u0441\u043E\u0434\u0435\u0440\u0436\u0430\u043D\u0438\u0435", R::description},  // содержание
        {"soll", R::debit},
        {"debe", R::debit},
        {"cargo", R::debit},
        {"debito", R::debit},
        {"dare", R::debit},
        {"debet", R::debit},
        {"duguje", R::debit},
        {"\u0434\u0435\u0431\u0435\u0442", R::debit},        // дебет
        {"\u0434\u0435\u0431\u0438\u0442", R::debit},        // дебит
        {"\u0434\u0443\u0433\u0443\u0458\u0435", R::debit},  // дугује
        {"\u0434\u043E\u043B\u0436\u0438", R::debit},        // должи
        {"haben", R::credit},
        {"haber", R::credit},
        {"abono", R::credit},
        {"credito", R::credit},
        {"avere", R::credit},
        {"kredit", R::credit},
        {"potrazuje", R::credit},
        {"\u043A\u0440\u0435\u0434\u0438\u0442", R::credit},                    // кредит
        {"\u043F\u043E\u0442\u0440\u0430\u0436\u0443\u0458\u0435", R::credit},  // потражује
        {"\u043F\u043E\u0431\u0430\u0440\u0443\u0432\u0430", R::credit},        // побарува
        {"sh", R::debit_credit_indicator},
        {"sollhaben", R::debit_credit_indicator},
        {"dp", R::debit_credit_indicator},
        {"dk", R::debit_credit_indicator},
        {"\u0434\u043A", R::debit_credit_indicator},  // дк
        {"vouchertype", R::source_type},
        {"vchtype", R::source_type},
        {"solde", R::running_balance},
        {"saldoprogressivo", R::running_balance},
        {"\u0441\u0430\u043B\u044C\u0434\u043E", R::running_balance},  // сальдо
        {"documento", R::document_number},
        {"\u0434\u043E\u043A\u0443\u043C\u0435\u043D\u0442", R::document_number},  // документ
        // Variants English exports print ("Debits", "Doc Date", "JE#", "Ref"), and the headings of
        // ledgers in Catalan, Welsh, Basque and German that name a date, a side, the narrative or the entry.
        {"debits", R::debit},
        {"credits", R::credit},
        {"docdate", R::date},
        {"postdate", R::date},
        {"voucherdate", R::date},
        {"je", R::journal_number},
        {"jeno", R::journal_number},
        {"ref", R::reference},
        {"amountinlocalcurrency", R::amount},
        {"belegdatum", R::date},
        {"buchungsdatum", R::date},
        {"deure", R::debit},
        {"haver", R::credit},
        {"concepte", R::description},
        {"descripcio", R::description},
        {"dyddiad", R::date},
        {"debyd", R::debit},
        {"credyd", R::credit},
        {"disgrifiad", R::description},
        {"cyfeirnod", R::reference},
        {"cyfrif", R::account_code},
        {"zorra", R::debit},
        {"hartzekoa", R::credit},
        {"kontua", R::account_code},
        {"deskribapena", R::description},
        {"kontzeptua", R::description},
        {"saldoa", R::running_balance},
        {"assentament", R::journal_number},
        {"accountid", R::account_code},
        // Journals and booking batches that name two accounts a row: the debit account's column
        // is the row's account (its credit or contra account is told by `names_contra_account`),
        // beside one amount.
        {"contadebito", R::account_code},
        {"contadedebito", R::account_code},
        {"debitaccount", R::account_code},
        {"sollkonto", R::account_code},
        {"md", R::account_code},  // Czech "MD" (má dáti), beside "Dal"
        {"valor", R::amount},
        {"umsatz", R::amount},
        {"castka", R::amount},
        {"sollhabenkennzeichen", R::debit_credit_indicator},
        {"belegfeld1", R::reference},
        {"doklad", R::reference},
    }};
    std::sort(a.begin(), a.end(), [](const Alias& x, const Alias& y) { return x.heading < y.heading; });
    return a;
}();

constexpr bool aliases_distinct() {
    for (std::size_t i = 1; i < kAliases.size(); ++i) {
        if (kAliases[i - 1].heading == kAliases[i].heading) return false;
    }
    return true;
}
static_assert(aliases_distinct(), "an alias may name one role only");

constexpr std::size_t kLongestAlias = [] {
    std::size_t n = 0;
    for (const Alias& a : kAliases) n = std::max(n, a.heading.size());
    return n;
}();

}  // namespace

namespace {

// The heading as the aliases are written: trimmed, a trailing note in brackets ("Balance (R)")
// cut, ASCII letters lower-cased and everything but letters and digits dropped. None when nothing
// is left or more than the longest alias is.
std::optional<std::string_view> normalised_heading(std::string_view heading, char (&buffer)[kLongestAlias],
                                                   bool* beyond_ascii = nullptr) noexcept {
    std::string_view text = platform::trim_white_space(heading);
    if (text.ends_with(')')) {
        const std::size_t open = text.rfind('(');
        if (open != std::string_view::npos) text = text.substr(0, open);
    }
    if (text.empty()) return std::nullopt;
    std::size_t length = 0;
    for (const char c : text) {
        char kept;
        if (c >= 'a' && c <= 'z')
            kept = c;
        else if (c >= 'A' && c <= 'Z')
            kept = static_cast<char>(c - 'A' + 'a');
        else if (c >= '0' && c <= '9')
            kept = c;
        else {
            if (beyond_ascii != nullptr && static_cast<unsigned char>(c) >= 0x80) *beyond_ascii = true;
            continue;
        }
        if (length == kLongestAlias) return std::nullopt;
        buffer[length++] = kept;
    }
    if (length == 0) return std::nullopt;
    return std::string_view(buffer, length);
}

// The ASCII letter a Latin letter with a diacritic is written with, lower-cased: U+00C0 to U+017F
// and Romanian's comma-below letters. 0 for any other scalar; 's' twice for the sharp s.
char folded_latin(char32_t c) noexcept {
    // U+00C0 to U+00FF, then U+0100 to U+017F; a space where no single letter stands.
    static constexpr std::string_view kLatin1 = "aaaaaa ceeeeiiii nooooo ouuuuy  aaaaaa ceeeeiiii nooooo ouuuuy y";
    static constexpr std::string_view kExtendedA =
        "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiii  jjkkkllllllllllnnnnnnnnnoooooo  rrrrrrssssssssttttttuuuuuu"
        "uuuuuuwwyyyzzzzzzs";
    static_assert(kLatin1.size() == 0x40 && kExtendedA.size() == 0x80);
    char folded = ' ';
    if (c >= 0xC0 && c <= 0xFF) folded = kLatin1[c - 0xC0];
    if (c >= 0x100 && c <= 0x17F) folded = kExtendedA[c - 0x100];
    if (c >= 0x218 && c <= 0x21B) folded = c < 0x21A ? 's' : 't';
    return folded == ' ' ? 0 : folded;
}

// The heading as the aliases of other scripts are written: as `normalised_heading`, but with Latin
// letters' diacritics folded away ("D\u00E9bit" is debit, "Stra\u00DFe" strasse) and Cyrillic letters
// lower-cased and kept; every other character dropped.
std::optional<std::string_view> folded_heading(std::string_view heading, char (&buffer)[kLongestAlias]) noexcept {
    std::string_view text = platform::trim_white_space(heading);
    if (text.ends_with(')')) {
        const std::size_t open = text.rfind('(');
        if (open != std::string_view::npos) text = text.substr(0, open);
    }
    std::size_t length = 0;
    const auto keep = [&](char c) {
        if (length == kLongestAlias) return false;
        buffer[length++] = c;
        return true;
    };
    for (std::size_t pos = 0; pos < text.size();) {
        const platform::Utf8Decoded d = platform::decode_utf8(text, pos);
        pos += d.length;
        if (!d.valid) continue;
        char32_t c = d.scalar;
        if (c < 0x80) {
            const char a = static_cast<char>(c);
            if (a >= 'A' && a <= 'Z') {
                if (!keep(static_cast<char>(a - 'A' + 'a'))) return std::nullopt;
            } else if ((a >= 'a' && a <= 'z') || (a >= '0' && a <= '9')) {
                if (!keep(a)) return std::nullopt;
            }
            continue;
        }
        if (c == 0xDF) {
            if (!keep('s') || !keep('s')) return std::nullopt;
            continue;
        }
        if (const char f = folded_latin(c); f != 0) {
            if (!keep(f)) return std::nullopt;
            continue;
        }
        // Cyrillic: capitals to their small letters, then kept as written.
        if (c >= 0x410 && c <= 0x42F) c += 0x20;
        if (c >= 0x400 && c <= 0x40F) c += 0x50;
        if (c >= 0x430 && c <= 0x45F) {
            if (!keep(static_cast<char>(0xC0 | (c >> 6))) || !keep(static_cast<char>(0x80 | (c & 0x3F))))
                return std::nullopt;
        }
    }
    if (length == 0) return std::nullopt;
    return std::string_view(buffer, length);
}

std::optional<HeaderRole> role_of(std::string_view normalised) noexcept {
    const auto it = std::lower_bound(kAliases.begin(), kAliases.end(), normalised,
                                     [](const Alias& a, std::string_view key) { return a.heading < key; });
    if (it == kAliases.end() || it->heading != normalised) return std::nullopt;
    return it->role;
}

}  // namespace

std::optional<HeaderRole> header_role(std::string_view heading) noexcept {
    char buffer[kLongestAlias];
    bool beyond_ascii = false;
    const std::optional<std::string_view> normalised = normalised_heading(heading, buffer, &beyond_ascii);
    if (normalised) {
        if (const auto role = role_of(*normalised)) return role;
    }
    // Only a heading with letters beyond ASCII is read again, its accents folded: an ASCII heading
    // reads as it always has. (One left early as too long for any alias is too long folded too.)
    if (!beyond_ascii) return std::nullopt;
    const std::optional<std::string_view> folded = folded_heading(heading, buffer);
    if (!folded) return std::nullopt;
    return role_of(*folded);
}

ContraHeading contra_heading(std::string_view heading) noexcept {
    static constexpr std::string_view kCredit[] = {"creditaccount", "contacredito", "contadecredito", "habenkonto",
                                                   "dal"};
    static constexpr std::string_view kContra[] = {"contra",        "contraacc",    "contraaccount",
                                                   "contrapartida", "contrapartie", "gegenkonto",
                                                   "tegenrekening", "motkonto",     "modkonto"};
    char buffer[kLongestAlias];
    bool beyond_ascii = false;
    std::optional<std::string_view> normalised = normalised_heading(heading, buffer, &beyond_ascii);
    if (beyond_ascii) normalised = folded_heading(heading, buffer);
    if (!normalised) return ContraHeading::none;
    if (std::find(std::begin(kCredit), std::end(kCredit), *normalised) != std::end(kCredit))
        return ContraHeading::credit_account;
    if (std::find(std::begin(kContra), std::end(kContra), *normalised) != std::end(kContra))
        return ContraHeading::contra;
    return ContraHeading::none;
}

AccountHeading account_heading(std::string_view heading) noexcept {
    static constexpr std::string_view kNumbers[] = {"accountno",      "accountnumber", "accountnr",       "acctno",
                                                    "acctnumber",     "glaccountno",   "glaccountnumber", "glacctno",
                                                    "kontonummer",    "kontonr",       "ncompte",         "nocompte",
                                                    "rekeningnummer", "rekeningnr",    "nrkonta",         "accountid"};
    static constexpr std::string_view kBare[] = {"account",   "glaccount", "ledgeraccount", "rekening", "konto",
                                                 "sachkonto", "compte",    "cuenta",        "conto",    "conta"};
    char buffer[kLongestAlias];
    const std::optional<std::string_view> normalised = normalised_heading(heading, buffer);
    if (!normalised) return AccountHeading::other;
    if (std::find(std::begin(kNumbers), std::end(kNumbers), *normalised) != std::end(kNumbers))
        return AccountHeading::number;
    if (std::find(std::begin(kBare), std::end(kBare), *normalised) != std::end(kBare)) return AccountHeading::bare;
    return AccountHeading::other;
}

bool looks_numeric(std::string_view text) noexcept {
    bool any = false;
    for (const char c : text) {
        switch (c) {
            case ',':
            case ' ':
            case 'R':
            case '(':
            case ')':
            case '-':
                continue;
            default:
                break;
        }
        if ((c < '0' || c > '9') && c != '.') return false;
        any = true;
    }
    return any;
}

bool is_label_text(std::string_view text) noexcept {
    const std::string_view trimmed = platform::trim_white_space(text);
    return !trimmed.empty() && !looks_numeric(trimmed);
}

}  // namespace quarrow::import
