#include "project/call_derivations.h"

#include <gtest/gtest.h>
#include <optional>

#include <functional>
#include <string>

#include "project/lifecycle_inputs.h"
#include "project/project_history.h"
#include "project/project_preview.h"
#include "project/snapshot_verification.h"
#include "selection/selection_preview.h"

namespace quarrow::project {
namespace {

using records::AuditProject;

// A held preview is taken for its own inputs only: a population that is another list (however
// equal), or a configuration or plan that differs in value or in how it is written, is derived again.
struct PreviewLookupCase {
    const char* name;
    std::function<void(AuditProject&)> change;  // made to the project after the preview was held
    bool taken;
    // The section's other side the lookup names; the preview was held drawn with none.
    std::optional<records::SignScope> other_side = std::nullopt;
};

class HeldPreview : public ::testing::TestWithParam<PreviewLookupCase> {};

TEST_P(HeldPreview, IsTakenOnlyForTheInputsItWasDrawnFrom) {
    AuditProject p = test::configured_project();
    CallDerivations call;
    call.keep_preview(*p.population, *p.risk_config, *p.sampling_plan, {},
                      selection::preview_selection(*p.population, *p.risk_config, *p.sampling_plan));
    GetParam().change(p);
    const PreviewOutcome* held =
        call.preview(*p.population, *p.risk_config, *p.sampling_plan, {GetParam().other_side, nullptr});
    EXPECT_EQ(held != nullptr, GetParam().taken);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, HeldPreview,
    ::testing::Values(
        PreviewLookupCase{"TheSameMembers", [](AuditProject&) {}, true},
        // Moving the project keeps the lists where they are.
        PreviewLookupCase{"TheSameMembersMoved", [](AuditProject& p) { p = AuditProject(std::move(p)); }, true},
        PreviewLookupCase{"AnEqualPopulationRebuilt",
                          [](AuditProject& p) {
                              records::PopulationResult copy = *p.population;
                              p.population = std::move(copy);
                          },
                          false},
        PreviewLookupCase{"AnotherSeed",
                          [](AuditProject& p) {
                              char& first = p.sampling_plan->seed.front();
                              first = first == '0' ? '1' : '0';
                          },
                          false},
        PreviewLookupCase{"AnotherSampleSize", [](AuditProject& p) { *p.sampling_plan = test::random_plan(3); }, false},
        PreviewLookupCase{"AnotherObjective",
                          [](AuditProject& p) { p.risk_config->methodology.audit_objective += "."; }, false},
        // Drawn with the section's other side in view, the rules' outcome is another one.
        PreviewLookupCase{"TheSectionsOtherSideInView", [](AuditProject&) {}, false, records::SignScope::credits}),
    [](const ::testing::TestParamInfo<PreviewLookupCase>& info) { return std::string(info.param.name); });

TEST(HeldStorage, AnEmptyListIsNeverRecognised) {
    const std::vector<int> none;
    EXPECT_FALSE(HeldStorage::of(none).matches(HeldStorage::of(none)));
    const std::vector<int> some{1};
    EXPECT_TRUE(HeldStorage::of(some).matches(HeldStorage::of(some)));
}

TEST(HeldSnapshotCheck, IsTakenForTheSameSnapshotAtTheSamePositionOnly) {
    const AuditProject p = test::revised_project();
    ASSERT_EQ(p.finalised_snapshots.size(), 2u);
    CallDerivations call;
    call.keep_snapshot_check(0, p.finalised_snapshots[0], validate_finalised_snapshots(p.finalised_snapshots[0]));
    EXPECT_NE(call.snapshot_check(0, p.finalised_snapshots[0]), nullptr);
    EXPECT_EQ(call.snapshot_check(1, p.finalised_snapshots[0]), nullptr);
    EXPECT_EQ(call.snapshot_check(0, p.finalised_snapshots[1]), nullptr);
    // A copy is another snapshot as far as the call knows, though equal: it is checked again.
    const records::FinalisedSelectionSnapshot copy = p.finalised_snapshots[0];
    EXPECT_EQ(call.snapshot_check(0, copy), nullptr);
}

TEST(HeldStateFingerprint, GoesWithTheNextChangeToTheHistory) {
    AuditProject p = test::configured_project();
    CallDerivations call;
    call.keep_state_fingerprint(p);
    ASSERT_NE(call.state_fingerprint(p), nullptr);
    EXPECT_EQ(*call.state_fingerprint(p), p.project_fingerprint);
    test::must(preview_project_selection(p, "auditor", test::kPreviewed));
    EXPECT_EQ(call.state_fingerprint(p), nullptr);
}

}  // namespace
}  // namespace quarrow::project
