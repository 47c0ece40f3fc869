#include "shell/page_watch.h"

#include <glib/gstdio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "commands/command_table.h"
#include "platform/prose.h"
#include "shell/bridge_protocol.h"

namespace quarrow::shell {

namespace {

// A busy label ends in its ellipsis; anything else gets its full stop.
std::string sentence(std::string text) {
    if (!text.ends_with("\u2026") && !text.ends_with(".")) text += '.';
    return text;
}

}  // namespace

namespace detail {

namespace {

constexpr std::string_view SAVE_ENGAGEMENT = "save_audit_engagement";

// What the user knows a command as when it may write a file while it runs; empty otherwise.
std::string_view stores(std::string_view command) {
    const commands::CommandInfo* info = commands::find_command(command);
    return info == nullptr ? std::string_view() : info->stores;
}

}  // namespace

Verdict judge(WatchClock::duration silence, WatchClock::duration unresponsive, bool working,
              const SilenceAllowed& allowed) {
    if (!working) return std::max(silence, unresponsive) >= allowed.idle ? Verdict::stuck : Verdict::answering;
    if (silence >= allowed.working || unresponsive >= allowed.working_unresponsive) return Verdict::stuck;
    return std::max(silence, unresponsive) >= allowed.idle ? Verdict::working : Verdict::answering;
}

void PageWork::call_began(std::uint64_t id, std::string command) { in_flight_.emplace(id, std::move(command)); }

void PageWork::call_answered(std::uint64_t id, WatchClock::time_point at) {
    const auto call = in_flight_.find(id);
    if (call == in_flight_.end()) return;
    if (call->second == SAVE_ENGAGEMENT) {
        unrecorded_.clear();
    } else if (const commands::CommandInfo* info = commands::find_command(call->second);
               busy_ && info != nullptr && !info->leaves.empty()) {
        unrecorded_.emplace_back(info->leaves);
    }
    in_flight_.erase(call);
    last_answer_ = at;
    taking_in_ = true;
}

void PageWork::page_answered(WatchClock::time_point asked_at) {
    // A question asked before the last answer was handed over may have been answered before it.
    if (taking_in_ && last_answer_ && asked_at >= *last_answer_) taking_in_ = false;
}

std::vector<HeldWork> held_work_of(const std::vector<std::string>& triples) {
    static const std::map<std::string, HeldWork::Kind, std::less<>> kinds{
        {"engagement", HeldWork::Kind::engagement},
        {"method_entries", HeldWork::Kind::method_entries},
        {"saved_method", HeldWork::Kind::saved_method},
        {"preview", HeldWork::Kind::preview},
    };
    std::vector<HeldWork> held;
    for (std::size_t i = 0; i + 3 <= triples.size(); i += 3) {
        const auto kind = kinds.find(triples[i]);
        if (kind != kinds.end()) held.push_back({kind->second, triples[i + 1], triples[i + 2]});
    }
    return held;
}

std::vector<std::string> gone_with_page(const std::vector<HeldWork>& held) {
    std::vector<std::string> lines;
    for (const HeldWork& work : held) {
        switch (work.kind) {
            case HeldWork::Kind::engagement:
                lines.push_back(work.detail.empty() ? work.name +
                                                          " had never been saved to a file; it went with the page: "
                                                          "create it again."
                                                    : "The file of " + work.name + " did not hold " + work.detail +
                                                          " as the page did; that went with the page: make those "
                                                          "changes again.");
                break;
            case HeldWork::Kind::method_entries:
                lines.push_back("The method entries of " + work.name +
                                " (method, sizes, seed, narrative, rules, strata or manual additions), which no "
                                "finalised run carried, went with the page: enter them again.");
                break;
            case HeldWork::Kind::saved_method:
                lines.push_back(work.name + "'s method saved for its reopened revision \u2014 " + work.detail +
                                " \u2014 was not stored and is gone; choose it again.");
                break;
            case HeldWork::Kind::preview:
                lines.push_back("The paired preview of " + work.name +
                                ", built and not finalised, went with the page: build both sides again to finalise.");
                break;
        }
    }
    return lines;
}

void PageWork::page_reported(std::optional<std::string> busy, std::vector<std::string> unsaved,
                             std::vector<HeldWork> held) {
    if (!busy) unrecorded_.clear();
    busy_ = std::move(busy);
    unsaved_ = std::move(unsaved);
    held_work_ = std::move(held);
}

void PageWork::page_replaced() {
    taking_in_ = false;
    busy_.reset();
    unsaved_.clear();
    held_work_.clear();
    unrecorded_.clear();
}

bool PageWork::working() const { return busy_.has_value() || !in_flight_.empty() || taking_in_; }

std::string PageWork::working_on() const {
    if (busy_ && !busy_->empty()) return *busy_;
    if (!in_flight_.empty()) return "waiting for the program's answer";
    if (taking_in_) return "taking in the program's answer";
    return "its present action";
}

void PageWork::dialog_opened(std::string command) { ++dialogs_[std::move(command)]; }

void PageWork::dialog_answered(const std::string& command) {
    if (const auto open = dialogs_.find(command); open != dialogs_.end() && --open->second <= 0) dialogs_.erase(open);
}

std::vector<std::string> PageWork::storing() const {
    std::vector<std::string> commands;
    for (const auto& [id, command] : in_flight_) {
        if (const std::string_view what = stores(command); !what.empty()) commands.emplace_back(what);
    }
    return commands;
}

std::vector<std::string> PageWork::waiting_on_dialog() const {
    // A dialog is known by the command it was opened for, not by the call: among calls of one
    // command, the first ones are taken as those waiting, which says the same of them.
    std::map<std::string, int> open = dialogs_;
    std::vector<std::string> commands;
    for (const auto& [id, command] : in_flight_) {
        const std::string_view what = stores(command);
        if (what.empty()) continue;
        if (const auto dialog = open.find(command); dialog != open.end() && dialog->second > 0) {
            --dialog->second;
            commands.emplace_back(what);
        }
    }
    return commands;
}

std::vector<std::string> PageWork::work_left() const {
    std::vector<std::string> lines;
    if (busy_ && !busy_->empty()) {
        lines.push_back("What the page has done for \"" + *busy_ + "\" and not yet stored is lost.");
    } else if (working()) {
        lines.push_back("What the page has done of its present work and not yet stored is lost.");
    }
    for (const std::string& left : unrecorded_) lines.push_back(left);
    return lines;
}

std::vector<std::string> PageWork::what_ending_loses() const {
    std::vector<std::string> lines = work_left();
    lines.insert(lines.end(), unsaved_.begin(), unsaved_.end());
    return lines;
}

std::vector<std::string> PageWork::what_ending_lost() const {
    std::vector<std::string> lines = work_left();
    for (std::string& line : gone_with_page(held_work_)) lines.push_back(std::move(line));
    return lines;
}

std::vector<std::string> PageWork::close_question() const {
    std::vector<std::string> lines;
    if (working()) lines.push_back("It is still working: " + sentence(working_on()));
    // A command waiting on its file dialog has stored nothing yet, and the close cancels the dialog.
    const std::vector<std::string> waiting = waiting_on_dialog();
    std::vector<std::string> running = storing();
    for (const std::string& what : waiting) running.erase(std::find(running.begin(), running.end(), what));
    if (!running.empty()) {
        lines.push_back("The program is still at " + platform::in_prose(running) + ", which " +
                        (running.size() == 1 ? "finishes" : "finish") + " whether or not the window stays.");
    }
    if (!waiting.empty()) {
        lines.push_back(platform::capitalised(platform::in_prose(waiting)) +
                        (waiting.size() == 1 ? " still waits on its file dialog, which closing the window cancels: "
                                               "nothing of it is stored."
                                             : " still wait on their file dialogs, which closing the window "
                                               "cancels: nothing of them is stored."));
    }
    for (std::string& line : what_ending_loses()) lines.push_back(std::move(line));
    return lines;
}

std::string PageWork::closing_once() const {
    const std::string then = " The window then closes, or the page first asks about what it has not stored.";
    if (busy_ && !busy_->empty()) return "Closing once \"" + *busy_ + "\" has finished." + then;
    if (working()) return "Closing once the page's present work has finished." + then;
    return "Closing once the page answers: it has not yet taken the close up." + then;
}

CloseSteps on_close_asked(const CloseState& state) {
    if (state.page_gone) return {.close = true};
    if (state.page_silent) return {.ask_natively = true};
    // The page has the earlier close and takes it up once it is free: a second click is told so.
    if (state.with_page) return {.acknowledge = true};
    // A page at a step, or not answering of late, takes the close up only when it is free.
    return {.ask_page = true, .acknowledge = state.page_working || state.page_lagging};
}

CloseSteps on_page_back(const CloseState& state) {
    if (!state.question_up) return {};
    if (state.with_page) return {.withdraw_question = true, .acknowledge = true};
    return {.withdraw_question = true, .ask_page = true, .acknowledge = state.page_working};
}

}  // namespace detail

namespace {

constexpr guint TICK_MILLISECONDS = 1000;

const char* termination_text(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED:
            return "crashed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return "ran out of memory and was ended";
        default:
            return "was ended";
    }
}

std::string paragraphs(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += " " + line;
    return text;
}

}  // namespace

