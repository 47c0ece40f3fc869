#pragma once

#include <string>
#include <vector>

#include "records/import_records.h"

namespace quarrow::testing {

using Codes = std::vector<std::string>;

// The wire codes of a row's issues in the order the row holds them, for comparing with a table.
inline Codes codes(const records::ImportedRow& row) {
    Codes out;
    for (const auto& issue : row.issues) out.emplace_back(records::wire_name(issue.code));
    return out;
}

}  // namespace quarrow::testing
