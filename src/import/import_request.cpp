/*
 * Judges an import request by its header row, row decisions, conventions and column mapping, and
 * returns the first rule broken as an ImportError, whose kind and detail make up the user's
 * message. check_import_request runs the checks in a fixed order over one CheckedImportRequest:
 * find_header_row fills in the header's position and the data row numbers, check_mapping the
 * mapped columns, and later checks lean on what earlier ones stored. Two more checks on the
 * decisions are separate calls, because they need the continuation rows and the imported rows as
 * arguments.
 */
#include "import/import_request.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <utility>

#include "import/amount_text.h"
#include "import/labels.h"
#include "import/row_issues.h"
#include "platform/calendar.h"
#include "platform/timestamp.h"
#include "platform/unicode.h"

namespace quarrow::import {

using records::MappedField;
using records::MappedFieldKind;

namespace {

using Kind = ImportError::Kind;
using Check = std::expected<void, ImportError>;

std::unexpected<ImportError> refuse(Kind kind, std::string detail = {}) {
    return std::unexpected(ImportError{kind, std::move(detail)});
}

std::string decimal(std::uint64_t value) {
    // The largest 64-bit value has 20 digits, so 24 characters are enough and the conversion
    // cannot fail; that is why ec is dropped. to_chars writes no terminating zero, so the string
    // is built up to the returned end.
    char buffer[24];
    const auto [end, ec] = std::to_chars(std::begin(buffer), std::end(buffer), value);
    (void)ec;
    return std::string(buffer, end);
}

// A 0-based column as the user counts it; the last 64-bit column has no 64-bit successor.
std::string one_based(std::uint64_t column) {
    if (column == UINT64_MAX) return "18446744073709551616";
    return decimal(column + 1);
}

// The string as a message quotes a name: double quotes, with backslash escapes for the quote,
// the backslash and control characters.
std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default: {
                const auto b = static_cast<unsigned char>(c);
                if (b < 0x20 || b == 0x7F) {
                    static constexpr char hex[] = "0123456789abcdef";
                    out += "\\u{";
                    if (b >= 0x10) out += hex[b >> 4];
                    out += hex[b & 0xF];
                    out += '}';
                } else {
                    out += c;
                }
            }
        }
    }
    out += '"';
    return out;
}

bool contains_column(const records::ColumnMapping::Column& c) { return c.has_value(); }

std::string_view decision_label(bool overrides) {
    return overrides ? "structural inclusion override" : "user exclusion";
}

}  // namespace

std::string ImportError::message() const {
    switch (kind) {
        case Kind::header_row_missing:
            return "The selected header row does not exist in the selected worksheet.";
        case Kind::no_rows_below_header:
            return "The selected header has no source rows beneath it.";
        case Kind::invalid_mapping:
            return "Invalid column mapping: " + detail;
        case Kind::invalid_convention:
            return "Invalid import convention: " + detail;
        case Kind::invalid_decision:
            break;
    }
    return "Invalid import row decision: " + detail;
}

std::string printed_name(const MappedField& field) {
    // Indexed by the number of the field's kind, with no bounds check, so the names must stand in
    // the order of MappedFieldKind, and a new kind needs its name at the same place here and in
    // field_label.
    static constexpr std::string_view kNames[] = {"TransactionDate",  "PostingDate",
                                                  "DocumentDate",     "JournalNumber",
                                                  "DocumentNumber",   "BatchNumber",
                                                  "Description",      "AccountCode",
                                                  "AccountName",      "Counterparty",
                                                  "CounterpartyCode", "Preparer",
                                                  "SourceType",       "Branch",
                                                  "CostCentre",       "Currency",
                                                  "RunningBalance",   "DebitAmount",
                                                  "CreditAmount",     "SignedAmount",
                                                  "Amount",           "DebitCreditIndicator",
                                                  "CustomGroupKey",   "CustomRisk"};
    const auto index = static_cast<std::size_t>(field.kind);
    std::string out(kNames[index]);
    // Appended piece by piece: "(" added to a temporary is what g++ 12 in a release build takes for an
    // overlapping copy.
    if (field.kind == MappedFieldKind::custom_risk) {
        out += '(';
        out += debug_quoted(field.text);
        out += ')';
    }
    return out;
}

