// The dispatcher without a window: a recording reply sink stands in for the shell, and a few
// test commands (one of each calling discipline) stand beside the program's own.
#include "commands/command_dispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <thread>

#include "commands/argument_table.h"
#include "commands/command_arguments.h"
#include "commands/command_bodies.h"
#include "commands/command_reply.h"
#include "commands/stand_ins.h"
#include "platform/json/json_write.h"
#include "records/record_forms_machinery.h"
#include "support/project_samples.h"

namespace quarrow::commands {
namespace {

using namespace std::chrono_literals;

// What the shell would send back to the page, and from which thread.
struct Answer {
    // True for a reply sent through send_success, false for send_error. A default Answer therefore
    // reads as a failure with empty text, which is what the fixture's call() returns when nothing
    // arrived in time.
    bool ok = false;
    std::string json;
    // Taken inside the sink while it sends, so it names the thread that answered, not the one that
    // dispatched the call. The tests use it to tell a refusal by the shell from an answer by a
    // command.
    std::thread::id thread;
};

// Collects answers from whichever threads send them, in order of arrival, and lets the test thread
// wait for them. Both the vector and the wait go through the one mutex.
class Answers {
public:
    void add(Answer answer) {
        std::lock_guard lock(mutex_);
        answers_.push_back(std::move(answer));
        changed_.notify_all();
    }
    // Waits until `count` answers have come (or a generous deadline passed).
    std::vector<Answer> wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        // The predicate is checked before sleeping and after each wake-up, so answers that came
        // early are not missed and a spurious wake-up does no harm. The result of the wait is
        // dropped: after the deadline the caller simply gets a shorter list, so it has to check
        // the size before indexing.
        changed_.wait_for(lock, 10s, [&] { return answers_.size() >= count; });
        // A copy made under the lock, so the caller can sort or walk it while later answers still
        // arrive. It may hold more than `count` entries.
        return answers_;
    }
    std::size_t size() {
        std::lock_guard lock(mutex_);
        return answers_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Answer> answers_;
};

// Each reply handle owns a sink of its own, but all sinks of a test write into one Answers object.
// The sink keeps only a reference, so that object has to outlive every call that can still answer.
class RecordingSink final : public ReplySink {
public:
    explicit RecordingSink(Answers& answers) : answers_(answers) {}
    void send_success(std::string body) override { answers_.add({true, std::move(body), std::this_thread::get_id()}); }
    void send_error(std::string error) override { answers_.add({false, std::move(error), std::this_thread::get_id()}); }

private:
    Answers& answers_;
};

// Gives the text as a quoted JSON string. Replies are recorded as JSON text, so expected messages
// have to carry the same quotes and escapes before they can be compared.
std::string json_string(std::string_view text) {
    std::string out;
    platform::append_json_string(out, text);
    return out;
}

// A sync command reading a record, a text and an optional text, in that order.
void check_issue(InvokeRequest request, CommandServices&) {
    // Each argument is checked before the next one is read, so the first failure is the only one
    // answered. Reading all of them first and checking afterwards would change which error the
    // page sees.
    auto issue = read_argument<records::ValidationIssue>(request, "issue");
    if (!issue) return answer_argument_error(request.reply, issue.error());
    auto actor = read_argument<std::string>(request, "actor");
    if (!actor) return answer_argument_error(request.reply, actor.error());
    auto note = read_optional_argument<std::string>(request, "note");
    if (!note) return answer_argument_error(request.reply, note.error());
    request.reply.success(json_string(issue->code + "/" + *actor + "/" + note->value_or("<none>")));
}

// An async command whose long work runs on a blocking worker; `fail` makes the worker end abnormally.
void preview_like(InvokeRequest request, CommandServices& services) {
    auto actor = read_argument<std::string>(request, "actor");
    if (!actor) return answer_argument_error(request.reply, actor.error());
    auto fail = read_optional_argument<bool>(request, "fail");
    if (!fail) return answer_argument_error(request.reply, fail.error());
    auto bytes = read_optional_bytes_argument(request, "bytes");
    if (!bytes) return answer_argument_error(request.reply, bytes.error());
    const bool must_fail = fail->value_or(false);
    // The bytes are optional as well, and absent or null counts as size 0. With actor "A0" and
    // bytes [0,255,7] the size is 3 and the answer is "A0:3".
    const std::size_t size = bytes->has_value() ? (*bytes)->size() : 0;
    // The lambda captures its values by copy and does not touch the request or the reply. The
    // outcome comes back to this body, which sends the answer itself, whether the work succeeded
    // or failed.
    auto outcome = run_blocking_worker(services.runtime, worker_failures::selection_preview,
                                       [must_fail, size, who = *actor]() -> std::expected<std::string, CommandError> {
                                           // The exception leaves the worker's function instead of
                                           // being returned as a CommandError. It reaches the page
                                           // as a worker failure that carries this text.
                                           if (must_fail) throw std::logic_error("assertion failed: units are sorted");
                                           return who + ":" + std::to_string(size);
                                       });
    answer_outcome(request.reply, outcome,
                   [](const std::string& text, std::string& out) { platform::append_json_string(out, text); });
}

// An async command that never answers: its handle answers for it.
void forgetful(InvokeRequest request, CommandServices&) { InvokeRequest dropped = std::move(request); }

// A sync command that ends with an exception before it answers.
void throwing(InvokeRequest, CommandServices&) { throw std::bad_alloc(); }

// What the sync command `in_order` saw: the calls in the order they ran, and whether two ran at once.
struct RunLog {
    // Guards `order` only; the two atomics are read and written without it.
    std::mutex mutex;
    std::vector<std::uint64_t> order;
    // The number of in_order bodies currently between their increment and their decrement. It can
    // exceed 1 only if two of them run at once.
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
};
// Command bodies are plain functions registered by address, so they cannot capture anything from a
// test. What they share with it has to live at namespace scope.
RunLog run_log;

// A sync command {n} that takes a moment, notes when it ran, and answers n.
void in_order(InvokeRequest request, CommandServices&) {
    auto n = read_argument<std::uint64_t>(request, "n");
    if (!n) return answer_argument_error(request.reply, n.error());
    // fetch_add returns the value from before the increment, so anything but 0 means another
    // in_order body is still inside.
    if (run_log.running.fetch_add(1) != 0) run_log.overlapped = true;
    // Waits 0, 300 or 600 microseconds for n = 0, 1, 2 and then starts over. The uneven times are
    // what make the order check meaningful: run in parallel, call 3 with no wait could overtake
    // call 2 with the longest one.
    std::this_thread::sleep_for(std::chrono::microseconds(*n % 3 * 300));
    {
        // The lock covers only the push. Holding it during the sleep would make the bodies take
        // turns by themselves and hide a dispatcher that runs them in parallel.
        std::lock_guard lock(run_log.mutex);
        run_log.order.push_back(*n);
    }
    run_log.running.fetch_sub(1);
    // Answered last, after the log is written. The test waits for the answers and then reads the
    // log, so an earlier answer could let it see a log without this call.
    request.reply.success(std::to_string(*n));
}

// A sync command that answers only once the test opens its gate (or a deadline passes).
struct Gate {
    std::mutex mutex;
    std::condition_variable opened_changed;
    bool opened = false;
};
// Outlives a single test, so the test that uses it closes it again before dispatching.
Gate gate;

void gated(InvokeRequest request, CommandServices&) {
    std::unique_lock lock(gate.mutex);
    // Waiting releases the mutex, which lets the test take it and open the gate. If the gate was
    // opened before this body started, the predicate is already true and it does not wait. The
    // returned value is the predicate's last result, so false means ten seconds passed with the
    // gate shut.
    const bool opened = gate.opened_changed.wait_for(lock, 10s, [] { return gate.opened; });
    request.reply.success(opened ? "\"opened\"" : "\"deadline\"");
}

// Answers the command it runs as, as a service that the body waits on sees it (a file dialog
// opened for it).
void who_runs(InvokeRequest request, CommandServices&) { request.reply.success(json_string(command_on_this_thread())); }

// Reads the arguments of the account sample plan, as its body does, and answers the account id,
// the number of sections and how many of them came with a project.
void section_reader(InvokeRequest request, CommandServices&) {
    // Uses the same generated-style argument reader as the real command, so what is skipped or
    // refused here is decided by the payload reading and not by this body.
    auto arguments = args::plan_audit_account_sample::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    const auto& accounts = arguments->engagement.accounts;
    // Counts the sections whose optional project was filled in. For the sample engagement a whole
    // read gives "acc-rev:2:1", and a read that skips the projects gives "acc-rev:2:0".
    const auto with_project =
        std::count_if(accounts.begin(), accounts.end(), [](const auto& a) { return a.project.has_value(); });
    request.reply.success(json_string(arguments->account_id + ":" + std::to_string(accounts.size()) + ":" +
                                      std::to_string(with_project)));
}

// A call as the program's own page sends it.
IncomingCall from_page(std::string command, std::string payload = "{}", bool raw = false) {
    return IncomingCall{std::move(command), std::move(payload), raw, "main", true};
}

// Gives each test its own runtime, services, dispatcher and answer list. Tests either pass a
// parsed request to invoke_handler directly, or go through route_call with page text and a
// permission table.
class DispatcherTest : public ::testing::Test {
protected:
    // handlers() is static, so it can be called here without relying on any member. services_ is
    // declared before dispatcher_ and is therefore complete when the dispatcher receives it.
    DispatcherTest() : dispatcher_(services_, handlers()) {}

