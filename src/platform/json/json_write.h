#pragma once
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sha256.h"

namespace quarrow::platform {

class JsonValue;

// Appends to `out` by writing at most `room` bytes in place: `write(at)` writes from `at` and
// returns the end of what it wrote. The string grows geometrically, never filled first.
template <class Write>
void append_in_place(std::string& out, std::size_t room, Write&& write) {
    const std::size_t size = out.size();
    if (out.capacity() - size < room) out.reserve(std::max(size + room, 2 * out.capacity()));
    // The size handed to the callback is not used: some library versions pass the grown capacity.
    out.resize_and_overwrite(size + room,
                             [&](char* p, std::size_t) { return static_cast<std::size_t>(write(p + size) - p); });
}

// Writes JSON into a growable byte buffer, in the compact form (no whitespace) or the pretty form
// (two-space indent). With a SHA-256 stream attached, the buffer is drained into the hash as it
// grows, so a fingerprint over a huge record never holds the whole text.
class JsonWriter {
public:
    enum class Layout : std::uint8_t { Compact, Pretty };

    explicit JsonWriter(std::string& out, Layout layout = Layout::Compact, int depth = 0)
        : out_(&out), layout_(layout), depth_(depth) {
        first_.reserve(32);
    }
    // Writes compact JSON straight into a hash. `threads` is how many threads the writers of long
    // lists may use to write their items' text ahead of the hash (see `hashed_array`).
    explicit JsonWriter(Sha256& hash, unsigned threads = 1) : out_(&own_), hash_(&hash), hash_threads_(threads) {
        first_.reserve(32);
    }
    ~JsonWriter() { flush(); }
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    bool pretty() const { return layout_ == Layout::Pretty; }
    // The saved form writes every object's members in byte order of their keys.
    bool sorted_keys() const { return sorted_keys_; }
    void set_sorted_keys(bool sorted) { sorted_keys_ = sorted; }

    void null() { put("null", 4); }
    void boolean(bool b) { b ? put("true", 4) : put("false", 5); }
    void u64(std::uint64_t v);
    void i64(std::int64_t v);
    void string(std::string_view s);
    void raw(std::string_view s) { put(s.data(), s.size()); }

    void begin_object() {
        out_->push_back('{');
        first_.push_back(1);
        ++depth_;
    }
    void key(std::string_view k) {
        separator();
        string(k);
        if (layout_ == Layout::Pretty)
            put(": ", 2);
        else
            out_->push_back(':');
    }
    // A key that the program declares (a record's field), which holds nothing to escape: written
    // with its quotation marks and colon in one step, without a scan.
    void declared_key(std::string_view k) {
        assert(std::ranges::none_of(
            k, [](char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; }));
        separator();
        append_in_place(*out_, k.size() + 4, [&](char* d) {
            *d++ = '"';
            std::memcpy(d, k.data(), k.size());
            d += k.size();
            *d++ = '"';
            *d++ = ':';
            if (layout_ == Layout::Pretty) *d++ = ' ';
            return d;
        });
    }
    void end_object() { close('}'); }
    void begin_array() {
        out_->push_back('[');
        first_.push_back(1);
        ++depth_;
    }
    void element() { separator(); }
    void end_array() { close(']'); }

    // A generic value, members in their held order.
    void value(const JsonValue& v);

    // Drains what is buffered into the attached hash (and the second one, see `tee`).
    void flush();

    // From here on, what this writer writes goes into `second` as well as into the attached hash,
    // until tee(nullptr); what it wrote before went into the attached hash alone. One pass over a
    // document then feeds the digest of a stretch of it too, from the same bytes.
    void tee(Sha256* second) {
        assert(hash_ != nullptr);
        flush();
        tee_ = second;
    }

    // The threads a long list may use for its items' text: more than one only when writing into a
    // hash on several threads (0 standing for one per worker of the pool).
    unsigned hash_threads() const { return hash_ == nullptr ? 1 : hash_threads_; }

    // An array whose elements' text (with the commas between them) `feed(hashes)` puts straight
    // into each of the hashes (the attached one, and the second while one is teed), between the
    // brackets this writer writes. Only for a writer into a hash: a long list's items are written
    // on workers and hashed in order.
    template <class Feed>
    void hashed_array(Feed&& feed) {
        begin_array();
        flush();
        Sha256* const hashes[] = {hash_, tee_};
        feed(std::span<Sha256* const>(hashes, tee_ == nullptr ? 1 : 2));
        first_.back() = 0;
        end_array();
    }

private:
    // Every write goes straight into the buffer's free room: no text is made on the side and
    // copied in after.
    void put(const char* text, std::size_t n) {
        append_in_place(*out_, n, [&](char* d) {
            std::memcpy(d, text, n);
            return d + n;
        });
    }
    void separator() {
        const bool first = first_.back() != 0;
        first_.back() = 0;
        if (layout_ == Layout::Pretty)
            line_break(!first, depth_);
        else if (!first)
            out_->push_back(',');
    }
    void close(char bracket) {
        const bool empty = first_.back() != 0;
        first_.pop_back();
        --depth_;
        if (layout_ == Layout::Pretty && !empty) line_break(false, depth_);
        out_->push_back(bracket);
        if (hash_ != nullptr && out_->size() >= kDrainAt) flush();
    }
    // A comma where one is due, a line feed and the indent of `depth`, in one write.
    void line_break(bool comma, int depth) {
        const std::size_t indent = static_cast<std::size_t>(depth) * 2;
        append_in_place(*out_, indent + 2, [&](char* d) {
            if (comma) *d++ = ',';
            *d++ = '\n';
            std::memset(d, ' ', indent);
            return d + indent;
        });
    }

    static constexpr std::size_t kDrainAt = 1 << 16;
    std::string own_;
    std::string* out_;
    Sha256* hash_ = nullptr;
    Sha256* tee_ = nullptr;
    unsigned hash_threads_ = 1;
    Layout layout_ = Layout::Compact;
    bool sorted_keys_ = false;
    int depth_ = 0;
    std::vector<std::uint8_t> first_;
};

// Appends a JSON string (quotation marks included) with the escapes of the compact form.
void append_json_string(std::string& out, std::string_view s);

// Writes a value as compact JSON (members in their held order).
void write_json_value(const JsonValue& value, std::string& out);

}  // namespace quarrow::platform