PageWatch::PageWatch(WebKitWebView* view, commands::PageRecovery& recovery, std::function<void()> load_page,
                     std::function<void()> page_back, Options options)
    : view_(view),
      recovery_(recovery),
      load_page_(std::move(load_page)),
      page_back_(std::move(page_back)),
      options_(std::move(options)) {
    bar_ = gtk_info_bar_new();
    gtk_info_bar_set_message_type(GTK_INFO_BAR(bar_), GTK_MESSAGE_WARNING);
    label_ = gtk_label_new("");
    gtk_label_set_line_wrap(GTK_LABEL(label_), TRUE);
    gtk_label_set_xalign(GTK_LABEL(label_), 0.0f);
    gtk_label_set_selectable(GTK_LABEL(label_), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar_))), label_);
    wait_button_ = gtk_info_bar_add_button(GTK_INFO_BAR(bar_), "Wait", static_cast<gint>(Response::wait));
    reload_button_ =
        gtk_info_bar_add_button(GTK_INFO_BAR(bar_), "Load the page again", static_cast<gint>(Response::reload));
    dismiss_button_ = gtk_info_bar_add_button(GTK_INFO_BAR(bar_), "Dismiss", static_cast<gint>(Response::dismiss));
    gtk_widget_set_no_show_all(bar_, TRUE);
    gtk_widget_show(label_);
    g_signal_connect(bar_, "response", G_CALLBACK(on_response), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_terminated), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    if (!options_.log_path.empty()) g_signal_connect(view_, "size-allocate", G_CALLBACK(on_view_allocated), this);
    cancellable_ = g_cancellable_new();
    tick_source_ = g_timeout_add(TICK_MILLISECONDS, on_tick, this);
    log("program " + std::to_string(::getpid()));
}

