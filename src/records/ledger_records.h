#pragma once
// The records of an engagement's general ledger: the ledger file, the proposed reading of a ledger
// file with its questions, an assembled ledger with its running-balance reconciliation, and the
// trial-balance report. The ledger file has every form; the others are results sent compact.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "records/import_records.h"
#include "records/layout_records.h"
#include "records/population_records.h"
#include "records/record_forms.h"

namespace quarrow::records {

// ---------------------------------------------------------------------------------------------
// The engagement ledger file: the accepted import of the whole ledger, how its source was read,
// and a fingerprint. Every field is required and none takes null; the record checks no value of
// its own (the ledger check does, before every write and after every read).

inline constexpr std::string_view ENGAGEMENT_LEDGER_FINGERPRINT_VERSION = "audit-engagement-ledger-fingerprint-v1";

struct EngagementLedger {
    std::uint32_t schema_version = 1;
    std::string ledger_id;
    std::string engagement_id;
    std::vector<std::string> read_disclosure;
    AcceptedImport accepted;
    std::string fingerprint_version;
    std::string fingerprint;

    bool operator==(const EngagementLedger&) const = default;
    static constexpr std::string_view json_name = "EngagementLedger";
    template <class = void>
    static auto json_fields() {
        using R = EngagementLedger;
        return fields(field<&R::schema_version>("schemaVersion"), field<&R::ledger_id>("ledgerId"),
                      field<&R::engagement_id>("engagementId"), field<&R::read_disclosure>("readDisclosure"),
                      field<&R::accepted>("accepted"), field<&R::fingerprint_version>("fingerprintVersion"),
                      field<&R::fingerprint>("fingerprint"));
    }
    QUARROW_RECORD_FORMS(EngagementLedger)
};

// The compact form of a ledger whose fingerprint is empty, which the ledger fingerprint covers:
// the ledger's own seven keys, pointing into it rather than copying a whole ledger.
struct EngagementLedgerFingerprintInput {
    std::uint32_t schema_version = 1;
    std::string_view ledger_id;
    std::string_view engagement_id;
    const std::vector<std::string>* read_disclosure = nullptr;
    const AcceptedImport* accepted = nullptr;
    std::string_view fingerprint_version;
    std::string_view fingerprint;  // always empty

    static constexpr std::string_view json_name = "EngagementLedgerFingerprintInput";
    template <class = void>
    static auto json_fields() {
        using R = EngagementLedgerFingerprintInput;
        return fields(field<&R::schema_version>("schemaVersion"), field<&R::ledger_id>("ledgerId"),
                      field<&R::engagement_id>("engagementId"), field<&R::read_disclosure>("readDisclosure"),
                      field<&R::accepted>("accepted"), field<&R::fingerprint_version>("fingerprintVersion"),
                      field<&R::fingerprint>("fingerprint"));
    }
    static EngagementLedgerFingerprintInput of(const EngagementLedger& l) {
        return {l.schema_version,      l.ledger_id, l.engagement_id, &l.read_disclosure, &l.accepted,
                l.fingerprint_version, {}};
    }
};

// ---------------------------------------------------------------------------------------------
// A proposed reading of a ledger file

struct ReadQuestionOption {
    std::string id;  // the value the auditor's answer carries
    std::string label;

    bool operator==(const ReadQuestionOption&) const = default;
    static constexpr std::string_view json_name = "ReadQuestionOption";
    template <class = void>
    static auto json_fields() {
        using R = ReadQuestionOption;
        return fields(field<&R::id>("id"), field<&R::label>("label"));
    }
    QUARROW_RECORD_FORMS(ReadQuestionOption)
};

struct ReadQuestion {
    std::string id;
    std::string prompt;
    std::vector<ReadQuestionOption> options;

    bool operator==(const ReadQuestion&) const = default;
    static constexpr std::string_view json_name = "ReadQuestion";
    template <class = void>
    static auto json_fields() {
        using R = ReadQuestion;
        return fields(field<&R::id>("id"), field<&R::prompt>("prompt"), field<&R::options>("options"));
    }
    QUARROW_RECORD_FORMS(ReadQuestion)
};

// A visible sheet that reads as a ledger, named when a workbook holds several: its dated lines
// with an amount, and the first and last of their dates ("%Y-%m-%d"; none when no date reads yet).
struct LedgerSheet {
    std::string sheet_name;
    std::uint64_t lines = 0;
    std::optional<std::string> period_from;
    std::optional<std::string> period_to;

