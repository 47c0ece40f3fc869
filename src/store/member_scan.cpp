#include "store/member_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/json/json_text.h"
#include "store/file_steps_detail.h"

namespace quarrow::store {

namespace {

constexpr bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// A byte below the space that is no white space: no JSON text holds one, in a string or out.
constexpr bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 && !is_space(c); }

// A key as a JSON reader reads it: its escapes resolved. Nothing for a key that does not read.
std::optional<std::string> decoded_key(const std::string& raw) {
    if (raw.find('\\') == std::string::npos) return raw;
    const std::string quoted = raw + '"';
    platform::JsonTextReader reader(quoted);
    auto key = reader.parse_string();
    if (!key) return std::nullopt;
    return std::string(*key);
}

// One pass over the text in pieces; the state carries across them.
class MemberScanner {
public:
    MemberScanner(std::span<const WantedMember> wanted, std::span<const std::string_view> positional)
        : wanted_(wanted), positional_(positional) {}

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
    enum class State { before, key_wait, in_key, colon_wait, element_wait, value, done };

    void malformed() {
        result_.malformed = true;
        state_ = State::done;
    }

    // Handles what begins at `i`; the index after it.
    std::size_t step(std::string_view piece, std::size_t i) {
        const char c = piece[i];
        switch (state_) {
            case State::before:
                if (is_space(c)) return i + 1;
                if (c == '{') {
                    result_.object = true;
                    closer_ = '}';
                    state_ = State::key_wait;
                } else if (c == '[') {
                    result_.array = true;
                    closer_ = ']';
                    state_ = positional_.empty() ? State::done : State::element_wait;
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
                if (is_control(c)) {
                    malformed();
                    return i + 1;
                }
                if (escape_) {
                    escape_ = false;
                } else if (c == '\\') {
                    escape_ = true;
                } else if (c == '"') {
                    // Compared as read: "\u0069d" is the key "id".
                    key_ = decoded_key(key_).value_or(std::string());
                    state_ = State::colon_wait;
                    return i + 1;
                }
                // A key longer than any asked for is none of them; only its length matters.
                if (key_.size() <= 1536) key_ += c;
                return i + 1;
            case State::colon_wait:
                if (is_space(c)) return i + 1;
                if (c != ':') {
                    state_ = State::done;
                    return i + 1;
                }
                begin_value();
                return i + 1;
            case State::element_wait:
                if (is_space(c)) return i + 1;
                if (c == ']') {
                    result_.whole = true;
                    state_ = State::done;
                    return i + 1;
                }
                key_ = element_ < positional_.size() ? std::string(positional_[element_]) : std::string();
                ++element_;
                begin_value();
                return i;
            case State::value:
                if (!started_) {
                    if (is_space(c)) return i + 1;
                    started_ = true;
                    if (starts_ && starts_->find(c) == std::string_view::npos) {
                        result_.mismatched = key_;
                        state_ = State::done;
                        return i + 1;
                    }
                }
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
        started_ = false;
        keep_ = std::nullopt;
        starts_ = std::nullopt;
        captured_.clear();
        for (const WantedMember& member : wanted_) {
            if (member.key != key_) continue;
            if (result_.values.contains(key_)) result_.repeated = true;
            if (!member.starts.empty()) starts_ = member.starts;
            // A member wanted only for being there is known now; its value is skipped unkept.
            if (member.keep == 0) {
                result_.values.insert_or_assign(key_, std::string());
            } else {
                keep_ = member.keep;
            }
        }
    }

    // The end of one member's value at the top level, at `c` (a comma or the closing bracket).
    void value_ends(char c) {
        end_value();
        if (c == ',') {
            state_ = result_.array ? State::element_wait : State::key_wait;
            return;
        }
        if (c == closer_) result_.whole = true;
        state_ = State::done;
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
    // few characters that matter outside strings, another those that matter inside one, and a
    // control byte ends the reading as no JSON. The scanner's state is held in locals for the
    // loop: the bytes read are chars, which the compiler must otherwise assume may alias the
    // members, storing and reloading them at every byte.
    std::size_t skip_value(std::string_view piece, std::size_t i) {
        static constexpr auto structural = [] {
            std::array<bool, 256> table{};
            for (const unsigned char c : {'"', '{', '}', '[', ']', ','}) table[c] = true;
            for (unsigned c = 0; c < 0x20; ++c) table[c] = !is_space(static_cast<char>(c));
            return table;
        }();
        static constexpr auto in_string_special = [] {
            std::array<bool, 256> table{};
            table[static_cast<unsigned char>('"')] = true;
            table[static_cast<unsigned char>('\\')] = true;
            for (unsigned c = 0; c < 0x20; ++c) table[c] = true;
            return table;
        }();
        const char* const data = piece.data();
        const char* const end = data + piece.size();
        const char* p = data + i;
        bool in_string = in_string_;
        bool escape = escape_;
        std::size_t depth = depth_;
        const auto leave = [&](const char* at) {
            in_string_ = in_string;
            escape_ = escape;
            depth_ = depth;
            return static_cast<std::size_t>(at - data);
        };
        while (p < end) {
            if (in_string) {
                if (escape) {
                    escape = false;
                    ++p;
                    continue;
                }
                while (p < end && !in_string_special[static_cast<unsigned char>(*p)]) ++p;
                if (p == end) break;
                const char d = *p++;
                if (d == '\\') {
                    escape = true;
                } else if (d == '"') {
                    in_string = false;
                } else {
                    leave(p);
                    malformed();
                    return static_cast<std::size_t>(p - data);
                }
                continue;
            }
            while (p < end && !structural[static_cast<unsigned char>(*p)]) ++p;
            if (p == end) break;
            const char c = *p;
            switch (c) {
                case '"':
                    in_string = true;
                    break;
                case '{':
                case '[':
                    ++depth;
                    break;
                case '}':
                case ']':
                    if (depth == 0) {
                        const std::size_t next = leave(p) + 1;
                        value_ends(c);
                        return next;
                    }
                    --depth;
                    break;
                case ',':
                    if (depth == 0) {
                        const std::size_t next = leave(p) + 1;
                        value_ends(c);
                        return next;
                    }
                    break;
                default:  // a control byte
                    leave(p);
                    malformed();
                    return static_cast<std::size_t>(p - data) + 1;
            }
            ++p;
        }
        return leave(end);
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
                if (controls_in(piece.substr(i, quote - i))) return piece.size();
                capture(piece.substr(i, quote + 1 - i));
                in_string_ = false;
                return quote + 1;
            }
            if (controls_in(piece.substr(i))) return piece.size();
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
            case ',':
                if (depth_ == 0) {
                    value_ends(c);
                    return i + 1;
                }
                if (c != ',') --depth_;
                capture(piece.substr(i, 1));
                return i + 1;
            default: {
                if (is_control(c)) {
                    malformed();
                    return i + 1;
                }
                if (depth_ == 0 && captured_.empty() && is_space(c)) return i + 1;
                // Numbers, literals and white space, up to the next character that matters.
                std::size_t stop = i + 1;
                while (stop < piece.size()) {
                    const char d = piece[stop];
                    if (d == '"' || d == '{' || d == '}' || d == '[' || d == ']' || d == ',' || is_control(d)) break;
                    ++stop;
                }
                capture(piece.substr(i, stop - i));
                return stop;
            }
        }
    }

    // Whether a run of string bytes holds a control byte, which ends the reading as no JSON.
    bool controls_in(std::string_view run) {
        for (const char d : run) {
            if (static_cast<unsigned char>(d) < 0x20) {
                malformed();
                return true;
            }
        }
        return false;
    }

    std::span<const WantedMember> wanted_;
    std::span<const std::string_view> positional_;
    State state_ = State::before;
    TopLevelMembers result_;
    std::string key_;
    std::string captured_;
    std::optional<std::size_t> keep_;
    std::optional<std::string_view> starts_;
    std::size_t depth_ = 0;
    std::size_t element_ = 0;
    char closer_ = '}';
    bool in_string_ = false;
    bool escape_ = false;
    bool started_ = false;
};

}  // namespace

TopLevelMembers top_level_members_of(std::string_view text, std::span<const WantedMember> wanted,
                                     std::span<const std::string_view> positional) {
    MemberScanner scanner(wanted, positional);
    scanner.feed(text);
    return scanner.finish();
}

std::expected<TopLevelMembers, std::string> read_top_level_members(const std::string& path,
                                                                   std::span<const WantedMember> wanted,
                                                                   std::span<const std::string_view> positional) {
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
    MemberScanner scanner(wanted, positional);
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
