// The method disclosure: the module texts it holds are the module files as they stand, its digests
// are those of the texts it sends, and the reply lists its members in the page's order.
#include "commands/method_disclosure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

#include "commands/app_version.h"
#include "platform/hashing.h"
#include "records/record_forms_machinery.h"
#include "selection/mus.h"
#include "support/command_calls.h"

namespace quarrow::commands {
namespace {

using quarrow::testing::CommandAnswer;
using quarrow::testing::CommandCaller;
using quarrow::testing::json_text;

std::string file_bytes(std::string_view relative) {
    const std::string path = std::string(QUARROW_SOURCE_DIR) + "/" + std::string(relative);
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files one after the other, each line ending in CR LF.
std::string module_text(std::initializer_list<std::string_view> files) {
    std::string out;
    for (std::string_view relative : files) {
        const std::string file = file_bytes(relative);
        for (std::size_t i = 0; i < file.size(); ++i) {
            if (file[i] == '\n' && (i == 0 || file[i - 1] != '\r')) out += '\r';
            out += file[i];
        }
    }
    return out;
}

const std::initializer_list<std::string_view> kMusFiles = {"src/selection/mus.h", "src/selection/mus.cpp"};

// Everything between a frozen population and a finalised run, in the order a selection goes
// through it; the risk engine and the monetary-unit module are not part of it.
const std::initializer_list<std::string_view> kSamplingFiles = {
    "src/selection/unit_id_order.h",
    "src/selection/unit_id_order.cpp",
    "src/selection/selection_plan_checks_detail.h",
    "src/selection/selection_plan_checks.cpp",
    "src/selection/sampling.h",
    "src/selection/sampling.cpp",
    "src/selection/selection_preview.h",
    "src/selection/selection_preview_detail.h",
    "src/selection/selection_preview.cpp",
    "src/selection/selection_evidence.h",
    "src/selection/selection_evidence.cpp",
    "src/selection/finalisation.h",
    "src/selection/finalisation.cpp",
};

TEST(DisclosedModules, AreTheModuleFilesAsTheyStandWithCrLfLineEnds) {
    const std::string mus = module_text(kMusFiles);
    const std::string sampling = module_text(kSamplingFiles);
    // A mismatch here means the build did not write the texts again after a module changed, or the
    // build's list of the module's files is not the one above.
    EXPECT_TRUE(monetary_unit_module_source() == mus) << "the monetary-unit module text is stale";
    EXPECT_TRUE(sampling_module_source() == sampling) << "the sampling module text is stale or incomplete";
    for (std::string_view text : {monetary_unit_module_source(), sampling_module_source()}) {
        EXPECT_TRUE(text.starts_with("#pragma once\r\n"));
        EXPECT_TRUE(text.ends_with("\r\n"));
        for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1))
            ASSERT_EQ(text[i - 1], '\r') << "a bare line feed at " << i;
    }
}

// A file added to the selection code is disclosed in one of the two texts, or is the risk
// engine's: otherwise code that draws samples would escape the digest the auditor attests.
TEST(DisclosedModules, EveryFileOfTheSelectionCodeIsPlaced) {
    std::set<std::string> placed;
    for (const auto& files : {kMusFiles, kSamplingFiles}) {
        for (std::string_view file : files) {
            EXPECT_TRUE(placed.insert(std::string(file)).second) << file << " is disclosed twice";
        }
    }
    const std::filesystem::path folder = std::filesystem::path(QUARROW_SOURCE_DIR) / "src" / "selection";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("risk_")) continue;
        EXPECT_TRUE(placed.contains("src/selection/" + name)) << name << " is in neither disclosed text";
    }
}

TEST(MethodDisclosureCommand, AnswersTheVersionsThePolicyAndTheModulesWithTheirDigests) {
    CommandCaller caller;
    // Whatever the page adds is ignored.
    const CommandAnswer answer = caller.call("get_audit_method_disclosure", R"({"extra":[1,2]})");
    ASSERT_TRUE(answer.ok) << answer.json;

    const std::string head =
        "{\"crateVersion\":" + json_text(APP_VERSION_TEXT) +
        ",\"selectionAlgorithmVersion\":\"sha256-counter-fisher-yates-v1\","
        "\"sampleRunSchemaVersion\":\"audit-sample-run-v2\","
        "\"riskFactorPolicy\":{\"policyVersion\":\"wqj-2.78-1.74-0.96-v1\",\"high\":\"2.78\","
        "\"medium\":\"1.74\",\"low\":\"0.96\"},"
        "\"disclaimer\":\"Zelvik does not determine an ISA-compliant sample size or make an "
        "audit conclusion. Every threshold, priority, score and sample-size input is supplied by "
        "the user or their firm methodology. A risk flag is a transparent selection/review "
        "indicator, not proof of error, fraud or misstatement.\",\"musSource\":\"#pragma once\\r\\n";
    EXPECT_TRUE(answer.json.starts_with(head)) << answer.json.substr(0, head.size() + 40);
    const std::size_t mus_digest = answer.json.find("\",\"musSourceSha256\":\"");
    const std::size_t sampling = answer.json.find("\",\"samplingSource\":\"");
    const std::size_t sampling_digest = answer.json.find("\",\"samplingSourceSha256\":\"");
    EXPECT_TRUE(mus_digest < sampling && sampling < sampling_digest && sampling_digest != std::string::npos);
    EXPECT_TRUE(answer.json.ends_with("\"}"));

    auto read = records::read_json_document<MethodDisclosure>(answer.json);
    ASSERT_TRUE(read.has_value()) << read.error().text();
    EXPECT_EQ(read->risk_factor_policy, selection::default_risk_factor_policy());
    EXPECT_EQ(read->mus_source, monetary_unit_module_source());
    EXPECT_EQ(read->sampling_source, sampling_module_source());
    // The digests are over the texts exactly as sent, carriage returns included.
    EXPECT_EQ(read->mus_source_sha256, platform::sha256_hex(read->mus_source));
    EXPECT_EQ(read->sampling_source_sha256, platform::sha256_hex(read->sampling_source));
    EXPECT_EQ(read->mus_source_sha256, platform::sha256_hex(module_text(kMusFiles)));
    EXPECT_EQ(read->sampling_source_sha256, platform::sha256_hex(module_text(kSamplingFiles)));
    EXPECT_NE(read->mus_source_sha256, read->sampling_source_sha256);
    EXPECT_EQ(*read, method_disclosure());
}

}  // namespace
}  // namespace quarrow::commands