std::string field_label(const MappedField& field) {
    // Bound to the order of MappedFieldKind, as in printed_name. Where that gives CustomRisk("Late
    // entry"), this gives Custom risk 'Late entry', with the characters of the name left
    // unescaped.
    static constexpr std::string_view kLabels[] = {"Transaction date",
                                                   "Posting date",
                                                   "Document date",
                                                   "Journal number",
                                                   "Document number",
                                                   "Batch number",
                                                   "Description",
                                                   "Account code",
                                                   "Account name",
                                                   "Counterparty",
                                                   "Counterparty code",
                                                   "Preparer",
                                                   "Source type",
                                                   "Branch",
                                                   "Cost centre",
                                                   "Currency",
                                                   "Running balance",
                                                   "Debit amount",
                                                   "Credit amount",
                                                   "Signed amount",
                                                   "Amount",
                                                   "Debit/credit indicator",
                                                   "Custom group key",
                                                   "Custom risk"};
    std::string out(kLabels[static_cast<std::size_t>(field.kind)]);
    if (field.kind == MappedFieldKind::custom_risk) {
        out += " '";
        out += field.text;
        out += '\'';
    }
    return out;
}

// Gathers the columns of the amount layout, then the optional columns that are mapped, then the
// custom risk columns, and returns them sorted by field with one entry a field. Only the field is
// made unique: a column mapped as both transaction date and posting date appears twice.
std::vector<MappedColumn> mapped_columns(const records::ColumnMapping& m) {
    std::vector<MappedColumn> out;
    auto add = [&](MappedFieldKind kind, std::uint64_t column) {
        out.push_back(MappedColumn{records::mapped_field(kind), column});
    };
    std::visit(
        [&](const auto& layout) {
            using L = std::decay_t<decltype(layout)>;
            if constexpr (std::is_same_v<L, records::DebitCreditAmounts>) {
                add(MappedFieldKind::debit_amount, layout.debit_column);
                add(MappedFieldKind::credit_amount, layout.credit_column);
            } else if constexpr (std::is_same_v<L, records::SignedAmounts>) {
                add(MappedFieldKind::signed_amount, layout.amount_column);
            } else {
                // Taken for whatever is neither of the two layouts above. A new layout needs a
                // branch of its own, or it lands here and compiles only if it has these two
                // members.
                add(MappedFieldKind::amount, layout.amount_column);
                add(MappedFieldKind::debit_credit_indicator, layout.indicator_column);
            }
        },
        static_cast<const records::AmountMapping::variant_type&>(m.amount));
    // Holds addresses, so no column is copied. The order of the table does not affect the result,
    // since the fields are sorted below, but an optional column left out of it would escape the
    // bounds check in check_columns_within_sheet.
    const std::pair<MappedFieldKind, const records::ColumnMapping::Column*> columns[] = {
        {MappedFieldKind::transaction_date, &m.transaction_date},
        {MappedFieldKind::posting_date, &m.posting_date},
        {MappedFieldKind::document_date, &m.document_date},
        {MappedFieldKind::journal_number, &m.journal_number},
        {MappedFieldKind::document_number, &m.document_number},
        {MappedFieldKind::batch_number, &m.batch_number},
        {MappedFieldKind::description, &m.description},
        {MappedFieldKind::account_code, &m.account_code},
        {MappedFieldKind::account_name, &m.account_name},
        {MappedFieldKind::counterparty, &m.counterparty},
        {MappedFieldKind::counterparty_code, &m.counterparty_code},
        {MappedFieldKind::preparer, &m.preparer},
        {MappedFieldKind::source_type, &m.source_type},
        {MappedFieldKind::branch, &m.branch},
        {MappedFieldKind::cost_centre, &m.cost_centre},
        {MappedFieldKind::currency, &m.currency},
        {MappedFieldKind::running_balance, &m.running_balance},
        {MappedFieldKind::custom_group_key, &m.custom_group_key},
    };
    for (const auto& [kind, column] : columns) {
        if (*column) add(kind, **column);
    }
    for (const auto& [name, column] : m.custom_risk_columns) {
        out.push_back(MappedColumn{records::custom_risk_field(name), column});
    }
    // Stable by field: equal fields keep their order, so that the first of them is the one kept.
    std::vector<std::size_t> order(out.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // Positions are sorted, not the columns themselves, and the position settles a tie, which
        // makes the unstable std::sort keep equal fields in order: fields B, A, B at positions 0,
        // 1, 2 give the order 1, 0, 2.
        if (out[a].field != out[b].field) return out[a].field < out[b].field;
        return a < b;
    });
    std::vector<MappedColumn> sorted;
    sorted.reserve(out.size());
    for (std::size_t i : order) sorted.push_back(std::move(out[i]));
    out = std::move(sorted);
    // std::unique removes only equal neighbours, so it depends on the sort above; from A, B, B it
    // keeps A and the B that was added first.
    out.erase(std::unique(out.begin(), out.end(),
                          [](const MappedColumn& a, const MappedColumn& b) { return a.field == b.field; }),
              out.end());
    return out;
}

