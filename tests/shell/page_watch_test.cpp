#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "shell/page_watch_detail.h"

namespace quarrow::shell::detail {
namespace {

using std::chrono::seconds;

struct JudgeCase {
    const char* name;
    seconds silence;
    seconds unresponsive;
    bool working;
    Verdict expected;
};

class Judge : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(Judge, TellsBusyFromStuck) {
    const SilenceAllowed allowed{.idle = seconds(10), .working = seconds(180), .working_unresponsive = seconds(60)};
    const JudgeCase& c = GetParam();
    EXPECT_EQ(judge(c.silence, c.unresponsive, c.working, allowed), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Silences, Judge,
    ::testing::Values(JudgeCase{"IdleAnswering", seconds(9), seconds(0), false, Verdict::answering},
                      JudgeCase{"IdleStuckAtTenSeconds", seconds(10), seconds(0), false, Verdict::stuck},
                      JudgeCase{"IdleUnresponsiveToWebKit", seconds(1), seconds(10), false, Verdict::stuck},
                      JudgeCase{"WorkingAnswering", seconds(9), seconds(0), true, Verdict::answering},
                      JudgeCase{"WorkingSilentTenSeconds", seconds(10), seconds(0), true, Verdict::working},
                      JudgeCase{"WorkingSilentNearlyThreeMinutes", seconds(179), seconds(0), true, Verdict::working},
                      JudgeCase{"WorkingSilentThreeMinutes", seconds(180), seconds(0), true, Verdict::stuck},
                      JudgeCase{"WorkingUnresponsiveAfterAClick", seconds(15), seconds(12), true, Verdict::working},
                      JudgeCase{"WorkingUnresponsiveAMinute", seconds(61), seconds(60), true, Verdict::stuck}),
    [](const auto& info) { return std::string(info.param.name); });

const WatchClock::time_point T0{};
constexpr seconds S(int n) { return seconds(n); }

TEST(PageWork, ACallIsWorkUntilThePageHasTakenItsAnswerIn) {
    PageWork work;
    EXPECT_FALSE(work.working());
    work.call_began(1, "export_audit_selection_workbook");
    EXPECT_TRUE(work.working());
    EXPECT_EQ(work.working_on(), "waiting for the program's answer");
    work.call_answered(1, T0 + S(5));
    EXPECT_FALSE(work.calls_in_flight());
    EXPECT_TRUE(work.working()) << "the page may still be taking the answer in";
    EXPECT_EQ(work.working_on(), "taking in the program's answer");
    // A question asked before the answer was handed over may be answered before the page reads it.
    work.page_answered(T0 + S(4));
    EXPECT_TRUE(work.working());
    work.page_answered(T0 + S(5));
    EXPECT_FALSE(work.working());
}

TEST(PageWork, ThePagesBusyLabelIsWorkAndNamesIt) {
    PageWork work;
    work.page_reported(std::string("Exporting the working paper\u2026"), {});
    EXPECT_TRUE(work.working());
    EXPECT_EQ(work.working_on(), "Exporting the working paper\u2026");
    // An action without a label is work all the same.
    work.page_reported(std::string(), {});
    EXPECT_TRUE(work.working());
    work.page_reported(std::nullopt, {});
    EXPECT_FALSE(work.working());
}

TEST(PageWork, NamesTheFilesBeingWrittenAndNotTheCommandsThatOnlyCompute) {
    PageWork work;
    work.call_began(1, "finalise_audit_selection_pair");
    work.call_began(2, "export_audit_selection_workbook");
    work.call_began(3, "save_audit_engagement");
    EXPECT_EQ(work.storing(), (std::vector<std::string>{"the working paper's export", "the engagement's save"}));
    work.call_answered(2, T0);
    work.call_answered(3, T0);
    EXPECT_TRUE(work.storing().empty());
    EXPECT_TRUE(work.calls_in_flight());
}

TEST(PageWork, EndingThePageMidActionNamesThePaperItsEngagementDoesNotRecord) {
    PageWork work;
    const std::vector<std::string> unsaved{"Revenue holds method entries that no finalised run carries."};
    work.page_reported(std::string("Exporting the working paper\u2026"), unsaved);
    work.call_began(1, "export_audit_selection_workbook");
    work.call_answered(1, T0 + S(1));
    EXPECT_EQ(work.what_ending_loses(),
              (std::vector<std::string>{
                  "What the page has done for \"Exporting the working paper\u2026\" and not yet stored is lost.",
                  "The working paper just exported is on disk, but the engagement file does not record its export.",
                  unsaved[0]}));

    // Once the engagement is saved after it, the export is recorded.
    work.call_began(2, "save_audit_engagement");
    work.call_answered(2, T0 + S(2));
    work.page_answered(T0 + S(3));
    work.page_reported(std::nullopt, {});
    EXPECT_TRUE(work.what_ending_loses().empty());
}

TEST(PageWork, APageReplacedForgetsWhatItSaidButNotTheCallsStillRunning) {
    PageWork work;
    work.page_reported(std::string("Saving the engagement\u2026"), {"The engagement has never been saved."});
    work.call_began(7, "save_audit_engagement");
    work.page_replaced();
    EXPECT_EQ(work.storing(), std::vector<std::string>{"the engagement's save"});
    work.call_answered(7, T0);
    work.page_replaced();
    EXPECT_FALSE(work.working());
    EXPECT_TRUE(work.what_ending_loses().empty());
}

}  // namespace
}  // namespace quarrow::shell::detail
