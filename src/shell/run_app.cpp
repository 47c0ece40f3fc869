#include "shell/run_app.h"

#include <gio/gunixfdlist.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <pthread.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>

#include "commands/command_bodies.h"
#include "commands/task_runtime.h"
#include "platform/json/json_fast_reader.h"
#include "platform/sealed_memory.h"
#include "platform/worker_pool.h"
#include "shell/app_context.h"
#include "shell/ascii_json.h"
#include "shell/bridge_call.h"
#include "shell/bridge_protocol.h"
#include "shell/bridge_script.h"
#include "shell/gtk_dialog_service.h"
#include "shell/main_thread.h"
#include "shell/page_watch.h"

namespace quarrow::shell {
namespace {

constexpr const char* SCHEME = "quarrow";
constexpr std::size_t CONTEXT_THREAD_STACK = 8 * 1024 * 1024;
// The web-process extension that carries the page's calls, beside the program.
constexpr const char* EXTENSIONS_FOLDER = "web-extensions";
constexpr const char* BRIDGE_EXTENSION = "quarrow-bridge.so";
static_assert(CALL_PADDING >= platform::JsonFastReader::padding, "the command reader reads past the text");

struct Shell {
    const AppContext* context = nullptr;
    commands::CommandDispatcher* dispatcher = nullptr;
    WebKitWebContext* web_context = nullptr;
    WebKitUserContentManager* content = nullptr;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    bool automation = false;
    // The page is being asked whether the window may close: a close request meanwhile is only
    // acknowledged, so that the page never asks its user twice at once.
    bool asking_to_close = false;
    commands::PageRecovery* recovery = nullptr;
    PageWatch::Options watch_options;
    std::unique_ptr<PageWatch> watch;
    // The page's calls, numbered as they arrive, so that the watch knows which are in flight.
    std::uint64_t calls = 0;
    // The window's own question, while it stands over a page that cannot answer.
    GtkWidget* close_question = nullptr;
    // The test build's answers to that question, in turn: true to close.
    std::deque<bool> close_answers;
};

// The callbacks of GTK and WebKit reach the shell through here; there is one window.
Shell shell;

GtkWindow* main_window() { return shell.window ? GTK_WINDOW(shell.window) : nullptr; }

// Whether the window shows the program's own page, the only one that may use the bridge.
bool showing_own_page() {
    const char* uri = shell.view ? webkit_web_view_get_uri(shell.view) : nullptr;
    return uri != nullptr && is_own_origin(uri);
}

// A call of the page reached the program: the watch counts it in flight until its answer is
// handed back on the main thread. Called on the main thread.
std::uint64_t call_arrived(const std::optional<std::string>& command) {
    const std::uint64_t id = ++shell.calls;
    if (shell.watch) shell.watch->call_began(id, command.value_or(""));
    return id;
}

void call_handed_back(std::uint64_t id) {
    if (shell.watch) shell.watch->call_answered(id);
}

// ---- the stored page -------------------------------------------------------------------------

void finish_with(WebKitURISchemeRequest* request, guint status, std::string_view content_type, std::string body,
                 const std::string* policy) {
    auto* owned = new std::string(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    const std::string type(content_type);
    webkit_uri_scheme_response_set_status(response, status, status == 200 ? "OK" : "Not Found");
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    if (policy != nullptr) soup_message_headers_append(headers, "Content-Security-Policy", policy->c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers over
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    std::string path = raw_path ? raw_path : "";
    if (path.empty() || path == "/") path = "/" + shell.context->config.window.page;
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const StoredAsset* asset = uri && is_own_origin(uri) ? shell.context->find_asset(path) : nullptr;
    std::optional<std::string> bytes = asset ? decompress_asset(*asset) : std::nullopt;
    if (!bytes) {
        finish_with(request, 404, "text/plain", "Not found: " + path, nullptr);
        return;
    }
    const std::string_view type = content_type_for(path);
    if (type == "text/html") {
        const std::string policy = shell.context->policy_for(path);
        finish_with(request, 200, type, std::move(*bytes), &policy);
    } else {
        finish_with(request, 200, type, std::move(*bytes), nullptr);
    }
}

// ---- navigation: the window shows only its own page ------------------------------------------

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const std::string_view target = uri ? uri : "";
        if (is_own_origin(target) || target == "about:blank") {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        return TRUE;
    }
    return FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// ---- the bridge -------------------------------------------------------------------------------

std::string enveloped(std::string_view prefix, std::string_view body) {
    std::string text;
    text.reserve(prefix.size() + body.size() + ENVELOPE_END.size());
    return text.append(prefix).append(body).append(ENVELOPE_END);
}

// Answers one call of the page. The envelope tells a success body from an error value; the
// page's bridge unwraps it. Built and returned on the main thread, whatever thread answers.
class ScriptReplySink final : public commands::ReplySink {
public:
    ScriptReplySink(WebKitScriptMessageReply* reply, JSCContext* context, std::uint64_t id)
        : held_(new Held{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(context))}), id_(id) {}
    ~ScriptReplySink() override {
        if (Held* held = std::exchange(held_, nullptr)) {
            post_to_main([held, id = id_] {
                release(held);
                call_handed_back(id);
            });
        }
    }
    void send_success(std::string body_json) override { send(enveloped(ENVELOPE_SUCCESS, body_json)); }
    void send_error(std::string error_json) override { send(enveloped(ENVELOPE_ERROR, error_json)); }

private:
    struct Held {
        WebKitScriptMessageReply* reply;
        JSCContext* context;
    };
    static void release(Held* held) {
        webkit_script_message_reply_unref(held->reply);
        g_object_unref(held->context);
        delete held;
    }
    void send(std::string envelope) {
        Held* held = std::exchange(held_, nullptr);
        if (held == nullptr) return;
        post_to_main([held, envelope = std::move(envelope), id = id_] {
            JSCValue* value = jsc_value_new_string(held->context, envelope.c_str());
            webkit_script_message_reply_return_value(held->reply, value);
            g_object_unref(value);
            release(held);
            call_handed_back(id);
        });
    }
    Held* held_;
    std::uint64_t id_;
};

// Answers one call that came through the web-process extension: the envelope is written into
// sealed shared memory on the thread that answers, in ASCII where that pays (see ascii_json.h), and only the
// handing over is left to the main thread, which never waits on a copy of a document.
class SharedMemoryReplySink final : public commands::ReplySink {
public:
    SharedMemoryReplySink(WebKitUserMessage* call, std::uint64_t id)
        : call_(WEBKIT_USER_MESSAGE(g_object_ref(call))), id_(id) {}
    ~SharedMemoryReplySink() override {
        if (WebKitUserMessage* call = std::exchange(call_, nullptr)) {
            post_to_main([call, id = id_] {
                g_object_unref(call);
                call_handed_back(id);
            });
        }
    }
    void send_success(std::string body_json) override { send(ENVELOPE_SUCCESS, body_json); }
    void send_error(std::string error_json) override { send(ENVELOPE_ERROR, error_json); }

    // Answers a call that could not be taken, on the main thread.
    static void refuse(WebKitUserMessage* call, const std::string& reason) {
        webkit_user_message_send_reply(call,
                                       webkit_user_message_new(FAILED_MESSAGE, g_variant_new("(s)", reason.c_str())));
    }

private:
    void send(std::string_view prefix, std::string_view body) {
        WebKitUserMessage* call = std::exchange(call_, nullptr);
        if (call == nullptr) return;
        const std::optional<std::string> ascii = escaping_pays(body) ? escape_beyond_ascii(body) : std::nullopt;
        if (ascii) body = *ascii;
        const std::array pieces{platform::as_piece(prefix), platform::as_piece(body), platform::as_piece(ENVELOPE_END)};
        auto written = platform::write_sealed_memory(pieces);
        const guint64 length = prefix.size() + body.size() + ENVELOPE_END.size();
        if (!written) {
            post_to_main(
                [call, id = id_, reason = "The answer could not be handed over: " + written.error().message()] {
                    refuse(call, reason);
                    g_object_unref(call);
                    call_handed_back(id);
                });
            return;
        }
        post_to_main([call, fd = *written, length, id = id_] {
            GUnixFDList* descriptors = g_unix_fd_list_new();
            const gint index = g_unix_fd_list_append(descriptors, fd, nullptr);
            ::close(fd);
            webkit_user_message_send_reply(call, webkit_user_message_new_with_fd_list(
                                                     REPLY_MESSAGE, g_variant_new("(ht)", index, length), descriptors));
            g_object_unref(descriptors);
            g_object_unref(call);
            call_handed_back(id);
        });
    }
    WebKitUserMessage* call_;
    std::uint64_t id_;
};

std::optional<std::string> string_property(JSCValue* object, const char* name) {
    JSCValue* value = jsc_value_object_get_property(object, name);
    std::optional<std::string> text;
    if (value != nullptr && jsc_value_is_string(value)) {
        char* chars = jsc_value_to_string(value);
        text = chars;
        g_free(chars);
    }
    if (value) g_object_unref(value);
    return text;
}

bool bool_property(JSCValue* object, const char* name) {
    JSCValue* value = jsc_value_object_get_property(object, name);
    const bool result = value != nullptr && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
    if (value) g_object_unref(value);
    return result;
}

void handle_script_message(JSCValue* message, WebKitScriptMessageReply* reply) {
    commands::IncomingCall call;
    call.command = jsc_value_is_object(message) ? string_property(message, "command") : std::nullopt;
    commands::ReplyHandle answer(
        std::make_unique<ScriptReplySink>(reply, jsc_value_get_context(message), call_arrived(call.command)));
    call.window_label = shell.context->config.window.label;
    call.from_own_page = showing_own_page();
    if (call.command) {
        call.payload = string_property(message, "payload").value_or("{}");
        call.raw = bool_property(message, "raw");
    }
    commands::route_call(*shell.dispatcher, shell.context->config.permissions, std::move(call), std::move(answer));
}

std::vector<std::string> strings_of(GVariantIter* texts) {
    std::vector<std::string> strings;
    const char* text = nullptr;
    while (g_variant_iter_loop(texts, "&s", &text)) strings.emplace_back(text);
    g_variant_iter_free(texts);
    return strings;
}

// The page's report carried by the extension: {busy, unsaved, held} as (msasas).
void take_extension_report(GVariant* parameters) {
    if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(REPORT_PARAMETERS)) ||
        !showing_own_page() || !shell.watch) {
        return;
    }
    const char* busy = nullptr;
    GVariantIter* unsaved = nullptr;
    GVariantIter* held = nullptr;
    g_variant_get(parameters, "(m&sasas)", &busy, &unsaved, &held);
    std::vector<std::string> paragraphs = strings_of(unsaved);
    shell.watch->page_reported(busy ? std::optional<std::string>(busy) : std::nullopt, std::move(paragraphs),
                               detail::held_work_of(strings_of(held)));
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
    // Nothing may unwind into WebKit; a call dropped on the way has been answered by its handle.
    try {
        handle_script_message(message, reply);
    } catch (...) {}
    return TRUE;
}

// A call from the web-process extension: the payload and byte arguments are read where they lie in
// the sealed shared memory, which the call holds until its command lets it go.
gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), REPORT_MESSAGE) == 0) {
        take_extension_report(webkit_user_message_get_parameters(message));
        return TRUE;
    }
    if (g_strcmp0(webkit_user_message_get_name(message), CALL_MESSAGE) != 0) return FALSE;
    try {
        auto taken = take_shared_memory_call(webkit_user_message_get_parameters(message),
                                             webkit_user_message_get_fd_list(message));
        if (!taken) {
            SharedMemoryReplySink::refuse(message, taken.error());
            return TRUE;
        }
        commands::IncomingCall call;
        call.command = std::move(taken->command);
        commands::ReplyHandle answer(std::make_unique<SharedMemoryReplySink>(message, call_arrived(call.command)));
        call.window_label = shell.context->config.window.label;
        call.from_own_page = showing_own_page();
        // The text lies at the mapping's start, with its padding inside the mapping.
        call.payload = commands::PayloadBuffer(taken->mapping, taken->text, taken->mapping->bytes().size());
        call.attached = std::move(taken->attached);
        commands::route_call(*shell.dispatcher, shell.context->config.permissions, std::move(call), std::move(answer));
    } catch (...) {
        // Nothing may unwind into WebKit; a call dropped on the way has been answered by its handle.
    }
    return TRUE;
}

