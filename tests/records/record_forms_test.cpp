// The record-forms machinery, proven on the sample records of sample_records.h: every value
// kind, every kind of requiredness, keys left out when empty, positional defaults, a tagged record
// read through all three paths, sets, maps with enumeration and text keys, and a text-carrying
// enumeration variant.
#include "records/record_forms.h"
#include "records/record_forms_machinery.h"
#include "support/sample_records.h"

#include <gtest/gtest.h>

#include "platform/hashing.h"
#include "support/decimals.h"

namespace quarrow::records {
namespace {

using namespace samples;

// Appends to a fresh string, since the writer adds to a string passed by reference and gives no
// text back. This lets a test compare the text, or feed it straight to a reader, in one
// expression.
std::string compact(const auto& v) {
    std::string out;
    v.write_json_compact(out);
    return out;
}
std::string pretty(const auto& v) {
    std::string out;
    v.write_json_pretty(out);
    return out;
}
std::string saved(const auto& v) {
    std::string out;
    v.write_json_saved(out);
    return out;
}

// Runs the reader that works directly on text. Success becomes the marker "<read>", so one table
// column can hold either outcome, and an expected error that wrongly reads shows up as a plain
// mismatch. The text of an error here includes the line and column.
template <class T>
std::string text_error(std::string_view text) {
    auto r = T::read_json(text);
    if (r) return "<read>";
    return r.error().text();
}
// Goes in two stages: the text is parsed into a value, and T is then read from that value. A
// failure of the first stage is wrapped in "<parse: ...>", so a table shows which stage refused
// the input. Errors of the second stage carry no position, as the value no longer has one.
template <class T>
std::string value_error(std::string_view text) {
    auto v = platform::parse_json(text);
    if (!v) return "<parse: " + v.error().text() + ">";
    auto r = T::from_json_value(*v);
    if (r) return "<read>";
    return r.error().text();
}
// Same two stages as value_error, but through read_json_buffered. The two are kept apart because
// they accept different input: as a colour, {"green":{}} reads here and is refused by
// from_json_value.
template <class T>
std::string content_error(std::string_view text) {
    auto v = platform::parse_json(text);
    if (!v) return "<parse: " + v.error().text() + ">";
    auto r = T::read_json_buffered(*v);
    if (r) return "<read>";
    return r.error().text();
}

// One record that strains the writers and readers. The name needs escaping, count and total are
// the largest 32-bit and 64-bit unsigned values, and the sets and maps are filled out of order so
// that the written order is seen to come from sorting. The fields note, codes and side are left
// alone on purpose, to show what an unset field writes.
Kinds sample_kinds() {
    Kinds k;
    k.name = "Sales \"A\"";
    k.count = 4294967295u;
    k.total = 18446744073709551615ull;
    k.column = 7;
    k.flag = true;
    k.separator = U'é';
    k.colour = Colour::blue_sky;
    k.items = {3, 1, 2};
    // Sorted by bytes, capitals come before small letters, so this is written as "B", "a", "ab",
    // "b".
    k.tags = {"b", "B", "ab", "a"};
    k.colours = {Colour::blue_sky, Colour::red};
    // The two keys show both orders: the compact form writes red before blue_sky, the saved form
    // goes by the names and writes blue_sky first.
    k.by_colour = {{Colour::blue_sky, "x"}, {Colour::red, "y"}};
    k.counts = {{"z", 1}, {"a", 2}};
    // This variant carries text, so it is written as {"other":"bank"}; a variant without text,
    // such as client, is a plain string.
    k.party = {Party::other, "bank"};
    return k;
}

TEST(RecordForms, CompactSummaryIsTheCanonicalBytes) {
    // Filled by position, so 12 is sourceRows, 9 ready, 2 review and 1 blocked. Reordering the
    // members of Summary would change what these numbers mean here and in the other tests that
    // build one this way.
    const Summary s{12, 9, 2, 1, 0, 0};
    const std::string expected =
        R"({"sourceRows":12,"ready":9,"review":2,"blocked":1,"structuralExcluded":0,"userExcluded":0})";
    EXPECT_EQ(compact(s), expected);
    // Checks the literal above rather than the writer: a key renamed both there and in the record
    // still fails here if its length changes.
    EXPECT_EQ(expected.size(), 90u);
}

TEST(RecordForms, PrettyNestsWithTwoSpacesAndNoFinalLineBreak) {
    const Holder h{"h", Summary{12, 9, 2, 1, 0, 0}};
    EXPECT_EQ(pretty(h),
              "{\n"
              "  \"id\": \"h\",\n"
              "  \"summary\": {\n"
              "    \"sourceRows\": 12,\n"
              "    \"ready\": 9,\n"
              "    \"review\": 2,\n"
              "    \"blocked\": 1,\n"
              "    \"structuralExcluded\": 0,\n"
              "    \"userExcluded\": 0\n"
              "  }\n"
              "}");
    std::string at_depth;
    // The depth applies to the lines after the first, because a nested record starts on the line
    // of its key. At depth 1 the closing brace is therefore indented by two spaces, and the last
    // four bytes are the line break, two spaces and the brace.
    h.summary.write_json_pretty(at_depth, 1);
    EXPECT_EQ(at_depth.back(), '}');
    EXPECT_EQ(at_depth.substr(at_depth.size() - 4), "\n  }");
}

TEST(RecordForms, SavedFormOrdersMembersByKeyAtEveryLevel) {
    // The same record as in the pretty test, so the two expected texts can be compared: sourceRows
    // is declared first but moves down between review and structuralExcluded.
    const Holder h{"h", Summary{12, 9, 2, 1, 0, 0}};
    EXPECT_EQ(saved(h),
              "{\n"
              "  \"id\": \"h\",\n"
              "  \"summary\": {\n"
              "    \"blocked\": 1,\n"
              "    \"ready\": 9,\n"
              "    \"review\": 2,\n"
              "    \"sourceRows\": 12,\n"
              "    \"structuralExcluded\": 0,\n"
              "    \"userExcluded\": 0\n"
              "  }\n"
              "}");
    // The tag member stands among the variant's fields in key order; enumeration-keyed maps go
    // by their wire names' bytes.
    const Rule r{"r", Mapping{Signed{4, Side::credit}}};
    // The compact form puts mode first. Here it falls between amountColumn and positiveIs, so the
    // tag has to be sorted together with the variant's own fields and cannot simply be written
    // ahead of them.
    EXPECT_EQ(saved(r),
              "{\n  \"id\": \"r\",\n  \"mapping\": {\n    \"amountColumn\": 4,\n    \"mode\": \"signed\",\n"
              "    \"positiveIs\": \"credit\"\n  }\n}");
    Kinds k = sample_kinds();
    const std::string s = saved(k);
    // The search text includes the value "x", so it matches the map's entry and not the blue_sky
    // that also appears under colour and colours.
    EXPECT_LT(s.find("\"blue_sky\": \"x\""), s.find("\"red\": \"y\""));
    EXPECT_LT(s.find("\"byColour\""), s.find("\"colour\""));
}

TEST(RecordForms, EmptyContainersStayOnTheirLine) {
    // A record as it is constructed by default, with its lists and maps empty.
    Kinds k;
    const std::string p = pretty(k);
    // The comma is part of the search text: it shows that the brackets close on the same line and
    // that the next member follows directly.
    EXPECT_NE(p.find("\"items\": [],"), std::string::npos);
    EXPECT_NE(p.find("\"byColour\": {},"), std::string::npos);
    // Columns has no fields, so the tag is the one member written, and no comma may follow it.
    EXPECT_EQ(compact(Columns{}.json_fields().size() == 0 ? Mapping{Columns{}} : Mapping{}), R"({"mode":"columns"})");
}

TEST(RecordForms, TextEscapes) {
    Holder h{"\"\\\t\x1f/\x7f\xc3\xa9\b\f\n\r\x01", {}};
    const std::string c = compact(h);
    // Cuts the text before the summary member, so that just the escaped id is compared.
    EXPECT_EQ(c.substr(0, c.find(",\"summary\"")), "{\"id\":\"\\\"\\\\\\t\\u001f/\x7f\xc3\xa9\\b\\f\\n\\r\\u0001\"");
    EXPECT_EQ(Holder::read_json(c).value(), h);
}

TEST(RecordForms, EveryKindRoundTripsThroughAllReaders) {
    const Kinds k = sample_kinds();
    const std::string c = compact(k);
    // Shows how three unset fields differ: note, an empty optional, is written as null; codes, an
    // empty list, is left out together with its key; side is written with its default, debit.
    EXPECT_EQ(c, R"({"name":"Sales \"A\"","count":4294967295,"total":18446744073709551615,"column":7,"flag":true,)"
                 R"("separator":"é","colour":"blue_sky","note":null,"items":[3,1,2],"tags":["B","a","ab","b"],)"
                 R"("colours":["red","blue_sky"],"byColour":{"red":"y","blue_sky":"x"},"counts":{"a":2,"z":1},)"
                 R"("party":{"other":"bank"},"side":"debit"})");
    // Three layouts of one record go through the text reader and must give the same value, so
    // neither white space nor the order of members may matter. The last two lines then read the
    // compact text by way of a parsed value.
    EXPECT_EQ(Kinds::read_json(c).value(), k);
    EXPECT_EQ(Kinds::read_json(pretty(k)).value(), k);
    EXPECT_EQ(Kinds::read_json(saved(k)).value(), k);
    EXPECT_EQ(Kinds::from_json_value(platform::parse_json(c).value()).value(), k);
    EXPECT_EQ(Kinds::read_json_buffered(platform::parse_json(c).value()).value(), k);

