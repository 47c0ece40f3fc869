/*
 * Pins down how the window tells a busy page from a stuck one, and what it says and does when the
 * page ends or the window closes. judge weighs two spans of time against the limits allowed.
 * PageWork is fed events (calls begun and answered, the page's reports, dialogs, a page replaced)
 * and is then asked what is under way, what is being stored and what ending the page would lose.
 * held_work_of and gone_with_page word what went with a page, while on_close_asked and
 * on_page_back turn the page's state into steps. Times are passed in by hand, so no test waits.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/page_watch_detail.h"

namespace quarrow::shell::detail {
namespace {

using std::chrono::seconds;

// One row of judge's inputs: `silence` is how long the page has left the program unanswered,
// `unresponsive` how long WebKit has found it unresponsive, and `working` whether work is under
// way.
struct JudgeCase {
    const char* name;
    seconds silence;
    seconds unresponsive;
    bool working;
    Verdict expected;
};

class Judge : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(Judge, TellsBusyFromStuck) {
    // The limits differ so that a row shows which one decided it: 10 seconds for either span when
    // idle, and when working 180 for silence but 60 for unresponsiveness.
    const SilenceAllowed allowed{.idle = seconds(10), .working = seconds(180), .working_unresponsive = seconds(60)};
    const JudgeCase& c = GetParam();
    EXPECT_EQ(judge(c.silence, c.unresponsive, c.working, allowed), c.expected);
}

// A limit is reached at its exact value: idle silence of 9 seconds still answers and 10 is stuck;
// at work 179 is working and 180 stuck. The idle limit matters at work too, since 9 seconds there
// is `answering` and 10 is `working`. Unresponsiveness counts by itself: an idle page silent for 1
// second but unresponsive for 10 is stuck, and 60 seconds of it makes a working page stuck though
// its silence of 61 is far below 180.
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

// A fixed zero on the watch's clock. Events are placed at T0 plus some seconds, so results depend
// on how the times compare and not on when the test runs.
const WatchClock::time_point T0{};
constexpr seconds S(int n) { return seconds(n); }

TEST(PageWork, ACallIsWorkUntilThePageHasTakenItsAnswerIn) {
    PageWork work;
    EXPECT_FALSE(work.working());
    work.call_began(1, "export_audit_selection_workbook");
    EXPECT_TRUE(work.working());
    EXPECT_EQ(work.working_on(), "waiting for the program's answer");
    // The call leaves the calls in flight here, but its answer's time still counts: work goes on
    // until page_answered brings a time no earlier than this one.
    work.call_answered(1, T0 + S(5));
    EXPECT_FALSE(work.calls_in_flight());
    EXPECT_TRUE(work.working()) << "the page may still be taking the answer in";
    EXPECT_EQ(work.working_on(), "taking in the program's answer");
    // A question asked before the answer was handed over may be answered before the page reads it.
    work.page_answered(T0 + S(4));
    EXPECT_TRUE(work.working());
    // Equal times are enough: 4 is before the answer's 5 and leaves the work standing, while 5
    // ends it.
    work.page_answered(T0 + S(5));
    EXPECT_FALSE(work.working());
}

TEST(PageWork, ThePagesBusyLabelIsWorkAndNamesIt) {
    PageWork work;
    // The optional label has three states: a text is work with a name, an empty text is work
    // without one, and nullopt says the page is at no action.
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
    // The names come in the order the calls began, and call 1 is left out because it writes no
    // file.
    EXPECT_EQ(work.storing(), (std::vector<std::string>{"the working paper's export", "the engagement's save"}));
    work.call_answered(2, T0);
    work.call_answered(3, T0);
    EXPECT_TRUE(work.storing().empty());
    // Call 1 is still unanswered, so an empty storing() does not mean that the program is idle;
    // that is a question for calls_in_flight().
    EXPECT_TRUE(work.calls_in_flight());
}

TEST(PageWork, EndingThePageMidActionNamesThePaperItsEngagementDoesNotRecord) {
    PageWork work;
    const std::vector<std::string> unsaved{"Revenue holds method entries that no finalised run carries."};
    work.page_reported(std::string("Exporting the working paper\u2026"), unsaved);
    work.call_began(1, "export_audit_selection_workbook");
    work.call_answered(1, T0 + S(1));
    // The lines have an order: the page's action, then what an answered command left unrecorded,
    // then the page's own paragraphs word for word.
    EXPECT_EQ(work.what_ending_loses(),
              (std::vector<std::string>{
                  "What the page has done for \"Exporting the working paper\u2026\" and not yet stored is lost.",
                  "The working paper just exported is on disk, but the engagement file does not record its export.",
                  unsaved[0]}));

    // Once the engagement is saved after it, the export is recorded.
    work.call_began(2, "save_audit_engagement");
    // The save's answer settles the line about the export, but the two events after it are needed
    // as well. page_answered at 3 seconds is past this answer's 2, so the answer counts as taken
    // in, and the report with nullopt ends the action and empties the page's paragraphs. Without
    // either of them the page would still count as working.
    work.call_answered(2, T0 + S(2));
    work.page_answered(T0 + S(3));
    work.page_reported(std::nullopt, {});
    EXPECT_TRUE(work.what_ending_loses().empty());
}

TEST(PageWork, APageReplacedForgetsWhatItSaidButNotTheCallsStillRunning) {
    PageWork work;
    work.page_reported(std::string("Saving the engagement\u2026"), {"The engagement has never been saved."});
    // Until then, what it said is there to be named when it goes.
    EXPECT_EQ(work.held(), std::vector<std::string>{"The engagement has never been saved."});
    work.call_began(7, "save_audit_engagement");
    // Replacing the page clears what the old one reported, but call 7 runs in the program and may
    // still be writing its file, so storing() must keep it.
    work.page_replaced();
    EXPECT_TRUE(work.held().empty());
    EXPECT_EQ(work.storing(), std::vector<std::string>{"the engagement's save"});
    work.call_answered(7, T0);
    // The answer to call 7 would by itself leave the page taking an answer in. Replacing the page
    // again clears that too, and a finished save leaves nothing to be lost.
    work.page_replaced();
    EXPECT_FALSE(work.working());
    EXPECT_TRUE(work.what_ending_loses().empty());
}

// Once the page has gone, what it held is said in the past tense: the page's own paragraphs say it
// still holds the work, and a saved method they call held would be drawn by no build.
struct GoneCase {
    const char* name;
    // A flat list read three texts at a time. A fact without detail still needs its empty third
    // text, or the facts after it would shift by one.
    std::vector<std::string> reported;  // kind, name, detail, as the page reports them
    std::vector<std::string> said;
};

class GoneWithPage : public ::testing::TestWithParam<GoneCase> {};

TEST_P(GoneWithPage, SaysWhatWentInSoManyWords) {
    // Both steps are run together: held_work_of turns the texts into typed facts and
    // gone_with_page words them, so a fact dropped in the first has no paragraph in the second.
    EXPECT_EQ(gone_with_page(held_work_of(GetParam().reported)), GetParam().said);
}

// For an engagement the detail picks the sentence: empty means it never had a file, otherwise the
// detail names what its file did not hold. Six texts make two facts, worded in the order given. In
// the unknown-kind row the first three texts are a whole fact of a kind that is skipped, and the
// two left over are too few for another, so nothing is said.
INSTANTIATE_TEST_SUITE_P(
    Held, GoneWithPage,
    ::testing::Values(
        GoneCase{"SavedMethod",
                 {"saved_method", "Revenue", "random, 12"},
                 {"Revenue's method saved for its reopened revision \u2014 random, 12 \u2014 was not stored and is "
                  "gone; choose it again."}},
        GoneCase{"MethodEntries",
                 {"method_entries", "Repairs", ""},
                 {"The method entries of Repairs (method, sizes, seed, narrative, rules, strata or manual "
                  "additions), which no finalised run carried, went with the page: enter them again."}},
        GoneCase{"Preview",
                 {"preview", "Revenue", ""},
                 {"The paired preview of Revenue, built and not finalised, went with the page: build both sides "
                  "again to finalise."}},
        GoneCase{"EngagementNeverStored",
                 {"engagement", "Acme Ltd", ""},
                 {"Acme Ltd had never been saved to a file; it went with the page: create it again."}},
        GoneCase{"EngagementChanged",
                 {"engagement", "Acme Ltd", "its details and Revenue"},
                 {"The file of Acme Ltd did not hold its details and Revenue as the page did; that went with the "
                  "page: make those changes again."}},
        GoneCase{"InTheOrderReported",
                 {"engagement", "Acme Ltd", "Revenue", "saved_method", "Revenue", "monetary-unit sampling"},
                 {"The file of Acme Ltd did not hold Revenue as the page did; that went with the page: make those "
                  "changes again.",
                  "Revenue's method saved for its reopened revision \u2014 monetary-unit sampling \u2014 was not "
                  "stored and is gone; choose it again."}},
        // A kind this window does not know, and a fact cut short, are passed over, not misread.
        GoneCase{"UnknownKindAndShortFact", {"ledger_read", "Acme Ltd", "", "saved_method", "Revenue"}, {}},
        GoneCase{"Nothing", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// One report feeds both wordings: what_ending_loses repeats the page's paragraphs, and
// what_ending_lost builds its own from the typed facts. The line for the action under way is the
// same in both.
TEST(PageWork, WhileThePageLivesItsOwnWordsStandAndOnceEndedThePastTense) {
    PageWork work;
    const std::vector<std::string> unsaved{"Revenue holds a method saved for its reopened revision."};
    work.page_reported(std::string("Building both sides\u2026"), unsaved,
                       {{HeldWork::Kind::saved_method, "Revenue", "random, 12"}});
    const std::string busy = "What the page has done for \"Building both sides\u2026\" and not yet stored is lost.";
    EXPECT_EQ(work.what_ending_loses(), (std::vector<std::string>{busy, unsaved[0]}));
    EXPECT_EQ(work.what_ending_lost(),
              (std::vector<std::string>{busy,
                                        "Revenue's method saved for its reopened revision \u2014 random, 12 \u2014 "
                                        "was not stored and is gone; choose it again."}));
    // Replacing the page drops the facts, so what_ending_lost has to be read before this call if
    // it is to name them.
    work.page_replaced();
    EXPECT_TRUE(work.held_work().empty());
}

// What the window says ending the page loses after a command answered mid-action: only what the
// engagement file does not yet record. The ledger's import and removal store the engagement
// themselves, so they leave nothing behind.
struct LeftCase {
    const char* name;
    const char* command;
    std::vector<std::string> left;
};

class LeftBehind : public ::testing::TestWithParam<LeftCase> {};

TEST_P(LeftBehind, NamesOnlyWhatTheEngagementFileDoesNotRecord) {
    const LeftCase& c = GetParam();
    PageWork work;
    // An empty label puts the page in the middle of an action without a name, which gives the
    // first expected line its general wording, "its present work".
    work.page_reported(std::string(), {});
    work.call_began(1, c.command);
    work.call_answered(1, T0);
    std::vector<std::string> expected{"What the page has done of its present work and not yet stored is lost."};
    expected.insert(expected.end(), c.left.begin(), c.left.end());
    EXPECT_EQ(work.what_ending_loses(), expected);
}

// The wording follows the command: finalising a pair speaks of runs, finalising one speaks of a
// run. The preview command adds no line of its own; a preview that the page holds comes in through
// the page's report instead, as a fact of kind "preview".
INSTANTIATE_TEST_SUITE_P(
    Commands, LeftBehind,
    ::testing::Values(
        LeftCase{"LedgerImport", "import_engagement_ledger", {}},
        LeftCase{"LedgerRemoval", "remove_engagement_ledger", {}},
        LeftCase{"EngagementSave", "save_audit_engagement", {}},
        LeftCase{"Export",
                 "export_audit_selection_workbook",
                 {"The working paper just exported is on disk, but the engagement file does not record its export."}},
        LeftCase{"SamplePacket",
                 "save_audit_sample_to_zelvik_folder",
                 {"The sample packet just saved is on disk, but the engagement file does not record it."}},
        LeftCase{"Finalise", "finalise_audit_selection", {"The run just finalised is held only by the page."}},
        LeftCase{
            "PairFinalise", "finalise_audit_selection_pair", {"The runs just finalised are held only by the page."}},
        LeftCase{"Revision", "revise_audit_selection", {"The revision just finalised is held only by the page."}},
        LeftCase{"SectionCut",
                 "slice_engagement_ledger_to_section",
                 {"The section just cut from the ledger is held only by the page."}},
        LeftCase{"Preview", "preview_audit_selection", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A reload waits for every command that may write the engagement, its ledger or a paper: an open
// may restore the engagement from its backup or make it from the client paper, a ledger's load may
// restore the ledger.
struct StoringCase {
    const char* command;
    const char* known_as;  // empty: writes nothing
};

class Storing : public ::testing::TestWithParam<StoringCase> {};

TEST_P(Storing, CountsEveryCommandThatMayWriteAFile) {
    const StoringCase& c = GetParam();
    PageWork work;
    work.call_began(1, c.command);
    // A command that writes nothing must give an empty list; a list holding one empty text would
    // not compare equal to it.
    const std::vector<std::string> expected =
        *c.known_as == '\0' ? std::vector<std::string>{} : std::vector<std::string>{c.known_as};
    EXPECT_EQ(work.storing(), expected);
}

// What a command may write decides, not how its name reads: get_engagement_ledger_view is counted,
// while picking or reading a ledger and finalising a pair are not. The command doubles as the
// test's name, and GoogleTest needs those to be unique, so a command can have one row here.
INSTANTIATE_TEST_SUITE_P(
    Commands, Storing,
    ::testing::Values(StoringCase{"save_audit_engagement", "the engagement's save"},
                      StoringCase{"open_audit_engagement", "the engagement's opening"},
                      StoringCase{"open_launch_engagement", "the opening of the client's engagement"},
                      StoringCase{"import_engagement_ledger", "the ledger's import"},
                      StoringCase{"remove_engagement_ledger", "the ledger's removal"},
                      StoringCase{"get_engagement_ledger_view", "the ledger's loading"},
                      StoringCase{"slice_engagement_ledger_to_section", "the section's cut from the ledger"},
                      StoringCase{"export_audit_selection_workbook", "the working paper's export"},
                      StoringCase{"save_audit_sample_to_zelvik_folder", "the sample's save to the Zelvik folder"},
                      StoringCase{"save_gl_template", "the template's save"},
                      StoringCase{"read_engagement_ledger_path", ""},
                      StoringCase{"pick_and_read_engagement_ledger", ""},
                      StoringCase{"finalise_audit_selection_pair", ""}, StoringCase{"e2e_services", ""}),
    [](const auto& info) { return std::string(info.param.command); });

// The window's question names a save still waiting on its file dialog as not stored: the close
// cancels the dialog. Only what has its file goes on without the window.
struct DialogCase {
    const char* name;
    std::vector<std::string> calls;    // in the order they began
    std::vector<std::string> dialogs;  // open, by the command each was opened for
    std::vector<std::string> lines;    // the question, past the work under way
};

class DialogWaits : public ::testing::TestWithParam<DialogCase> {};

TEST_P(DialogWaits, TheQuestionSaysWhatIsStoredAndWhatIsNot) {
    const DialogCase& c = GetParam();
    PageWork work;
    std::uint64_t id = 0;
    // Ids start at 1 and differ even when a command repeats, so two saves are two calls. Dialogs
    // are matched by command alone, without an id, and are opened after their calls have begun.
    for (const std::string& command : c.calls) work.call_began(++id, command);
    for (const std::string& command : c.dialogs) work.dialog_opened(command);
    // No label is reported in these rows, so the call in flight gives the opening line. The line
    // about unstored work comes last, after whatever is said of saves and dialogs.
    std::vector<std::string> expected{"It is still working: waiting for the program's answer."};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    expected.push_back("What the page has done of its present work and not yet stored is lost.");
    EXPECT_EQ(work.close_question(), expected);
}

// With two saves and one dialog open, one save is taken to be waiting and the other running, so
// both lines appear, the running one first. Where two dialogs are open, the names follow the order
// of the calls and not of the dialogs: the template's save is named first though its dialog opened
// second. Verbs and pronouns change with the count. A scan that stores nothing adds no line even
// while its dialog is open.
INSTANTIATE_TEST_SUITE_P(
    Questions, DialogWaits,
    ::testing::Values(
        DialogCase{"SaveRunning",
                   {"save_audit_engagement"},
                   {},
                   {"The program is still at the engagement's save, which finishes whether or not the window stays."}},
        DialogCase{"SaveOnItsDialog",
                   {"save_audit_engagement"},
                   {"save_audit_engagement"},
                   {"The engagement's save still waits on its file dialog, which closing the window cancels: nothing "
                    "of it is stored."}},
        DialogCase{"ExportOnItsDialogBesideARunningSave",
                   {"save_audit_engagement", "export_audit_selection_workbook"},
                   {"export_audit_selection_workbook"},
                   {"The program is still at the engagement's save, which finishes whether or not the window stays.",
                    "The working paper's export still waits on its file dialog, which closing the window cancels: "
                    "nothing of it is stored."}},
        DialogCase{"OneOfTwoSavesOnItsDialog",
                   {"save_audit_engagement", "save_audit_engagement"},
                   {"save_audit_engagement"},
                   {"The program is still at the engagement's save, which finishes whether or not the window stays.",
                    "The engagement's save still waits on its file dialog, which closing the window cancels: nothing "
                    "of it is stored."}},
        DialogCase{"TwoRunning",
                   {"import_engagement_ledger", "save_gl_template"},
                   {},
                   {"The program is still at the ledger's import and the template's save, which finish whether or not "
                    "the window stays."}},
        DialogCase{"TwoOnTheirDialogs",
                   {"save_gl_template", "open_audit_engagement"},
                   {"open_audit_engagement", "save_gl_template"},
                   {"The template's save and the engagement's opening still wait on their file dialogs, which closing "
                    "the window cancels: nothing of them is stored."}},
        DialogCase{
            "AReadOnItsDialogStoresNothing", {"pick_and_scan_audit_workbook"}, {"pick_and_scan_audit_workbook"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageWork, ASaveWhoseDialogWasAnsweredFinishesWithoutTheWindow) {
    PageWork work;
    work.call_began(1, "save_audit_engagement");
    work.dialog_opened("save_audit_engagement");
    // Answering the dialog ends the wait but not the call: the save no longer depends on the
    // window, and it stays in storing() because call_answered has not come.
    work.dialog_answered("save_audit_engagement");
    EXPECT_TRUE(work.waiting_on_dialog().empty());
    EXPECT_EQ(work.storing(), std::vector<std::string>{"the engagement's save"});
}

// The window's word at a close the page takes up only once it is free.
TEST(PageWork, ClosingOnceNamesTheStepUnderWay) {
    const std::string then = " The window then closes, or the page first asks about what it has not stored.";
    PageWork work;
    // With no call and no label there is no work to name, so the sentence speaks of the page's
    // answer alone.
    EXPECT_EQ(work.closing_once(), "Closing once the page answers: it has not yet taken the close up." + then);
    work.call_began(1, "finalise_audit_selection_pair");
    EXPECT_EQ(work.closing_once(), "Closing once the page's present work has finished." + then);
    work.page_reported(std::string("Finalising the selection\u2026"), {});
    // Call 1 is still in flight, but the page's label takes over the sentence because it names the
    // step; without a label the wording stays general.
    EXPECT_EQ(work.closing_once(), "Closing once \"Finalising the selection\u2026\" has finished." + then);
}

// What the window does with a close: the page is asked unless it is gone or silent; a page at a
// step or slow to answer of late is acknowledged at once, and so is a second click while the page
// holds the first; a page that answers again takes the close up from the window's own question.
struct CloseCase {
    const char* name;
    bool page_back;  // the page answers again (otherwise: the user clicks close)
    // Flags left out of a row keep their defaults, so `{}` stands for a page that is there, free
    // and holding no close.
    CloseState state;
    CloseSteps steps;
};

class Closing : public ::testing::TestWithParam<CloseCase> {};

TEST_P(Closing, ActsOnTheCloseAsThePageStands) {
    const CloseCase& c = GetParam();
    // A row gives the whole set of steps: a flag it leaves unset is a step that must not be taken.
    EXPECT_EQ(c.page_back ? on_page_back(c.state) : on_close_asked(c.state), c.steps);
}

// Silence outweighs work: a silent page that was working gets the window's own question and is not
// asked itself. A close that the page already holds is not sent to it twice, so with_page turns
// ask_page off, on a second click and on the page's return alike, while the acknowledgement stays.
// When the page returns, a question that is up is withdrawn, so that the user is not asked in two
// places; with no question up, the return calls for no step, even if the page is working.
INSTANTIATE_TEST_SUITE_P(
    Turns, Closing,
    ::testing::Values(
        CloseCase{"PageGone", false, {.page_gone = true}, {.close = true}},
        CloseCase{"PageFree", false, {}, {.ask_page = true}},
        CloseCase{"PageAtAStep", false, {.page_working = true}, {.ask_page = true, .acknowledge = true}},
        CloseCase{"PageSlowAfterWait", false, {.page_lagging = true}, {.ask_page = true, .acknowledge = true}},
        CloseCase{"SecondClickWhileThePageHoldsTheFirst",
                  false,
                  {.page_working = true, .with_page = true},
                  {.acknowledge = true}},
        CloseCase{"PageSilent", false, {.page_silent = true, .page_working = true}, {.ask_natively = true}},
        CloseCase{"PageSilentQuestionUp", false, {.page_silent = true, .question_up = true}, {.ask_natively = true}},
        CloseCase{"BackWithTheQuestionUp", true, {.question_up = true}, {.withdraw_question = true, .ask_page = true}},
        CloseCase{"BackAtAStepWithTheQuestionUp",
                  true,
                  {.page_working = true, .question_up = true},
                  {.withdraw_question = true, .ask_page = true, .acknowledge = true}},
        CloseCase{"BackHoldingAnEarlierClose",
                  true,
                  {.with_page = true, .question_up = true},
                  {.withdraw_question = true, .acknowledge = true}},
        CloseCase{"BackWithNoQuestion", true, {.page_working = true}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarrow::shell::detail
