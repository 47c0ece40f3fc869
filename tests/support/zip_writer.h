#pragma once
// A small ZIP and .xlsx writer for tests: exact bytes for the cases no real writer produces
// (ZIP64 records, bombs, lying sizes, encrypted flags, hostile XML).

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/little_endian.h"

namespace quarrow::testing {

struct ZipPart {
    std::string name;
    std::string data;
    bool deflate = true;
    // Faults to inject.
    bool encrypted = false;
    bool bad_crc = false;
    std::int64_t stated_size_delta = 0;  // added to the uncompressed size the directory states
};

struct ZipOptions {
    bool zip64 = false;           // ZIP64 extra fields, ZIP64 end record and locator
    std::size_t truncate_to = 0;  // cut the archive to this many bytes when non-zero
};

inline std::string raw_deflate(std::string_view data, int level = 6) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline std::string make_zip(const std::vector<ZipPart>& parts, const ZipOptions& options = {}) {
    std::string out;
    std::string central;
    for (const ZipPart& p : parts) {
        const std::string body = p.deflate ? raw_deflate(p.data) : p.data;
        std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(p.data.data()), static_cast<uInt>(p.data.size())));
        if (p.bad_crc) crc ^= 0xFFFFFFFFu;
        const std::uint64_t usize =
            static_cast<std::uint64_t>(static_cast<std::int64_t>(p.data.size()) + p.stated_size_delta);
        const std::uint64_t csize = body.size();
        const std::uint64_t offset = out.size();
        const std::uint16_t flags = p.encrypted ? 1 : 0;
        const std::uint16_t method = p.deflate ? 8 : 0;
        std::string extra;
        if (options.zip64) {
            put16(extra, 0x0001);
            put16(extra, 24);
            put64(extra, usize);
            put64(extra, csize);
            put64(extra, offset);
        }
        // Local header.
        put32(out, 0x04034b50);
        put16(out, options.zip64 ? 45 : 20);
        put16(out, flags);
        put16(out, method);
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crc);
        put32(out, options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(csize));
        put32(out, options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(usize));
        put16(out, static_cast<std::uint32_t>(p.name.size()));
        put16(out, 0);
        out += p.name;
        out += body;
        // Central entry.
        put32(central, 0x02014b50);
        put16(central, options.zip64 ? 45 : 20);
        put16(central, options.zip64 ? 45 : 20);
        put16(central, flags);
        put16(central, method);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(csize));
        put32(central, options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(usize));
        put16(central, static_cast<std::uint32_t>(p.name.size()));
        put16(central, static_cast<std::uint32_t>(extra.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(offset));
        central += p.name;
        central += extra;
    }
    const std::uint64_t cd_offset = out.size();
    out += central;
    if (options.zip64) {
        const std::uint64_t z64 = out.size();
        put32(out, 0x06064b50);
        put64(out, 44);
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put64(out, parts.size());
        put64(out, parts.size());
        put64(out, central.size());
        put64(out, cd_offset);
        put32(out, 0x07064b50);
        put32(out, 0);
        put64(out, z64);
        put32(out, 1);
    }
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, options.zip64 ? 0xFFFF : static_cast<std::uint32_t>(parts.size()));
    put16(out, options.zip64 ? 0xFFFF : static_cast<std::uint32_t>(parts.size()));
    put32(out, options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(central.size()));
    put32(out, options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(cd_offset));
    put16(out, 0);
    if (options.truncate_to != 0 && options.truncate_to < out.size()) out.resize(options.truncate_to);
    return out;
}

struct SheetPart {
    std::string name = "";
    std::string sheet_data = "";  // the content of <sheetData>, or a whole part when `whole` is set
    std::string state = "";       // "", "hidden", "veryHidden"
    bool whole = false;
    bool chart = false;                    // listed as a chart sheet
    std::vector<std::string> merged = {};  // merged areas written after the sheet data ("A5:A7")
};

struct XlsxBook {
    std::vector<SheetPart> sheets;
    std::vector<std::string> shared_strings;  // each an <si> body, e.g. "<t>Debit</t>"
    std::string styles;  // the whole styles part; a default with a date style at index 1 when empty
    bool date1904 = false;
    bool absolute_targets = false;
    ZipOptions zip;
};

inline constexpr std::string_view kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

inline std::string merge_cells_xml(const std::vector<std::string>& refs) {
    if (refs.empty()) return "";
    std::string xml = "<mergeCells count=\"" + std::to_string(refs.size()) + "\">";
    for (const std::string& ref : refs) xml += "<mergeCell ref=\"" + ref + "\"/>";
    return xml + "</mergeCells>";
}

