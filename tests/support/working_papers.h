/*
 * Builds finished audit projects and turns the evidence of such a run into an in-memory workbook,
 * then into .xlsx bytes. The project functions run the stages in order: import, population, risk
 * configuration and plan, preview, finalisation. working_paper_of lays an evidence set out as
 * sheets of cells keyed by zero-based row and column, writing general content first and the run's
 * own cells over it. A test may then edit the cells, hide rows or queue XML edits before
 * xlsx_bytes_of serialises the whole paper to JSON and has a Python script write the file. Edits
 * made after that call do not reach the bytes already returned.
 */
#pragma once
// Working papers for the export's tests: a finalised single-run project and a paired one, the
// sheets a working paper of their evidence holds (cells placed as the page places them, so that a
// test can tamper with any of them), and those sheets written as .xlsx bytes by python3-xlsxwriter
// (tests/fixtures/write_working_paper.py).
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "commands/paired_selection_commands.h"
#include "paper/workbook_check.h"
#include "paper/writer_forms.h"
#include "platform/calendar.h"
#include "platform/timestamp.h"
#include "platform/workbook/xlsx_reader.h"
#include "project/lifecycle_inputs.h"
#include "project/project_finalisation.h"
#include "project/project_history.h"
#include "project/project_preview.h"
#include "project/snapshot_verification.h"
#include "project/working_state.h"
#include "selection/finalisation.h"
#include "support/command_calls.h"
#include "support/fixture_files.h"
#include "support/joined_year.h"
#include "support/selection_samples.h"

namespace quarrow::testing {

// One cell as the JSON for the writer states it. The value is held as text whatever the kind, so a
// number keeps the exact digits it was given, and a date-time holds its serial as decimal text.
struct PaperCell {
    // The order is part of the contract with xlsx_bytes_of, which uses the enumerator's position
    // as an index into its array of kind names. A kind added or moved here needs the same change
    // there, or cells go out under another kind's name.
    enum class Kind { text, number, formula, blank, date_time };
    Kind kind = Kind::text;
    std::string value;
    std::string format = {};  // a number format set on the cell; empty: none
};

// A sheet as a sparse grid: a position missing from the map has no cell at all, which differs from
// a cell holding an empty text or one of kind blank.
struct PaperSheet {
    std::string name;
    bool hidden = false;
    // The map's ordering, by row and then by column, is relied on: sheet_layout_json meets the
    // cells of a row side by side and so handles each row's height once, and the cells go to the
    // writer row by row.
    std::map<std::pair<std::uint32_t, std::uint32_t>, PaperCell> cells;  // (row, column), 0-based
    // Zero-based indexes kept apart from the cells. insert_row and remove_row shift cells only, so
    // these name rows of the sheet as it is finally written.
    std::vector<std::uint32_t> hidden_rows = {};
    std::vector<std::uint32_t> hidden_columns = {};

    // Each setter replaces the whole cell, its format included, so a format has to be set after
    // the value. Writing to a filled position overwrites it, which is how the later passes in
    // working_paper_of put the run's values over the general ones.
    void text(std::uint32_t row, std::uint32_t column, std::string value) {
        cells[{row, column}] = {PaperCell::Kind::text, std::move(value)};
    }
    void number(std::uint32_t row, std::uint32_t column, std::string value) {
        cells[{row, column}] = {PaperCell::Kind::number, std::move(value)};
    }
    // A spreadsheet serial (days since 1899-12-30) under a date-time format.
    void date_time(std::uint32_t row, std::uint32_t column, std::string serial) {
        cells[{row, column}] = {PaperCell::Kind::date_time, std::move(serial)};
    }
    // Moves every row from `row` on one row down.
    void insert_row(std::uint32_t row) {
        // Map keys cannot be changed in place, so the shifted cells go into a second map that then
        // replaces the first. With insert_row(4), a cell on row 3 stays, one on row 4 goes to row
        // 5, and row 4 is left without cells for the test to fill.
        std::map<std::pair<std::uint32_t, std::uint32_t>, PaperCell> moved;
        for (auto& [at, cell] : cells) moved[{at.first >= row ? at.first + 1 : at.first, at.second}] = cell;
        cells = std::move(moved);
    }
    // Drops the row's cells and closes the gap. With remove_row(5), row 4 stays and row 6 becomes
    // row 5. The rows below move up even when the removed row held no cells.
    void remove_row(std::uint32_t row) {
        std::map<std::pair<std::uint32_t, std::uint32_t>, PaperCell> kept;
        for (auto& [at, cell] : cells) {
            if (at.first != row) kept[{at.first > row ? at.first - 1 : at.first, at.second}] = cell;
        }
        cells = std::move(kept);
    }
};

// Everything xlsx_bytes_of needs for one workbook. The sheets reach the writer in the order of the
// vector, and the replacements and additions travel beside them as separate lists.
struct WorkingPaper {
    std::vector<PaperSheet> sheets;
    // Edits of a written part's XML (part, old text, new text), for what the writer cannot write.
    std::vector<std::array<std::string, 3>> replacements = {};
    // Parts added to the package (name, text), for what the writer never writes.
    std::vector<std::array<std::string, 2>> additions = {};
    // What its document properties state, as the page states them.
    paper::DocumentProperties properties = {};

