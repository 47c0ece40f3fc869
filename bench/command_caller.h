#pragma once
// The program's dispatcher with its real store and a stopped clock, called as the page calls it,
// for the benchmarks that time a command from call to answer.

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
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
#include "platform/timestamp.h"

namespace quarrow::bench {

// One answer, awaited: the reply's JSON text, or the error's.
struct Answer {
    bool ok = false;
    std::string text;
};

class Caller {
public:
    // Dialogs are answered from `dialogs` in turn, then cancelled.
    explicit Caller(platform::Timestamp now, std::vector<std::optional<commands::FileDialogChoice>> dialogs = {})
        : dialogs_(std::move(dialogs)), clock_(now), dispatcher_(services_, commands::program_command_handlers()) {}

    // The arguments' text is handed over as the window hands it, so that each command reads them
    // as it does there (straight into its records where it can).
    Answer call(std::string_view command, std::string_view arguments) {
        const commands::CommandHandler* handler = dispatcher_.find(command);
        if (handler == nullptr) return {false, "no such command"};
        auto box = std::make_shared<Box>();
        dispatcher_.hand_over(*handler, std::string(arguments), false,
                              commands::ReplyHandle(std::make_unique<Sink>(box)), "main");
        std::unique_lock lock(box->mutex);
        box->changed.wait(lock, [&] { return box->answer.has_value(); });
        return std::move(*box->answer);
    }

private:
    struct Box {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<Answer> answer;
    };
    class Sink final : public commands::ReplySink {
    public:
        explicit Sink(std::shared_ptr<Box> box) : box_(std::move(box)) {}
        void send_success(std::string body) override { put({true, std::move(body)}); }
        void send_error(std::string error) override { put({false, std::move(error)}); }

    private:
        void put(Answer answer) {
            std::lock_guard lock(box_->mutex);
            box_->answer = std::move(answer);
            box_->changed.notify_all();
        }
        std::shared_ptr<Box> box_;
    };

    commands::TaskRuntime runtime_{4, 2};
    commands::ScriptedDialogService dialogs_;
    commands::FixedClock clock_;
    commands::FixedEnvironment environment_{{}};
    commands::DiskDocumentStore documents_;
    commands::PageRecovery recovery_;
    commands::CommandServices services_{runtime_, dialogs_, clock_, environment_, documents_, recovery_};
    commands::CommandDispatcher dispatcher_;
};

}  // namespace quarrow::bench
