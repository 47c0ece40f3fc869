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

using platform::JsonValue;

constexpr std::string_view kHeader[7] = {"Date",      "Account code", "Account name", "Description",
                                         "Reference", "Debit",        "Credit"};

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

InterchangeError unreadable(std::string where) {
    return InterchangeError{InterchangeError::Kind::unreadable, std::move(where)};
}

// "posting 3 (source row 17)": the posting's place in the file, counted from 1, and the row of the
// workbook it was cleaned from, when the posting gives it.
std::string posting_name(std::size_t index, std::optional<std::uint64_t> source_row) {
    std::string name = "posting " + std::to_string(index + 1);
    if (source_row) name += " (source row " + std::to_string(*source_row) + ")";
    return name;
}

// The source row a posting's JSON gives, before the posting is read.
std::optional<std::uint64_t> source_row_of(const JsonValue& posting) {
    const JsonValue* identity = posting.find("sourceRowIdentity");
    const JsonValue* row = identity == nullptr ? nullptr : identity->find("originalRowNumber");
    if (row == nullptr || row->kind() != JsonValue::Kind::U64) return std::nullopt;
    return row->as_u64();
}

const JsonValue* postings_of(const JsonValue& root) {
    const JsonValue* records = root.find("records");
    return records != nullptr && records->kind() == JsonValue::Kind::Array ? records : nullptr;
}

// One step from the file's root down to a value: a member's key, or an element's index.
struct PathStep {
    std::string_view key;  // empty for an element
    std::size_t index = 0;
};

// Where an object lies, in words: the file itself, a posting or the summary, and below them the
// path of members ("sourceRowIdentity", "notes[0].x").
std::string place_of(const JsonValue& root, std::span<const PathStep> path) {
    std::string place = "the file itself";
    std::size_t named = 0;
    const JsonValue* records = postings_of(root);
    if (path.size() >= 2 && path[0].key == "records" && records != nullptr) {
        place = posting_name(path[1].index, source_row_of(records->as_array()[path[1].index]));
        named = 2;
    } else if (!path.empty() && path[0].key == "summary") {
        place = "the summary";
        named = 1;
    }
    if (named == path.size()) return place;
    std::string within;
    for (const PathStep& step : path.subspan(named)) {
        if (step.key.empty()) {
            within += "[" + std::to_string(step.index) + "]";
            continue;
        }
        if (!within.empty()) within += '.';
        within += step.key;
    }
    return place + ", within \"" + within + "\"";
}

// The first key given twice in one object, anywhere in the file, and where. A parsed value keeps
// only one of them, and which one the tool meant is unknown.
std::optional<std::string> repeated_member(const JsonValue& root, const JsonValue& value, std::vector<PathStep>& path) {
    if (value.kind() == JsonValue::Kind::Array) {
        const JsonValue::Array& items = value.as_array();
        for (std::size_t i = 0; i < items.size(); ++i) {
            path.push_back(PathStep{{}, i});
            if (auto found = repeated_member(root, items[i], path)) return found;
            path.pop_back();
        }
        return std::nullopt;
    }
    if (value.kind() != JsonValue::Kind::Object) return std::nullopt;
    const JsonValue::Object& members = value.as_object();
    std::vector<std::string_view> keys;
    keys.reserve(members.size());
    for (const auto& member : members) keys.push_back(member.first);
    std::ranges::sort(keys);
    if (const auto twice = std::ranges::adjacent_find(keys); twice != keys.end())
        return "the member \"" + std::string(*twice) + "\" is given twice in " + place_of(root, path) + ".";
    for (const auto& [key, member] : members) {
        path.push_back(PathStep{key});
        if (auto found = repeated_member(root, member, path)) return found;
        path.pop_back();
    }
    return std::nullopt;
}

// A copy of an object with the member `key` set to `value` (added when missing), or left out
// when there is no value.
JsonValue with_member(const JsonValue& object, std::string_view key, const JsonValue* value) {
    JsonValue copy = object;
    JsonValue::Object& members = copy.as_object();
    const auto at = std::ranges::find(members, key, &JsonValue::Member::first);
    if (value == nullptr) {
        if (at != members.end()) members.erase(at);
    } else if (at != members.end()) {
        at->second = *value;
    } else {
        members.emplace_back(std::string(key), *value);
    }
    return copy;
}

// Which member of a record's object stops it from reading: each member given is tried alone in a
// record that reads (`sound`, written by the record's own writer), then each of that record's
// members is left out. Nothing when the value is no object, or no single member explains it.
template <class Record>
std::optional<std::string> member_at_fault(const JsonValue& given, const Record& sound_record, std::string_view of) {
    if (given.kind() != JsonValue::Kind::Object) return std::nullopt;
    std::string written;
    sound_record.write_json_compact(written);
    const auto sound = platform::parse_json(written);
    if (!sound || sound->kind() != JsonValue::Kind::Object) return std::nullopt;
    for (const auto& [key, value] : given.as_object()) {
        if (sound->find(key) == nullptr) continue;  // not a member of the record: never read
        if (!Record::from_json_value(with_member(*sound, key, &value)))
            return "the member \"" + key + "\" of " + std::string(of) + " cannot hold " + value.unexpected() + ".";
    }
    for (const auto& [key, value] : sound->as_object()) {
        if (given.find(key) == nullptr && !Record::from_json_value(with_member(*sound, key, nullptr)))
            return "the member \"" + key + "\" of " + std::string(of) + " is missing.";
    }
    return std::nullopt;
}