    bool operator==(const LedgerSheet&) const = default;
    static constexpr std::string_view json_name = "LedgerSheet";
    template <class = void>
    static auto json_fields() {
        using R = LedgerSheet;
        return fields(field<&R::sheet_name>("sheetName"), field<&R::lines>("lines"),
                      field<&R::period_from>("periodFrom"), field<&R::period_to>("periodTo"));
    }
    QUARROW_RECORD_FORMS(LedgerSheet)
};

struct LedgerRead {
    std::string sheet_name;
    std::uint32_t header_row = 1;
    LayoutProposal proposal;
    std::optional<ColumnMapping> mapping;  // none when the layout has no amount columns
    ImportConventions conventions;
    ImportRequirements requirements;
    std::vector<std::string> disclosure;  // in the order the decisions were taken
    std::vector<ReadQuestion> questions;
    // Every visible sheet that reads as a ledger, in workbook order, when there are several.
    std::vector<LedgerSheet> ledger_sheets = {};

    bool operator==(const LedgerRead&) const = default;
    static constexpr std::string_view json_name = "LedgerRead";
    template <class = void>
    static auto json_fields() {
        using R = LedgerRead;
        return fields(field<&R::sheet_name>("sheetName"), field<&R::header_row>("headerRow"),
                      field<&R::proposal>("proposal"), field<&R::mapping>("mapping"),
                      field<&R::conventions>("conventions"), field<&R::requirements>("requirements"),
                      field<&R::disclosure>("disclosure"), field<&R::questions>("questions"),
                      field<&R::ledger_sheets>("ledgerSheets", defaulted | omit_empty));
    }
    QUARROW_RECORD_FORMS(LedgerRead)
};

struct LedgerReadResult {
    std::string path;
    std::string file_name;
    LedgerRead read;

    bool operator==(const LedgerReadResult&) const = default;
    static constexpr std::string_view json_name = "LedgerReadResult";
    template <class = void>
    static auto json_fields() {
        using R = LedgerReadResult;
        return fields(field<&R::path>("path"), field<&R::file_name>("fileName"), field<&R::read>("read"));
    }
    QUARROW_RECORD_FORMS(LedgerReadResult)
};

// ---------------------------------------------------------------------------------------------
// An assembled ledger

enum class LedgerAppendMode : std::uint8_t { continuation_sheets, consecutive_periods };
constexpr auto json_wire_names(LedgerAppendMode) {
    return std::array<std::string_view, 2>{"continuation_sheets", "consecutive_periods"};
}

// Every stated balance after the first agreed with the movements under `polarity`.
struct RunningBalanceReconciled {
    std::uint32_t agreed_rows = 0;
    SignConvention polarity = SignConvention::debit_positive;
    std::string opening;
    std::string closing;
    bool operator==(const RunningBalanceReconciled&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = RunningBalanceReconciled;
        return fields(field<&R::agreed_rows>("agreedRows"), field<&R::polarity>("polarity"),
                      field<&R::opening>("opening"), field<&R::closing>("closing"));
    }
};
struct RunningBalanceDiverged {
    std::uint32_t first_divergent_row = 0;  // the source row number
    std::string expected;
    std::string stated;
    bool operator==(const RunningBalanceDiverged&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = RunningBalanceDiverged;
        return fields(field<&R::first_divergent_row>("firstDivergentRow"), field<&R::expected>("expected"),
                      field<&R::stated>("stated"));
    }
};
struct NoRunningBalance {
    std::string debit_total;
    std::string credit_total;
    bool operator==(const NoRunningBalance&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = NoRunningBalance;
        return fields(field<&R::debit_total>("debitTotal"), field<&R::credit_total>("creditTotal"));
    }
};

struct RunningBalanceOutcome : std::variant<RunningBalanceReconciled, RunningBalanceDiverged, NoRunningBalance> {
    using variant_type = std::variant<RunningBalanceReconciled, RunningBalanceDiverged, NoRunningBalance>;
    using variant_type::variant_type;
    static constexpr std::string_view json_name = "RunningBalanceOutcome";
    static constexpr std::string_view json_tag = "outcome";
    static constexpr VariantName json_variants[] = {
        {"reconciled", "Reconciled"}, {"diverged", "Diverged"}, {"no_running_balance", "NoRunningBalance"}};
    QUARROW_RECORD_COMPACT_WRITER(RunningBalanceOutcome)
};

struct AccountReconciliation {
    std::string account_key;
    RunningBalanceOutcome outcome;

    bool operator==(const AccountReconciliation&) const = default;
    static constexpr std::string_view json_name = "AccountReconciliation";
    template <class = void>
    static auto json_fields() {
        using R = AccountReconciliation;
        return fields(field<&R::account_key>("accountKey"), field<&R::outcome>("outcome"));
    }
    QUARROW_RECORD_COMPACT_WRITER(AccountReconciliation)
};

struct SourceHasNoDates {
    std::string file_name;
    std::string sheet_name;
    bool operator==(const SourceHasNoDates&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = SourceHasNoDates;
        return fields(field<&R::file_name>("fileName"), field<&R::sheet_name>("sheetName"));
    }
};
struct PeriodGap {
    std::string after;   // the end of the earlier period
    std::string before;  // the start of the later one
    bool operator==(const PeriodGap&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = PeriodGap;
        return fields(field<&R::after>("after"), field<&R::before>("before"));
    }
};

struct PeriodWarning : std::variant<SourceHasNoDates, PeriodGap> {
    using variant_type = std::variant<SourceHasNoDates, PeriodGap>;
    using variant_type::variant_type;
    static constexpr std::string_view json_name = "PeriodWarning";
    static constexpr std::string_view json_tag = "warning";
    static constexpr VariantName json_variants[] = {{"source_has_no_dates", "SourceHasNoDates"}, {"gap", "Gap"}};
    QUARROW_RECORD_COMPACT_WRITER(PeriodWarning)
};

struct AssembledSource {
    std::string file_name;
    std::string sheet_name;
    std::string workbook_fingerprint;
    std::uint64_t rows = 0;  // every class counted
    std::optional<std::string> period_from;
    std::optional<std::string> period_to;

