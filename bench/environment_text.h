#pragma once
// The benchmarks' settings from the environment: a file to read, a size to make.

#include <cstdlib>
#include <string>

namespace quarrow::bench {

// The variable's text, or `fallback` when it is unset or empty.
inline std::string env_or(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

}  // namespace quarrow::bench
