#pragma once
// Joining the imported pieces of one general ledger (sheets that continue one another, or files
// of consecutive periods) into one ledger in the interchange form: the retained postings, a
// summary, an account-by-account check of the running balances the client's ledger states, and
// warnings about the periods covered. Pieces read under different sign conventions, or periods
// that overlap when they should follow one another, are refused.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/import_records.h"
#include "records/ledger_records.h"

namespace quarrow::ledger {

struct LedgerAssemblyError {
    enum class Kind : std::uint8_t { no_sources, sign_conventions_differ, periods_overlap };
    Kind kind = Kind::no_sources;
    std::string detail;  // the sentence of the last two kinds, whose texts carry several values

    // AUDIT_LEDGER_ASSEMBLY_FAILED for every kind.
    std::string_view code() const { return "AUDIT_LEDGER_ASSEMBLY_FAILED"; }
    std::string message() const;
    bool operator==(const LedgerAssemblyError&) const = default;
};

// The days one piece of the ledger covers, under the name its words give it, and the accounts its
// postings belong to: pieces of different accounts (one account's card a sheet) count nothing
// twice whatever days they share. No accounts: not known, so shared with every piece.
struct NamedPeriod {
    std::string name;
    std::string from;  // ISO dates
    std::string to;
    std::set<std::string, std::less<>> accounts = {};

    // Whether the two may hold the same postings: they share an account, or either's are unknown.
    bool shares_accounts(const NamedPeriod& other) const;
};

// Two pieces meant to follow one another that both cover some days and share an account: `first`
// the one that starts first, `from` to `to` the days they share.
struct PeriodOverlap {
    std::string first;
    std::string second;
    std::string from;
    std::string to;
    bool operator==(const PeriodOverlap&) const = default;
};

// The first overlap of pieces taken in order of their periods, if any, between pieces that share
// an account. The one place that decides
// whether consecutive periods can be appended, so that what is said before a join and the join's
// refusal agree.
std::optional<PeriodOverlap> first_period_overlap(std::span<const NamedPeriod> periods);
// "'<first>' and '<second>' both cover <from> to <to>; appending them would count those
// transactions twice."
std::string overlap_sentence(const PeriodOverlap& overlap);

std::expected<records::AssembledLedger, LedgerAssemblyError> assemble_engagement_ledger(
    std::span<const records::ImportResult> sources, records::LedgerAppendMode append_mode);

}  // namespace quarrow::ledger