    bool operator==(const AssembledSource&) const = default;
    static constexpr std::string_view json_name = "AssembledSource";
    template <class = void>
    static auto json_fields() {
        using R = AssembledSource;
        return fields(field<&R::file_name>("fileName"), field<&R::sheet_name>("sheetName"),
                      field<&R::workbook_fingerprint>("workbookFingerprint"), field<&R::rows>("rows"),
                      field<&R::period_from>("periodFrom"), field<&R::period_to>("periodTo"));
    }
    QUARROW_RECORD_COMPACT_WRITER(AssembledSource)
};

struct AssembledLedger {
    LedgerImportSummary summary;
    std::vector<AccountReconciliation> reconciliation;  // one per account key, first seen first
    std::vector<PeriodWarning> period_warnings;
    std::vector<AssembledSource> sources;      // in input order
    std::vector<GeneralLedgerRecord> records;  // the retained rows

    bool operator==(const AssembledLedger&) const = default;
    static constexpr std::string_view json_name = "AssembledLedger";
    template <class = void>
    static auto json_fields() {
        using R = AssembledLedger;
        return fields(field<&R::summary>("summary"), field<&R::reconciliation>("reconciliation"),
                      field<&R::period_warnings>("periodWarnings"), field<&R::sources>("sources"),
                      field<&R::records>("records"));
    }
    QUARROW_RECORD_COMPACT_WRITER(AssembledLedger)
};

// ---------------------------------------------------------------------------------------------
// Trial-balance report

inline constexpr std::string_view TRIAL_BALANCE_VERSION = "audit-trial-balance-v1";

enum class TrialBalanceOutcome : std::uint8_t { agrees, differs, missing_from_ledger, missing_from_trial_balance };
constexpr auto json_wire_names(TrialBalanceOutcome) {
    return std::array<std::string_view, 4>{"agrees", "differs", "missing_from_ledger", "missing_from_trial_balance"};
}

// Amounts are decimal texts without trailing fractional zeros.
struct TrialBalanceAccount {
    std::string account_code;
    std::optional<std::string> account_name;
    std::optional<std::string> trial_balance;
    std::optional<std::string> ledger_movement;
    std::optional<std::string> difference;  // trial balance minus ledger movement
    TrialBalanceOutcome outcome = TrialBalanceOutcome::missing_from_ledger;
    // The ledger rows of the account that could not be read: an amount among them is in no movement above.
    std::uint64_t blocked_rows = 0;

    bool operator==(const TrialBalanceAccount&) const = default;
    static constexpr std::string_view json_name = "TrialBalanceAccount";
    template <class = void>
    static auto json_fields() {
        using R = TrialBalanceAccount;
        return fields(field<&R::account_code>("accountCode"), field<&R::account_name>("accountName"),
                      field<&R::trial_balance>("trialBalance"), field<&R::ledger_movement>("ledgerMovement"),
                      field<&R::difference>("difference"), field<&R::outcome>("outcome"),
                      field<&R::blocked_rows>("blockedRows", defaulted));
    }
    QUARROW_RECORD_COMPACT_WRITER(TrialBalanceAccount)
};

struct TrialBalanceReport {
    std::string version;
    std::vector<TrialBalanceAccount> accounts;  // in byte order of the normalised code
    std::string trial_balance_total = "0";
    std::string ledger_movement_total = "0";
    std::string difference_total = "0";
    bool reconciles = false;

    bool operator==(const TrialBalanceReport&) const = default;
    static constexpr std::string_view json_name = "TrialBalanceReport";
    template <class = void>
    static auto json_fields() {
        using R = TrialBalanceReport;
        return fields(field<&R::version>("version"), field<&R::accounts>("accounts"),
                      field<&R::trial_balance_total>("trialBalanceTotal"),
                      field<&R::ledger_movement_total>("ledgerMovementTotal"),
                      field<&R::difference_total>("differenceTotal"), field<&R::reconciles>("reconciles"));
    }
    QUARROW_RECORD_COMPACT_WRITER(TrialBalanceReport)
};

}  // namespace quarrow::records