// ---- closing: the page is asked first ----------------------------------------------------------

void destroy_window() {
    if (shell.window) gtk_widget_destroy(shell.window);
}

void on_close_answer(GObject* source, GAsyncResult* result, gpointer) {
    shell.asking_to_close = false;
    GError* error = nullptr;
    JSCValue* answer = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    // Only a page that says it cancelled the request keeps the window: one that cannot answer
    // (not loaded, crashed) must not hold the user in a window that will not close.
    const bool kept = answer != nullptr && jsc_value_is_boolean(answer) && !jsc_value_to_boolean(answer);
    if (answer) g_object_unref(answer);
    if (error) g_error_free(error);
    if (!kept) return destroy_window();
    if (shell.watch) shell.watch->close_answered(true);
}

// The page is asked first, as it may hold unsaved work; it takes the request up once its script is
// free, and answers whether the window may close.
void ask_page_before_closing() {
    if (shell.view == nullptr) return;
    shell.asking_to_close = true;
    if (shell.watch) shell.watch->close_sent();
    webkit_web_view_evaluate_javascript(shell.view, CLOSE_REQUEST_SCRIPT, -1, nullptr, nullptr, nullptr,
                                        on_close_answer, nullptr);
}

void on_close_question_answer(GtkDialog* dialog, gint response, gpointer) {
    const bool close = response == GTK_RESPONSE_ACCEPT;
    if (shell.watch) shell.watch->record(close ? "answered close" : "answered keep");
    gtk_widget_destroy(GTK_WIDGET(dialog));
    shell.close_question = nullptr;
    if (close) destroy_window();
}

