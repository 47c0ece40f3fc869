/*
 * Turns a stream of XML bytes into start, end and text events without holding the whole input.
 * next() drives the work: it calls fill() for more bytes, hands markup to parse_markup() and
 * returns the characters between tags as text. They share one buffer in which pos_ <= validated_
 * <= end_: bytes before pos_ are consumed, those up to validated_ are checked UTF-8 and may be
 * parsed. A token that is cut off consumes nothing and is parsed again from its '<' after the next
 * fill(). Names and undecoded values are views into that buffer, whose contents fill() moves.
 */
#include "platform/workbook/xml_pull.h"

#include "platform/unicode.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace quarrow::platform {

namespace {

// One MiB to start with; fill() enlarges the buffer only when a single token does not fit.
constexpr std::size_t kInitialBuffer = std::size_t{1} << 20;

// One table answers the questions the scanner asks of every byte.
enum : std::uint8_t { kSpace = 1, kNameEnd = 2, kNeedsDecode = 4, kLess = 8 };
// Built at compile time. A byte may carry several bits: '\n' is a space, ends a name and needs
// decoding in an attribute value.
constexpr auto kClass = [] {
    std::array<std::uint8_t, 256> t{};
    for (unsigned char c : {' ', '\t', '\n', '\r'}) t[c] |= kSpace | kNameEnd;
    for (unsigned char c : {'/', '>', '='}) t[c] |= kNameEnd;
    for (unsigned char c : {'&', '\r', '\n', '\t'}) t[c] |= kNeedsDecode;
    t[static_cast<unsigned char>('<')] |= kLess;
    return t;
}();

// Every fault of the XML but two (a token too long, a DOCTYPE) is damage.
std::unexpected<ReadError> malformed(std::string text) {
    return read_failure(ReadError::Kind::damaged, std::move(text));
}

bool is_xml_space(char c) { return (kClass[static_cast<unsigned char>(c)] & kSpace) != 0; }
bool is_name_end(char c) { return (kClass[static_cast<unsigned char>(c)] & kNameEnd) != 0; }

std::string_view local_part(std::string_view qname, bool* prefixed = nullptr) {
    const auto colon = qname.rfind(':');
    if (prefixed) *prefixed = colon != std::string_view::npos;
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

// Length of the valid UTF-8 prefix of [p, p+n) that ends on a whole character, or npos when an
// invalid sequence (or NUL) lies inside it. A sequence cut by the end is left for the next chunk.
std::size_t utf8_valid_prefix(const unsigned char* p, std::size_t n, bool at_end) {
    const std::string_view text(reinterpret_cast<const char*>(p), n);
    std::size_t i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time: the common case in workbook XML.
        while (i + 8 <= n) {
            // memcpy reads the word without any demand on alignment. The first test finds a byte
            // with its high bit set, the second a zero byte; either way the loop below goes on
            // byte by byte and settles the exact position.
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            if ((w & 0x8080808080808080ull) != 0) break;
            // A NUL byte is no XML character.
            if (((w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull) != 0) break;
            i += 8;
        }
        if (i >= n) break;
        if (p[i] < 0x80) {
            if (p[i] == 0) return std::string_view::npos;
            ++i;
            continue;
        }
        const Utf8Decoded d = decode_utf8(text, i);
        // A UTF-8 character has at most four bytes, so with four or more at hand the sequence is
        // truly invalid. With fewer the verdict waits: E2 82 at the end of a chunk is left over,
        // and a following AC completes the euro sign. At the end of the input nothing can follow,
        // so it is an error.
        if (!d.valid) {
            // Possibly a character whose remaining bytes are still to come.
            if (!at_end && n - i < 4) return i;
            return std::string_view::npos;
        }
        i += d.length;
    }
    return i;
}

}  // namespace

// Once pos_ has reached the size, n is 0, which is how the caller learns of the end.
std::expected<std::size_t, ReadError> MemorySource::read(char* out, std::size_t capacity) {
    const std::size_t n = std::min(capacity, data_.size() - pos_);
    std::memcpy(out, data_.data() + pos_, n);
    pos_ += n;
    return n;
}

XmlPull::XmlPull(ByteSource& source, std::size_t max_token, std::size_t size_hint)
    : source_(source), max_token_(std::max<std::size_t>(max_token, 64)) {
    // The buffer must never be empty, since a read with capacity 0 returns 0 and would pass for
    // the end of the input. The byte added to size_hint leaves room for the read that reports the
    // end: a hint of 500 gives a buffer of 501 bytes, which need not grow.
    std::size_t initial = std::min(kInitialBuffer, max_token_);
    if (size_hint != 0) initial = std::min(initial, std::max<std::size_t>(size_hint + 1, 64));
    buf_.resize(initial);
}

// Keeps [pos_, end_), reads more behind it. False at the end of the input.
std::expected<bool, ReadError> XmlPull::fill() {
    if (eof_) return false;
    // Moves the unread bytes to the front and shifts the three offsets together: 900, 998 and 1000
    // for pos_, validated_ and end_ become 0, 98 and 100. Any pointer or view into the buffer is
    // stale after this, so callers fetch buf_.data() again.
    if (pos_ > 0) {
        std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        validated_ -= pos_;
        pos_ = 0;
    }
    // Still full after the move means that one unfinished token occupies the whole buffer. It
    // doubles up to max_token_ and then gives up, which bounds the memory a hostile or broken part
    // can claim.
    if (end_ == buf_.size()) {
        if (buf_.size() >= max_token_) return read_failure(ReadError::Kind::too_large, "an XML token is too long");
        buf_.resize(std::min(buf_.size() * 2, max_token_));
    }
    auto n = source_.read(buf_.data() + end_, buf_.size() - end_);
    if (!n) return std::unexpected(n.error());
    end_ += *n;
    if (*n == 0) eof_ = true;
    // The byte order mark is looked for once, when the first three bytes are there, and stepped
    // over so that it does not count as text before the root element.
    if (!bom_checked_ && end_ - pos_ >= 3) {
        bom_checked_ = true;
        if (std::memcmp(buf_.data(), "\xEF\xBB\xBF", 3) == 0) pos_ = validated_ = 3;
    }
    // Only bytes not yet checked are looked at. Passing eof_ turns a character cut off by the end
    // of the input into an error.
    const std::size_t ok =
        utf8_valid_prefix(reinterpret_cast<const unsigned char*>(buf_.data() + validated_), end_ - validated_, eof_);
    if (ok == std::string_view::npos) return malformed("the XML is not valid UTF-8 text");
    validated_ += ok;
    // True says that bytes arrived, not that validated_ moved: a read may bring only part of a
    // character.
    return *n != 0;
}

// Replaces the content of `out`. Decoding never lengthens the text, as even the shortest reference
// is longer than the character it stands for, so the reserve is enough.
std::expected<void, ReadError> XmlPull::decode(std::string_view raw, std::string& out, bool attribute) {
    out.clear();
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        // "\r\n" and a lone '\r' both become one '\n'; in an attribute that then becomes one
        // space.
        if (c == '\r') {
            if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
            c = '\n';
        }
        if (c == '&') {
            const auto semi = raw.find(';', i + 1);
            // At most eleven characters may stand between '&' and ';', enough for #x10FFFF with
            // three leading zeros.
            if (semi == std::string_view::npos || semi - i > 12)
                return malformed("the XML holds a malformed entity reference");
            const std::string_view ref = raw.substr(i + 1, semi - i - 1);
            if (ref == "lt")
                out.push_back('<');
            else if (ref == "gt")
                out.push_back('>');
            else if (ref == "amp")
                out.push_back('&');
            else if (ref == "quot")
                out.push_back('"');
            else if (ref == "apos")
                out.push_back('\'');
            else if (ref.size() >= 2 && ref[0] == '#') {
                std::uint32_t cp = 0;
                const bool hex = ref[1] == 'x';
                // For "#x41" the digits are "41", which gives 4 * 16 + 1 = 65, the letter A. For
                // "#x" none are left, which is refused.
                const std::string_view digits = ref.substr(hex ? 2 : 1);
                if (digits.empty()) return malformed("the XML holds a malformed character reference");
                for (char d : digits) {
                    int v;
                    if (d >= '0' && d <= '9')
                        v = d - '0';
                    else if (hex && d >= 'a' && d <= 'f')
                        v = d - 'a' + 10;
                    else if (hex && d >= 'A' && d <= 'F')
                        v = d - 'A' + 10;
                    else
                        return malformed("the XML holds a malformed character reference");
                    cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
                    // Stopping at the first value above the Unicode range keeps cp from wrapping
                    // round to a valid one; the test after the loop then refuses it.
                    if (cp > 0x10FFFF) break;
                }
                // Surrogates are halves of UTF-16 pairs and no characters of their own, so UTF-8
                // cannot carry them.
                if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                    return malformed("the XML refers to a character that is not allowed");
                append_utf8(out, static_cast<char32_t>(cp));
            } else {
                return malformed("the XML refers to an undeclared entity '" + std::string(ref) + "'");
            }
            // The loop's ++i steps over the semicolon. The `continue` also skips the whitespace
            // rule below, so a tab or line end written as &#9; or &#10; survives in an attribute.
            i = semi;
            continue;
        }
        if (attribute && (c == '\n' || c == '\t')) c = ' ';
        out.push_back(c);
    }
    return {};
}