PageWatch::~PageWatch() {
    if (tick_source_ != 0) g_source_remove(tick_source_);
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
}

void PageWatch::log(const std::string& line) const {
    if (options_.log_path.empty()) return;
    if (std::FILE* file = std::fopen(options_.log_path.c_str(), "a")) {
        std::fputs((line + "\n").c_str(), file);
        std::fclose(file);
    }
}

void PageWatch::end_page() {
    if (tick_source_ != 0) g_source_remove(std::exchange(tick_source_, 0));
    g_cancellable_cancel(cancellable_);
    if (gone_) return;
    ending_ = true;
    webkit_web_view_terminate_web_process(view_);
}

void PageWatch::record_work() {
    if (const bool working = work_.working(); working != logged_working_) {
        logged_working_ = working;
        log(working ? "working" : "idle");
    }
    settle();
}

void PageWatch::call_began(std::uint64_t id, std::string command) {
    // The record names each call, so that a test can end the page while a given one is at work.
    log("call " + command);
    work_.call_began(id, std::move(command));
    record_work();
}

void PageWatch::call_answered(std::uint64_t id) {
    work_.call_answered(id, Clock::now());
    record_work();
    // The reload the user asked for waited for this store.
    if (reload_waiting_ && work_.storing().empty()) reload_now();
}

void PageWatch::page_reported(std::optional<std::string> busy, std::vector<std::string> unsaved,
                              std::vector<detail::HeldWork> held) {
    work_.page_reported(std::move(busy), std::move(unsaved), std::move(held));
    record_work();
}

std::vector<std::string> PageWatch::close_question() const {
    std::vector<std::string> lines = work_.close_question();
    lines.push_back(recovery_.what_was_lost());
    return lines;
}

bool PageWatch::lagging() const {
    // The question goes each tick: a page free to answer has answered within the last two.
    return Clock::now() - last_answered_at_ >= std::chrono::milliseconds(2 * TICK_MILLISECONDS);
}

void PageWatch::close_sent() {
    if (closing_ == Closing::none || closing_ == Closing::kept) closing_ = Closing::sent;
    close_sent_at_ = Clock::now();
}

void PageWatch::say_closing() {
    closing_ = Closing::said;
    settle();
}

