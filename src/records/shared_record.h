#pragma once
// Large sub-documents held once and shared. A finalised snapshot freezes the project's accepted
// import and population as they stood, and they stay equal to the project's own until the project
// changes them: held by value, a project with one run carries each twice, at several times its
// text. Held here, immutable behind a shared pointer, a record that is read equal to one read
// before on the same thread takes the same value (shared_equal), and finalisation shares the
// project's own. Equal values write equal bytes, so nothing written changes.
//
// `Shared<T>` always holds a value (a member that was a plain T); `SharedOptional<T>` may hold
// none (a member that was a std::optional<T>). Both read like what they replace (`*`, `->`, a
// const T&); a change goes through edit(), which copies the value first when it is shared, so a
// holder never sees another's change.

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quarrow::records {

namespace detail {
// How many records of a type read lately on a thread a later read is compared with.
inline constexpr std::size_t kRecentShared = 8;
}  // namespace detail

// The record held by a record of equal value read lately on this thread, or `value` made shared.
// The entries are weak: a record goes when its last holder lets go, as if it were never listed.
template <class T>
std::shared_ptr<const T> shared_equal(T&& value) {
    thread_local std::vector<std::weak_ptr<const T>> recent;
    std::erase_if(recent, [](const std::weak_ptr<const T>& w) { return w.expired(); });
    for (const std::weak_ptr<const T>& w : recent)
        if (std::shared_ptr<const T> held = w.lock(); held && *held == value) return held;
    // Its own block rather than make_shared's, so that a weak entry keeps no memory of the record.
    std::shared_ptr<const T> made(new T(std::move(value)));
    if (recent.size() == detail::kRecentShared) recent.erase(recent.begin());
    recent.push_back(made);
    return made;
}

template <class T>
class Shared {
public:
    Shared() : held_(std::make_shared<T>()) {}
    Shared(T value) : held_(std::make_shared<T>(std::move(value))) {}  // NOLINT: stands for a T member
    explicit Shared(std::shared_ptr<const T> held) : held_(std::move(held)) {}

    const T& get() const { return held_ ? *held_ : empty(); }
    const T& operator*() const { return get(); }
    const T* operator->() const { return &get(); }
    operator const T&() const { return get(); }  // NOLINT: passes where a const T& is taken
    const std::shared_ptr<const T>& pointer() const { return held_; }

    // The value to change: copied first where another holder shares it.
    T& edit() {
        if (!held_ || held_.use_count() != 1) held_ = std::make_shared<T>(get());
        return const_cast<T&>(*held_);  // made non-const above or by the constructors
    }

    friend bool operator==(const Shared& a, const Shared& b) { return a.held_ == b.held_ || a.get() == b.get(); }
    friend bool operator==(const Shared& a, const T& b) { return a.get() == b; }

private:
    static const T& empty() {
        static const T value{};
        return value;
    }
    std::shared_ptr<const T> held_;
};

template <class T>
class SharedOptional {
public:
    SharedOptional() = default;
    SharedOptional(std::nullopt_t) {}                                          // NOLINT: as std::optional
    SharedOptional(T value) : held_(std::make_shared<T>(std::move(value))) {}  // NOLINT: as std::optional
    SharedOptional(std::optional<T> value) {                                   // NOLINT: as std::optional
        if (value) held_ = std::make_shared<T>(std::move(*value));
    }
    explicit SharedOptional(std::shared_ptr<const T> held) : held_(std::move(held)) {}

    SharedOptional& operator=(std::nullopt_t) {
        held_.reset();
        return *this;
    }

    bool has_value() const { return held_ != nullptr; }
    explicit operator bool() const { return held_ != nullptr; }
    const T& operator*() const { return *held_; }
    const T* operator->() const { return held_.get(); }
    const T& value() const {
        if (!held_) throw std::bad_optional_access();
        return *held_;
    }
    void reset() { held_.reset(); }
    template <class... Args>
    T& emplace(Args&&... args) {
        auto made = std::make_shared<T>(std::forward<Args>(args)...);
        T& value = *made;
        held_ = std::move(made);
        return value;
    }
    const std::shared_ptr<const T>& pointer() const { return held_; }
    // The value shared with a holder that must always have one (the value held must be present).
    Shared<T> shared() const { return Shared<T>(held_); }

    // The value to change: copied first where another holder shares it; made when there is none.
    T& edit() {
        if (!held_) return emplace();
        if (held_.use_count() != 1) held_ = std::make_shared<T>(*held_);
        return const_cast<T&>(*held_);  // made non-const above or by the constructors
    }

    friend bool operator==(const SharedOptional& a, const SharedOptional& b) {
        if (a.held_ == b.held_) return true;
        return a.held_ && b.held_ && *a.held_ == *b.held_;
    }
    friend bool operator==(const SharedOptional& a, std::nullopt_t) { return !a.held_; }
    friend bool operator==(const SharedOptional& a, const T& b) { return a.held_ && *a.held_ == b; }

private:
    std::shared_ptr<const T> held_;
};

}  // namespace quarrow::records