// The page cannot answer, so it cannot ask its user: the window asks in its own words what the
// page may hold unsaved, and closes only on the user's word. Answered through a signal: the
// window's thread never waits in a dialog's loop.
void ask_natively_before_closing() {
    if (shell.close_question != nullptr) {
        gtk_window_present(GTK_WINDOW(shell.close_question));
        return;
    }
    const std::vector<std::string> lines = shell.watch->close_question();
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n\n") + line;
    GtkWidget* dialog = gtk_message_dialog_new(
        GTK_WINDOW(shell.window), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s",
        "The page is not answering, so it cannot save or name its work itself.");
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), "Keep the window open", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "Close and lose it", GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    gtk_window_set_title(GTK_WINDOW(dialog), "Close the window?");
    g_signal_connect(dialog, "response", G_CALLBACK(on_close_question_answer), nullptr);
    shell.close_question = dialog;
    std::string line;  // the test build's record keeps a line a message
    for (const std::string& paragraph : lines) line += (line.empty() ? "" : " ") + paragraph;
    shell.watch->record("asked " + line);
    gtk_widget_show_all(dialog);
    shell.watch->picture(dialog, "asked");
    if (!shell.close_answers.empty()) {
        // The stand-in answers once the question has been painted, as a user would.
        const bool close = shell.close_answers.front();
        shell.close_answers.pop_front();
        g_timeout_add(
            800,
            [](gpointer close) {
                if (shell.close_question != nullptr) {
                    gtk_dialog_response(GTK_DIALOG(shell.close_question),
                                        close != nullptr ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
                }
                return G_SOURCE_REMOVE;
            },
            close ? GINT_TO_POINTER(1) : nullptr);
    }
}