namespace {

// The header row's index, and every row numbered above it, ascending and each once.
Check find_header_row(const LoadedWorksheet& sheet, std::uint32_t header_row, CheckedImportRequest& checked) {
    // One pass finds both things, telling rows by number and not by place: rows numbered 3, 1, 5,
    // 5 with header row 1 give header_index 1 and, once sorted and made unique, the data rows 3
    // and 5.
    bool header_found = false;
    for (std::size_t i = 0; i < sheet.rows.size(); ++i) {
        const std::uint32_t number = sheet.rows[i].original_row_number;
        // The first row wins if the number is repeated. Row 0 is refused as a header even if a row
        // carries that number. header_index is a place in sheet.rows, not a row number.
        if (number == header_row && header_row != 0 && !header_found) {
            checked.header_index = i;
            header_found = true;
        }
        if (number > header_row) checked.data_row_numbers.push_back(number);
    }
    if (!header_found) return refuse(Kind::header_row_missing);
    // check_decision looks these numbers up with binary_search, which needs them ascending, and
    // std::unique needs equal ones side by side.
    std::sort(checked.data_row_numbers.begin(), checked.data_row_numbers.end());
    checked.data_row_numbers.erase(std::unique(checked.data_row_numbers.begin(), checked.data_row_numbers.end()),
                                   checked.data_row_numbers.end());
    return {};
}

// One decision: a data row other than the header, once in its list, with its evidence complete.
Check check_decision(const records::RowDecision& d, std::string_view label, std::uint32_t header_row,
                     std::span<const std::uint32_t> data_rows, std::set<std::uint32_t>& rows_of_list) {
    const std::string prefix(label);
    const std::string row = decimal(d.row_number);
    // Tested before the search, because the header is not among the data rows and would otherwise
    // be reported as an unknown row.
    if (d.row_number == header_row) {
        return refuse(Kind::invalid_decision, prefix + " cannot target selected header row " + row);
    }
    if (!std::binary_search(data_rows.begin(), data_rows.end(), d.row_number)) {
        return refuse(Kind::invalid_decision, prefix + " targets unknown source data row " + row);
    }
    // The set belongs to one list, so a row repeated within that list is caught here, while a row
    // in both lists passes and is left to check_row_decisions.
    if (!rows_of_list.insert(d.row_number).second) {
        return refuse(Kind::invalid_decision, prefix + " for row " + row + " is duplicated");
    }
    // Names the first blank item in this order, or stays null when all three are filled; a
    // decision lacking both reason and actor is refused for its reason.
    const char* missing = platform::is_blank(d.reason)       ? "reason"
                          : platform::is_blank(d.actor)      ? "actor"
                          : platform::is_blank(d.decided_at) ? "decision timestamp"
                                                             : nullptr;
    if (missing != nullptr) {
        return refuse(Kind::invalid_decision, prefix + " " + missing + " is required for row " + row);
    }
    // As stored: a timestamp with blanks around it is not one.
    if (!platform::parse_rfc3339(d.decided_at)) {
        return refuse(Kind::invalid_decision, prefix + " timestamp for row " + row + " must be RFC 3339");
    }
    return {};
}

// Each decision of each list, exclusions first, then no row in both lists.
Check check_row_decisions(const records::ImportDecisionLedger& decisions, std::uint32_t header_row,
                          std::span<const std::uint32_t> data_rows) {
    // Index 0 holds the rows of the exclusions and index 1 those of the overrides, matching list
    // in the loop below. They are kept apart so that a duplicate and a clash between the lists get
    // different messages.
    std::set<std::uint32_t> rows_of[2];
    for (int list = 0; list < 2; ++list) {
        const std::vector<records::RowDecision>& entries =
            list == 0 ? decisions.user_exclusions : decisions.structural_inclusion_overrides;
        for (const records::RowDecision& d : entries) {
            if (auto ok = check_decision(d, decision_label(list == 1), header_row, data_rows, rows_of[list]); !ok) {
                return ok;
            }
        }
    }
    // Reached only when each decision has passed by itself. A set runs in ascending order, so of
    // several rows in both lists the lowest is the one named.
    for (std::uint32_t row : rows_of[0]) {
        if (rows_of[1].contains(row)) {
            return refuse(Kind::invalid_decision,
                          "row " + decimal(row) + " cannot be both user-excluded and structurally restored");
        }
    }
    return {};
}

Check check_separators(const records::DecimalConvention& decimal_convention) {
    const char32_t dec = decimal_convention.decimal_separator;
    const std::optional<char32_t> thou = decimal_convention.thousands_separator;
    if (dec != U'.' && dec != U',') return refuse(Kind::invalid_convention, "decimal separator must be '.' or ','");
    // A missing thousands separator is accepted and skips this test. With one character in both
    // roles, 1,234 could be read as over a thousand or as a little over one.
    if (thou && *thou == dec) return refuse(Kind::invalid_convention, "decimal and thousands separators must differ");
    return {};
}

// Each token, trimmed, must hold something and nothing an amount's own syntax could mean, and
// no two may differ only in case.
Check check_currency_tokens(const records::ImportConventions& conventions) {
    const char32_t dec = conventions.decimal.decimal_separator;
    const std::optional<char32_t> thou = conventions.decimal.thousands_separator;
    // Holds the trimmed tokens in lower case, so R and r clash, and so does R given twice or with
    // blanks around it.
    std::set<std::string> lowered_tokens;
    for (const std::string& token : conventions.accepted_currency_tokens) {
        const std::string_view t = platform::trim_white_space(token);
        if (overlaps_numeric_syntax(t, dec, thou)) {
            return refuse(Kind::invalid_convention,
                          "currency token '" + std::string(t) + "' is empty or overlaps numeric syntax");
        }
        // Taken as decoration, every credit so marked would read as a debit.
        if (is_credit_debit_mark(t)) {
            return refuse(Kind::invalid_convention,
                          "currency token '" + std::string(t) +
                              "' is a credit/debit mark, not a currency: it says which side an amount is on, so "
                              "it is never accepted as decoration");
        }
        if (!lowered_tokens.insert(platform::to_lower_full(t)).second) {
            return refuse(Kind::invalid_convention,
                          "currency token '" + std::string(t) + "' is duplicated with different casing");
        }
    }
    return {};
}

Check check_expected_date_range(const records::DatePolicy& dates) {
    std::optional<platform::Date> from;
    std::optional<platform::Date> to;
    // Walks the two bounds by address, and the address then tells whether the date read belongs in
    // from or in to. Either bound may be absent and is then skipped.
    for (const std::optional<std::string>* bound : {&dates.expected_from, &dates.expected_to}) {
        if (!*bound) continue;
        const auto date = platform::parse_iso_date(**bound);
        if (!date) {
            return refuse(Kind::invalid_convention, "expected date boundary '" + **bound + "' is not ISO YYYY-MM-DD");
        }
        (bound == &dates.expected_from ? from : to) = date;
    }
    // Compared only if both bounds are given. Equal bounds pass, so a range may be a single day.
    if (from && to && *from > *to) return refuse(Kind::invalid_convention, "expected date range starts after it ends");
    return {};
}

Check check_conventions(const records::ImportConventions& conventions) {
    // The separators are settled first, because the token check takes them as part of an amount's
    // syntax.
    if (auto ok = check_separators(conventions.decimal); !ok) return ok;
    if (auto ok = check_currency_tokens(conventions); !ok) return ok;
    return check_expected_date_range(conventions.dates);
}

std::string outside_the_sheet(std::uint64_t column, std::uint64_t column_count) {
    // Begins with a space because callers put a name in front: column index 7 in a sheet of 7
    // columns gives "Amount column 8 is outside the 7-column sheet".
    return " column " + one_based(column) + " is outside the " + decimal(column_count) + "-column sheet";
}

// Every mapped column, in field order, lies within the sheet.
Check check_columns_within_sheet(std::span<const MappedColumn> columns, std::uint64_t column_count) {
    for (const MappedColumn& mc : columns) {
        // Columns count from 0, so one equal to the count is already outside: in a sheet of 7 the
        // last valid index is 6. A sheet of no columns refuses whatever is mapped.
        if (mc.column >= column_count) {
            return refuse(Kind::invalid_mapping, printed_name(mc.field) + outside_the_sheet(mc.column, column_count));
        }
    }
    return {};
}

// Two columns where the layout needs two, and indicator sets that are given and do not overlap.
Check check_amount_layout(const records::AmountMapping& amount) {
    // get_if gives null for a layout the mapping does not hold, so at most one of the two blocks
    // runs. Signed amounts have a single column and pass without a test here.
    if (const auto* layout = std::get_if<records::AmountWithIndicator>(&amount)) {
        if (layout->amount_column == layout->indicator_column) {
            return refuse(Kind::invalid_mapping, "amount and debit/credit indicator must be different columns");
        }
        // Both lists are normalised before they are compared, so the tests see the values as
        // normalise_indicator_set returns them, and a list that it leaves empty counts as not
        // supplied.
        const auto debit = normalise_indicator_set(layout->debit_indicators);
        const auto credit = normalise_indicator_set(layout->credit_indicators);
        if (debit.empty() || credit.empty()) {
            return refuse(Kind::invalid_mapping, "debit and credit indicator values must both be supplied");
        }
        // A value in both sets could not say which side its row is on.
        for (const std::string& value : debit) {
            if (credit.contains(value))
                return refuse(Kind::invalid_mapping, "debit and credit indicator values overlap");
        }
    }
    if (const auto* layout = std::get_if<records::DebitCreditAmounts>(&amount)) {
        if (layout->debit_column == layout->credit_column) {
            return refuse(Kind::invalid_mapping, "debit and credit must be different columns");
        }
    }
    return {};
}

// Where rows join and where the account comes from.
Check check_row_structure(const records::ColumnMapping& mapping, std::uint64_t column_count) {
    if (const auto* join = std::get_if<records::ContinuationRows>(&mapping.row_join)) {
        // The continuation column belongs to the row join and is not in the list mapped_columns
        // builds, so its bounds need this check of their own.
        if (join->continuation_column >= column_count) {
            return refuse(Kind::invalid_mapping,
                          "continuation" + outside_the_sheet(join->continuation_column, column_count));
        }
    }
    if (std::holds_alternative<records::AccountsFromSectionHeaders>(mapping.account_assignment) &&
        (contains_column(mapping.account_code) || contains_column(mapping.account_name))) {
        return refuse(Kind::invalid_mapping,
                      "section headers assign the account; unmap the account code and name columns");
    }
    // Two postings a row take their accounts from two columns of the row.
    if (mapping.contra_postings && (!contains_column(mapping.account_code) || !mapping.counterparty_code ||
                                    *mapping.counterparty_code == *mapping.account_code)) {
        // The condition tests both columns for presence before it compares them, so neither
        // optional is read while empty. One column for both would give the two postings the same
        // account.
        return refuse(Kind::invalid_mapping,
                      "two postings a row need an account code column and a different counterparty code column");
    }
    return {};
}

// The columns the requirements and the date policy need are mapped.
Check check_required_columns(const records::ColumnMapping& mapping, const records::ImportRequirements& requirements,
                             const records::DatePolicy& dates) {
    // One of the four is enough: a batch number alone passes. This tests the mapping, not whether
    // a row's cell holds anything.
    if (requirements.require_description_or_reference && !mapping.description && !mapping.journal_number &&
        !mapping.document_number && !mapping.batch_number) {
        return refuse(Kind::invalid_mapping, "map a description, journal, document, or batch reference");
    }
    switch (requirements.sampling_unit) {
        // A line needs no key column; each of the other units is refused unless the column that
        // identifies it is mapped.
        case records::SamplingUnitKind::line:
            break;
        case records::SamplingUnitKind::journal:
            if (!mapping.journal_number) {
                return refuse(Kind::invalid_mapping, "journal sampling requires a journal-number column");
            }
            break;
        case records::SamplingUnitKind::document:
            if (!mapping.document_number) {
                return refuse(Kind::invalid_mapping, "document sampling requires a document-number column");
            }
            break;
        case records::SamplingUnitKind::custom:
            if (!mapping.custom_group_key) {
                return refuse(Kind::invalid_mapping, "custom sampling requires a custom group-key column");
            }
            break;
    }
    if (dates.required_field) {
        // Whatever is neither transaction nor posting is taken as the document date, so a new
        // DateField value would need a branch of its own here.
        const records::ColumnMapping::Column& column =
            *dates.required_field == records::DateField::transaction ? mapping.transaction_date
            : *dates.required_field == records::DateField::posting   ? mapping.posting_date
                                                                     : mapping.document_date;
        if (!column) {
            return refuse(Kind::invalid_mapping, "the required " +
                                                     std::string(date_field_printed_name(*dates.required_field)) +
                                                     " date column is not mapped");
        }
    }
    return {};
}

Check check_mapping(const ImportInput& input, CheckedImportRequest& checked) {
    const std::uint64_t column_count = input.worksheet.column_count;
    checked.mapped_columns = mapped_columns(input.mapping);
    if (auto ok = check_columns_within_sheet(checked.mapped_columns, column_count); !ok) return ok;
    if (auto ok = check_amount_layout(input.mapping.amount); !ok) return ok;
    if (auto ok = check_row_structure(input.mapping, column_count); !ok) return ok;
    return check_required_columns(input.mapping, input.requirements, input.conventions.dates);
}

// Amount headings must be text: a number there means the amounts were mapped by position onto a
// sheet whose headings are values.
Check check_amount_headings(const records::AmountMapping& amount, const WorksheetRow& header) {
    // Only columns that hold amounts are collected; the heading of an indicator column is not
    // tested.
    std::vector<std::uint64_t> amount_columns;
    if (const auto* l = std::get_if<records::DebitCreditAmounts>(&amount)) {
        amount_columns = {l->debit_column, l->credit_column};
    } else if (const auto* s = std::get_if<records::SignedAmounts>(&amount)) {
        amount_columns = {s->amount_column};
    } else if (const auto* a = std::get_if<records::AmountWithIndicator>(&amount)) {
        amount_columns = {a->amount_column};
    }
    for (std::uint64_t column : amount_columns) {
        // A header row may have fewer cells than the sheet has columns, so the size is tested
        // before the cell is read, which also keeps the cast from losing digits. A heading beyond
        // the row's end passes, as does a cell of another kind than number.
        if (column < header.cells.size() &&
            header.cells[static_cast<std::size_t>(column)].kind == records::SourceValueKind::number) {
            return refuse(Kind::invalid_mapping,
                          "This sheet\u2019s Debit/Credit headings are not text. Save as text headings or use the "
                          "Zelvik template.");
        }
    }
    return {};
}

}  // namespace