// Expects '<' at pos_ and reads no further than validated_. pos_ and depth_ change only when a
// token is complete, so after need_more the caller can fill the buffer and call again.
std::expected<XmlPull::Step, ReadError> XmlPull::parse_markup(Event& event) {
    const char* b = buf_.data();
    const std::size_t end = validated_;
    std::size_t p = pos_ + 1;
    if (p >= end) return Step::need_more;
    const char lead = b[p];

    // Returns an offset from the start of the buffer, not from `from`, which must not lie beyond
    // `end`.
    auto find = [&](std::string_view what, std::size_t from) -> std::size_t {
        std::string_view hay(b + from, end - from);
        const auto at = hay.find(what);
        return at == std::string_view::npos ? std::string_view::npos : from + at;
    };

    if (lead == '/') {
        // An end tag has no attribute values, so the first '>' closes it. In a start tag a quoted
        // value may hold '>', which is why that is scanned piece by piece below.
        const void* gt = std::memchr(b + p, '>', end - p);
        if (!gt) return Step::need_more;
        const std::size_t close = static_cast<const char*>(gt) - b;
        std::string_view qname(b + p + 1, close - p - 1);
        while (!qname.empty() && is_xml_space(qname.back())) qname.remove_suffix(1);
        if (depth_ == 0) return malformed("the XML closes an element it never opened");
        --depth_;
        name_ = local_part(qname);
        pos_ = close + 1;
        event = Event::end;
        return Step::event;
    }
    if (lead == '?') {
        const auto close = find("?>", p);
        if (close == std::string_view::npos) return Step::need_more;
        pos_ = close + 2;
        return Step::skipped;
    }
    if (lead == '!') {
        // "![CDATA[" has eight characters; with fewer at hand the kind of markup may still be
        // open. At the end of the input it is judged by what is there.
        if (end - p < 8) {
            if (!eof_) return Step::need_more;
        }
        std::string_view rest(b + p, end - p);
        if (rest.starts_with("!--")) {
            // The search begins behind the opening dashes, so "<!-->" does not count as a complete
            // comment.
            const auto close = find("-->", p + 3);
            if (close == std::string_view::npos) return Step::need_more;
            pos_ = close + 3;
            return Step::skipped;
        }
        if (rest.starts_with("![CDATA[")) {
            const auto close = find("]]>", p + 8);
            if (close == std::string_view::npos) return Step::need_more;
            if (depth_ == 0) return malformed("the XML has text outside its root element");
            std::string_view raw(b + p + 8, close - p - 8);
            // CDATA is taken literally, so '&' stays as it is and only line ends are normalised.
            // Without a '\r' the text needs no copy.
            if (raw.find('\r') != std::string_view::npos) {
                text_scratch_.clear();
                for (std::size_t i = 0; i < raw.size(); ++i) {
                    if (raw[i] == '\r') {
                        if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
                        text_scratch_.push_back('\n');
                    } else {
                        text_scratch_.push_back(raw[i]);
                    }
                }
                text_ = text_scratch_;
            } else {
                text_ = raw;
            }
            pos_ = close + 3;
            event = Event::text;
            return Step::event;
        }
        return read_failure(ReadError::Kind::unsupported,
                            "the XML holds a DOCTYPE or entity declaration, which is refused");
    }

    // A start tag: name, attributes, then '>' or '/>'.
    std::size_t q = p;
    while (q < end && !is_name_end(b[q])) ++q;
    // A name that runs up to the end of the valid bytes may go on in the next chunk. The same
    // holds at each such test below.
    if (q >= end) return Step::need_more;
    if (q == p) return malformed("the XML holds a malformed tag");
    const std::string_view qname(b + p, q - p);
    attributes_.clear();
    std::size_t scratch_used = 0;
    bool empty_element = false;
    for (;;) {
        while (q < end && is_xml_space(b[q])) ++q;
        if (q >= end) return Step::need_more;
        if (b[q] == '>') {
            ++q;
            break;
        }
        if (b[q] == '/') {
            if (q + 1 >= end) return Step::need_more;
            if (b[q + 1] != '>') return malformed("the XML holds a malformed tag");
            q += 2;
            empty_element = true;
            break;
        }
        const std::size_t an = q;
        while (q < end && !is_name_end(b[q])) ++q;
        if (q >= end) return Step::need_more;
        const std::string_view aname(b + an, q - an);
        while (q < end && is_xml_space(b[q])) ++q;
        if (q >= end) return Step::need_more;
        if (b[q] != '=' || aname.empty()) return malformed("the XML holds a malformed attribute");
        ++q;
        while (q < end && is_xml_space(b[q])) ++q;
        if (q >= end) return Step::need_more;
        const char quote = b[q];
        if (quote != '"' && quote != '\'') return malformed("the XML holds a malformed attribute");
        // Only the same kind of quote ends the value, so "it's" may hold an apostrophe.
        const void* close = std::memchr(b + q + 1, quote, end - q - 1);
        if (!close) return Step::need_more;
        const std::size_t vend = static_cast<const char*>(close) - b;
        std::string_view value(b + q + 1, vend - q - 1);
        // One pass collects the classes of all characters, so a value without references or line
        // breaks remains a plain view into the buffer.
        std::uint8_t seen = 0;
        for (char c : value) seen |= kClass[static_cast<unsigned char>(c)];
        if ((seen & kLess) != 0) return malformed("the XML holds a malformed attribute");
        if ((seen & kNeedsDecode) != 0 && value.find_first_of("&\r\n\t") != std::string_view::npos) {
            if (scratch_used == attribute_scratch_.size()) attribute_scratch_.emplace_back();
            std::string& s = attribute_scratch_[scratch_used++];
            auto ok = decode(value, s, true);
            if (!ok) return std::unexpected(ok.error());
            value = s;
        }
        bool prefixed = false;
        const std::string_view local = local_part(aname, &prefixed);
        // Looked at by its first letter first: this runs for every attribute of every cell.
        const bool declaration = !aname.empty() && aname.front() == 'x' && aname.starts_with("xmlns") &&
                                 (aname.size() == 5 || aname[5] == ':');
        // For r:id the local name is id and prefixed is set. xmlns and xmlns:r count as
        // declarations, while a name such as xmlnsx does not.
        attributes_.push_back({local, value, prefixed, declaration});
        q = vend + 1;
    }
    name_ = local_part(qname);
    ++depth_;
    // An element like <c/> yields two events: this start now, and an end from the following next()
    // call, which finds name_ unchanged.
    pending_end_ = empty_element;
    pos_ = q;
    event = Event::start;
    return Step::event;
}

