#include "shell/page_watch.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

#include "shell/bridge_protocol.h"

namespace quarrow::shell {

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

}  // namespace

PageWatch::PageWatch(WebKitWebView* view, commands::PageRecovery& recovery, std::function<void()> load_page,
                     Options options)
    : view_(view), recovery_(recovery), load_page_(std::move(load_page)), options_(options) {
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

gboolean PageWatch::on_tick(gpointer self) {
    static_cast<PageWatch*>(self)->tick();
    return G_SOURCE_CONTINUE;
}

void PageWatch::tick() {
    if (gone_ || ending_) return;
    const Clock::time_point now = Clock::now();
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
    Clock::duration silence = now - asked_at_;
    if (unresponsive_since_ && now - *unresponsive_since_ > silence) silence = now - *unresponsive_since_;
    if (silence < options_.silence_allowed || silent_shown_) return;
    silent_shown_ = true;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(silence).count();
    show("The page has not answered for " + std::to_string(seconds) +
             " seconds. It may still be working through a large section: wait, or end it and load the page "
             "again with the engagement last stored. " +
             recovery_.what_was_lost(),
         true, true);
    if (options_.reload_at_once) reload();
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
    if (pid != answering_) log("page " + std::to_string(pid));
    answering_ = pid;
    if (silent_shown_) {
        silent_shown_ = false;
        hide();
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
    silent_shown_ = false;
    recovery_.page_stopped(reason);
    show("The window's page " + reason + ". " + recovery_.what_was_lost() +
             " Load the page again to go on with the engagement last stored.",
         false, true);
    if (options_.reload_at_once) reload();
}

void PageWatch::reload() {
    if (!gone_) {
        // Stuck, not gone: the program ends it, and the page loaded again knows why.
        recovery_.page_stopped("stopped answering and was ended");
        ending_ = true;
        webkit_web_view_terminate_web_process(view_);
    }
    // Answers still on their way belong to the page that went.
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    cancellable_ = g_cancellable_new();
    gone_ = false;
    asking_ = false;
    silent_shown_ = false;
    unresponsive_since_.reset();
    show("The page was loaded again and opens the engagement last stored. " + recovery_.what_was_lost(), false, false);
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
            watch->silent_shown_ = false;
            watch->hide();
            break;
        default:
            watch->hide();
            break;
    }
}

void PageWatch::show(const std::string& text, bool offer_wait, bool offer_reload) {
    log("shown " + text);
    gtk_label_set_text(GTK_LABEL(label_), text.c_str());
    gtk_widget_set_visible(wait_button_, offer_wait);
    gtk_widget_set_visible(reload_button_, offer_reload);
    gtk_widget_set_visible(dismiss_button_, !offer_wait && !offer_reload);
    gtk_widget_show(bar_);
}

void PageWatch::hide() { gtk_widget_hide(bar_); }

}  // namespace quarrow::shell