std::expected<CheckedImportRequest, ImportError> check_import_request(const ImportInput& input) {
    CheckedImportRequest checked;
    // Must run first: the decision check needs the data row numbers and the heading check needs
    // header_index. Each later step runs only while ok holds, so the error kept is the first one,
    // and checked reaches the caller only if everything has passed.
    Check ok = find_header_row(input.worksheet, input.header_row, checked);
    if (ok) ok = check_row_decisions(input.decisions, input.header_row, checked.data_row_numbers);
    if (ok) ok = check_conventions(input.conventions);
    if (ok) ok = check_mapping(input, checked);
    // A sheet without data rows is refused only here, so a decision made on such a sheet is
    // refused earlier, as aimed at the header or at an unknown row, and errors in the conventions
    // or the mapping are also named first.
    if (ok && checked.data_row_numbers.empty()) ok = refuse(Kind::no_rows_below_header);
    if (ok) ok = check_amount_headings(input.mapping.amount, input.worksheet.rows[checked.header_index]);
    if (!ok) return std::unexpected(std::move(ok.error()));
    return checked;
}

std::expected<void, ImportError> check_decisions_on_continuation_rows(
    const records::ImportDecisionLedger& decisions, std::span<const std::uint32_t> continuation_rows) {
    for (int list = 0; list < 2; ++list) {
        const auto& entries = list == 0 ? decisions.user_exclusions : decisions.structural_inclusion_overrides;
        for (const records::RowDecision& d : entries) {
            // continuation_rows must be ascending, or the search can miss a row. With continuation
            // rows 5 and 6, a decision on row 6 is refused and one on row 4 passes.
            if (std::binary_search(continuation_rows.begin(), continuation_rows.end(), d.row_number)) {
                return refuse(Kind::invalid_decision,
                              std::string(decision_label(list == 1)) + " targets row " + decimal(d.row_number) +
                                  ", which is a continuation of the transaction above it; decide on the "
                                  "transaction row instead");
            }
        }
    }
    return {};
}