// Why a file whose every object gives each key once does not read as an interchange file: the
// member, posting or summary at fault.
std::string why_not_read(const JsonValue& root) {
    const JsonValue* records = root.find("records");
    if (records == nullptr) return "the file has no member \"records\".";
    if (records->kind() != JsonValue::Kind::Array)
        return "the member \"records\" of the file cannot hold " + records->unexpected() + ".";
    records::GeneralLedgerRecord sound_posting;
    sound_posting.debit_as_shown = "";
    sound_posting.credit_as_shown = "";
    const JsonValue::Array& postings = records->as_array();
    for (std::size_t i = 0; i < postings.size(); ++i) {
        if (records::GeneralLedgerRecord::from_json_value(postings[i])) continue;
        const std::string name = posting_name(i, source_row_of(postings[i]));
        if (auto fault = member_at_fault(postings[i], sound_posting, name)) return *fault;
        return name + " does not read as a posting.";
    }
    const JsonValue* summary = root.find("summary");
    if (summary == nullptr) return "the file has no member \"summary\".";
    if (auto fault = member_at_fault(*summary, records::LedgerImportSummary{}, "the summary")) return *fault;
    return "the summary does not read.";
}

// Adds every posting up exactly. The first amount that does not read exactly stops it (it would
// otherwise count as nothing, and the ledger's totals be misstated); then the summary is held
// against the postings. Answers what is wrong, with its kind, or nothing.
std::optional<InterchangeError> check_against_summary(const records::InterchangeFile& file) {
    PostingTotals totals(interchange_import_conventions());
    for (std::size_t i = 0; i < file.records.size(); ++i) {
        const records::GeneralLedgerRecord& r = file.records[i];
        const auto [debit, credit] = debit_and_credit(r);
        const auto side = totals.add_exactly(debit, credit);
        if (!side) continue;
        const bool shown = r.debit_as_shown || r.credit_as_shown;
        const std::string_view member = !shown ? "signedAmount" : *side == 0 ? "debitAsShown" : "creditAsShown";
        const std::string& text = !shown ? r.signed_amount : *side == 0 ? debit : credit;
        return unreadable("the amount \"" + text + "\" in \"" + std::string(member) + "\" of " +
                          posting_name(i, r.source_row_identity.original_row_number) + " cannot be read exactly.");
    }
    // A side beyond the decimal's range could not be stated in any summary the import reads, nor
    // be held by the ledger: its figure would only look like the stated one.
    for (const auto& [side, total] : {std::pair{"debits", &totals.debits()}, std::pair{"credits", &totals.credits()}}) {
        if (!total->fits_decimal()) {
            return unreadable("the postings' " + std::string(side) +
                              " add up to more than an exact amount can hold, so the file's totals cannot be "
                              "checked.");
        }
    }
    const records::LedgerImportSummary& s = file.summary;
    if (s.transactions == file.records.size() && agrees(s.debit_total, totals.debits()) &&
        agrees(s.credit_total, totals.credits()))
        return std::nullopt;
    return InterchangeError{InterchangeError::Kind::disagrees_with_summary,
                            "the summary states " + postings(s.transactions) + ", debits " + s.debit_total +
                                " and credits " + s.credit_total + ", but the file holds " +
                                postings(file.records.size()) + ", debits " + totals.debits().text() + " and credits " +
                                totals.credits().text() + "."};
}

// The whole text as one value whose objects keep every member as given, repeats included, so that
// a repeat anywhere can be named before the records are read.
std::optional<JsonValue> parse_keeping_repeats(std::string_view bytes) {
    platform::JsonTextReader reader(bytes);
    JsonValue value;
    auto read = reader.read_any(value, /*sorted=*/false);
    if (read) read = reader.end_document();
    if (!read) return std::nullopt;
    return value;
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
            if (detail.empty()) return "That interchange file could not be read.";
            return "That interchange file could not be read: " + detail;
        case Kind::disagrees_with_summary:
            return "That interchange file disagrees with its own summary: " + detail;
    }
    return {};
}

std::expected<records::InterchangeFile, InterchangeError> read_interchange_file(std::string_view bytes) {
    try {
        const auto value = parse_keeping_repeats(bytes);
        if (!value) return std::unexpected(InterchangeError{InterchangeError::Kind::not_json, {}});
        // The version is looked up as any reader would find it: the last one given.
        const JsonValue* version = value->kind() == JsonValue::Kind::Object ? value->find("version") : nullptr;
        if (version == nullptr || version->kind() != JsonValue::Kind::String ||
            version->as_string() != INTERCHANGE_VERSION)
            return std::unexpected(InterchangeError{InterchangeError::Kind::not_interchange, {}});
        std::vector<PathStep> path;
        if (auto repeat = repeated_member(*value, *value, path)) return std::unexpected(unreadable(*repeat));
        auto file = records::InterchangeFile::from_json_value(*value);
        if (!file) return std::unexpected(unreadable(why_not_read(*value)));
        if (auto fault = check_against_summary(*file)) return std::unexpected(std::move(*fault));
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

void carry_over_interchange_marks(std::span<records::ImportedRow> rows,
                                  std::span<const records::GeneralLedgerRecord> postings) {
    const std::size_t paired = std::min(rows.size(), postings.size());
    for (std::size_t i = 0; i < paired; ++i) {
        records::NormalizedFields& fields = rows[i].normalized;
        fields.account_code_synthesised = postings[i].account_code_synthesised;
        if (!fields.source_type) fields.source_type = postings[i].source_type;
    }
}

}  // namespace quarrow::ledger
