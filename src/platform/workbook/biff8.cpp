#include "platform/workbook/biff8.h"

#include <algorithm>
#include <bit>
#include <type_traits>
#include <unordered_map>

#include "platform/workbook/number_format.h"
#include "platform/workbook/utf16.h"

namespace quarrow::platform {

namespace {

std::uint16_t get_u16(std::span<const unsigned char> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t get_u32(std::span<const unsigned char> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

double get_double(std::span<const unsigned char> b, std::size_t at) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[at + static_cast<std::size_t>(i)];
    return std::bit_cast<double>(bits);
}

// Records that contradict themselves or the stream; the other kinds are named where they arise.
std::unexpected<ReadError> damaged(std::string text) { return read_failure(ReadError::Kind::damaged, std::move(text)); }

std::string hex4(std::uint16_t v) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out = "0x";
    for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(v >> shift) & 0xF];
    return out;
}

std::string column_name(std::uint32_t column) {
    std::string out;
    ++column;
    while (column > 0) {
        out.insert(out.begin(), static_cast<char>('A' + (column - 1) % 26));
        column = (column - 1) / 26;
    }
    return out;
}

std::string cell_name(std::uint32_t row, std::uint32_t column) { return column_name(column) + std::to_string(row + 1); }

std::string older_version_text(std::string_view which) {
    return "the workbook is in an older Excel format (" + std::string(which) +
           "), which is not read; save it as an .xlsx workbook or as an Excel 97-2003 workbook";
}

constexpr std::string_view kEncryptedText =
    "the workbook is encrypted with a password; save it without the password to read it";

// Checks the first record of the workbook stream.
std::expected<void, ReadError> check_workbook_bof(BiffRecordStream& records) {
    using Kind = ReadError::Kind;
    if (records.at_end()) return damaged("the workbook stream is empty");
    auto first = records.next();
    if (!first) return std::unexpected(first.error());
    switch (first->type) {
        case 0x0009:
            return read_failure(Kind::unsupported, older_version_text("BIFF2, Excel 2.x"));
        case 0x0209:
            return read_failure(Kind::unsupported, older_version_text("BIFF3, Excel 3.0"));
        case 0x0409:
            return read_failure(Kind::unsupported, older_version_text("BIFF4, Excel 4.0"));
        case biff::kBof:
            break;
        default:
            return read_failure(Kind::wrong_format, "the workbook stream does not begin with a workbook");
    }
    if (first->body.size() < 4) return damaged("the workbook's first record is cut short");
    const std::uint16_t version = get_u16(first->body, 0);
    const std::uint16_t type = get_u16(first->body, 2);
    if (version == 0x0500) return read_failure(Kind::unsupported, older_version_text("BIFF5, Excel 5.0/95"));
    if (version != 0x0600)
        return read_failure(Kind::unsupported, "the workbook is of an unknown Excel version (" + hex4(version) + ")");
    if (type != 0x0005)
        return read_failure(Kind::wrong_format, "the workbook stream does not begin with the workbook's records");
    return {};
}

}  // namespace

// ---- records -------------------------------------------------------------------------------

std::expected<BiffRecord, ReadError> BiffRecordStream::next() {
    if (stream_.size() - offset_ < 4)
        return damaged("the record header at offset " + std::to_string(offset_) + " is cut short");
    BiffRecord record;
    record.type = get_u16(stream_, offset_);
    record.offset = offset_;
    const std::size_t length = get_u16(stream_, offset_ + 2);
    if (stream_.size() - offset_ - 4 < length)
        return damaged("the record at offset " + std::to_string(offset_) + " (type " + hex4(record.type) +
                       ") runs past the end of the workbook stream");
    record.body = stream_.subspan(offset_ + 4, length);
    std::size_t at = offset_ + 4 + length;
    const std::size_t continuation_start = at;
    while (stream_.size() - at >= 4 && get_u16(stream_, at) == biff::kContinue) {
        const std::size_t more = get_u16(stream_, at + 2);
        if (stream_.size() - at - 4 < more)
            return damaged("the record at offset " + std::to_string(at) + " (type " + hex4(biff::kContinue) +
                           ") runs past the end of the workbook stream");
        at += 4 + more;
    }
    record.continuation = stream_.subspan(continuation_start, at - continuation_start);
    offset_ = at;
    return record;
}

