// The program as the end-to-end suite runs it: the same shell and commands, with the seams that
// the shipped program does not have. WebKitWebDriver may drive the window (it passes
// --automation); the services may be stood in for from the command line (stand_ins.h: file
// dialogs answered from --dialog-script=FILE, without which the native dialogs open; the clock
// stopped by --now=TIME; the environment fixed by --environment=FILE; the files written, and
// the engagement and ledger files opened, kept inside --store-root=DIR), and the page's clock
// stopped with the commands' (its changes are stamped in the page); and three extra commands open
// a file dialog, show what the clock and the environment say, and close the window as its close
// button does; two more give the bridge benchmark a large payload to carry up and a large answer
// to carry down; and one closes the window some seconds later, when the page may no longer answer.
// How the window answers a page that stopped is set by --reload-stopped-page,
// --page-silence=SECONDS, --busy-page-silence=SECONDS, --page-watch-log=FILE and
// --close-question-answers=ANSWERS; --window-pictures=DIR keeps what the window showed.
#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <variant>

#include <glib.h>

#include "commands/command_arguments.h"
#include "commands/command_reply.h"
#include "commands/stand_ins.h"
#include "platform/allocator_options.h"
#include "platform/json/json_write.h"
#include "platform/timestamp.h"
#include "shell/run_app.h"