inline std::vector<ZipPart> xlsx_parts(const XlsxBook& desc) {
    std::vector<ZipPart> parts;
    const std::string rel(kRelNs);
    parts.push_back({"[Content_Types].xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
                     "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"});
    parts.push_back({"_rels/.rels",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships "
                     "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" Type=\"" +
                         rel +
                         "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                         "</Relationships>"});
    std::string wb = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<workbook xmlns=\"" + std::string(kMainNs) +
                     "\" xmlns:r=\"" + rel + "\">";
    wb += desc.date1904 ? "<workbookPr date1904=\"1\"/>" : "<workbookPr/>";
    wb += "<sheets>";
    std::string wrels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    const std::string prefix = desc.absolute_targets ? "/xl/" : "";
    for (std::size_t i = 0; i < desc.sheets.size(); ++i) {
        const SheetPart& s = desc.sheets[i];
        const std::string n = std::to_string(i + 1);
        wb += "<sheet name=\"" + s.name + "\" sheetId=\"" + n + "\"" +
              (s.state.empty() ? "" : " state=\"" + s.state + "\"") + " r:id=\"rId" + n + "\"/>";
        if (s.chart) {
            wrels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel + "/chartsheet\" Target=\"" + prefix +
                     "chartsheets/sheet" + n + ".xml\"/>";
            parts.push_back(
                {"xl/chartsheets/sheet" + n + ".xml", "<chartsheet xmlns=\"" + std::string(kMainNs) + "\"/>"});
            continue;
        }
        wrels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel + "/worksheet\" Target=\"" + prefix +
                 "worksheets/sheet" + n + ".xml\"/>";
        parts.push_back({"xl/worksheets/sheet" + n + ".xml",
                         s.whole ? s.sheet_data
                                 : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet xmlns=\"" +
                                       std::string(kMainNs) + "\" xmlns:r=\"" + rel +
                                       "\"><dimension ref=\"A1\"/><sheetData>" + s.sheet_data + "</sheetData>" +
                                       merge_cells_xml(s.merged) + "</worksheet>"});
    }
    wb += "</sheets></workbook>";
    wrels += "<Relationship Id=\"rIdS\" Type=\"" + rel + "/styles\" Target=\"" + prefix + "styles.xml\"/>";
    wrels +=
        "<Relationship Id=\"rIdT\" Type=\"" + rel + "/sharedStrings\" Target=\"" + prefix + "sharedStrings.xml\"/>";
    wrels += "</Relationships>";
    parts.push_back({"xl/workbook.xml", wb});
    parts.push_back({"xl/_rels/workbook.xml.rels", wrels});
    std::string styles = desc.styles;
    if (styles.empty()) {
        // 0 General, 1 a built-in date (14), 2 a custom date code, 3 a custom number code.
        styles = "<styleSheet xmlns=\"" + std::string(kMainNs) +
                 "\"><numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/>"
                 "<numFmt numFmtId=\"165\" formatCode=\"#,##0.00;[Red]-#,##0.00\"/></numFmts>"
                 "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
                 "<cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
                 "<xf numFmtId=\"165\"/></cellXfs></styleSheet>";
    }
    parts.push_back({"xl/styles.xml", styles});
    std::string sst =
        "<sst xmlns=\"" + std::string(kMainNs) + "\" count=\"" + std::to_string(desc.shared_strings.size()) + "\">";
    for (const auto& s : desc.shared_strings) sst += "<si>" + s + "</si>";
    sst += "</sst>";
    parts.push_back({"xl/sharedStrings.xml", sst});
    return parts;
}

inline std::string make_xlsx(const XlsxBook& desc) { return make_zip(xlsx_parts(desc), desc.zip); }

inline std::vector<unsigned char> bytes_of(std::string_view s) {
    return std::vector<unsigned char>(s.begin(), s.end());
}

// Sheet XML written by hand, readable in the tests: row(3, cell("B3", "Debit") + number("C3", "12.5")).
namespace sheet_xml {

// An inline-string cell.
inline std::string cell(const std::string& ref, const std::string& text) {
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + text + "</t></is></c>";
}
// A number cell, with a style index when one is given.
inline std::string number(const std::string& ref, const std::string& value, int style = 0) {
    return "<c r=\"" + ref + "\"" + (style ? " s=\"" + std::to_string(style) + "\"" : std::string()) + "><v>" + value +
           "</v></c>";
}
inline std::string row(int r, const std::string& cells) {
    return "<row r=\"" + std::to_string(r) + "\">" + cells + "</row>";
}

}  // namespace sheet_xml

}  // namespace quarrow::testing
