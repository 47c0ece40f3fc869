#pragma once
// A client's year in two sheets of one workbook, joined as one ledger: as this build joins it, each
// row under its own sheet and row, and as an earlier build did, every row under one sheet "GL".
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "import/import_run.h"
#include "ledger/interchange_file.h"
#include "ledger/ledger_assembly.h"
#include "ledger/ledger_reading.h"
#include "ledger/ledger_reading_detail.h"
#include "ledger/sheet_join.h"
#include "support/ledger_shapes.h"
#include "support/worksheet_builder.h"

namespace quarrow::testing {

// A year in two sheets of one workbook, "GL Mar-Aug" and "GL Sep-Feb" (a title on row 1, the
// headings on row 4 of each), read with the answer "join".
struct JoinedYear {
    std::vector<import::LoadedWorksheet> sheets;
    ledger::SheetsReading reading;
};
inline JoinedYear joined_year_reading() {
    JoinedYear year;
    for (const auto& [name, rows] : {std::pair{std::string("GL Mar-Aug"), ledger_shapes::first_half()},
                                     std::pair{std::string("GL Sep-Feb"), ledger_shapes::second_half()}}) {
        WorksheetBuilder b(name);
        for (const auto& r : rows) b.row(r);
        year.sheets.push_back(b.build());
    }
    year.reading = ledger::read_sheets(year.sheets, {{"ledger_sheets", "join"}});
    return year;
}

// The year joined as one ledger: each row keeps its own sheet and row.
inline records::ImportResult joined_year_import() {
    JoinedYear year = joined_year_reading();
    std::vector<ledger::JoinedSheet> joined;
    for (auto& [index, read] : year.reading.joined) joined.push_back({year.sheets[index], std::move(read)});
    auto imported = ledger::import_joined_sheets(std::move(joined), year.reading.join_mode,
                                                 std::move(year.reading.read.disclosure));
    if (!imported) throw std::runtime_error(imported.error().message());
    return std::move(imported->import);
}

// The year as an earlier build joined it: the postings read again in the interchange form under
// the one sheet "GL", each row counted over the joined list.
inline records::ImportResult earlier_joined_year_import() {
    JoinedYear year = joined_year_reading();
    std::vector<records::ImportResult> imports;
    for (auto& [index, read] : year.reading.joined) {
        import::ImportInput in;
        in.worksheet = year.sheets[index];
        in.header_row = read.header_row;
        in.mapping = *read.mapping;
        in.conventions = read.conventions;
        in.requirements = read.requirements;
        auto one = import::run_import(std::move(in));
        if (!one) throw std::runtime_error(one.error().message());
        one->file_name += ", sheet " + one->sheet_name;
        imports.push_back(std::move(*one));
    }
    auto assembled = ledger::assemble_engagement_ledger(imports, year.reading.join_mode);
    if (!assembled) throw std::runtime_error(assembled.error().message());
    import::ImportInput in;
    in.worksheet = ledger::interchange_records_as_sheet(assembled->records, "book.xlsx", std::string(64, 'a'));
    in.header_row = 1;
    in.mapping = ledger::template_column_mapping();
    in.conventions = ledger::interchange_import_conventions();
    in.requirements = ledger::ledger_read_requirements();
    auto imported = import::run_import(std::move(in));
    if (!imported) throw std::runtime_error(imported.error().message());
    return std::move(*imported);
}

}  // namespace quarrow::testing