void PageWatch::close_answered(bool kept) {
    // Let go, the window is gone; kept, the word stands while the page finishes its work, and its
    // own question follows.
    closing_ = kept ? Closing::kept : Closing::none;
    settle();
}

bool PageWatch::closing_said() const {
    return closing_ == Closing::said || (closing_ == Closing::kept && work_.working());
}

void PageWatch::settle() {
    // The bar's word on a silent page, or on a reload under way, stands first.
    if (gone_ || shown_ != detail::Verdict::answering || reload_waiting_) return;
    if (closing_said()) {
        if (saying_closing_) return;
        show(work_.closing_once(), GTK_MESSAGE_INFO, false, false);
        gtk_widget_hide(dismiss_button_);
        saying_closing_ = true;
        return;
    }
    if (closing_ == Closing::kept) closing_ = Closing::none;
    if (saying_closing_) hide();
}

gboolean PageWatch::on_tick(gpointer self) {
    static_cast<PageWatch*>(self)->tick();
    return G_SOURCE_CONTINUE;
}

void PageWatch::tick() {
    if (gone_ || ending_) return;
    const Clock::time_point now = Clock::now();
    // A close the page has not taken up within a moment is said on the bar.
    if (closing_ == Closing::sent && now - close_sent_at_ >= std::chrono::milliseconds(TICK_MILLISECONDS)) {
        say_closing();
    }
    // WebKit's own word counts beside the program's question: it notices a page stuck on input.
    if (webkit_web_view_get_is_web_process_responsive(view_)) {
        unresponsive_since_.reset();
    } else if (!unresponsive_since_) {
        unresponsive_since_ = now;
    }
    if (!asking_) {
        asking_ = true;
        asked_at_ = now;
        webkit_web_view_send_message_to_page(view_, webkit_user_message_new(PING_MESSAGE, nullptr), cancellable_,
                                             on_pong, this);
    }
    const Clock::duration silence = now - asked_at_;
    const Clock::duration unresponsive = unresponsive_since_ ? now - *unresponsive_since_ : Clock::duration::zero();
    const detail::Verdict verdict = detail::judge(silence, unresponsive, work_.working(), options_.silence_allowed);
    // The offer to end the page stands until the page answers or the user chooses to wait.
    if (verdict == shown_ || shown_ == detail::Verdict::stuck || reload_waiting_) return;
    if (verdict == detail::Verdict::answering) {
        shown_ = verdict;
        hide();
        settle();
    } else if (verdict == detail::Verdict::working) {
        show_working();
    } else {
        show_stuck(std::chrono::duration_cast<std::chrono::seconds>(std::max(silence, unresponsive)));
        if (options_.reload_at_once) reload();
    }
}

void PageWatch::show_working() {
    shown_ = detail::Verdict::working;
    show("The page is still working: " + sentence(work_.working_on()) +
             " A large section keeps it busy for a while, and it answers once it is done; nothing needs "
             "doing meanwhile." +
             (closing_said() ? " " + work_.closing_once() : std::string()),
         GTK_MESSAGE_INFO, false, false);
    gtk_widget_hide(dismiss_button_);
}

void PageWatch::show_stuck(std::chrono::seconds silence) {
    shown_ = detail::Verdict::stuck;
    const std::string seconds = std::to_string(silence.count());
    if (!work_.working()) {
        show("The page has not answered for " + seconds +
                 " seconds, though it was at no work of yours: it seems stuck in its own script. Wait, or end "
                 "it and load the page again with the engagement last stored. " +
                 recovery_.what_was_lost(),
             GTK_MESSAGE_WARNING, true, true);
        return;
    }
    show("The page has not answered for " + seconds + " seconds while working: " + sentence(work_.working_on()) +
             " It may still be working: wait, or end it and load the page again with the engagement last "
             "stored (once any file being written is stored)." +
             paragraphs(work_.what_ending_loses()) + " " + recovery_.what_was_lost(),
         GTK_MESSAGE_WARNING, true, true);
}

void PageWatch::on_pong(GObject* source, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (reply == nullptr) {
        // Cancelled when the watch goes: `self` may be gone. Otherwise the page's process went
        // before it answered, which the termination says.
        const bool cancelled = error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        if (error) g_error_free(error);
        if (!cancelled) static_cast<PageWatch*>(self)->asking_ = false;
        return;
    }
    std::int64_t pid = 0;
    GVariant* parameters = webkit_user_message_get_parameters(reply);
    if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE(PONG_PARAMETERS))) {
        gint64 value = 0;
        g_variant_get(parameters, PONG_PARAMETERS, &value);
        pid = value;
    }
    g_object_unref(reply);
    static_cast<PageWatch*>(self)->answered(pid);
}

