#include "commands/page_recovery.h"

#include "platform/prose.h"
#include "platform/timestamp.h"

namespace quarrow::commands {

namespace {

// To the second: a person reads it, and the file's own time says more if needed.
std::string stored_phrase(const PageRecovery::Stored& stored) {
    const auto whole = platform::Timestamp::from_unix(stored.at.unix_seconds(), 0);
    return "'" + stored.path.string() + "' as last stored at " + platform::format_rfc3339(whole.value_or(stored.at));
}

}  // namespace

void PageRecovery::engagement_stored(std::filesystem::path path, platform::Timestamp at) {
    const std::lock_guard lock(mutex_);
    stored_ = Stored{std::move(path), at};
    // Only work the page had started stores once it is gone.
    if (stopped_) stored_since_stop_ = true;
}

std::optional<PageRecovery::Stored> PageRecovery::last_stored() const {
    const std::lock_guard lock(mutex_);
    return stored_;
}

void PageRecovery::page_stopped(std::string reason, std::vector<std::string> held, std::vector<std::string> storing) {
    const std::lock_guard lock(mutex_);
    // A page ended after it had already stopped: the work it was at is the first stop's.
    if (!stopped_ || !storing.empty()) {
        storing_ = std::move(storing);
        stored_since_stop_ = false;
    }
    stopped_ = std::move(reason);
    held_ = std::move(held);
}

std::optional<PageRecovery::Reload> PageRecovery::take_reload() {
    const std::lock_guard lock(mutex_);
    if (!stopped_) return std::nullopt;
    Reload reload{std::move(*stopped_), stored_, std::move(held_), {}};
    if (stored_since_stop_) reload.finished = std::move(storing_);
    stopped_.reset();
    held_.clear();
    storing_.clear();
    stored_since_stop_ = false;
    return reload;
}

std::string PageRecovery::what_was_lost() const {
    const std::lock_guard lock(mutex_);
    // Work the page had started that writes a file goes on without it: what it stores is kept,
    // never lost.
    if (stopped_ && !storing_.empty() && stored_since_stop_ && stored_) {
        return platform::capitalised(platform::in_prose(storing_)) +
               ", still under way when the page stopped, has finished: the " + "engagement is kept in " +
               stored_phrase(*stored_) + " with what it stored.";
    }
    std::string still;
    if (stopped_ && !storing_.empty()) {
        still = platform::capitalised(platform::in_prose(storing_)) + (storing_.size() == 1 ? " goes" : " go") +
                " on without the page, and the page loaded again opens what " +
                (storing_.size() == 1 ? "it stores" : "they store") + ". ";
    }
    if (!stored_)
        return still + "No engagement had been stored from this window: an engagement held only in it is lost.";
    return still + "The engagement is kept in " + stored_phrase(*stored_) +
           "; whatever the page held beyond it (entries not yet saved, a preview not yet finalised) is lost.";
}

std::string reload_notice(const PageRecovery::Reload& reload) {
    std::string notice = "The window's page " + reload.reason + "; it was loaded again";
    // A preview is named only where the page said it held one: an edit may have set it aside.
    if (reload.stored && !reload.finished.empty()) {
        // What the program finished after the page went is in the file opened: said as stored.
        notice += " with the engagement in " + stored_phrase(*reload.stored) + ", which holds what " +
                  platform::in_prose(reload.finished) + ", still under way when the page stopped, stored.";
    } else if (reload.stored) {
        notice += " with the engagement in " + stored_phrase(*reload.stored) +
                  ". Entries not yet saved were lost with the page.";
    } else {
        notice += ". No engagement had been stored from the window.";
    }
    // What the page last said it held names the work that went, where the program's own words
    // can only say what kind of work that may have been.
    for (const std::string& paragraph : reload.held) notice += " " + paragraph;
    return notice;
}

}  // namespace quarrow::commands
