#pragma once
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/timestamp.h"

namespace quarrow::commands {

// What the program keeps of its page across a reload. A page that crashed or was ended while it
// stopped answering takes its memory with it; the engagement file it last stored or opened is the
// work that survives, so the page loaded again opens that file and says what was lost.
class PageRecovery {
public:
    // The engagement file that now holds the page's engagement (saved, opened or created there)
    // and when that file was written. The document store service tells it of every engagement
    // file a command opens or writes.
    void engagement_stored(std::filesystem::path path, platform::Timestamp at);

    // The page is gone; `reason` says how ("crashed", "stopped answering and was ended"), `held`
    // says what went with it that no file holds, a paragraph each, in the past tense, and
    // `storing` names the work the program was still doing that writes a file ("the ledger's
    // import"), which goes on without the page.
    void page_stopped(std::string reason, std::vector<std::string> held = {}, std::vector<std::string> storing = {});

    // Where and when the page's engagement was last stored.
    struct Stored {
        std::filesystem::path path;
        platform::Timestamp at;
    };
    // What a reloaded page gets back: why the page before it stopped, and the file to open.
    struct Reload {
        std::string reason;
        std::optional<Stored> stored;
        std::vector<std::string> held;
        // The work still under way when the page stopped that then stored the engagement: the file
        // opened holds what it did.
        std::vector<std::string> finished;
    };
    // Where and when the engagement was last stored, if it was.
    std::optional<Stored> last_stored() const;

    // The reload waiting since the page stopped, once: the reloaded page's launch takes it.
    std::optional<Reload> take_reload();

    // For the window's own message: what the page held that the disk does not, as far as the
    // program can tell.
    std::string what_was_lost() const;

private:
    mutable std::mutex mutex_;
    std::optional<Stored> stored_;
    std::optional<std::string> stopped_;
    std::vector<std::string> held_;
    std::vector<std::string> storing_;
    bool stored_since_stop_ = false;
};

// The notice a reloaded page shows over the engagement it opened again.
std::string reload_notice(const PageRecovery::Reload& reload);

}  // namespace quarrow::commands
