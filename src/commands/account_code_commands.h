#pragma once
// Reading a section's general-ledger account codes from a sheet of one code per row: the first
// sheet of a workbook the user picks. Nothing is stored; the page adds the codes to its form.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_body_declarations.h"
#include "commands/command_error.h"
#include "import/workbook.h"
#include "records/record_forms.h"

namespace quarrow::commands {

struct CommandServices;
struct InvokeRequest;

struct AccountCodeList {
    std::string path;  // the resolved path as text
    std::string sheet_name;
    std::vector<std::string> account_codes;   // trimmed, first spelling of each ASCII upper-case key
    std::vector<std::uint32_t> skipped_rows;  // rows whose first non-blank cell is number-like

    bool operator==(const AccountCodeList&) const = default;
    static constexpr std::string_view json_name = "AccountCodeList";
    template <class = void>
    static auto json_fields() {
        using R = AccountCodeList;
        return records::fields(records::field<&R::path>("path"), records::field<&R::sheet_name>("sheetName"),
                               records::field<&R::account_codes>("accountCodes"),
                               records::field<&R::skipped_rows>("skippedRows"));
    }
    QUARROW_RECORD_COMPACT_WRITER(AccountCodeList)
};

// Digits, spaces, commas and full stops only: an amount or a row number, not a code.
bool is_number_like(std::string_view text) noexcept;

// The codes of a loaded sheet (path and sheet name left to the caller), or the error when no row
// gives one.
std::expected<AccountCodeList, CommandError> account_codes_of(const import::LoadedWorksheet& sheet);

// The worker: scan for the first sheet, load it, read its codes.
std::expected<AccountCodeList, CommandError> read_account_codes(const std::filesystem::path& resolved);

}  // namespace quarrow::commands