// The page answers again: a "Close and lose it" now would end a page that can save its work.
void withdraw_close_question() {
    if (shell.close_question == nullptr) return;
    shell.watch->record("withdrawn");
    gtk_widget_destroy(std::exchange(shell.close_question, nullptr));
}

detail::CloseState close_state() {
    return {.page_gone = shell.watch->gone(),
            .page_silent = shell.watch->silent(),
            .page_working = shell.watch->working(),
            .page_lagging = shell.watch->lagging(),
            .with_page = shell.asking_to_close,
            .question_up = shell.close_question != nullptr};
}

// Carries out what the watch decided of a close; false when the window is to go at once.
bool carry_out(const detail::CloseSteps& steps) {
    if (steps.withdraw_question) withdraw_close_question();
    if (steps.close) return false;
    if (steps.ask_natively) ask_natively_before_closing();
    if (steps.ask_page) ask_page_before_closing();
    if (steps.acknowledge) shell.watch->say_closing();
    return true;
}

// The page answered again after the window said it did not: it takes the close up itself.
void on_page_back() {
    if (shell.watch) carry_out(detail::on_page_back(close_state()));
}

// The close button, the window manager or request_window_close: the page decides, as it may hold
// unsaved work. Answering TRUE keeps GTK from destroying the window meanwhile.
gboolean on_window_delete(GtkWidget*, GdkEvent*, gpointer) {
    if (shell.view == nullptr || !shell.watch) return FALSE;
    return carry_out(detail::on_close_asked(close_state())) ? TRUE : FALSE;
}

