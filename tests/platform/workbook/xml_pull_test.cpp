/*
 * Tests the XML pull parser by turning its events into one line of text, or into the first error.
 * The tests compare that line across different chunk sizes, check how character references are
 * decoded, and check which documents are refused and with which kind of error. A final test sets
 * the limit on the length of one token.
 */
#include "platform/workbook/xml_pull.h"

#include <gtest/gtest.h>

#include "support/trickle_source.h"

namespace quarrow::platform {
namespace {

using quarrow::testing::TrickleSource;

// A readable trace of the events: <name a=v>, text "…", </name>.
std::expected<std::string, ReadError> trace(ByteSource& source, std::size_t max_token = 1 << 20) {
    XmlPull xml(source, max_token);
    std::string out;
    for (;;) {
        auto ev = xml.next();
        // An error discards the trace so far, so a refused document never yields partial text.
        if (!ev) return std::unexpected(ev.error());
        switch (*ev) {
            case XmlPull::Event::eof:
                return out;
            // Appended piece by piece: a literal added to a temporary string is what g++ 12 in a
            // release build takes for an overlapping copy.
            case XmlPull::Event::start:
                out.append("<").append(xml.name());
                if (auto a = xml.attribute("a")) out.append(" a=").append(*a);
                if (auto id = xml.prefixed_attribute("id")) out.append(" r:id=").append(*id);
                out += ">";
                break;
            case XmlPull::Event::end:
                out.append("</").append(xml.name()).append(">");
                break;
            case XmlPull::Event::text:
                out.append("[").append(xml.text()).append("]");
                break;
        }
    }
}

TEST(XmlPull, TokenisesTheSameWhateverTheChunking) {
    const std::string doc =
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- note --><x:root xmlns:x=\"u\" a='1&amp;2'>"
        "<c a=\"&lt;&#65;&#x42;&quot;\" r:id=\"rId7\"/>text &amp; more<![CDATA[<raw>&amp;]]>"
        "<t>line\r\nend\rx</t><e a=\"tab\there\"></e></x:root>\n";
    // Prefixes are dropped from element names, and an empty element gives both a start and an end.
    // CDATA is a text event of its own with &amp; left alone. Both line break forms become a
    // newline, and the tab in the attribute becomes a space.
    const std::string expected =
        "<root a=1&2><c a=<AB\" r:id=rId7></c>[text & more][<raw>&amp;]<t>[line\nend\nx]</t>"
        "<e a=tab here></e></root>";
    // Pieces of one byte cut through each entity, tag and the leading byte order mark; the largest
    // step exceeds the document.
    for (std::size_t step : {1u, 2u, 3u, 7u, 64u, 100000u}) {
        TrickleSource source(doc, step);
        auto got = trace(source);
        ASSERT_TRUE(got) << "step " << step << ": " << got.error().message();
        EXPECT_EQ(*got, expected) << "step " << step;
    }
}

TEST(XmlPull, DecodesCharacterReferencesToUtf8) {
    MemorySource source("<a>&#xE9;&#8364;&#x1F600;</a>");
    EXPECT_EQ(trace(source).value(), "<a>[\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80]</a>");
}

TEST(XmlPull, RefusesHostileAndMalformedInput) {
    using Kind = ReadError::Kind;
    const struct {
        // The case with a zero byte passes its length, 10, since the string would otherwise end
        // there.
        std::string doc;
        const char* expected;
        // Cases that name no kind expect damaged.
        Kind kind = Kind::damaged;
    } cases[] = {
        {"<!DOCTYPE x [<!ENTITY e \"boom\">]><x>&e;</x>", "DOCTYPE", Kind::unsupported},
        {"<x><!DOCTYPE x></x>", "DOCTYPE", Kind::unsupported},
        {"<x>&e;</x>", "undeclared entity"},
        {"<x>&#0;</x>", "not allowed"},
        {"<x>&#xD800;</x>", "not allowed"},
        {"<x>\xC3\x28</x>", "UTF-8"},
        {"<x>\xED\xA0\x80</x>", "UTF-8"},
        {std::string("<x>a\0b</x>", 10), "UTF-8"},
        {"<x><y></x>", "ends in the middle"},
        {"<x a=\"1></x>", "ends in the middle of a tag"},
        {"</x>", "never opened"},
        {"text<x/>", "outside its root"},
        {"", "no root element"},
        {"<x a=1/>", "malformed attribute"},
    };
    for (const auto& c : cases) {
        MemorySource source(c.doc);
        auto got = trace(source);
        ASSERT_FALSE(got) << c.doc;
        EXPECT_NE(got.error().message().find(c.expected), std::string::npos)
            << c.doc << " -> " << got.error().message();
        EXPECT_EQ(got.error().kind, c.kind) << c.doc;
    }
}

TEST(XmlPull, BoundsTheLengthOfOneToken) {
    // The same 5000 characters pass under a limit of 8192 and fail under 1024, as too large and
    // not as damaged.
    const std::string doc = "<x>" + std::string(5000, 'a') + "</x>";
    MemorySource ok(doc);
    EXPECT_TRUE(trace(ok, 8192));
    MemorySource too_long(doc);
    auto got = trace(too_long, 1024);
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().message().find("too long"), std::string::npos);
    EXPECT_EQ(got.error().kind, ReadError::Kind::too_large);
}

}  // namespace
}  // namespace quarrow::platform