    // Every command of the table has a body; this list leaves the template's out, so that the
    // dispatcher meets a permitted name it has no handler for.
    static std::vector<CommandHandler> handlers() {
        std::vector<CommandHandler> all = program_command_handlers();
        // This makes "save_gl_template" the name that the table knows but the dispatcher cannot
        // run, which the tests of unanswered names and of routing both depend on.
        std::erase_if(all, [](const CommandHandler& h) { return h.name == "save_gl_template"; });
        all.push_back({"check_issue", CommandMode::sync, &check_issue});
        all.push_back({"preview_like", CommandMode::async, &preview_like});
        all.push_back({"forgetful", CommandMode::async, &forgetful});
        all.push_back({"throwing", CommandMode::sync, &throwing});
        all.push_back({"in_order", CommandMode::sync, &in_order});
        all.push_back({"gated", CommandMode::sync, &gated});
        all.push_back({"who_runs", CommandMode::async, &who_runs});
        // One body under two names and two modes, so the test can see that the reported name
        // belongs to the registration and not to the function, on both kinds of thread.
        all.push_back({"who_runs_in_order", CommandMode::sync, &who_runs});
        // The same body reading a payload whole, and leaving unbuilt what the registry skips.
        all.push_back({"section_reader", CommandMode::sync, &section_reader});
        // Takes the skipped paths from the real table row instead of repeating them, so the
        // skipping tests follow the table. The row has to exist, since the lookup result is
        // dereferenced straight away.
        all.push_back({"section_reader_skipping", CommandMode::sync, &section_reader,
                       find_command("plan_audit_account_sample")->skipped});
        return all;
    }

