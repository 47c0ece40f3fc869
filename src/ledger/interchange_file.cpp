#include "ledger/interchange_file.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "import/layout_proposal.h"
#include "import/workbook_detail.h"
#include "ledger/exact_amount.h"
#include "ledger/ledger_reading.h"
#include "ledger/posting_totals.h"
#include "platform/decimal.h"
#include "platform/json/json_text.h"
#include "platform/unicode.h"

namespace quarrow::ledger {

namespace {

constexpr std::string_view kHeader[7] = {"Date",      "Account code", "Account name", "Description",
                                         "Reference", "Debit",        "Credit"};

// The members of the file itself, each of which it must give once.
constexpr std::string_view kOwnMembers[] = {"version", "records", "summary"};

// The synthetic sheet's file stands for no workbook.
const std::string kNoWorkbookFingerprint(64, '0');

// The debit and credit texts of one posting: the amounts as the source showed them when it kept
// either, else the signed amount split by its sign. A signed amount that does not read goes raw
// into the debit, for the import run to flag.
std::pair<std::string, std::string> debit_and_credit(const records::GeneralLedgerRecord& r) {
    if (r.debit_as_shown || r.credit_as_shown) return {r.debit_as_shown.value_or(""), r.credit_as_shown.value_or("")};
    const auto amount = platform::Decimal::parse(platform::trim_white_space(r.signed_amount));
    if (!amount) return {r.signed_amount, ""};
    if (amount->is_zero()) return {"0", ""};
    if (amount->is_negative()) return {"", amount->abs().to_string()};
    return {amount->to_string(), ""};
}

// A stated total and the postings' own agree as decimals, whatever their scales.
bool agrees(const std::string& stated, const ExactAmount& summed) {
    const auto value = platform::Decimal::parse(stated);
    return value && ExactAmount(*value).equals(summed);
}

std::string postings(std::uint64_t count) { return std::to_string(count) + (count == 1 ? " posting" : " postings"); }

// Both accounts of the ledger, the summary's and the postings', when they differ in the number of
// postings or in either total.
std::optional<std::string> disagreement_with_summary(const records::InterchangeFile& file) {
    PostingTotals totals(interchange_import_conventions());
    for (const records::GeneralLedgerRecord& r : file.records) {
        const auto [debit, credit] = debit_and_credit(r);
        totals.add(debit, credit);
    }
    const records::LedgerImportSummary& s = file.summary;
    if (s.transactions == file.records.size() && agrees(s.debit_total, totals.debits()) &&
        agrees(s.credit_total, totals.credits()))
        return std::nullopt;
    return "the summary states " + postings(s.transactions) + ", debits " + s.debit_total + " and credits " +
           s.credit_total + ", but the file holds " + postings(file.records.size()) + ", debits " +
           totals.debits().text() + " and credits " + totals.credits().text() + ".";
}

}  // namespace

std::string InterchangeError::message() const {
    switch (kind) {
        case Kind::not_json:
            return "That file is not JSON.";
        case Kind::not_interchange:
            return "That file is not a Clarvo interchange. Export JSON from Clarvo (" +
                   std::string(INTERCHANGE_VERSION) + ").";
        case Kind::unreadable:
            return "That interchange file could not be read.";
        case Kind::disagrees_with_summary:
            return "That interchange file disagrees with its own summary: " + detail;
    }
    return {};
}

std::expected<records::InterchangeFile, InterchangeError> read_interchange_file(std::string_view bytes) {
    try {
        std::vector<std::string> repeated;
        const auto value = platform::parse_json(bytes, repeated);
        if (!value) return std::unexpected(InterchangeError{InterchangeError::Kind::not_json, {}});
        const platform::JsonValue* version =
            value->kind() == platform::JsonValue::Kind::Object ? value->find("version") : nullptr;
        if (version == nullptr || version->kind() != platform::JsonValue::Kind::String ||
            version->as_string() != INTERCHANGE_VERSION)
            return std::unexpected(InterchangeError{InterchangeError::Kind::not_interchange, {}});
        // Only the last of a repeated member is in the value: which one the tool meant is unknown.
        for (const std::string& key : repeated) {
            if (std::ranges::find(kOwnMembers, key) != std::end(kOwnMembers))
                return std::unexpected(InterchangeError{InterchangeError::Kind::unreadable, {}});
        }
        auto file = records::InterchangeFile::from_json_value(*value);
        if (!file) return std::unexpected(InterchangeError{InterchangeError::Kind::unreadable, {}});
        if (auto disagreement = disagreement_with_summary(*file))
            return std::unexpected(
                InterchangeError{InterchangeError::Kind::disagrees_with_summary, std::move(*disagreement)});
        return std::move(*file);
    } catch (const std::bad_alloc&) {
        return std::unexpected(InterchangeError{InterchangeError::Kind::unreadable, {}});
    }
}

import::LoadedWorksheet interchange_records_as_sheet(std::span<const records::GeneralLedgerRecord> records,
                                                     std::string_view file_name, std::string_view file_fingerprint) {
    auto arena = std::make_shared<import::TextArena>();
    import::LoadedWorksheet sheet;
    sheet.file_name = std::string(file_name);
    sheet.file_fingerprint = std::string(file_fingerprint);
    sheet.sheet_name = "GL";
    sheet.visibility = records::SheetVisibility::visible;
    sheet.column_count = 7;
    sheet.row_count = static_cast<std::uint32_t>(records.size() + 1);
    sheet.rows.reserve(records.size() + 1);

    const auto text_cell = [&](std::string_view text) {
        import::WorksheetCell c;
        c.kind = records::SourceValueKind::text;
        c.set_raw(arena->store(text));
        return c;
    };
    // An absent text is an empty cell; a present one a text cell, even when empty.
    const auto optional_cell = [&](const std::optional<std::string>& text) {
        if (!text) return import::WorksheetCell{};
        return text_cell(*text);
    };
    // An amount column holds a cell only when its text has something in it.
    const auto amount_cell = [&](const std::string& text) {
        if (text.empty()) return import::WorksheetCell{};
        return text_cell(text);
    };

    import::WorksheetRow header;
    header.original_row_number = 1;
    for (const std::string_view h : kHeader) header.cells.push_back(text_cell(h));
    sheet.rows.push_back(std::move(header));

    std::uint32_t number = 1;
    for (const records::GeneralLedgerRecord& r : records) {
        const auto [debit, credit] = debit_and_credit(r);
        import::WorksheetRow row;
        row.original_row_number = ++number;
        row.cells.reserve(7);
        row.cells.push_back(optional_cell(r.date));
        // The account columns are text cells even when empty: the posting states them.
        row.cells.push_back(text_cell(r.account_code));
        row.cells.push_back(text_cell(r.account_name));
        row.cells.push_back(optional_cell(r.description));
        row.cells.push_back(optional_cell(r.reference));
        row.cells.push_back(amount_cell(debit));
        row.cells.push_back(amount_cell(credit));
        sheet.rows.push_back(std::move(row));
    }
    sheet.own_text = std::move(arena);
    return sheet;
}

records::ImportConventions interchange_import_conventions() {
    records::ImportConventions c;
    c.decimal = records::DecimalConvention{U'.', U','};
    c.accepted_currency_tokens = {"R", "ZAR"};
    c.dates = records::DatePolicy{records::DateConvention::iso_only, records::DateField::transaction, std::nullopt,
                                  std::nullopt, records::OutsideRangeAction::review};
    return c;
}

records::LedgerRead interchange_read_disclosure(const records::InterchangeFile& file, std::string_view file_name) {
    const import::LoadedWorksheet sheet = interchange_records_as_sheet(file.records, file_name, kNoWorkbookFingerprint);
    records::LedgerRead read;
    read.sheet_name = "GL";
    read.header_row = 1;
    read.proposal = import::propose_layout(sheet);
    read.mapping = template_column_mapping();
    read.conventions = interchange_import_conventions();
    read.requirements = ledger_read_requirements();
    read.disclosure.push_back("Imported from a Clarvo interchange (" + std::string(INTERCHANGE_VERSION) +
                              "). The layout was confirmed in the Clarvo, so nothing is asked here.");
    read.disclosure.push_back(std::to_string(file.summary.transactions) + " postings. Debits " +
                              file.summary.debit_total + ", credits " + file.summary.credit_total + ".");
    return read;
}

}  // namespace quarrow::ledger
