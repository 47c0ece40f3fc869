#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow::platform {

// A pull reader over a whole JSON text, on a SIMD parser, for the readers' fast path: it reads
// straight from the bytes into the records, with no tree in between. It takes only what it is
// sure of. Every operation returns false (or -1) where the text is not JSON, nests deeper than it
// takes, holds a string that decodes to a lone surrogate, or holds anything else it is not sure
// of; the reader is then spent, and its caller gives up on the fast path and lets the exact
// reader read the same text, which gives the refusal its words. So a fast read that succeeds
// gives what the exact reader gives, and one that fails says nothing about why.
//
// Strings and keys returned stay valid until the reader is destroyed.
class JsonFastReader {
public:
    enum class Kind : std::uint8_t { Object, Array, String, Number, Bool, Null, Invalid };

    // The bytes beyond a text's end that the reader reads (whatever they hold): a text with this
    // much room allocated after it is read in place.
    static constexpr std::size_t padding = 64;

    // Whether this processor runs the SIMD reader; where it does not, there is no fast path, and
    // no reader may be made.
    static bool supported();

    JsonFastReader();
    ~JsonFastReader();
    JsonFastReader(const JsonFastReader&) = delete;
    JsonFastReader& operator=(const JsonFastReader&) = delete;

    // Members read as null whatever their value, once it has been checked as JSON: paths from the
    // root as parse_json_skipping takes them ("a.b", "a[].b"). Set before start.
    void skip_paths(std::span<const std::string_view> paths);

    // Before start, on the text start is then given, read in place: the arrays that stand whole as
    // the value of one of `keys`, written plainly ("key":[12,0,255], as the page sends bytes), are
    // kept from the SIMD parser's index, which would otherwise hold an entry for every number of a
    // file sent as bytes; bytes() then reads each straight from the text. The text is changed only
    // while start runs, and is as it was when start returns.
    void lift_byte_arrays(std::string& text, std::span<const std::string_view> keys);
    // Whether an array kept from the index was met where bytes() did not read it (a member of that
    // key deeper down): the fast read failed, and one without lifting may still take the text.
    bool lift_misplaced() const;

    // Starts on a document whose root is an object or an array. `readable` is how many bytes from
    // the text's start may be read (at least its size): with a little to spare beyond the text,
    // the text is read in place; otherwise it is copied first.
    bool start(std::string_view text, std::size_t readable);
    // After the root value has been read: only whitespace follows, and every lifted array was read
    // by bytes().
    bool finish();

    // The kind of the current value, without consuming it.
    Kind peek();
    bool null();  // consumes a null
    bool string(std::string_view& out);
    bool u64(std::uint64_t& out);  // an integer token that fits 64 bits unsigned
    bool i64(std::int64_t& out);   // an integer token that fits 64 bits signed
    // Whether the current value, a number, begins with a minus sign; consumes nothing.
    bool negative();
    bool boolean(bool& out);
    // An array of integers 0 to 255, each in its plain form, into `out`; anything else fails.
    bool bytes(std::vector<std::uint8_t>& out);

    // Containers: after begin, next gives 1 with the next member (its key) or element as the
    // current value, 0 at the end (the container is then closed), -1 on a failure.
    bool begin_object();
    // Opens an object whose member `key` holds a string, wherever it stands, giving that string;
    // when the members come to it, pass_member() lets it go unread (it was read here).
    bool begin_object_with(std::string_view key, std::string_view& value);
    int next_key(std::string_view& key);
    bool pass_member();
    bool begin_array();
    int next_element();

    // Consumes the current value, whatever it is, checking it as JSON.
    bool skip();

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace quarrow::platform