bool BiffReader::next_fragment() {
    if (continuation_.size() < 4) return false;
    const std::size_t length = get_u16(continuation_, 2);  // checked by the record stream
    fragment_ = continuation_.subspan(4, length);
    continuation_ = continuation_.subspan(4 + length);
    pos_ = 0;
    return true;
}

bool BiffReader::settle() {
    while (pos_ >= fragment_.size()) {
        if (!next_fragment()) return false;
    }
    return true;
}

bool BiffReader::at_end() { return !settle(); }

std::size_t BiffReader::left_in_fragment() const { return fragment_.size() - pos_; }

bool BiffReader::u8(std::uint8_t& out) {
    if (!settle()) return false;
    out = fragment_[pos_++];
    return true;
}

bool BiffReader::u16(std::uint16_t& out) {
    std::uint8_t lo = 0, hi = 0;
    if (!u8(lo) || !u8(hi)) return false;
    out = static_cast<std::uint16_t>(lo | (hi << 8));
    return true;
}

bool BiffReader::u32(std::uint32_t& out) {
    std::uint16_t lo = 0, hi = 0;
    if (!u16(lo) || !u16(hi)) return false;
    out = static_cast<std::uint32_t>(lo) | (static_cast<std::uint32_t>(hi) << 16);
    return true;
}

bool BiffReader::skip(std::size_t n) {
    while (n > 0) {
        if (!settle()) return false;
        const std::size_t take = std::min(n, fragment_.size() - pos_);
        pos_ += take;
        n -= take;
    }
    return true;
}

template <class Text>
bool BiffReader::characters(std::size_t cch, bool wide, Text& out) {
    // Decoded into a reused buffer first when the text lives in another kind of string.
    constexpr bool direct = std::is_same_v<Text, std::string>;
    std::string& sink = [&]() -> std::string& {
        if constexpr (direct)
            return out;
        else
            return scratch_;
    }();
    if constexpr (!direct) scratch_.clear();
    Utf16Decoder decoder;
    std::size_t remaining = cch;
    while (remaining > 0) {
        if (pos_ >= fragment_.size()) {
            // The characters go on in the next fragment, which restates their width first.
            if (!next_fragment() || fragment_.empty()) return false;
            wide = (fragment_[0] & 0x01) != 0;
            pos_ = 1;
            continue;
        }
        const std::size_t width = wide ? 2 : 1;
        const std::size_t available = (fragment_.size() - pos_) / width;
        if (available == 0) return false;
        const std::size_t take = std::min(available, remaining);
        // One byte per character: the low byte of a UTF-16 unit whose high byte is 0.
        for (std::size_t i = 0; i < take; ++i)
            decoder.unit(wide ? get_u16(fragment_, pos_ + 2 * i) : fragment_[pos_ + i], sink);
        pos_ += take * width;
        remaining -= take;
    }
    decoder.finish(sink);
    if constexpr (!direct) out.append(scratch_);
    return true;
}

template <class Text>
bool BiffReader::string(std::size_t count_bytes, Text& out) {
    std::size_t cch = 0;
    if (count_bytes == 1) {
        std::uint8_t c = 0;
        if (!u8(c)) return false;
        cch = c;
    } else {
        std::uint16_t c = 0;
        if (!u16(c)) return false;
        cch = c;
    }
    std::uint8_t flags = 0;
    if (!u8(flags)) return false;
    std::uint16_t runs = 0;
    std::uint32_t phonetic = 0;
    if ((flags & 0x08) != 0 && !u16(runs)) return false;
    if ((flags & 0x04) != 0 && !u32(phonetic)) return false;
    if (!characters(cch, (flags & 0x01) != 0, out)) return false;
    return skip(static_cast<std::size_t>(runs) * 4) && skip(phonetic);
}

template bool BiffReader::characters(std::size_t, bool, std::string&);
template bool BiffReader::characters(std::size_t, bool, TextBuffer&);
template bool BiffReader::string(std::size_t, std::string&);
template bool BiffReader::string(std::size_t, TextBuffer&);

double decode_rk(std::uint32_t rk) {
    double value = 0;
    if ((rk & 0x02) != 0) {
        value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        value = std::bit_cast<double>(static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32);
    }
    if ((rk & 0x01) != 0) value /= 100;
    return value;
}

// ---- the workbook-wide records --------------------------------------------------------------

