#pragma once
// What the page shows of a stored engagement ledger: the reference the engagement holds, the
// reading's disclosure, the rows counted by class, notes on the first blocked rows and the
// accounts. Replied by the ledger's import and by its view.
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/calendar.h"
#include "records/engagement_records.h"
#include "records/import_records.h"
#include "records/ledger_records.h"
#include "records/population_records.h"
#include "records/record_forms.h"

namespace quarrow::commands {

// A blocked row: its source row number and the messages of its blocking issues, joined by one space.
struct BlockedRowNote {
    std::uint32_t row_number = 0;
    std::string message;
    // The row's own sheet, named only in a ledger joined from several sheets.
    std::string sheet_name = {};

    bool operator==(const BlockedRowNote&) const = default;
    static constexpr std::string_view json_name = "BlockedRowNote";
    template <class = void>
    static auto json_fields() {
        using R = BlockedRowNote;
        return records::fields(records::field<&R::row_number>("rowNumber"), records::field<&R::message>("message"),
                               records::field<&R::sheet_name>("sheetName", records::defaulted | records::omit_empty));
    }
    QUARROW_RECORD_COMPACT_WRITER(BlockedRowNote)
};

// How many blocked rows have one cause: each blocked row counts once under each of its causes (an
// amount and a date that will not read are two), under the first blocking issue of each; the
// issues that say the same of one value (an amount that will not read, for whatever reason) are
// one cause.
struct BlockedCause {
    records::ImportIssueCode code = records::ImportIssueCode::missing_amount;
    std::uint64_t rows = 0;

    bool operator==(const BlockedCause&) const = default;
    static constexpr std::string_view json_name = "BlockedCause";
    template <class = void>
    static auto json_fields() {
        using R = BlockedCause;
        return records::fields(records::field<&R::code>("code"), records::field<&R::rows>("rows"));
    }
    QUARROW_RECORD_COMPACT_WRITER(BlockedCause)
};

// What a row set aside as the ledger's structure is: a balance brought forward (before its
// account's first posting), a total, a closing balance (a balance after the postings), a heading
// (an account's, or the column header repeated), a blank row, or a row outside the dates chosen.
enum class SetAsideKind : std::uint8_t {
    balance_brought_forward,
    total,
    closing_balance,
    heading,
    blank,
    outside_dates
};
constexpr auto json_wire_names(SetAsideKind) {
    return std::array<std::string_view, 6>{
        "balance_brought_forward", "total", "closing_balance", "heading", "blank", "outside_dates"};
}

// How many rows of one kind were set aside.
struct SetAsideCount {
    SetAsideKind kind = SetAsideKind::heading;
    std::uint64_t rows = 0;

    bool operator==(const SetAsideCount&) const = default;
    static constexpr std::string_view json_name = "SetAsideCount";
    template <class = void>
    static auto json_fields() {
        using R = SetAsideCount;
        return records::fields(records::field<&R::kind>("kind"), records::field<&R::rows>("rows"));
    }
    QUARROW_RECORD_COMPACT_WRITER(SetAsideCount)
};

// The reading a stored ledger was imported with: where the adjust panel starts when the auditor
// corrects it, so that nothing mapped before is lost by the change of one column.
struct LedgerReadingInForce {
    std::string sheet_name;
    std::uint32_t header_row = 1;
    records::ColumnMapping mapping;
    records::ImportConventions conventions;
    records::ImportRequirements requirements;
    records::ImportDecisionLedger decisions;

    bool operator==(const LedgerReadingInForce&) const = default;
    static constexpr std::string_view json_name = "LedgerReadingInForce";
    template <class = void>
    static auto json_fields() {
        using R = LedgerReadingInForce;
        return records::fields(records::field<&R::sheet_name>("sheetName"), records::field<&R::header_row>("headerRow"),
                               records::field<&R::mapping>("mapping"), records::field<&R::conventions>("conventions"),
                               records::field<&R::requirements>("requirements"),
                               records::field<&R::decisions>("decisions"));
    }
    QUARROW_RECORD_COMPACT_WRITER(LedgerReadingInForce)
};

struct LedgerView {
    records::EngagementLedgerRef ledger;
    std::vector<std::string> disclosure;
    std::uint64_t ready_rows = 0;
    std::uint64_t review_rows = 0;
    std::uint64_t set_aside_rows = 0;      // set aside as structure; the user's exclusions are not counted
    std::vector<SetAsideCount> set_aside;  // those rows by what they are, in the order of the kinds
    std::uint64_t blocked_rows = 0;
    std::vector<BlockedRowNote> blocked;  // the first ones only, in row order
    std::vector<records::AccountSummary> accounts;
    std::vector<BlockedCause> blocked_causes;  // every blocked row's causes, most frequent first
    // The first and last posting date ("%Y-%m-%d"), and the warning when they cover less of the
    // engagement's financial year than its year end implies.
    std::optional<std::string> period_from = std::nullopt;
    std::optional<std::string> period_to = std::nullopt;
    std::optional<std::string> period_warning = std::nullopt;
    // Absent for an interchange file, which has no layout to adjust, and for a ledger joined from
    // several sheets, each read under its own.
    std::optional<LedgerReadingInForce> reading = std::nullopt;
    // The fields the ledger has a column for, whatever it was read from: the rule form says at once
    // when a rule reads a field the ledger lacks.
    std::set<records::MappedField> mapped_fields;

    bool operator==(const LedgerView&) const = default;
    static constexpr std::string_view json_name = "LedgerView";
    template <class = void>
    static auto json_fields() {
        using R = LedgerView;
        return records::fields(
            records::field<&R::ledger>("ledger"), records::field<&R::disclosure>("disclosure"),
            records::field<&R::ready_rows>("readyRows"), records::field<&R::review_rows>("reviewRows"),
            records::field<&R::set_aside_rows>("setAsideRows"), records::field<&R::blocked_rows>("blockedRows"),
            records::field<&R::blocked>("blocked"), records::field<&R::accounts>("accounts"),
            records::field<&R::blocked_causes>("blockedCauses", records::defaulted),
            records::field<&R::set_aside>("setAside", records::defaulted),
            records::field<&R::period_from>("periodFrom", records::defaulted),
            records::field<&R::period_to>("periodTo", records::defaulted),
            records::field<&R::period_warning>("periodWarning", records::defaulted),
            records::field<&R::reading>("reading", records::defaulted),
            records::field<&R::mapped_fields>("mappedFields", records::defaulted));
    }
    QUARROW_RECORD_COMPACT_WRITER(LedgerView)
};

// The view holds notes on this many blocked rows at most.
inline constexpr std::size_t BLOCKED_ROW_NOTE_LIMIT = 50;

// The view of `ledger` under `reference`, with the accounts already summarised over its rows; its
// period checked against the financial year ending on `year_end`, when one is given.
LedgerView build_ledger_view(const records::EngagementLedgerRef& reference, std::vector<std::string> disclosure,
                             const records::EngagementLedger& ledger, std::vector<records::AccountSummary> accounts,
                             std::optional<platform::Date> year_end = std::nullopt);

// The same, the accounts summarised here.
LedgerView build_ledger_view(const records::EngagementLedgerRef& reference, std::vector<std::string> disclosure,
                             const records::EngagementLedger& ledger,
                             std::optional<platform::Date> year_end = std::nullopt);

}  // namespace quarrow::commands
