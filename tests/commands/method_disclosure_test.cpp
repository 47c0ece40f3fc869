// The method disclosure: the module texts it holds are the module files as they stand, its digests
// are those of the texts it sends, and the reply lists its members in the page's order.
#include "commands/method_disclosure.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "commands/app_version.h"
#include "platform/hashing.h"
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
std::string module_text(std::string_view header, std::string_view source) {
    std::string out;
    for (const std::string& file : {file_bytes(header), file_bytes(source)}) {
        for (std::size_t i = 0; i < file.size(); ++i) {
            if (file[i] == '\n' && (i == 0 || file[i - 1] != '\r')) out += '\r';
            out += file[i];
        }
    }
    return out;
}

TEST(DisclosedModules, AreTheModuleFilesAsTheyStandWithCrLfLineEnds) {
    const std::string mus = module_text("src/selection/mus.h", "src/selection/mus.cpp");
    const std::string sampling = module_text("src/selection/sampling.h", "src/selection/sampling.cpp");
    // A mismatch here means the build did not write the texts again after a module changed.
    EXPECT_TRUE(monetary_unit_module_source() == mus) << "the monetary-unit module text is stale";
    EXPECT_TRUE(sampling_module_source() == sampling) << "the sampling module text is stale";
    for (std::string_view text : {monetary_unit_module_source(), sampling_module_source()}) {
        EXPECT_TRUE(text.starts_with("#pragma once\r\n"));
        EXPECT_TRUE(text.ends_with("\r\n"));
        for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1))
            ASSERT_EQ(text[i - 1], '\r') << "a bare line feed at " << i;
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
    EXPECT_EQ(read->mus_source_sha256,
              platform::sha256_hex(module_text("src/selection/mus.h", "src/selection/mus.cpp")));
    EXPECT_EQ(read->sampling_source_sha256,
              platform::sha256_hex(module_text("src/selection/sampling.h", "src/selection/sampling.cpp")));
    EXPECT_NE(read->mus_source_sha256, read->sampling_source_sha256);
    EXPECT_EQ(*read, method_disclosure());
}

}  // namespace
}  // namespace quarrow::commands
