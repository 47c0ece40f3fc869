#pragma once
// What a column heading means, whoever typed it: English or Afrikaans, any letter case, spacing,
// punctuation or trailing note in brackets. And the two small tests with which the layout proposal
// tells a label from an amount.

#include <cstdint>
#include <optional>
#include <string_view>

#include "records/layout_records.h"

namespace quarrow::import {

using records::HeaderRole;

// The role a heading names, or none. Allocates nothing: it runs on every cell of a sheet.
std::optional<HeaderRole> header_role(std::string_view heading) noexcept;

// What an account heading says: the account's number ("Account No.", "Kontonummer", "N° compte"),
// the bare account ("Account", "Konto", "Compte"), or anything else. Beside a number, a column
// headed as the bare account holds its name.
enum class AccountHeading : std::uint8_t { number, bare, other };
AccountHeading account_heading(std::string_view heading) noexcept;

// What a heading says of the other account of a row that names two: its contra account
// ("Contra account", "Gegenkonto"), its credit account beside the row's debit account ("Conta
// Crédito", "Dal"), or neither. A hint of which column to weigh; the sheet's figures say whether
// each row is two postings.
enum class ContraHeading : std::uint8_t { none, contra, credit_account };
ContraHeading contra_heading(std::string_view heading) noexcept;

// True when, without commas, spaces, capital R, brackets and hyphens, something remains and it is
// all ASCII digits and dots. Does not trim.
bool looks_numeric(std::string_view text) noexcept;

// True when the trimmed text is not empty and does not look numeric.
bool is_label_text(std::string_view text) noexcept;

}  // namespace quarrow::import