    // Builds a request from JSON text as already parsed, with a fresh sink that writes into
    // answers_. Tests of byte payloads or of unreadable text have to build their call another way.
    InvokeRequest request(std::string command, std::string_view payload) {
        auto parsed = parse_invoke_payload(payload, false);
        EXPECT_TRUE(parsed.has_value()) << payload;
        return InvokeRequest{std::move(command), std::move(*parsed),
                             ReplyHandle(std::make_unique<RecordingSink>(answers_)), "main"};
    }

    // Calls a command and returns its one answer.
    Answer call(std::string command, std::string_view payload) {
        // Remembers how many answers came earlier, so this call's answer is the one at that index:
        // with 2 already recorded it waits for 3 and returns all[2]. This holds only while no
        // other call is outstanding, since answers are stored by arrival and do not say which call
        // they belong to.
        const std::size_t before = answers_.size();
        EXPECT_TRUE(dispatcher_.invoke_handler(request(std::move(command), payload)));
        const auto all = answers_.wait_for(before + 1);
        EXPECT_EQ(all.size(), before + 1);
        return all.size() > before ? all[before] : Answer{};
    }

    // Declared first and so destroyed last: a call that is still answered while the other members
    // are torn down finds its list alive.
    Answers answers_;
    TaskRuntime runtime_{4, 2};
    ScriptedDialogService dialogs_{{}};
    FixedClock clock_{platform::Timestamp()};
    FixedEnvironment environment_{{}};
    DiskDocumentStore documents_;
    PageRecovery recovery_;
    // Built from the members above it, so it has to stay below them in the declaration order.
    CommandServices services_{runtime_, dialogs_, clock_, environment_, documents_, recovery_};
    // Declared last, so it is destroyed before the services and the runtime its commands work
    // with.
    CommandDispatcher dispatcher_;
};

TEST_F(DispatcherTest, LeavesNamesOutsideTheTableUnanswered) {
    // Near misses beside an unknown name: a capital letter, a trailing space, a mere prefix and
    // the empty string. "save_gl_template" is the odd one out, being a real table name without a
    // handler in this fixture.
    for (const char* name : {"drop_all_tables", "Generate_audit_selection_seed", "generate_audit_selection_seed ",
                             "generate_audit_selection", "save_gl_template", ""}) {
        InvokeRequest call = request(name, "{}");
        // std::move only offers the request. When the dispatcher returns false it must not have
        // taken anything from it, and the checks below rely on that by using `call` again.
        EXPECT_FALSE(dispatcher_.invoke_handler(std::move(call))) << name;
        // The shell still holds the call and refuses it itself.
        EXPECT_TRUE(call.reply.pending()) << name;
        EXPECT_EQ(call.command, name);
        call.reply.error_text("Command " + std::string(name) + " not found");
    }
    const auto all = answers_.wait_for(6);
    // The refusals are sent one after another from this thread, so index 4 is the fifth name in
    // the list.
    EXPECT_EQ(all[4].json, R"("Command save_gl_template not found")");
}

TEST_F(DispatcherTest, AnswersTheSeedOnTheCommandThread) {
    const Answer first = call("generate_audit_selection_seed", R"({"ignored":[1,2,3]})");
    const Answer second = call("generate_audit_selection_seed", "{}");
    for (const Answer& a : {first, second}) {
        EXPECT_TRUE(a.ok);
        EXPECT_NE(a.thread, std::this_thread::get_id());
        // 64 hexadecimal digits plus the two quotes of the JSON string. The character check below
        // skips the first and last positions for the same reason.
        ASSERT_EQ(a.json.size(), 66u) << a.json;
        EXPECT_EQ(a.json.front(), '"');
        EXPECT_TRUE(std::all_of(a.json.begin() + 1, a.json.end() - 1, [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        })) << a.json;
    }
    EXPECT_EQ(first.thread, second.thread);
    // The same command called twice must not repeat its seed, and the unused key in the first
    // payload must not make the call fail.
    EXPECT_NE(first.json, second.json);
}

// The window's thread never waits for a sync command: the call is handed over and the dispatcher
// returns while the command still runs.
TEST_F(DispatcherTest, ReturnsBeforeASyncCommandAnswers) {
    gate.opened = false;
    ASSERT_TRUE(dispatcher_.invoke_handler(request("gated", "{}")));
    // The gate is still shut, so the body cannot have answered yet. A dispatcher that ran it on
    // this thread would sit in the body's wait until the deadline, and one answer would already be
    // recorded here.
    EXPECT_EQ(answers_.size(), 0u);
    {
        std::lock_guard lock(gate.mutex);
        gate.opened = true;
        gate.opened_changed.notify_all();
    }
    const auto all = answers_.wait_for(1);
    ASSERT_EQ(all.size(), 1u);
    // The text matters and not just the arrival: "deadline" would mean the body gave up waiting
    // and never saw the gate open.
    EXPECT_EQ(all[0].json, R"("opened")");
}

// Sync commands keep their order: one at a time, in arrival order, on one thread that is not the
// caller's, whether the call comes parsed or as the page's text, and whatever async calls run
// meanwhile.
TEST_F(DispatcherTest, RunsSyncCommandsOneAtATimeInArrivalOrderOnOneThread) {
    // Consulted by route_call only. The calls given directly to invoke_handler pass no permission
    // check.
    PermissionTable permissions;
    permissions.permit("in_order", "*");
    {
        std::lock_guard lock(run_log.mutex);
        // The log is shared by the whole process, so entries from an earlier run of this test
        // would break the comparison at the end.
        run_log.order.clear();
    }
    constexpr std::uint64_t calls = 40;
    for (std::uint64_t n = 0; n < calls; ++n) {
        const std::string payload = R"({"n":)" + std::to_string(n) + "}";
        // Even numbers arrive parsed and odd ones as text, so the two ways in alternate and must
        // still share a single queue. If text calls were queued separately, 1 could run before 0.
        if (n % 2 == 0) {
            ASSERT_TRUE(dispatcher_.invoke_handler(request("in_order", payload)));
        } else {
            route_call(dispatcher_, permissions, from_page("in_order", payload),
                       ReplyHandle(std::make_unique<RecordingSink>(answers_)));
        }
        // Adds an async call at n = 0, 8, 16, 24 and 32. That makes 5 extra answers, which is the
        // calls / 8 in the total of 45 awaited below.
        if (n % 8 == 0) {
            ASSERT_TRUE(dispatcher_.invoke_handler(request("preview_like", R"({"actor":"A"})")));
        }
    }
    const auto all = answers_.wait_for(calls + calls / 8);
    ASSERT_EQ(all.size(), calls + calls / 8);
    std::vector<std::string> in_order_answers;
    std::thread::id command_thread;
    for (const Answer& a : all) {
        EXPECT_TRUE(a.ok) << a.json;
        // The answer of the async calls: actor "A" and no bytes. They may land anywhere among the
        // others, so they are set aside before thread and order are compared.
        if (a.json == R"("A:0")") continue;
        if (in_order_answers.empty()) command_thread = a.thread;
        EXPECT_EQ(a.thread, command_thread);
        in_order_answers.push_back(a.json);
    }
    EXPECT_NE(command_thread, std::this_thread::get_id());
    std::vector<std::uint64_t> expected;
    for (std::uint64_t n = 0; n < calls; ++n) expected.push_back(n);
    std::lock_guard lock(run_log.mutex);
    EXPECT_EQ(run_log.order, expected);
    EXPECT_FALSE(run_log.overlapped);
    ASSERT_EQ(in_order_answers.size(), calls);
    // Checks the order of the answers as well as the order of the runs: the answers have to reach
    // the page in the order the calls were made.
    for (std::uint64_t n = 0; n < calls; ++n) EXPECT_EQ(in_order_answers[n], std::to_string(n));
}

// One call of check_issue: its payload and its answer.
struct ReadingCase {
    const char* name;
    const char* payload;
    std::string answer;
};

// Names the case in test listings.
void PrintTo(const ReadingCase& c, std::ostream* os) { *os << c.name; }

class ArgumentReading : public DispatcherTest, public ::testing::WithParamInterface<ReadingCase> {};

TEST_P(ArgumentReading, ReadsInOrderAndStopsAtTheFirstFailure) {
    const ReadingCase& c = GetParam();
    const Answer a = call("check_issue", c.payload);
    EXPECT_EQ(a.json, c.answer) << c.payload;
    // The expected outcome is derived from the expected text, so a case states it once. This works
    // as long as each failing case expects "invalid args" and no successful one contains those
    // words.
    EXPECT_EQ(a.ok, c.answer.find("invalid args") == std::string::npos) << c.payload;
}

// The lambda at the end turns each case's name into part of the test's name, so the names have to
// be unique and made only of characters that GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(
    Dispatcher, ArgumentReading,
    ::testing::Values(
        ReadingCase{"RecordAsObjectAndExtraKeysIgnored",
                    R"({"issue":{"code":"C","message":"M","field":null},"actor":"AB","extra":1})", R"("C/AB/<none>")"},
        ReadingCase{"RecordAsArrayAndNullOptional", R"({"issue":["C","M",null],"actor":"AB","note":null})",
                    R"("C/AB/<none>")"},
        ReadingCase{"OptionalGiven", R"({"issue":{"code":"C","message":"M","field":null},"actor":"AB","note":"n"})",
                    R"("C/AB/n")"},
        ReadingCase{"MissingRequiredKey", R"({"issue":{"code":"C","message":"M","field":null}})",
                    json_string("invalid args `actor` for command `check_issue`: command check_issue missing "
                                "required key actor")},
        // Both arguments wrong: only the first is reported.
        ReadingCase{"OnlyTheFirstOfTwoFailures", R"({"issue":{"code":"C"},"actor":7})",
                    json_string("invalid args `issue` for command `check_issue`: missing field `message`")},
        ReadingCase{"NullForARequiredText", R"({"issue":{"code":"C","message":"M","field":null},"actor":null})",
                    json_string("invalid args `actor` for command `check_issue`: invalid type: null, expected a "
                                "string")},
        ReadingCase{"WrongTypeForAnOptional",
                    R"({"issue":{"code":"C","message":"M","field":null},"actor":"AB","note":5})",
                    json_string("invalid args `note` for command `check_issue`: invalid type: integer `5`, "
                                "expected a string")},
        ReadingCase{"PayloadNotAnObject", R"([1,2])",
                    json_string("invalid args `issue` for command `check_issue`: command check_issue missing "
                                "required key issue")}),
    [](const ::testing::TestParamInfo<ReadingCase>& info) { return std::string(info.param.name); });

TEST_F(DispatcherTest, RefusesABytePayloadForAnyKey) {
    // The second argument marks the payload as bytes: the JSON array is turned into a byte vector.
    // Such a payload has no keys, so even the first argument cannot be looked up in it.
    auto raw = parse_invoke_payload("[1,2,3]", true);
    ASSERT_TRUE(raw);
    ASSERT_TRUE(dispatcher_.invoke_handler(
        InvokeRequest{"check_issue", std::move(*raw), ReplyHandle(std::make_unique<RecordingSink>(answers_)), "main"}));
    const auto all = answers_.wait_for(1);
    EXPECT_EQ(all[0].json, json_string("invalid args `issue` for command `check_issue`: command check_issue expected "
                                       "a value for key issue but the IPC call used a bytes payload"));
}

TEST_F(DispatcherTest, RunsAsyncCommandsOnAWorkerAndAnswersEachOnce) {
    constexpr int calls = 6;
    for (int i = 0; i < calls; ++i) {
        ASSERT_TRUE(dispatcher_.invoke_handler(
            request("preview_like", R"({"actor":"A)" + std::to_string(i) + R"(","bytes":[0,255,7]})")));
    }
    const auto all = answers_.wait_for(calls);
    ASSERT_EQ(all.size(), static_cast<std::size_t>(calls));
    std::vector<std::string> bodies;
    for (const Answer& a : all) {
        EXPECT_TRUE(a.ok);
        EXPECT_NE(a.thread, std::this_thread::get_id());
        bodies.push_back(a.json);
    }
    // Workers finish in any order, so the answers are sorted before they are compared. Sorting as
    // text matches the numbers only for single digits: with more than ten calls "A10:3" would come
    // before "A2:3".
    std::sort(bodies.begin(), bodies.end());
    for (int i = 0; i < calls; ++i) EXPECT_EQ(bodies[static_cast<std::size_t>(i)], "\"A" + std::to_string(i) + ":3\"");
    // Leaves time for a second answer to the same call to show up. The wait above stops as soon as
    // six have arrived and would not notice a seventh.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(answers_.size(), static_cast<std::size_t>(calls));
}

TEST_F(DispatcherTest, NamesTheCommandWhoseBodyRunsOnAThread) {
    EXPECT_EQ(call("who_runs", "{}").json, R"("who_runs")");
    EXPECT_EQ(call("who_runs_in_order", "{}").json, R"("who_runs_in_order")");
    // No command body runs on the test's own thread, so the name there is empty.
    EXPECT_EQ(command_on_this_thread(), "");
}

TEST_F(DispatcherTest, ReadsAsyncArgumentsOnTheWorkerWithTheSameTexts) {
    EXPECT_EQ(call("preview_like", "{}").json,
              json_string(
                  "invalid args `actor` for command `preview_like`: command preview_like missing required key actor"));
    // 256 is one above the largest byte value, so the whole argument is refused; the valid 1
    // before it is not kept.
    EXPECT_EQ(
        call("preview_like", R"({"actor":"A","bytes":[1,256]})").json,
        json_string("invalid args `bytes` for command `preview_like`: invalid value: integer `256`, expected u8"));
    EXPECT_EQ(call("preview_like", R"({"actor":"A","bytes":null})").json, R"("A:0")");
}

TEST_F(DispatcherTest, ReportsAWorkerThatEndsAbnormallyAndCarriesOn) {
    const Answer failed = call("preview_like", R"({"actor":"A","fail":true})");
    EXPECT_FALSE(failed.ok);
    // A failed outcome is answered as a JSON object with a code, unlike argument errors, which are
    // plain strings. The message joins the worker's own prefix with the text of the failed task,
    // which in turn ends with what the exception said.
    EXPECT_EQ(failed.json,
              R"({"code":"AUDIT_PROJECT_WORKER_FAILED","issues":[],"message":"Selection preview worker failed: )"
              R"(the task ended abnormally: assertion failed: units are sorted"})");
    // The same command is called again to show that the exception cost only the one call and the
    // runtime still takes work.
    const Answer next = call("preview_like", R"({"actor":"B","fail":false})");
    EXPECT_TRUE(next.ok);
    EXPECT_EQ(next.json, R"("B:0")");
}

