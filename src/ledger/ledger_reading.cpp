#include "ledger/ledger_reading.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "import/account_structure.h"
#include "import/cell_dates.h"
#include "import/layout_proposal.h"
#include "import/workbook_detail.h"
#include "import/workbook_scan.h"
#include "ledger/interchange_file.h"
#include "ledger/ledger_proofs.h"
#include "ledger/ledger_reading_detail.h"
#include "ledger/path_text.h"
#include "platform/calendar.h"
#include "platform/unicode.h"

namespace quarrow::ledger {

namespace {

using records::HeaderRole;

constexpr std::string_view kTemplateHeader[7] = {"date",      "account code", "account name", "description",
                                                 "reference", "debit",        "credit"};
constexpr std::size_t kTemplateSearchRows = 10;
// The question asked when section headings and an account column name different accounts.
constexpr const char* kAccountSourceQuestion = "account_source";
constexpr const char* kSectionHeadingsChoice = "section_headings";
constexpr const char* kAccountColumnChoice = "account_column";
const std::set<std::string> kCurrencyTokens = {"R", "ZAR"};

std::optional<std::string> last_component(std::string_view path) {
    const std::filesystem::path p{std::string(path)};
    if (!p.has_filename()) return std::nullopt;
    std::string name = p.filename().string();
    if (!platform::is_valid_utf8(name)) return std::nullopt;
    return name;
}

std::optional<std::uint32_t> template_header_row(const import::LoadedWorksheet& sheet) {
    const std::size_t limit = std::min(sheet.rows.size(), kTemplateSearchRows);
    for (std::size_t i = 0; i < limit; ++i) {
        const import::WorksheetRow& row = sheet.rows[i];
        if (row.cells.size() < 7) continue;
        bool matches = true;
        for (std::size_t c = 0; c < 7 && matches; ++c) {
            matches = platform::to_lower_ascii(platform::trim_white_space(row.cells[c].raw())) == kTemplateHeader[c];
        }
        if (matches) return row.original_row_number;
    }
    return std::nullopt;
}

std::vector<const import::WorksheetCell*> column_cells_below(const import::LoadedWorksheet& sheet,
                                                             std::uint32_t header_row, std::uint64_t column) {
    std::vector<const import::WorksheetCell*> cells;
    for (const import::WorksheetRow& row : sheet.rows) {
        if (row.original_row_number <= header_row || column >= row.cells.size()) continue;
        cells.push_back(&row.cells[column]);
    }
    return cells;
}

records::ImportConventions workbook_conventions(std::pair<char32_t, char32_t> separators,
                                                records::DateConvention convention,
                                                std::optional<records::DateField> required_field) {
    records::ImportConventions c;
    c.decimal = records::DecimalConvention{separators.first, separators.second};
    c.accepted_currency_tokens = kCurrencyTokens;
    c.dates.convention = convention;
    c.dates.required_field = required_field;
    c.dates.outside_range_action = records::OutsideRangeAction::review;
    return c;
}

records::LedgerRead read_template_sheet(const import::LoadedWorksheet& sheet, std::uint32_t header_row) {
    records::LedgerRead read;
    read.disclosure.push_back("Row " + std::to_string(header_row) +
                              " is the Zelvik GL template header, so every column is known and nothing needs to be "
                              "asked.");
    const DateOrderProof proof = prove_date_order(column_cells_below(sheet, header_row, 0));
    records::DateConvention convention = records::DateConvention::day_month_year;
    if (proof.order) {
        convention = *proof.order;
        read.disclosure.insert(read.disclosure.end(), proof.disclosures.begin(), proof.disclosures.end());
    } else {
        read.disclosure.push_back(
            "The template states day-first dates, which applies where the values themselves do not prove an order.");
    }
    constexpr std::uint64_t amount_columns[] = {5, 6};
    const auto separators =
        prove_decimal_convention(sheet.rows, header_row, amount_columns, kCurrencyTokens, read.disclosure);
    read.sheet_name = sheet.sheet_name;
    read.header_row = header_row;
    read.proposal = import::propose_layout(sheet);
    read.mapping = template_column_mapping();
    read.conventions = workbook_conventions(separators, convention, records::DateField::transaction);
    read.requirements = ledger_read_requirements();
    return read;
}

int confidence_rank(records::LayoutConfidence c) {
    switch (c) {
        case records::LayoutConfidence::high:
            return 2;
        case records::LayoutConfidence::medium:
            return 1;
        case records::LayoutConfidence::low:
            return 0;
    }
    return 0;
}

// The first sheet whose proposal is settled and has amounts; else the most confident, the last
// of equals.
std::size_t choose_sheet(std::span<const records::LayoutProposal> proposals) {
    for (std::size_t i = 0; i < proposals.size(); ++i) {
        if (proposals[i].unresolved.empty() && proposals[i].amount) return i;
    }
    std::size_t best = 0;
    for (std::size_t i = 1; i < proposals.size(); ++i) {
        if (confidence_rank(proposals[i].confidence) >= confidence_rank(proposals[best].confidence)) best = i;
    }
    return best;
}

std::optional<std::uint64_t> role_column(const records::LayoutProposal& p, HeaderRole role) {
    const auto it = p.columns.find(role);
    if (it == p.columns.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    bool in_word = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const platform::Utf8Decoded d = platform::decode_utf8(text, pos);
        const bool space = d.valid && platform::is_white_space(d.scalar);
        if (space && in_word) words.push_back(text.substr(start, pos - start));
        if (!space && !in_word) start = pos;
        in_word = !space;
        pos += d.length;
    }
    if (in_word) words.push_back(text.substr(start));
    return words;
}

// The first "<date> to <date>" (or "tot") in the text cells above the header.
std::optional<std::pair<std::string, std::string>> stated_period(const import::LoadedWorksheet& sheet,
                                                                 std::uint32_t header_row,
                                                                 records::DateConvention convention) {
    for (const import::WorksheetRow& row : sheet.rows) {
        if (row.original_row_number >= header_row) continue;
        for (const import::WorksheetCell& cell : row.cells) {
            if (cell.kind != records::SourceValueKind::text) continue;
            const std::vector<std::string_view> words = words_of(cell.raw());
            for (std::size_t i = 0; i + 2 < words.size(); ++i) {
                const std::string middle = platform::to_lower_ascii(words[i + 1]);
                if (middle != "to" && middle != "tot") continue;
                const auto from = import::parse_date_text(words[i], convention);
                if (!from) continue;
                const auto to = import::parse_date_text(words[i + 2], convention);
                if (!to) continue;
                return std::pair{platform::format_iso_date(*from), platform::format_iso_date(*to)};
            }
        }
    }
    return std::nullopt;
}

records::ReadQuestion date_order_question(std::string prompt) {
    records::ReadQuestion q;
    q.id = "date_order";
    q.prompt = std::move(prompt);
    q.options = {{"day_month_year", "Day first (South African ledgers)"}, {"month_day_year", "Month first"}};
    return q;
}

// The date order of a sheet without the template: proven, answered by the auditor, or left open
// (then no period is sought). Appends to the read; returns whether the order is settled.
bool settle_date_order(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                       std::optional<std::uint64_t> date_column, const std::map<std::string, std::string>& answers,
                       records::LedgerRead& read) {
    std::vector<const import::WorksheetCell*> cells;
    if (date_column) cells = column_cells_below(sheet, header_row, *date_column);
    const DateOrderProof proof = prove_date_order(cells);
    if (proof.order) {
        read.disclosure.insert(read.disclosure.end(), proof.disclosures.begin(), proof.disclosures.end());
        read.conventions.dates.convention = *proof.order;
        return true;
    }
    const auto answer = answers.find("date_order");
    if (answer == answers.end()) {
        read.disclosure.insert(read.disclosure.end(), proof.disclosures.begin(), proof.disclosures.end());
        if (proof.question) read.questions.push_back(date_order_question(*proof.question));
        read.conventions.dates.convention = records::DateConvention::auto_safe;
        return false;
    }
    const bool month_first = answer->second == "month_day_year";
    read.conventions.dates.convention =
        month_first ? records::DateConvention::month_day_year : records::DateConvention::day_month_year;
    read.disclosure.push_back(
        std::string("Date order could not be proven from the sheet and was chosen by the auditor: ") +
        (month_first ? "month first" : "day first") + ".");
    return true;
}

// The amount columns of a layout, with the sentence that names the layout.
std::vector<std::uint64_t> amount_columns(const records::LayoutProposal& p, records::LedgerRead& read) {
    if (!p.amount) return {};
    if (const auto* dc = std::get_if<records::DebitCreditAmounts>(&*p.amount)) {
        read.disclosure.push_back("Amounts sit in separate debit and credit columns, read exactly as printed.");
        return {dc->debit_column, dc->credit_column};
    }
    if (const auto* s = std::get_if<records::SignedAmounts>(&*p.amount)) {
        read.disclosure.push_back("Amounts sit in one signed column.");
        return {s->amount_column};
    }
    const auto& ai = std::get<records::AmountWithIndicator>(*p.amount);
    read.disclosure.push_back("Amounts sit in one column with a debit/credit indicator beside them.");
    return {ai.amount_column};
}

records::ColumnMapping mapping_from_proposal(const records::LayoutProposal& p) {
    records::ColumnMapping m;
    m.account_assignment = p.account_assignment;
    m.row_join = p.row_join;
    m.amount = *p.amount;
    m.transaction_date = role_column(p, HeaderRole::date);
    m.journal_number = role_column(p, HeaderRole::journal_number);
    // A reference column is the document's; without one, a column headed as the document number.
    m.document_number = role_column(p, HeaderRole::reference);
    if (!m.document_number) m.document_number = role_column(p, HeaderRole::document_number);
    m.description = role_column(p, HeaderRole::description);
    m.account_code = role_column(p, HeaderRole::account_code);
    m.account_name = role_column(p, HeaderRole::account_name);
    m.counterparty = role_column(p, HeaderRole::counterparty);
    m.source_type = role_column(p, HeaderRole::source_type);
    m.running_balance = role_column(p, HeaderRole::running_balance);
    return m;
}

// The headings and the account column name different accounts: which one the auditor took, or
// the question that asks it.
struct AccountSource {
    std::optional<import::CompetingAccountSources> competing;
    std::string text;              // the proposal's own open point about it
    std::optional<bool> headings;  // the auditor's answer: the section headings, or the column
};

AccountSource account_source(const import::LoadedWorksheet& sheet, const records::LayoutProposal& proposal,
                             const std::map<std::string, std::string>& answers) {
    AccountSource source;
    if (!proposal.header_row) return source;
    const auto header = std::find_if(sheet.rows.begin(), sheet.rows.end(), [&](const import::WorksheetRow& row) {
        return row.original_row_number == *proposal.header_row;
    });
    if (header == sheet.rows.end()) return source;
    source.competing = import::competing_account_sources(
        sheet.rows, static_cast<std::size_t>(header - sheet.rows.begin()), proposal.columns);
    if (!source.competing) return source;
    source.text = import::competing_account_sources_text(*source.competing);
    // Only a point the proposal itself left open is asked.
    if (std::find(proposal.unresolved.begin(), proposal.unresolved.end(), source.text) == proposal.unresolved.end()) {
        source.competing.reset();
        return source;
    }
    if (const auto answer = answers.find(kAccountSourceQuestion); answer != answers.end())
        source.headings = answer->second == kSectionHeadingsChoice;
    return source;
}

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += (out.empty() ? "" : ", ") + t;
    return out;
}

records::ReadQuestion account_source_question(const AccountSource& source) {
    const import::CompetingAccountSources& c = *source.competing;
    records::ReadQuestion q;
    q.id = kAccountSourceQuestion;
    q.prompt = source.text;
    q.options = {{kSectionHeadingsChoice, "The section headings (" + joined(c.heading_codes) + ")"},
                 {kAccountColumnChoice, "The '" + c.column_heading + "' column (" + joined(c.column_values) + ")"}};
    return q;
}

// Under the section headings the account column is no account: its codes are kept as each line's
// counterparty code, and a column of names as its counterparty.
void take_account_from_headings(records::ColumnMapping& m) {
    m.account_assignment = records::AccountsFromSectionHeaders{};
    if (!m.counterparty_code) m.counterparty_code = m.account_code;
    if (!m.counterparty) m.counterparty = m.account_name;
    m.account_code.reset();
    m.account_name.reset();
}

// What the import needs of every mapping and this one leaves out, as the auditor would name it.
// An account and an amount missing are the proposal's own open points, asked already.
std::vector<std::string> missing_requirements(const records::ColumnMapping& m) {
    std::vector<std::string> missing;
    if (!m.transaction_date && !m.posting_date && !m.document_date) missing.emplace_back("a date");
    if (!m.description && !m.journal_number && !m.document_number && !m.batch_number)
        missing.emplace_back("a description or reference");
    return missing;
}

records::ReadQuestion missing_requirements_question(const std::vector<std::string>& missing) {
    records::ReadQuestion q;
    q.id = "missing_columns";
    q.prompt = "No column of this sheet was recognised as " + missing[0];
    if (missing.size() == 1) {
        q.prompt += ", which every imported row needs. Describe the layout by hand to say which column holds it.";
    } else {
        q.prompt += ", and none as " + missing[1] +
                    "; every imported row needs both. Describe the layout by hand to say which columns hold them.";
    }
    return q;
}

records::LedgerRead read_proposed_sheet(const import::LoadedWorksheet& sheet, records::LayoutProposal proposal,
                                        const std::map<std::string, std::string>& answers) {
    records::LedgerRead read;
    read.conventions = workbook_conventions({U'.', U','}, records::DateConvention::auto_safe, std::nullopt);
    std::uint32_t header_row = 1;
    if (proposal.header_row) {
        header_row = *proposal.header_row;
        const std::size_t fields = proposal.columns.size();
        read.disclosure.push_back("Row " + std::to_string(header_row) + " is the column header, naming " +
                                  std::to_string(fields) + " recognised field" + (fields == 1 ? "" : "s") + ".");
    } else {
        read.questions.push_back(records::ReadQuestion{
            "no_header",
            "No row in this sheet reads as a column header, so the layout must be described by hand.",
            {}});
    }
    const AccountSource source = account_source(sheet, proposal, answers);
    for (std::size_t i = 0; i < proposal.unresolved.size(); ++i) {
        if (source.competing && proposal.unresolved[i] == source.text) {
            if (!source.headings) read.questions.push_back(account_source_question(source));
            continue;
        }
        read.questions.push_back(records::ReadQuestion{"unresolved_" + std::to_string(i), proposal.unresolved[i], {}});
    }
    std::optional<records::ColumnMapping> mapping;
    if (proposal.amount) {
        mapping = mapping_from_proposal(proposal);
        if (source.headings == true) take_account_from_headings(*mapping);
        if (const auto missing = missing_requirements(*mapping); !missing.empty())
            read.questions.push_back(missing_requirements_question(missing));
    }
    if (source.headings) {
        read.disclosure.push_back(std::string("Section headings and the '") + source.competing->column_heading +
                                  "' column name different accounts; the auditor chose " +
                                  (*source.headings ? "the section headings, and the column is kept as each line's "
                                                      "counterparty."
                                                    : "the column."));
    }
    const bool sections =
        mapping ? std::holds_alternative<records::AccountsFromSectionHeaders>(mapping->account_assignment)
                : std::holds_alternative<records::AccountsFromSectionHeaders>(proposal.account_assignment);
    if (sections) {
        read.disclosure.push_back("Rows are grouped in sections; each account is read from its own heading row.");
    }

    const auto date_column = role_column(proposal, HeaderRole::date);
    if (date_column) read.conventions.dates.required_field = records::DateField::transaction;
    if (settle_date_order(sheet, header_row, date_column, answers, read)) {
        if (const auto period = stated_period(sheet, header_row, read.conventions.dates.convention)) {
            read.conventions.dates.expected_from = period->first;
            read.conventions.dates.expected_to = period->second;
            read.disclosure.push_back("The ledger states its own period; dates outside " + period->first + " to " +
                                      period->second + " will be flagged for review, never silently dropped.");
        }
    }

    const std::vector<std::uint64_t> columns = amount_columns(proposal, read);
    const auto separators = prove_decimal_convention(sheet.rows, header_row, columns, kCurrencyTokens, read.disclosure);
    read.conventions.decimal = records::DecimalConvention{separators.first, separators.second};

    read.sheet_name = sheet.sheet_name;
    read.header_row = header_row;
    read.mapping = std::move(mapping);
    read.proposal = std::move(proposal);
    read.requirements = ledger_read_requirements();
    return read;
}

std::expected<records::LedgerReadResult, LedgerReadError> read_interchange_path(std::string_view path) {
    const auto bytes = import::read_workbook_file(std::string(path));
    if (!bytes)
        return std::unexpected(LedgerReadError{LedgerReadError::Kind::interchange_unavailable, bytes.error().detail});
    const std::string_view content(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    const auto file = read_interchange_file(content);
    if (!file)
        return std::unexpected(LedgerReadError{LedgerReadError::Kind::interchange_invalid, file.error().message()});
    records::LedgerReadResult result;
    result.path = path_text(path);
    result.file_name = last_component(path).value_or("interchange.json");
    result.read = interchange_read_disclosure(*file, result.file_name);
    return result;
}

std::expected<WorkbookLedgerReading, LedgerReadError> read_workbook_sheets(
    std::string_view path, const std::map<std::string, std::string>& answers) {
    const auto scan = import::scan_workbook(path);
    if (!scan) return std::unexpected(LedgerReadError{LedgerReadError::Kind::read_failed, scan.error().message()});
    std::vector<import::LoadedWorksheet> sheets;
    for (const records::SheetScan& s : scan->sheets) {
        if (s.visibility != records::SheetVisibility::visible) continue;
        auto sheet = import::load_worksheet(path, s.name);
        if (!sheet)
            return std::unexpected(LedgerReadError{LedgerReadError::Kind::read_failed, sheet.error().message()});
        sheets.push_back(std::move(*sheet));
    }
    if (sheets.empty()) return std::unexpected(LedgerReadError{LedgerReadError::Kind::no_visible_sheets, {}});
    WorkbookLedgerReading reading;
    reading.result.path = path_text(path);
    reading.result.file_name = scan->file_name;
    reading.result.read = read_loaded_sheets(sheets, answers);
    // The sheet names of one workbook are distinct, so the name finds the chosen sheet.
    for (import::LoadedWorksheet& sheet : sheets) {
        if (sheet.sheet_name == reading.result.read.sheet_name) {
            reading.sheet = std::move(sheet);
            break;
        }
    }
    return reading;
}

}  // namespace

std::string_view LedgerReadError::code() const {
    switch (kind) {
        case Kind::interchange_unavailable:
            return "AUDIT_INTERCHANGE_UNAVAILABLE";
        case Kind::interchange_invalid:
            return "AUDIT_INTERCHANGE_INVALID";
        case Kind::read_failed:
        case Kind::no_visible_sheets:
            return "AUDIT_LEDGER_READ_FAILED";
    }
    return {};
}

std::string LedgerReadError::message() const {
    switch (kind) {
        case Kind::interchange_unavailable:
            return "The interchange file could not be read: " + detail;
        case Kind::interchange_invalid:
        case Kind::read_failed:
            return detail;
        case Kind::no_visible_sheets:
            return "The workbook contains no visible sheets to read.";
    }
    return {};
}

bool is_json_file_name(std::string_view path) {
    const auto name = last_component(path);
    if (!name || name->size() < 5) return false;
    return platform::to_lower_ascii(std::string_view(*name).substr(name->size() - 5)) == ".json";
}

records::ColumnMapping template_column_mapping() {
    records::ColumnMapping m;
    m.account_assignment = records::AccountsFromColumns{};
    m.row_join = records::OneRowPerTransaction{};
    m.amount = records::DebitCreditAmounts{5, 6, records::SignConvention::debit_positive};
    m.transaction_date = 0;
    m.account_code = 1;
    m.account_name = 2;
    m.description = 3;
    m.document_number = 4;
    return m;
}

records::ImportRequirements ledger_read_requirements() {
    return records::ImportRequirements{records::SamplingUnitKind::line, true};
}

records::LedgerRead read_loaded_sheets(std::span<const import::LoadedWorksheet> sheets,
                                       const std::map<std::string, std::string>& answers) {
    for (const import::LoadedWorksheet& sheet : sheets) {
        if (const auto header = template_header_row(sheet)) return read_template_sheet(sheet, *header);
    }
    std::vector<records::LayoutProposal> proposals;
    proposals.reserve(sheets.size());
    for (const import::LoadedWorksheet& sheet : sheets) proposals.push_back(import::propose_layout(sheet));
    const std::size_t chosen = choose_sheet(proposals);
    return read_proposed_sheet(sheets[chosen], std::move(proposals[chosen]), answers);
}

std::expected<records::LedgerReadResult, LedgerReadError> read_engagement_ledger(
    std::string_view path, const std::map<std::string, std::string>& answers) {
    if (is_json_file_name(path)) return read_interchange_path(path);
    auto reading = read_workbook_sheets(path, answers);
    if (!reading) return std::unexpected(std::move(reading.error()));
    return std::move(reading->result);
}

std::expected<WorkbookLedgerReading, LedgerReadError> read_workbook_ledger(
    std::string_view path, const std::map<std::string, std::string>& answers) {
    return read_workbook_sheets(path, answers);
}

}  // namespace quarrow::ledger
