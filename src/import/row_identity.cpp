/*
 * Frames the parts shared by a sheet's rows once, then for each row cuts the buffer back to that
 * prefix, appends the row's tail and hashes the whole.
 */
#include "import/row_identity.h"

#include <charconv>
#include <iterator>

#include "platform/hashing.h"

namespace quarrow::import {

RowIdentity::RowIdentity(std::string_view workbook_fingerprint, std::string_view sheet_name) {
    platform::append_framed_part(framed_, SOURCE_ROW_ID_VERSION);
    platform::append_framed_part(framed_, workbook_fingerprint);
    platform::append_framed_part(framed_, sheet_name);
    // Marks where the shared prefix ends; both row methods truncate to it first, so neither
    // inherits the other's tail.
    shared_size_ = framed_.size();
}

std::string RowIdentity::of_row(std::uint32_t original_row_number) {
    char digits[16];
    const auto [end, ec] = std::to_chars(std::begin(digits), std::end(digits), original_row_number);
    (void)ec;  // ten digits at most
    framed_.resize(shared_size_);
    // to_chars writes no terminator, so the length is taken from end.
    platform::append_framed_part(framed_, std::string_view(digits, static_cast<std::size_t>(end - digits)));
    // Nothing here resets hash_, so each identity needs finish() to leave it empty for the next.
    hash_.update(framed_);
    return platform::hex_lower(hash_.finish());
}

std::string RowIdentity::of_contra(std::uint32_t original_row_number) {
    char digits[16];
    const auto [end, ec] = std::to_chars(std::begin(digits), std::end(digits), original_row_number);
    (void)ec;  // ten digits at most
    framed_.resize(shared_size_);
    platform::append_framed_part(framed_, std::string_view(digits, static_cast<std::size_t>(end - digits)));
    // Row 12 hashes four parts in of_row and five here.
    platform::append_framed_part(framed_, CONTRA_POSTING_PART);
    hash_.update(framed_);
    return platform::hex_lower(hash_.finish());
}

std::string source_row_id(std::string_view workbook_fingerprint, std::string_view sheet_name,
                          std::uint32_t original_row_number) {
    return RowIdentity(workbook_fingerprint, sheet_name).of_row(original_row_number);
}

}  // namespace quarrow::import