std::expected<void, ImportError> check_structural_overrides(const records::ImportDecisionLedger& decisions,
                                                            std::span<const records::ImportedRow> rows) {
    // Copied and sorted so that the lowest offending row is reported, whatever the order of the
    // ledger. Without overrides the loop does not run and the check passes.
    std::vector<std::uint32_t> targets;
    for (const records::RowDecision& d : decisions.structural_inclusion_overrides) targets.push_back(d.row_number);
    std::sort(targets.begin(), targets.end());
    for (std::uint32_t target : targets) {
        // The rows must be ascending by original row number. lower_bound gives the first row
        // numbered at or above the target, so the number is compared again next: with rows 4 and
        // 6, target 5 lands on row 6 and is refused.
        const auto it = std::lower_bound(
            rows.begin(), rows.end(), target,
            [](const records::ImportedRow& r, std::uint32_t n) { return r.identity.original_row_number < n; });
        // The test against the end comes first, so nothing is read past the last row. One
        // structural issue is enough, whatever other issues the row has.
        const bool structural = it != rows.end() && it->identity.original_row_number == target &&
                                std::any_of(it->issues.begin(), it->issues.end(), [](const records::ImportIssue& i) {
                                    return i.severity == records::IssueSeverity::structural;
                                });
        if (!structural) {
            return refuse(Kind::invalid_decision, "structural inclusion override for row " + decimal(target) +
                                                      " does not target a proposed structural exclusion");
        }
    }
    return {};
}

}  // namespace quarrow::import