namespace {

using namespace quarrow;

// e2e_open_dialog {title}: opens an open-file dialog and answers {path} or null when cancelled.
void e2e_open_dialog(commands::InvokeRequest request, commands::CommandServices& services) {
    auto title = commands::read_argument<std::string>(request, "title");
    if (!title) return commands::answer_argument_error(request.reply, title.error());
    const commands::FileDialogRequest dialog{
        .kind = commands::FileDialogRequest::Kind::open,
        .title = *title,
        .filters = {{"Excel workbook", {"xlsx"}}},
        .start_folder = std::nullopt,
        .default_name = std::nullopt,
    };
    const auto choice = services.dialogs.show(dialog);
    if (!choice) return commands::answer_null(request.reply);
    if (!choice->local_path) {
        return commands::answer_error(
            request.reply, commands::CommandError::make("E2E_PATH_INVALID", "The selected path is invalid."));
    }
    std::string body = "{\"path\":";
    platform::append_json_string(body, choice->local_path->string());
    body += '}';
    request.reply.success(std::move(body));
}

// e2e_services {variable}: answers {now, value}: the clock's time and the variable's value (or null).
void e2e_services(commands::InvokeRequest request, commands::CommandServices& services) {
    auto variable = commands::read_argument<std::string>(request, "variable");
    if (!variable) return commands::answer_argument_error(request.reply, variable.error());
    std::string body = "{\"now\":";
    platform::append_json_string(body, platform::format_rfc3339(services.clock.now()));
    body += ",\"value\":";
    if (const auto value = services.environment.variable(*variable)) {
        platform::append_json_string(body, *value);
    } else {
        body += "null";
    }
    body += '}';
    request.reply.success(std::move(body));
}

// e2e_close_window: answers null, then asks the window to close as the window manager's close
// button does, so that the page is asked first. The answer goes first, so that the call returns
// before the window may go.
void e2e_close_window(commands::InvokeRequest request, commands::CommandServices&) {
    commands::answer_null(request.reply);
    shell::request_window_close();
}

// e2e_close_window_after {seconds}: answers null, and that many seconds later asks the window to
// close as e2e_close_window does: the request reaches a page that is by then stuck or busy.
void e2e_close_window_after(commands::InvokeRequest request, commands::CommandServices&) {
    auto seconds = commands::read_argument<std::uint64_t>(request, "seconds");
    if (!seconds) return commands::answer_argument_error(request.reply, seconds.error());
    commands::answer_null(request.reply);
    g_timeout_add_seconds(
        static_cast<guint>(std::min<std::uint64_t>(*seconds, 3600)),
        [](gpointer) {
            shell::request_window_close();
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

// e2e_bridge_sink {…}: answers {bytes}, the length of the payload's text, without reading it: the
// time of a call is then the bridge's carrying of the text and nothing else.
void e2e_bridge_sink(commands::InvokeRequest request, commands::CommandServices&) {
    const auto* text = std::get_if<commands::PayloadText>(&request.payload);
    std::string body = "{\"bytes\":";
    body += std::to_string(text == nullptr ? 0 : text->text.view().size());
    body += '}';
    request.reply.success(std::move(body));
}

// e2e_bridge_source {size, ascii, ballast?}: answers {text}, one string of `size` bytes of UTF-8:
// all ASCII, or a repeated mix of ASCII with 'ž' and '€' (characters outside Latin-1, which the
// page holds as two bytes each) padded with ASCII to the exact size. The ballast, any JSON, is
// checked and left unbuilt, so that a round trip can carry a large text up and one back.
void e2e_bridge_source(commands::InvokeRequest request, commands::CommandServices&) {
    auto size = commands::read_argument<std::uint64_t>(request, "size");
    if (!size) return commands::answer_argument_error(request.reply, size.error());
    auto ascii = commands::read_argument<bool>(request, "ascii");
    if (!ascii) return commands::answer_argument_error(request.reply, ascii.error());
    constexpr std::string_view PREFIX = "{\"text\":\"";
    constexpr std::string_view MIXED =
        "ab\xc5\xbe\xe2\x82\xac"
        "c";  // "abž€c": 8 bytes
    const std::string_view unit = *ascii ? std::string_view("x") : MIXED;
    const std::size_t whole = *size / unit.size() * unit.size();
    std::string body;
    body.reserve(PREFIX.size() + *size + 2);
    body += PREFIX;
    body.resize(PREFIX.size() + *size, 'x');
    // One unit, then the filled part copied after itself: a few dozen copies fill a GB.
    char* const text = body.data() + PREFIX.size();
    if (whole > 0) std::memcpy(text, unit.data(), unit.size());
    for (std::size_t filled = unit.size(); filled < whole;) {
        const std::size_t step = std::min(filled, whole - filled);
        std::memcpy(text + filled, text, step);
        filled += step;
    }
    body += "\"}";
    request.reply.success(std::move(body));
}

// Read but not built: the round trip's text going up.
constexpr std::array<std::string_view, 1> SOURCE_SKIPPED = {"ballast"};

// The rest of the page's stopped clock, after `stopped` (milliseconds since 1970) is defined.
// `new Date()` without arguments, `Date()` and `Date.now()` tell the stopped time; every other use
// of Date (with arguments, its statics, subclasses, instanceof) is the page's own.
constexpr std::string_view STOPPED_DATE_SCRIPT = R"js(
  const RealDate = Date;
  function StoppedDate(...args) {
    if (new.target === undefined) return new RealDate(stopped).toString();
    return Reflect.construct(RealDate, args.length === 0 ? [stopped] : args, new.target);
  }
  Object.defineProperties(StoppedDate, {
    length: { value: RealDate.length },
    name: { value: RealDate.name },
    prototype: { value: RealDate.prototype },
    now: { value: () => stopped, writable: true, configurable: true },
  });
  Object.setPrototypeOf(StoppedDate, RealDate);
  Object.defineProperty(RealDate.prototype, 'constructor', { value: StoppedDate, writable: true, configurable: true });
  window.Date = StoppedDate;
})();
)js";

// A page script that stops the page's clock at `at`, the commands' stopped clock, so that what
// the page stamps (a rule's change, a manual addition) is no later than what the commands stamp.
// A page's Date holds milliseconds: a finer part is dropped, and a leap second, which a page
// cannot write, is held at its last millisecond.
std::string stopped_page_clock(platform::Timestamp at) {
    const std::uint32_t millis = std::min<std::uint32_t>(at.nanos() / 1'000'000, 999);
    const auto page_instant = platform::Timestamp::from_unix(at.unix_seconds(), millis * 1'000'000);
    std::string script = "(() => {\n  'use strict';\n  const stopped = Date.parse(";
    platform::append_json_string(script, platform::format_rfc3339(page_instant.value_or(at)));
    script += ");";
    script += STOPPED_DATE_SCRIPT;
    return script;
}

// With --page-watch-log, the page's clicks and where its buttons lie go to the record too: which
// button each click reached (its label, else the element's name), and, whenever it changes, the
// view's height and each button's label and middle within the view, so that a test clicking with the real pointer
// (where the driver has gone with a crashed page) knows where to click and what the page took.
constexpr std::string_view PAGE_EVENTS_SCRIPT = R"((() => {
  'use strict';
  const post = (message) => window.webkit.messageHandlers.quarrowWindow.postMessage(message);
  const named = (b) => (b.getAttribute('aria-label') || b.innerText || '').replace(/\s+/g, ' ').trim().slice(0, 80);
  document.addEventListener('click', (event) => {
    const button = event.target instanceof Element ? event.target.closest('button') : null;
    post({ pageEvent: 'clicked ' + (button ? named(button) : event.target.nodeName) });
  }, true);
  let told = '';
  setInterval(() => {
    const buttons = [...document.querySelectorAll('button')].map((b) => {
      const r = b.getBoundingClientRect();
      return [named(b), Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
    });
    const text = JSON.stringify({ height: window.innerHeight, buttons });
    if (text !== told) post({ pageEvent: 'buttons ' + (told = text) });
  }, 200);
})();)";

