// Opens bytes as an .xlsx workbook and reads every sheet in full (values and formulas), then
// converts them as a load and as a scan would. The first byte chooses what the rest is: a whole
// file, or the XML of a worksheet or of the shared strings placed into a valid package, so that
// the fuzzer reaches the XML and cell logic without first having to find a ZIP archive.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../tests/support/zip_writer.h"
#include "import/workbook_detail.h"

using namespace quarrow;

namespace {

void read_all(std::span<const unsigned char> bytes) {
    auto reader = import::open_workbook_bytes(import::WorkbookKind::xlsx, bytes);
    if (!reader) return;
    const std::size_t sheets = (*reader)->sheets().size();
    // What the export's read-back asks beyond the cells: the package, and each sheet's layout.
    (void)(*reader)->package_contents();
    for (std::size_t i = 0; i < sheets && i < 16; ++i) {
        platform::ReadLimits layout;
        layout.formulas = false;
        layout.layout = true;
        (void)(*reader)->read_sheet(i, layout);
        for (bool scan : {false, true}) {
            auto ranges = (*reader)->read_sheet(i, import::sheet_read_limits(scan));
            if (!ranges) continue;
            // A load refuses beyond 50 million cells; below that, keep within the fuzzer's memory.
            const auto& v = ranges->values;
            if (!scan && !v.empty() &&
                (static_cast<std::uint64_t>(v.last_row()) - v.first_row() + 1) * (v.last_column() + 1) > 200000)
                continue;
            auto sheet =
                import::read_sheet_rows("fuzz.xlsx", "", (*reader)->sheets()[i].name, import::SheetVisibility::visible,
                                        ranges->values, import::build_formula_lookup(ranges->formulas, scan), scan);
            (void)sheet;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case 0:
            read_all({data + 1, size - 1});
            break;
        case 1: {
            quarrow::testing::XlsxBook desc;
            desc.sheets.push_back({"S", rest, "", true});
            desc.shared_strings = {"<t>a</t>", "<r><t>b</t></r><rPh><t>c</t></rPh>"};
            const std::string book = quarrow::testing::make_xlsx(desc);
            read_all({reinterpret_cast<const unsigned char*>(book.data()), book.size()});
            break;
        }
        default: {
            quarrow::testing::XlsxBook desc;
            desc.sheets.push_back({"S", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c></row>"});
            auto parts = quarrow::testing::xlsx_parts(desc);
            for (auto& part : parts) {
                if (part.name == "xl/sharedStrings.xml") part.data = rest;
            }
            const std::string book = quarrow::testing::make_zip(parts);
            read_all({reinterpret_cast<const unsigned char*>(book.data()), book.size()});
            break;
        }
    }
    return 0;
}
