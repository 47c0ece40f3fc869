/*
 * Replies to the page with the account codes found in a workbook the user picks. The command asks
 * for a file, checks that its path is acceptable, then has a worker scan the workbook, load its
 * first sheet and reduce the rows to codes. Each step returns early with its own error, and a
 * single reply at the end carries the list, the error or an empty answer.
 */
#include "commands/account_code_commands.h"

#include <optional>
#include <unordered_set>
#include <utility>

#include "commands/command_reply.h"
#include "commands/command_services.h"
#include "commands/local_paths.h"
#include "import/workbook_scan.h"
#include "platform/unicode.h"

namespace quarrow::commands {
namespace {

// Changes only the bytes a to z, so multi-byte UTF-8 text stays intact and "é" and "É" remain
// different keys.
std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& ch : out) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    return out;
}

// Only the first non-blank cell of a row counts; cells further right are never looked at.
std::optional<std::string_view> first_non_blank(const import::WorksheetRow& row) {
    for (const import::WorksheetCell& cell : row.cells) {
        const std::string_view text = platform::trim_white_space(cell.raw());
        if (!text.empty()) return text;
    }
    return std::nullopt;
}

}  // namespace

// "4000" and "1,200.50" are number-like, while "4000-A" and "-5" are not. Empty text would also
// give true, but the caller passes only non-blank text.
bool is_number_like(std::string_view text) noexcept {
    for (const char ch : text) {
        if (!((ch >= '0' && ch <= '9') || ch == ' ' || ch == ',' || ch == '.')) return false;
    }
    return true;
}

// Blank rows leave no trace, while number-like rows are reported by their row number. Rows "ab1",
// "AB1" and "12.50" give the one code "ab1" and one skipped row.
std::expected<AccountCodeList, CommandError> account_codes_of(const import::LoadedWorksheet& sheet) {
    AccountCodeList list;
    std::unordered_set<std::string> keys;
    for (const import::WorksheetRow& row : sheet.rows) {
        const auto text = first_non_blank(row);
        if (!text) continue;
        if (is_number_like(*text)) {
            list.skipped_rows.push_back(row.original_row_number);
            continue;
        }
        // The upper-case form serves only as the key; the list receives the text as spelled in the
        // sheet, in sheet order.
        if (keys.insert(ascii_upper(*text)).second) list.account_codes.emplace_back(*text);
    }
    if (list.account_codes.empty()) {
        return std::unexpected(CommandError::make(
            "AUDIT_CODE_LIST_UNREADABLE",
            "No row on that sheet reads as an account code. Put one code per row in the first column."));
    }
    return list;
}

std::expected<AccountCodeList, CommandError> read_account_codes(const std::filesystem::path& resolved) {
    auto scan = import::scan_workbook(resolved.native());
    if (!scan)
        return std::unexpected(CommandError::from_formatted("AUDIT_CODE_LIST_SCAN_FAILED", scan.error().message()));
    // The scan refuses a workbook without sheets; the first is read whatever its visibility.
    const std::string sheet_name = scan->sheets.front().name;
    auto sheet = import::load_worksheet(resolved.native(), sheet_name);
    if (!sheet)
        return std::unexpected(CommandError::from_formatted("AUDIT_CODE_LIST_LOAD_FAILED", sheet.error().message()));
    auto list = account_codes_of(*sheet);
    if (!list) return std::unexpected(std::move(list.error()));
    list->path = path_display_text(resolved);
    list->sheet_name = sheet_name;
    return list;
}

void pick_and_read_account_codes_command(InvokeRequest request, CommandServices& services) {
    // An empty optional means that no file was chosen, which is kept apart from an error.
    auto outcome = [&]() -> std::expected<std::optional<AccountCodeList>, CommandError> {
        auto chosen = ask_for_file(services.dialogs, account_code_list_dialog());
        if (!chosen) return std::unexpected(std::move(chosen.error()));
        if (!*chosen) return std::nullopt;
        auto resolved = check_local_workbook_path((*chosen)->native());
        if (!resolved) return std::unexpected(std::move(resolved.error()));
        auto list = run_blocking_worker(services.runtime, worker_failures::account_code_list,
                                        [&] { return read_account_codes(*resolved); });
        if (!list) return std::unexpected(std::move(list.error()));
        return std::optional<AccountCodeList>(std::move(*list));
    }();
    answer_optional_outcome(request.reply, outcome,
                            [](const AccountCodeList& list, std::string& out) { list.write_json_compact(out); });
}

}  // namespace quarrow::commands