TEST_F(DispatcherTest, AnswersForACommandThatDropsItsCallOrThrows) {
    // The first runs as an async command and the second as a sync one. In both the request goes
    // away unanswered, and its reply handle then sends this fixed text, so the page is not left
    // waiting.
    for (const char* name : {"forgetful", "throwing"}) {
        const Answer a = call(name, "{}");
        EXPECT_FALSE(a.ok) << name;
        EXPECT_EQ(a.json, R"("The command ended without an answer.")") << name;
    }
    // The command thread carries on after a sync body that threw.
    const Answer next = call("check_issue", R"({"issue":["C","M",null],"actor":"AB"})");
    EXPECT_TRUE(next.ok);
    EXPECT_EQ(next.json, R"("C/AB/<none>")");
}

// The shell's part of a call, which the window and quarrow_invoke share.
struct RouteCase {
    const char* name;
    IncomingCall call;
    std::string answer;
    // Both flags default to false, which fits the payload errors: they are failures, but they are
    // answered on the command's thread and not by the caller.
    bool ok = false;
    bool refused_by_shell = false;  // answered on the calling thread, before route_call returns
};

// Names the case in test listings.
void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class CallRouting : public DispatcherTest, public ::testing::WithParamInterface<RouteCase> {
protected:
    CallRouting() {
        // Allowed in the window "main" alone, so the case that calls it from "report" is refused
        // although the command exists. The other two are open to each window.
        permissions_.permit("generate_audit_selection_seed", "main");
        permissions_.permit("save_gl_template", "*");
        permissions_.permit("check_issue", "*");
    }
    PermissionTable permissions_;
};

