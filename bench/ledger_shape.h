#pragma once
// The ledger shape the population and risk benchmarks share, made in memory so that only the
// work under test is timed: rows like bench/make_ledger.py's ledger (a date, an account code and
// name out of fifteen, a two-word description, an invoice reference, a journal of about four
// lines, a debit or a credit with two decimals, mostly distinct), each with a 64-hex row identity.
// A benchmark adds its own fields and findings to each row from the same random stream.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

#include "import/import_run.h"
#include "platform/hashing.h"
#include "records/import_records.h"

namespace quarrow::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline std::string two_places(std::uint64_t cents) {
    std::string text = std::to_string(cents / 100) + ".";
    const std::uint64_t rest = cents % 100;
    if (rest < 10) text += '0';
    return text + std::to_string(rest);
}

class LedgerShape {
public:
    std::size_t pick(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }

    // An import with no rows yet, reading the given fields.
    static records::ImportResult empty_import(std::string_view file_name,
                                              std::initializer_list<records::MappedFieldKind> mapped,
                                              std::size_t rows) {
        records::ImportResult import;
        import.import_version = std::string(import::IMPORT_PREFLIGHT_VERSION);
        import.file_name = std::string(file_name);
        import.workbook_fingerprint = platform::sha256_hex(file_name);
        import.sheet_name = "General Ledger";
        import.header_row = 5;
        import.mapping_fingerprint = platform::sha256_hex("mapping");
        for (auto kind : mapped) import.mapped_fields.insert(records::mapped_field(kind));
        import.rows.reserve(rows);
        return import;
    }

    // Row i (0-based) of the ledger: its identity and the shared fields.
    records::ImportedRow row(const records::ImportResult& import, std::size_t i) {
        static const char* const accounts[][2] = {{"1000", "Bank"},
                                                  {"1100", "Debtors control"},
                                                  {"2000", "Creditors control"},
                                                  {"3000", "Share capital"},
                                                  {"4000", "Sales"},
                                                  {"4100", "Other income"},
                                                  {"5000", "Cost of sales"},
                                                  {"6100", "Salaries and wages"},
                                                  {"6200", "Rent"},
                                                  {"6300", "Electricity and water"},
                                                  {"6400", "Telephone"},
                                                  {"6500", "Repairs"},
                                                  {"6600", "Travel"},
                                                  {"6700", "Bank charges"},
                                                  {"7000", "Interest paid"}};
        static const char* const words[] = {"invoice",  "payment",  "receipt",  "journal", "accrual",
                                            "reversal", "supplier", "customer", "monthly", "rent",
                                            "salary",   "transfer", "stock",    "freight"};
        static const int month_days[] = {31, 30, 31, 30, 31, 31, 30, 31, 30, 31, 31, 28};  // March to February

        const auto number = static_cast<std::uint32_t>(6 + i);
        records::ImportedRow row;
        row.identity.workbook_fingerprint = import.workbook_fingerprint;
        row.identity.sheet_name = import.sheet_name;
        row.identity.original_row_number = number;
        row.identity.normalized_row_id = platform::sha256_hex("row " + std::to_string(number));

        auto& n = row.normalized;
        const std::size_t month = pick(12);
        const int day = 1 + static_cast<int>(pick(static_cast<std::size_t>(month_days[month])));
        const int year = month < 10 ? 2024 : 2025;
        const int month_number = static_cast<int>((month + 2) % 12) + 1;
        char date[32];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month_number, day);
        n.dates[records::DateField::transaction] = date;
        const auto& account = accounts[pick(std::size(accounts))];
        n.account_code = account[0];
        n.account_name = account[1];
        n.description = std::string(words[pick(std::size(words))]) + " " + words[pick(std::size(words))];
        n.document_number = "INV-" + std::to_string(100000 + pick(400000));
        n.journal_number = "JNL-" + std::to_string(i / 4);
        const std::string amount = two_places(1 + pick(2000000));
        if (pick(2) == 0)
            n.amount = records::NormalizedAmount{records::SignConvention::debit_positive, amount, amount, amount, "0"};
        else
            n.amount =
                records::NormalizedAmount{records::SignConvention::debit_positive, "-" + amount, amount, "0", amount};
        return row;
    }

private:
    std::mt19937_64 rng_{20240229};
};

}  // namespace quarrow::bench
