#include "store/member_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "store/file_steps_detail.h"

namespace quarrow::store {

namespace {

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// One pass over the text in pieces; the state carries across them.
class MemberScanner {
public:
    explicit MemberScanner(std::span<const WantedMember> wanted) : wanted_(wanted) {}

    // Whether more text could still change the result.
    bool feed(std::string_view piece) {
        std::size_t i = 0;
        while (i < piece.size() && state_ != State::done) i = step(piece, i);
        return state_ != State::done;
    }

    // A text cut short inside a member asked for still tells what it holds so far.
    TopLevelMembers finish() {
        if (state_ == State::value) end_value();
        return std::move(result_);
    }

private:
    enum class State { before, key_wait, in_key, colon_wait, value, done };

    // Handles what begins at `i`; the index after it.
    std::size_t step(std::string_view piece, std::size_t i) {
        const char c = piece[i];
        switch (state_) {
            case State::before:
                if (is_space(c)) return i + 1;
                if (c == '{') {
                    result_.object = true;
                    state_ = State::key_wait;
                } else {
                    state_ = State::done;
                }
                return i + 1;
            case State::key_wait:
                if (is_space(c) || c == ',') return i + 1;
                if (c == '"') {
                    key_.clear();
                    escape_ = false;
                    state_ = State::in_key;
                } else {
                    if (c == '}') result_.whole = true;
                    state_ = State::done;
                }
                return i + 1;
            case State::in_key:
                if (escape_) {
                    escape_ = false;
                } else if (c == '\\') {
                    escape_ = true;
                } else if (c == '"') {
                    state_ = State::colon_wait;
                    return i + 1;
                }
                // A key longer than any asked for is none of them; only its length matters.
                if (key_.size() <= 256) key_ += c;
                return i + 1;
            case State::colon_wait:
                if (is_space(c)) return i + 1;
                if (c != ':') {
                    state_ = State::done;
                    return i + 1;
                }
                begin_value();
                return i + 1;
            case State::value:
                return in_value(piece, i);
            case State::done:
                break;
        }
        return piece.size();
    }

    void begin_value() {
        state_ = State::value;
        depth_ = 0;
        in_string_ = false;
        escape_ = false;
        keep_ = std::nullopt;
        captured_.clear();
        for (const WantedMember& member : wanted_) {
            if (member.key != key_) continue;
            if (result_.values.contains(key_)) result_.repeated = true;
            // A member wanted only for being there is known now; its value is skipped unkept.
            if (member.keep == 0) {
                result_.values.insert_or_assign(key_, std::string());
            } else {
                keep_ = member.keep;
            }
        }
    }

    void capture(std::string_view bytes) {
        if (!keep_) return;
        const std::size_t room = *keep_ + 1 > captured_.size() ? *keep_ + 1 - captured_.size() : 0;
        captured_.append(bytes.substr(0, room));
    }

    void end_value() {
        if (keep_) {
            while (!captured_.empty() && is_space(captured_.back())) captured_.pop_back();
            std::size_t lead = 0;
            while (lead < captured_.size() && is_space(captured_[lead])) ++lead;
            captured_.erase(0, lead);
            if (captured_.size() > *keep_) {
                captured_.resize(*keep_);
                result_.cut.insert(key_);
            }
            result_.values.insert_or_assign(key_, captured_);
        }
        keep_ = std::nullopt;
    }

    // Skips through a value that is not kept, in one tight loop over the piece: a table tells the
    // few characters that matter outside strings.
    std::size_t skip_value(std::string_view piece, std::size_t i) {
        static constexpr auto structural = [] {
            std::array<bool, 256> table{};
            for (const unsigned char c : {'"', '{', '}', '[', ']', ','}) table[c] = true;
            return table;
        }();
        const char* const data = piece.data();
        const char* const end = data + piece.size();
        const char* p = data + i;
        while (p < end) {
            if (in_string_) {
                // Byte by byte: the strings of a document are mostly short, where a search call
                // costs more than it saves.
                while (p < end) {
                    const char d = *p++;
                    if (escape_) {
                        escape_ = false;
                    } else if (d == '\\') {
                        escape_ = true;
                    } else if (d == '"') {
                        in_string_ = false;
                        break;
                    }
                }
                continue;
            }
            const char c = *p;
            if (!structural[static_cast<unsigned char>(c)]) {
                ++p;
                continue;
            }
            switch (c) {
                case '"':
                    in_string_ = true;
                    break;
                case '{':
                case '[':
                    ++depth_;
                    break;
                case '}':
                case ']':
                    if (depth_ == 0) {
                        end_value();
                        if (c == '}') result_.whole = true;
                        state_ = State::done;
                        return static_cast<std::size_t>(p - data) + 1;
                    }
                    --depth_;
                    break;
                default:  // ','
                    if (depth_ == 0) {
                        end_value();
                        state_ = State::key_wait;
                        return static_cast<std::size_t>(p - data) + 1;
                    }
                    break;
            }
            ++p;
        }
        return piece.size();
    }

