#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/command_dispatcher.h"
#include "commands/command_services.h"
#include "shell/page_watch_detail.h"

namespace quarrow::shell {

// How the page's calls reach the native side. The shared-memory channel of the program's web-process
// extension carries large documents at memory speed; the script-message channel is WebKit's own,
// kept for comparison.
enum class BridgeTransport { shared_memory, script_messages };

// How one build of the program assembles its shell. The shipped program uses the defaults;
// the test build of the program for the end-to-end suite sets the rest.
struct ShellOptions {
    // Lets WebKitWebDriver drive the window (it passes --automation to the program it starts).
    bool allow_automation = false;
    // The file-dialog service; the native GTK dialogs when empty.
    std::function<std::unique_ptr<commands::DialogService>()> make_dialog_service;
    // The clock and the environment the commands see; the system's when empty.
    std::function<std::unique_ptr<commands::Clock>()> make_clock;
    std::function<std::unique_ptr<commands::Environment>()> make_environment;
    // The document store the commands read and write files through; the disk as it is when empty.
    std::function<std::unique_ptr<commands::DocumentStoreService>()> make_document_store;
    // Commands dispatched and permitted beside the program's own.
    std::vector<commands::CommandHandler> extra_commands;
    // Scripts run in the window's top frame at document start, after the bridge's and before the
    // page's own.
    std::vector<std::string> extra_page_scripts;
    BridgeTransport bridge = BridgeTransport::shared_memory;
    // How long the page may leave the program's question unanswered before the window offers to
    // end it and load it again: with no work of the user's under way, and while at it.
    detail::SilenceAllowed page_silence_allowed;
    // The test build's stand-in for the user's click that loads a stopped page again.
    bool reload_stopped_page = false;
    // The test build's record of what the window saw of its page (which process answered, each
    // message shown), a line each, appended to this file; none when empty. A test cannot ask the
    // page: its driver's session ends with the page that stopped.
    std::string page_watch_log;
    // The test build's pictures of the window each time its bar changes, in this folder; none when
    // empty.
    std::string window_pictures;
    // The test build's stand-ins for the user's answers to the window's own question before it
    // closes over a page that cannot answer, in turn: true to close. The question waits for the
    // user once they are used up.
    std::vector<bool> close_question_answers;
};

// Builds the context, opens the window and runs the event loop until the window closes;
// returns the process's exit code.
int run_shell(ShellOptions options);

// Asks the window to close as its close button does: the page may keep it open. Safe from any
// thread; nothing happens when no window is open.
void request_window_close();

// The program's entry: run_shell with the shipped defaults, then the process ends.
[[noreturn]] void run_app();

}  // namespace quarrow::shell
