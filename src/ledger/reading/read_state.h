#pragma once
// The state one sheet's reading carries through the steps of pipeline.cpp, and the steps
// themselves, each in the file named by the question it settles. Both roads take the same steps:
// the read seeds the state with the template header or the proposed layout, a layout described by
// hand with the auditor's mapping and conventions, each a candidate the sheet's proofs must
// accept. A step that needs nothing of a road skips itself. Only the reading's own files include
// this.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "import/account_sections.h"
#include "import/account_structure.h"
#include "import/workbook.h"
#include "ledger/import_outlook.h"
#include "ledger/ledger_reading.h"
#include "ledger/reading/questions.h"
#include "platform/calendar.h"
#include "records/import_records.h"
#include "records/ledger_records.h"

namespace quarrow::ledger::reading {

using Answers = std::map<std::string, std::string>;

// Where a convention's reading came from: proposed by the read, typed on the hand layout (a
// candidate the sheet's proofs must accept), or proven by an earlier step's figures.
enum class Candidate : std::uint8_t { proposed, typed, proven };

// Section headings and an account column that name different accounts: the proposal's open point
// about it, and the auditor's answer (the headings, or the column) once given.
struct AccountSource {
    std::optional<import::CompetingAccountSources> competing;
    std::string text;
    std::optional<bool> headings;
};

// A sheet whose rows name no account, read as the one account its title or its name names: what
// the proposal said of it, settled or left open.
struct NamedSheetAccount {
    import::SheetAccount named;
    bool settled = false;  // the proposal reads every row as the account the sheet settles on
    bool asked = false;    // the proposal left open which of two the sheet names
};

struct ReadState {
    ReadState(const import::LoadedWorksheet& s, const Answers& a, std::optional<platform::Date> y)
        : sheet(s), answers(a), year_end(y) {}

    const import::LoadedWorksheet& sheet;
    const Answers& answers;
    std::optional<platform::Date> year_end;

    // The road's seed: the template's header row, the proposed layout, or the layout by hand (beside
    // which the proposal is only a witness of what the rows name).
    std::optional<std::uint32_t> template_header;
    records::LayoutProposal proposal;
    const HandLayout* hand = nullptr;

    std::uint32_t header_row = 1;
    std::optional<records::ColumnMapping> mapping;
    records::LedgerRead read;
    Candidate decimal = Candidate::proposed;
    Candidate direction = Candidate::proposed;
    Candidate date_order = Candidate::proposed;

    // What a step finds for a later one.
    AccountSource account_source;
    std::optional<NamedSheetAccount> sheet_account;
    std::vector<std::uint64_t> amount_columns;
    bool date_order_settled = false;
    std::optional<ImportOutlook> outlook;

    bool by_hand() const { return hand != nullptr; }
    bool from_template() const { return template_header.has_value(); }
    // The proposed layout road (neither the template nor a layout by hand).
    bool proposed() const { return !hand && !template_header; }
    const std::string* answer(const QuestionKind& kind) const {
        const auto it = answers.find(std::string(kind.id));
        return it == answers.end() ? nullptr : &it->second;
    }
    bool asked(const QuestionKind& kind) const;
    void ask(records::ReadQuestion q) { read.questions.push_back(std::move(q)); }
    void say(std::string sentence) { read.disclosure.push_back(std::move(sentence)); }
};

using Step = void (*)(ReadState&);

// ---- sheet_layout.cpp
void settle_layout(ReadState& s);           // the header row and the layout's first sentence (no_header)
void settle_mapping(ReadState& s);          // the mapping: the template's, the proposal's or the auditor's
void settle_missing_columns(ReadState& s);  // missing_columns
void settle_amount_layout(ReadState& s);    // the amount layout's sentence and columns
void settle_indicator_marks(ReadState& s);  // the answers to indicator_mark: taken into the layout
void settle_currency_tokens(ReadState& s);  // the currencies the auditor accepted, said
void settle_result(ReadState& s);           // the read as the import takes it

// ---- account_source.cpp
void settle_layout_points(ReadState& s);   // the proposal's open points: unresolved_, account_source, sheet_account
void settle_account_source(ReadState& s);  // the auditor's choice between headings and column, said

// ---- amount_columns.cpp
void settle_amount_columns(ReadState& s);  // amount_columns

// ---- amount_currency.cpp
void settle_amount_currency(ReadState& s);  // amount_currency

// ---- companies.cpp
void settle_companies(ReadState& s);  // companies

// ---- sheet_account.cpp
void settle_sheet_account(ReadState& s);  // sheet_account, and the sections sentence

// ---- date_order.cpp
void settle_date_order(ReadState& s);     // date_order
void settle_stated_period(ReadState& s);  // the period a title states

// ---- decimal_convention.cpp
void settle_decimal_convention(ReadState& s);  // decimal_convention

// ---- contra_postings.cpp
void settle_contra_postings(ReadState& s);  // contra_postings

// ---- signed_direction.cpp
void settle_signed_direction(ReadState& s);  // signed_direction, account_sign:
void settle_one_sided(ReadState& s);         // amounts_one_side

// ---- signed_figures.cpp
void settle_signed_figures(ReadState& s);  // signed_figures

// ---- unmatched_sign_account.cpp
void settle_unmatched_sign_account(ReadState& s);  // unmatched_sign_account:, the hand's list as stored

// ---- balance_check.cpp
void settle_balance_check(ReadState& s);   // balance_disagrees, by the running balance
void settle_printed_totals(ReadState& s);  // balance_disagrees, by the totals the sheet prints

// ---- unread_columns.cpp
void settle_unread_columns(ReadState& s);

// ---- import_forms.cpp: what the import under the reading would block, known before Import
void settle_outlook(ReadState& s);
void settle_import_forms(ReadState& s);        // currency_token:, side_marks, indicator_mark:, ...
void settle_nothing_usable(ReadState& s);      // nothing_usable
void settle_dates_outside_year(ReadState& s);  // dates_outside_year

// ---- balance_lines.cpp
void settle_balance_lines(ReadState& s);    // balance_lines
void settle_numbered_lines(ReadState& s);   // balance lines with a number of their own, said
void settle_balance_figures(ReadState& s);  // opening_lines, and the rows the figures set aside

// ---- group_headings.cpp
void settle_group_headings(ReadState& s);    // group_headings, and the groups read down, said
void settle_undated_postings(ReadState& s);  // undated_postings

// ---- pipeline.cpp: the one table of steps, for every road
records::LedgerRead run_steps(ReadState& s);

}  // namespace quarrow::ledger::reading