std::vector<std::string> strings_in(JSCValue* array) {
    std::vector<std::string> texts;
    if (array == nullptr || !jsc_value_is_array(array)) return texts;
    JSCValue* length = jsc_value_object_get_property(array, "length");
    const gint32 count = jsc_value_to_int32(length);
    g_object_unref(length);
    for (gint32 i = 0; i < count; ++i) {
        JSCValue* item = jsc_value_object_get_property_at_index(array, static_cast<guint>(i));
        if (jsc_value_is_string(item)) {
            char* chars = jsc_value_to_string(item);
            texts.emplace_back(chars);
            g_free(chars);
        }
        g_object_unref(item);
    }
    return texts;
}

// The page's word of itself, {busy, unsaved, held}: its busy label (null when no action runs), what
// it holds that no file does, a paragraph each, and the same as facts (kind, name and detail, three
// texts each). The watch says it when the page can no longer speak.
void take_page_report(JSCValue* message) {
    JSCValue* busy = jsc_value_object_get_property(message, "busy");
    JSCValue* unsaved = jsc_value_object_get_property(message, "unsaved");
    JSCValue* held = jsc_value_object_get_property(message, "held");
    if (busy != nullptr && (jsc_value_is_string(busy) || jsc_value_is_null(busy)) && unsaved != nullptr &&
        jsc_value_is_array(unsaved) && shell.watch) {
        std::optional<std::string> label;
        if (jsc_value_is_string(busy)) {
            char* chars = jsc_value_to_string(busy);
            label = chars;
            g_free(chars);
        }
        shell.watch->page_reported(std::move(label), strings_in(unsaved), detail::held_work_of(strings_in(held)));
    }
    if (busy) g_object_unref(busy);
    if (unsaved) g_object_unref(unsaved);
    if (held) g_object_unref(held);
}

// The page's word that the window may close (its user chose to leave): not asked again. Or the
// page's report of its work.
void on_window_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    JSCValue* message = webkit_javascript_result_get_js_value(result);
    if (message == nullptr || !showing_own_page()) return;
    if (jsc_value_is_object(message) && !jsc_value_is_array(message)) {
        JSCValue* kind = jsc_value_object_get_property(message, "report");
        const bool report = kind != nullptr && jsc_value_is_boolean(kind) && jsc_value_to_boolean(kind);
        if (kind) g_object_unref(kind);
        if (report) take_page_report(message);
        // The test build's script of the page's clicks (only the watch's record, when kept, notes it).
        if (JSCValue* event = jsc_value_object_get_property(message, "pageEvent")) {
            if (jsc_value_is_string(event) && shell.watch) {
                char* text = jsc_value_to_string(event);
                shell.watch->note(text);
                g_free(text);
            }
            g_object_unref(event);
        }
        return;
    }
    if (!jsc_value_is_string(message)) return;
    char* text = jsc_value_to_string(message);
    const bool close = text != nullptr && WINDOW_CLOSE_MESSAGE == text;
    g_free(text);
    if (close) destroy_window();
}

// ---- the window -------------------------------------------------------------------------------

void on_window_destroy(GtkWidget*, gpointer) {
    // A page stuck in its own script would not notice that its program went: it goes first.
    if (shell.watch) shell.watch->end_page();
    shell.watch.reset();
    shell.close_question = nullptr;  // destroyed with its window
    shell.window = nullptr;
    shell.view = nullptr;
    gtk_main_quit();
}

void on_view_close(WebKitWebView*, gpointer) { destroy_window(); }