namespace {

// The workbook-wide records, read in file order into a Biff8Workbook.
class WorkbookRecords {
public:
    // Reads one record; false once the workbook's end marker is passed.
    std::expected<bool, ReadError> record(const BiffRecord& record);
    // What follows from all records together: the date formats per cell format, the sheet names
    // formulas refer to, and which sheets are dialogs.
    Biff8Workbook finish(std::span<const unsigned char> stream);

private:
    std::expected<void, ReadError> bound_sheet(const BiffRecord& record);
    std::expected<void, ReadError> shared_strings(const BiffRecord& record);
    void format(const BiffRecord& record);
    void defined_name(const BiffRecord& record);
    void supporting_book(std::span<const unsigned char> body);
    void extern_name(const BiffRecord& record);
    void extern_sheets(const BiffRecord& record);
    void mark_dialog_sheets(std::span<const unsigned char> stream);

    Biff8Workbook book_;
    std::shared_ptr<TextBuffer> shared_text_ = std::make_shared<TextBuffer>(page_memory());
    std::unordered_map<std::uint16_t, bool> custom_formats_;  // format id -> its code shows a date
    std::vector<std::uint16_t> xf_formats_;
    int depth_ = 0;  // substreams opened inside the workbook's records
};

std::expected<bool, ReadError> WorkbookRecords::record(const BiffRecord& record) {
    const auto body = record.body;
    switch (record.type) {
        case biff::kBof:
            ++depth_;
            break;
        case biff::kEof:
            if (depth_ == 0) return false;
            --depth_;
            break;
        case biff::kFilePass:
            return read_failure(ReadError::Kind::encrypted, std::string(kEncryptedText));
        case biff::kCodePage:
            if (body.size() >= 2) book_.codepage = get_u16(body, 0);
            break;
        case biff::kDateMode:
            if (body.size() >= 2) book_.date1904 = get_u16(body, 0) != 0;
            break;
        case biff::kBoundSheet:
            if (auto ok = bound_sheet(record); !ok) return std::unexpected(ok.error());
            break;
        case biff::kSst:
            if (auto ok = shared_strings(record); !ok) return std::unexpected(ok.error());
            break;
        case biff::kFormat:
            format(record);
            break;
        case biff::kXf:
            xf_formats_.push_back(body.size() >= 4 ? get_u16(body, 2) : 0);
            break;
        case biff::kName:
            defined_name(record);
            break;
        case biff::kSupBook:
            supporting_book(body);
            break;
        case biff::kExternName:
            extern_name(record);
            break;
        case biff::kExternSheet:
            extern_sheets(record);
            break;
        default:
            break;
    }
    return true;
}

std::expected<void, ReadError> WorkbookRecords::bound_sheet(const BiffRecord& record) {
    BiffReader r(record);
    Biff8Sheet sheet;
    std::uint8_t state = 0;
    if (!r.u32(sheet.offset) || !r.u8(state) || !r.u8(sheet.type) || !r.string(1, sheet.name))
        return damaged("the record of sheet " + std::to_string(book_.sheets.size() + 1) + " is cut short");
    switch (state & 0x03) {
        case 0:
            sheet.state = SheetState::visible;
            break;
        case 1:
            sheet.state = SheetState::hidden;
            break;
        case 2:
            sheet.state = SheetState::very_hidden;
            break;
        default:
            return damaged("sheet '" + sheet.name + "' has an unknown visibility");
    }
    book_.sheets.push_back(std::move(sheet));
    return {};
}

std::expected<void, ReadError> WorkbookRecords::shared_strings(const BiffRecord& record) {
    BiffReader r(record);
    std::uint32_t total = 0, unique = 0;
    if (!r.u32(total) || !r.u32(unique)) return damaged("the shared-string table is cut short");
    // The declared count is not trusted for allocation: strings are read while bytes last. The
    // texts take at most twice the bytes that hold them (UTF-8 of a 2-byte unit needs at most 3
    // bytes; of a 1-byte unit at most 2).
    book_.shared_strings.clear();
    shared_text_->clear();
    shared_text_->reserve(2 * (record.body.size() + record.continuation.size()));
    while (book_.shared_strings.size() < unique && !r.at_end()) {
        const std::size_t start = shared_text_->size();
        if (!r.string(2, *shared_text_))
            return damaged("shared string " + std::to_string(book_.shared_strings.size()) + " is cut short");
        book_.shared_strings.emplace_back(start, static_cast<std::uint32_t>(shared_text_->size() - start));
    }
    return {};
}

void WorkbookRecords::format(const BiffRecord& record) {
    BiffReader r(record);
    std::uint16_t id = 0;
    std::string code;
    if (r.u16(id) && r.string(2, code)) custom_formats_[id] = is_date_time_format_code(code);
}

void WorkbookRecords::defined_name(const BiffRecord& record) {
    // A name that cannot be read stays in the list (names are referred to by position) but cannot
    // be written into a formula.
    const auto body = record.body;
    DefinedName name;
    name.builtin = true;
    if (body.size() >= 15) {
        const std::uint16_t flags = get_u16(body, 0);
        const std::size_t cch = body[3];
        BiffReader r(record);
        std::string text;
        std::uint8_t string_flags = 0;
        if (r.skip(14) && r.u8(string_flags) && r.characters(cch, (string_flags & 0x01) != 0, text)) {
            name.text = std::move(text);
            name.builtin = (flags & 0x0020) != 0;
        }
    }
    book_.formulas.names.push_back(std::move(name));
}

void WorkbookRecords::supporting_book(std::span<const unsigned char> body) {
    SupportingBook supporting;
    if (body.size() >= 4) {
        const std::uint16_t marker = get_u16(body, 2);
        if (marker == 0x0401)
            supporting.kind = SupportingBook::Kind::self;
        else if (marker == 0x3A01)
            supporting.kind = SupportingBook::Kind::add_in;
    }
    book_.formulas.books.push_back(std::move(supporting));
}

void WorkbookRecords::extern_name(const BiffRecord& record) {
    if (book_.formulas.books.empty()) return;
    BiffReader r(record);
    std::string text;
    if (!r.skip(6) || !r.string(1, text)) text.clear();
    book_.formulas.books.back().names.push_back(std::move(text));
}

void WorkbookRecords::extern_sheets(const BiffRecord& record) {
    BiffReader r(record);
    std::uint16_t count = 0;
    if (!r.u16(count)) return;
    book_.formulas.extern_sheets.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        ExternSheetRef ref;
        if (!r.u16(ref.supbook) || !r.u16(ref.first_sheet) || !r.u16(ref.last_sheet)) break;
        book_.formulas.extern_sheets.push_back(ref);
    }
}

