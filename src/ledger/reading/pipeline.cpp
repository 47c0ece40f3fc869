// The pipeline every reading takes: a sheet's layout through each settle step, then what its import would block.
#include "ledger/reading/settle_steps.h"

#include <algorithm>

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>
#include "import/account_structure.h"
#include "import/cell_dates.h"
#include "import/heading_roles.h"
#include "import/import_request.h"
#include "import/import_run.h"
#include "import/labels.h"
#include "import/layout_proposal.h"
#include "import/workbook_detail.h"
#include "import/workbook_scan.h"
#include "ledger/import_outlook.h"
#include "ledger/interchange_file.h"
#include "ledger/ledger_assembly.h"
#include "ledger/ledger_proofs.h"
#include "ledger/money_proofs.h"
#include "ledger/path_text.h"
#include "platform/calendar.h"
#include "platform/unicode.h"

namespace quarrow::ledger::reading {

// An open point of the proposal as the auditor is asked it: where nothing on the sheet names the
// account, what would name it, since no layout described by hand can supply one.
std::string with_fix(const std::string& unresolved) {
    if (unresolved !=
        "Say where the account comes from: no account column was recognised and no section header "
        "rows were seen.")
        return unresolved;
    return unresolved +
           " Add a column that holds each row's account, or write the account's code and name in a title above the "
           "header (such as 'Account 1000 Bank'), and read the file again.";
}

// Which sign is a debit is still asked, for the sheet or an account.
bool direction_open(const records::LedgerRead& read) {
    return std::any_of(read.questions.begin(), read.questions.end(), [](const records::ReadQuestion& q) {
        return q.id == kDirectionQuestion || q.id.starts_with(kAccountSignPrefix);
    });
}

records::LedgerRead read_proposed_sheet(const import::LoadedWorksheet& sheet, records::LayoutProposal proposal,
                                        const std::map<std::string, std::string>& answers) {
    records::LedgerRead read;
    read.conventions = workbook_conventions({U'.', U','}, records::DateConvention::auto_safe, std::nullopt,
                                            accepted_currency_tokens(answers));
    std::uint32_t header_row = 1;
    if (proposal.header_row) {
        header_row = *proposal.header_row;
        const std::size_t fields = proposal.columns.size();
        read.disclosure.push_back("Row " + std::to_string(header_row) + " is the column header, naming " +
                                  std::to_string(fields) + " recognised field" + (fields == 1 ? "" : "s") + ".");
    } else {
        read.questions.push_back(records::ReadQuestion{
            "no_header",
            "No row in this sheet reads as a column header, so the layout must be described by hand.",
            {}});
    }
    const AccountSource source = account_source(sheet, proposal, answers);
    const std::optional<NamedSheetAccount> sheet_account = named_sheet_account(sheet, proposal);
    const import::SheetAccountSource sheet_account_chosen = sheet_account_source(answers);
    for (std::size_t i = 0; i < proposal.unresolved.size(); ++i) {
        if (source.competing && proposal.unresolved[i] == source.text) {
            if (!source.headings) read.questions.push_back(account_source_question(source));
            continue;
        }
        if (sheet_account && sheet_account->asked &&
            proposal.unresolved[i] == import::sheet_account_question_text(sheet_account->named)) {
            if (sheet_account_chosen == import::SheetAccountSource::named)
                read.questions.push_back(sheet_account_question(sheet_account->named));
            continue;
        }
        read.questions.push_back(
            records::ReadQuestion{"unresolved_" + std::to_string(i), with_fix(proposal.unresolved[i]), {}});
    }
    settle_amount_columns(sheet, answers, proposal, read);
    std::optional<records::ColumnMapping> mapping;
    if (proposal.amount) {
        mapping = mapping_from_proposal(proposal);
        if (source.headings == true) take_account_from_headings(*mapping);
        if (const auto missing = missing_requirements(*mapping); !missing.empty())
            read.questions.push_back(missing_requirements_question(missing));
        if (const auto shared = shared_accounts(sheet, header_row, *mapping)) settle_companies(*shared, answers, read);
    }
    if (source.headings) {
        // The column is named by the field it is now mapped as, as the rule form names it: a rule on
        // the other counterparty field would find no column.
        const records::MappedFieldKind kept = role_column(proposal, HeaderRole::account_code)
                                                  ? records::MappedFieldKind::counterparty_code
                                                  : records::MappedFieldKind::counterparty;
        read.disclosure.push_back(std::string("Section headings and the '") + source.competing->column_heading +
                                  "' column name different accounts; the auditor chose " +
                                  (*source.headings ? "the section headings, and the column is kept as each line's " +
                                                          import::field_label(records::mapped_field(kept)) + "."
                                                    : std::string("the column.")));
    }
    const bool sections =
        mapping ? std::holds_alternative<records::AccountsFromSectionHeaders>(mapping->account_assignment)
                : std::holds_alternative<records::AccountsFromSectionHeaders>(proposal.account_assignment);
    if (sections && sheet_account) {
        disclose_sheet_account(*sheet_account, sheet_account_chosen, read);
    } else if (sections) {
        read.disclosure.push_back("Rows are grouped in sections; each account is read from its own heading row.");
    }

    const auto date_column = role_column(proposal, HeaderRole::date);
    if (date_column) read.conventions.dates.required_field = records::DateField::transaction;
    if (settle_date_order(sheet, header_row, date_column, answers, read)) {
        if (const auto period = stated_period(sheet, header_row, read.conventions.dates.convention)) {
            read.conventions.dates.expected_from = period->first;
            read.conventions.dates.expected_to = period->second;
            read.disclosure.push_back("The ledger states its own period; dates outside " + period->first + " to " +
                                      period->second + " will be flagged for review, never silently dropped.");
        }
    }

    const std::vector<std::uint64_t> columns = amount_columns(proposal, read);
    if (auto* marked = mapping ? std::get_if<records::AmountWithIndicator>(&mapping->amount) : nullptr)
        take_mark_answers(answers, *marked, read);
    disclose_accepted_tokens(read.conventions.accepted_currency_tokens, read);
    const auto balance_column = role_column(proposal, HeaderRole::running_balance);
    // Without a header nothing was read, so no convention is said to be proven or to default.
    std::vector<std::string> unread;
    const auto separators = settle_decimal(
        sheet, header_row, columns, mapping ? &*mapping : nullptr, balance_column,
        prove_decimal_convention(sheet.rows, header_row, columns, read.conventions.accepted_currency_tokens,
                                 proposal.header_row ? read.disclosure : unread),
        answers, read);
    read.conventions.decimal = records::DecimalConvention{separators.first, separators.second};
    if (mapping) {
        settle_direction(sheet, header_row, balance_column, answers, *mapping, read);
        check_against_balance(sheet, header_row, balance_column, *mapping, read);
    }

    if (mapping && proposal.header_row) disclose_unread_columns(sheet, header_row, *mapping, read);
    read.sheet_name = sheet.sheet_name;
    read.header_row = header_row;
    read.mapping = std::move(mapping);
    read.proposal = std::move(proposal);
    read.requirements = ledger_read_requirements();
    return read;
}

// ---------------------------------------------------------------------------------------------
// Several sheets that read as a ledger

// A sheet whose only open point is which of two accounts its title and its name give reads as a
// ledger all the same: the answer settles it, and its rows are not to be left out unsaid.
bool reads_as_ledger(const SheetLook& look, const import::LoadedWorksheet& sheet) {
    if (look.template_header) return true;
    if (!look.proposal.amount) return false;
    if (look.proposal.unresolved.empty()) return true;
    const auto account = named_sheet_account(sheet, look.proposal);
    return account && account->asked && look.proposal.unresolved.size() == 1;
}

// The reading, with what its import would block asked before Import.
namespace {

// Postings that mostly fall outside the financial year, in years no other calendar explains
// (those are asked as another era's): asked, or, answered, imported as dated and said.
void settle_dates_outside_year(const ImportOutlook& outlook, const std::map<std::string, std::string>& answers,
                               std::optional<platform::Date> year_end, records::LedgerRead& read) {
    if (!year_end || std::any_of(read.questions.begin(), read.questions.end(),
                                 [](const records::ReadQuestion& q) { return q.id == "date_era"; }))
        return;
    std::optional<records::ReadQuestion> q = dates_outside_year(outlook, *year_end);
    if (!q) return;
    const auto answer = answers.find(std::string(DATES_OUTSIDE_YEAR_QUESTION));
    if (answer != answers.end() && answer->second == AS_DATED_CHOICE) {
        read.disclosure.push_back(q->prompt.substr(0, q->prompt.find(':')) +
                                  "; the auditor chose to import them as dated.");
        return;
    }
    read.questions.push_back(std::move(*q));
}

// What the import under a reading would block or leave to a proof, settled or asked before
// Import: the same last step on every road.
void settle_import_outlook(const import::LoadedWorksheet& sheet, const std::map<std::string, std::string>& answers,
                           std::optional<platform::Date> year_end, records::LedgerRead& read, bool by_hand) {
    const ImportOutlook outlook = import_outlook(sheet, read, import_run_options(answers));
    stand_behind(outlook, read, year_end);
    settle_dates_outside_year(outlook, answers, year_end, read);
    settle_one_sided(sheet, outlook, answers, read, by_hand);
    // Where the rows that open the accounts are asked about, the totals that leave them out are
    // that question, not another.
    if (!outlook.figures.asked_openings.empty() && outlook.totals.first_leaves_out_opening)
        std::erase_if(read.questions, [](const records::ReadQuestion& q) { return q.id == "balance_disagrees"; });
    // Opening rows the auditor has already said are balances or postings are not asked again as
    // balance lines a total counts.
    std::vector<std::uint64_t> counted = outlook.counted_balance_lines;
    if (answers.contains(OPENING_LINES_QUESTION)) {
        const auto answered = [&](std::uint64_t row) {
            const auto& f = outlook.figures;
            return std::find(f.unproven_openings.begin(), f.unproven_openings.end(), row) !=
                       f.unproven_openings.end() ||
                   std::find(f.asked_openings.begin(), f.asked_openings.end(), row) != f.asked_openings.end();
        };
        std::erase_if(counted, answered);
    }
    settle_counted_balance_lines(counted, outlook.moved_balance_lines, answers, read);
    disclose_counted_numbered_lines(outlook.counted_numbered_lines, outlook.moved_balance_lines, read);
    settle_balance_figures(outlook, answers, read);
    // Which sign is a debit is asked last: a currency accepted first may let the balance prove it.
    std::stable_partition(read.questions.begin(), read.questions.end(),
                          [](const records::ReadQuestion& q) { return q.id != kDirectionQuestion; });
}

// A hand layout that takes the account from no column and no heading: the account the sheet
// names above its rows (its title or its name), as the read takes it, or the question between
// the two.
void take_sheet_account(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                        const std::map<std::string, std::string>& answers, records::ColumnMapping& mapping,
                        records::LedgerRead& read) {
    if (!missing_account(mapping)) return;
    const auto header = std::find_if(sheet.rows.begin(), sheet.rows.end(), [&](const import::WorksheetRow& row) {
        return row.original_row_number >= header_row;
    });
    const import::SheetAccount named =
        import::sheet_account(sheet.rows, static_cast<std::size_t>(header - sheet.rows.begin()), sheet.sheet_name);
    if (!named.title && !named.name) return;
    if (named.settled()) {
        mapping.account_assignment = records::AccountsFromSectionHeaders{};
        read.disclosure.push_back(import::sheet_account_observation(named));
        return;
    }
    const import::SheetAccountSource source = sheet_account_source(answers);
    if (source == import::SheetAccountSource::named) {
        read.questions.push_back(sheet_account_question(named));
        return;
    }
    mapping.account_assignment = records::AccountsFromSectionHeaders{};
    disclose_sheet_account(NamedSheetAccount{named, false, true}, source, read);
}

// A hand layout that leaves the day/month order to the dates ("auto_safe") would block every
// ambiguous one: the order is proven from the mapped date columns as the read proves it, or asked.
void settle_hand_date_order(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                            const records::ColumnMapping& mapping, const std::map<std::string, std::string>& answers,
                            records::LedgerRead& read) {
    if (read.conventions.dates.convention != records::DateConvention::auto_safe) return;
    std::vector<const import::WorksheetCell*> cells;
    for (const auto& column : {mapping.transaction_date, mapping.posting_date, mapping.document_date}) {
        if (!column) continue;
        const auto below = column_cells_below(sheet, header_row, *column);
        cells.insert(cells.end(), below.begin(), below.end());
    }
    const std::size_t said = read.disclosure.size();
    settle_date_order_of(cells, answers, read);
    // Dates that read whichever way leave the layout's reading as it was: nothing to say.
    if (read.conventions.dates.convention == records::DateConvention::auto_safe) read.disclosure.resize(said);
}

}  // namespace

records::LedgerRead read_one_sheet(const import::LoadedWorksheet& sheet, SheetLook look,
                                   const std::map<std::string, std::string>& answers,
                                   std::optional<platform::Date> year_end) {
    records::LedgerRead read = look.template_header ? read_template_sheet(sheet, *look.template_header,
                                                                          accepted_currency_tokens(answers), answers)
                                                    : read_proposed_sheet(sheet, std::move(look.proposal), answers);
    settle_import_outlook(sheet, answers, year_end, read, false);
    return read;
}

records::LedgerRead read_hand_sheet(const import::LoadedWorksheet& sheet, const HandLayout& hand,
                                    const std::map<std::string, std::string>& answers,
                                    std::optional<platform::Date> year_end) {
    records::LedgerRead read;
    read.disclosure.push_back("Mapping set by the auditor on the adjust panel.");
    read.sheet_name = sheet.sheet_name;
    read.header_row = hand.header_row;
    read.conventions = hand.conventions;
    // A currency the auditor accepted when asked counts as the panel's own.
    for (const std::string& token : accepted_currency_tokens(answers))
        read.conventions.accepted_currency_tokens.insert(token);
    records::ColumnMapping mapping = hand.mapping;
    settle_hand_decimal(sheet, hand.header_row, mapping, answers, read);
    take_sheet_account(sheet, hand.header_row, answers, mapping, read);
    if (auto* marked = std::get_if<records::AmountWithIndicator>(&mapping.amount))
        take_mark_answers(answers, *marked, read);
    settle_hand_date_order(sheet, hand.header_row, mapping, answers, read);
    settle_account_signs(sheet, hand.header_row, answers, mapping, read);
    // The running balance checks the layout as it checks the read: the sign it proves, and a
    // balance that never adds up with the amounts.
    if (!direction_open(read)) settle_stated_direction(sheet, hand.header_row, answers, mapping, read);
    check_against_balance(sheet, hand.header_row, mapping.running_balance, mapping, read, true);
    const auto balance_check = std::find_if(read.questions.begin(), read.questions.end(),
                                            [](const records::ReadQuestion& q) { return q.id == "balance_disagrees"; });
    const std::string never_adds_up = balance_check == read.questions.end() ? std::string() : balance_check->prompt;
    disclose_unread_columns(sheet, hand.header_row, mapping, read);
    read.mapping = std::move(mapping);
    read.requirements = ledger_read_requirements();
    settle_import_outlook(sheet, answers, year_end, read, true);
    // Totals that disagree with the layout are the auditor's to import past once the layout is
    // theirs: kept with the ledger and said, as the import keeps them. A running balance that never
    // adds up is asked all the same.
    std::erase_if(read.questions, [&](const records::ReadQuestion& q) {
        return q.id == "balance_disagrees" && q.prompt != never_adds_up;
    });
    return read;
}

}  // namespace quarrow::ledger::reading
