#pragma once
// A small compound-file and BIFF8 writer for tests: the exact bytes of cases that no real writer
// produces (chains that loop, lying sizes, records cut short, encrypted markers), and workbooks
// built record by record.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/little_endian.h"

namespace quarrow::testing::xls {

using quarrow::testing::put16;
using quarrow::testing::put32;
using quarrow::testing::put64;
using quarrow::testing::put8;
using quarrow::testing::put_double;
using quarrow::testing::set16;
using quarrow::testing::set32;

// UTF-8 to UTF-16 code units (the tests give valid UTF-8).
inline std::u16string utf16(std::string_view s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp = 0;
        std::size_t n = 1;
        if (c < 0x80)
            cp = c;
        else if ((c >> 5) == 6) {
            cp = c & 0x1F;
            n = 2;
        } else if ((c >> 4) == 14) {
            cp = c & 0x0F;
            n = 3;
        } else {
            cp = c & 0x07;
            n = 4;
        }
        for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

inline bool fits_one_byte(const std::u16string& u) {
    for (char16_t c : u) {
        if (c > 0xFF) return false;
    }
    return true;
}

// The characters of a string: one byte each when every unit fits, else two.
inline void put_chars(std::string& o, const std::u16string& u, bool wide) {
    for (char16_t c : u) {
        if (wide)
            put16(o, c);
        else
            put8(o, c);
    }
}

// A string with a count of `count_bytes` bytes, a flags byte and its characters.
inline std::string unicode_string(std::string_view text, int count_bytes = 2) {
    const std::u16string u = utf16(text);
    const bool wide = !fits_one_byte(u);
    std::string o;
    if (count_bytes == 1)
        put8(o, static_cast<std::uint32_t>(u.size()));
    else
        put16(o, static_cast<std::uint32_t>(u.size()));
    put8(o, wide ? 1 : 0);
    put_chars(o, u, wide);
    return o;
}

inline std::string record(std::uint16_t type, std::string_view body) {
    std::string o;
    put16(o, type);
    put16(o, static_cast<std::uint32_t>(body.size()));
    o.append(body);
    return o;
}

inline std::string bof(std::uint16_t kind, std::uint16_t version = 0x0600) {
    std::string b;
    put16(b, version);
    put16(b, kind);
    put16(b, 0x0DBB);
    put16(b, 0x07CC);
    put32(b, 0);
    put32(b, 0x06);
    return record(0x0809, b);
}
inline std::string eof() { return record(0x000A, ""); }

// The shared-string table, cut into a record and CONTINUE records of at most `limit` bytes of body;
// a string whose characters are cut goes on with a flags byte, as the format requires.
inline std::string sst(const std::vector<std::string>& strings, std::size_t limit = 8224) {
    std::vector<std::string> bodies(1);
    put32(bodies[0], static_cast<std::uint32_t>(strings.size()));
    put32(bodies[0], static_cast<std::uint32_t>(strings.size()));
    auto room = [&] { return limit - bodies.back().size(); };
    for (const std::string& s : strings) {
        const std::u16string u = utf16(s);
        const bool wide = !fits_one_byte(u);
        if (room() < 4) bodies.emplace_back();  // the count and flags stay together with a character
        put16(bodies.back(), static_cast<std::uint32_t>(u.size()));
        put8(bodies.back(), wide ? 1 : 0);
        std::size_t done = 0;
        const std::size_t width = wide ? 2 : 1;
        while (done < u.size()) {
            std::size_t n = std::min(u.size() - done, room() / width);
            if (n == 0) {
                bodies.emplace_back();
                put8(bodies.back(), wide ? 1 : 0);
                continue;
            }
            put_chars(bodies.back(), u.substr(done, n), wide);
            done += n;
        }
    }
    std::string out = record(0x00FC, bodies[0]);
    for (std::size_t i = 1; i < bodies.size(); ++i) out += record(0x003C, bodies[i]);
    return out;
}

inline std::string format(std::uint16_t id, std::string_view code) {
    std::string b;
    put16(b, id);
    return record(0x041E, b + unicode_string(code));
}

inline std::string xf(std::uint16_t format_id) {
    std::string b;
    put16(b, 0);
    put16(b, format_id);
    b.append(16, '\0');
    return record(0x00E0, b);
}

inline std::string cell_head(std::uint32_t row, std::uint32_t col, std::uint32_t xf_index) {
    std::string b;
    put16(b, row);
    put16(b, col);
    put16(b, xf_index);
    return b;
}

inline std::string number(std::uint32_t row, std::uint32_t col, double v, std::uint32_t xf_index = 0) {
    std::string b = cell_head(row, col, xf_index);
    put_double(b, v);
    return record(0x0203, b);
}

inline std::string rk(std::uint32_t row, std::uint32_t col, std::uint32_t value, std::uint32_t xf_index = 0) {
    std::string b = cell_head(row, col, xf_index);
    put32(b, value);
    return record(0x027E, b);
}

inline std::string mulrk(std::uint32_t row, std::uint32_t first_col, const std::vector<std::uint32_t>& values,
                         std::uint32_t xf_index = 0) {
    std::string b;
    put16(b, row);
    put16(b, first_col);
    for (std::uint32_t v : values) {
        put16(b, xf_index);
        put32(b, v);
    }
    put16(b, first_col + static_cast<std::uint32_t>(values.size()) - 1);
    return record(0x00BD, b);
}

inline std::string label_sst(std::uint32_t row, std::uint32_t col, std::uint32_t index, std::uint32_t xf_index = 0) {
    std::string b = cell_head(row, col, xf_index);
    put32(b, index);
    return record(0x00FD, b);
}

inline std::string label(std::uint32_t row, std::uint32_t col, std::string_view text, std::uint32_t xf_index = 0) {
    return record(0x0204, cell_head(row, col, xf_index) + unicode_string(text));
}

inline std::string boolerr(std::uint32_t row, std::uint32_t col, std::uint8_t value, bool error) {
    std::string b = cell_head(row, col, 0);
    put8(b, value);
    put8(b, error ? 1 : 0);
    return record(0x0205, b);
}

inline std::string blank(std::uint32_t row, std::uint32_t col) { return record(0x0201, cell_head(row, col, 0)); }

// The result bytes of a FORMULA record.
inline std::string number_result(double v) {
    std::string b;
    put_double(b, v);
    return b;
}
inline std::string marked_result(std::uint8_t kind, std::uint8_t value = 0) {
    std::string b;
    put8(b, kind);
    put8(b, 0);
    put8(b, value);
    put8(b, 0);
    put8(b, 0);
    put8(b, 0);
    put16(b, 0xFFFF);
    return b;
}

inline std::string formula(std::uint32_t row, std::uint32_t col, const std::string& result, std::string_view tokens,
                           std::string_view extra = {}, std::uint32_t xf_index = 0, std::uint16_t options = 0) {
    std::string b = cell_head(row, col, xf_index);
    b += result;
    put16(b, options);
    put32(b, 0);
    put16(b, static_cast<std::uint32_t>(tokens.size()));
    b.append(tokens);
    b.append(extra);
    return record(0x0006, b);
}

inline std::string string_result(std::string_view text) { return record(0x0207, unicode_string(text)); }

inline std::string shared_formula(std::uint32_t row1, std::uint32_t row2, std::uint32_t col1, std::uint32_t col2,
                                  std::string_view tokens) {
    std::string b;
    put16(b, row1);
    put16(b, row2);
    put8(b, col1);
    put8(b, col2);
    put8(b, 0);
    put8(b, 1);
    put16(b, static_cast<std::uint32_t>(tokens.size()));
    b.append(tokens);
    return record(0x04BC, b);
}

inline std::string array_formula(std::uint32_t row1, std::uint32_t row2, std::uint32_t col1, std::uint32_t col2,
                                 std::string_view tokens) {
    std::string b;
    put16(b, row1);
    put16(b, row2);
    put8(b, col1);
    put8(b, col2);
    put16(b, 0);
    put32(b, 0);
    put16(b, static_cast<std::uint32_t>(tokens.size()));
    b.append(tokens);
    return record(0x0221, b);
}

// Formula tokens.
namespace tok {
inline std::string ref(std::uint32_t row, std::uint32_t col, bool row_rel = true, bool col_rel = true,
                       std::uint8_t id = 0x44) {
    std::string b;
    put8(b, id);
    put16(b, row);
    put16(b, col | (col_rel ? 0x4000u : 0u) | (row_rel ? 0x8000u : 0u));
    return b;
}
inline std::string integer(std::uint32_t v) {
    std::string b;
    put8(b, 0x1E);
    put16(b, v);
    return b;
}
inline std::string num(double v) {
    std::string b;
    put8(b, 0x1F);
    put_double(b, v);
    return b;
}
inline std::string op(std::uint8_t id) { return std::string(1, static_cast<char>(id)); }
inline std::string func(std::uint16_t index) {
    std::string b;
    put8(b, 0x41);
    put16(b, index);
    return b;
}
inline std::string func_var(std::uint16_t index, std::uint8_t count) {
    std::string b;
    put8(b, 0x42);
    put8(b, count);
    put16(b, index);
    return b;
}
inline std::string exp(std::uint32_t row, std::uint32_t col) {
    std::string b;
    put8(b, 0x01);
    put16(b, row);
    put16(b, col);
    return b;
}
}  // namespace tok

struct Sheet {
    std::string name;
    std::uint8_t state = 0;  // 0 visible, 1 hidden, 2 very hidden
    std::uint8_t type = 0;   // 0 worksheet, 2 chart
    std::string records;     // between the sheet's BOF and EOF
    std::uint16_t bof_kind = 0x0010;
};

struct Book {
    std::string globals;       // after the workbook BOF, before the sheet records (formats, XFs, ...)
    std::string after_sheets;  // after the sheet records (SUPBOOK, EXTERNSHEET, NAME, SST, ...)
    std::vector<Sheet> sheets;
    bool with_default_xfs = true;  // 16 XFs of the General format before `globals`
};

inline std::string boundsheet(std::uint32_t offset, const Sheet& sheet) {
    std::string b;
    put32(b, offset);
    put8(b, sheet.state);
    put8(b, sheet.type);
    return record(0x0085, b + unicode_string(sheet.name, 1));
}

// The workbook stream: the globals with one BOUNDSHEET per sheet pointing at its records.
inline std::string workbook_stream(const Book& book) {
    std::string head = bof(0x0005);
    if (book.with_default_xfs) {
        for (int i = 0; i < 16; ++i) head += xf(0);
    }
    head += book.globals;
    std::size_t sheet_records = 0;
    for (const Sheet& s : book.sheets) sheet_records += boundsheet(0, s).size();
    std::size_t offset = head.size() + sheet_records + book.after_sheets.size() + eof().size();
    std::string sheets;
    std::string bodies;
    for (const Sheet& s : book.sheets) {
        sheets += boundsheet(static_cast<std::uint32_t>(offset + bodies.size()), s);
        bodies += bof(s.bof_kind) + s.records + eof();
    }
    return head + sheets + book.after_sheets + eof() + bodies;
}

// ---- compound file ----

inline constexpr std::uint32_t kEnd = 0xFFFFFFFE;
inline constexpr std::uint32_t kFree = 0xFFFFFFFF;

struct Stream {
    std::string name;
    std::string data;
};

struct CompoundLayout {
    std::string bytes;
    std::uint32_t sector_size = 512;
    std::uint32_t first_fat = 0;              // sector of the first allocation-table sector
    std::uint32_t first_directory = 0;        // sector of the directory
    std::uint32_t first_mini_fat = 0;         // sector of the small-sector table
    std::vector<std::uint32_t> stream_start;  // first sector (or small sector) of each stream
    std::uint32_t difat_sectors = 0;

    std::size_t sector_offset(std::uint32_t sector) const {
        return (static_cast<std::size_t>(sector) + 1) * sector_size;
    }
    // Overwrites entry `index` of the allocation table (which spans consecutive sectors here).
    void set_fat(std::uint32_t index, std::uint32_t value) {
        set32(bytes, sector_offset(first_fat) + 4 * index, value);
    }
    void set_mini_fat(std::uint32_t index, std::uint32_t value) {
        set32(bytes, sector_offset(first_mini_fat) + 4 * index, value);
    }
    // Offset of directory entry `index` (0 is the root).
    std::size_t entry_offset(std::uint32_t index) const { return sector_offset(first_directory) + 128 * index; }
};

// Streams of 4096 bytes and more go to ordinary sectors, smaller ones to the small-stream store.
inline CompoundLayout compound_file(const std::vector<Stream>& streams, std::uint32_t sector_size = 512) {
    const std::uint32_t per_sector = sector_size / 4;
    auto sectors_for = [&](std::size_t bytes) {
        return static_cast<std::uint32_t>((bytes + sector_size - 1) / sector_size);
    };
    std::string mini;
    std::vector<std::uint32_t> mini_chain_start(streams.size(), kEnd);
    std::vector<std::uint32_t> mini_fat;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const std::string& d = streams[i].data;
        if (d.size() >= 4096 || d.empty()) continue;
        const std::uint32_t first = static_cast<std::uint32_t>(mini.size() / 64);
        const std::uint32_t count = static_cast<std::uint32_t>((d.size() + 63) / 64);
        mini_chain_start[i] = first;
        for (std::uint32_t k = 0; k < count; ++k) mini_fat.push_back(k + 1 < count ? first + k + 1 : kEnd);
        mini += d;
        mini.resize((mini.size() + 63) / 64 * 64, '\0');
    }
    const std::uint32_t entries = static_cast<std::uint32_t>(streams.size()) + 1;
    const std::uint32_t dir_sectors = sectors_for(entries * 128);
    const std::uint32_t mini_fat_sectors = sectors_for(mini_fat.size() * 4);
    const std::uint32_t mini_sectors = sectors_for(mini.size());
    std::uint32_t data_sectors = dir_sectors + mini_fat_sectors + mini_sectors;
    for (const Stream& s : streams) {
        if (s.data.size() >= 4096) data_sectors += sectors_for(s.data.size());
    }
    std::uint32_t fat_sectors = 1, difat_sectors = 0;
    for (;;) {
        const std::uint32_t total = data_sectors + fat_sectors + difat_sectors;
        const std::uint32_t need_fat = (total + per_sector - 1) / per_sector;
        const std::uint32_t need_difat = need_fat > 109 ? (need_fat - 109 + per_sector - 2) / (per_sector - 1) : 0;
        if (need_fat == fat_sectors && need_difat == difat_sectors) break;
        fat_sectors = need_fat;
        difat_sectors = need_difat;
    }
    const std::uint32_t total = data_sectors + fat_sectors + difat_sectors;
    std::vector<std::uint32_t> fat(static_cast<std::size_t>(fat_sectors) * per_sector, kFree);
    std::uint32_t next = 0;
    auto chain = [&](std::uint32_t count) {
        const std::uint32_t first = next;
        for (std::uint32_t k = 0; k < count; ++k) fat[first + k] = k + 1 < count ? first + k + 1 : kEnd;
        next += count;
        return count == 0 ? kEnd : first;
    };
    const std::uint32_t first_difat = difat_sectors ? next : kEnd;
    for (std::uint32_t k = 0; k < difat_sectors; ++k) fat[next++] = 0xFFFFFFFC;
    const std::uint32_t first_fat = next;
    for (std::uint32_t k = 0; k < fat_sectors; ++k) fat[next++] = 0xFFFFFFFD;
    const std::uint32_t first_dir = chain(dir_sectors);
    const std::uint32_t first_mini_fat = chain(mini_fat_sectors);
    const std::uint32_t first_mini = chain(mini_sectors);
    std::vector<std::uint32_t> starts(streams.size(), kEnd);
    for (std::size_t i = 0; i < streams.size(); ++i) {
        if (streams[i].data.size() >= 4096)
            starts[i] = chain(sectors_for(streams[i].data.size()));
        else
            starts[i] = mini_chain_start[i];
    }

    std::string h;
    h += std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    h.append(16, '\0');
    put16(h, 0x003E);
    put16(h, sector_size == 4096 ? 4 : 3);
    put16(h, 0xFFFE);
    put16(h, sector_size == 4096 ? 12 : 9);
    put16(h, 6);
    h.append(6, '\0');
    put32(h, sector_size == 4096 ? dir_sectors : 0);
    put32(h, fat_sectors);
    put32(h, first_dir);
    put32(h, 0);
    put32(h, 4096);
    put32(h, first_mini_fat);
    put32(h, mini_fat_sectors);
    put32(h, first_difat);
    put32(h, difat_sectors);
    for (std::uint32_t k = 0; k < 109; ++k) put32(h, k < fat_sectors ? first_fat + k : kFree);
    h.resize(sector_size, '\0');

    std::string body(static_cast<std::size_t>(total) * sector_size, '\0');
    auto at = [&](std::uint32_t sector) { return static_cast<std::size_t>(sector) * sector_size; };
    // DIFAT sectors: the places of FAT sectors beyond the first 109, each ending with the next.
    for (std::uint32_t k = 0; k < difat_sectors; ++k) {
        for (std::uint32_t j = 0; j < per_sector - 1; ++j) {
            const std::uint32_t place = 109 + k * (per_sector - 1) + j;
            set32(body, at(first_difat + k) + 4 * j, place < fat_sectors ? first_fat + place : kFree);
        }
        set32(body, at(first_difat + k) + 4 * (per_sector - 1), k + 1 < difat_sectors ? first_difat + k + 1 : kEnd);
    }
    for (std::size_t i = 0; i < fat.size(); ++i) set32(body, at(first_fat) + 4 * i, fat[i]);
    // Directory.
    auto entry = [&](std::uint32_t index, std::string_view name, std::uint8_t type, std::uint32_t right,
                     std::uint32_t child, std::uint32_t start, std::uint64_t size) {
        std::string e;
        const std::u16string u = utf16(name);
        for (char16_t c : u) put16(e, c);
        e.resize(64, '\0');
        put16(e, static_cast<std::uint32_t>((u.size() + 1) * 2));
        put8(e, type);
        put8(e, 1);
        put32(e, kFree);
        put32(e, right);
        put32(e, child);
        e.append(16 + 4 + 16, '\0');
        put32(e, start);
        put64(e, size);
        body.replace(at(first_dir) + 128 * index, 128, e);
    };
    entry(0, "Root Entry", 5, kFree, streams.empty() ? kFree : 1, mini.empty() ? kEnd : first_mini, mini.size());
    for (std::uint32_t i = 0; i < streams.size(); ++i) {
        entry(i + 1, streams[i].name, 2, i + 2 < entries ? i + 2 : kFree, kFree, starts[i], streams[i].data.size());
    }
    for (std::size_t i = 0; i < mini_fat.size(); ++i) set32(body, at(first_mini_fat) + 4 * i, mini_fat[i]);
    if (!mini.empty()) body.replace(at(first_mini), mini.size(), mini);
    for (std::size_t i = 0; i < streams.size(); ++i) {
        if (streams[i].data.size() >= 4096) body.replace(at(starts[i]), streams[i].data.size(), streams[i].data);
    }

    CompoundLayout out;
    out.bytes = h + body;
    out.sector_size = sector_size;
    out.first_fat = first_fat;
    out.first_directory = first_dir;
    out.first_mini_fat = first_mini_fat;
    out.stream_start = starts;
    out.difat_sectors = difat_sectors;
    return out;
}

// A whole .xls file from a workbook.
inline std::string xls_file(const Book& book, std::uint32_t sector_size = 512) {
    return compound_file({{"Workbook", workbook_stream(book)}}, sector_size).bytes;
}

}  // namespace quarrow::testing::xls
