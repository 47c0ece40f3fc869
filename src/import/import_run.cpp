#include "import/import_run.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <map>
#include <numeric>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>

#include "import/amount_text.h"
#include "import/import_fingerprints.h"
#include "import/labels.h"
#include "import/row_issues.h"
#include "platform/json/json_write.h"
#include "platform/sha256.h"
#include "platform/unicode.h"
#include "platform/work_in_stretches.h"
#include "records/record_forms_machinery.h"

namespace quarrow::import {

using records::ImportedRow;
using records::RowClassification;
using records::RowDecision;
using Kind = records::SourceValueKind;
using records::MappedFieldKind;

namespace {

bool is_blank_cell(const WorksheetCell& cell) noexcept {
    return cell.kind == Kind::empty || platform::is_blank(cell.raw());
}

// The character is ASCII and one of what a written number may hold besides its parentheses.
bool numeric_mark(char32_t c) noexcept {
    return c == U' ' || c == U'+' || c == U',' || c == U'-' || c == U'.' || (c >= U'0' && c <= U'9');
}

}  // namespace

bool cell_has_label_text(const WorksheetCell& cell) noexcept {
    if (cell.kind == Kind::empty) return false;
    std::string_view text = platform::trim_white_space(cell.raw());
    if (text.empty()) return false;
    // Strip white space and parentheses from both ends, in any mixture.
    for (;;) {
        const std::size_t before = text.size();
        while (!text.empty() && (text.front() == '(' || text.front() == ')')) text.remove_prefix(1);
        while (!text.empty() && (text.back() == '(' || text.back() == ')')) text.remove_suffix(1);
        text = platform::trim_white_space(text);
        if (text.size() == before) break;
    }
    if (text.empty()) return true;
    for (std::size_t pos = 0; pos < text.size();) {
        const platform::Utf8Decoded d = platform::decode_utf8(text, pos);
        if (!d.valid || !numeric_mark(d.scalar)) return true;
        pos += d.length;
    }
    return false;
}

// ---- Groups

std::vector<SourceRowGroup> group_source_rows(std::span<const WorksheetRow> rows, const records::RowJoin& join) {
    std::vector<SourceRowGroup> groups;
    groups.reserve(rows.size());
    const auto* continuation = std::get_if<records::ContinuationRows>(&join);
    if (continuation == nullptr) {
        for (const WorksheetRow& row : rows) groups.push_back(SourceRowGroup{&row, std::nullopt, {}});
        return groups;
    }
    const std::uint64_t c = continuation->continuation_column;

    // The joined text of the last group is built up here and given to its cell once the group is
    // complete, so a transaction with many continuation rows costs the length of its text, not
    // its square.
    std::optional<std::string> joined;
    auto close_last = [&] {
        if (!joined || groups.empty()) return;
        SourceRowGroup& last = groups.back();
        WorksheetRow copy = *last.source;
        const auto column = static_cast<std::size_t>(c);
        if (column >= copy.cells.size()) copy.cells.resize(column + 1);  // a shorter row reads as empty there
        WorksheetCell& cell = copy.cells[column];
        cell.kind = Kind::text;
        cell.set_iso_date({});
        cell.set_formula({});
        copy.set_own_raw(column, std::move(*joined));
        last.joined = std::move(copy);
        joined.reset();
    };

    for (const WorksheetRow& row : rows) {
        bool is_continuation = !groups.empty() && c < row.cells.size();
        std::string_view text;
        if (is_continuation) {
            const WorksheetCell& cell = row.cells[static_cast<std::size_t>(c)];
            text = cell.kind == Kind::empty ? std::string_view{} : platform::trim_white_space(cell.raw());
            is_continuation = !text.empty();
        }
        for (std::size_t i = 0; is_continuation && i < row.cells.size(); ++i) {
            if (i != c && !is_blank_cell(row.cells[i])) is_continuation = false;
        }
        if (!is_continuation) {
            close_last();
            groups.push_back(SourceRowGroup{&row, std::nullopt, {}});
            continue;
        }
        SourceRowGroup& last = groups.back();
        if (!joined) {
            const WorksheetCell* own =
                c < last.source->cells.size() ? &last.source->cells[static_cast<std::size_t>(c)] : nullptr;
            joined.emplace();
            if (own != nullptr && !is_blank_cell(*own)) joined->assign(platform::trim_white_space(own->raw()));
        }
        if (!joined->empty()) joined->push_back(' ');
        joined->append(text);
        last.continuation_rows.push_back(row.original_row_number);
    }
    close_last();
    return groups;
}

// ---- Account sections

namespace {

// The first row beneath with any text leaves the heading column blank.
bool leaves_heading_column_blank(std::span<const SourceRowGroup> below, std::uint64_t heading_column) {
    const auto at = static_cast<std::size_t>(heading_column);
    for (const SourceRowGroup& group : below) {
        const WorksheetRow& row = group.cells();
        if (std::all_of(row.cells.begin(), row.cells.end(), [](const WorksheetCell& c) { return is_blank_cell(c); }))
            continue;
        return at >= row.cells.size() || is_blank_cell(row.cells[at]);
    }
    return false;
}

}  // namespace

namespace {

// An account's code alone in its cell: digits, with the dots, hyphens or slashes some charts put
// between their parts, and no two decimals at its end as an amount has.
bool account_code_cell(const WorksheetCell& cell) {
    const std::string_view text = platform::trim_white_space(cell.raw());
    if (text.empty() || !std::all_of(text.begin(), text.end(),
                                     [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '/'; }))
        return false;
    if (text.front() < '0' || text.front() > '9') return false;
    const std::size_t n = text.size();
    return !(n >= 3 && (text[n - 3] == '.' || text[n - 3] == ',') && text.find('.') == n - 3);
}

// A heading printed as the account's code in the heading column and its name in the next cell
// ("1060 | Bank Account: Chequing | 138,190.00 | Dr"): beside them at most its balance and that
// balance's side.
std::optional<AccountSection> code_and_name_heading(const WorksheetRow& row, std::size_t at) {
    if (at + 1 >= row.cells.size() || !account_code_cell(row.cells[at]) || !cell_has_label_text(row.cells[at + 1]))
        return std::nullopt;
    std::size_t figures = 0;
    for (std::size_t i = at + 2; i < row.cells.size(); ++i) {
        const WorksheetCell& cell = row.cells[i];
        if (is_blank_cell(cell)) continue;
        const std::string_view text = platform::trim_white_space(cell.raw());
        if (cell_has_label_text(cell)) {
            if (!is_credit_debit_mark(text)) return std::nullopt;
        } else if (++figures > 1) {
            return std::nullopt;
        }
    }
    for (std::size_t i = 0; i < at; ++i) {
        if (!is_blank_cell(row.cells[i])) return std::nullopt;
    }
    std::optional<AccountSection> section =
        section_of_heading(std::string(platform::trim_white_space(row.cells[at].raw())) + " " +
                           std::string(platform::trim_white_space(row.cells[at + 1].raw())));
    if (section && section->code_synthesised) return std::nullopt;
    return section;
}

}  // namespace

std::optional<AccountSection> section_heading(const WorksheetRow& row, std::uint64_t heading_column, bool* opens) {
    const auto at = static_cast<std::size_t>(heading_column);
    if (at < row.cells.size() && !cell_has_label_text(row.cells[at])) {
        std::optional<AccountSection> section = code_and_name_heading(row, at);
        if (section) section->header_row_number = row.original_row_number;
        return section;
    }
    if (at >= row.cells.size() || !cell_has_label_text(row.cells[at])) return std::nullopt;
    bool balance_label = false;
    bool side_mark = false;
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
        if (i == at || !cell_has_label_text(row.cells[i])) continue;
        const std::string_view text = platform::trim_white_space(row.cells[i].raw());
        // The opening balance's side, printed beside it ("Opening balance | 12,500.00 | Dr").
        if (!side_mark && is_credit_debit_mark(text)) {
            side_mark = true;
            continue;
        }
        if (balance_label || read_total_or_balance_label(text) != LabelReading::whole) return std::nullopt;
        balance_label = true;
    }
    if (side_mark && !balance_label) return std::nullopt;
    std::optional<AccountSection> section = section_of_heading(platform::trim_white_space(row.cells[at].raw()));
    if (!section) return section;
    if (balance_label && (section->code_synthesised || !is_opening_balance_label(row, at))) return std::nullopt;
    section->header_row_number = row.original_row_number;
    if (opens != nullptr) *opens = balance_label;
    return section;
}

