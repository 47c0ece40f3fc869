// The accounts a layout described by hand lists as signed the other way, as the auditor types
// them: each is the account the postings are stored under that it names, however the reading
// holds it ("3900" typed, "3900 Retained earnings" held), and one that names none, or several, is
// asked about rather than left to read nothing.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "import/account_sections.h"
#include "import/import_run.h"
#include "ledger/reading/sheet_facts.h"
#include "platform/prose.h"
#include "platform/unicode.h"

namespace quarrow::ledger::reading {

namespace {

constexpr const QuestionKind& kUnmatched = questions::unmatched_sign_account;

// An account the postings are stored under: its key (the code, else the name) and what else names
// it.
struct HeldAccount {
    std::string key;
    std::vector<std::string> names;
};

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One account named alike: as written, with the leading zeros a number cell drops, or in another
// case.
bool same_name(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (all_digits(a) && all_digits(b)) {
        a.remove_prefix(std::min(a.find_first_not_of('0'), a.size() - 1));
        b.remove_prefix(std::min(b.find_first_not_of('0'), b.size() - 1));
        return a == b;
    }
    return platform::to_lower_ascii(a) == platform::to_lower_ascii(b);
}

// A text and the code it gives when read as an account heading ("3900 Retained earnings" gives
// 3900, "Bank (1000)" gives 1000), and for an account held, the name beside that code.
std::vector<std::string> forms_of(std::string_view text, bool with_name = false) {
    std::vector<std::string> forms{std::string(text)};
    if (const auto section = import::section_of_heading(text); section && !section->code_synthesised) {
        forms.push_back(section->code);
        if (with_name && !section->name.empty()) forms.push_back(section->name);
    }
    return forms;
}

// The accounts an import under the reading would store postings under, in the order met.
std::vector<HeldAccount> held_accounts(const ReadState& s, const records::ColumnMapping& mapping) {
    std::vector<HeldAccount> out;
    std::map<std::string, std::size_t, std::less<>> index;
    import::visit_import_rows(
        s.sheet, s.header_row, mapping, s.read.conventions, ledger_read_requirements(),
        [&](const records::ImportedRow& row) {
            const records::NormalizedFields& n = row.normalized;
            const std::optional<std::string>& key = n.account_code ? n.account_code : n.account_name;
            if (!key || !n.amount || row.classification == records::RowClassification::structural_excluded) return;
            const auto [it, added] = index.try_emplace(*key, out.size());
            if (!added) return;
            HeldAccount held{*key, forms_of(*key, true)};
            for (const std::optional<std::string>& other : {n.account_code, n.account_name}) {
                if (!other || *other == *key) continue;
                for (std::string& form : forms_of(*other, true)) held.names.push_back(std::move(form));
            }
            out.push_back(std::move(held));
        });
    return out;
}

// The held accounts a typed entry names: the one held exactly as typed, else every one that any
// of its forms names.
std::vector<std::string> named_by(std::string_view typed, const std::vector<HeldAccount>& held) {
    const auto exact = std::find_if(held.begin(), held.end(), [&](const HeldAccount& a) { return a.key == typed; });
    if (exact != held.end()) return {exact->key};
    std::vector<std::string> out;
    const std::vector<std::string> typed_forms = forms_of(typed);
    for (const HeldAccount& a : held) {
        const bool named = std::any_of(typed_forms.begin(), typed_forms.end(), [&](const std::string& t) {
            return std::any_of(a.names.begin(), a.names.end(), [&](const std::string& n) { return same_name(t, n); });
        });
        if (named) out.push_back(a.key);
    }
    return out;
}

std::vector<std::string> quoted(const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    for (const std::string& t : texts) out.push_back("'" + t + "'");
    return out;
}

// Up to four held accounts, as the question names them beside the entry that names none.
std::string some_held(const std::vector<HeldAccount>& held) {
    constexpr std::size_t kNamed = 4;
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < held.size() && i < kNamed; ++i) keys.push_back(held[i].key);
    std::string words = platform::in_prose(quoted(keys));
    if (held.size() > kNamed) words += " and " + std::to_string(held.size() - kNamed) + " more";
    return words;
}

records::ReadQuestion unmatched_question(const std::string& typed, const std::vector<std::string>& named,
                                         const std::vector<HeldAccount>& held, const std::string& sheet) {
    records::ReadQuestion q;
    q.id = named.empty() ? kUnmatched.about(typed) : questions::ambiguous_sign_account.about(typed);
    const std::string lead = "The layout lists '" + typed + "' among the accounts signed the other way, ";
    if (named.empty()) {
        q.prompt = lead + "but no posting of '" + sheet + "' is stored under an account it names" +
                   (held.empty() ? "" : " (they are stored under " + some_held(held) + ")") +
                   ", so it would turn no amount and the account meant would keep the layout's sign. Correct the "
                   "list, giving each account as the ledger holds it, and read the sheet again.";
    } else {
        q.prompt = lead + "which names " + std::to_string(named.size()) + " accounts the postings are stored under, " +
                   platform::in_prose(quoted(named)) +
                   ", and each read in the other sign gives different money. Give the one meant as the ledger holds "
                   "it, and read the sheet again.";
    }
    return q;
}

}  // namespace

// Only the hand road lists accounts: the read's own are the keys its questions asked about.
void settle_unmatched_sign_account(ReadState& s) {
    if (!s.by_hand() || !s.mapping) return;
    auto* signed_amounts = std::get_if<records::SignedAmounts>(&s.mapping->amount);
    if (!signed_amounts || signed_amounts->opposite_sign_accounts.empty()) return;
    const std::vector<HeldAccount> held = held_accounts(s, *s.mapping);
    std::set<std::string> resolved;
    std::vector<std::string> renamed;
    for (const std::string& entry : signed_amounts->opposite_sign_accounts) {
        const std::string typed(platform::trim_white_space(entry));
        const std::vector<std::string> named = named_by(typed, held);
        if (named.size() != 1) {
            s.ask(unmatched_question(typed, named, held, s.sheet.sheet_name));
            resolved.insert(entry);
            continue;
        }
        if (named.front() != entry) renamed.push_back("'" + typed + "' as '" + named.front() + "'");
        resolved.insert(named.front());
    }
    signed_amounts->opposite_sign_accounts = std::move(resolved);
    if (!renamed.empty()) {
        s.say("The accounts signed the other way are read as the postings are stored: " + platform::in_prose(renamed) +
              ".");
    }
}

}  // namespace quarrow::ledger::reading
