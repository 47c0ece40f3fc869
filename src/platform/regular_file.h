// Reading a whole file that must be a regular file. The path may have been checked earlier, but
// the entry can be swapped since: the file is opened without blocking, so a FIFO or device found
// at open is refused before any read that could wait on it for good.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

namespace quarrow::platform {

struct RegularFileError {
    int code = 0;            // the system's error number; 0 when the entry is not a regular file
    bool directory = false;  // with code 0: the entry is a folder
};

// `follow_links` false refuses a link as the final entry (the system's ELOOP). `spare`: room for
// that many bytes beyond the text, allocated with it (the SIMD reader reads a little past a text's
// end, and would otherwise copy the whole text to get that room).
std::expected<std::string, RegularFileError> read_regular_file(const std::string& path, bool follow_links,
                                                               std::size_t spare = 0);
std::expected<std::vector<unsigned char>, RegularFileError> read_regular_file_bytes(const std::string& path,
                                                                                    bool follow_links);

}  // namespace quarrow::platform
