// What the window knows of its page's work, apart from GTK: the calls the page has made and not
// yet had answered, an answer handed over that the page may still be taking in, and what the page
// last said of itself (its busy label, what it holds that no file does). From these the watch
// tells a page busy with the user's work from one stuck in its own script, and what it says and does
// when the user closes the window over it.
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quarrow::shell::detail {

using WatchClock = std::chrono::steady_clock;

// How long the page may be silent before the window offers to end it.
struct SilenceAllowed {
    // With no work of the user's under way: a page silent this long is stuck in its own script.
    std::chrono::seconds idle{10};
    // While a call is in flight or its answer is being taken in: a 250 000-line section keeps the
    // page's script busy for tens of seconds at a time, so only minutes of silence mean stuck.
    std::chrono::seconds working{180};
    // WebKit marks the page unresponsive three seconds after an input it has not taken, which a
    // click during ordinary busy work gives; its word shortens the wait while working, not to
    // the idle allowance.
    std::chrono::seconds working_unresponsive{60};
};

// One piece of work the page holds that no file does, as the page reports it. When the page's
// process ends, the window and the page loaded again say from these what went with it, in so many
// words: the page's own sentences speak of work it still held.
struct HeldWork {
    enum class Kind : std::uint8_t {
        engagement,      // the engagement as its file does not hold it; `detail` what the file lacks,
                         // empty when no file ever held it
        method_entries,  // a section's method entries that no finalised run carries
        saved_method,    // a section's method saved for its reopened revision; `detail` the method
        preview,         // a section's paired preview, built and not finalised
    };
    Kind kind;
    std::string name;  // the engagement's entity name, or the section's name
    std::string detail;
    bool operator==(const HeldWork&) const = default;
};

// The page's report of its held work: kind, name and detail, three texts each. A kind the window
// does not know is passed over.
std::vector<HeldWork> held_work_of(const std::vector<std::string>& triples);

// What went with a page whose process ended, a paragraph each, in the past tense.
std::vector<std::string> gone_with_page(const std::vector<HeldWork>& held);

enum class Verdict : std::uint8_t {
    answering,  // nothing to say
    working,    // silent, but at the user's work: the window says so and offers nothing to end it
    stuck,      // silent too long: the window offers to end the page and load it again
};

// `silence`: since the page last answered the program's question; `unresponsive`: how long WebKit
// has reported it unresponsive (zero when it does not).
Verdict judge(WatchClock::duration silence, WatchClock::duration unresponsive, bool working,
              const SilenceAllowed& allowed);

class PageWork {
public:
    // A call of the page reached the program; its answer goes back later (or never, when the
    // program ends first).
    void call_began(std::uint64_t id, std::string command);
    // The call's answer was handed to the page's process at `at`; the page takes it in after.
    void call_answered(std::uint64_t id, WatchClock::time_point at);
    // The page answered a question asked at `asked_at`: its script is free again, and every answer
    // handed over before the question was asked has been taken in.
    void page_answered(WatchClock::time_point asked_at);
    // What the page says of itself: its busy label (empty for an action without one, none when no
    // action runs), what it holds that no file does as a paragraph each, and the same as facts.
    void page_reported(std::optional<std::string> busy, std::vector<std::string> unsaved,
                       std::vector<HeldWork> held = {});
    // The page is gone or loaded again: what it said and took in goes with it. Calls still in
    // flight stay: their commands run to their end whatever becomes of the page.
    void page_replaced();
    // A file dialog opened for a running command, or answered. Until it is answered, a command
    // that stores where the user points has stored nothing, and closing the window cancels it.
    void dialog_opened(std::string command);
    void dialog_answered(const std::string& command);

    bool working() const;
    bool calls_in_flight() const { return !in_flight_.empty(); }
    // What the page last said it holds that no file does, a paragraph each.
    const std::vector<std::string>& held() const { return unsaved_; }
    // The same, as facts, for the words once the page has gone.
    const std::vector<HeldWork>& held_work() const { return held_work_; }
    // What the page is at, for the window's bar: its busy label, or what the program knows.
    std::string working_on() const;
    // The commands still running that may write a file, as the user knows them, in the order they
    // began; a page loaded again waits for them, so that it opens what they store.
    std::vector<std::string> storing() const;
    // Those of them still waiting on their file dialog.
    std::vector<std::string> waiting_on_dialog() const;
    // What ending the page now loses beyond the engagement last stored: what the page said it holds,
    // the work it is at, and what answered commands left on disk that the page has not yet recorded.
    std::vector<std::string> what_ending_loses() const;
    // The same once the page has been ended, in the past tense.
    std::vector<std::string> what_ending_lost() const;
    // The window's own question before it closes over the page, a paragraph each, short of where
    // the engagement last stored lies: the work under way, what goes on without the window and
    // what does not, and what ending the page loses.
    std::vector<std::string> close_question() const;
    // The window's word, at a close the page cannot take up yet, that it closes once the page is free.
    std::string closing_once() const;

private:
    std::map<std::uint64_t, std::string> in_flight_;
    std::optional<WatchClock::time_point> last_answer_;
    bool taking_in_ = false;
    std::optional<std::string> busy_;
    std::vector<std::string> unsaved_;
    std::vector<HeldWork> held_work_;
    // The lines on the work under way and on what answered commands left unrecorded.
    std::vector<std::string> work_left() const;
    // Commands answered during the page's present action whose outcome the engagement file does
    // not record until the page stores it.
    std::vector<std::string> unrecorded_;
    // The file dialogs open, by the command each was opened for.
    std::map<std::string, int> dialogs_;
};

// Where the user's close of the window stands when the window acts on it.
struct CloseState {
    bool page_gone = false;     // the page's process has ended: nothing it held is left to lose
    bool page_silent = false;   // the window says the page does not answer
    bool page_working = false;  // the page is at a step of the user's work
    bool page_lagging = false;  // the page has not answered the program for a while, though not yet judged silent
    bool with_page = false;     // the page holds an earlier close it has not yet answered
    bool question_up = false;   // the window's own question stands
};

// What the window does about it.
struct CloseSteps {
    bool close = false;              // the window goes now
    bool withdraw_question = false;  // the window's own question goes
    bool ask_natively = false;       // the window asks in its own words (or shows its question again)
    bool ask_page = false;           // the page is asked, and asks its own question when it holds work
    bool acknowledge = false;        // the window says at once that it closes once the page is free
    bool operator==(const CloseSteps&) const = default;
};

// The user asks the window to close.
CloseSteps on_close_asked(const CloseState& state);
// The page answers the program again after the window said it did not: a question of the window's
// own is withdrawn, and the page's own question takes over.
CloseSteps on_page_back(const CloseState& state);

}  // namespace quarrow::shell::detail