void PageWatch::answered(std::int64_t pid) {
    asking_ = false;
    last_answered_at_ = Clock::now();
    work_.page_answered(asked_at_);
    record_work();
    if (pid != answering_) {
        log("page " + std::to_string(pid));
        // The test build's picture of a page loaded again, once it has had time to say what it opened.
        if (answering_ != 0) picture(gtk_widget_get_toplevel(bar_), "reloaded", 3000);
    }
    answering_ = pid;
    if (reload_waiting_) {
        // It came back before the store it waited for: nothing is ended that the user would lose.
        reload_waiting_ = false;
        shown_ = detail::Verdict::answering;
        show("The page answered again while it waited to be loaded again, so it was left as it is.", GTK_MESSAGE_INFO,
             false, false);
        if (page_back_) page_back_();
        return;
    }
    if (shown_ != detail::Verdict::answering) {
        shown_ = detail::Verdict::answering;
        hide();
        settle();
        if (page_back_) page_back_();
    }
}

void PageWatch::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
    auto* watch = static_cast<PageWatch*>(self);
    if (watch->ending_) return;
    watch->stopped(termination_text(reason));
}

void PageWatch::stopped(std::string reason) {
    gone_ = true;
    asking_ = false;
    closing_ = Closing::none;  // a close the page held went with it
    shown_ = detail::Verdict::answering;
    // What the page last said it held went with it: the bar and the page loaded again say so, in
    // so many words.
    const std::vector<std::string> gone = detail::gone_with_page(work_.held_work());
    lost_with_page_ = gone;
    work_.page_replaced();
    record_work();
    // A command writing a file goes on without the page: what it stores is said as stored.
    recovery_.page_stopped(reason, gone, work_.storing());
    show("The window's page " + reason + ". " + recovery_.what_was_lost() + paragraphs(gone) +
             " Load the page again to go on with the engagement last stored.",
         GTK_MESSAGE_WARNING, false, true);
    if (options_.reload_at_once) reload();
}

void PageWatch::reload() {
    const std::vector<std::string> storing = work_.storing();
    if (storing.empty()) return reload_now();
    // A file being written is stored whatever becomes of the page; the page loaded again opens
    // the engagement as stored after it.
    reload_waiting_ = true;
    show("The page is loaded again once " + platform::in_prose(storing) +
             " has finished, so that it opens what that stores. Until then the page is left as it is.",
         GTK_MESSAGE_INFO, false, false);
    gtk_widget_hide(dismiss_button_);
}

void PageWatch::reload_now() {
    reload_waiting_ = false;
    const std::string lost = paragraphs(gone_ ? lost_with_page_ : work_.what_ending_lost());
    lost_with_page_.clear();
    if (!gone_) {
        // Stuck, not gone: the program ends it, and the page loaded again knows why.
        recovery_.page_stopped("stopped answering and was ended", detail::gone_with_page(work_.held_work()));
        ending_ = true;
        webkit_web_view_terminate_web_process(view_);
    }
    // Answers still on their way belong to the page that went.
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    cancellable_ = g_cancellable_new();
    gone_ = false;
    asking_ = false;
    shown_ = detail::Verdict::answering;
    unresponsive_since_.reset();
    last_answered_at_ = Clock::now();
    closing_ = Closing::none;
    work_.page_replaced();
    record_work();
    show("The page was loaded again and opens the engagement last stored. " + recovery_.what_was_lost() + lost,
         GTK_MESSAGE_WARNING, false, false);
    load_page_();
}

void PageWatch::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    auto* watch = static_cast<PageWatch*>(self);
    // The process the program ended is replaced once the new page commits.
    if (event == WEBKIT_LOAD_COMMITTED) watch->ending_ = false;
}

void PageWatch::on_response(GtkInfoBar*, gint response, gpointer self) {
    auto* watch = static_cast<PageWatch*>(self);
    switch (static_cast<Response>(response)) {
        case Response::reload:
            watch->reload();
            break;
        case Response::wait:
            // Asked again only after another full while without an answer.
            watch->asked_at_ = Clock::now();
            if (watch->unresponsive_since_) watch->unresponsive_since_ = watch->asked_at_;
            watch->shown_ = detail::Verdict::answering;
            watch->hide();
            watch->settle();
            break;
        default:
            watch->hide();
            break;
    }
}

