// Whether the window's page still lives and answers, and what the window says when it does not.
// A page that crashed, ran out of memory or is stuck inside its own script can no longer show
// anything itself: the window says so above it, names what survives on disk and offers to load
// the page again, which then opens the engagement last stored.
#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "commands/page_recovery.h"

namespace quarrow::shell {

class PageWatch {
public:
    struct Options {
        // How long the page may leave the program's question unanswered before the window offers
        // to end it; a large section's working paper keeps the page busy for tens of seconds.
        std::chrono::seconds silence_allowed{10};
        // The test build's stand-in for the user's click on "Load the page again".
        bool reload_at_once = false;
        // The test build's record of the watch, a line each; none when empty.
        std::string log_path;
    };

    PageWatch(WebKitWebView* view, commands::PageRecovery& recovery, std::function<void()> load_page, Options options);
    ~PageWatch();
    PageWatch(const PageWatch&) = delete;
    PageWatch& operator=(const PageWatch&) = delete;

    // The bar that carries the window's messages, to be packed above the view; hidden until needed.
    GtkWidget* bar() const { return bar_; }

    // The window goes: the page's process goes with it, stuck or not.
    void end_page();

    // Whether the page is gone or the window says it does not answer: then it cannot be asked
    // whether the window may close.
    bool silent() const { return silent_shown_ || gone_; }

private:
    enum class Response : int { reload = 1, wait = 2, dismiss = 3 };

    static gboolean on_tick(gpointer self);
    static void on_pong(GObject* source, GAsyncResult* result, gpointer self);
    static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
    static void on_response(GtkInfoBar* bar, gint response, gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

    void tick();
    void answered(std::int64_t pid);
    void stopped(std::string reason);
    void reload();
    void show(const std::string& text, bool offer_wait, bool offer_reload);
    void hide();
    void log(const std::string& line) const;

    WebKitWebView* view_;
    commands::PageRecovery& recovery_;
    std::function<void()> load_page_;
    Options options_;
    GtkWidget* bar_ = nullptr;
    GtkWidget* label_ = nullptr;
    GtkWidget* wait_button_ = nullptr;
    GtkWidget* reload_button_ = nullptr;
    GtkWidget* dismiss_button_ = nullptr;
    guint tick_source_ = 0;
    GCancellable* cancellable_ = nullptr;

    using Clock = std::chrono::steady_clock;
    bool asking_ = false;  // a question is on its way to the page
    Clock::time_point asked_at_{};
    std::optional<Clock::time_point> unresponsive_since_;  // WebKit's own word that the page does not answer
    bool silent_shown_ = false;                            // the window says the page does not answer
    bool gone_ = false;                                    // the page's process has ended; nothing is asked of it
    bool ending_ = false;                                  // the program itself ends the page's process
    std::int64_t answering_ = 0;                           // the process that last answered
};

}  // namespace quarrow::shell
