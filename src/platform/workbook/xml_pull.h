#pragma once
// A small pull tokenizer for the XML that workbook parts use. It reads its input in chunks from a
// ByteSource, so a sheet of any size passes through a buffer of about a megabyte. It decodes the
// five predefined entities and character references, normalises line ends as XML requires, checks
// that the input is UTF-8, and refuses any DOCTYPE: no entity is ever declared or expanded.
// Element and attribute names are given without their namespace prefix; the SpreadsheetML we read
// is recognised by its structure, not by namespace URIs.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/workbook/read_error.h"

namespace quarrow::platform {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `capacity` bytes; 0 only at the end.
    virtual std::expected<std::size_t, ReadError> read(char* out, std::size_t capacity) = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view data) : data_(data) {}
    std::expected<std::size_t, ReadError> read(char* out, std::size_t capacity) override;

private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

class XmlPull {
public:
    enum class Event : std::uint8_t { start, end, text, eof };

    // `size_hint`, when known, is the length of the whole input: a small part gets a small buffer.
    explicit XmlPull(ByteSource& source, std::size_t max_token = std::size_t{256} << 20, std::size_t size_hint = 0);

    // The views returned below stay valid until the next call of next().
    std::expected<Event, ReadError> next();

    // Local name of the element of a start or end event.
    std::string_view name() const { return name_; }
    // Decoded character data of a text event (CDATA included).
    std::string_view text() const { return text_; }
    // Decoded value of the attribute with this local name, whatever its prefix; the first wins.
    std::optional<std::string_view> attribute(std::string_view local_name) const;
    // Only an attribute written with a prefix (as r:id is).
    std::optional<std::string_view> prefixed_attribute(std::string_view local_name) const;
    std::size_t depth() const { return depth_; }
    // Every attribute of the current start element in order, namespace declarations left out by
    // the caller through `declaration`: what a reader that must see each one walks.
    struct AttributeView {
        std::string_view local;
        std::string_view value;
        bool declaration;
    };
    std::size_t attribute_count() const { return attributes_.size(); }
    AttributeView attribute_at(std::size_t i) const {
        return {attributes_[i].local, attributes_[i].value, attributes_[i].declaration};
    }

private:
    enum class Step : std::uint8_t { event, skipped, need_more };
    struct Attribute {
        std::string_view local;
        std::string_view value;
        bool prefixed;
        bool declaration;  // xmlns or xmlns:prefix
    };

    std::expected<bool, ReadError> fill();
    std::expected<Step, ReadError> parse_markup(Event& event);
    std::expected<void, ReadError> decode(std::string_view raw, std::string& out, bool attribute);

    ByteSource& source_;
    std::size_t max_token_;
    std::vector<char> buf_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::size_t validated_ = 0;
    bool eof_ = false;
    bool bom_checked_ = false;
    bool seen_root_ = false;
    bool pending_end_ = false;
    std::size_t depth_ = 0;

    std::string_view name_;
    std::string_view text_;
    std::string text_scratch_;
    std::vector<Attribute> attributes_;
    std::vector<std::string> attribute_scratch_;
};

}  // namespace quarrow::platform