TEST_P(CallRouting, RefusesInTheShellsWordsOrHandsTheCallOver) {
    const RouteCase& c = GetParam();
    route_call(dispatcher_, permissions_, c.call, ReplyHandle(std::make_unique<RecordingSink>(answers_)));
    // Checked before any waiting: a refusal by the shell has to be recorded by the time route_call
    // returns, and wait_for would hide a late one.
    if (c.refused_by_shell) {
        EXPECT_EQ(answers_.size(), 1u);
    }
    const auto all = answers_.wait_for(1);
    ASSERT_EQ(all.size(), 1u);
    const Answer& a = all[0];
    EXPECT_EQ(a.ok, c.ok);
    EXPECT_EQ(a.json, c.answer);
    // Compares both ways at once: a refusal must come from this thread, and anything handed over
    // must not.
    EXPECT_EQ(a.thread == std::this_thread::get_id(), c.refused_by_shell);
}

// The payload errors carry no refused_by_shell flag, because the text is parsed only after the
// call was handed over. In the truncated case `{"issue":` is nine characters long, which gives the
// column 9 in its message. A call with no command name is reported with an empty name, hence the
// two spaces in that text.
INSTANTIATE_TEST_SUITE_P(
    Dispatcher, CallRouting,
    ::testing::Values(
        RouteCase{"NoCommandNamed", IncomingCall{std::nullopt, "{}", false, "main", true},
                  json_string("Command  not allowed by ACL"), false, true},
        RouteCase{"NotFromTheProgramsOwnPage",
                  IncomingCall{"generate_audit_selection_seed", "{}", false, "main", false},
                  json_string("Command generate_audit_selection_seed not allowed by ACL"), false, true},
        RouteCase{"NameWithoutPermission", from_page("drop_all_tables"),
                  json_string("Command drop_all_tables not allowed by ACL"), false, true},
        RouteCase{"PermittedInAnotherWindowOnly",
                  IncomingCall{"generate_audit_selection_seed", "{}", false, "report", true},
                  json_string("Command generate_audit_selection_seed not allowed by ACL"), false, true},
        RouteCase{"PayloadThatIsNotJson", from_page("check_issue", R"({"issue":)"),
                  json_string("invalid payload for command `check_issue`: EOF while parsing a value at line 1 "
                              "column 9")},
        RouteCase{"BytePayloadWithANumberAbove255", from_page("check_issue", "[1,256]", true),
                  json_string("invalid payload for command `check_issue`: invalid value: integer `256`, expected "
                              "u8")},
        RouteCase{"PermittedButNotHandled", from_page("save_gl_template"),
                  json_string("Command save_gl_template not found"), false, true},
        RouteCase{"HandedToTheCommand", from_page("check_issue", R"({"issue":["C","M",null],"actor":"AB"})"),
                  R"("C/AB/<none>")", true}),
    [](const ::testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

// A call of a command that is not sync reaches its worker as text: a project is never parsed on
// the window's thread, and an unreadable payload is refused there in the shell's words.
TEST_F(DispatcherTest, ReadsTheTextOfAnAsyncCallOnItsWorker) {
    PermissionTable permissions;
    permissions.permit("preview_like", "*");
    // The first text stops after nine characters and cannot be parsed; the second is complete and
    // carries one byte, so its answer is "A:1".
    for (const char* payload : {R"({"actor":)", R"({"actor":"A","bytes":[1]})"}) {
        route_call(dispatcher_, permissions, from_page("preview_like", payload),
                   ReplyHandle(std::make_unique<RecordingSink>(answers_)));
    }
    auto all = answers_.wait_for(2);
    ASSERT_EQ(all.size(), 2u);
    // The two calls may finish in either order. Sorting puts "A:1" before the text starting with
    // "invalid", since capital letters come before small ones.
    std::sort(all.begin(), all.end(), [](const Answer& a, const Answer& b) { return a.json < b.json; });
    EXPECT_EQ(all[0].json, R"("A:1")");
    EXPECT_TRUE(all[0].ok);
    EXPECT_EQ(all[1].json,
              json_string("invalid payload for command `preview_like`: EOF while parsing a value at line 1 column 9"));
    EXPECT_FALSE(all[1].ok);
    for (const Answer& a : all) EXPECT_NE(a.thread, std::this_thread::get_id());
}

// A sync call's text is read on the command thread too, refused there in the shell's words.
TEST_F(DispatcherTest, ReadsTheTextOfASyncCallOnTheCommandThread) {
    PermissionTable permissions;
    permissions.permit("check_issue", "*");
    for (const char* payload : {R"({"issue":)", R"({"issue":["C","M",null],"actor":"AB"})"}) {
        route_call(dispatcher_, permissions, from_page("check_issue", payload),
                   ReplyHandle(std::make_unique<RecordingSink>(answers_)));
    }
    const auto all = answers_.wait_for(2);
    ASSERT_EQ(all.size(), 2u);
    // No sorting here, unlike the async test: sync calls are answered in arrival order, so the
    // refusal of the first text must come first.
    EXPECT_EQ(all[0].json,
              json_string("invalid payload for command `check_issue`: EOF while parsing a value at line 1 column 9"));
    EXPECT_EQ(all[1].json, R"("C/AB/<none>")");
    for (const Answer& a : all) EXPECT_NE(a.thread, std::this_thread::get_id());
}

// The engagement of a call, as its JSON text: two sections, the first with a finalised project.
std::string engagement_text() {
    std::string text;
    records::write_json_compact(records::test::sample_engagement(), text);
    return text;
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
    // Only the first match is changed, which is enough to spoil one field of one section.
    const std::size_t at = text.find(from);
    // A sample that no longer contains the text would otherwise leave the case running on an
    // unchanged engagement.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

struct SkippingCase {
    const char* name;
    const char* command;
    std::string engagement;
    // The complete answer when `ok` is true, and only its beginning when it is false, so those
    // cases do not depend on the reader's exact wording after the argument or command name.
    std::string answer;
    bool ok;
};

// Names the case in test listings.
void PrintTo(const SkippingCase& c, std::ostream* os) { *os << c.name; }

class PayloadSkipping : public DispatcherTest, public ::testing::WithParamInterface<SkippingCase> {};

// A command whose registry entry skips the sections' projects reads its engagement without them:
// a project costs no tree, and one the project reader would refuse passes; the same body reading
// the payload whole sees the project and refuses a malformed one.
TEST_P(PayloadSkipping, LeavesTheSectionsProjectsUnread) {
    const SkippingCase& c = GetParam();
    PermissionTable permissions;
    permissions.permit(c.command, "*");
    // The engagement goes in as raw JSON text and not as a quoted string, so whatever a case has
    // spoiled reaches the parser unchanged.
    const std::string payload =
        R"({"engagement":)" + c.engagement + R"(,"accountId":"acc-rev","populationAmount":"120.50","judgements":null})";
    route_call(dispatcher_, permissions, from_page(c.command, payload),
               ReplyHandle(std::make_unique<RecordingSink>(answers_)));
    const auto all = answers_.wait_for(1);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].ok, c.ok);
    if (c.ok) {
        EXPECT_EQ(all[0].json, c.answer);
    } else {
        EXPECT_TRUE(all[0].json.starts_with(c.answer)) << all[0].json;
    }
}

// Skipping leaves out the project's fields, not its syntax. "projectId":7 is valid JSON of the
// wrong type and passes when skipped, while the bare p-1 is no JSON at all and fails the whole
// payload, before any argument is read. The spoiled entityName lies outside the projects and is
// refused in both ways of reading.
INSTANTIATE_TEST_SUITE_P(
    Dispatcher, PayloadSkipping,
    ::testing::Values(
        SkippingCase{"WholeSeesTheProject", "section_reader", engagement_text(), R"("acc-rev:2:1")", true},
        SkippingCase{"SkippingLeavesItOut", "section_reader_skipping", engagement_text(), R"("acc-rev:2:0")", true},
        SkippingCase{"WholeRefusesAMalformedProject", "section_reader",
                     replaced(engagement_text(), R"("projectId":"p-1")", R"("projectId":7)"),
                     "\"invalid args `engagement` for command `section_reader`: ", false},
        SkippingCase{"SkippingPassesAMalformedProject", "section_reader_skipping",
                     replaced(engagement_text(), R"("projectId":"p-1")", R"("projectId":7)"), R"("acc-rev:2:0")", true},
        SkippingCase{"SkippingStillReadsTheRestOfTheEngagement", "section_reader_skipping",
                     replaced(engagement_text(), R"("entityName":"Northwind Ltd")", R"("entityName":7)"),
                     "\"invalid args `engagement` for command `section_reader_skipping`: ", false},
        SkippingCase{"SkippingRefusesAProjectThatIsNotJson", "section_reader_skipping",
                     replaced(engagement_text(), R"("projectId":"p-1")", R"("projectId":p-1)"),
                     "\"invalid payload for command `section_reader_skipping`: ", false}),
    [](const ::testing::TestParamInfo<SkippingCase>& info) { return std::string(info.param.name); });

TEST(TaskRuntimeTest, CancelsBlockingWorkAfterShutdown) {
    TaskRuntime runtime(1, 1);
    runtime.shutdown();
    // Work offered after shutdown has to come back as a failure; it must neither run nor block the
    // caller.
    const auto done = runtime.run_blocking([] { return 1; });
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().kind, TaskFailure::Kind::cancelled);
    EXPECT_EQ(done.error().message(), "the task was cancelled");
}