namespace {

// A row whose only non-blank cell, in the heading column, is a date.
bool is_date_heading_row(const WorksheetRow& row, std::uint64_t heading_column) {
    const auto at = static_cast<std::size_t>(heading_column);
    if (at >= row.cells.size() || is_blank_cell(row.cells[at])) return false;
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
        if (i != at && !is_blank_cell(row.cells[i])) return false;
    }
    return is_date_heading(row.cells[at].raw());
}

// "Total Drive AM" beneath the heading "Drive AM": the line that closes that heading's lines.
bool closes_heading(std::string_view text, std::string_view heading) {
    text = platform::trim_white_space(text);
    if (text.size() <= 6 || !platform::equals_ignore_ascii_case(text.substr(0, 6), "total ")) return false;
    return platform::trim_white_space(text.substr(6)) == heading;
}

// Which heading each heading stands under: a heading that follows another with no line between
// them is a sub-heading of it, and a "Total <heading>" line closes that heading and its
// sub-headings. A sub-account known only by a name that another parent's sub-account shares
// ("Drive AM" under "3900 Grant Income" and under "Grant Expenses") takes its parent's code and
// name before its own, so that the two stay apart; every other section keeps its code.
void tell_sub_accounts_apart(std::span<const SourceRowGroup> groups, std::uint64_t heading_column,
                             SectionAssignment& out) {
    if (out.sections.empty()) return;
    const auto at = static_cast<std::size_t>(heading_column);
    std::vector<std::optional<std::size_t>> parent(out.sections.size());
    std::vector<std::string_view> heading(out.sections.size());  // each heading's text
    std::vector<std::size_t> open;                               // the open headings, outermost first
    bool lines_beneath = false;                                  // a line came after the innermost open heading
    std::size_t next = 0;                                        // the next section, in sheet order
    for (const SourceRowGroup& group : groups) {
        const WorksheetRow& row = group.cells();
        if (next < out.sections.size() && out.sections[next].header_row_number == group.row_number()) {
            if (!open.empty() && lines_beneath) open.pop_back();  // a sibling of the innermost
            if (!open.empty()) parent[next] = open.back();
            if (at < row.cells.size()) heading[next] = platform::trim_white_space(row.cells[at].raw());
            open.push_back(next++);
            lines_beneath = false;
            continue;
        }
        if (out.header_rows.contains(group.row_number()) || at >= row.cells.size()) continue;
        const std::string_view text = row.cells[at].raw();
        const auto closed = std::find_if(open.begin(), open.end(), [&](std::size_t s) {
            return !heading[s].empty() && closes_heading(text, heading[s]);
        });
        if (closed != open.end()) {
            open.erase(closed, open.end());
            out.total_rows.insert(group.row_number());
            lines_beneath = true;
            continue;
        }
        lines_beneath = true;
    }
    // Synthesised codes that more than one parent's sub-accounts share.
    std::map<std::string, std::set<std::size_t>, std::less<>> parents_of;
    for (std::size_t i = 0; i < out.sections.size(); ++i) {
        if (out.sections[i].code_synthesised && parent[i]) parents_of[out.sections[i].code].insert(*parent[i]);
    }
    for (std::size_t i = 0; i < out.sections.size(); ++i) {
        AccountSection& section = out.sections[i];
        if (!section.code_synthesised || !parent[i] || parents_of[section.code].size() < 2) continue;
        const AccountSection& above = out.sections[*parent[i]];
        section.code = above.code + ":" + section.code;
        section.name = above.name + ":" + section.name;
    }
}

}  // namespace

