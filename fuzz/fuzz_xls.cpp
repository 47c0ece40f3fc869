// Reads arbitrary bytes as a legacy workbook at three depths: as a whole file (compound document
// and all), as the records of a workbook framed by valid start and end records (so that the
// fuzzer reaches the cell records without first building a compound document), and as formula
// tokens. Nothing may crash, and the reader's results must hold together.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "import/workbook_detail.h"
#include "platform/workbook/biff8.h"
#include "platform/workbook/biff8_formula.h"
#include "platform/workbook/xls_reader.h"
#include "support/little_endian.h"

namespace {

using namespace quarrow::platform;
namespace import = quarrow::import;
using quarrow::testing::put16;
using quarrow::testing::put32;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

std::string record(unsigned type, std::string_view body) {
    std::string o;
    put16(o, type);
    put16(o, static_cast<unsigned>(body.size()));
    o.append(body);
    return o;
}

std::string bof(unsigned kind) {
    std::string b;
    put16(b, 0x0600);
    put16(b, kind);
    b.append(12, '\0');
    return record(0x0809, b);
}

void check_range(const CellRange& range) {
    if (range.empty()) return;
    check(range.first_row() <= range.last_row() && range.first_column() <= range.last_column());
    check(range.last_column() < 256 && range.last_row() < 65536);
    for (std::size_t i = 0; i < range.row_count(); ++i) {
        const auto row = range.row(i);
        for (const RangeCell& cell : row.cells) {
            check(cell.column <= range.last_column());
            (void)range.text(cell);
        }
    }
}

void read_all(WorkbookReader& reader) {
    for (std::size_t i = 0; i < reader.sheets().size(); ++i) {
        auto ranges = reader.read_sheet(i);
        if (!ranges) continue;
        check_range(ranges->values);
        check_range(ranges->formulas);
        check(!ranges->formula_error || ranges->formulas.empty());
        const auto formulas =
            ranges->formula_error ? import::FormulaLookup{} : import::build_formula_lookup(ranges->formulas, false);
        // A full load is dense; keep it to sheets small enough for the fuzzer's memory.
        const bool small = ranges->values.empty() ||
                           static_cast<std::uint64_t>(ranges->values.last_row() - ranges->values.first_row() + 1) *
                                   (ranges->values.last_column() + 1) <
                               200000;
        auto sheet = import::read_sheet_rows("f.xls", "0", reader.sheets()[i].name, import::SheetVisibility::visible,
                                             ranges->values, formulas, !small);
        check(sheet.has_value());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t mode = data[0] % 3;
    const std::span<const unsigned char> rest(data + 1, size - 1);
    if (mode == 0) {
        auto reader = open_xls(rest);
        if (reader) read_all(**reader);
        return 0;
    }
    if (mode == 1) {
        // The first byte splits the rest into workbook-wide records and one sheet's records.
        const std::size_t split = std::min<std::size_t>(rest[0] * 8u, rest.size() - 1);
        const std::string globals(reinterpret_cast<const char*>(rest.data() + 1), split);
        const std::string cells(reinterpret_cast<const char*>(rest.data() + 1 + split), rest.size() - 1 - split);
        std::string head = bof(0x0005);
        std::string xf(20, '\0');
        for (int i = 0; i < 16; ++i) head += record(0x00E0, xf);
        head += globals;
        std::string sheet_record;
        const std::size_t offset = head.size() + 4 + 14 + 4;
        put32(sheet_record, static_cast<std::uint32_t>(offset));
        sheet_record += std::string("\x00\x00\x05\x00", 4) + "Sheet";
        // Made to fit the 14-byte body counted above.
        sheet_record.resize(14, ' ');
        const std::string stream =
            head + record(0x0085, sheet_record) + record(0x000A, "") + bof(0x0010) + cells + record(0x000A, "");
        const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(stream.data()),
                                                   stream.size());
        auto book = read_biff8_workbook(bytes);
        if (!book) return 0;
        for (std::size_t i = 0; i < book->sheets.size(); ++i) {
            auto ranges = read_biff8_sheet(bytes, *book, i, {});
            if (!ranges) continue;
            check_range(ranges->values);
            check_range(ranges->formulas);
        }
        return 0;
    }
    // Formula tokens, the first byte splitting tokens from the data that follows them.
    FormulaContext context;
    context.sheet_names = {"Sheet1", "My Sheet"};
    context.books = {{SupportingBook::Kind::self, {}}, {SupportingBook::Kind::add_in, {"EOMONTH"}}};
    context.extern_sheets = {{0, 0, 0}, {0, 0, 1}, {1, 0xFFFE, 0xFFFE}, {3, 0, 0}};
    context.names = {{"Rate", false}, {"\x06", true}};
    const std::size_t split = std::min<std::size_t>(rest[0], rest.size() - 1);
    auto text = decompile_formula(rest.subspan(1, split), rest.subspan(1 + split), context, rest[0], rest[0] / 2,
                                  rest[0] % 2 ? FormulaMode::shared : FormulaMode::cell);
    if (text) check(text->size() < 64 * size + 64);
    return 0;
}