void PageWatch::place_bar(GtkBox* above, GtkOverlay* layers) {
    above_ = above;
    layers_ = layers;
    gtk_widget_set_valign(bar_, GTK_ALIGN_START);
    gtk_widget_set_halign(bar_, GTK_ALIGN_FILL);
    gtk_overlay_add_overlay(layers_, bar_);
}

void PageWatch::on_view_allocated(GtkWidget* view, GdkRectangle*, gpointer self) {
    auto* watch = static_cast<PageWatch*>(self);
    GtkWidget* window = gtk_widget_get_toplevel(view);
    GdkWindow* drawn = gtk_widget_get_window(window);
    gint x = 0;
    gint y = 0;
    gint left = 0;
    gint top = 0;
    if (drawn == nullptr || !gtk_widget_translate_coordinates(view, window, 0, 0, &x, &y)) return;
    gdk_window_get_origin(drawn, &left, &top);
    std::string line = "view " + std::to_string(left + x) + " " + std::to_string(top + y);
    if (line == watch->view_noted_) return;
    watch->view_noted_ = line;
    watch->log(line);
}

void PageWatch::stand_bar(bool over_page) {
    if (above_ == nullptr || layers_ == nullptr) return;
    GtkWidget* into = over_page ? GTK_WIDGET(layers_) : GTK_WIDGET(above_);
    GtkWidget* parent = gtk_widget_get_parent(bar_);
    if (parent == into) return;
    // Laid over the view, the bar takes the page's clicks while it shows, and not only within its
    // own bounds: the real pointer's clicks on a notice's Dismiss below it never reached the page.
    // Over a page that answers it would leave the page deaf, so there it stands above instead.
    g_object_ref(bar_);
    if (parent != nullptr) gtk_container_remove(GTK_CONTAINER(parent), bar_);
    if (over_page) {
        gtk_overlay_add_overlay(layers_, bar_);
    } else {
        gtk_box_pack_start(above_, bar_, FALSE, FALSE, 0);
    }
    g_object_unref(bar_);
}

void PageWatch::show(const std::string& text, GtkMessageType type, bool offer_wait, bool offer_reload) {
    log("shown " + text);
    // The page cannot answer while it is gone, silent, or waiting to be loaded again.
    stand_bar(gone_ || shown_ != detail::Verdict::answering || reload_waiting_);
    saying_closing_ = false;
    gtk_info_bar_set_message_type(GTK_INFO_BAR(bar_), type);
    gtk_label_set_text(GTK_LABEL(label_), text.c_str());
    gtk_widget_set_visible(wait_button_, offer_wait);
    gtk_widget_set_visible(reload_button_, offer_reload);
    gtk_widget_set_visible(dismiss_button_, !offer_wait && !offer_reload);
    gtk_widget_show(bar_);
    picture(gtk_widget_get_toplevel(bar_), "shown");
}

void PageWatch::hide() {
    saying_closing_ = false;
    if (!gtk_widget_get_visible(bar_)) return;
    log("hidden");
    gtk_widget_hide(bar_);
    picture(gtk_widget_get_toplevel(bar_), "hidden");
}

void PageWatch::picture(GtkWidget* window, std::string name, unsigned after_ms) {
    if (options_.shots_folder.empty() || window == nullptr) return;
    struct Shot {
        GtkWidget* window;
        std::string file;
    };
    ++pictures_;
    auto* shot = new Shot{GTK_WIDGET(g_object_ref(window)),
                          options_.shots_folder + "/" + std::to_string(pictures_) + "-" + name + ".png"};
    g_timeout_add(
        after_ms,
        [](gpointer data) {
            auto* taken = static_cast<Shot*>(data);
            if (GdkWindow* drawn = gtk_widget_get_window(taken->window); drawn != nullptr) {
                if (GdkPixbuf* pixels = gdk_pixbuf_get_from_window(drawn, 0, 0, gdk_window_get_width(drawn),
                                                                   gdk_window_get_height(drawn))) {
                    // Under its own name only once whole: the test may end the program mid-write.
                    const std::string part = taken->file + ".part";
                    if (gdk_pixbuf_save(pixels, part.c_str(), "png", nullptr, nullptr)) {
                        g_rename(part.c_str(), taken->file.c_str());
                    }
                    g_object_unref(pixels);
                }
            }
            g_object_unref(taken->window);
            delete taken;
            return G_SOURCE_REMOVE;
        },
        shot);
}

}  // namespace quarrow::shell
