#pragma once
// The check of a stored import before it is trusted again: what the import run derived (row
// identities, classifications, the mapping fingerprint, the mapped fields, the counts) is derived
// again from what the import holds and compared. The first disagreement is the answer.

#include <expected>

#include "records/import_records.h"
#include "records/validation_issue.h"

namespace quarrow::import {

// Nothing when the import holds together, else its first inconsistency. Thirteen checks in a
// fixed order: version, fingerprint shapes, file and sheet names, header and rows, header
// evidence, mapping fingerprint and mapped fields, the decision lists, then row by row identity,
// decisions and classification, and last the decisions, summary and month counts against the rows.
std::expected<void, records::ValidationIssue> validate_import_result(const records::ImportResult& import);

}  // namespace quarrow::import