Biff8Workbook WorkbookRecords::finish(std::span<const unsigned char> stream) {
    book_.shared_text = std::move(shared_text_);
    book_.date_formats.resize(xf_formats_.size());
    for (std::size_t i = 0; i < xf_formats_.size(); ++i) {
        // A code the file gives wins over the built-in meaning of its id, as in the native reader.
        const auto it = custom_formats_.find(xf_formats_[i]);
        book_.date_formats[i] = it != custom_formats_.end() ? it->second : is_date_time_format_id(xf_formats_[i]);
    }
    for (const Biff8Sheet& sheet : book_.sheets) book_.formulas.sheet_names.push_back(sheet.name);
    mark_dialog_sheets(stream);
    return std::move(book_);
}

void WorkbookRecords::mark_dialog_sheets(std::span<const unsigned char> stream) {
    // Dialog sheets are stored as worksheets and told apart by a flag among their first records
    // (the look stops early, so that many sheet records cannot make opening slow).
    for (Biff8Sheet& sheet : book_.sheets) {
        if (sheet.type != 0 || sheet.offset >= stream.size()) continue;
        BiffRecordStream sheet_records(stream, sheet.offset);
        for (int i = 0; i < 64 && !sheet_records.at_end(); ++i) {
            auto record = sheet_records.next();
            if (!record) break;
            if (i == 0 && record->type != biff::kBof) break;
            if (record->type == biff::kWsBool) {
                sheet.dialog = !record->body.empty() && (record->body[0] & 0x10) != 0;
                break;
            }
            if (record->type == biff::kEof || record->type == biff::kDimensions) break;
        }
    }
}

}  // namespace

std::expected<Biff8Workbook, ReadError> read_biff8_workbook(std::span<const unsigned char> stream) {
    BiffRecordStream records(stream);
    auto bof = check_workbook_bof(records);
    if (!bof) return std::unexpected(bof.error());
    WorkbookRecords workbook;
    for (;;) {
        if (records.at_end()) return damaged("the workbook's records end before their end marker");
        auto record = records.next();
        if (!record) return std::unexpected(record.error());
        auto more = workbook.record(*record);
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
    }
    return workbook.finish(stream);
}

// ---- one sheet ------------------------------------------------------------------------------

