// Whether the window's page still lives and answers, and what the window says when it does not.
// A page that crashed, ran out of memory or is stuck inside its own script can no longer show
// anything itself: the window says so above it, names what survives on disk and offers to load
// the page again, which then opens the engagement last stored. A page silent while at the user's
// work (a call in flight, an answer being taken in, its busy label up) is busy, not stuck: the
// window says what it is working on and offers to end it only after minutes.
#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/page_recovery.h"
#include "shell/page_watch_detail.h"

namespace quarrow::shell {

class PageWatch {
public:
    struct Options {
        detail::SilenceAllowed silence_allowed;
        // The test build's stand-in for the user's click on "Load the page again".
        bool reload_at_once = false;
        // The test build's record of the watch, a line each; none when empty.
        std::string log_path;
        // The test build's pictures of the window, one each time the bar changes, in this folder;
        // none when empty.
        std::string shots_folder;
    };

    // `page_back` is called when the page answers again after the window said it did not.
    PageWatch(WebKitWebView* view, commands::PageRecovery& recovery, std::function<void()> load_page,
              std::function<void()> page_back, Options options);
    ~PageWatch();
    PageWatch(const PageWatch&) = delete;
    PageWatch& operator=(const PageWatch&) = delete;

    // Where the bar that carries the window's messages stands, hidden until needed: in `above`, a
    // box over the view that pushes the page down, while the page answers, so that every control
    // of the page stays within reach; over the top of the view, in `layers` (the overlay holding the
    // view), while the page cannot answer, so that a page too busy to lay itself out again is not
    // cut off at the bottom, where its busy label stands.
    void place_bar(GtkBox* above, GtkOverlay* layers);

    // The window goes: the page's process goes with it, stuck or not.
    void end_page();

    // A line for the watch's record, when one is kept (the test build's).
    void note(const std::string& line) const { log(line); }

    // A call of the page has reached the program, and its answer has been handed back (or dropped).
    void call_began(std::uint64_t id, std::string command);
    void call_answered(std::uint64_t id);
    // What the page says of itself: see detail::PageWork::page_reported.
    void page_reported(std::optional<std::string> busy, std::vector<std::string> unsaved,
                       std::vector<detail::HeldWork> held);
    // A file dialog opened for a running command, or answered.
    void dialog_opened(std::string command) { work_.dialog_opened(std::move(command)); }
    void dialog_answered(const std::string& command) { work_.dialog_answered(command); }

    // The page's process has ended: nothing it held is left to lose.
    bool gone() const { return gone_; }
    // The window says the page does not answer (stuck, or silent at its work): it cannot be asked
    // whether the window may close.
    bool silent() const { return shown_ != detail::Verdict::answering && !gone_; }
    // The page is at a step of the user's work.
    bool working() const { return work_.working(); }
    // The page has let the program's last questions go unanswered, though the window does not yet
    // say that it is silent.
    bool lagging() const;
    // The window's own question before it closes over a page that cannot answer: what may be lost,
    // a paragraph each.
    std::vector<std::string> close_question() const;
    // The page has been asked whether the window may close; it takes the request up once its script
    // is free. Not taken up within a moment, the window says that it closes once the page is free.
    void close_sent();
    // The window says at once that it closes once the page is free.
    void say_closing();
    // The page answered the close: it keeps the window while it finishes its work and asks its own
    // question, or lets it go.
    void close_answered(bool kept);
    // The test build's record of the window's question and its answer.
    void record(const std::string& line) const { log(line); }
    // The test build's picture of `window` (the main window or a dialog of it), `after_ms` from now
    // when it has been painted.
    void picture(GtkWidget* window, std::string name, unsigned after_ms = 400);

private:
    enum class Response : int { reload = 1, wait = 2, dismiss = 3 };

    static gboolean on_tick(gpointer self);
    static void on_pong(GObject* source, GAsyncResult* result, gpointer self);
    static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
    static void on_response(GtkInfoBar* bar, gint response, gpointer self);
    // Notes in the record where the view lies on the screen whenever that changes.
    static void on_view_allocated(GtkWidget* view, GdkRectangle* allocation, gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

    void tick();
    void answered(std::int64_t pid);
    void stopped(std::string reason);
    void show_working();
    void show_stuck(std::chrono::seconds silence);
    void reload();
    void reload_now();
    void show(const std::string& text, GtkMessageType type, bool offer_wait, bool offer_reload);
    // Moves the bar over the view, or above it (see place_bar).
    void stand_bar(bool over_page);
    void hide();
    // Says that the window closes once the page is free while that is so, and takes the word back after.
    void settle();
    bool closing_said() const;
    void log(const std::string& line) const;
    void record_work();

    WebKitWebView* view_;
    commands::PageRecovery& recovery_;
    std::function<void()> load_page_;
    std::function<void()> page_back_;
    Options options_;
    GtkWidget* bar_ = nullptr;
    GtkBox* above_ = nullptr;
    GtkOverlay* layers_ = nullptr;
    std::string view_noted_;  // where the record last said the view lies
    GtkWidget* label_ = nullptr;
    GtkWidget* wait_button_ = nullptr;
    GtkWidget* reload_button_ = nullptr;
    GtkWidget* dismiss_button_ = nullptr;
    guint tick_source_ = 0;
    GCancellable* cancellable_ = nullptr;

    using Clock = detail::WatchClock;
    detail::PageWork work_;
    bool asking_ = false;  // a question is on its way to the page
    Clock::time_point asked_at_{};
    std::optional<Clock::time_point> unresponsive_since_;  // WebKit's own word that the page does not answer
    detail::Verdict shown_ = detail::Verdict::answering;   // what the bar says of the page's silence
    bool reload_waiting_ = false;  // the page is loaded again once the files being written are stored
    bool gone_ = false;            // the page's process has ended; nothing is asked of it
    bool ending_ = false;          // the program itself ends the page's process
    std::int64_t answering_ = 0;   // the process that last answered
    // What went with the page that went last, for the bar that loads the page again.
    std::vector<std::string> lost_with_page_;
    Clock::time_point last_answered_at_ = Clock::now();
    // Where a close the page was asked stands: sent to the page, said on the bar, kept by the page
    // while its work runs on.
    enum class Closing : std::uint8_t { none, sent, said, kept };
    Closing closing_ = Closing::none;
    Clock::time_point close_sent_at_{};
    bool saying_closing_ = false;  // the bar says the window closes once the page is free
    int pictures_ = 0;
    bool logged_working_ = false;  // the test build's record of when the page is at the user's work
};

}  // namespace quarrow::shell