TEST(InvokePayloadTest, ReadsJsonOrBytes) {
    auto bytes = parse_invoke_payload("[0, 17, 255]", true);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(*bytes), (std::vector<std::uint8_t>{0, 17, 255}));
    // One number out of range fails the whole payload; the bytes before it are not returned.
    EXPECT_FALSE(parse_invoke_payload("[0, 256]", true));
    EXPECT_FALSE(parse_invoke_payload("{\"a\":", false));
    auto value = parse_invoke_payload(R"({"b":1,"a":2})", false);
    ASSERT_TRUE(value);
    EXPECT_NE(std::get<platform::JsonValue>(*value).find("a"), nullptr);
}

TEST(TaskFailureTest, DescribesHowTheTaskEnded) {
    // Throws for real and describes the exception from inside the handler, because
    // std::current_exception returns something only there. If nothing were thrown, the empty
    // string would match none of the expected texts.
    const auto of = [](auto thrower) {
        try {
            thrower();
        } catch (...) {
            return failed_task(std::current_exception()).message();
        }
        return std::string();
    };
    EXPECT_EQ(of([] { throw std::logic_error("units are sorted"); }), "the task ended abnormally: units are sorted");
    // An int is not a std::exception and has no what(), so the message ends without a detail.
    EXPECT_EQ(of([] { throw 7; }), "the task ended abnormally");
    // A broken promise means the task went away without storing a result, so it is reported as
    // cancelled and not as an abnormal end.
    EXPECT_EQ(of([] { throw std::future_error(std::future_errc::broken_promise); }), "the task was cancelled");
}