    Kinds with_codes = k;
    // With codes filled its key appears, in its declared place between party and side, and the
    // text must still read back to an equal record.
    with_codes.codes = {"4000"};
    with_codes.note = "n";
    EXPECT_NE(compact(with_codes).find(R"("party":{"other":"bank"},"codes":["4000"],"side")"), std::string::npos);
    EXPECT_EQ(Kinds::read_json(compact(with_codes)).value(), with_codes);
}

// A list read element by element keeps no more room than it holds once read, whichever reader
// read it: a long list's doubling would otherwise leave up to half its room unused.
TEST(RecordForms, ALongListReadHoldsNoUnusedRoom) {
    Kinds k = sample_kinds();
    k.items.assign(3000, 9);
    const std::string c = compact(k);
    const std::vector<std::pair<const char*, std::optional<Kinds>>> read = {
        {"text", Kinds::read_json(c).value()},
        {"value", Kinds::from_json_value(platform::parse_json(c).value()).value()},
        {"fast", read_json_document_fast<Kinds>(c, c.size())},
    };
    for (const auto& [reader, kinds] : read) {
        SCOPED_TRACE(reader);
        // The fast reader's result is stored as it came, without value() as for the other two, so
        // it has to be checked before the record is used.
        ASSERT_TRUE(kinds.has_value());
        EXPECT_EQ(kinds->items, k.items);
        EXPECT_EQ(kinds->items.capacity(), kinds->items.size());
    }
}

TEST(RecordForms, ReadingRulesOfObjects) {
    // Undeclared members are skipped and not written again; a set collapses repeats; a map keeps
    // the later of a repeated key; defaulted and optional fields may be missing.
    auto k = Kinds::read_json(
        R"({"extra":{"deep":[1,{"x":null}]},"name":"n","count":1,"total":2,"column":3,"flag":false,"separator":"x",)"
        R"("colour":"red","items":[],"tags":["b","a","b"],"colours":[],"byColour":{},"counts":{"k":1,"k":2},)"
        R"("party":"client"})");
    // Stops the test before the result is used if reading failed, and prints the reader's own
    // message.
    ASSERT_TRUE(k) << k.error().text();
    // The input lists "b", "a", "b"; the repeat is no error and merely disappears.
    EXPECT_EQ(k->tags, (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(k->counts.at("k"), 2u);
    // In object form a missing optional field is simply absent. In array form the same field must
    // have its element, as ArrayFormTakesTrailingDefaults shows.
    EXPECT_FALSE(k->note.has_value());
    EXPECT_EQ(k->side, Side::debit);
    EXPECT_EQ(compact(*k).find("extra"), std::string::npos);
    // The input has no codes member, which leaves the list empty, and an empty list is not
    // written.
    EXPECT_EQ(compact(*k).find("codes"), std::string::npos);

    // A skipped value need only be well-formed: a number beyond a double and a lone surrogate
    // escape are no error there, while broken grammar still is.
    const std::string rest = R"("id":"h","summary":[1,2,3,4,5,6]})";
    struct Case {
        const char* skipped;
        const char* error;
    };
    const Case cases[] = {
        {R"(1e999)", "<read>"},
        {R"([-1E+400,{"a":"\udc00\ud800x"}])", "<read>"},
        {R"("\u12")", "invalid escape at line 1 column 11"},
        {R"("\x")", "invalid escape at line 1 column 8"},
        {R"(1e)", "invalid number at line 1 column 8"},
        {R"("a\tb\/")", "<read>"},
        {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 8"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_error<Holder>(std::string(R"({"x":)") + c.skipped + "," + rest), c.error) << c.skipped;
}

TEST(RecordForms, ArrayForm) {
    // A record may also be an array of its fields in declared order, at each level: the inner
    // array is the Summary.
    const std::string full = R"(["h",[12,9,2,1,0,0]])";
    EXPECT_EQ(Holder::read_json(full).value(), (Holder{"h", {12, 9, 2, 1, 0, 0}}));
    EXPECT_EQ(Holder::from_json_value(platform::parse_json(full).value()).value(), (Holder{"h", {12, 9, 2, 1, 0, 0}}));

    // Three expected errors for each text, because the readers notice a wrong length at different
    // moments and word it differently.
    struct Case {
        const char* text;
        const char* text_error;
        const char* value_error;
        const char* content_error;
    };
    // With seven elements the text reader stops at the seventh, column 15, without knowing how
    // many follow, so it can speak of trailing characters only. The other two already hold the
    // whole array and report length 7. With a trailing comma the text never becomes a value, which
    // is why both later columns show a parse error.
    const Case cases[] = {
        {"[12,9,2,1,0]", "invalid length 5, expected struct Summary with 6 elements at line 1 column 12",
         "invalid length 5, expected struct Summary with 6 elements",
         "invalid length 5, expected struct Summary with 6 elements"},
        {"[12,9,2,1,0,0,7]", "trailing characters at line 1 column 15",
         "invalid length 7, expected fewer elements in array", "invalid length 7, expected 6 elements in sequence"},
        {"[12,9,2,1,0,0,]", "trailing comma at line 1 column 15", "<parse: trailing comma at line 1 column 15>",
         "<parse: trailing comma at line 1 column 15>"},
        {"[]", "invalid length 0, expected struct Summary with 6 elements at line 1 column 2",
         "invalid length 0, expected struct Summary with 6 elements",
         "invalid length 0, expected struct Summary with 6 elements"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_error<Summary>(c.text), c.text_error) << c.text;
        EXPECT_EQ(value_error<Summary>(c.text), c.value_error) << c.text;
        EXPECT_EQ(content_error<Summary>(c.text), c.content_error) << c.text;
    }
}

TEST(RecordForms, ArrayFormTakesTrailingDefaults) {
    // Fourteen elements for a record of sixteen fields, with the bracket left open so that each
    // case can add its own ending. The two fields left over, codes and side, stand last and have
    // defaults.
    const std::string head =
        R"(["n",1,2,3,true,"x","green",null,[1],["t"],["red"],{"green":"g"},{"c":3},{"other":"o"})";
    auto without_defaults = Kinds::read_json(head + "]");
    ASSERT_TRUE(without_defaults) << without_defaults.error().text();
    EXPECT_TRUE(without_defaults->codes.empty());
    EXPECT_EQ(without_defaults->side, Side::debit);
    // Fifteen elements: codes is given and side still falls back to debit.
    auto with_one = Kinds::read_json(head + R"(,["c1"]])");
    ASSERT_TRUE(with_one);
    EXPECT_EQ(with_one->codes, std::vector<std::string>{"c1"});
    // Positions cannot be skipped, so an empty list has to stand for codes before side can be
    // given.
    auto with_both = Kinds::from_json_value(platform::parse_json(head + R"(,[],"credit"])").value());
    ASSERT_TRUE(with_both);
    EXPECT_EQ(with_both->side, Side::credit);
    // The optional note needs its element: optional is not defaulted.
    EXPECT_EQ(text_error<Kinds>(R"(["n",1,2,3,true,"x","green"])"),
              "invalid length 7, expected struct Kinds with 16 elements at line 1 column 28");
}

TEST(RecordForms, ErrorsOfTheTextReader) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Positions follow what has been consumed. A refused scalar is reported at its last character:
    // null in {"id":null fills columns 7 to 10, hence column 10. A refused array or object is
    // reported just before its opening bracket, hence column 6 for ["x"]. A repeated key is
    // refused at its closing quote, column 14, before its value is read. A missing field is
    // noticed at the closing brace. After a line break the column starts again at 0.
    const Case cases[] = {
        {R"({"id":"h"})", "missing field `summary` at line 1 column 10"},
        {R"({"id":"h","id":"g"})", "duplicate field `id` at line 1 column 14"},
        {R"({"id":null,"summary":[]})", "invalid type: null, expected a string at line 1 column 10"},
        {R"({"id":12.5})", "invalid type: floating point `12.5`, expected a string at line 1 column 10"},
        {R"({"id":12})", "invalid type: integer `12`, expected a string at line 1 column 8"},
        {R"({"id":["x"]})", "invalid type: sequence, expected a string at line 1 column 6"},
        {"{\"id\":\"a\nb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {R"({"id":"h","summary":5})", "invalid type: integer `5`, expected struct Summary at line 1 column 21"},
        {"7", "invalid type: integer `7`, expected struct Holder at line 1 column 1"},
        {R"({"id":"h","summary":[1,2,3,4,5,6]} x)", "trailing characters at line 1 column 36"},
        {R"({"id":"h")", "EOF while parsing an object at line 1 column 9"},
        {R"({"id" "h"})", "expected `:` at line 1 column 7"},
        {R"({"id":"h" "summary":1})", "expected `,` or `}` at line 1 column 11"},
        {R"({"id":"h",})", "trailing comma at line 1 column 11"},
        {R"({5:1})", "key must be a string at line 1 column 2"},
        {R"({"id":"\q"})", "invalid escape at line 1 column 9"},
        {R"({"id":"\ud800x"})", "unexpected end of hex escape at line 1 column 14"},
        {R"({"id":"\udc00"})", "lone leading surrogate in hex escape at line 1 column 13"},
        {R"({"id":"abc)", "EOF while parsing a string at line 1 column 10"},
        {R"({"id":tru})", "expected ident at line 1 column 10"},
        {R"({"x":01})", "invalid number at line 1 column 7"},
        {R"({"id":"h","summary":[1e999]})", "number out of range at line 1 column 26"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"\n\n  {\"id\":\"h\"}", "missing field `summary` at line 3 column 12"},
    };
    for (const Case& c : cases) EXPECT_EQ(text_error<Holder>(c.text), c.error) << c.text;
}

TEST(RecordForms, IntegerKinds) {
    struct Case {
        const char* value;
        const char* error;  // of the value reader; the text reader adds a position
    };
    // A whole number that fits 64 bits but not the field is an invalid value; anything held as a
    // double is an invalid type, even 1.0. That includes 18446744073709551616, one more than 64
    // bits can hold, which shows as the shortest text of its double, 18446744073709552000.0, and
    // -0, which keeps its sign by being a double.
    const Case cases[] = {
        {"4294967296", "invalid value: integer `4294967296`, expected u32"},
        {"-1", "invalid value: integer `-1`, expected u32"},
        {"1.0", "invalid type: floating point `1.0`, expected u32"},
        {"18446744073709551616", "invalid type: floating point `18446744073709552000.0`, expected u32"},
        {"-0", "invalid type: floating point `-0.0`, expected u32"},
        {"\"5\"", "invalid type: string \"5\", expected u32"},
        {"true", "invalid type: boolean `true`, expected u32"},
    };
    // The two parts form a complete record except for the count, so the value under test is the
    // one thing that can be refused. The fields note, codes and side are missing, which object
    // form allows.
    const std::string prefix = R"({"name":"n","count":)";
    const std::string suffix =
        R"(,"total":2,"column":3,"flag":false,"separator":"x","colour":"red","items":[],"tags":[],"colours":[],)"
        R"("byColour":{},"counts":{},"party":"client"})";
    for (const Case& c : cases) {
        const std::string doc = prefix + c.value + suffix;
        EXPECT_EQ(value_error<Kinds>(doc), c.error) << c.value;
        const std::string t = text_error<Kinds>(doc);
        // Cuts off the position, after which the text reader's message must match the value
        // reader's word for word.
        EXPECT_EQ(t.substr(0, t.find(" at line")), c.error) << c.value;
    }
    // The largest accepted count, one below the first refused value in the table.
    EXPECT_EQ(value_error<Kinds>(prefix + "4294967295" + suffix), "<read>");
    // Builds the document anew with column set to -3. The suffix is used from its flag member on,
    // since its earlier part would repeat total and column.
    const std::string usize = prefix + "1" + R"(,"total":2,"column":-3)" + suffix.substr(suffix.find(",\"flag\""));
    EXPECT_EQ(value_error<Kinds>(usize), "invalid value: integer `-3`, expected usize");
}

TEST(RecordForms, EnumerationValues) {
    const std::string prefix = R"({"name":"n","count":1,"total":2,"column":3,"flag":false,"separator":"x","colour":)";
    const std::string suffix = R"(,"items":[],"tags":[],"colours":[],"byColour":{},"counts":{},"party":"client"})";
    struct Case {
        const char* value;
        const char* text;
        const char* value_reader;
        const char* content;
    };
    // An enumeration value is its name, or an object with that name as its single key and null as
    // its value. Buffered content also takes an empty object in place of null. The text before the
    // value is 81 characters long, so the value starts at column 82: "Green" ends at column 88,
    // where the error points, and a second key is refused at column 92, the end of the first null,
    // where the object should have closed.
    const Case cases[] = {
        {R"("green")", "<read>", "<read>", "<read>"},
        {R"({"green":null})", "<read>", "<read>", "<read>"},
        {R"({"green":{}})", "invalid type: map, expected unit at line 1 column 90", "invalid type: map, expected unit",
         "<read>"},
        {R"("Green")", "unknown variant `Green`, expected one of `red`, `green`, `blue_sky` at line 1 column 88",
         "unknown variant `Green`, expected one of `red`, `green`, `blue_sky`",
         "unknown variant `Green`, expected one of `red`, `green`, `blue_sky`"},
        {"2", "expected value at line 1 column 82", "invalid type: integer `2`, expected string or map",
         "invalid type: integer `2`, expected string or map"},
        {"{}", "expected value at line 1 column 83", "invalid value: map, expected map with a single key",
         "invalid value: map, expected map with a single key"},
        {R"({"red":null,"green":null})", "expected value at line 1 column 92",
         "invalid value: map, expected map with a single key", "invalid value: map, expected map with a single key"},
    };
    for (const Case& c : cases) {
        const std::string doc = prefix + c.value + suffix;
        EXPECT_EQ(text_error<Kinds>(doc), c.text) << c.value;
        EXPECT_EQ(value_error<Kinds>(doc), c.value_reader) << c.value;
        EXPECT_EQ(content_error<Kinds>(doc), c.content) << c.value;
    }
    // The alternatives name one, two or more wire names.
    std::string_view one[] = {"only"};
    std::string_view two[] = {"debit", "credit"};
    // Called directly with one and two names because the enumerations in the table have three,
    // which gives the "expected one of" wording.
    EXPECT_EQ(platform::json_msg::unknown_variant("x", one, 1), "unknown variant `x`, expected `only`");
    EXPECT_EQ(platform::json_msg::unknown_variant("x", two, 2), "unknown variant `x`, expected `debit` or `credit`");
}

TEST(RecordForms, TextCarryingVariant) {
    const std::string prefix =
        R"({"name":"n","count":1,"total":2,"column":3,"flag":false,"separator":"x","colour":"red","items":[],)"
        R"("tags":[],"colours":[],"byColour":{},"counts":{},"party":)";
    // The bare name lacks the text that this variant must carry, so it is refused. The prefix ends
    // right after the party key, and each ending supplies the value and the closing brace.
    EXPECT_EQ(value_error<Kinds>(prefix + R"("other"})"), "invalid type: unit variant, expected newtype variant");
    EXPECT_EQ(value_error<Kinds>(prefix + R"({"other":5}})"), "invalid type: integer `5`, expected a string");
    auto k = Kinds::read_json(prefix + R"({"other":"o"}})");
    ASSERT_TRUE(k);
    EXPECT_EQ(k->party, (TextEnum<Party>{Party::other, "o"}));
    // Sets of such values order by variant, then by text.
    std::set<TextEnum<Party>> s{{Party::other, "b"}, {Party::client, ""}, {Party::other, "a"}};
    // Inserted between the two others, yet first, because the variant is compared before the text.
    EXPECT_EQ(s.begin()->kind, Party::client);
    EXPECT_EQ(std::next(s.begin())->text, "a");
}

TEST(RecordForms, OneCharacter) {
    const std::string prefix = R"({"name":"n","count":1,"total":2,"column":3,"flag":false,"separator":)";
    const std::string suffix =
        R"(,"colour":"red","items":[],"tags":[],"colours":[],"byColour":{},"counts":{},"party":"client"})";
    // The field takes exactly one character, so both two characters and none are an invalid value
    // rather than an invalid type.
    EXPECT_EQ(value_error<Kinds>(prefix + R"("ab")" + suffix), "invalid value: string \"ab\", expected a character");
    EXPECT_EQ(value_error<Kinds>(prefix + R"("")" + suffix), "invalid value: string \"\", expected a character");
    // Two escapes that make one character: 0xd83d gives 0x3d * 0x400 = 0xf400, 0xde00 gives 0x200,
    // and with 0x10000 added the sum is 0x1f600. Length is therefore judged after the surrogate
    // pair is joined.
    auto k = Kinds::read_json(prefix + R"("\ud83d\ude00")" + suffix);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->separator, U'\U0001F600');
}

TEST(RecordForms, TaggedRecordThroughAllThreePaths) {
    struct Case {
        const char* text;
        const char* text_reader;
        const char* value_reader;
    };
    // The tag may stand anywhere in an object but must come first in an array, and lengths do not
    // count it: ["signed",4] has length 1. An undeclared member of an object is ignored, while an
    // extra array element is an error. Problems with the tag itself are reported where it stands;
    // those of the variant's fields at the end of the mapping, as column 32 for ["signed",4]. For
    // a repeated mode the text reader refuses the second key, while a parsed value holds just the
    // last one, split, and so misses column.
    const Case cases[] = {
        {R"({"id":"r","mapping":{"positiveIs":"credit","mode":"signed","amountColumn":4}})", "<read>", "<read>"},
        {R"({"id":"r","mapping":["signed",4,"credit"]})", "<read>", "<read>"},
        {R"({"id":"r","mapping":["columns"]})", "<read>", "<read>"},
        {R"({"id":"r","mapping":{"mode":"columns","note":1}})", "<read>", "<read>"},
        {R"({"id":"r","mapping":["columns",1]})",
         "invalid length 1, expected 0 elements in sequence at line 1 column 33",
         "invalid length 1, expected 0 elements in sequence"},
        {R"({"id":"r","mapping":["signed",4]})",
         "invalid length 1, expected struct variant Mapping::Signed with 2 elements at line 1 column 32",
         "invalid length 1, expected struct variant Mapping::Signed with 2 elements"},
        {R"({"id":"r","mapping":["signed",4,"debit",1]})",
         "invalid length 3, expected 2 elements in sequence at line 1 column 42",
         "invalid length 3, expected 2 elements in sequence"},
        {R"({"id":"r","mapping":["split",1]})", "<read>", "<read>"},
        {R"({"id":"r","mapping":["split",1,2]})",
         "invalid length 2, expected 1 element in sequence at line 1 column 33",
         "invalid length 2, expected 1 element in sequence"},
        {R"({"id":"r","mapping":{"amountColumn":4}})", "missing field `mode` at line 1 column 38",
         "missing field `mode`"},
        {R"({"id":"r","mapping":[]})", "missing field `mode` at line 1 column 22", "missing field `mode`"},
        {R"({"id":"r","mapping":{"mode":"signed","mode":"split"}})", "duplicate field `mode` at line 1 column 43",
         "missing field `column`"},
        {R"({"id":"r","mapping":{"mode":"flat"}})",
         "unknown variant `flat`, expected one of `signed`, `split`, `columns` at line 1 column 34",
         "unknown variant `flat`, expected one of `signed`, `split`, `columns`"},
        {R"({"id":"r","mapping":{"mode":1,"column":2}})",
         "invalid type: integer `1`, expected variant identifier at line 1 column 29",
         "invalid type: integer `1`, expected variant identifier"},
        {R"({"id":"r","mapping":{"mode":"signed","amountColumn":4}})", "missing field `positiveIs` at line 1 column 54",
         "missing field `positiveIs`"},
        {R"({"id":"r","mapping":{"mode":"signed","amountColumn":4,"amountColumn":5,"positiveIs":"debit"}})",
         "duplicate field `amountColumn` at line 1 column 92", "<read>"},
        {R"({"id":"r","mapping":{"mode":"signed","amountColumn":4,"positiveIs":{"credit":{}}}})", "<read>", "<read>"},
        {R"({"id":"r","mapping":"signed"})",
         "invalid type: string \"signed\", expected internally tagged enum Mapping at line 1 column 28",
         "invalid type: string \"signed\", expected internally tagged enum Mapping"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_error<Rule>(c.text), c.text_reader) << c.text;
        EXPECT_EQ(value_error<Rule>(c.text), c.value_reader) << c.text;
    }
    // Members in an unusual order at both levels come back in the declared order, with the tag
    // first.
    auto r = Rule::read_json(R"({"mapping":{"positiveIs":"credit","mode":"signed","amountColumn":4},"id":"r"})");
    ASSERT_TRUE(r);
    EXPECT_EQ(compact(*r), R"({"id":"r","mapping":{"mode":"signed","amountColumn":4,"positiveIs":"credit"}})");
}

TEST(RecordForms, BufferedContentTakesIntegerTagIndexesAndReadsNestedRecords) {
    struct Case {
        const char* text;
        const char* error;  // the same through every reader of Outer, which buffers its fields
    };
    // In buffered content a tag may also be an index counted from 0 in declared order: 1 is split,
    // which is why column is given. With three variants 3 is out of range, while -1 cannot be an
    // index and is refused by its type. Rule, read directly, refuses the integer 1 as a tag.
    const Case cases[] = {
        {R"({"kind":"one","summary":[1,2,3,4,5,6],"inner":{"mode":1,"column":2}})", "<read>"},
        {R"({"kind":"one","summary":[1,2,3,4,5,6],"inner":{"mode":3}})",
         "invalid value: integer `3`, expected variant index 0 <= i < 3"},
        {R"({"kind":"one","summary":[1,2,3,4,5,6,7],"inner":["columns"]})",
         "invalid length 7, expected 6 elements in sequence"},
        {R"({"kind":"one","summary":[1,2,3,4,5,6],"inner":{"mode":-1}})",
         "invalid type: integer `-1`, expected variant identifier"},
    };
    for (const Case& c : cases) {
        const std::string t = text_error<Outer>(c.text);
        EXPECT_EQ(t.substr(0, t.find(" at line")), c.error) << c.text;
        EXPECT_EQ(value_error<Outer>(c.text), c.error) << c.text;
        EXPECT_EQ(content_error<Outer>(c.text), c.error) << c.text;
    }
    // Buffered content keeps repeated members, which a parsed value holds once.
    const std::string repeated = R"({"kind":"one","summary":{"sourceRows":1,"sourceRows":1},"inner":["columns"]})";
    // The text reader sees both sourceRows members and refuses them. Column 76 is the end of the
    // whole document, because the buffered fields are read once the outer record is complete.
    EXPECT_EQ(text_error<Outer>(repeated), "duplicate field `sourceRows` at line 1 column 76");
    // The parsed value has a single sourceRows left, so this reader gets past it and stops at the
    // next field, which is missing.
    EXPECT_EQ(value_error<Outer>(repeated), "missing field `ready`");
    // The outer tag itself must be a string outside buffered content.
    EXPECT_EQ(value_error<Outer>(R"({"kind":0,"summary":[1,2,3,4,5,6],"inner":["columns"]})"),
              "invalid type: integer `0`, expected variant identifier");
    // The document refused just above is accepted here, where the outer tag too is read from
    // buffered content and may be an index.
    EXPECT_EQ(content_error<Outer>(R"({"kind":0,"summary":[1,2,3,4,5,6],"inner":["columns"]})"), "<read>");
}

TEST(RecordForms, NestingLimit) {
    // Balanced and well-formed, so depth is the one possible ground for refusing it.
    std::string deep;
    for (int i = 0; i < 200; ++i) deep += '[';
    for (int i = 0; i < 200; ++i) deep += ']';
    // Skipped without counting in an ordinary record.
    EXPECT_EQ(text_error<Holder>(R"({"x":)" + deep + R"(,"id":"h","summary":[1,2,3,4,5,6]})"), "<read>");
    // Counted while a tagged record holds its members.
    EXPECT_EQ(text_error<Rule>(R"({"id":"r","mapping":{"x":)" + deep + R"(,"mode":"columns"}})"),
              "recursion limit exceeded at line 1 column 151");
    // 127 open brackets are fine, the 128th is not.
    std::string ok = R"({"id":"r","mapping":{"x":)";
    // The record and its mapping already open two brackets, so 125 more make 127. The column in
    // the error above follows from the same count: 25 characters stand before the first square
    // bracket, and column 151 is the 126th of them, the 128th open bracket in all.
    for (int i = 0; i < 125; ++i) ok += '[';
    for (int i = 0; i < 125; ++i) ok += ']';
    ok += R"(,"mode":"columns"}})";
    EXPECT_EQ(text_error<Rule>(ok), "<read>");
    // The general parser has the same limit, counted here without any record around it.
    EXPECT_FALSE(platform::parse_json(std::string(128, '[') + std::string(128, ']')).has_value());
    EXPECT_TRUE(platform::parse_json(std::string(127, '[') + std::string(127, ']')).has_value());
}

TEST(RecordForms, DocumentEnd) {
    const std::string doc = R"({"id":"h","summary":[1,2,3,4,5,6]})";
    // White space of all four JSON kinds may follow the document.
    EXPECT_EQ(text_error<Holder>(doc + " \n\t\r "), "<read>");
    EXPECT_EQ(text_error<Holder>(doc + "x"), "trailing characters at line 1 column 35");
    EXPECT_EQ(text_error<Holder>(doc + "\n}"), "trailing characters at line 2 column 1");
}

TEST(RecordForms, FingerprintStreamsTheCompactBytes) {
    Kinds k = sample_kinds();
    // Adds more than 100,000 bytes of numbers and commas, many times the 64-byte block of SHA-256,
    // so a piece lost, repeated or out of order on the way to the hash would change the digest.
    for (int i = 0; i < 20000; ++i) k.items.push_back(static_cast<std::uint32_t>(i));
    platform::Sha256 hash;
    // Feeds the hash directly without building the text first. The digest must equal that of the
    // compact text, so the two ways of writing cannot drift apart unnoticed.
    hash_json_compact(k, hash);
    EXPECT_EQ(platform::hex_lower(hash.finish()), platform::sha256_hex(compact(k)));
}

TEST(RecordForms, Timestamps) {
    struct Case {
        const char* text;
        const char* written;  // or the error of the value reader
    };
    // Times are written in UTC, so 12:00 at +02:00 becomes 10:00. The fraction takes three, six or
    // nine digits, whichever is the fewest that loses nothing: .002 stays, .0015 becomes .001500.
    // The first moment of year 0000 at +01:00 falls in the year before once moved to UTC, and is
    // out of range.
    const Case cases[] = {
        {R"({"at":"2024-03-01T10:00:00Z"})", R"({"at":"2024-03-01T10:00:00Z"})"},
        {R"({"at":"2024-03-01T12:00:00.002+02:00"})", R"({"at":"2024-03-01T10:00:00.002Z"})"},
        {R"({"at":"2024-03-01T10:00:00.0015Z"})", R"({"at":"2024-03-01T10:00:00.001500Z"})"},
        {R"({"at":"2024-03-01T10:00:00.000000001Z"})", R"({"at":"2024-03-01T10:00:00.000000001Z"})"},
        {R"({"at":"2024-13-01T10:00:00Z"})", "input is out of range"},
        {R"({"at":"2024-03-01"})", "premature end of input"},
        {R"({"at":"2024-03-01T10:00:00Zx"})", "trailing input"},
        {R"({"at":"0000-01-01T00:00:00+01:00"})", "input is out of range"},
        {R"({"at":5})", "invalid type: integer `5`, expected an RFC 3339 formatted date and time string"},
    };
    for (const Case& c : cases) {
        auto v = Stamped::from_json_value(platform::parse_json(c.text).value());
        auto t = Stamped::read_json(c.text);
        // Both readers must agree on each row: either both read the same moment, or both refuse
        // it.
        if (v) {
            EXPECT_EQ(compact(*v), c.written) << c.text;
            ASSERT_TRUE(t) << c.text;
            EXPECT_EQ(*t, *v);
        } else {
            EXPECT_EQ(v.error().text(), c.written) << c.text;
            ASSERT_FALSE(t) << c.text;
            // Compares the detail rather than the full text, which for the text reader would add a
            // position.
            EXPECT_EQ(t.error().detail, c.written) << c.text;
        }
    }
}

// A map written as a list of entries: here keyed by a text-carrying enumeration, with the value's
// key sorting before the key's own, so that the saved form must swap them.
struct PartyEntries {
    // Appears in errors about an entry's shape, such as "expected struct Pair with 2 elements".
    static constexpr std::string_view entry_name = "Pair";
    static constexpr std::string_view key_key = "who";
    static constexpr std::string_view value_key = "amount";
    // The whole message given when two entries have equal keys; the text reader adds its position.
    static constexpr std::string_view duplicate_message = "pairs repeat a party";
};
// Held in memory as a map, written as an array of two-member objects. JSON object keys are
// strings, while a key here may itself be an object such as {"other":"a"}.
struct Ledger {
    std::map<TextEnum<Party>, std::uint32_t> pairs;
    bool operator==(const Ledger&) const = default;
    static constexpr std::string_view json_name = "Ledger";
    // Being a template, the function has its body and its deduced return type worked out when it
    // is first used and not while the class is still being read.
    template <class = void>
    static auto json_fields() {
        return fields(field<&Ledger::pairs, MapEntriesCodec<TextEnumCodec<Party>, U32Codec, PartyEntries>>("pairs"));
    }
    // Supplies the readers and writers used below without a definition after the struct; OnlySome
    // shows the split way.
    QUARROW_RECORD_FORMS_INLINE(Ledger)
};

TEST(RecordForms, TypedDecimals) {
    struct Case {
        const char* value;
        const char* written;  // the text written back, or the error of every reader
    };
    // A string keeps its digits, whereas a number with a point passes through a double:
    // "1320000.00" keeps its zeros, 1320000.00 loses them. The integer 9007199254740993 is 2^53 +
    // 1, which no double can hold, so reading it unchanged proves that integers do not take that
    // way. A zero loses its minus sign but keeps its places, as "-0.00" becomes "0.00".
    const Case cases[] = {
        // Strings keep their own text, trailing zeros included; an exponent is read too.
        {R"("0.00")", "0.00"},
        {R"("1320000.00")", "1320000.00"},
        {R"("758620.68965517241379310344828")", "758620.68965517241379310344828"},
        {R"("1.32e6")", "1320000"},
        {R"("5e-3")", "0.005"},
        {R"("-12.50")", "-12.50"},
        {R"("+5")", "5"},
        {R"("1_000")", "1000"},
        {R"("-0.00")", "0.00"},
        // Integers exactly, from their 64-bit value.
        {"1320000", "1320000"},
        {"18446744073709551615", "18446744073709551615"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"9007199254740993", "9007199254740993"},
        // Anything else through the shortest text of its double; an integer beyond 64 bits is one.
        {"0.96", "0.96"},
        {"1320000.00", "1320000"},
        {"2.78", "2.78"},
        {"1e-7", "0.0000001"},
        {"-0", "0"},
        {"18446744073709551616", "18446744073709552000"},
        {"99999999999999999999999", "100000000000000000000000"},
        // What the type cannot hold exactly is refused, never rounded.
        {"1e-29", "invalid value: floating point `0.00000000000000000000000000001`, expected a decimal number"},
        {"1e30", "invalid value: floating point `1000000000000000000000000000000.0`, expected a decimal number"},
        {R"("0.00000000000000000000000000001")",
         R"(invalid value: string "0.00000000000000000000000000001", expected a decimal number)"},
        {R"("79228162514264337593543950336")",
         R"(invalid value: string "79228162514264337593543950336", expected a decimal number)"},
        // Texts that are no decimal, and other JSON kinds.
        {R"("abc")", R"(invalid value: string "abc", expected a decimal number)"},
        {R"("")", R"(invalid value: string "", expected a decimal number)"},
        {R"(" 1")", R"(invalid value: string " 1", expected a decimal number)"},
        {R"("5.")", R"(invalid value: string "5.", expected a decimal number)"},
        {"true", "invalid type: boolean `true`, expected a decimal number"},
        {"null", "invalid type: null, expected a decimal number"},
        {"[1]", "invalid type: sequence, expected a decimal number"},
        {"{}", "invalid type: map, expected a decimal number"},
    };
    for (const Case& c : cases) {
        const std::string doc = std::string(R"({"amount":)") + c.value + R"(,"steps":[]})";
        // The start of the expected text decides the kind of row, so a new error row must begin
        // with "invalid".
        const bool reads = !std::string_view(c.written).starts_with("invalid");
        // The amount is written in quotes even when it was read from a bare JSON number.
        const std::string want = reads ? std::string(R"({"amount":")") + c.written + R"(","steps":[]})" : c.written;
        // Turns either outcome into one string. It takes the detail of an error, which has no
        // position, so that one expected text serves the three readers.
        auto outcome = [&](auto r) { return r ? compact(*r) : r.error().detail; };
        EXPECT_EQ(outcome(Priced::read_json(doc)), want) << c.value;
        EXPECT_EQ(outcome(Priced::from_json_value(platform::parse_json(doc).value())), want) << c.value;
        EXPECT_EQ(outcome(Priced::read_json_buffered(platform::parse_json(doc).value())), want) << c.value;
    }
    // The text reader points just past the value it refused.
    EXPECT_EQ(text_error<Priced>(R"({"amount":"x","steps":[]})"),
              R"(invalid value: string "x", expected a decimal number at line 1 column 13)");
    EXPECT_EQ(text_error<Priced>(R"({"amount":1e-29,"steps":[]})"),
              "invalid value: floating point `0.00000000000000000000000000001`, expected a decimal number at line 1 "
              "column 15");
    // The same rule inside a list: false fills columns 22 to 26, and the error points at its last
    // character.
    EXPECT_EQ(text_error<Priced>(R"({"amount":1,"steps":[false]})"),
              "invalid type: boolean `false`, expected a decimal number at line 1 column 26");

    // Values of one worth but different texts are equal, and each writes its own text.
    const Priced p{testing::dec("0.960"), {testing::dec("0"), testing::dec("0.00"), testing::dec("-1.5")}};
    EXPECT_EQ(compact(p), R"({"amount":"0.960","steps":["0","0.00","-1.5"]})");
    // Equality goes by worth, so 0.960 equals 0.96 and 0.00 equals 0.
    EXPECT_EQ(p, (Priced{testing::dec("0.96"), {testing::dec("0"), testing::dec("0"), testing::dec("-1.50")}}));
    EXPECT_EQ(pretty(p),
              "{\n  \"amount\": \"0.960\",\n  \"steps\": [\n    \"0\",\n    \"0.00\",\n    \"-1.5\"\n  ]\n}");
    // Compares written texts instead of records: since equality ignores trailing zeros, comparing
    // the records would not notice a reader that turned 0.960 into 0.96.
    for (const std::string& text : {compact(p), pretty(p), saved(p)}) {
        EXPECT_EQ(compact(Priced::read_json(text).value()), compact(p));
        EXPECT_EQ(compact(Priced::from_json_value(platform::parse_json(text).value()).value()), compact(p));
    }
}

TEST(RecordForms, MapWrittenAsEntries) {
    Ledger l;
    // Inserted out of order; the map sorts by variant and then by text, so client is written
    // first, followed by a and b.
    l.pairs[{Party::other, "b"}] = 1;
    l.pairs[{Party::client, ""}] = 2;
    l.pairs[{Party::other, "a"}] = 3;
    const std::string c = compact(l);
    EXPECT_EQ(
        c,
        R"({"pairs":[{"who":"client","amount":2},{"who":{"other":"a"},"amount":3},{"who":{"other":"b"},"amount":1}]})");
    // Both texts belong to the first entry. The compact form above writes who before amount, the
    // saved form the other way round.
    EXPECT_EQ(saved(l).find("\"amount\": 2") < saved(l).find("\"who\": \"client\""), true);
    EXPECT_EQ(Ledger::read_json(c).value(), l);
    EXPECT_EQ(Ledger::read_json(saved(l)).value(), l);
    EXPECT_EQ(Ledger::from_json_value(platform::parse_json(c).value()).value(), l);
    // An entry may be an array of key and value, or an object with its members in either order,
    // and one list may mix the two.
    EXPECT_EQ(Ledger::read_json(R"({"pairs":[["auditor",1],{"amount":2,"who":"client"}]})")->pairs.size(), 2u);

    struct Case {
        const char* text;
        const char* text_error;
        const char* value_error;
    };
    // The repeat in the first row is reported at the closing bracket of the list, column 66. In
    // the second row the same repeat is there, but the third entry lacks its amount and that
    // error, at column 83, comes first.
    const Case cases[] = {
        // Repeats are refused even with equal values, and only once every entry has been read.
        {R"({"pairs":[{"who":"client","amount":2},{"who":"client","amount":2}]})",
         "pairs repeat a party at line 1 column 66", "pairs repeat a party"},
        {R"({"pairs":[{"who":"client","amount":2},{"who":"client","amount":2},{"who":"auditor"}]})",
         "missing field `amount` at line 1 column 83", "missing field `amount`"},
        {R"({"pairs":[["client"]]})", "invalid length 1, expected struct Pair with 2 elements at line 1 column 20",
         "invalid length 1, expected struct Pair with 2 elements"},
        {R"({"pairs":{}})", "invalid type: map, expected a sequence at line 1 column 9",
         "invalid type: map, expected a sequence"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text_error<Ledger>(c.text), c.text_error);
        EXPECT_EQ(value_error<Ledger>(c.text), c.value_error);
    }
}

// Has two of the operations and no others, so that a record can be seen to work without the full
// set.
struct OnlySome {
    std::string id;
    static constexpr std::string_view json_name = "OnlySome";
    template <class = void>
    static auto json_fields() {
        return fields(field<&OnlySome::id>("id"));
    }
    // These two lines in the struct go with the two definitions after it: an operation named here
    // needs its matching definition there before it can be called.
    QUARROW_RECORD_COMPACT_WRITER(OnlySome)
    QUARROW_RECORD_VALUE_READER(OnlySome)
};
QUARROW_DEFINE_RECORD_COMPACT_WRITER(OnlySome)
QUARROW_DEFINE_RECORD_VALUE_READER(OnlySome)
template <class T>
concept HasPrettyWriter = requires(const T& o, std::string& s) { o.write_json_pretty(s); };
// Asks whether the call would compile, without running it, so a type that lacks the reader gives
// false instead of a build error.
template <class T>
concept HasTextReader = requires { T::read_json(std::string_view{}); };

TEST(RecordForms, PartialOperationSets) {
    auto v = OnlySome::from_json_value(platform::parse_json(R"({"id":"x"})").value());
    ASSERT_TRUE(v);
    std::string out;
    v->write_json_compact(out);
    EXPECT_EQ(out, R"({"id":"x"})");
    // Checked while compiling. The line after it asks the same of Summary, which has both
    // operations; without it, a misspelt call in a concept would make it false for any type and
    // this line would still pass.
    static_assert(!HasPrettyWriter<OnlySome> && !HasTextReader<OnlySome>);
    static_assert(HasPrettyWriter<Summary> && HasTextReader<Summary>);
}

}  // namespace
}  // namespace quarrow::records