std::expected<XmlPull::Event, ReadError> XmlPull::next() {
    if (pending_end_) {
        pending_end_ = false;
        --depth_;
        return Event::end;
    }
    for (;;) {
        // Bytes may remain between validated_ and end_, but they are an unfinished character and
        // cannot be parsed yet.
        if (pos_ >= validated_) {
            auto more = fill();
            if (!more) return std::unexpected(more.error());
            if (pos_ >= validated_) {
                if (!*more) {
                    if (depth_ != 0 || pos_ < end_) return malformed("the XML ends in the middle of an element");
                    if (!seen_root_) return malformed("the XML part has no root element");
                    return Event::eof;
                }
                // Bytes came in but no whole character did, so another read is needed.
                continue;
            }
        }
        const char* b = buf_.data();
        if (b[pos_] == '<') {
            Event event{};
            auto step = parse_markup(event);
            if (!step) return std::unexpected(step.error());
            if (*step == Step::event) {
                // The first event can only be a start, because an end tag or CDATA at depth 0 is
                // an error; the flag therefore means that a root element was opened.
                seen_root_ = true;
                return event;
            }
            if (*step == Step::skipped) continue;
            if (eof_ && validated_ == end_) return malformed("the XML ends in the middle of a tag");
            auto more = fill();
            if (!more) return std::unexpected(more.error());
            continue;
        }
        const void* lt = std::memchr(b + pos_, '<', validated_ - pos_);
        if (!lt) {
            // Without a '<' in sight the text may continue, so it is gathered in the buffer until
            // it is whole. A comment or CDATA section still splits the text of an element into
            // several events, which a caller has to join.
            if (!eof_) {
                auto more = fill();
                if (!more) return std::unexpected(more.error());
                continue;
            }
            // At the end of the input the rest counts as text, typically the line break after the
            // root element. Inside an open element it is still delivered, and the next call
            // reports the damage.
            lt = b + validated_;
        }
        const std::size_t stop = static_cast<const char*>(lt) - b;
        const std::string_view raw(b + pos_, stop - pos_);
        pos_ = stop;
        if (depth_ == 0) {
            for (char c : raw) {
                if (!is_xml_space(c)) return malformed("the XML has text outside its root element");
            }
            continue;
        }
        bool decode_needed = false;
        // Unlike in attributes, tabs and line feeds stay as they are here, so only '&' and '\r'
        // call for a copy.
        for (char c : raw) {
            if (c == '&' || c == '\r') {
                decode_needed = true;
                break;
            }
        }
        if (decode_needed) {
            auto ok = decode(raw, text_scratch_, false);
            if (!ok) return std::unexpected(ok.error());
            text_ = text_scratch_;
        } else {
            text_ = raw;
        }
        return Event::text;
    }
}

std::optional<std::string_view> XmlPull::attribute(std::string_view local_name) const {
    for (const auto& a : attributes_) {
        if (a.local == local_name) return a.value;
    }
    return std::nullopt;
}

// In <sheet id="1" r:id="rId2"> this finds rId2 for "id", whereas attribute() returns 1, the first
// match.
std::optional<std::string_view> XmlPull::prefixed_attribute(std::string_view local_name) const {
    for (const auto& a : attributes_) {
        if (a.prefixed && a.local == local_name) return a.value;
    }
    return std::nullopt;
}

}  // namespace quarrow::platform
