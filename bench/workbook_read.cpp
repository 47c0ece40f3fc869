// Times one sheet load: workbook_read FILE SHEET prints rows, non-empty cells, seconds, peak
// memory and the size of the loaded sheet. --dump prints the loaded sheet as JSON lines instead,
// so that readers can be compared across formats and versions. --inflate-only only inflates the
// parts a load must inflate (worksheets and shared strings): the floor of any reader;
// --tokenize-only and --expat-only add our XML tokenizer or expat to that pass.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/workbook.h"
#include "platform/json/json_write.h"
#include "platform/workbook/xml_pull.h"
#include "platform/workbook/zip_archive.h"

#include <expat.h>

using namespace quarrow;

namespace {

// Times the loading of a worksheet from the command line, with cheaper steps of a load measured
// alone for comparison. main sorts the arguments into flags and plain words and takes one of two
// paths. With a pass flag, pass_only reads the file, opens it as a zip archive and inflates each
// matching part, alone or with an XML parser behind it, keeping one running total. Otherwise
// load_worksheet does the whole job, and either dump writes the sheet out or main prints the
// figures. Both printed reports include the process's peak resident memory, which getrusage gives
// in KiB on Linux.
double peak_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

const char* kind_name(import::SourceValueKind k) {
    switch (k) {
        case import::SourceValueKind::empty:
            return "empty";
        case import::SourceValueKind::text:
            return "text";
        case import::SourceValueKind::number:
            return "number";
        case import::SourceValueKind::native_date:
            return "native_date";
        case import::SourceValueKind::boolean:
            return "boolean";
        case import::SourceValueKind::error:
            return "error";
    }
    // Reached only by a value that matches no enumerator; without a default label the compiler can
    // warn when a new kind is not handled above.
    return "";
}

const char* visibility_name(import::SheetVisibility v) {
    switch (v) {
        case import::SheetVisibility::visible:
            return "visible";
        case import::SheetVisibility::hidden:
            return "hidden";
        case import::SheetVisibility::very_hidden:
            return "very_hidden";
    }
    return "";
}

// Keeps an absent text apart from an empty one: the first becomes null, the second a pair of
// quotes.
void append_optional(std::string& out, std::optional<std::string_view> text) {
    if (text)
        platform::append_json_string(out, *text);
    else
        out += "null";
}

// Writes one JSON object for the sheet, then one per row, each on its own line. A cell is an array
// in the fixed order kind, raw text, ISO date, formula, so row 7 with a single number cell that
// has no date or formula reads {"row":7,"cells":[["number","12.5",null,null]]}. line is reused, so
// only one row's text is built up at a time.
int dump(const import::LoadedWorksheet& sheet) {
    std::string line = "{\"fileName\":";
    platform::append_json_string(line, sheet.file_name);
    line += ",\"fileFingerprint\":";
    platform::append_json_string(line, sheet.file_fingerprint);
    line += ",\"sheetName\":";
    platform::append_json_string(line, sheet.sheet_name);
    line += ",\"rowCount\":" + std::to_string(sheet.row_count) +
            ",\"columnCount\":" + std::to_string(sheet.column_count) + ",\"visibility\":\"" +
            visibility_name(sheet.visibility) + "\"}\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    for (const auto& row : sheet.rows) {
        line = "{\"row\":" + std::to_string(row.original_row_number) + ",\"cells\":[";
        for (std::size_t i = 0; i < row.cells.size(); ++i) {
            const auto& c = row.cells[i];
            if (i) line += ',';
            line += "[\"";
            line += kind_name(c.kind);
            line += "\",";
            platform::append_json_string(line, c.raw());
            line += ',';
            append_optional(line, c.iso_date());
            line += ',';
            append_optional(line, c.formula());
            line += ']';
        }
        line += "]}\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return 0;
}

// What a pass over the parts costs: inflate alone, or inflate and one of the two XML layers
// (ours, or expat with element and text handlers that only count).
enum class Pass { inflate, tokenize, expat };

// Lets the tokenizer pull its input straight from a zip stream. It only borrows the stream, which
// must outlive it; in pass_only the stream is declared first and so destroyed last.
class StreamSource final : public platform::ByteSource {
public:
    explicit StreamSource(platform::ZipStream& s) : s_(s) {}
    std::expected<std::size_t, platform::ReadError> read(char* out, std::size_t capacity) override {
        return s_.read(out, capacity);
    }

private:
    platform::ZipStream& s_;
};

// Returns 0 after printing the figures, or 1 at the first failure it meets. The clock starts
// before the file is read, so reading it and opening the archive count towards the time as well as
// the pass itself. total holds bytes for an inflate pass and events for the other two.
int pass_only(const char* path, Pass pass) {
    const auto start = std::chrono::steady_clock::now();
    // The file is read as load_worksheet reads it: whole, in large chunks.
    std::vector<unsigned char> bytes;
    if (std::FILE* f = std::fopen(path, "rb")) {
        unsigned char chunk[1 << 16];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
    }
    auto zip = platform::ZipArchive::open(bytes);
    if (!zip) {
        std::fprintf(stderr, "%s\n", zip.error().message().c_str());
        return 1;
    }
    std::vector<char> buf(1 << 20);
    std::uint64_t total = 0;
    for (const auto& entry : zip->entries()) {
        // Names are compared in folded form: the literals here are lower case, while workbooks
        // commonly spell the part xl/sharedStrings.xml. All worksheets are inflated, since a pass
        // takes no sheet name.
        const std::string name = platform::fold_part_name(entry.name);
        if (!name.starts_with("xl/worksheets/") && name != "xl/sharedstrings.xml") continue;
        auto stream = zip->open_stream(entry);
        if (!stream) return 1;
        if (pass == Pass::tokenize) {
            StreamSource source(*stream);
            platform::XmlPull xml(source);
            for (;;) {
                auto ev = xml.next();
                if (!ev) {
                    std::fprintf(stderr, "%s\n", ev.error().message().c_str());
                    return 1;
                }
                if (*ev == platform::XmlPull::Event::eof) break;
                ++total;
            }
            continue;
        }
        if (pass == Pass::expat) {
            XML_Parser parser = XML_ParserCreate(nullptr);
            XML_SetUserData(parser, &total);
            // Counts start tags, end tags and pieces of text, so an element holding just 12 gives
            // three events. Expat may deliver one run of text in several calls, for instance
            // across a buffer boundary, so the total can differ from the tokenizer's for the same
            // file.
            XML_SetElementHandler(
                parser, [](void* data, const XML_Char*, const XML_Char**) { ++*static_cast<std::uint64_t*>(data); },
                [](void* data, const XML_Char*) { ++*static_cast<std::uint64_t*>(data); });
            XML_SetCharacterDataHandler(parser,
                                        [](void* data, const XML_Char*, int) { ++*static_cast<std::uint64_t*>(data); });
            for (;;) {
                auto n = stream->read(buf.data(), buf.size());
                if (!n) return 1;
                // An empty read marks the end, and it must still go to the parser as the final
                // call: only then does expat report a document that breaks off early. Hence the
                // loop ends after this call and not before it. The cast cannot overflow, as buf
                // holds 1 MiB.
                if (XML_Parse(parser, buf.data(), static_cast<int>(*n), *n == 0) == XML_STATUS_ERROR) {
                    std::fprintf(stderr, "expat: %s\n", XML_ErrorString(XML_GetErrorCode(parser)));
                    return 1;
                }
                if (*n == 0) break;
            }
            XML_ParserFree(parser);
            continue;
        }
        for (;;) {
            auto n = stream->read(buf.data(), buf.size());
            if (!n) {
                std::fprintf(stderr, "%s\n", n.error().message().c_str());
                return 1;
            }
            if (*n == 0) break;
            total += *n;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s %llu\nseconds %.3f\npeak_mib %.1f\n", pass == Pass::inflate ? "inflated_bytes" : "events",
                static_cast<unsigned long long>(total), seconds, peak_mib());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    bool dump_mode = false;
    std::optional<Pass> pass;
    std::vector<std::string_view> plain;
    for (auto a : args) {
        if (a == "--dump")
            dump_mode = true;
        else if (a == "--inflate-only")
            pass = Pass::inflate;
        else if (a == "--tokenize-only")
            pass = Pass::tokenize;
        else if (a == "--expat-only")
            pass = Pass::expat;
        else
            plain.push_back(a);
    }
    // A pass needs exactly one plain argument and takes precedence over --dump.
    if (pass && plain.size() == 1) return pass_only(std::string(plain[0]).c_str(), *pass);
    if (plain.size() != 2) {
        std::fprintf(stderr,
                     "usage: workbook_read FILE SHEET [--dump]\n"
                     "       workbook_read --inflate-only|--tokenize-only|--expat-only FILE\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    auto sheet = import::load_worksheet(plain[0], plain[1]);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!sheet) {
        std::fprintf(stderr, "%s\n", sheet.error().message().c_str());
        return 1;
    }
    // Leaves before the figures are printed, so standard output carries JSON lines and nothing
    // else.
    if (dump_mode) return dump(*sheet);
    std::uint64_t non_empty = 0;
    for (const auto& row : sheet->rows) {
        for (const auto& c : row.cells) non_empty += c.kind != import::SourceValueKind::empty;
    }
    std::printf("rows %zu\nnon_empty_cells %llu\nseconds %.3f\npeak_mib %.1f\nsheet_mib %.1f\n", sheet->rows.size(),
                static_cast<unsigned long long>(non_empty), seconds, peak_mib(),
                static_cast<double>(sheet->memory_bytes()) / (1024.0 * 1024.0));
    return 0;
}
