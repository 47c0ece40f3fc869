#pragma once
// Lists and sentence starts in the words the program says, the same on every floor that speaks.

#include <string>
#include <vector>

namespace quarrow::platform {

// "a", "a and b", "a, b and c".
inline std::string in_prose(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
        text += items[i];
    }
    return text;
}

// The text with its first letter upper case where it is an ASCII lower-case letter.
inline std::string capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

}  // namespace quarrow::platform
