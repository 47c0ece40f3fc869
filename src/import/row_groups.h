#pragma once
// Reports print rows in groups: a row gives fields that the rows beneath it leave blank. A journal
// printed by entry gives its date, number and memo on each entry's first row only (a row of their
// own without an amount, or the entry's first line); a ledger printed by account gives each
// account's code and name, and its opening balance, on a heading row that posts nothing. Those
// fields are read down to each line of the group where the figures prove the grouping (each
// entry's lines balance; the running balance runs on from the heading's balance through the lines)
// or the auditor says so. Read from the cells before the rows are normalised, so that the import
// and the look ahead of it read the same rows.

#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "import/row_normalisation.h"
#include "records/import_records.h"

namespace quarrow::import {

struct RowGroups {
    enum class Kind : std::uint8_t { entry, account };
    // A row whose fields its lines leave blank, and those lines.
    struct Group {
        std::uint32_t first_row = 0;
        bool heading = false;  // the first row posts nothing of its own
        std::vector<std::uint32_t> lines;
        bool proven = false;   // an entry's postings net to nothing; an account's balance runs through its lines
        bool balance = false;  // an account's heading prints its balance brought forward
    };
    Kind kind = Kind::entry;
    std::vector<Group> groups;
    // Every group is proven by its figures: the grouping is the sheet's own.
    bool proven = false;
    // The first rows' fields were read down (proven, or on the auditor's word).
    bool carried = false;
    // The first rows that post nothing: headings of their groups once their fields are read down.
    std::set<std::uint32_t> headings;
    // The fields read down, as the layout names them ("date", "journal number", ...).
    std::vector<std::string> fields;

    std::size_t lines() const;
};

// Finds the groups among `groups` (entries where a date column is mapped, else accounts where an
// account column is) and, where every one is proven or `carry_unproven`, gives each of their lines
// a private copy of its row that holds the first row's cells where its own are blank. Rows with
// total or balance words take nothing.
RowGroups carry_group_fields(std::vector<SourceRowGroup>& groups, const records::ColumnMapping& mapping,
                             const records::ImportConventions& conventions, bool carry_unproven);

}  // namespace quarrow::import
