#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "records/import_records.h"
#include "records/validation_issue.h"

namespace quarrow::testing {

using Codes = std::vector<std::string>;

// The wire codes of a row's issues in the order the row holds them, for comparing with a table.
inline Codes codes(const records::ImportedRow& row) {
    Codes out;
    for (const auto& issue : row.issues) out.emplace_back(records::wire_name(issue.code));
    return out;
}

// A check's findings as (code, field) pairs, in the order found, for comparing with a table.
using Finding = std::pair<std::string, std::optional<std::string>>;
inline std::vector<Finding> findings_of(const std::vector<records::ValidationIssue>& issues) {
    std::vector<Finding> out;
    for (const records::ValidationIssue& issue : issues) out.emplace_back(issue.code, issue.field);
    return out;
}

}  // namespace quarrow::testing
