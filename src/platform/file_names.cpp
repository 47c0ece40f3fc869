#include "platform/file_names.h"

#include <cstddef>

namespace quarrow::platform {

bool has_json_extension(std::string_view file_name) {
    constexpr std::string_view extension = ".json";
    if (file_name.size() < extension.size()) return false;
    const std::string_view end = file_name.substr(file_name.size() - extension.size());
    for (std::size_t i = 0; i < extension.size(); ++i) {
        const char c = end[i];
        const char lowered = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lowered != extension[i]) return false;
    }
    return true;
}

}  // namespace quarrow::platform