    // Finds a sheet by its exact name, side prefix included, and returns a reference for editing
    // in place. Adding a sheet to the vector may invalidate that reference.
    PaperSheet& sheet(std::string_view name) {
        for (PaperSheet& s : sheets) {
            if (s.name == name) return s;
        }
        // A missing name marks the test as failed without stopping it, and the first sheet is
        // returned so that the caller still has something to work on. The paper must therefore
        // hold at least one sheet.
        ADD_FAILURE() << "no sheet " << name;
        return sheets.front();
    }
};

// The first data row of every sheet: row four holds the headings.
inline constexpr std::uint32_t kFirstDataRow = 4;

// The title bands where the page writes them: columns B and C of rows 1 and 2.
inline PaperSheet titled_sheet(std::string name) {
    // The name is moved into the sheet first, so the title cell below reads it from s.name; the
    // parameter no longer holds it. The two texts in column C are general ones that title_band
    // replaces when working_paper_of builds the paper.
    PaperSheet s{std::move(name), false, {}};
    s.text(0, 1, "Zelvik");
    s.text(0, 2, s.name);
    s.text(1, 1, "Quarrow");
    s.text(1, 2, "Quarrow working paper");
    return s;
}

template <std::size_t N>
void headings(PaperSheet& s, const std::array<std::string_view, N>& texts) {
    // Index 3 is the fourth row, directly above kFirstDataRow. Heading c lands in column c, so the
    // order of the array decides the columns, and the row writers below must use matching column
    // numbers.
    for (std::uint32_t c = 0; c < N; ++c) s.text(3, c, std::string(texts[c]));
}

// The serial a spreadsheet stores for an RFC 3339 instant or an ISO date.
inline std::string serial_of(const std::string& text) {
    // Both branches below bring the text to milliseconds since 1970-01-01, so one formula serves
    // dates and instants.
    std::int64_t millis = 0;
    // A plain date is tried first and becomes midnight of its day. Other text is read as an RFC
    // 3339 instant, and whatever lies below a millisecond is cut off by the integer division.
    if (auto date = platform::parse_iso_date(text)) {
        millis = date->day_number() * 86400000;
    } else {
        const platform::Timestamp instant = platform::parse_rfc3339(text).value();
        millis = instant.unix_seconds() * 1000 + instant.nanos() / 1'000'000;
    }
    char digits[64];
    // 25569 is the number of days from 1899-12-30 to 1970-01-01, which moves the count onto the
    // spreadsheet's base. For 2025-03-05T12:00:00Z, 20152.5 days have passed since 1970, which
    // gives 45721.5.
    const double serial = 25569.0 + static_cast<double>(millis) / 86400000.0;
    // to_chars without a precision gives the shortest text that reads back as the same double, so
    // no digits are lost on the way to the writer. It adds no terminating zero, hence the string
    // is built from the start and end pointers.
    const auto end = std::to_chars(digits, digits + sizeof digits, serial).ptr;
    return std::string(digits, end);
}

// A value the run determines, written the way the page writes its kind.
inline void stated_value(PaperSheet& s, std::uint32_t row, std::uint32_t column, paper::CellStatement kind,
                         const std::optional<std::string>& value) {
    // Without a value nothing is written, and a cell already at that position keeps its content.
    // That matters where run cells are laid over a filled row.
    if (!value) return;
    switch (kind) {
        case paper::CellStatement::whole:
        case paper::CellStatement::amount:
            s.number(row, column, *value);
            break;
        case paper::CellStatement::instant:
        case paper::CellStatement::date:
            s.date_time(row, column, serial_of(*value));
            break;
        // Kinds not named above end up as text. A new kind that should be a number or a date needs
        // a case of its own here, or it is silently written as a string.
        default:
            s.text(row, column, *value);
    }
}

// The cells of one row the run determines.
inline void row_cells(PaperSheet& s, std::uint32_t row, const std::vector<paper::ExportRowCell>& cells) {
    for (const paper::ExportRowCell& cell : cells) stated_value(s, row, cell.column, cell.kind, cell.value);
}

// Lays the memo out as one label and value per row. The eight manifest entries fill rows 4 to 11,
// the count of selected items takes row 12, and the memo fields start at row 13.
inline PaperSheet memo_sheet(const std::string& name, const paper::ExportEvidence& e) {
    PaperSheet s = titled_sheet(name);
    headings(s, std::array<std::string_view, 4>{"Area", "Field", "Authoritative value", "Review note"});
    // The table points at the strings inside the evidence instead of copying them. It is used up
    // within this function, while the evidence passed in is still alive.
    const std::pair<const char*, const std::string*> manifest[] = {
        {"Project ID", &e.project_id},
        {"Run ID", &e.run_id},
        {"Finalised snapshot fingerprint", &e.snapshot_fingerprint},
        {"Sample-run record fingerprint", &e.record_fingerprint},
        {"Selection fingerprint", &e.selection_fingerprint},
        {"Population fingerprint", &e.population_fingerprint},
        {"Mapping fingerprint", &e.mapping_fingerprint},
        {"Workbook hash", &e.workbook_hash},
    };
    std::uint32_t row = kFirstDataRow;
    for (const auto& [label, value] : manifest) {
        s.text(row, 0, "Manifest");
        s.text(row, 1, label);
        s.text(row++, 2, *value);
    }
    s.text(row, 0, "Sample");
    s.text(row, 1, "Actual total selected items");
    s.number(row++, 2, std::to_string(e.selected_items.size()));
    // As the page writes them: each value on a row of its own, a note beside the value before it.
    std::map<std::string, std::uint32_t> rows;
    // Walks the fields in their given order, with the map remembering the latest row of each
    // label. A note must come after its value to land beside it.
    for (const paper::ExportMemoField& field : e.memo_fields) {
        // An absent field gets no row. This differs from a field that has a kind but no value,
        // whose label is still written with nothing beside it.
        if (field.kind == paper::CellStatement::absent) continue;
        auto at = rows.find(field.label);
        // A value opens a new row even if its label has been seen; a note does so only if its
        // label has no row yet. Take a value, a second value and a note that share one label and
        // come first: the values go to rows 13 and 14, and the note joins row 14.
        if (at == rows.end() || !field.in_note) {
            // insert_or_assign, unlike insert, moves a known label on to its newest row, so a
            // later note joins the latest value. The row is stored before the increment two lines
            // down.
            at = rows.insert_or_assign(field.label, row).first;
            s.text(row, 0, "Run");
            s.text(row++, 1, field.label);
        }
        stated_value(s, at->second, field.in_note ? 3 : 2, field.kind, field.value);
    }
    return s;
}

// Gives text for every input: a missing amount shows as a question mark, where amount_cell would
// leave the position empty.
inline std::string decimal_text(const std::optional<platform::Decimal>& d) { return d ? d->to_string() : "?"; }

// Writes one row per item in the order of the evidence. Amounts are text here; working_paper_of
// then lays item_rows over the same rows, starting again at kFirstDataRow, so the two lists have
// to run in the same order.
inline PaperSheet selected_items_sheet(const std::string& name, const paper::ExportEvidence& e) {
    PaperSheet s = titled_sheet(name);
    headings(s, paper::SELECTED_ITEMS_HEADINGS);
    std::uint32_t row = kFirstDataRow;
    for (const paper::ExportSelectedItem& item : e.selected_items) {
        // Numbers the items from 1 whatever the first data row is: row 4 gives 1 and row 6 gives
        // 3.
        s.number(row, 0, std::to_string(row - kFirstDataRow + 1));
        s.text(row, 1, item.selected_item_id);
        s.text(row, 2, item.unit_id);
        s.text(row, 3, "Random");
        s.text(row, 5, decimal_text(item.amount));
        s.text(row, 6, "GBP");
        s.text(row, 12, item.source_workbook);
        s.text(row, 13, item.source_worksheet);
        s.number(row, 14, std::to_string(item.source_row_number));
        s.text(row, 15, item.source_row_id);
        ++row;
    }
    return s;
}

// Writes one row per line, with the line's ID both in column 2 and as the source row ID in column
// 15. The lines of an item must stand together and in the order of item_lines, because
// working_paper_of lays each item's cells over that many rows in turn.
inline PaperSheet underlying_lines_sheet(const std::string& name, const paper::ExportEvidence& e) {
    PaperSheet s = titled_sheet(name);
    headings(s, paper::UNDERLYING_LINES_HEADINGS);
    std::uint32_t row = kFirstDataRow;
    for (const paper::ExportUnderlyingLine& line : e.underlying_lines) {
        s.text(row, 0, line.selected_item_id);
        s.text(row, 1, line.unit_id);
        s.text(row, 2, line.line_id);
        s.text(row, 3, decimal_text(line.amount));
        s.text(row, 12, line.source_workbook);
        s.text(row, 13, line.source_worksheet);
        s.number(row, 14, std::to_string(line.row_number));
        s.text(row, 15, line.line_id);
        ++row;
    }
    return s;
}

inline void amount_cell(PaperSheet& s, std::uint32_t row, std::uint32_t column,
                        const std::optional<platform::Decimal>& amount) {
    if (amount) s.number(row, column, amount->to_string());
}

inline PaperSheet population_summary_sheet(const std::string& name, const paper::ExportEvidence& e) {
    PaperSheet s = titled_sheet(name);
    headings(s, paper::POPULATION_SUMMARY_HEADINGS);
    std::uint32_t row = kFirstDataRow;
    for (const paper::ExportSummaryRow& summary : e.summary_rows) {
        s.text(row, 0, summary.type);
        s.text(row, 1, summary.label);
        // The five measures sit in pairs of count and amount: measure 0 takes columns 2 and 3,
        // measure 4 takes columns 10 and 11, and the currency follows in 12. A missing count is
        // written as 0, while a missing amount leaves its position empty.
        for (std::uint32_t f = 0; f < 5; ++f) {
            // The category rows repeat the population in the columns the run does not state.
            s.number(row, 2 + 2 * f, std::to_string(summary.items[f].value_or(0)));
            amount_cell(s, row, 3 + 2 * f, summary.amounts[f]);
        }
        s.text(row, 12, summary.currency);
        if (summary.notes) s.text(row, 13, *summary.notes);
        ++row;
    }
    return s;
}

// Serves both the rows kept out of the population and the units a side left out of its draw. The
// code and the reason fall back to fixed texts, so those columns are filled on every row;
// categories and source details are written only when the evidence has them.
inline void exclusion_row(PaperSheet& s, std::uint32_t row, const paper::ExportExclusionRow& excluded) {
    s.text(row, 0, excluded.unit_id);
    s.text(row, 1, excluded.state);
    s.text(row, 2, excluded.reason_code.value_or("Blocked"));
    s.text(row, 3, excluded.reason.value_or("Kept out of the population"));
    amount_cell(s, row, 4, excluded.amount);
    s.text(row, 5, "GBP");
    if (excluded.categories) s.text(row, 10, *excluded.categories);
    if (excluded.source_workbook) s.text(row, 12, *excluded.source_workbook);
    if (excluded.source_worksheet) s.text(row, 13, *excluded.source_worksheet);
    if (excluded.source_row_number) s.number(row, 14, std::to_string(*excluded.source_row_number));
    if (excluded.source_row_id) s.text(row, 15, *excluded.source_row_id);
}

inline PaperSheet exclusions_sheet(const paper::ExportEvidenceSet& evidence) {
    PaperSheet s = titled_sheet("Exclusions and Blocked Rows");
    headings(s, paper::EXCLUSIONS_HEADINGS);
    // One counter runs through all the lists, so no list overwrites another. With two kept-out
    // rows and three units left out by the first side, these fill rows 4 and 5 and rows 6 to 8,
    // and a second side starts at row 9.
    std::uint32_t row = kFirstDataRow;
    for (const paper::ExportExclusionRow& kept : evidence.kept_out_rows) exclusion_row(s, row++, kept);
    for (const paper::ExportSide& side : evidence.sides) {
        for (const paper::ExportExclusionRow& left : side.evidence.left_out_rows) exclusion_row(s, row++, left);
    }
    return s;
}

template <std::size_t N>
PaperSheet headed_sheet(std::string name, const std::array<std::string_view, N>& texts) {
    PaperSheet s = titled_sheet(std::move(name));
    headings(s, texts);
    return s;
}

// A sheet of rows the run determines, each cell written the way the page writes its kind.
template <std::size_t N>
PaperSheet rows_sheet(std::string name, const std::array<std::string_view, N>& texts,
                      const std::vector<paper::ExportSheetRow>& rows) {
    PaperSheet s = headed_sheet(std::move(name), texts);
    std::uint32_t row = kFirstDataRow;
    // The rows follow each other without gaps: a row whose cells have no values still takes up its
    // place.
    for (const paper::ExportSheetRow& wanted : rows) row_cells(s, row++, wanted.cells);
    return s;
}

// Has a layout of its own, without title bands or the heading row of the other sheets: labels
// stand in column 0 and each side has a column to their right.
inline PaperSheet overview_sheet(const paper::ExportEvidenceSet& evidence) {
    PaperSheet s{"Paired Run Overview", false, {}};
    const paper::ExportOverview& o = evidence.overview;
    s.text(0, 0, "Paired selection run");
    s.text(0, 1, o.pair_id);
    s.text(1, 0, "Entity");
    s.text(1, 1, o.entity);
    s.text(2, 0, "Section");
    s.text(2, 1, o.section);
    s.text(4, 0, "");
    s.text(5, 0, "Run ID");
    s.text(6, 0, "Selected items");
    s.text(7, 0, "Finalised at");
    // Side k goes to column k + 1, so two sides fill columns 1 and 2. The finalisation time is
    // written as the text it is given as, not as a spreadsheet serial.
    for (std::uint32_t k = 0; k < o.sides.size(); ++k) {
        s.text(4, k + 1, o.sides[k].side);
        s.text(5, k + 1, o.sides[k].run_id);
        s.number(6, k + 1, std::to_string(o.sides[k].selected_items));
        s.text(7, k + 1, o.sides[k].finalised_at);
    }
    // Row 8 is the first one free below the fixed labels. Each skipped side takes one row from
    // there.
    std::uint32_t row = 8;
    for (const records::SkippedSide& skipped : evidence.skipped_sides) {
        s.text(row, 0, skipped.side + " side not sampled");
        s.text(row++, 1, skipped.reason);
    }
    // The extra 1 leaves an empty row before the closing statement: it stands on row 9 when no
    // side was skipped and on row 10 after one.
    s.text(row + 1, 0, "Selection evidence only");
    return s;
}

// The title band as the page writes it: the sheet's title in C1, the run it states in C2.
inline void title_band(PaperSheet& s, std::string title, const paper::ExportEvidence& run) {
    s.text(0, 2, std::move(title));
    // The first ten characters of the finalisation time are its date, so 2025-03-05T12:00:00Z is
    // shown as 2025-03-05.
    s.text(1, 2, "Run " + run.run_id + " | Finalised " + run.finalised_at.substr(0, 10));
}

// The working paper the page would build for the evidence, as far as the read-back looks.
inline WorkingPaper working_paper_of(const paper::ExportEvidenceSet& evidence) {
    WorkingPaper paper;
    // The overview exists only for a paired run and then comes first. The sheets of each side
    // follow, and the sheets shared by the whole run close the paper.
    if (evidence.paired) paper.sheets.push_back(overview_sheet(evidence));
    for (const paper::ExportSide& side : evidence.sides) {
        // The prefix goes before each sheet name of this side, which lets two sides have the same
        // kinds of sheet in one workbook. The titles in the band do not carry it.
        const std::string& p = side.sheet_prefix;
        paper.sheets.push_back(memo_sheet(p + "Selection Memo", side.evidence));
        // back() is the sheet just added, so each title_band call, and each pass of run cells, has
        // to come before the next push_back.
        title_band(paper.sheets.back(), "Zelvik Quarrow \u2014 Selection Memo", side.evidence);
        paper.sheets.push_back(population_summary_sheet(p + "Population Summary", side.evidence));
        title_band(paper.sheets.back(), "Population Summary", side.evidence);
        paper.sheets.push_back(selected_items_sheet(p + "Selected Items", side.evidence));
        title_band(paper.sheets.back(), "Selected Items", side.evidence);
        // Second pass over the items sheet: cells the run determines replace the general ones from
        // the first data row down. Positions without a run value keep what selected_items_sheet
        // wrote.
        std::uint32_t item_row = kFirstDataRow;
        for (const paper::ExportSheetRow& item : side.evidence.item_rows)
            row_cells(paper.sheets.back(), item_row++, item.cells);
        paper.sheets.push_back(underlying_lines_sheet(p + "Underlying Lines", side.evidence));
        title_band(paper.sheets.back(), "Underlying Lines", side.evidence);
        std::uint32_t line_row = kFirstDataRow;
        // An item's cells are repeated on every row of its lines. With two lines for the first
        // item and one for the second, the first item's cells go to rows 4 and 5 and the second's
        // to row 6. An item without lines takes no row.
        for (const paper::ExportItemLines& item : side.evidence.item_lines) {
            for (std::size_t l = 0; l < item.line_ids.size(); ++l)
                row_cells(paper.sheets.back(), line_row++, item.cells);
        }
        paper.sheets.push_back(
            rows_sheet(p + "Risk Rules and Matches", paper::RISK_RULES_HEADINGS, side.evidence.risk_match_rows));
        title_band(paper.sheets.back(), "Risk Rules and Matches", side.evidence);
    }
    // The shared sheets have one title band, which states the run of the last side. The evidence
    // set must hold at least one side, as back() on an empty list is undefined.
    const paper::ExportEvidence& last = evidence.sides.back().evidence;
    paper.sheets.push_back(
        rows_sheet("Mapping and Import Issues", paper::MAPPING_ISSUES_HEADINGS, evidence.mapping_rows));
    title_band(paper.sheets.back(), "Mapping and Import Issues", last);
    paper.sheets.push_back(exclusions_sheet(evidence));
    title_band(paper.sheets.back(), "Exclusions and Blocked Rows", last);
    paper.sheets.push_back(
        rows_sheet("Selection Run Audit Trail", paper::AUDIT_TRAIL_HEADINGS, evidence.audit_trail_rows));
    title_band(paper.sheets.back(), "Selection Run Audit Trail", last);
    paper.properties = evidence.properties;
    return paper;
}

// The page's layout of a sheet, from the writer's own description of it: each column's width, each
// row's height, the print area from A1 to the last row that states something, the print titles and
// the printed page.
inline std::string sheet_layout_json(const PaperSheet& s) {
    // Returns a fragment, not a whole JSON value: it begins with a comma and is placed inside the
    // sheet's object by xlsx_bytes_of. For a sheet name the writer does not describe it is empty,
    // and the object then simply lacks the layout keys.
    const std::optional<paper::WriterSheet> writer = paper::writer_sheet(s.name);
    if (!writer) return "";
    std::string json = ",\"widths\":[";
    for (std::size_t c = 0; c < writer->widths.size(); ++c)
        json += (c ? "," : "") + std::to_string(static_cast<int>(writer->widths[c]));
    json += "],\"heights\":[";
    // Starts at the heading row, so a sheet without data rows still has a print area that reaches
    // its headings.
    std::uint32_t last_row = 3;
    std::optional<std::uint32_t> previous;
    for (const auto& [at, cell] : s.cells) {
        // Blank cells do not extend the print area. This has to come before the skip below, though
        // any cell of a row would give the same row number.
        if (cell.kind != PaperCell::Kind::blank) last_row = std::max(last_row, at.first);
        // Lets only the first cell of each row ask for a height, which works because the map is
        // sorted by row. Rows without cells are not asked about.
        if (previous == at.first) continue;
        previous = at.first;
        // A comma is needed only after an earlier entry, and the last character shows which case
        // holds: an opening bracket means the list is still empty. Heights, like widths, lose any
        // fraction in the cast to int.
        if (const std::optional<double> height = paper::writer_row_height(*writer, at.first))
            json += std::string(json.back() == '[' ? "" : ",") + "[" + std::to_string(at.first) + "," +
                    std::to_string(static_cast<int>(*height)) + "]";
    }
    json += "]";
    // Without a page count the fragment ends after the heights, and no print area, print titles or
    // page settings are sent.
    const std::optional<std::uint32_t> wide = paper::writer_pages_wide(*writer);
    if (!wide) return json;
    // The reference is made for row 0, whose number is the single digit 1, so cutting one
    // character leaves the column letters. With 16 widths the text is P1 and the column P; if the
    // last filled row is 6, the print area becomes A1:P7.
    const std::string last_column =
        platform::cell_reference_text(0, static_cast<std::uint32_t>(writer->widths.size() - 1));
    json += ",\"printArea\":\"A1:" + last_column.substr(0, last_column.size() - 1) + std::to_string(last_row + 1) +
            "\",\"titles\":\"" + (writer->widths.size() > 1 ? "A:B" : "A:A") +
            "\",\"page\":{\"portrait\":" + (writer->portrait ? "true" : "false") +
            ",\"wide\":" + std::to_string(*wide) + "}";
    return json;
}

// The core properties part as the page writes it, generated at the fixtures' time.
inline std::string core_properties_xml(const paper::DocumentProperties& p) {
    // Escapes the two characters that cannot stand as they are in XML element text. It goes
    // through the input once, so the ampersand of an inserted escape is not escaped again. Quotes
    // are left alone, so the result suits element text, not attribute values.
    const auto escaped = [](const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '&')
                out += "&amp;";
            else if (c == '<')
                out += "&lt;";
            else
                out.push_back(c);
        }
        return out;
    };
    // Only the title, subject and description vary; creator, times and the rest are fixed. The
    // company is not part of this XML and is sent to the writer as a separate key.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<cp:coreProperties "
           "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
           "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
           "<dc:creator>Zelvik Quarrow</dc:creator><dc:title>" +
           escaped(p.title) + "</dc:title><dc:subject>" + escaped(p.subject) + "</dc:subject><dc:description>" +
           escaped(p.description) +
           "</dc:description><cp:keywords></cp:keywords><cp:category></cp:category><cp:lastModifiedBy>Unknown</"
           "cp:lastModifiedBy><dcterms:created xsi:type=\"dcterms:W3CDTF\">2025-03-05T12:00:00Z</"
           "dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">2025-03-05T12:00:00Z</"
           "dcterms:modified></cp:coreProperties>";
}

