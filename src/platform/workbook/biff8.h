#pragma once
// The record stream of a legacy workbook (BIFF8, the form of Excel 97 to 2003): the workbook-wide
// records (sheets, date system, shared strings, number formats, cell formats, names and sheet
// references) and one sheet's cell records, turned into the same cell ranges as the native reader
// gives. Every length and index in a record is checked against the bytes it lies in.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/workbook/biff8_formula.h"
#include "platform/workbook/workbook_reader.h"

namespace quarrow::platform {

namespace biff {
inline constexpr std::uint16_t kFormula = 0x0006;
inline constexpr std::uint16_t kEof = 0x000A;
inline constexpr std::uint16_t kExternSheet = 0x0017;
inline constexpr std::uint16_t kName = 0x0018;
inline constexpr std::uint16_t kDateMode = 0x0022;
inline constexpr std::uint16_t kExternName = 0x0023;
inline constexpr std::uint16_t kFilePass = 0x002F;
inline constexpr std::uint16_t kContinue = 0x003C;
inline constexpr std::uint16_t kCodePage = 0x0042;
inline constexpr std::uint16_t kWsBool = 0x0081;
inline constexpr std::uint16_t kBoundSheet = 0x0085;
inline constexpr std::uint16_t kMulRk = 0x00BD;
inline constexpr std::uint16_t kMulBlank = 0x00BE;
inline constexpr std::uint16_t kRString = 0x00D6;
inline constexpr std::uint16_t kXf = 0x00E0;
inline constexpr std::uint16_t kSst = 0x00FC;
inline constexpr std::uint16_t kLabelSst = 0x00FD;
inline constexpr std::uint16_t kSupBook = 0x01AE;
inline constexpr std::uint16_t kDimensions = 0x0200;
inline constexpr std::uint16_t kBlank = 0x0201;
inline constexpr std::uint16_t kNumber = 0x0203;
inline constexpr std::uint16_t kLabel = 0x0204;
inline constexpr std::uint16_t kBoolErr = 0x0205;
inline constexpr std::uint16_t kString = 0x0207;
inline constexpr std::uint16_t kArray = 0x0221;
inline constexpr std::uint16_t kRk = 0x027E;
inline constexpr std::uint16_t kTable = 0x0236;
inline constexpr std::uint16_t kFormat = 0x041E;
inline constexpr std::uint16_t kShrFmla = 0x04BC;
inline constexpr std::uint16_t kBof = 0x0809;
}  // namespace biff

// One record: its type and its body. `continuation` holds the CONTINUE records (headers and
// bodies) that follow it, where the record's data goes on.
struct BiffRecord {
    std::uint16_t type = 0;
    std::size_t offset = 0;  // of the record's header in the stream
    std::span<const unsigned char> body;
    std::span<const unsigned char> continuation;
};

// Walks the records of a stream from an offset.
class BiffRecordStream {
public:
    explicit BiffRecordStream(std::span<const unsigned char> stream, std::size_t offset = 0)
        : stream_(stream), offset_(offset) {}
    bool at_end() const { return offset_ >= stream_.size(); }
    // The next record with its continuations; fails when a header or a body runs past the stream.
    std::expected<BiffRecord, ReadError> next();

private:
    std::span<const unsigned char> stream_;
    std::size_t offset_ = 0;
};

// Reads across the fragments of a record. Plain reads step over fragment boundaries; the
// characters of a string restart at a boundary with a new byte that says how wide they are.
class BiffReader {
public:
    explicit BiffReader(const BiffRecord& record) : fragment_(record.body), continuation_(record.continuation) {}
    bool u8(std::uint8_t& out);
    bool u16(std::uint16_t& out);
    bool u32(std::uint32_t& out);
    bool skip(std::size_t n);
    // The characters of a string whose flags byte has been read: `cch` characters, one or two bytes
    // wide, appended to `out` as UTF-8. `Text` is std::string or TextBuffer.
    template <class Text>
    bool characters(std::size_t cch, bool wide, Text& out);
    // A whole string: a count of `count_bytes` (1 or 2) bytes, a flags byte, then the characters;
    // rich-text runs and phonetic data are skipped.
    template <class Text>
    bool string(std::size_t count_bytes, Text& out);
    std::size_t left_in_fragment() const;
    bool at_end();

private:
    bool next_fragment();  // moves to the next CONTINUE body; false when there is none
    bool settle();         // moves past fragments that are used up
    std::span<const unsigned char> fragment_;
    std::span<const unsigned char> continuation_;
    std::size_t pos_ = 0;
    std::string scratch_;
};

struct Biff8Sheet {
    std::string name;
    SheetState state = SheetState::visible;
    std::uint8_t type = 0;     // 0 worksheet, 1 macro sheet, 2 chart, 6 module
    std::uint32_t offset = 0;  // of the sheet's first record in the stream
    bool dialog = false;       // a dialog sheet, stored as a worksheet
};

struct Biff8Workbook {
    std::vector<Biff8Sheet> sheets;  // every sheet record, in file order
    bool date1904 = false;
    // As declared. Not applied: every string of this version is UTF-16, or its low bytes when all
    // high bytes are zero, whatever the code page says (the legacy program and LibreOffice read
    // them so too).
    std::uint16_t codepage = 1200;
    // The shared strings: one text, and each string's place in it.
    std::shared_ptr<const TextBuffer> shared_text;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> shared_strings;
    std::vector<std::uint8_t> date_formats;  // per cell-format index: shows a date-time serial
    FormulaContext formulas;
};

// Reads the workbook-wide records at the start of the stream. Refuses an encrypted workbook and
// every version but BIFF8 with a text that says so.
std::expected<Biff8Workbook, ReadError> read_biff8_workbook(std::span<const unsigned char> stream);

// Reads the cells of one sheet (an index into `workbook.sheets`).
std::expected<SheetRanges, ReadError> read_biff8_sheet(std::span<const unsigned char> stream,
                                                       const Biff8Workbook& workbook, std::size_t sheet,
                                                       const ReadLimits& limits);

// Decodes an RK number: a 30-bit integer or the high 30 bits of a double, optionally hundredths.
double decode_rk(std::uint32_t rk);

}  // namespace quarrow::platform