SectionAssignment assign_account_sections(std::span<const SourceRowGroup> groups, std::uint64_t heading_column) {
    SectionAssignment out;
    out.row_sections.reserve(groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const SourceRowGroup& group = groups[g];
        bool opens = false;
        // A code in the heading column heads rows only where the rows beneath leave that column
        // blank: judged first, as on most ledgers every posting fills that cell.
        const auto& cells = group.cells().cells;
        const auto at = static_cast<std::size_t>(heading_column);
        const bool coded = at < cells.size() && !cell_has_label_text(cells[at]);
        std::optional<AccountSection> section;
        if (!coded || leaves_heading_column_blank(groups.subspan(g + 1), heading_column))
            section = section_heading(group.cells(), heading_column, &opens);
        if (section) {
            out.header_rows.insert(section->header_row_number);
            if (opens) out.opening_headings.insert(section->header_row_number);
            out.sections.push_back(std::move(*section));
            continue;
        }
        if (is_date_heading_row(group.cells(), heading_column)) {
            // A day's heading is structure, and the account above it runs on beneath it.
            out.header_rows.insert(group.row_number());
            continue;
        }
        SectionAssignment::RowSection placed;
        placed.seen = !out.sections.empty();
        placed.section = out.sections.empty() ? 0 : out.sections.size() - 1;
        out.row_sections.emplace(group.row_number(), placed);
    }
    tell_sub_accounts_apart(groups, heading_column, out);
    return out;
}

std::set<std::uint32_t> lone_heading_rows(std::span<const SourceRowGroup> groups, std::uint64_t heading_column,
                                          std::span<const MappedColumn> mapped_columns) {
    std::set<std::uint32_t> rows;
    const auto at = static_cast<std::size_t>(heading_column);
    for (const SourceRowGroup& group : groups) {
        const WorksheetRow& row = group.cells();
        if (at >= row.cells.size() || !cell_has_label_text(row.cells[at])) continue;
        // A line that fills any field beside the heading's own cell is a posting, however it reads;
        // the balance a heading may carry beside it is no posting's field.
        const bool fills_a_field =
            std::any_of(mapped_columns.begin(), mapped_columns.end(), [&](const MappedColumn& mc) {
                return mc.column != heading_column && mc.field.kind != records::MappedFieldKind::running_balance &&
                       mc.column < row.cells.size() && !is_blank_cell(row.cells[static_cast<std::size_t>(mc.column)]);
            });
        if (fills_a_field) continue;
        // Only a heading that names its account by a code is sure to be one: a lone title or note
        // line is left to say what it lacks.
        const std::optional<AccountSection> section = section_heading(row, heading_column);
        if (section && !section->code_synthesised) rows.insert(group.row_number());
    }
    return rows;
}

// A report that prints its column headings again under every account's heading puts the first
// account's heading above the first column headings, where it reads as the sheet's title: where
// headings of the same form name the later accounts, it heads the rows before the first of them.
namespace {

void head_first_rows_by_title(SectionAssignment& sections, std::span<const WorksheetRow> above_header,
                              std::uint64_t heading_column) {
    if (sections.sections.empty()) return;
    const auto title = std::find_if(above_header.rbegin(), above_header.rend(), [](const WorksheetRow& row) {
        return std::any_of(row.cells.begin(), row.cells.end(),
                           [](const WorksheetCell& c) { return !is_blank_cell(c); });
    });
    if (title == above_header.rend()) return;
    std::optional<AccountSection> section = section_heading(*title, heading_column);
    if (!section || section->code_synthesised) return;
    const bool unplaced = std::any_of(sections.row_sections.begin(), sections.row_sections.end(),
                                      [](const auto& placed) { return !placed.second.seen; });
    if (!unplaced) return;
    sections.sections.insert(sections.sections.begin(), std::move(*section));
    for (auto& [row, placed] : sections.row_sections) {
        placed.section = placed.seen ? placed.section + 1 : 0;
        placed.seen = true;
    }
}

}  // namespace

// ---- Decisions

std::vector<RowDecision> sorted_by_row(std::vector<RowDecision> decisions) {
    std::vector<std::size_t> order(decisions.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (decisions[a].row_number != decisions[b].row_number)
            return decisions[a].row_number < decisions[b].row_number;
        return a < b;
    });
    std::vector<RowDecision> out;
    out.reserve(decisions.size());
    for (std::size_t i : order) out.push_back(std::move(decisions[i]));
    return out;
}

DecisionMap index_decisions_by_row(std::span<const RowDecision> decisions) {
    DecisionMap out;
    for (const RowDecision& d : sorted_by_row({decisions.begin(), decisions.end()}))
        out.insert_or_assign(d.row_number, d);
    return out;
}

