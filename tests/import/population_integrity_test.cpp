// The check of a stored population: versions, the fingerprint, and the structural promises, with
// the first broken one reported.
#include "import/population_integrity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/work_in_stretches.h"
#include "support/population_inputs.h"

namespace quarrow::import {
namespace {

using quarrow::testing::built;
using quarrow::testing::definition_of;
using quarrow::testing::import_of;
using quarrow::testing::Row;
using quarrow::testing::row_id;
using records::ImportedRow;
using records::PopulationResult;
using records::RowClassification;
using records::SamplingUnitKind;
using IntegrityKind = PopulationIntegrityError::Kind;

// Nine admitted lines in three journals of three (rows 10 to 18), and a blocked row 19.
PopulationResult nine_line_population() {
    std::vector<ImportedRow> rows;
    for (std::uint32_t n = 10; n <= 18; ++n) {
        rows.push_back(Row(n)
                           .journal("J" + std::to_string((n - 10) / 3 + 1))
                           .code("4000")
                           .debit("10")
                           .description("Invoice " + std::to_string(n)));
    }
    rows.push_back(Row(19).code("4000").debit("1").as(RowClassification::blocked));
    return built(import_of(std::move(rows), SamplingUnitKind::journal), definition_of(SamplingUnitKind::journal));
}

records::PopulationLine& line_of_row(PopulationResult& p, std::uint32_t number) {
    for (auto& unit : p.units) {
        for (auto& line : unit.underlying_lines) {
            if (line.identity.original_row_number == number) return line;
        }
    }
    throw std::logic_error("no line " + std::to_string(number));
}

TEST(PopulationIntegrity, FirstBrokenPromiseIsReported) {
    struct Case {
        const char* name;
        std::function<void(PopulationResult&)> change;
        bool refingerprint;  // make the fingerprint agree again, so the case reaches the check it means
        std::optional<IntegrityKind> kind;
        std::function<std::string(const PopulationResult&)> message;
    };
    const auto text = [](std::string m) { return [m](const PopulationResult&) { return m; }; };
    const auto classify_14 = [](RowClassification c) {
        return [c](PopulationResult& p) { line_of_row(p, 14).classification = c; };
    };
    const Case cases[] = {
        {"as built", [](PopulationResult&) {}, false, std::nullopt, nullptr},
        {"a review line", classify_14(RowClassification::review), true, std::nullopt, nullptr},
        {"older population version, fingerprint not looked at",
         [](PopulationResult& p) { p.population_version = "audit-population-v3"; }, false,
         IntegrityKind::unsupported_population_version,
         text("Unsupported population_version 'audit-population-v3'; expected 'audit-population-v4'.")},
        {"population version before import version",
         [](PopulationResult& p) {
             p.population_version = "audit-population-v5";
             p.import_version = "audit-import-preflight-v2";
         },
         true, IntegrityKind::unsupported_population_version,
         text("Unsupported population_version 'audit-population-v5'; expected 'audit-population-v4'.")},
        {"import version", [](PopulationResult& p) { p.import_version = "audit-import-preflight-v2"; }, false,
         IntegrityKind::unsupported_import_version,
         text("Unsupported import_version 'audit-import-preflight-v2'; expected 'audit-import-preflight-v3'.")},
        {"one character of a description",
         [](PopulationResult& p) { line_of_row(p, 15).normalized.description = "Invoice 16"; }, false,
         IntegrityKind::fingerprint_invalid, text("Population fingerprint is invalid.")},
        {"fingerprint in capitals",
         [](PopulationResult& p) {
             std::transform(p.population_fingerprint.begin(), p.population_fingerprint.end(),
                            p.population_fingerprint.begin(), [](unsigned char ch) { return std::toupper(ch); });
         },
         false, IntegrityKind::fingerprint_invalid, text("Population fingerprint is invalid.")},
        {"structure broken, fingerprint stale", [](PopulationResult& p) { p.units[1].underlying_lines.clear(); }, false,
         IntegrityKind::fingerprint_invalid, text("Population fingerprint is invalid.")},
        {"unit emptied", [](PopulationResult& p) { p.units[1].underlying_lines.clear(); }, true,
         IntegrityKind::unit_without_lines,
         [](const PopulationResult& p) {
             return "Sampling unit '" + p.units[1].unit_id + "' has no underlying lines.";
         }},
        {"blocked line", classify_14(RowClassification::blocked), true, IntegrityKind::row_admitted,
         text("Source row 14 with classification Blocked was admitted.")},
        {"structurally excluded line", classify_14(RowClassification::structural_excluded), true,
         IntegrityKind::row_admitted, text("Source row 14 with classification StructuralExcluded was admitted.")},
        {"user-excluded line", classify_14(RowClassification::user_excluded), true, IntegrityKind::row_admitted,
         text("Source row 14 with classification UserExcluded was admitted.")},
        {"row in two units", [](PopulationResult& p) { p.units[2].underlying_lines.push_back(line_of_row(p, 14)); },
         true, IntegrityKind::duplicate_source_row,
         text("Underlying source row '" + row_id(14) + "' appears in more than one sampling unit.")},
        {"row twice in one unit",
         [](PopulationResult& p) { p.units[0].underlying_lines.push_back(line_of_row(p, 11)); }, true,
         IntegrityKind::duplicate_source_row,
         text("Underlying source row '" + row_id(11) + "' appears in more than one sampling unit.")},
        {"bridge counts one more", [](PopulationResult& p) { p.bridge.eligible_rows.row_count = 10; }, true,
         IntegrityKind::bridge_mismatch, text("Population bridge reports 10 eligible rows but units contain 9.")},
        {"a line gone", [](PopulationResult& p) { p.units[2].underlying_lines.pop_back(); }, true,
         IntegrityKind::bridge_mismatch, text("Population bridge reports 9 eligible rows but units contain 8.")},
        {"a unit gone", [](PopulationResult& p) { p.units.erase(p.units.begin()); }, true,
         IntegrityKind::bridge_mismatch, text("Population bridge reports 9 eligible rows but units contain 6.")},
    };
    const PopulationResult built_population = nine_line_population();
    ASSERT_EQ(built_population.units.size(), 3u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PopulationResult p = built_population;
        c.change(p);
        if (c.refingerprint) p.population_fingerprint = compute_population_fingerprint(p);
        auto checked = validate_integrity(p);
        if (!c.kind) {
            EXPECT_TRUE(checked.has_value()) << checked.error().message();
            continue;
        }
        ASSERT_FALSE(checked.has_value());
        EXPECT_EQ(checked.error().kind, *c.kind);
        EXPECT_EQ(checked.error().message(), c.message(p));
    }
}

// Long enough for the structural scan to run beside the fingerprint: on any number of threads the
// verdicts are those of one, the fingerprint's first.
TEST(PopulationIntegrity, SideBySideGivesTheVerdictsOfOneThread) {
    std::vector<ImportedRow> rows;
    for (std::uint32_t n = 10; n < 3010; ++n)
        rows.push_back(Row(n).code("4000").debit("10").description("Invoice " + std::to_string(n)));
    const PopulationResult sound = built(import_of(std::move(rows)), definition_of());
    ASSERT_GE(sound.units.size(), 2 * platform::kItemsPerStretch);
    PopulationResult emptied = sound;
    emptied.units[2500].underlying_lines.clear();
    const PopulationResult stale = emptied;
    emptied.population_fingerprint = compute_population_fingerprint(emptied);

    struct Case {
        const char* name;
        const PopulationResult* population;
        std::optional<IntegrityKind> kind;
    };
    const Case cases[] = {
        {"sound", &sound, std::nullopt},
        {"unit emptied", &emptied, IntegrityKind::unit_without_lines},
        {"unit emptied, fingerprint stale", &stale, IntegrityKind::fingerprint_invalid},
    };
    for (const Case& c : cases) {
        for (const unsigned threads : {1u, 2u, 4u, 0u}) {
            SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(threads) + " threads");
            const auto checked = validate_integrity(*c.population, threads);
            if (!c.kind) {
                EXPECT_TRUE(checked.has_value()) << checked.error().message();
            } else {
                ASSERT_FALSE(checked.has_value());
                EXPECT_EQ(checked.error().kind, *c.kind);
            }
        }
    }
}

}  // namespace
}  // namespace quarrow::import