namespace {

struct SharedBlock {
    bool array = false;
    std::span<const unsigned char> tokens;
    std::span<const unsigned char> extra;
};

std::uint64_t position_key(std::uint32_t row, std::uint32_t column) {
    return (static_cast<std::uint64_t>(row) << 16) | column;
}

class SheetReader {
public:
    SheetReader(std::span<const unsigned char> stream, const Biff8Workbook& book, const Biff8Sheet& sheet,
                const ReadLimits& limits)
        : stream_(stream),
          book_(book),
          sheet_(sheet),
          limits_(limits),
          values_(limits, book.shared_text),
          formulas_(limits) {
        // No cell record is shorter than 6 bytes; only the touched part of the room costs memory.
        if (limits.row_limit == ReadLimits{}.row_limit && sheet.offset < stream.size())
            values_.reserve((stream.size() - sheet.offset) / 6);
    }

    std::expected<SheetRanges, ReadError> run();

private:
    using Step = std::expected<void, ReadError>;
    static constexpr std::uint16_t kMergedCells = 0x00E5;
    void merged_cells(std::span<const unsigned char> body);
    std::vector<MergedArea> merged_;
    struct Pending {
        bool active = false;
        std::uint32_t row = 0, column = 0;
        std::uint16_t xf = 0;
        bool wants_string = false;     // the result is text, given by the STRING record that follows
        bool waits_for_block = false;  // the formula is in the SHRFMLA or ARRAY record that follows
        bool has_formula = false;
        std::string formula;
    };

    std::unexpected<ReadError> invalid_cell(std::string text) const {
        return read_failure(ReadError::Kind::invalid_cell, std::move(text));
    }
    std::string in_sheet() const { return " of sheet '" + sheet_.name + "'"; }

    // The sheet's first record, which must open a worksheet.
    Step open(BiffRecordStream& records);
    // A record that may belong to the formula before it; sets `used` when it did.
    Step pending_record(const BiffRecord& record, bool& used);
    Step cell_record(const BiffRecord& record);
    Step numbers_row(std::span<const unsigned char> body);
    Step shared_string_cell(std::span<const unsigned char> body);
    Step text_cell(const BiffRecord& record);
    Step blanks_row(std::span<const unsigned char> body);

    Step cell_position(std::span<const unsigned char> body, std::size_t min_size, std::uint32_t& row,
                       std::uint32_t& column);
    bool is_date(std::uint16_t xf) const { return xf < book_.date_formats.size() && book_.date_formats[xf] != 0; }
    void add_number(std::uint32_t row, std::uint32_t column, std::uint16_t xf, double value) {
        values_.add_number(row, column, is_date(xf) ? ValueType::date_time : ValueType::number, value);
    }
    Step add_error(std::uint32_t row, std::uint32_t column, std::uint8_t code);
    Step formula(const BiffRecord& record);
    Step block(const BiffRecord& record);
    Step finish_pending();
    void decompile(std::span<const unsigned char> tokens, std::span<const unsigned char> extra, FormulaMode mode);
    void formula_unavailable(std::string why);