// ---- Duplicates

namespace {

bool takes_part_in_duplicate_rows(const ImportedRow& row) noexcept {
    return row.normalized.amount.has_value() &&
           (row.classification == RowClassification::ready || row.classification == RowClassification::review ||
            row.classification == RowClassification::blocked);
}

// The rows that share their normalised values. A row's key is the SHA-256 digest of its compact
// normalised text; the digests are made on the workers, then a hash table of row positions
// (open addressing, 4 bytes a slot) finds each digest's first row.
void mark_duplicate_rows(std::span<const ImportedRow> rows, unsigned threads, std::vector<std::uint8_t>& duplicate) {
    std::vector<platform::Sha256Digest> digests(rows.size());
    platform::run_in_stretches(rows.size(), threads, [&](std::size_t begin, std::size_t end) {
        platform::Sha256 hash;
        std::string text;
        for (std::size_t i = begin; i < end; ++i) {
            if (!takes_part_in_duplicate_rows(rows[i])) continue;
            text.clear();
            {
                platform::JsonWriter w(text);
                records::DefaultCodec<records::NormalizedFields>::write(w, rows[i].normalized);
            }
            hash.update(text);
            digests[i] = hash.finish();
        }
    });
    const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, rows.size() * 2));
    const std::size_t mask = capacity - 1;
    std::vector<std::uint32_t> slots(capacity, 0);  // row position + 1; 0 is free
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!takes_part_in_duplicate_rows(rows[i])) continue;
        std::uint64_t spread;
        std::memcpy(&spread, digests[i].data(), sizeof spread);
        for (std::size_t slot = spread & mask;; slot = (slot + 1) & mask) {
            if (slots[slot] == 0) {
                slots[slot] = static_cast<std::uint32_t>(i + 1);
                break;
            }
            const std::size_t first = slots[slot] - 1;
            if (digests[first] == digests[i]) {
                duplicate[first] = 1;
                duplicate[i] = 1;
                break;
            }
        }
    }
}

// The rows that share a document key (trimmed, ASCII letters lower-cased). The keys are copied,
// lowered, into one block of text, and sorted by a hash of the key, then by the key itself, so
// that equal keys stand together: nearly every comparison is of two integers, and no choice of
// keys makes it slower than n log n.
void mark_shared_references(std::span<const ImportedRow> rows, std::vector<std::uint8_t>& shared) {
    struct Keyed {
        std::uint64_t hash;
        std::size_t offset;
        std::uint32_t size;
        std::uint32_t row;
    };
    std::string text;
    std::vector<Keyed> keyed;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& number = rows[i].normalized.document_number;
        if (!number) continue;
        const std::string_view key = platform::trim_white_space(*number);
        const std::size_t offset = text.size();
        for (char c : key) text.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c);
        const std::string_view lowered(text.data() + offset, key.size());
        keyed.push_back(Keyed{std::hash<std::string_view>{}(lowered), offset, static_cast<std::uint32_t>(key.size()),
                              static_cast<std::uint32_t>(i)});
    }
    const auto key_of = [&](const Keyed& k) { return std::string_view(text.data() + k.offset, k.size); };
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.hash != b.hash) return a.hash < b.hash;
        if (const int c = key_of(a).compare(key_of(b)); c != 0) return c < 0;
        return a.row < b.row;
    });
    for (std::size_t begin = 0; begin < keyed.size();) {
        std::size_t end = begin + 1;
        while (end < keyed.size() && keyed[end].hash == keyed[begin].hash &&
               key_of(keyed[end]) == key_of(keyed[begin])) {
            ++end;
        }
        // The two postings of one row (its account's and its contra account's) share its reference
        // and are one document, not two.
        const records::SourceIdentity& first = rows[keyed[begin].row].identity;
        const bool several_rows = std::any_of(keyed.begin() + begin + 1, keyed.begin() + end, [&](const Keyed& k) {
            const records::SourceIdentity& other = rows[k.row].identity;
            return other.original_row_number != first.original_row_number || other.sheet_name != first.sheet_name ||
                   other.normalized_row_id == first.normalized_row_id;
        });
        if (several_rows) {
            for (std::size_t k = begin; k < end; ++k) shared[keyed[k].row] = 1;
        }
        begin = end;
    }
}

std::string document_key(std::string_view document_number) {
    return platform::to_lower_ascii(platform::trim_white_space(document_number));
}

}  // namespace

void flag_duplicate_rows(std::span<ImportedRow> rows, unsigned threads) {
    std::vector<std::uint8_t> duplicate(rows.size(), 0);
    std::vector<std::uint8_t> shared_reference(rows.size(), 0);
    mark_duplicate_rows(rows, threads, duplicate);
    mark_shared_references(rows, shared_reference);
    // Each row takes at most one issue of each kind, so the order in which the keys are visited
    // does not matter: the row's own issues, then duplicate_row, then the document reference.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (duplicate[i]) rows[i].issues.push_back(row_issue::duplicate_row());
        if (shared_reference[i]) {
            rows[i].issues.push_back(
                row_issue::duplicate_document_reference(document_key(*rows[i].normalized.document_number)));
        }
    }
}

// ---- Counts

records::ImportSummary count_rows_by_classification(std::span<const ImportedRow> rows) noexcept {
    records::ImportSummary s;
    s.source_rows = rows.size();
    for (const ImportedRow& row : rows) {
        switch (row.classification) {
            case RowClassification::ready:
                ++s.ready;
                break;
            case RowClassification::review:
                ++s.review;
                break;
            case RowClassification::blocked:
                ++s.blocked;
                break;
            case RowClassification::structural_excluded:
                ++s.structural_excluded;
                break;
            case RowClassification::user_excluded:
                ++s.user_excluded;
                break;
        }
    }
    return s;
}