inline std::string read_bytes(const std::filesystem::path& path) {
    // Binary mode keeps the bytes of the archive as they are on disk. A file that cannot be opened
    // yields an empty string, not an exception.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The paper's .xlsx bytes, written by python3-xlsxwriter.
inline std::vector<std::uint8_t> xlsx_bytes_of(const WorkingPaper& paper) {
    // Shared by all calls in the process, it gives every paper its own pair of files, so a test
    // can write several papers without one replacing another.
    static int counter = 0;
    const std::string stem = temp_path("paper-" + std::to_string(++counter));
    std::string json = "{\"sheets\":[";
    for (std::size_t i = 0; i < paper.sheets.size(); ++i) {
        const PaperSheet& s = paper.sheets[i];
        const auto numbers = [](const std::vector<std::uint32_t>& list) {
            std::string out = "[";
            for (std::size_t k = 0; k < list.size(); ++k) out += (k ? "," : "") + std::to_string(list[k]);
            return out + "]";
        };
        json += std::string(i ? "," : "") + "{\"name\":" + json_text(s.name) +
                ",\"hidden\":" + (s.hidden ? "true" : "false") + ",\"hiddenRows\":" + numbers(s.hidden_rows) +
                ",\"hiddenColumns\":" + numbers(s.hidden_columns) + sheet_layout_json(s) + ",\"cells\":[";
        bool first = true;
        for (const auto& [at, cell] : s.cells) {
            // Indexed by the position of the cell's kind, so these names must stay in the order of
            // PaperCell::Kind.
            static constexpr const char* kinds[] = {"text", "number", "formula", "blank", "datetime"};
            // A cell is an array of row, column, kind and value, with the format as a fifth
            // element only when one is set. The value is passed as a JSON string for numbers too.
            json += std::string(first ? "" : ",") + "[" + std::to_string(at.first) + "," + std::to_string(at.second) +
                    ",\"" + kinds[static_cast<int>(cell.kind)] + "\"," + json_text(cell.value) +
                    (cell.format.empty() ? std::string() : "," + json_text(cell.format)) + "]";
            first = false;
        }
        json += "]}";
    }
    json += "],\"replace\":[";
    for (std::size_t k = 0; k < paper.replacements.size(); ++k) {
        const auto& [part, old, replacement] = paper.replacements[k];
        json += std::string(k ? "," : "") + "[" + json_text(part) + "," + json_text(old) + "," +
                json_text(replacement) + "]";
    }
    json += "],\"add\":[";
    for (std::size_t k = 0; k < paper.additions.size(); ++k) {
        json += std::string(k ? "," : "") + "[" + json_text(paper.additions[k][0]) + "," +
                json_text(paper.additions[k][1]) + "]";
    }
    json += "],\"core\":" + json_text(core_properties_xml(paper.properties)) +
            ",\"company\":" + json_text(paper.properties.company) + "}";
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before the script reads it. A named stream still open at the call below
    // could leave the script with part of the JSON.
    std::ofstream(stem + ".json", std::ios::binary) << json;
    // The single quotes keep a path with spaces together as one argument of the shell command.
    const std::string command = std::string("/usr/bin/python3 '") + QUARROW_SOURCE_DIR +
                                "/tests/fixtures/write_working_paper.py' '" + stem + ".json' '" + stem + ".xlsx'";
    // A failing script is reported with its command line, but the function goes on. If no file was
    // written, the caller gets an empty vector, so later checks may fail as a consequence of this
    // one.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    const std::string bytes = read_bytes(stem + ".xlsx");
    return {bytes.begin(), bytes.end()};
}

// A project finalised once as "run-1".
inline records::AuditProject single_export_project() { return project::test::finalised_project(); }

// A project finalised once as "run-s" under a stratified plan whose strata are declared against
// the order of their bounds and leave a band of exposures (60 to under 100) in no stratum.
inline records::SamplingPlan gapped_strata_plan() {
    records::SamplingMethod::Stratified method;
    // A band with only a lower bound and one with only an upper bound. Of the debits in
    // zero_lines_import, 105 to 150 fall in the first and 15 to 45 in the second; of the credits,
    // 110 and 130 in the first and 20 and 40 in the second.
    method.strata = {{"a-high", "100 and over", records::StratumMembership::AmountBand{"100", std::nullopt}, 1},
                     {"b-low", "Under 60", records::StratumMembership::AmountBand{std::nullopt, "60"}, 1}};
    // Settles what happens to units in the gap: they are excluded, which gives the evidence
    // left-out rows to show.
    method.unassigned = records::UnassignedStratumPolicy::ExcludeWithIssue{};
    return testing::preview::plan_of(std::move(method));
}

inline records::AuditProject stratified_export_project() {
    records::AuditProject p = project::test::finalisable_project();
    // The plan has to be in place before the preview, which is drawn under it, and the preview
    // before the finalisation.
    project::test::must(project::set_project_risk_and_plan(p, project::test::agreeing_config(p), gapped_strata_plan(),
                                                           "auditor", project::test::kConfigured));
    project::test::must(project::preview_project_selection(p, "auditor", project::test::kPreviewed));
    project::test::must(project::finalise_project_selection(p, project::test::finalisation("run-s"), std::nullopt));
    return p;
}

// A project whose last finalisation drew a debit and a credit side under the pair "Q4".
inline records::AuditProject paired_export_project() {
    records::AuditProject p = project::test::finalisable_project();
    // Built before the command call because agreeing_config reads p, and p is moved into the
    // command below.
    commands::PairedSelectionInput input{definition_of(records::SamplingUnitKind::line, records::SignScope::debits),
                                         definition_of(records::SamplingUnitKind::line, records::SignScope::credits),
                                         project::test::agreeing_config(p), project::test::random_plan()};
    auto done = commands::finalise_audit_selection_pair(std::move(p), std::move(input), "Q4", "lead", std::nullopt,
                                                        records::test::at("2025-03-03T09:00:00Z"));
    // A refused command throws with its own message, so a broken fixture shows its cause instead
    // of handing back a half-built project.
    if (!done) throw std::runtime_error(done.error().message);
    // The project is a member of the result, not a local variable, so without std::move the return
    // would copy it.
    return std::move(done->workspace.project);
}

// Account 4000 over 18 lines on rows 3 to 20: ten debits of 15 to 150, five credits of 20, 40, 70,
// 110 and 130, and three lines of 0.00, which move neither side. 60, 75, 90 and 70 fall between
// the bands of the gapped strata. Read with `sign` for the signed amount.
inline records::ImportResult zero_lines_import(records::SignConvention sign = records::SignConvention::debit_positive) {
    using testing::Empty;
    using testing::N;
    using testing::T;
    import::ImportInput in;
    testing::WorksheetBuilder sheet;
    sheet.row(2, {T("Date"), T("Account"), T("Description"), T("Debit"), T("Credit")});
    const char* credits[] = {"20.00", "40.00", "70.00", "110.00", "130.00"};
    // k counts the lines and k + 3 is the sheet row. Rows 3 to 12 are debits, 13 to 17 credits and
    // 18 to 20 the lines of zero.
    for (std::uint32_t k = 0; k < 18; ++k) {
        const std::uint32_t row = k + 3;
        // The day of the month equals the row number, padded to two digits: row 3 gives 2024-03-03
        // and row 20 gives 2024-03-20. Each line thus has a date and a description that point back
        // to its row.
        const std::string date = "2024-03-" + std::string(row < 10 ? "0" : "") + std::to_string(row);
        const std::string description = "Line " + std::to_string(row);
        if (k < 10) {
            // The debits rise in steps of 15: k = 0 gives 15.00 and k = 9 gives 150.00.
            sheet.row(row, {T(date), T("4000"), T(description), N(std::to_string((k + 1) * 15) + ".00"), Empty()});
        } else if (k < 15) {
            sheet.row(row, {T(date), T("4000"), T(description), Empty(), N(credits[k - 10])});
        } else {
            // The zero stands in the Debit column with Credit empty, so the line does have an
            // amount; it is not a line without one.
            sheet.row(row, {T(date), T("4000"), T(description), N("0.00"), Empty()});
        }
    }
    in.worksheet = sheet.build();
    in.header_row = 2;
    // Columns are counted from 0, so 3 and 4 are the Debit and Credit headings above. A column
    // added to the sheet has to be reflected in all four mapping entries.
    in.mapping.amount = records::DebitCreditAmounts{3, 4, sign};
    in.mapping.transaction_date = 0;
    in.mapping.account_code = 1;
    in.mapping.description = 2;
    auto result = import::run_import(std::move(in));
    if (!result) throw std::runtime_error(result.error().message());
    return std::move(*result);
}

// A project whose accepted import is the 18 lines above, ready to be drawn.
inline records::AuditProject zero_lines_project() {
    // Stops after the accepted import: population, risk configuration and plan are still unset.
    // The single-run functions build the population themselves, while the paired one hands its two
    // definitions to the command.
    auto details = records::test::sample_project_details();
    details.completeness_population_description = "All revenue journals";
    auto created = project::create_audit_project("p-1", details, records::test::sample_facts(), "auditor",
                                                 project::test::kCreated);
    if (!created) throw std::runtime_error(created.error().message);
    records::AuditProject p = std::move(*created);
    project::test::must(project::accept_validated_import(p, zero_lines_import(), "auditor", project::test::kAccepted));
    return p;
}

// The 18 lines drawn as a pair "Z" under the gapped strata: each side leaves units out of its draw,
// and neither holds the three lines of 0.00.
inline records::AuditProject paired_zero_lines_project() {
    records::AuditProject p = zero_lines_project();
    // Both sides share one configuration and one plan and differ only in the sign scope of their
    // definitions.
    commands::PairedSelectionInput input{definition_of(records::SamplingUnitKind::line, records::SignScope::debits),
                                         definition_of(records::SamplingUnitKind::line, records::SignScope::credits),
                                         project::test::agreeing_config(p), gapped_strata_plan()};
    auto done = commands::finalise_audit_selection_pair(std::move(p), std::move(input), "Z", "lead", std::nullopt,
                                                        records::test::at("2025-03-03T09:00:00Z"));
    if (!done) throw std::runtime_error(done.error().message);
    return std::move(done->workspace.project);
}

// The 18 lines finalised once as "run-z" by one definition and plan.
inline records::AuditProject single_zero_lines_project(records::SignScope scope, const records::SamplingPlan& plan) {
    records::AuditProject p = zero_lines_project();
    // The scope decides which of the 18 lines become units, so this has to come before the plan is
    // set and the preview is drawn over that population.
    project::test::must(project::build_project_population(p, definition_of(records::SamplingUnitKind::line, scope),
                                                          "auditor", project::test::kBuilt));
    // The plan goes through pin_default_risk_factor_policy here, whereas the other project
    // functions pass theirs on as built. The caller's plan is taken by const reference.
    project::test::must(project::set_project_risk_and_plan(p, project::test::agreeing_config(p),
                                                           project::pin_default_risk_factor_policy(plan), "auditor",
                                                           project::test::kConfigured));
    project::test::must(project::preview_project_selection(p, "auditor", project::test::kPreviewed));
    project::test::must(project::finalise_project_selection(p, project::test::finalisation("run-z"), std::nullopt));
    return p;
}

// A monetary-unit run over every line of the 18: the three lines of 0.00 are units of no exposure.
inline records::AuditProject monetary_unit_zero_lines_project() {
    // The scope must take in every line: under debits or credits alone, the lines of 0.00 would
    // not be in the population at all.
    return single_zero_lines_project(records::SignScope::all,
                                     testing::preview::plan_of(records::SamplingMethod::MonetaryUnitSampling{
                                         records::test::receivables_judgement()}));
}

// The joined year accepted as one import and drawn once as "run-j" under strata that leave the
// lines under 110.00 out of the draw, so that every sheet of the paper names rows of both halves.
inline records::AuditProject joined_year_project() {
    auto details = records::test::sample_project_details();
    details.completeness_population_description = "All revenue journals";
    auto created = project::create_audit_project("p-1", details, records::test::sample_facts(), "auditor",
                                                 project::test::kCreated);
    if (!created) throw std::runtime_error(created.error().message);
    records::AuditProject p = std::move(*created);
    project::test::must(project::accept_validated_import(p, joined_year_import(), "auditor", project::test::kAccepted));
    project::test::must(project::build_project_population(p, definition_of(), "auditor", project::test::kBuilt));
    records::SamplingMethod::Stratified method;
    // One stratum open at the top, so every line below its bound is in no stratum and falls under
    // the exclusion set on the next line.
    method.strata = {{"high", "110 and over", records::StratumMembership::AmountBand{"110", std::nullopt}, 4}};
    method.unassigned = records::UnassignedStratumPolicy::ExcludeWithIssue{};
    project::test::must(project::set_project_risk_and_plan(p, project::test::agreeing_config(p),
                                                           testing::preview::plan_of(std::move(method)), "auditor",
                                                           project::test::kConfigured));
    project::test::must(project::preview_project_selection(p, "auditor", project::test::kPreviewed));
    project::test::must(project::finalise_project_selection(p, project::test::finalisation("run-j"), std::nullopt));
    return p;
}

// The year as an earlier build joined it (every row under sheet "GL", counted over the joined list),
// previewed and finalised as "run-e" as that build did, before a new run over such an import was
// refused: the preview and the run are drawn by the selection engine and the snapshot frozen as
// the finalisation freezes it, each event recorded as there.
inline records::AuditProject earlier_joined_year_finalised_project() {
    auto details = records::test::sample_project_details();
    details.completeness_population_description = "All revenue journals";
    auto created = project::create_audit_project("p-1", details, records::test::sample_facts(), "auditor",
                                                 project::test::kCreated);
    if (!created) throw std::runtime_error(created.error().message);
    records::AuditProject p = std::move(*created);
    project::test::must(
        project::accept_validated_import(p, earlier_joined_year_import(), "auditor", project::test::kAccepted));
    project::test::must(project::build_project_population(p, definition_of(), "auditor", project::test::kBuilt));
    project::test::must(project::set_project_risk_and_plan(
        p, project::test::agreeing_config(p), project::test::random_plan(), "auditor", project::test::kConfigured));
    // Calls the selection engine directly instead of preview_project_selection, so the lines below
    // have to do the rest of that step by hand: store the preview, mark the project in progress
    // and record the event. Population, configuration and plan must be set by now, as all three
    // are dereferenced.
    auto preview = project::run_selection(*p.population, *p.risk_config, *p.sampling_plan);
    if (!preview) throw std::runtime_error(preview.error().message());
    p.current_preview = std::move(*preview);
    project::mark_in_progress(p);
    project::test::must(project::append_history_event(p, records::ProjectHistoryKind::preview_created, "auditor",
                                                      project::test::kPreviewed, project::PREVIEW_CREATED_NOTE));

    // The run gets its time as text and the snapshot as a value; both come from the same constant,
    // so they state the same moment.
    const std::string at = project::finalisation_time_text(project::test::kFinalised);
    auto run = selection::finalise_sample_run(*p.population, *p.risk_config, *p.sampling_plan,
                                              {"run-e", "auditor", at, std::nullopt}, std::nullopt);
    if (!run) throw std::runtime_error(run.error().message());
    records::FinalisedSelectionSnapshot s;
    s.snapshot_version = std::string(records::FINALISED_SNAPSHOT_VERSION);
    // Reads the run's ID while the run is still whole: it is moved into the snapshot further down,
    // and after that the ID must be taken from there.
    s.snapshot_id = std::string(project::SNAPSHOT_ID_PREFIX) + run->run_id;
    // Takes the revision as it stands after the preview event and before the finalisation event is
    // appended.
    s.project_revision = p.revision;
    s.finalised_at = project::test::kFinalised;
    s.finalised_by = "auditor";
    s.project_details = p.details;
    s.engagement = p.engagement;
    s.accepted_import = p.accepted_import.shared();
    s.population_definition = *p.population_definition;
    s.population = p.population.shared();
    s.risk_config = *p.risk_config;
    s.sampling_plan = *p.sampling_plan;
    // Copied from the project's current preview, which is cleared only after the snapshot has been
    // stored. Clearing it earlier would leave nothing to dereference here.
    s.selection_preview = *p.current_preview;
    s.sample_run = std::move(*run);
    // Computed last, once the run has been moved in and the other fields are filled. A field
    // changed after this point would not be reflected in the stored fingerprint.
    auto fingerprint = project::finalised_snapshot_fingerprint(s);
    if (!fingerprint) throw std::runtime_error(fingerprint.error().message);
    s.snapshot_fingerprint = std::move(*fingerprint);
    p.finalised_snapshots.push_back(std::move(s));
    p.status = records::ProjectStatus::finalised;
    p.current_preview.reset();
    // The event names the run as its last argument, spelled out again because the run now lives in
    // the snapshot. The text has to match the ID given to finalise_sample_run.
    project::test::must(project::append_history_event(p, records::ProjectHistoryKind::selection_finalised, "auditor",
                                                      project::test::kFinalised, project::SELECTION_FINALISED_NOTE,
                                                      std::nullopt, std::string("run-e")));
    return p;
}

// The 18 lines read with credits positive, drawn under a risk-targeted unusual-sign rule expecting
// debits and finalised as "run-u" as an earlier build did, by the printed sign: the rule flagged the
// ten debits (printed negative), not the five credits, and the preview and the run record no
// reading. Drawn and frozen as the finalisation does, each event recorded as there.
inline records::AuditProject earlier_unusual_sign_project() {
    auto details = records::test::sample_project_details();
    details.completeness_population_description = "All revenue journals";
    auto created = project::create_audit_project("p-1", details, records::test::sample_facts(), "auditor",
                                                 project::test::kCreated);
    if (!created) throw std::runtime_error(created.error().message);
    records::AuditProject p = std::move(*created);
    // With credits positive, a debit of 15.00 is read as -15.00 and a credit of 20.00 as 20.00, so
    // the printed sign and the accounting side point in opposite directions.
    project::test::must(project::accept_validated_import(p, zero_lines_import(records::SignConvention::credit_positive),
                                                         "auditor", project::test::kAccepted));
    project::test::must(project::build_project_population(p, definition_of(), "auditor", project::test::kBuilt));
    // The rule is added to a configuration that already agrees with the project, and this must be
    // done before the configuration is handed over below, since the selection reads it from the
    // project.
    records::RiskConfig config = project::test::agreeing_config(p);
    records::RiskRuleConfig sign =
        testing::risk::rule("R-SIGN", records::RiskRuleDefinition::UnusualSign{records::ExpectedSign::debit, false});
    config.rules.push_back(std::move(sign));
    records::SamplingPlan plan = project::test::random_plan();
    project::test::must(project::set_project_risk_and_plan(p, config, plan, "auditor", project::test::kConfigured));
    selection::SectionView printed;
    // An empty reading makes the engine judge the rule by the printed sign and leaves the records
    // without one. The same view is used for the preview and the run, so both flag the same lines.
    printed.unusual_sign_reading = std::nullopt;
    auto preview = project::run_selection(*p.population, *p.risk_config, *p.sampling_plan, printed);
    if (!preview) throw std::runtime_error(preview.error().message());
    p.current_preview = std::move(*preview);
    project::mark_in_progress(p);
    project::test::must(project::append_history_event(p, records::ProjectHistoryKind::preview_created, "auditor",
                                                      project::test::kPreviewed, project::PREVIEW_CREATED_NOTE));

    const std::string at = project::finalisation_time_text(project::test::kFinalised);
    selection::DerivedForFinalisation drawn;
    // Passes the view used for the preview on to the finalisation. Without it the run would be
    // drawn under the default view and could differ from the preview frozen beside it.
    drawn.section = printed;
    auto run = selection::finalise_sample_run(*p.population, *p.risk_config, *p.sampling_plan,
                                              {"run-u", "auditor", at, std::nullopt}, std::nullopt, 1, drawn);
    if (!run) throw std::runtime_error(run.error().message());
    records::FinalisedSelectionSnapshot s;
    s.snapshot_version = std::string(records::FINALISED_SNAPSHOT_VERSION);
    s.snapshot_id = std::string(project::SNAPSHOT_ID_PREFIX) + run->run_id;
    s.project_revision = p.revision;
    s.finalised_at = project::test::kFinalised;
    s.finalised_by = "auditor";
    s.project_details = p.details;
    s.engagement = p.engagement;
    s.accepted_import = p.accepted_import.shared();
    s.population_definition = *p.population_definition;
    s.population = p.population.shared();
    s.risk_config = *p.risk_config;
    s.sampling_plan = *p.sampling_plan;
    s.selection_preview = *p.current_preview;
    s.sample_run = std::move(*run);
    // As in the joined-year fixture, the fingerprint follows the filled fields; only then is the
    // snapshot stored, the status changed, the preview cleared and the event recorded.
    auto fingerprint = project::finalised_snapshot_fingerprint(s);
    if (!fingerprint) throw std::runtime_error(fingerprint.error().message);
    s.snapshot_fingerprint = std::move(*fingerprint);
    p.finalised_snapshots.push_back(std::move(s));
    p.status = records::ProjectStatus::finalised;
    p.current_preview.reset();
    project::test::must(project::append_history_event(p, records::ProjectHistoryKind::selection_finalised, "auditor",
                                                      project::test::kFinalised, project::SELECTION_FINALISED_NOTE,
                                                      std::nullopt, std::string("run-u")));
    return p;
}

}  // namespace quarrow::testing
