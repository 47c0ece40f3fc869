// What the window knows of its page's work, apart from GTK: the calls the page has made and not
// yet had answered, an answer handed over that the page may still be taking in, and what the page
// last said of itself (its busy label, what it holds that no file does). From these the watch
// tells a page busy with the user's work from one stuck in its own script.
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
    // action runs) and, a paragraph each, what it holds that no file does.
    void page_reported(std::optional<std::string> busy, std::vector<std::string> unsaved);
    // The page is gone or loaded again: what it said and took in goes with it. Calls still in
    // flight stay: their commands run to their end whatever becomes of the page.
    void page_replaced();

    bool working() const;
    bool calls_in_flight() const { return !in_flight_.empty(); }
    // What the page is at, for the window's bar: its busy label, or what the program knows.
    std::string working_on() const;
    // The commands still running that write a file, as the user knows them, in the order they began.
    std::vector<std::string> storing() const;
    // What ending the page now loses beyond the engagement last stored: what the page said it holds,
    // the work it is at, and what answered commands left on disk that the page has not yet recorded.
    std::vector<std::string> what_ending_loses() const;

private:
    std::map<std::uint64_t, std::string> in_flight_;
    std::optional<WatchClock::time_point> last_answer_;
    bool taking_in_ = false;
    std::optional<std::string> busy_;
    std::vector<std::string> unsaved_;
    // Commands answered during the page's present action whose outcome the engagement file does
    // not record until the page stores it.
    std::vector<std::string> unrecorded_;
};

}  // namespace quarrow::shell::detail
