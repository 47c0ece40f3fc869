/*
 * Builds an import and the population made from it out of a few texts, so that a test states just
 * the fields it is about. Row's setters write into one imported row and return the same Row, so
 * calls chain; import_of wraps the finished rows with the same workbook fingerprint and sheet name
 * that each Row put in its identity. built then runs the real population build on that import and
 * a definition, and fingerprint_input spells out the text whose digest a test can compare with the
 * population's own.
 */
#pragma once
// What the population tests build from: imported rows made field by field, the import that holds
// them, a population definition, and the population built from both; with the fingerprint's input
// written member by member from the records' own compact forms, to check the digest against.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "import/import_run.h"
#include "import/population_build.h"
#include "platform/hashing.h"
#include "records/population_records.h"
#include "records/record_forms_machinery.h"

namespace quarrow::testing {

// Equal to 2^96 - 1, kept as text because no 64-bit integer can hold it.
inline constexpr const char* kMax = "79228162514264337593543950335";  // the largest decimal coefficient
// The digest of the file's name, not of any file's bytes. Row and import_of both take it from
// here, so a row's identity and its import agree.
inline const std::string kWorkbook = platform::sha256_hex("ledger.xlsx");
inline const std::string kSheet = "GL";

// Depends on the number alone, so a test can work out a row's id again: row 5 has the digest of
// "row 5". Two rows given the same number share an id unless one calls id().
inline std::string row_id(std::uint32_t number) { return platform::sha256_hex("row " + std::to_string(number)); }

// An imported row, ready by default, built field by field.
class Row {
public:
    explicit Row(std::uint32_t number) { row_.identity = {kWorkbook, kSheet, number, {}, row_id(number)}; }
    // Replaces the whole amount with the texts as given and does not check that they agree, so a
    // test can also describe a contradictory row. The last of amount, debit and credit to be
    // called wins.
    Row& amount(records::SignConvention sign, std::string signed_text, std::string absolute, std::string debit,
                std::string credit) {
        row_.normalized.amount = records::NormalizedAmount{sign, std::move(signed_text), std::move(absolute),
                                                           std::move(debit), std::move(credit)};
        return *this;
    }
    // Takes an unsigned text: "120.50" gives signed and absolute "120.50", debit "120.50" and
    // credit "0".
    Row& debit(const std::string& text) {
        return amount(records::SignConvention::debit_positive, text, text, text, "0");
    }
    // The minus sign is put in front as text, so pass the figure unsigned: "20.00" gives signed
    // "-20.00", absolute "20.00", debit "0" and credit "20.00".
    Row& credit(const std::string& text) {
        return amount(records::SignConvention::debit_positive, "-" + text, text, "0", text);
    }
    Row& code(std::string text) {
        row_.normalized.account_code = std::move(text);
        return *this;
    }
    Row& name(std::string text) {
        row_.normalized.account_name = std::move(text);
        return *this;
    }
    Row& journal(std::string text) {
        row_.normalized.journal_number = std::move(text);
        return *this;
    }
    Row& document(std::string text) {
        row_.normalized.document_number = std::move(text);
        return *this;
    }
    Row& custom(std::string text) {
        row_.normalized.custom_group_key = std::move(text);
        return *this;
    }
    Row& date(records::DateField field, std::string text) {
        row_.normalized.dates[field] = std::move(text);
        return *this;
    }
    Row& description(std::string text) {
        row_.normalized.description = std::move(text);
        return *this;
    }
    // Replaces the id derived from the row number; the number itself stays.
    Row& id(std::string text) {
        row_.identity.normalized_row_id = std::move(text);
        return *this;
    }
    Row& as(records::RowClassification c) {
        row_.classification = c;
        return *this;
    }
    // Appends, where the other setters replace: issues keep the order of the calls.
    Row& issue(records::ImportIssue i) {
        row_.issues.push_back(std::move(i));
        return *this;
    }
    // Implicit, so that a chain of setters can stand directly in a list of imported rows. It
    // returns a copy, and the Row can be changed further afterwards.
    operator records::ImportedRow() const { return row_; }

private:
    records::ImportedRow row_;
};

inline records::ImportResult import_of(std::vector<records::ImportedRow> rows,
                                       records::SamplingUnitKind unit = records::SamplingUnitKind::line) {
    records::ImportResult r;
    r.import_version = std::string(import::IMPORT_PREFLIGHT_VERSION);
    r.file_name = "ledger.xlsx";
    r.workbook_fingerprint = kWorkbook;
    r.sheet_name = kSheet;
    // Rows numbered from 5 upwards lie below the headings.
    r.header_row = 4;
    r.mapping_fingerprint = platform::sha256_hex("mapping");
    r.mapped_fields = {records::mapped_field(records::MappedFieldKind::account_code),
                       records::mapped_field(records::MappedFieldKind::debit_amount),
                       records::mapped_field(records::MappedFieldKind::credit_amount)};
    r.requirements.sampling_unit = unit;
    // Names row 6 whatever rows are passed in; the row's own classification is not changed to
    // match.
    r.decisions.user_exclusions = {records::RowDecision{6, "private expense", "ann", "2024-05-01T10:00:00Z"}};
    r.rows = std::move(rows);
    return r;
}

// The unit defaults to line as in import_of; a test that wants another unit in both has to pass it
// to both.
inline records::PopulationDefinition definition_of(records::SamplingUnitKind unit = records::SamplingUnitKind::line,
                                                   records::SignScope sign = records::SignScope::all,
                                                   std::vector<std::string> codes = {}) {
    records::PopulationDefinition d;
    d.sampling_unit = unit;
    d.sign_scope = sign;
    d.account_codes = std::move(codes);
    return d;
}

// The population of a build that must succeed; a failure fails the test.
inline records::PopulationResult built(const records::ImportResult& import,
                                       const records::PopulationDefinition& definition) {
    auto p = import::build_population(import, definition);
    if (!p) {
        // ADD_FAILURE lets the function go on to return a value, which a fatal assertion cannot do
        // here; the caller then works with an empty population.
        ADD_FAILURE() << "build failed: " << p.error().message();
        return {};
    }
    return std::move(*p);
}

// The fingerprint input written here member by member from the records' own compact forms.
inline std::string fingerprint_input(const records::PopulationResult& p) {
    using records::to_json_compact;
    // Names, order and punctuation all count, since a digest changes with any byte: a part reads
    // "sheet_name":"GL","header_row":4 with no spaces.
    return "{\"population_version\":" + to_json_compact(p.population_version) +
           ",\"import_version\":" + to_json_compact(p.import_version) +
           ",\"source_workbook_fingerprint\":" + to_json_compact(p.source_workbook_fingerprint) +
           ",\"sheet_name\":" + to_json_compact(p.sheet_name) + ",\"header_row\":" + std::to_string(p.header_row) +
           ",\"mapping_fingerprint\":" + to_json_compact(p.mapping_fingerprint) +
           ",\"mapped_fields\":" + to_json_compact(p.mapped_fields) + ",\"decisions\":" + to_json_compact(p.decisions) +
           ",\"sampling_unit\":" + to_json_compact(p.sampling_unit) + ",\"bridge\":" + to_json_compact(p.bridge) +
           ",\"balance_check\":" + to_json_compact(p.balance_check) +
           ",\"control_total\":" + to_json_compact(p.control_total) + ",\"units\":" + to_json_compact(p.units) + "}";
}

}  // namespace quarrow::testing
