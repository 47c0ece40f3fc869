#pragma once
// Calling the program's commands as the page does, without a window: JSON arguments in, the one
// answer out. Dialogs are answered from a script, and every dialog request is kept for the test to
// look at.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/command_bodies.h"
#include "commands/command_dispatcher.h"
#include "commands/stand_ins.h"
#include "platform/json/json_text.h"
#include "platform/json/json_write.h"

namespace quarrow::testing {

// Answers dialogs in turn from a script (nothing: cancelled; a choice without a path: not a local
// file) and records each request. Once the script is used up every dialog is cancelled.
class RecordingDialogService final : public commands::DialogService {
public:
    std::optional<commands::FileDialogChoice> show(const commands::FileDialogRequest& request) override {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        if (next_ >= answers_.size()) return std::nullopt;
        return answers_[next_++];
    }
    void answer_with(std::optional<commands::FileDialogChoice> answer) {
        std::lock_guard lock(mutex_);
        answers_.push_back(std::move(answer));
    }
    void choose(const std::filesystem::path& path) { answer_with(commands::FileDialogChoice{path}); }
    void cancel() { answer_with(std::nullopt); }
    void choose_remote() { answer_with(commands::FileDialogChoice{std::nullopt}); }
    std::vector<commands::FileDialogRequest> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    std::mutex mutex_;
    std::vector<std::optional<commands::FileDialogChoice>> answers_;
    std::size_t next_ = 0;
    std::vector<commands::FileDialogRequest> requests_;
};

// One answer as the page receives it: a success carries the result's JSON text, a failure the
// error's (an object for a CommandError, a string for an argument error).
struct CommandAnswer {
    bool ok = false;
    std::string json;
};

class CommandCaller {
public:
    CommandCaller() : dispatcher_(services_, commands::program_command_handlers()) {}
    explicit CommandCaller(commands::VariableMap environment)
        : environment_(std::move(environment)), dispatcher_(services_, commands::program_command_handlers()) {}
    // The clock stopped at `now`, for the commands that record when they ran.
    explicit CommandCaller(platform::Timestamp now)
        : clock_(now), dispatcher_(services_, commands::program_command_handlers()) {}
    CommandCaller(commands::VariableMap environment, platform::Timestamp now)
        : clock_(now),
          environment_(std::move(environment)),
          dispatcher_(services_, commands::program_command_handlers()) {}

    // Calls `command` with the JSON text of its arguments and waits for its one answer. The text
    // is handed over as the shell hands the page's, so the command reads it as it would there.
    CommandAnswer call(std::string command, std::string_view arguments = "{}") {
        auto box = std::make_shared<Box>();
        const commands::CommandHandler* handler = dispatcher_.find(command);
        EXPECT_NE(handler, nullptr) << command;
        if (handler == nullptr) return CommandAnswer{false, "<no such command>"};
        dispatcher_.hand_over(*handler, std::string(arguments), false,
                              commands::ReplyHandle(std::make_unique<Sink>(box)), "main");
        std::unique_lock lock(box->mutex);
        EXPECT_TRUE(box->changed.wait_for(lock, std::chrono::seconds(20), [&] { return box->answer.has_value(); }))
            << "no answer";
        return box->answer.value_or(CommandAnswer{false, "<no answer>"});
    }

    RecordingDialogService& dialogs() { return dialogs_; }
    // What the window keeps across a reload of its page; the shell tells it when the page stops.
    commands::PageRecovery& recovery() { return recovery_; }

private:
    struct Box {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<CommandAnswer> answer;
    };
    class Sink final : public commands::ReplySink {
    public:
        explicit Sink(std::shared_ptr<Box> box) : box_(std::move(box)) {}
        void send_success(std::string body) override { put({true, std::move(body)}); }
        void send_error(std::string error) override { put({false, std::move(error)}); }

    private:
        void put(CommandAnswer answer) {
            std::lock_guard lock(box_->mutex);
            box_->answer = std::move(answer);
            box_->changed.notify_all();
        }
        std::shared_ptr<Box> box_;
    };

    commands::TaskRuntime runtime_{4, 2};
    RecordingDialogService dialogs_;
    commands::FixedClock clock_{platform::Timestamp()};
    commands::FixedEnvironment environment_{{}};
    commands::DiskDocumentStore documents_;
    commands::PageRecovery recovery_;
    commands::CommandServices services_{runtime_, dialogs_, clock_, environment_, documents_, recovery_};
    commands::CommandDispatcher dispatcher_;
};

// The one answer of a body called directly, on this thread: "ok " and the reply, or the error.
class CapturedReply final : public commands::ReplySink {
public:
    explicit CapturedReply(std::optional<std::string>& into) : into_(into) {}
    void send_success(std::string body) override { into_ = "ok " + body; }
    void send_error(std::string error) override { into_ = std::move(error); }

private:
    std::optional<std::string>& into_;
};

// The answer of a body called directly on a runtime already shut down, so that its worker never
// runs: what the page hears when the blocking pool cancels the work.
inline std::optional<std::string> answer_without_workers(commands::CommandBody body, std::string_view arguments) {
    commands::TaskRuntime runtime(1, 1);
    runtime.shutdown();
    commands::ScriptedDialogService dialogs({});
    commands::FixedClock clock{platform::Timestamp()};
    commands::FixedEnvironment environment({});
    commands::DiskDocumentStore documents;
    commands::PageRecovery recovery;
    commands::CommandServices services{runtime, dialogs, clock, environment, documents, recovery};
    auto payload = commands::parse_invoke_payload(arguments, false);
    EXPECT_TRUE(payload.has_value()) << arguments;
    if (!payload) return std::nullopt;
    std::optional<std::string> answer;
    body(commands::InvokeRequest{"direct", std::move(*payload),
                                 commands::ReplyHandle(std::make_unique<CapturedReply>(answer)), "main"},
         services);
    return answer;
}

// A text as a JSON string, for building arguments.
inline std::string json_text(std::string_view text) {
    std::string out;
    platform::append_json_string(out, text);
    return out;
}

// The JSON of an error answer's code and message, parsed.
inline std::string error_code_of(const CommandAnswer& answer) {
    auto value = platform::parse_json(answer.json);
    if (!value || value->kind() != platform::JsonValue::Kind::Object) return "<not an error object>";
    const platform::JsonValue* code = value->find("code");
    return code != nullptr && code->kind() == platform::JsonValue::Kind::String ? std::string(code->as_string())
                                                                                : "<no code>";
}

}  // namespace quarrow::testing
