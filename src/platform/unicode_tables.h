#pragma once
#include <cstdint>
#include <span>

// The shapes of the generated tables in unicode_tables.cpp; only unicode.cpp reads them.
namespace quarrow::platform::unicode_tables {

// Inclusive ranges, ascending, disjoint and not adjacent.
struct CodeRange {
    char32_t first;
    char32_t last;
};

// Simple lower-case mappings as runs: every code point first, first + stride, ... up to last maps to
// itself plus delta. Runs are ascending and disjoint; a stride-2 run owns only the code points it
// steps on, and those between them have no mapping.
struct LowerRun {
    char32_t first;
    char32_t last;
    std::int32_t delta;
    std::uint32_t stride;
};

// Mappings to more than one scalar.
struct LowerExpansion {
    char32_t from;
    std::uint32_t count;
    char32_t to[3];
};

extern const char* const UNICODE_VERSION;

extern const std::span<const CodeRange> WHITE_SPACE;
extern const std::span<const CodeRange> ALPHABETIC;
extern const std::span<const CodeRange> NUMERIC;
extern const std::span<const CodeRange> CASED;
extern const std::span<const CodeRange> CASE_IGNORABLE;
extern const std::span<const LowerRun> LOWER_RUNS;
extern const std::span<const LowerExpansion> LOWER_EXPANSIONS;

}  // namespace quarrow::platform::unicode_tables