WebKitWebView* open_main_window() {
    const commands::WindowConfig& config = shell.context->config.window;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
    gtk_window_set_role(GTK_WINDOW(window), config.label.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
    GdkGeometry limits{};
    limits.min_width = config.min_width;
    limits.min_height = config.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &limits, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window), config.decorations);
    gtk_window_set_deletable(GTK_WINDOW(window), config.closable);
    gtk_window_set_keep_above(GTK_WINDOW(window), config.always_on_top);
    if (config.centered) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);

    const auto& icon = shell.context->config.window_icon_rgba;
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_data(icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, 16, 16, 16 * 4, nullptr, nullptr);
    gtk_window_set_icon(GTK_WINDOW(window), pixbuf);
    g_object_unref(pixbuf);

    WebKitWebView* view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.web_context, "user-content-manager",
                                     shell.content, "is-controlled-by-automation", shell.automation, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), nullptr);
    g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), nullptr);
    g_signal_connect(window, "delete-event", G_CALLBACK(on_window_delete), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), nullptr);

    const std::string page = std::string(OWN_ORIGIN) + "/" + config.page;
    shell.watch = std::make_unique<PageWatch>(
        view, *shell.recovery, [view, page] { webkit_web_view_load_uri(view, page.c_str()); }, on_page_back,
        shell.watch_options);
    // The window's bar stands above the page while the page answers and over it while it cannot
    // (see PageWatch::place_bar).
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* above = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* layers = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(layers), GTK_WIDGET(view));
    shell.watch->place_bar(GTK_BOX(above), GTK_OVERLAY(layers));
    gtk_box_pack_start(GTK_BOX(column), above, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), layers, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), column);
    shell.window = window;
    shell.view = view;
    webkit_web_view_load_uri(view, page.c_str());
    gtk_widget_show_all(window);
    if (config.focused) gtk_window_present(GTK_WINDOW(window));
    return view;
}

// WebKitWebDriver asks for the window through its session; the program opens only one.
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer) {
    return shell.window ? nullptr : open_main_window();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
    const commands::PackageInfo& package = shell.context->config.package;
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, package.product_name.c_str());
    webkit_application_info_set_version(info, static_cast<guint64>(package.version.major),
                                        static_cast<guint64>(package.version.minor),
                                        static_cast<guint64>(package.version.patch));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), nullptr);
}

// ---- start-up ---------------------------------------------------------------------------------

// WebKit's own allocator marks each piece of memory it gives back or takes again as left out of a
// core dump or not. The mark is kept per mapping, so a large scattered script heap splits into
// one mapping per live piece until the kernel's limit (65 530 by default); there the allocator
// retries for ever and the page hangs inside a call. The system allocator keeps the mappings
// few, at some cost in memory. A variable already set (Malloc=0 to measure against) is kept.
void use_system_allocator_in_page() { ::setenv("Malloc", "1", 0); }

// The folder of the web-process extension: beside the program's own file.
std::optional<std::string> extensions_folder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    const std::filesystem::path folder = program.parent_path() / EXTENSIONS_FOLDER;
    if (!std::filesystem::is_regular_file(folder / BRIDGE_EXTENSION, error)) return std::nullopt;
    return folder.string();
}

void on_initialize_web_extensions(WebKitWebContext* context, gpointer folder) {
    webkit_web_context_set_web_extensions_directory(context, static_cast<const std::string*>(folder)->c_str());
}

struct ContextBuild {
    std::optional<std::expected<AppContext, std::string>> result;
};

void* run_app_context_thread(void* data) {
    static_cast<ContextBuild*>(data)->result = generate_app_context();
    return nullptr;
}

// Builds the context on a thread of its own with a large stack, as the main thread's stack is
// not the place for one-off deep work; 101 is the exit code of a start-up that cannot go on.
std::expected<AppContext, int> build_context_on_large_stack() {
    ContextBuild build;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, CONTEXT_THREAD_STACK);
    pthread_t thread;
    const int created = pthread_create(&thread, &attributes, run_app_context_thread, &build);
    pthread_attr_destroy(&attributes);
    if (created != 0) {
        std::fputs("unable to create thread with 8MiB stack\n", stderr);
        return std::unexpected(101);
    }
    pthread_setname_np(thread, "app-context");
    pthread_join(thread, nullptr);
    if (!build.result || !*build.result) {
        std::fprintf(stderr, "failed to create the generated application context: %s\n",
                     build.result ? build.result->error().c_str() : "no result");
        return std::unexpected(101);
    }
    return std::move(**build.result);
}

}  // namespace

