#include "platform/workbook/xls_reader.h"

#include <cstring>

#include "platform/workbook/biff8.h"
#include "platform/workbook/compound_file.h"

namespace quarrow::platform {

namespace {

using Kind = ReadError::Kind;

class XlsReader final : public WorkbookReader {
public:
    // `view` is the workbook stream: either inside the caller's bytes or in `copy`.
    XlsReader(std::vector<unsigned char> copy, std::span<const unsigned char> view, Biff8Workbook book)
        : copy_(std::move(copy)),
          stream_(copy_.empty() ? view : std::span<const unsigned char>(copy_)),
          book_(std::move(book)) {
        for (std::size_t i = 0; i < book_.sheets.size(); ++i) {
            const Biff8Sheet& sheet = book_.sheets[i];
            // Chart sheets, macro sheets, modules and dialog sheets hold no cells to import.
            if (sheet.type != 0 || sheet.dialog) continue;
            listed_.push_back(i);
            sheets_.push_back(SheetInfo{sheet.name, sheet.state});
        }
    }

    const std::vector<SheetInfo>& sheets() const override { return sheets_; }
    bool date1904() const override { return book_.date1904; }

    std::expected<SheetRanges, ReadError> read_sheet(std::size_t index, const ReadLimits& limits) override {
        if (index >= listed_.size())
            return read_failure(Kind::missing_sheet, "the workbook has no sheet " + std::to_string(index + 1));
        return read_biff8_sheet(stream_, book_, listed_[index], limits);
    }

private:
    std::vector<unsigned char> copy_;
    std::span<const unsigned char> stream_;
    Biff8Workbook book_;
    std::vector<std::size_t> listed_;  // index in book_.sheets of each listed sheet
    std::vector<SheetInfo> sheets_;
};

}  // namespace

std::expected<std::unique_ptr<WorkbookReader>, ReadError> open_xls(std::span<const unsigned char> bytes) {
    if (!CompoundFile::has_signature(bytes)) {
        if (bytes.size() >= 4 && std::memcmp(bytes.data(), "PK\x03\x04", 4) == 0)
            return read_failure(Kind::wrong_format,
                                "the file is a ZIP package (such as an .xlsx workbook), not a legacy .xls workbook");
        return read_failure(Kind::wrong_format, "the file is not a legacy .xls workbook");
    }
    auto file = CompoundFile::open(bytes);
    if (!file) return std::unexpected(file.error());
    // Excel 5.0/95 named the stream "Book"; its first record tells the version, and the version
    // check below refuses it with its own text.
    std::int64_t entry = file->find_root_stream("Workbook");
    if (entry < 0) entry = file->find_root_stream("Book");
    if (entry < 0) {
        if (file->find_root_stream("EncryptedPackage") >= 0)
            return read_failure(Kind::encrypted,
                                "the workbook is encrypted with a password; save it without the password to read it");
        return read_failure(Kind::wrong_format, "the compound document holds no workbook");
    }
    // A stream whose sectors lie in one run is read in place; any other is copied out.
    auto view = file->contiguous_stream(static_cast<std::uint32_t>(entry));
    if (!view) return std::unexpected(view.error());
    std::vector<unsigned char> copy;
    if (view->empty()) {
        auto stream = file->read_stream(static_cast<std::uint32_t>(entry));
        if (!stream) return std::unexpected(stream.error());
        copy = std::move(*stream);
        view = std::span<const unsigned char>(copy);
    }
    auto book = read_biff8_workbook(*view);
    if (!book) return std::unexpected(book.error());
    return std::unique_ptr<WorkbookReader>(std::make_unique<XlsReader>(std::move(copy), *view, std::move(*book)));
}

}  // namespace quarrow::platform