constexpr std::string_view USAGE =
    "usage: quarrow_e2e [--automation] [--bridge=script] [--dialog-script=FILE] [--now=TIME] [--environment=FILE]\n"
    "                   [--store-root=DIR] [--reload-stopped-page] [--page-silence=SECONDS]\n"
    "                   [--busy-page-silence=SECONDS] [--page-watch-log=FILE]\n"
    "                   [--close-question-answers=ANSWERS] [--window-pictures=DIR]\n"
    "\n"
    "The program with the seams the end-to-end suite needs: its window, its page and its commands, with\n"
    "extra e2e_ commands for the suite (a file dialog, the clock and environment, closing the window,\n"
    "the bridge benchmark's payloads).\n"
    "\n"
    "options:\n"
    "  --automation          WebKitWebDriver opens and drives the window (it passes this itself)\n"
    "  --bridge=script       the page's calls over WebKit's script messages instead of shared memory\n"
    "  --dialog-script=FILE  a JSON array answering the file dialogs in turn: a path, or null to cancel;\n"
    "                        without it the native dialogs open\n"
    "  --now=TIME            the commands' and the page's clock stopped at an RFC 3339 date-time\n"
    "  --environment=FILE    a JSON object of variable names to texts: the only variables there are\n"
    "  --store-root=DIR      the engagement and ledger files, exports, packets and templates written or\n"
    "                        opened inside DIR, which must exist; a workbook or interchange file that a\n"
    "                        command is given is read where it lies\n"
    "  --reload-stopped-page a page that crashed or stopped answering is loaded again at once, as the\n"
    "                        window's button would\n"
    "  --page-silence=SECONDS  how long the page may leave the program unanswered before the window\n"
    "                        offers to end it (10 when not given)\n"
    "  --busy-page-silence=SECONDS  the same while a call is in flight, its answer is being taken in or\n"
    "                        the page's busy label is up (180 when not given)\n"
    "  --close-question-answers=ANSWERS  the user's answers, in turn, to the window's own question\n"
    "                        before it closes over a page that does not answer: keep or close, by\n"
    "                        commas (keep,close); once used up the question waits\n"
    "  --window-pictures=DIR a PNG of the window in DIR each time the bar over the page changes, of\n"
    "                        the window's own question, and of a page loaded again once it has opened\n"
    "  --page-watch-log=FILE what the window saw of its page, a line each: the program, each process\n"
    "                        that answered for the page, each call it made, each message shown\n"
    "  --help                this text\n";

}  // namespace