    std::span<const unsigned char> stream_;
    const Biff8Workbook& book_;
    const Biff8Sheet& sheet_;
    ReadLimits limits_;
    CellRangeBuilder values_;
    CellRangeBuilder formulas_;
    std::optional<ReadError> formula_error_;
    std::unordered_map<std::uint64_t, SharedBlock> blocks_;
    Pending pending_;
};

SheetReader::Step SheetReader::cell_position(std::span<const unsigned char> body, std::size_t min_size,
                                             std::uint32_t& row, std::uint32_t& column) {
    if (body.size() < min_size) return damaged("a cell record" + in_sheet() + " is cut short");
    row = get_u16(body, 0);
    column = get_u16(body, 2);
    if (column > 0xFF)
        return invalid_cell("sheet '" + sheet_.name + "' has a cell in column " + std::to_string(column + 1) +
                            ", beyond the 256 columns of a legacy sheet");
    return {};
}

SheetReader::Step SheetReader::add_error(std::uint32_t row, std::uint32_t column, std::uint8_t code) {
    const std::string_view text = biff_error_text(code);
    if (text.empty())
        return invalid_cell("cell " + cell_name(row, column) + in_sheet() + " holds the unknown error code " +
                            std::to_string(code));
    values_.add_error(row, column, text);
    return {};
}

void SheetReader::formula_unavailable(std::string why) {
    if (formula_error_) return;
    formula_error_ = ReadError{ReadError::Kind::unreadable_formula, std::move(why)};
}

void SheetReader::decompile(std::span<const unsigned char> tokens, std::span<const unsigned char> extra,
                            FormulaMode mode) {
    if (formula_error_) return;
    auto text = decompile_formula(tokens, extra, book_.formulas, pending_.row, pending_.column, mode);
    if (!text) {
        formula_unavailable("the formula in cell " + cell_name(pending_.row, pending_.column) +
                            " cannot be turned into text: " + text.error().message());
        return;
    }
    pending_.has_formula = true;
    pending_.formula = std::move(*text);
}

SheetReader::Step SheetReader::formula(const BiffRecord& record) {
    const auto body = record.body;
    std::uint32_t row = 0, column = 0;
    auto ok = cell_position(body, 22, row, column);
    if (!ok) return ok;
    pending_ = Pending{};
    pending_.active = true;
    pending_.row = row;
    pending_.column = column;
    pending_.xf = get_u16(body, 4);

    // The result last computed: a number, or a marked kind in the first byte.
    if (get_u16(body, 12) == 0xFFFF) {
        switch (body[6]) {
            case 0x00:
                pending_.wants_string = true;
                break;
            case 0x01:
                values_.add_boolean(row, column, body[8] != 0);
                break;
            case 0x02: {
                auto e = add_error(row, column, body[8]);
                if (!e) return e;
                break;
            }
            case 0x03:
                values_.add_text(row, column, ValueType::text, "");
                break;
            default:
                return invalid_cell("the formula in cell " + cell_name(row, column) + in_sheet() +
                                    " has a result of unknown kind");
        }
    } else {
        add_number(row, column, pending_.xf, get_double(body, 6));
    }

    if (limits_.formulas && !formula_error_) {
        const std::size_t cce = get_u16(body, 20);
        if (body.size() - 22 < cce)
            return damaged("the formula in cell " + cell_name(row, column) + in_sheet() + " is longer than its record");
        const auto tokens = body.subspan(22, cce);
        const auto extra = body.subspan(22 + cce);
        if (!tokens.empty() && tokens[0] == 0x01 && tokens.size() >= 5) {
            // One of a block of cells sharing one formula, or of an array formula, kept at its anchor.
            const std::uint32_t anchor_row = get_u16(tokens, 1);
            const std::uint32_t anchor_column = get_u16(tokens, 3);
            const auto it = blocks_.find(position_key(anchor_row, anchor_column));
            if (it != blocks_.end()) {
                if (!it->second.array) decompile(it->second.tokens, it->second.extra, FormulaMode::shared);
                // Of an array formula only the anchor carries the text, as in the native format.
            } else if (anchor_row == row && anchor_column == column) {
                pending_.waits_for_block = true;
            } else {
                formula_unavailable("the formula in cell " + cell_name(row, column) +
                                    " refers to a shared formula that the sheet lacks");
            }
        } else if (!tokens.empty() && tokens[0] == 0x02) {
            // A cell of a data table: the native format gives such cells no formula text either.
        } else {
            decompile(tokens, extra, FormulaMode::cell);
        }
    }
    if (!pending_.wants_string && !pending_.waits_for_block) return finish_pending();
    return {};
}

SheetReader::Step SheetReader::block(const BiffRecord& record) {
    const auto body = record.body;
    const bool array = record.type == biff::kArray;
    // SHRFMLA: range (6), reserved, count of uses, cce; ARRAY: range (6), options (2), reserved (4), cce.
    const std::size_t header = array ? 14 : 10;
    if (body.size() < header) return damaged("a shared formula" + in_sheet() + " is cut short");
    const std::size_t cce = get_u16(body, header - 2);
    if (body.size() - header < cce) return damaged("a shared formula" + in_sheet() + " is longer than its record");
    SharedBlock shared{array, body.subspan(header, cce), body.subspan(header + cce)};
    // The block belongs to the formula cell just before it, whose token points at it.
    const std::uint32_t row = pending_.active ? pending_.row : get_u16(body, 0);
    const std::uint32_t column = pending_.active ? pending_.column : body[4];
    blocks_[position_key(row, column)] = shared;
    if (pending_.active && pending_.waits_for_block) {
        pending_.waits_for_block = false;
        decompile(shared.tokens, shared.extra, array ? FormulaMode::cell : FormulaMode::shared);
        if (!pending_.wants_string) return finish_pending();
    }
    return {};
}

SheetReader::Step SheetReader::finish_pending() {
    if (!pending_.active) return {};
    if (pending_.wants_string)
        return damaged("the formula in cell " + cell_name(pending_.row, pending_.column) + in_sheet() +
                       " has a text result that the file does not give");
    if (pending_.waits_for_block)
        formula_unavailable("the formula in cell " + cell_name(pending_.row, pending_.column) +
                            " refers to a shared formula that the sheet lacks");
    if (limits_.formulas && !formula_error_) {
        if (pending_.has_formula)
            formulas_.add_text(pending_.row, pending_.column, ValueType::text, pending_.formula);
        else
            formulas_.add_empty(pending_.row, pending_.column);
    }
    pending_ = Pending{};
    return {};
}

SheetReader::Step SheetReader::open(BiffRecordStream& records) {
    auto first = records.next();
    if (!first) return std::unexpected(first.error());
    if (first->type != biff::kBof || first->body.size() < 4 || get_u16(first->body, 0) != 0x0600)
        return damaged("sheet '" + sheet_.name + "' does not start where the workbook says");
    if (get_u16(first->body, 2) != 0x0010)
        return read_failure(ReadError::Kind::missing_sheet, "sheet '" + sheet_.name + "' is not a worksheet");
    return {};
}

SheetReader::Step SheetReader::pending_record(const BiffRecord& record, bool& used) {
    used = true;
    const std::uint16_t type = record.type;
    if (type == biff::kShrFmla || type == biff::kArray) return block(record);
    // A data table's record stands between its formula and the formula's text result.
    if (type == biff::kTable) return {};
    if (type == biff::kString && pending_.wants_string) {
        BiffReader r(record);
        std::string text;
        if (!r.string(2, text))
            return damaged("the text result of the formula in cell " + cell_name(pending_.row, pending_.column) +
                           in_sheet() + " is cut short");
        values_.add_text(pending_.row, pending_.column, ValueType::text, text);
        pending_.wants_string = false;
        if (!pending_.waits_for_block) return finish_pending();
        return {};
    }
    used = false;
    return finish_pending();
}

SheetReader::Step SheetReader::cell_record(const BiffRecord& record) {
    const auto body = record.body;
    std::uint32_t row = 0, column = 0;
    switch (record.type) {
        case biff::kNumber: {
            auto ok = cell_position(body, 14, row, column);
            if (ok) add_number(row, column, get_u16(body, 4), get_double(body, 6));
            return ok;
        }
        case biff::kRk: {
            auto ok = cell_position(body, 10, row, column);
            if (ok) add_number(row, column, get_u16(body, 4), decode_rk(get_u32(body, 6)));
            return ok;
        }
        case biff::kMulRk:
            return numbers_row(body);
        case biff::kLabelSst:
            return shared_string_cell(body);
        case biff::kLabel:
        case biff::kRString:
            return text_cell(record);
        case biff::kBoolErr: {
            auto ok = cell_position(body, 8, row, column);
            if (!ok) return ok;
            if (body[7] != 0) return add_error(row, column, body[6]);
            values_.add_boolean(row, column, body[6] != 0);
            return {};
        }
        case biff::kBlank: {
            auto ok = cell_position(body, 6, row, column);
            if (ok) values_.add_empty(row, column);
            return ok;
        }
        case biff::kMulBlank:
            return blanks_row(body);
        case biff::kFormula:
            return formula(record);
        case biff::kShrFmla:
        case biff::kArray:
            return block(record);
        default:
            return {};
    }
}

SheetReader::Step SheetReader::numbers_row(std::span<const unsigned char> body) {
    std::uint32_t row = 0, column = 0;
    auto ok = cell_position(body, 6, row, column);
    if (!ok) return ok;
    const std::size_t count = (body.size() - 6) / 6;
    const std::uint32_t last = get_u16(body, body.size() - 2);
    if ((body.size() - 6) % 6 != 0 || count == 0 || last != column + count - 1)
        return damaged("a row of numbers in sheet '" + sheet_.name + "' does not match its length");
    if (last > 0xFF)
        return invalid_cell("sheet '" + sheet_.name + "' has a cell beyond the 256 columns of a legacy sheet");
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 4 + 6 * i;
        add_number(row, column + static_cast<std::uint32_t>(i), get_u16(body, at), decode_rk(get_u32(body, at + 2)));
    }
    return {};
}

