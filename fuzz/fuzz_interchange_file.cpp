// Hostile bytes through the interchange file's reader and the reading built on it: nothing may
// crash or read out of bounds, a refusal is one of the reader's messages, and a file that reads
// holds as many postings as its summary states and becomes a seven-column sheet with one row per
// posting and a reading of two disclosure lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ledger/interchange_file.h"

#include "fuzz_support.h"

using quarrow::fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const quarrow::fuzzing::ExactCopy copy(data, size);
    const auto file = quarrow::ledger::read_interchange_file(copy.text());
    if (!file) {
        const std::string message = file.error().message();
        check(message == "That file is not JSON." || message.starts_with("That file is not a Clarvo interchange.") ||
              message == "That interchange file could not be read." ||
              message.starts_with("That interchange file disagrees with its own summary: "));
        return 0;
    }
    check(file->version == quarrow::ledger::INTERCHANGE_VERSION);
    check(file->summary.transactions == file->records.size());
    const auto sheet = quarrow::ledger::interchange_records_as_sheet(file->records, "f.json", std::string(64, '0'));
    check(sheet.rows.size() == file->records.size() + 1);
    for (const auto& row : sheet.rows) check(row.cells.size() == 7);
    const auto read = quarrow::ledger::interchange_read_disclosure(*file, "f.json");
    check(read.disclosure.size() == 2 && read.questions.empty() && read.mapping.has_value());
    return 0;
}
