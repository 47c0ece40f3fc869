#include "platform/workbook/xlsx_reader.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <vector>

#include "platform/float_text.h"
#include "platform/unicode.h"
#include "platform/workbook/formula_shift.h"
#include "platform/workbook/number_format.h"
#include "platform/workbook/read_ahead_source.h"
#include "platform/workbook/xml_pull.h"

namespace quarrow::platform {

namespace {

constexpr std::uint32_t kMaxRows = 1048576;
constexpr std::uint32_t kMaxColumns = 16384;
constexpr std::size_t kMaxToken = std::size_t{256} << 20;  // one XML token (a cell's text is far shorter)

std::unexpected<ReaderError> fail(std::string text) { return std::unexpected(ReaderError{std::move(text)}); }

class ZipSource final : public ByteSource {
public:
    explicit ZipSource(ZipStream stream) : stream_(std::move(stream)) {}
    std::expected<std::size_t, std::string> read(char* out, std::size_t capacity) override {
        return stream_.read(out, capacity);
    }
    std::uint64_t size() const { return stream_.size(); }

private:
    ZipStream stream_;
};

// One opened part: its bytes, and its inflated size as the archive states it.
struct Part {
    std::unique_ptr<ByteSource> bytes;
    std::uint64_t size = 0;
};

// Parts from this size on are inflated ahead on a thread of their own.
constexpr std::uint64_t kReadAheadFrom = std::uint64_t{4} << 20;

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trim_xml_space(std::string_view s) {
    while (!s.empty() && is_xml_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_xml_space(s.back())) s.remove_suffix(1);
    return s;
}

template <class T>
bool parse_unsigned(std::string_view s, T& out) {
    s = trim_xml_space(s);
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

bool ends_with_type(std::string_view type, std::string_view tail) {
    return type.size() > tail.size() && type.ends_with(tail) && type[type.size() - tail.size() - 1] == '/';
}

std::string directory_of(std::string_view part) {
    const auto slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// A relationship target, relative to the source part's folder or absolute from the package root.
std::string resolve_target(std::string_view base_dir, std::string_view target) {
    std::string joined =
        target.starts_with('/') ? std::string(target.substr(1)) : std::string(base_dir) + std::string(target);
    std::vector<std::string_view> parts;
    std::string_view rest = joined;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view seg = rest.substr(0, slash);
        if (seg == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out.push_back('/');
        out.append(parts[i]);
    }
    return out;
}

struct Relationship {
    std::string id;
    std::string type;
    std::string target;  // resolved part name
};

bool parse_bool_attribute(std::string_view v) { return v == "1" || v == "true"; }

class XlsxReader final : public WorkbookReader {
public:
    XlsxReader(ZipArchive zip) : zip_(std::move(zip)) {}

    std::expected<void, ReaderError> load();

    const std::vector<SheetInfo>& sheets() const override { return sheets_; }
    bool date1904() const override { return date1904_; }
    std::expected<SheetRanges, ReaderError> read_sheet(std::size_t index, const ReadLimits& limits) override;

private:
    std::expected<Part, ReaderError> open_part(const std::string& part);
    std::expected<std::vector<Relationship>, ReaderError> relationships(const std::string& part);
    std::expected<void, ReaderError> load_styles(const std::string& part);
    std::expected<void, ReaderError> load_shared_strings();

    ZipArchive zip_;
    std::vector<SheetInfo> sheets_;
    std::vector<std::string> sheet_parts_;
    bool date1904_ = false;
    std::vector<std::uint8_t> date_styles_;  // per cellXfs index: shows a date-time serial
    std::string shared_strings_part_;
    bool shared_strings_loaded_ = false;
    std::shared_ptr<const TextBuffer> shared_text_;
    std::pmr::vector<std::uint64_t> shared_starts_{page_memory()};  // item i spans [starts[i], starts[i+1])
};

std::expected<Part, ReaderError> XlsxReader::open_part(const std::string& part) {
    const ZipEntry* entry = zip_.find(part);
    if (entry == nullptr) return fail("the workbook has no part '" + part + "'");
    auto stream = zip_.open_stream(*entry);
    if (!stream) return fail(stream.error());
    const std::uint64_t size = stream->size();
    auto source = std::make_unique<ZipSource>(std::move(*stream));
    // A large part (a sheet, its shared strings) is inflated on a thread of its own while its XML
    // is read here; a small one is not worth the thread.
    if (size >= kReadAheadFrom) return Part{std::make_unique<ReadAheadSource>(std::move(source)), size};
    return Part{std::move(source), size};
}

std::expected<std::vector<Relationship>, ReaderError> XlsxReader::relationships(const std::string& part) {
    std::vector<Relationship> out;
    const std::string dir = directory_of(part);
    const std::string rels = dir + "_rels/" + part.substr(dir.size()) + ".rels";
    if (zip_.find(rels) == nullptr) return out;
    auto source = open_part(rels);
    if (!source) return std::unexpected(source.error());
    XmlPull xml(*source->bytes, kMaxToken, static_cast<std::size_t>(std::min<std::uint64_t>(source->size, 1u << 20)));
    for (;;) {
        auto ev = xml.next();
        if (!ev) return fail("cannot read '" + rels + "': " + ev.error());
        if (*ev == XmlPull::Event::eof) break;
        if (*ev != XmlPull::Event::start || xml.name() != "Relationship") continue;
        const auto mode = xml.attribute("TargetMode");
        if (mode && *mode == "External") continue;
        Relationship r;
        r.id = std::string(xml.attribute("Id").value_or(""));
        r.type = std::string(xml.attribute("Type").value_or(""));
        r.target = resolve_target(dir, xml.attribute("Target").value_or(""));
        out.push_back(std::move(r));
    }
    return out;
}

std::expected<void, ReaderError> XlsxReader::load() {
    // The package names its workbook part; without package relationships the usual name serves.
    std::string workbook_part = "xl/workbook.xml";
    auto root = relationships("");
    if (!root) return std::unexpected(root.error());
    for (const auto& r : *root) {
        if (ends_with_type(r.type, "officeDocument")) {
            workbook_part = r.target;
            break;
        }
    }
    if (zip_.find(workbook_part) == nullptr) return fail("the file is not an .xlsx workbook (it has no workbook part)");

    auto rels = relationships(workbook_part);
    if (!rels) return std::unexpected(rels.error());
    std::string styles_part;
    for (const auto& r : *rels) {
        if (ends_with_type(r.type, "sharedStrings") && shared_strings_part_.empty()) shared_strings_part_ = r.target;
        if (ends_with_type(r.type, "styles") && styles_part.empty()) styles_part = r.target;
    }

    auto source = open_part(workbook_part);
    if (!source) return std::unexpected(source.error());
    XmlPull xml(*source->bytes, kMaxToken, static_cast<std::size_t>(std::min<std::uint64_t>(source->size, 1u << 20)));
    bool in_sheets = false;
    for (;;) {
        auto ev = xml.next();
        if (!ev) return fail("cannot read the workbook part: " + ev.error());
        if (*ev == XmlPull::Event::eof) break;
        if (*ev == XmlPull::Event::end && xml.name() == "sheets") in_sheets = false;
        if (*ev != XmlPull::Event::start) continue;
        const std::string_view name = xml.name();
        if (name == "workbookPr") {
            date1904_ = parse_bool_attribute(xml.attribute("date1904").value_or(""));
        } else if (name == "sheets") {
            in_sheets = true;
        } else if (in_sheets && name == "sheet") {
            SheetInfo info;
            info.name = std::string(xml.attribute("name").value_or(""));
            const std::string_view state = xml.attribute("state").value_or("visible");
            info.state = state == "hidden"       ? SheetState::hidden
                         : state == "veryHidden" ? SheetState::very_hidden
                                                 : SheetState::visible;
            const std::string_view id = xml.prefixed_attribute("id").value_or("");
            const Relationship* rel = nullptr;
            for (const auto& r : *rels) {
                if (r.id == id) {
                    rel = &r;
                    break;
                }
            }
            if (rel == nullptr) return fail("the workbook lists the sheet '" + info.name + "' without a part");
            // Chart sheets, dialog sheets and macro sheets hold no cells to import.
            if (!ends_with_type(rel->type, "worksheet")) continue;
            sheets_.push_back(std::move(info));
            sheet_parts_.push_back(rel->target);
        }
    }
    if (!styles_part.empty()) {
        auto ok = load_styles(styles_part);
        if (!ok) return ok;
    }
    return {};
}

std::expected<void, ReaderError> XlsxReader::load_styles(const std::string& part) {
    auto source = open_part(part);
    if (!source) return std::unexpected(source.error());
    XmlPull xml(*source->bytes, kMaxToken, static_cast<std::size_t>(std::min<std::uint64_t>(source->size, 1u << 20)));
    std::unordered_map<std::uint32_t, bool> custom;  // numFmtId -> its code shows a date-time
    std::vector<std::uint32_t> xf_formats;
    bool in_formats = false, in_cell_xfs = false;
    std::size_t xf_depth = 0;
    for (;;) {
        auto ev = xml.next();
        if (!ev) return fail("cannot read the styles part: " + ev.error());
        if (*ev == XmlPull::Event::eof) break;
        const std::string_view name = xml.name();
        if (*ev == XmlPull::Event::end) {
            if (name == "numFmts") in_formats = false;
            if (name == "cellXfs") in_cell_xfs = false;
            continue;
        }
        if (*ev != XmlPull::Event::start) continue;
        if (name == "numFmts") {
            in_formats = true;
        } else if (name == "cellXfs") {
            in_cell_xfs = true;
            xf_depth = xml.depth() + 1;
        } else if (in_formats && name == "numFmt") {
            std::uint32_t id = 0;
            if (parse_unsigned(xml.attribute("numFmtId").value_or(""), id)) {
                custom[id] = is_date_time_format_code(xml.attribute("formatCode").value_or(""));
            }
        } else if (in_cell_xfs && name == "xf" && xml.depth() == xf_depth) {
            std::uint32_t id = 0;
            if (!parse_unsigned(xml.attribute("numFmtId").value_or("0"), id)) id = 0;
            xf_formats.push_back(id);
        }
    }
    date_styles_.resize(xf_formats.size());
    for (std::size_t i = 0; i < xf_formats.size(); ++i) {
        // A code the file gives wins over the built-in meaning of its id.
        const auto it = custom.find(xf_formats[i]);
        date_styles_[i] = it != custom.end() ? it->second : is_date_time_format_id(xf_formats[i]);
    }
    return {};
}

std::expected<void, ReaderError> XlsxReader::load_shared_strings() {
    shared_strings_loaded_ = true;
    shared_starts_.clear();
    auto text = std::make_shared<TextBuffer>(page_memory());
    shared_text_ = text;
    if (shared_strings_part_.empty() || zip_.find(shared_strings_part_) == nullptr) return {};
    auto source = open_part(shared_strings_part_);
    if (!source) return std::unexpected(source.error());
    // The texts are shorter than their XML: reserve once instead of growing by copies.
    text->reserve(static_cast<std::size_t>(std::min<std::uint64_t>(source->size, std::uint64_t{1} << 30)));
    XmlPull xml(*source->bytes, kMaxToken, static_cast<std::size_t>(std::min<std::uint64_t>(source->size, 1u << 20)));
    std::string decoded;
    bool in_item = false, in_t = false;
    std::size_t phonetic = 0;  // depth inside rPh: phonetic guides are not part of the text
    std::uint64_t item_start = 0;
    for (;;) {
        auto ev = xml.next();
        if (!ev) return fail("cannot read the shared strings: " + ev.error());
        if (*ev == XmlPull::Event::eof) break;
        if (*ev == XmlPull::Event::start) {
            const std::string_view name = xml.name();
            if (name == "sst" && shared_starts_.empty()) {
                std::uint64_t count = 0;
                if (parse_unsigned(xml.attribute("uniqueCount").value_or(""), count))
                    shared_starts_.reserve(
                        static_cast<std::size_t>(std::min({count, source->size / 12, std::uint64_t{1} << 26})) + 1);
            } else if (name == "si") {
                in_item = true;
                item_start = text->size();
            } else if (name == "rPh") {
                ++phonetic;
            } else if (name == "t" && in_item && phonetic == 0) {
                in_t = true;
            }
        } else if (*ev == XmlPull::Event::text) {
            if (in_t) text->append(xml.text());
        } else if (*ev == XmlPull::Event::end) {
            const std::string_view name = xml.name();
            if (name == "t") {
                in_t = false;
            } else if (name == "rPh") {
                if (phonetic > 0) --phonetic;
            } else if (name == "si" && in_item) {
                in_item = false;
                std::string_view item(text->data() + item_start, text->size() - item_start);
                if (item.find("_x") != std::string_view::npos) {
                    decode_ooxml_escapes(item, decoded);
                    text->resize(item_start);
                    text->append(decoded);
                }
                if (text->size() - item_start > UINT32_MAX) return fail("a shared string is too long");
                shared_starts_.push_back(item_start);
            }
        }
    }
    shared_starts_.push_back(text->size());
    return {};
}

enum class CellKind : std::uint8_t { number, shared, formula_string, inline_string, boolean, error, date, unknown };

CellKind cell_kind(std::string_view t) {
    if (t.empty() || t == "n") return CellKind::number;
    if (t == "s") return CellKind::shared;
    if (t == "str") return CellKind::formula_string;
    if (t == "inlineStr") return CellKind::inline_string;
    if (t == "b") return CellKind::boolean;
    if (t == "e") return CellKind::error;
    if (t == "d") return CellKind::date;
    return CellKind::unknown;
}

struct SharedFormula {
    std::uint32_t row;
    std::uint32_t column;
    std::string text;
};

std::expected<SheetRanges, ReaderError> XlsxReader::read_sheet(std::size_t index, const ReadLimits& limits) {
    if (index >= sheets_.size()) return fail("the workbook has no sheet number " + std::to_string(index + 1));
    if (!shared_strings_loaded_) {
        auto ok = load_shared_strings();
        if (!ok) {
            shared_strings_loaded_ = false;
            return std::unexpected(ok.error());
        }
    }
    const std::string& sheet_name = sheets_[index].name;
    auto source = open_part(sheet_parts_[index]);
    if (!source) return std::unexpected(source.error());
    XmlPull xml(*source->bytes, kMaxToken, static_cast<std::size_t>(std::min<std::uint64_t>(source->size, 1u << 20)));

    CellRangeBuilder values(limits, shared_text_);
    CellRangeBuilder formulas(limits);
    // No cell takes fewer than 20 bytes of XML (<c r="A1"><v>1</v></c>).
    if (limits.row_limit == ReadLimits{}.row_limit) values.reserve(source->size / 20);
    std::unordered_map<std::uint32_t, SharedFormula> shared_formulas;

    auto where = [&](std::uint32_t row, std::uint32_t column) {
        return "cell " + cell_reference_text(row, column) + " of sheet '" + sheet_name + "'";
    };
    auto xml_failure = [&](const std::string& text) { return fail("cannot read sheet '" + sheet_name + "': " + text); };

    bool in_data = false;
    std::int64_t row = -1;         // current row, 0-based
    std::int64_t next_column = 0;  // position of a cell given without reference
    std::string v, f, inline_text, decoded;

    for (;;) {
        auto ev = xml.next();
        if (!ev) return xml_failure(ev.error());
        if (*ev == XmlPull::Event::eof) break;
        if (*ev == XmlPull::Event::end) {
            if (in_data && xml.name() == "sheetData") break;  // nothing after it holds cells
            continue;
        }
        if (*ev != XmlPull::Event::start) continue;
        const std::string_view name = xml.name();
        if (!in_data) {
            if (name == "sheetData") in_data = true;
            continue;
        }
        if (name == "row") {
            if (const auto r = xml.attribute("r")) {
                std::uint64_t number = 0;
                if (!parse_unsigned(*r, number) || number == 0)
                    return fail("sheet '" + sheet_name + "' has a malformed row number '" + std::string(*r) + "'");
                if (number > kMaxRows)
                    return fail("sheet '" + sheet_name + "' has a row numbered " + std::string(*r) +
                                ", beyond the last row 1048576");
                row = static_cast<std::int64_t>(number) - 1;
            } else {
                ++row;
                if (row >= kMaxRows) return fail("sheet '" + sheet_name + "' has rows beyond row 1048576");
            }
            next_column = 0;
            continue;
        }
        if (name != "c") continue;

        // A cell: its position, style and type come from its attributes.
        std::uint32_t cell_row, cell_column;
        if (const auto r = xml.attribute("r")) {
            CellReference ref;
            const auto status = parse_cell_reference(*r, ref);
            if (status == ReferenceStatus::beyond_sheet)
                return fail("the cell reference '" + std::string(*r) + "' of sheet '" + sheet_name +
                            "' lies beyond XFD1048576");
            if (status != ReferenceStatus::ok)
                return fail("sheet '" + sheet_name + "' has a malformed cell reference '" + std::string(*r) + "'");
            cell_row = ref.row;
            cell_column = ref.column;
            row = cell_row;
        } else {
            if (row < 0) row = 0;
            if (next_column >= kMaxColumns) return fail("sheet '" + sheet_name + "' has cells beyond column XFD");
            cell_row = static_cast<std::uint32_t>(row);
            cell_column = static_cast<std::uint32_t>(next_column);
        }
        next_column = static_cast<std::int64_t>(cell_column) + 1;
        std::uint32_t style = 0;
        if (const auto s = xml.attribute("s")) {
            if (!parse_unsigned(*s, style)) style = 0;
        }
        const std::string_view t = xml.attribute("t").value_or("");
        const CellKind kind = cell_kind(t);
        if (kind == CellKind::unknown)
            return fail(where(cell_row, cell_column) + " has the unknown type '" + std::string(t) + "'");

        bool has_v = false, has_f = false, has_is = false;
        std::string_view formula_type;
        std::string formula_type_text;
        std::uint32_t shared_index = 0;
        bool has_shared_index = false;
        v.clear();
        f.clear();
        inline_text.clear();
        const std::size_t cell_depth = xml.depth();
        for (;;) {
            auto cev = xml.next();
            if (!cev) return xml_failure(cev.error());
            if (*cev == XmlPull::Event::eof) return xml_failure("the sheet ends inside a cell");
            if (*cev == XmlPull::Event::end) {
                if (xml.depth() < cell_depth) break;
                continue;
            }
            if (*cev != XmlPull::Event::start || xml.depth() != cell_depth + 1) continue;
            const std::string_view child = xml.name();
            std::string* target = nullptr;
            if (child == "v") {
                has_v = true;
                target = &v;
            } else if (child == "f") {
                has_f = true;
                target = &f;
                formula_type_text = std::string(xml.attribute("t").value_or(""));
                if (const auto si = xml.attribute("si")) has_shared_index = parse_unsigned(*si, shared_index);
            } else if (child == "is") {
                has_is = true;
                // Inline rich text: the runs' t texts, phonetic runs left out.
                std::size_t phonetic = 0;
                bool in_t = false;
                for (;;) {
                    auto iev = xml.next();
                    if (!iev) return xml_failure(iev.error());
                    if (*iev == XmlPull::Event::eof) return xml_failure("the sheet ends inside a cell");
                    if (*iev == XmlPull::Event::start) {
                        if (xml.name() == "rPh")
                            ++phonetic;
                        else if (xml.name() == "t" && phonetic == 0)
                            in_t = true;
                    } else if (*iev == XmlPull::Event::text) {
                        if (in_t) inline_text.append(xml.text());
                    } else if (*iev == XmlPull::Event::end) {
                        if (xml.depth() <= cell_depth) break;
                        if (xml.name() == "rPh" && phonetic > 0)
                            --phonetic;
                        else if (xml.name() == "t")
                            in_t = false;
                    }
                }
                continue;
            }
            if (target == nullptr) continue;
            const std::size_t depth = xml.depth();
            for (;;) {
                auto tev = xml.next();
                if (!tev) return xml_failure(tev.error());
                if (*tev == XmlPull::Event::eof) return xml_failure("the sheet ends inside a cell");
                if (*tev == XmlPull::Event::text)
                    target->append(xml.text());
                else if (*tev == XmlPull::Event::end && xml.depth() < depth)
                    break;
            }
        }
        formula_type = formula_type_text;

        // The value.
        bool stored = true;
        switch (kind) {
            case CellKind::number: {
                std::string_view text = trim_xml_space(v);
                if (!has_v || text.empty()) {
                    stored = false;
                    break;
                }
                // An XML number may carry a plus sign, which the number reader does not take.
                if (text.size() > 1 && text.front() == '+' && (text[1] == '.' || (text[1] >= '0' && text[1] <= '9')))
                    text.remove_prefix(1);
                // Beyond the double range a number reads as infinite, below it as zero, as every
                // spreadsheet program reads it.
                const auto number = read_float_text(text);
                if (!number)
                    return fail("ParseFloatError: " + where(cell_row, cell_column) +
                                " is stored as a number but holds \"" + std::string(text.substr(0, 64)) +
                                "\", which is not a number");
                const bool dated = style < date_styles_.size() && date_styles_[style] != 0;
                values.add_number(cell_row, cell_column, dated ? ValueType::date_time : ValueType::number, *number);
                break;
            }
            case CellKind::shared: {
                const std::string_view text = trim_xml_space(v);
                if (!has_v || text.empty()) {
                    stored = false;
                    break;
                }
                std::uint64_t i = 0;
                if (!parse_unsigned(text, i))
                    return fail(where(cell_row, cell_column) + " has a malformed shared-string index");
                const std::uint64_t count = shared_starts_.empty() ? 0 : shared_starts_.size() - 1;
                if (i >= count)
                    return fail(where(cell_row, cell_column) + " refers to shared string " + std::string(text) +
                                ", beyond the " + std::to_string(count) + " strings of the workbook");
                values.add_shared_text(cell_row, cell_column, shared_starts_[i],
                                       static_cast<std::uint32_t>(shared_starts_[i + 1] - shared_starts_[i]));
                break;
            }
            case CellKind::formula_string:
            case CellKind::inline_string: {
                const bool present = kind == CellKind::inline_string ? (has_is || has_v) : has_v;
                if (!present) {
                    stored = false;
                    break;
                }
                const std::string& text = kind == CellKind::inline_string && has_is ? inline_text : v;
                if (text.find("_x") != std::string::npos) {
                    decode_ooxml_escapes(text, decoded);
                    values.add_text(cell_row, cell_column, ValueType::text, decoded);
                } else {
                    values.add_text(cell_row, cell_column, ValueType::text, text);
                }
                break;
            }
            case CellKind::boolean: {
                const std::string_view text = trim_xml_space(v);
                if (!has_v || text.empty()) {
                    stored = false;
                    break;
                }
                if (text == "1" || text == "true")
                    values.add_boolean(cell_row, cell_column, true);
                else if (text == "0" || text == "false")
                    values.add_boolean(cell_row, cell_column, false);
                else
                    return fail(where(cell_row, cell_column) + " is a boolean cell holding \"" +
                                std::string(text.substr(0, 64)) + "\"");
                break;
            }
            case CellKind::error: {
                if (!has_v || trim_xml_space(v).empty()) {
                    stored = false;
                    break;
                }
                values.add_error(cell_row, cell_column, v);
                break;
            }
            case CellKind::date: {
                if (!has_v || trim_xml_space(v).empty()) {
                    stored = false;
                    break;
                }
                values.add_text(cell_row, cell_column, ValueType::iso_date_time, v);
                break;
            }
            case CellKind::unknown:
                break;
        }
        if (!stored) values.add_empty(cell_row, cell_column);

        // The formula.
        if (!limits.formulas) continue;
        std::string_view formula;
        std::string shifted;
        if (has_f) {
            if (formula_type == "shared" && has_shared_index) {
                if (!trim_xml_space(f).empty()) {
                    shared_formulas[shared_index] = SharedFormula{cell_row, cell_column, f};
                    formula = f;
                } else if (const auto it = shared_formulas.find(shared_index); it != shared_formulas.end()) {
                    shifted = shift_formula(it->second.text, static_cast<std::int64_t>(cell_row) - it->second.row,
                                            static_cast<std::int64_t>(cell_column) - it->second.column);
                    formula = shifted;
                }
            } else {
                formula = f;
            }
        }
        if (!formula.empty())
            formulas.add_text(cell_row, cell_column, ValueType::text, formula);
        else
            formulas.add_empty(cell_row, cell_column);
    }

    SheetRanges out{values.finish(date1904_), formulas.finish(date1904_)};
    return out;
}

}  // namespace

std::expected<std::unique_ptr<WorkbookReader>, ReaderError> open_xlsx(std::span<const unsigned char> bytes,
                                                                      const ZipLimits& limits) {
    auto zip = ZipArchive::open(bytes, limits);
    if (!zip) return fail(zip.error());
    auto reader = std::make_unique<XlsxReader>(std::move(*zip));
    auto ok = reader->load();
    if (!ok) return std::unexpected(ok.error());
    return std::unique_ptr<WorkbookReader>(std::move(reader));
}

void decode_ooxml_escapes(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    auto hex4 = [&](std::size_t at, std::uint32_t& value) -> bool {
        // "_xHHHH_" at `at`
        if (at + 7 > text.size() || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_') return false;
        value = 0;
        for (std::size_t k = at + 2; k < at + 6; ++k) {
            const char c = text[k];
            std::uint32_t d;
            if (c >= '0' && c <= '9')
                d = static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                d = static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                d = static_cast<std::uint32_t>(c - 'A' + 10);
            else
                return false;
            value = value * 16 + d;
        }
        return true;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        std::uint32_t unit = 0;
        if (text[i] == '_' && hex4(i, unit)) {
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                std::uint32_t low = 0;
                if (hex4(i + 7, low) && low >= 0xDC00 && low <= 0xDFFF) {
                    append_utf8(out, static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
                    i += 14;
                    continue;
                }
            } else if (unit < 0xDC00 || unit > 0xDFFF) {
                append_utf8(out, static_cast<char32_t>(unit));
                i += 7;
                continue;
            }
        }
        out.push_back(text[i]);
        ++i;
    }
}

ReferenceStatus parse_cell_reference(std::string_view text, CellReference& out) {
    std::size_t i = 0;
    std::uint64_t column = 0;
    while (i < text.size() && ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z'))) {
        column = column * 26 + static_cast<std::uint64_t>((text[i] & ~0x20) - 'A' + 1);
        if (column > 0xFFFFFFFF) column = 0xFFFFFFFF;
        ++i;
    }
    if (i == 0 || i == text.size()) return ReferenceStatus::malformed;
    const std::size_t digits_at = i;
    std::uint64_t row = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        row = row * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (row > 0xFFFFFFFF) row = 0xFFFFFFFF;
        ++i;
    }
    if (i != text.size() || i == digits_at || row == 0) return ReferenceStatus::malformed;
    if (column > kMaxColumns || row > kMaxRows) return ReferenceStatus::beyond_sheet;
    out.row = static_cast<std::uint32_t>(row - 1);
    out.column = static_cast<std::uint32_t>(column - 1);
    return ReferenceStatus::ok;
}

std::string cell_reference_text(std::uint32_t row, std::uint32_t column) {
    std::string letters;
    for (std::uint64_t c = static_cast<std::uint64_t>(column) + 1; c > 0; c = (c - 1) / 26) {
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    }
    return letters + std::to_string(static_cast<std::uint64_t>(row) + 1);
}

}  // namespace quarrow::platform