SheetReader::Step SheetReader::shared_string_cell(std::span<const unsigned char> body) {
    std::uint32_t row = 0, column = 0;
    auto ok = cell_position(body, 10, row, column);
    if (!ok) return ok;
    const std::uint32_t index = get_u32(body, 6);
    if (index >= book_.shared_strings.size())
        return invalid_cell("cell " + cell_name(row, column) + in_sheet() + " refers to shared string " +
                            std::to_string(index) + ", beyond the " + std::to_string(book_.shared_strings.size()) +
                            " strings of the workbook");
    values_.add_shared_text(row, column, book_.shared_strings[index].first, book_.shared_strings[index].second);
    return {};
}

SheetReader::Step SheetReader::text_cell(const BiffRecord& record) {
    std::uint32_t row = 0, column = 0;
    auto ok = cell_position(record.body, 9, row, column);
    if (!ok) return ok;
    BiffReader r(record);
    std::string text;
    if (!r.skip(6) || !r.string(2, text))
        return damaged("the text of cell " + cell_name(row, column) + in_sheet() + " is cut short");
    values_.add_text(row, column, ValueType::text, text);
    return {};
}

SheetReader::Step SheetReader::blanks_row(std::span<const unsigned char> body) {
    std::uint32_t row = 0, column = 0;
    auto ok = cell_position(body, 6, row, column);
    if (!ok) return ok;
    const std::uint32_t last = get_u16(body, body.size() - 2);
    if (last > 0xFF || last < column)
        return damaged("a row of blank cells in sheet '" + sheet_.name + "' does not match its length");
    for (std::uint32_t c = column; c <= last; ++c) values_.add_empty(row, c);
    return {};
}