TEST(CommandTableTest, BodiesAreRegisteredUnderTableNamesWithTheTableMode) {
    // Without this check an empty list would pass the loop below without testing anything.
    ASSERT_FALSE(command_bodies().empty());
    const std::vector<CommandHandler> handlers = program_command_handlers();
    // The loop pairs handlers and bodies by index, so the two lists must have the same length and
    // the same order.
    ASSERT_EQ(handlers.size(), command_bodies().size());
    for (std::size_t i = 0; i < handlers.size(); ++i) {
        const CommandInfo* row = find_command(handlers[i].name);
        ASSERT_NE(row, nullptr) << handlers[i].name;
        EXPECT_EQ(handlers[i].mode, row->mode) << handlers[i].name;
        EXPECT_EQ(handlers[i].body, command_bodies()[i].body) << handlers[i].name;
    }
    EXPECT_EQ(find_command("generate_audit_selection_seed")->mode, CommandMode::sync);
}

TEST(CommandTableTest, HoldsFourteenSyncCommandsAndTwentyFourWithABlockingWorker) {
    const auto count = [](CommandMode mode) {
        return std::count_if(COMMAND_TABLE.begin(), COMMAND_TABLE.end(),
                             [&](const CommandInfo& info) { return info.mode == mode; });
    };
    // The counts are written out on purpose: 14, 24 and 6 make 44 rows, and adding a command or
    // changing its mode has to be matched here.
    EXPECT_EQ(count(CommandMode::sync), 14);
    EXPECT_EQ(count(CommandMode::blocking), 24);
    EXPECT_EQ(count(CommandMode::async), 6);
    for (const char* name :
         {"save_audit_engagement", "open_audit_engagement", "open_launch_engagement", "export_audit_selection_workbook",
          "save_audit_sample_to_zelvik_folder", "save_gl_template"}) {
        ASSERT_NE(find_command(name), nullptr) << name;
        EXPECT_EQ(find_command(name)->mode, CommandMode::async) << name;
    }
}

