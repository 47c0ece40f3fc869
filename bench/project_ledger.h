#pragma once
// The project benchmarks' ledger: a sheet held in memory (a date, an account code out of fifteen, a
// description, a debit or a credit with two decimals) put through the import run, so that the import
// passes its own check as a real one would.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "import/import_run.h"
#include "ledger_shape.h"
#include "support/worksheet_builder.h"

namespace quarrow::bench {

// Rows 2 onwards under a header on row 1; `decisions` rows, evenly spread, excluded by the user.
inline records::ImportResult make_project_import(std::size_t rows, std::size_t decisions) {
    using quarrow::testing::Empty;
    using quarrow::testing::N;
    using quarrow::testing::T;
    quarrow::testing::WorksheetBuilder sheet("General Ledger");
    sheet.row(1, {T("Date"), T("Account"), T("Description"), T("Debit"), T("Credit")});
    std::uint64_t state = 0x9e3779b97f4a7c15ull;
    for (std::size_t i = 0; i < rows; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const std::uint64_t r = state >> 17;
        const std::string amount = N(two_places(1 + r % 5000000)).raw;
        const unsigned month = 1 + static_cast<unsigned>(i * 12 / rows);
        const unsigned day = 1 + static_cast<unsigned>(r % 28);
        std::string date = "2024-" + std::string(month < 10 ? "0" : "") + std::to_string(month) + "-" +
                           std::string(day < 10 ? "0" : "") + std::to_string(day);
        const bool debit = (r >> 30) % 2 == 0;
        sheet.row(static_cast<std::uint32_t>(2 + i),
                  {T(std::move(date)), T(std::to_string(1000 + 100 * (r % 15))), T("Entry " + std::to_string(i)),
                   debit ? N(amount) : Empty(), debit ? Empty() : N(amount)});
    }
    import::ImportInput in;
    in.worksheet = sheet.build();
    in.header_row = 1;
    in.mapping.amount = records::DebitCreditAmounts{3, 4, records::SignConvention::debit_positive};
    in.mapping.transaction_date = 0;
    in.mapping.account_code = 1;
    in.mapping.description = 2;
    const std::size_t step = decisions > 0 && rows / decisions > 0 ? rows / decisions : 1;
    for (std::size_t i = 0; i < rows && in.decisions.user_exclusions.size() < decisions; i += step) {
        in.decisions.user_exclusions.push_back(
            {static_cast<std::uint32_t>(2 + i), "private expense", "ann", "2025-03-01T10:00:00Z"});
    }
    auto result = import::run_import(std::move(in), {0});
    if (!result) {
        std::fprintf(stderr, "import run failed: %s\n", result.error().message().c_str());
        std::abort();
    }
    return std::move(*result);
}

}  // namespace quarrow::bench
