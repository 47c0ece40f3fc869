"""The page's records generator: how each declared field and type reads on the page, what it refuses,
and that the drift check fails on a stale file."""

import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))

import gen_page_records as gen  # noqa: E402

PRELUDE = """
namespace quarrow::records {
enum class Tone : std::uint8_t { calm, loud };
constexpr auto json_wire_names(Tone) { return std::array<std::string_view, 2>{"calm", "loud"}; }
struct Inner {
    std::string name;
    static constexpr std::string_view json_name = "Inner";
    template <class = void>
    static auto json_fields() {
        using R = Inner;
        return fields(field<&R::name>("name"));
    }
    QUARROW_RECORD_FORMS(Inner)
};
"""


def record(members, fields):
    return """
struct Probe {
%s
    bool operator==(const Probe&) const = default;
    static constexpr std::string_view json_name = "Probe";
    template <class = void>
    static auto json_fields() {
        using R = Probe;
        using C = OptionalCodec<UsizeCodec>;
        return fields(%s);
    }
    QUARROW_RECORD_FORMS(Probe)
};
}  // namespace quarrow::records
""" % (members, fields)


def render(text, roots=("Probe",)):
    header = gen.Header(os.path.join(gen.SRC, "records", "probe.h"), PRELUDE + text)
    return gen.generate(gen.Declarations([header]), list(roots))


def probe_member(member, flags=""):
    """The page member of a record whose one field `value` is declared as given."""
    flag = ", " + flags if flags else ""
    out = render(record("    %s value;" % member, 'field<&R::value>("value"%s)' % flag))
    start = out.index("export interface Probe {")
    return out[start:].split("\n")[1].strip()


class FieldForms(unittest.TestCase):
    def test_each_flag_reads_as_the_wire_writes_it(self):
        cases = [
            ("std::string", "", "value: string;"),
            ("std::optional<std::string>", "", "value: string | null;"),
            ("std::string", "defaulted", "value?: string;"),
            ("std::optional<std::uint32_t>", "defaulted", "value?: number | null;"),
            ("std::vector<std::string>", "defaulted | omit_empty", "value?: string[];"),
            # Left out when absent, so never null on the wire.
            ("std::optional<Inner>", "defaulted | omit_empty", "value?: Inner;"),
            ("SharedOptional<Inner>", "", "value: Inner | null;"),
            ("std::vector<std::string>", "records::omit_empty", "value?: string[];"),
        ]
        for member, flags, expected in cases:
            with self.subTest(member=member, flags=flags):
                self.assertEqual(probe_member(member, flags), expected)

    def test_each_cpp_type_has_its_page_type(self):
        cases = [
            ("std::uint64_t", "value: number;"),
            ("bool", "value: boolean;"),
            ("char32_t", "value: string;"),
            ("platform::Decimal", "value: Decimal;"),
            ("platform::Timestamp", "value: string;"),
            ("std::set<Tone>", "value: Tone[];"),
            ("std::vector<std::optional<std::string>>", "value: (string | null)[];"),
            ("std::map<std::string, std::uint64_t>", "value: Record<string, number>;"),
            ("std::map<Tone, std::string>", "value: Partial<Record<Tone, string>>;"),
            ("Shared<Inner>", "value: Inner;"),
            ("const Inner*", "value: Inner;"),
            ("std::string_view", "value: string;"),
        ]
        for member, expected in cases:
            with self.subTest(member=member):
                self.assertEqual(probe_member(member), expected)

    def test_a_named_codec_decides_over_the_member_type(self):
        cases = [
            ("std::optional<std::uint64_t>", "C", "value: number | null;"),
            ("std::string", "FixedPointDecimalCodec", "value: Decimal;"),
            ("std::map<Tone, std::uint64_t>", "MapCodec<Tone, UsizeCodec>", "value: Partial<Record<Tone, number>>;"),
        ]
        for member, codec, expected in cases:
            with self.subTest(codec=codec):
                text = record("    %s value;" % member, 'field<&R::value, %s>("value")' % codec)
                out = render(text)
                self.assertIn("  " + expected + "\n", out)

    def test_the_key_is_the_wire_key_not_the_member(self):
        out = render(record("    std::string signed_amount;", 'field<&R::signed_amount>("signed")'))
        self.assertIn("  signed: string;\n", out)