// Only the three commands that read an engagement's details and one section's own fields skip the
// sections' projects; every command that changes or saves the engagement reads it whole.
TEST(CommandTableTest, OnlyTheSectionReadersSkipTheSectionsProjects) {
    for (const CommandInfo& row : COMMAND_TABLE) {
        const bool reads_a_section = row.name == "plan_audit_account_sample" ||
                                     row.name == "derive_audit_account_factor" ||
                                     row.name == "resolve_audit_account_facts";
        if (reads_a_section) {
            ASSERT_EQ(row.skipped.size(), 1u) << row.name;
            EXPECT_EQ(row.skipped[0], "engagement.accounts[].project") << row.name;
            EXPECT_EQ(row.mode, CommandMode::sync) << row.name;
        } else {
            EXPECT_TRUE(row.skipped.empty()) << row.name;
        }
    }
    for (const CommandHandler& handler : program_command_handlers()) {
        // Compares addresses, not contents: a handler has to refer to the same list as its table
        // row. A copy with equal paths would fail.
        EXPECT_EQ(handler.skipped.data(), find_command(handler.name)->skipped.data()) << handler.name;
    }
}

TEST(CommandTableTest, FindsOnlyWholeNames) {
    for (const char* name : {"", "generate_audit_selection", "Generate_audit_selection_seed",
                             "generate_audit_selection_seed ", "e2e_open_dialog"}) {
        EXPECT_EQ(find_command(name), nullptr) << name;
    }
    // Also fixes this command as the last row, so it shows that the lookup reaches the end of the
    // table and returns a pointer into it. Appending another row means changing this line.
    EXPECT_EQ(find_command("check_audit_rule_fields"), &COMMAND_TABLE.back());
}

TEST(CommandTableTest, NamesEachArgumentByItsKey) {
    // The C++ names use underscores while the page sends camel case. The key is the text looked up
    // in the payload, so a change here would make the page's argument count as missing.
    EXPECT_EQ(args::save_audit_engagement::current_path.key, "currentPath");
    EXPECT_EQ(args::finalise_audit_selection_pair::firm_policy_override.key, "firmPolicyOverride");
    EXPECT_EQ(args::accept_audit_import::expected_acceptance_fingerprint.key, "expectedAcceptanceFingerprint");
}

}  // namespace
}  // namespace quarrow::commands