std::expected<SheetRanges, ReadError> SheetReader::run() {
    if (sheet_.offset >= stream_.size())
        return damaged("sheet '" + sheet_.name + "' starts beyond the end of the workbook stream");
    BiffRecordStream records(stream_, sheet_.offset);
    if (auto ok = open(records); !ok) return std::unexpected(ok.error());

    int depth = 1;  // embedded charts open substreams of their own
    while (depth > 0) {
        if (records.at_end()) return damaged("the records of sheet '" + sheet_.name + "' end before their end marker");
        auto record = records.next();
        if (!record) return std::unexpected(record.error());
        if (pending_.active) {
            bool used = false;
            auto ok = pending_record(*record, used);
            if (!ok) return std::unexpected(ok.error());
            if (used) continue;
        }
        if (record->type == biff::kBof) {
            ++depth;
            continue;
        }
        if (record->type == biff::kEof) {
            --depth;
            continue;
        }
        if (depth > 1) continue;
        if (record->type == kMergedCells) {
            merged_cells(record->body);
            continue;
        }
        auto ok = cell_record(*record);
        if (!ok) return std::unexpected(ok.error());
    }
    auto ok = finish_pending();
    if (!ok) return std::unexpected(ok.error());
    SheetRanges out{values_.finish(book_.date1904), formulas_.finish(book_.date1904), formula_error_};
    if (formula_error_) out.formulas = CellRangeBuilder().finish(book_.date1904);
    out.merged = std::move(merged_);
    return out;
}

// MERGEDCELLS: a count, then that many areas of first row, last row, first column and last column
// (16 bits each). Areas beyond the record's length, or reversed, are left out.
void SheetReader::merged_cells(std::span<const unsigned char> body) {
    if (body.size() < 2) return;
    const std::size_t count = get_u16(body, 0);
    for (std::size_t i = 0; i < count && 2 + 8 * (i + 1) <= body.size(); ++i) {
        const std::size_t at = 2 + 8 * i;
        const MergedArea area{get_u16(body, at), get_u16(body, at + 2), get_u16(body, at + 4), get_u16(body, at + 6)};
        if (area.last_row >= area.first_row && area.last_column >= area.first_column) merged_.push_back(area);
    }
}

}  // namespace

std::expected<SheetRanges, ReadError> read_biff8_sheet(std::span<const unsigned char> stream,
                                                       const Biff8Workbook& workbook, std::size_t sheet,
                                                       const ReadLimits& limits) {
    if (sheet >= workbook.sheets.size())
        return read_failure(ReadError::Kind::missing_sheet, "the workbook has no sheet " + std::to_string(sheet + 1));
    SheetReader reader(stream, workbook, workbook.sheets[sheet], limits);
    return reader.run();
}

}  // namespace quarrow::platform