class Reached(unittest.TestCase):
    def test_only_what_the_roots_reach_is_written(self):
        out = render(record("    Inner inner;", 'field<&R::inner>("inner")'))
        self.assertIn("export interface Inner {", out)
        self.assertNotIn("export type Tone", out)

    def test_the_tagged_record_is_a_union_led_by_its_tag(self):
        text = """
namespace shape {
struct Round {
    std::string radius;
    template <class = void>
    static auto json_fields() {
        using R = Round;
        return fields(field<&R::radius>("radius"));
    }
};
struct Flat {
    template <class = void>
    static auto json_fields() { return fields(); }
};
}  // namespace shape
struct Round {
    std::uint32_t wrong;
};
struct Shape : std::variant<shape::Round, shape::Flat> {
    using variant_type = std::variant<shape::Round, shape::Flat>;
    static constexpr std::string_view json_name = "Shape";
    static constexpr std::string_view json_tag = "kind";
    static constexpr VariantName json_variants[] = {{"round", "Round"}, {"flat", "Flat"}};
    QUARROW_RECORD_FORMS(Shape)
};
}  // namespace quarrow::records
"""
        out = render(text, ("Shape",))
        self.assertIn("export type Shape = { kind: 'round'; radius: string } | { kind: 'flat' };", out)

    def test_a_text_carrying_enumeration_is_its_names_or_a_one_member_object(self):
        text = """
enum class Column : std::uint8_t { amount, custom };
constexpr auto json_wire_names(Column) { return std::array<std::string_view, 2>{"amount", "custom"}; }
constexpr auto json_variant_carries_text(Column) {
    std::array<bool, 2> carries{};
    carries[static_cast<std::size_t>(Column::custom)] = true;
    return carries;
}
using ColumnName = TextEnum<Column>;
""" + record("    std::vector<ColumnName> value;", 'field<&R::value>("value")')
        out = render(text)
        self.assertIn("export type ColumnName = 'amount' | { custom: string };", out)
        self.assertIn("  value: ColumnName[];\n", out)


class Refused(unittest.TestCase):
    def test_a_form_it_cannot_read_stops_the_generator(self):
        cases = [
            ("an unknown flag", record("    std::string value;", 'field<&R::value>("value", sorted)')),
            ("an unknown codec", record("    std::string value;", 'field<&R::value, SecretCodec>("value")')),
            ("a member not declared", record("    std::string value;", 'field<&R::other>("other")')),
            ("a type that is no record", record("    Unknown value;", 'field<&R::value>("value")')),
            (
                "a map keyed by a record",
                record("    std::map<Inner, std::string> value;", 'field<&R::value>("value")'),
            ),
            (
                "wire names that do not match the enumerators",
                "enum class Odd : std::uint8_t { a, b };\n"
                'constexpr auto json_wire_names(Odd) { return std::array<std::string_view, 1>{"a"}; }\n'
                + record("    Odd value;", 'field<&R::value>("value")'),
            ),
        ]
        for name, text in cases:
            with self.subTest(name):
                with self.assertRaises(gen.DeclarationError):
                    render(text)


class DriftCheck(unittest.TestCase):
    def run_script(self, *arguments):
        return subprocess.run(
            [sys.executable, os.path.join(ROOT, "tools", "gen_page_records.py"), *arguments],
            capture_output=True,
            text=True,
        )

    def test_a_written_file_passes_and_a_changed_one_fails(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "records.ts")
            self.assertEqual(self.run_script("--ts", path).returncode, 0)
            self.assertEqual(self.run_script("--check-ts", path).returncode, 0)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            for stale in (text.replace("  rowCount: number;\n", "", 1), text + "\n", text.replace("'", '"', 2)):
                with open(path, "w", encoding="utf-8") as f:
                    f.write(stale)
                result = self.run_script("--check-ts", path)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("write it again", result.stderr)


if __name__ == "__main__":
    unittest.main()