    // Skips through a value, quickly over the runs that hold nothing structural.
    std::size_t in_value(std::string_view piece, std::size_t i) {
        if (!keep_) return skip_value(piece, i);
        if (in_string_) {
            // Up to the closing quote, from backslash to backslash before it.
            const char* data = piece.data();
            std::size_t j = i;
            std::size_t quote = 0;
            bool quote_known = false;
            while (j < piece.size()) {
                if (escape_) {
                    escape_ = false;
                    ++j;
                    continue;
                }
                if (!quote_known || quote < j) {
                    const void* q = std::memchr(data + j, '"', piece.size() - j);
                    quote = q == nullptr ? piece.size() : static_cast<std::size_t>(static_cast<const char*>(q) - data);
                    quote_known = true;
                }
                if (const void* slash = std::memchr(data + j, '\\', quote - j); slash != nullptr) {
                    j = static_cast<std::size_t>(static_cast<const char*>(slash) - data) + 1;
                    escape_ = true;
                    continue;
                }
                if (quote == piece.size()) break;
                capture(piece.substr(i, quote + 1 - i));
                in_string_ = false;
                return quote + 1;
            }
            capture(piece.substr(i));
            return piece.size();
        }
        const char c = piece[i];
        switch (c) {
            case '"':
                in_string_ = true;
                escape_ = false;
                capture(piece.substr(i, 1));
                return i + 1;
            case '{':
            case '[':
                ++depth_;
                capture(piece.substr(i, 1));
                return i + 1;
            case '}':
            case ']':
                if (depth_ == 0) {
                    end_value();
                    if (c == '}') result_.whole = true;
                    state_ = State::done;
                    return i + 1;
                }
                --depth_;
                capture(piece.substr(i, 1));
                return i + 1;
            case ',':
                if (depth_ == 0) {
                    end_value();
                    state_ = State::key_wait;
                    return i + 1;
                }
                capture(piece.substr(i, 1));
                return i + 1;
            default: {
                if (depth_ == 0 && captured_.empty() && is_space(c)) return i + 1;
                // Numbers, literals and white space, up to the next character that matters.
                std::size_t stop = i + 1;
                while (stop < piece.size()) {
                    const char d = piece[stop];
                    if (d == '"' || d == '{' || d == '}' || d == '[' || d == ']' || d == ',') break;
                    ++stop;
                }
                if (depth_ > 0 || keep_) capture(piece.substr(i, stop - i));
                return stop;
            }
        }
    }

    std::span<const WantedMember> wanted_;
    State state_ = State::before;
    TopLevelMembers result_;
    std::string key_;
    std::string captured_;
    std::optional<std::size_t> keep_;
    std::size_t depth_ = 0;
    bool in_string_ = false;
    bool escape_ = false;
};

}  // namespace

TopLevelMembers top_level_members_of(std::string_view text, std::span<const WantedMember> wanted) {
    MemberScanner scanner(wanted);
    scanner.feed(text);
    return scanner.finish();
}

std::expected<TopLevelMembers, std::string> read_top_level_members(const std::string& path,
                                                                   std::span<const WantedMember> wanted) {
    if (const int injected = detail::injected_fault(detail::FileStep::read_file, path); injected != 0) {
        if (injected == ENOENT) return TopLevelMembers{};
        return std::unexpected(detail::os_error_text(injected));
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Nothing there (gone since it was listed) or a link: no file of this folder's.
        if (errno == ENOENT || errno == ELOOP) return TopLevelMembers{};
        return std::unexpected(detail::os_error_text(errno));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st{};
    if (::fstat(fd, &st) != 0) return std::unexpected(detail::os_error_text(errno));
    if (!S_ISREG(st.st_mode)) return TopLevelMembers{};
    MemberScanner scanner(wanted);
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(detail::os_error_text(errno));
        if (n == 0) break;
        if (!scanner.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) break;
    }
    return scanner.finish();
}

}  // namespace quarrow::store
