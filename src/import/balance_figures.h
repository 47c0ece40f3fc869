#pragma once
// Which rows of a ledger grouped by account are balances and totals by the sheet's own figures,
// whatever their words: an undated row that closes its account's rows and prints the sums of its
// postings is the account's total; the row that opens the account and that total leaves out is a
// balance brought forward; a row that carries a balance and no amount at the start or the end of
// its account moves nothing. Read from the cells in one pass, before the rows are normalised, so
// that the import and the look ahead of it set the same rows aside.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "import/account_sections.h"
#include "import/row_groups.h"
#include "import/row_normalisation.h"
#include "platform/decimal.h"
#include "records/import_records.h"

namespace quarrow::import {

struct BalanceFigures {
    // Every row the figures set aside, their words aside.
    std::set<std::uint32_t> set_aside;
    // Of those, the rows whose words would not have set them aside, by what the figures show.
    std::vector<std::uint32_t> totals;         // undated, closing the account, printing its sums
    std::vector<std::uint32_t> openings;       // opening the account, left out by its total
    std::vector<std::uint32_t> balance_lines;  // a balance and no amount, opening or closing the account
    // Undated rows printing both sides of the sums of every posting above them (since the sheet's
    // start or its previous such row), the running balance unchanged: the sheet's total, whatever
    // the account cell says.
    std::vector<std::uint32_t> sheet_totals;
    // Undated rows with words in the account column and no amount: no posting.
    std::vector<std::uint32_t> word_lines;
    // Rows that open their account and that its total leaves out, which the figures cannot settle
    // alone: they carry a number of their own, or a running balance other than their amount. Set
    // aside only on the auditor's word.
    std::vector<std::uint32_t> asked_openings;
    // Rows that open accounts which print no total, each in the same words that no other row of
    // those accounts uses, with the running balance (where printed) at their own amount: balances
    // brought forward or first postings, which nothing in the sheet proves. Set aside only on the
    // auditor's word, with the asked openings.
    std::vector<std::uint32_t> unproven_openings;
    std::string unproven_words;
    // Dated rows that sum their account's postings since its start or its previous such row, or
    // on which the running balance does not move: subtotals, in journals too.
    std::vector<std::uint32_t> subtotals;
    // Account headings that also carry the account's opening balance: set aside with the heading.
    std::vector<std::uint32_t> opening_headings;
    // A journal printed by entry: the entries whose first row's fields its lines take.
    RowGroups row_groups;
};

// `sections` under section-header account assignment, else the lone heading rows; with
// `asked_openings_are_balances` the asked and the unproven openings are set aside too.
BalanceFigures balance_figures(std::span<const SourceRowGroup> groups, const records::ColumnMapping& mapping,
                               const records::ImportConventions& conventions, const SectionAssignment* sections,
                               const std::set<std::uint32_t>& heading_rows, bool asked_openings_are_balances);

// What a row moves, debits positive, as the figures above read its amount cells: none for a row
// without an amount, or (`unread`) with one that does not read.
struct RowMovement {
    std::optional<platform::Decimal> net;
    bool unread = false;
    std::optional<platform::Decimal> balance;  // the running balance printed on the row
};
std::vector<RowMovement> row_movements(std::span<const SourceRowGroup> groups, const records::ColumnMapping& mapping,
                                       const records::ImportConventions& conventions);

}  // namespace quarrow::import