std::map<std::string, std::uint64_t> date_distribution_by_month(std::span<const ImportedRow> rows,
                                                                std::optional<records::DateField> required_field) {
    // Counted under views of the rows' own texts, then copied into the ordered result once per month.
    std::unordered_map<std::string_view, std::uint64_t> counts;
    for (const ImportedRow& row : rows) {
        const std::map<records::DateField, std::string>& dates = row.normalized.dates;
        const std::string* date = nullptr;
        if (required_field) {
            if (const auto it = dates.find(*required_field); it != dates.end()) date = &it->second;
        }
        // The map's order is transaction, posting, document: its first entry is the first present.
        if (date == nullptr && !dates.empty()) date = &dates.begin()->second;
        if (date == nullptr) continue;
        const std::string_view month = platform::utf8_prefix(*date, 7);
        if (platform::count_scalars(month) < 7) continue;
        ++counts[month];
    }
    std::map<std::string, std::uint64_t> out;
    for (const auto& [month, n] : counts) out.emplace(std::string(month), n);
    return out;
}

// ---- The run

namespace {

// What the run knows of the sheet before any row is read: its names and the header as found.
records::ImportResult result_for_sheet(const LoadedWorksheet& sheet, std::uint32_t header_row,
                                       const WorksheetRow& header) {
    records::ImportResult result;
    result.import_version = std::string(IMPORT_PREFLIGHT_VERSION);
    result.file_name = sheet.file_name;
    result.workbook_fingerprint = sheet.file_fingerprint;
    result.sheet_name = sheet.sheet_name;
    result.header_row = header_row;
    result.header_values.reserve(header.cells.size());
    for (const WorksheetCell& cell : header.cells) {
        records::SourceValueSnapshot snapshot;
        snapshot.kind = cell.kind;
        snapshot.raw.assign(cell.raw());
        if (const auto formula = cell.formula()) snapshot.formula.emplace(*formula);
        result.header_values.push_back(std::move(snapshot));
    }
    return result;
}

// The rows numbered above the header, in sheet order.
std::span<const WorksheetRow> rows_beneath(const LoadedWorksheet& sheet, std::uint32_t header_row) {
    std::size_t first = 0;
    while (first < sheet.rows.size() && sheet.rows[first].original_row_number <= header_row) ++first;
    return std::span<const WorksheetRow>(sheet.rows).subspan(first);
}

// Every group's continuation rows, ascending.
std::vector<std::uint32_t> continuation_rows_of(std::span<const SourceRowGroup> groups) {
    std::vector<std::uint32_t> rows;
    for (const SourceRowGroup& group : groups) {
        rows.insert(rows.end(), group.continuation_rows.begin(), group.continuation_rows.end());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The passes over the rows once every row is read: duplicates across rows, each row classified
// again with what they added, and the counts.
// ---- Balance lines the sheet's own totals count

bool has_issue(const ImportedRow& row, records::ImportIssueCode code) {
    return std::any_of(row.issues.begin(), row.issues.end(),
                       [code](const records::ImportIssue& i) { return i.code == code; });
}

bool set_aside(const ImportedRow& row) {
    return std::any_of(row.issues.begin(), row.issues.end(),
                       [](const records::ImportIssue& i) { return i.severity == records::IssueSeverity::structural; });
}

// An amount cell as the row snapshot holds it, read as the row reader reads it; zero when blank.
std::optional<platform::Decimal> snapshot_amount(const ImportedRow& row, MappedFieldKind field,
                                                 const records::DecimalConvention& dc, const CurrencyTokens& tokens) {
    const auto found = row.original_mapped_values.find(records::mapped_field(field));
    if (found == row.original_mapped_values.end()) return platform::Decimal{};
    const std::string_view raw = platform::trim_white_space(found->second.raw);
    if (raw.empty()) return platform::Decimal{};
    if (found->second.kind == records::SourceValueKind::number) {
        auto value = platform::Decimal::parse(raw);
        return value ? std::optional<platform::Decimal>(*value) : std::nullopt;
    }
    if (found->second.kind != records::SourceValueKind::text) return std::nullopt;
    auto value = parse_amount(raw, dc.decimal_separator, dc.thousands_separator, tokens);
    return value ? std::optional<platform::Decimal>(*value) : std::nullopt;
}

// How far a row moves its account, debits up; none when an amount does not read.
std::optional<platform::Decimal> row_movement(const ImportedRow& row, const records::ColumnMapping& mapping,
                                              const records::DecimalConvention& dc, const CurrencyTokens& tokens) {
    if (std::holds_alternative<records::DebitCreditAmounts>(mapping.amount)) {
        const auto debit = snapshot_amount(row, MappedFieldKind::debit_amount, dc, tokens);
        const auto credit = snapshot_amount(row, MappedFieldKind::credit_amount, dc, tokens);
        if (!debit || !credit) return std::nullopt;
        auto net = debit->subtract(*credit);
        return net ? std::optional<platform::Decimal>(*net) : std::nullopt;
    }
    if (const auto* layout = std::get_if<records::SignedAmounts>(&mapping.amount)) {
        const auto value = snapshot_amount(row, MappedFieldKind::signed_amount, dc, tokens);
        if (!value) return std::nullopt;
        const bool debit_positive = (layout->positive_is == records::SignConvention::debit_positive) !=
                                    signed_otherwise(*layout, row.normalized);
        return debit_positive ? *value : value->negated();
    }
    return std::nullopt;
}

}  // namespace

// ---- Balance lines the sheet's own totals count

CountedBalanceLines::CountedBalanceLines(const records::ColumnMapping& mapping,
                                         const records::ImportConventions& conventions)
    : mapping_(mapping), conventions_(conventions), tokens_(conventions.accepted_currency_tokens) {
    active_ = !std::holds_alternative<records::AmountWithIndicator>(mapping.amount);
}

void CountedBalanceLines::add(std::uint64_t key, const ImportedRow& row) {
    const records::NormalizedFields& n = row.normalized;
    if (!active_ || !n.account_code || row.user_exclusion_decision) return;
    Account& account = accounts_[*n.account_code];
    // The balance the row prints is what the next line moves from, once this one is judged.
    std::optional<platform::Decimal> balance;
    if (mapping_.running_balance && n.running_balance)
        balance = snapshot_amount(row, MappedFieldKind::running_balance, conventions_.decimal, tokens_);
    judge(key, row, account, balance);
    if (balance) account.last_balance = *balance;
}

void CountedBalanceLines::judge(std::uint64_t key, const ImportedRow& row, Account& account,
                                const std::optional<platform::Decimal>& balance) {
    const records::NormalizedFields& n = row.normalized;
    const bool balance_line = has_issue(row, records::ImportIssueCode::total_or_balance_row);
    const bool numbered = n.journal_number || n.document_number || n.batch_number;
    const bool dated = !n.dates.empty();
    if (set_aside(row) && !balance_line) return;
    if (balance_line && dated && !row.normalized.amount) return;
    if (!balance_line) {
        // A posting's amount as the row read it, debits up.
        const auto debit = row.normalized.amount ? platform::Decimal::parse(row.normalized.amount->debit)
                                                 : std::expected<platform::Decimal, platform::DecimalError>{};
        const auto credit = row.normalized.amount ? platform::Decimal::parse(row.normalized.amount->credit)
                                                  : std::expected<platform::Decimal, platform::DecimalError>{};
        const auto moved = row.normalized.amount && debit && credit
                               ? debit->subtract(*credit)
                               : std::expected<platform::Decimal, platform::DecimalError>{};
        if (!row.normalized.amount || !moved) {
            account.unread = true;
            return;
        }
        account.postings = account.postings.add(*moved).value_or(account.postings);
        account.posted = true;
        return;
    }
    const auto moved = row_movement(row, mapping_, conventions_.decimal, tokens_);
    if (!moved) return;
    if (dated) {
        account.labelled = account.labelled.add(*moved).value_or(account.labelled);
        account.labelled_lines.push_back({key, numbered});
        // A balance brought forward states where the account stands; it never moves a balance
        // printed above it by its own amount. A balance carried down to nothing is no such move.
        if (balance && account.last_balance && !account.posted && !moved->is_zero() && !balance->is_zero()) {
            const auto step = balance->subtract(*account.last_balance);
            if (step && (*step == *moved || *step == moved->negated())) account.moved_lines.push_back({key, numbered});
        }
    } else if (!numbered && !moved->is_zero()) {
        account.totals.push_back(*moved);
    }
}

CountedBalanceLines::Found CountedBalanceLines::finish() const {
    Found found;
    for (const auto& [code, account] : accounts_) {
        for (const Line& line : account.moved_lines) {
            (line.numbered ? found.numbered : found.unnumbered).push_back(line.key);
            found.moved.insert(line.key);
        }
        if (account.unread || account.labelled_lines.empty() || account.totals.empty()) continue;
        const auto with = account.postings.add(account.labelled);
        if (!with) continue;
        const bool counted = std::any_of(account.totals.begin(), account.totals.end(), [&](const platform::Decimal& t) {
            return t == *with && t != account.postings;
        });
        if (!counted) continue;
        for (const Line& line : account.labelled_lines) {
            if (found.moved.contains(line.key)) continue;
            (line.numbered ? found.numbered : found.unnumbered).push_back(line.key);
        }
    }
    std::sort(found.numbered.begin(), found.numbered.end());
    std::sort(found.unnumbered.begin(), found.unnumbered.end());
    return found;
}

namespace {

// A line labelled as a balance is a balance only where the sheet agrees. A dated line with a
// number of its own ("Opening Balance", journal 1042) that the account's printed total counts is
// a posting: the postings alone fall short of that total by exactly such lines. Without a number
// of its own, such a line is a posting only on the auditor's word.
void restore_counted_balance_lines(std::vector<ImportedRow>& rows, const records::ColumnMapping& mapping,
                                   const records::ImportConventions& conventions, bool unnumbered_too) {
    // Most sheets have no dated balance line, and then no amount is read twice.
    const bool any = std::any_of(rows.begin(), rows.end(), [](const ImportedRow& row) {
        return !row.normalized.dates.empty() && has_issue(row, records::ImportIssueCode::total_or_balance_row);
    });
    if (!any) return;
    CountedBalanceLines witness(mapping, conventions);
    for (std::size_t i = 0; i < rows.size(); ++i) witness.add(i, rows[i]);
    const CountedBalanceLines::Found found = witness.finish();
    const auto restore = [&rows](std::uint64_t i) {
        std::erase_if(rows[static_cast<std::size_t>(i)].issues, [](const records::ImportIssue& issue) {
            return issue.code == records::ImportIssueCode::total_or_balance_row;
        });
    };
    for (const std::uint64_t i : found.numbered) restore(i);
    if (unnumbered_too) {
        for (const std::uint64_t i : found.unnumbered) restore(i);
    }
}

void finish_rows(records::ImportResult& result, std::optional<records::DateField> required_date, unsigned threads) {
    flag_duplicate_rows(result.rows, threads);
    for (ImportedRow& row : result.rows) {
        row.classification = classify_row(row.issues, row.user_exclusion_decision.has_value(),
                                          row.structural_inclusion_override.has_value());
    }
    result.summary = count_rows_by_classification(result.rows);
    result.date_distribution_by_month = date_distribution_by_month(result.rows, required_date);
}

// Where the sheet's accounts and headings stand: the sections under section-header assignment,
// else the lone heading rows. The run and the look ahead of it find them alike.
struct RowStructure {
    std::optional<SectionAssignment> sections;
    std::set<std::uint32_t> heading_rows;
    BalanceFigures figures;
};

// The row beneath an entry's lines that prints the entry's debits and its credits and names
// neither a date nor an account: the entry's total, set aside by its figures whatever its words.
void set_aside_entry_totals(std::span<const SourceRowGroup> groups, const records::ColumnMapping& m,
                            const records::ImportConventions& c, const RowGroups& found,
                            std::set<std::uint32_t>& set_aside) {
    const auto* dc = std::get_if<records::DebitCreditAmounts>(&m.amount);
    if (found.kind != RowGroups::Kind::entry || !found.carried || dc == nullptr) return;
    const CurrencyTokens tokens(c.accepted_currency_tokens);
    const auto side = [&](const WorksheetRow& row, std::uint64_t column) -> std::optional<platform::Decimal> {
        if (column >= row.cells.size() || is_blank_cell(row.cells[static_cast<std::size_t>(column)]))
            return platform::Decimal{};
        const WorksheetCell& cell = row.cells[static_cast<std::size_t>(column)];
        if (cell.kind == Kind::number) {
            const auto v = platform::Decimal::parse(cell.raw());
            return v ? std::optional<platform::Decimal>(*v) : std::nullopt;
        }
        const auto v = parse_amount(platform::trim_white_space(cell.raw()), c.decimal.decimal_separator,
                                    c.decimal.thousands_separator, tokens);
        return v ? std::optional<platform::Decimal>(*v) : std::nullopt;
    };
    const auto filled = [](const WorksheetRow& row, std::optional<std::uint64_t> column) {
        return column && *column < row.cells.size() && !is_blank_cell(row.cells[static_cast<std::size_t>(*column)]);
    };
    const auto index_of = [&](std::uint32_t row) {
        return static_cast<std::size_t>(
            std::lower_bound(groups.begin(), groups.end(), row,
                             [](const SourceRowGroup& g, std::uint32_t n) { return g.row_number() < n; }) -
            groups.begin());
    };
    for (const RowGroups::Group& g : found.groups) {
        platform::Decimal debits;
        platform::Decimal credits;
        bool read = true;
        std::vector<std::uint32_t> rows = g.lines;
        if (!g.heading) rows.push_back(g.first_row);
        for (const std::uint32_t r : rows) {
            const WorksheetRow& row = groups[index_of(r)].cells();
            const auto d = side(row, dc->debit_column);
            const auto cr = side(row, dc->credit_column);
            if (!d || !cr) {
                read = false;
                break;
            }
            const auto sum_d = debits.add(*d);
            const auto sum_c = credits.add(*cr);
            if (!sum_d || !sum_c) {
                read = false;
                break;
            }
            debits = *sum_d;
            credits = *sum_c;
        }
        if (!read || debits.is_zero()) continue;
        std::size_t i = index_of(g.lines.back()) + 1;
        while (i < groups.size() && std::all_of(
                                        groups[i].cells().cells.begin(), groups[i].cells().cells.end(),
                                        [](const WorksheetCell& cell) { return is_blank_cell(cell); }))
            ++i;
        if (i >= groups.size()) continue;
        const WorksheetRow& total = groups[i].cells();
        if (filled(total, m.transaction_date) || filled(total, m.posting_date) || filled(total, m.document_date) ||
            filled(total, m.account_code) || filled(total, m.account_name))
            continue;
        const auto d = side(total, dc->debit_column);
        const auto cr = side(total, dc->credit_column);
        if (d && cr && *d == debits && *cr == credits) set_aside.insert(groups[i].row_number());
    }
}

// A journal printed by entry gives each line its entry's date, number and memo before anything
// else reads the rows, and its entries' own heading rows stand as headings.
RowStructure row_structure(const LoadedWorksheet& sheet, std::uint32_t header_row, std::vector<SourceRowGroup>& groups,
                           const records::ColumnMapping& mapping, const records::ImportConventions& conventions,
                           std::span<const MappedColumn> columns, const ImportRunOptions& options) {
    RowStructure out;
    RowGroups entries;
    if (std::holds_alternative<records::AccountsFromColumns>(mapping.account_assignment))
        entries = carry_group_fields(groups, mapping, conventions, options.carry_group_fields);
    // Headings stand in the table's own first column, from its header down: a title alone in
    // column A above it says nothing of where the headings are.
    const auto header = std::find_if(sheet.rows.begin(), sheet.rows.end(),
                                     [&](const WorksheetRow& row) { return row.original_row_number >= header_row; });
    const auto header_index = static_cast<std::size_t>(header - sheet.rows.begin());
    const std::uint64_t heading_column =
        first_text_column(std::span<const WorksheetRow>(sheet.rows).subspan(header_index));
    if (std::holds_alternative<records::AccountsFromSectionHeaders>(mapping.account_assignment)) {
        out.sections = assign_account_sections(groups, heading_column);
        head_first_rows_by_title(*out.sections, std::span<const WorksheetRow>(sheet.rows).first(header_index),
                                 heading_column);
        out.sections->sheet_account =
            account_of_sheet(sheet_account(sheet.rows, header_index, sheet.sheet_name), options.sheet_account_source);
    } else {
        out.heading_rows = lone_heading_rows(groups, heading_column, columns);
        out.heading_rows.insert(entries.headings.begin(), entries.headings.end());
    }
    out.figures = balance_figures(groups, mapping, conventions, out.sections ? &*out.sections : nullptr,
                                  out.heading_rows, options.asked_openings_are_balances);
    set_aside_entry_totals(groups, mapping, conventions, entries, out.figures.set_aside);
    out.figures.row_groups = std::move(entries);
    return out;
}

}  // namespace

void visit_import_rows(const LoadedWorksheet& sheet, std::uint32_t header_row, const records::ColumnMapping& mapping,
                       const records::ImportConventions& conventions, const records::ImportRequirements& requirements,
                       const std::function<void(const ImportedRow&)>& visit, const ImportRunOptions& options,
                       BalanceFigures* figures) {
    const auto header = std::find_if(sheet.rows.begin(), sheet.rows.end(),
                                     [&](const WorksheetRow& row) { return row.original_row_number == header_row; });
    if (header == sheet.rows.end()) return;
    std::vector<SourceRowGroup> groups = group_source_rows(rows_beneath(sheet, header_row), mapping.row_join);
    const std::vector<MappedColumn> columns = mapped_columns(mapping);
    // Headings are found where the run finds them, so that the rows visited are the run's own.
    RowStructure structure = row_structure(sheet, header_row, groups, mapping, conventions, columns, options);
    const DecisionMap none;
    const RowNormalisationInput row_input{sheet.file_fingerprint,
                                          sheet.sheet_name,
                                          mapping,
                                          conventions,
                                          requirements,
                                          std::span<const WorksheetCell>(header->cells.data(), header->cells.size()),
                                          columns,
                                          structure.sections ? &*structure.sections : nullptr,
                                          none,
                                          none,
                                          &structure.heading_rows,
                                          &structure.figures.set_aside};
    // In stretches, so that a sheet of a million rows is never held twice.
    constexpr std::size_t stretch = 1 << 14;
    for (std::size_t begin = 0; begin < groups.size(); begin += stretch) {
        const std::span<const SourceRowGroup> part =
            std::span<const SourceRowGroup>(groups).subspan(begin, std::min(stretch, groups.size() - begin));
        for (const ImportedRow& row : normalise_import_rows(part, row_input, 0)) visit(row);
    }
    if (figures != nullptr) *figures = std::move(structure.figures);
}

std::expected<records::ImportResult, ImportError> run_import(ImportInput input, ImportRunOptions options) {
    const auto checked = check_import_request(input);
    if (!checked) return std::unexpected(checked.error());
    LoadedWorksheet& sheet = input.worksheet;
    const WorksheetRow& header = sheet.rows[checked->header_index];
    records::ImportResult result = result_for_sheet(sheet, input.header_row, header);

    std::vector<SourceRowGroup> groups =
        group_source_rows(rows_beneath(sheet, input.header_row), input.mapping.row_join);
    for (const MappedColumn& mc : checked->mapped_columns) result.mapped_fields.insert(mc.field);
    result.mapping_fingerprint =
        compute_mapping_fingerprint(input.header_row, input.mapping, input.conventions, input.requirements);
    RowStructure structure = row_structure(sheet, input.header_row, groups, input.mapping, input.conventions,
                                           checked->mapped_columns, options);
    if (auto ok = check_decisions_on_continuation_rows(input.decisions, continuation_rows_of(groups)); !ok) {
        return std::unexpected(ok.error());
    }

    // The decisions as the result keeps them (sorted by row), and indexed for the rows.
    result.decisions.user_exclusions = sorted_by_row(input.decisions.user_exclusions);
    result.decisions.structural_inclusion_overrides = sorted_by_row(input.decisions.structural_inclusion_overrides);
    const DecisionMap user_exclusions = index_decisions_by_row(result.decisions.user_exclusions);
    const DecisionMap overrides = index_decisions_by_row(result.decisions.structural_inclusion_overrides);

    // Every transaction read, then the overrides checked against what was proposed.
    const RowNormalisationInput row_input{
        sheet.file_fingerprint,  sheet.sheet_name,
        input.mapping,           input.conventions,
        input.requirements,      std::span<const WorksheetCell>(header.cells.data(), header.cells.size()),
        checked->mapped_columns, structure.sections ? &*structure.sections : nullptr,
        user_exclusions,         overrides,
        &structure.heading_rows, &structure.figures.set_aside};
    result.rows = normalise_import_rows(groups, row_input, options.threads);
    if (auto ok = check_structural_overrides(input.decisions, result.rows); !ok) return std::unexpected(ok.error());
    restore_counted_balance_lines(result.rows, input.mapping, input.conventions,
                                  options.counted_balance_lines_are_postings);

    // The sheet is no longer needed: give its memory back before the passes over the result.
    groups = {};
    structure = {};
    sheet = LoadedWorksheet{};

    finish_rows(result, input.conventions.dates.required_field, options.threads);
    // What the request said, unchanged.
    result.mapping = std::move(input.mapping);
    result.conventions = std::move(input.conventions);
    result.requirements = input.requirements;
    return result;
}

}  // namespace quarrow::import