int main(int argc, char** argv) {
    // Asked for its usage, the program says it and opens no window.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fwrite(USAGE.data(), 1, USAGE.size(), stdout);
            return 0;
        }
    }
    platform::set_allocator_options();
    shell::ShellOptions options;
    commands::StandInOptions stand_ins;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--automation") {
            options.allow_automation = true;
            continue;
        }
        // The page's calls over WebKit's script messages rather than the extension's shared memory.
        if (arg == "--bridge=script") {
            options.bridge = shell::BridgeTransport::script_messages;
            continue;
        }
        // A page stopped or stuck is loaded again at once, as the user's click on the window's
        // button would; --page-silence=SECONDS shortens the wait before a stuck page is offered.
        if (arg == "--reload-stopped-page") {
            options.reload_stopped_page = true;
            continue;
        }
        if (arg.starts_with("--window-pictures=")) {
            options.window_pictures = std::string(arg.substr(std::string_view("--window-pictures=").size()));
            continue;
        }
        if (arg.starts_with("--page-watch-log=")) {
            options.page_watch_log = std::string(arg.substr(std::string_view("--page-watch-log=").size()));
            continue;
        }
        if (arg.starts_with("--page-silence=") || arg.starts_with("--busy-page-silence=")) {
            const bool busy = arg.starts_with("--busy-");
            int seconds = 0;
            const std::string_view value = arg.substr(arg.find('=') + 1);
            const auto read = std::from_chars(value.data(), value.data() + value.size(), seconds);
            if (read.ec != std::errc() || read.ptr != value.data() + value.size() || seconds < 1) {
                std::fprintf(stderr, "quarrow_e2e: %.*s takes a whole number of seconds\n",
                             static_cast<int>(arg.find('=')), arg.data());
                return 2;
            }
            (busy ? options.page_silence_allowed.working : options.page_silence_allowed.idle) =
                std::chrono::seconds(seconds);
            continue;
        }
        if (arg.starts_with("--close-question-answers=")) {
            std::string_view rest = arg.substr(arg.find('=') + 1);
            while (!rest.empty()) {
                const std::string_view answer = rest.substr(0, rest.find(','));
                rest.remove_prefix(std::min(rest.size(), answer.size() + 1));
                if (answer != "keep" && answer != "close") {
                    std::fprintf(stderr, "quarrow_e2e: --close-question-answers takes keep or close, by commas\n");
                    return 2;
                }
                options.close_question_answers.push_back(answer == "close");
            }
            continue;
        }
        if (auto taken = stand_ins.take(arg); !taken) {
            std::fprintf(stderr, "quarrow_e2e: %s\n", taken.error().message().c_str());
            return 2;
        }
    }
    // Without a script the native dialogs open, for a person to look at.
    if (stand_ins.dialog_answers) {
        options.make_dialog_service = [answers = *stand_ins.dialog_answers] {
            return std::make_unique<commands::ScriptedDialogService>(answers);
        };
    }
    options.make_clock = [stand_ins] { return stand_ins.make_clock(); };
    options.make_environment = [stand_ins] { return stand_ins.make_environment(); };
    options.make_document_store = [stand_ins] { return stand_ins.make_document_store(); };
    options.extra_commands.push_back({"e2e_open_dialog", commands::CommandMode::async, &e2e_open_dialog});
    options.extra_commands.push_back({"e2e_services", commands::CommandMode::sync, &e2e_services});
    options.extra_commands.push_back({"e2e_close_window", commands::CommandMode::sync, &e2e_close_window});
    options.extra_commands.push_back({"e2e_close_window_after", commands::CommandMode::sync, &e2e_close_window_after});
    options.extra_commands.push_back({.name = "e2e_bridge_sink",
                                      .mode = commands::CommandMode::async,
                                      .body = &e2e_bridge_sink,
                                      .reads_payload_text = true});
    options.extra_commands.push_back({.name = "e2e_bridge_source",
                                      .mode = commands::CommandMode::async,
                                      .body = &e2e_bridge_source,
                                      .skipped = SOURCE_SKIPPED});
    if (stand_ins.now) options.extra_page_scripts.push_back(stopped_page_clock(*stand_ins.now));
    if (!options.page_watch_log.empty()) options.extra_page_scripts.emplace_back(PAGE_EVENTS_SCRIPT);
    return shell::run_shell(std::move(options));
}