int run_shell(ShellOptions options) {
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fputs("error while running Zelvik Quarrow: cannot open the display\n", stderr);
        return 101;
    }

    std::unique_ptr<commands::DialogService> dialogs;
    GtkDialogService* native_dialogs = nullptr;
    if (options.make_dialog_service) {
        dialogs = options.make_dialog_service();
    } else {
        auto gtk_dialogs = std::make_unique<GtkDialogService>(main_window, [](const std::string& command, bool open) {
            if (!shell.watch) return;
            if (open) {
                shell.watch->dialog_opened(command);
            } else {
                shell.watch->dialog_answered(command);
            }
        });
        native_dialogs = gtk_dialogs.get();
        dialogs = std::move(gtk_dialogs);
    }
    const std::unique_ptr<commands::Clock> clock =
        options.make_clock ? options.make_clock() : std::make_unique<commands::SystemClock>();
    const std::unique_ptr<commands::Environment> environment =
        options.make_environment ? options.make_environment() : std::make_unique<commands::ProcessEnvironment>();
    const std::unique_ptr<commands::DocumentStoreService> documents =
        options.make_document_store ? options.make_document_store() : std::make_unique<commands::DiskDocumentStore>();
    const unsigned cores = std::max(2u, platform::core_count());
    commands::TaskRuntime runtime(8, cores);
    commands::PageRecovery recovery;
    commands::CommandServices services{runtime, *dialogs, *clock, *environment, *documents, recovery};
    std::vector<commands::CommandHandler> handlers = commands::program_command_handlers();
    handlers.insert(handlers.end(), options.extra_commands.begin(), options.extra_commands.end());
    commands::CommandDispatcher dispatcher(services, std::move(handlers));

    auto context = build_context_on_large_stack();
    if (!context) return context.error();
    for (const commands::CommandHandler& extra : options.extra_commands) {
        context->config.permissions.permit(extra.name, "*");
    }

    shell.context = &*context;
    shell.dispatcher = &dispatcher;
    shell.automation = options.allow_automation;
    shell.recovery = &recovery;
    shell.watch_options = {options.page_silence_allowed, options.reload_stopped_page, options.page_watch_log,
                           options.window_pictures};
    shell.close_answers.assign(options.close_question_answers.begin(), options.close_question_answers.end());
    use_system_allocator_in_page();
    shell.web_context = webkit_web_context_new();
    webkit_web_context_set_cache_model(shell.web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(shell.web_context, SCHEME, on_scheme_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(shell.web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, SCHEME);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, SCHEME);

    // Without its extension the page would have no way to call: the program does not start.
    std::optional<std::string> extensions;
    if (options.bridge == BridgeTransport::shared_memory) {
        extensions = extensions_folder();
        if (!extensions) {
            std::fprintf(stderr, "error while running Zelvik Quarrow: %s/%s is missing beside the program\n",
                         EXTENSIONS_FOLDER, BRIDGE_EXTENSION);
            return 101;
        }
        g_signal_connect(shell.web_context, "initialize-web-extensions", G_CALLBACK(on_initialize_web_extensions),
                         &*extensions);
    }

    shell.content = webkit_user_content_manager_new();
    const auto add_script = [](const std::string& source) {
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(shell.content, script);
        webkit_user_script_unref(script);
    };
    if (options.bridge == BridgeTransport::script_messages) {
        add_script(script_message_bridge());
        const std::string message_signal = std::string("script-message-with-reply-received::") + BRIDGE_HANDLER_NAME;
        g_signal_connect(shell.content, message_signal.c_str(), G_CALLBACK(on_script_message), nullptr);
        if (!webkit_user_content_manager_register_script_message_handler_with_reply(shell.content, BRIDGE_HANDLER_NAME,
                                                                                    nullptr)) {
            std::fputs("error while running Zelvik Quarrow: the command channel cannot be registered\n", stderr);
            return 101;
        }
    }
    for (const std::string& source : options.extra_page_scripts) add_script(source);
    const std::string window_signal = std::string("script-message-received::") + WINDOW_HANDLER_NAME;
    g_signal_connect(shell.content, window_signal.c_str(), G_CALLBACK(on_window_message), nullptr);
    if (!webkit_user_content_manager_register_script_message_handler(shell.content, WINDOW_HANDLER_NAME)) {
        std::fputs("error while running Zelvik Quarrow: the command channel cannot be registered\n", stderr);
        return 101;
    }

    if (options.allow_automation) {
        webkit_web_context_set_automation_allowed(shell.web_context, TRUE);
        g_signal_connect(shell.web_context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
    } else {
        open_main_window();
    }

    gtk_main();

    // The window is gone: release every worker still waiting for a dialog, and let running
    // work finish rather than cut it off halfway through a file.
    if (native_dialogs) native_dialogs->close_all();
    runtime.shutdown();
    return 0;
}

void request_window_close() {
    post_to_main([] {
        if (GtkWindow* window = main_window()) gtk_window_close(window);
    });
}

void run_app() {
    const int code = run_shell(ShellOptions{});
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace quarrow::shell
