#!/usr/bin/env python3
"""Writes src/platform/unicode_tables.cpp from Debian's unicode-data files.

The tables are generated once and committed, so the program never depends on the machine's copy
of the data at run time. Run it again only to move to another Unicode version on purpose:

    python3 tools/gen_unicode_tables.py [--data /usr/share/unicode] [--out src/platform/unicode_tables.cpp]
"""

import argparse
import hashlib
import os
import re
import sys

MAX_CODE = 0x10FFFF
INPUTS = ("UnicodeData.txt", "SpecialCasing.txt", "PropList.txt", "DerivedCoreProperties.txt")


def data_lines(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                yield line


def file_version(path, stem):
    with open(path, encoding="utf-8") as f:
        first = f.readline()
    m = re.match(r"#\s*%s-(\d+\.\d+\.\d+)\.txt" % re.escape(stem), first)
    if not m:
        sys.exit("cannot find the Unicode version in the first line of %s" % path)
    return m.group(1)


def property_ranges(path, wanted):
    """Code point sets of the named binary properties of a PropList-style file."""
    sets = {name: set() for name in wanted}
    for line in data_lines(path):
        codes, name = (part.strip() for part in line.split(";")[:2])
        if name not in sets:
            continue
        if ".." in codes:
            lo, hi = (int(x, 16) for x in codes.split(".."))
        else:
            lo = hi = int(codes, 16)
        sets[name].update(range(lo, hi + 1))
    for name, s in sets.items():
        if not s:
            sys.exit("property %s not found in %s" % (name, path))
    return sets


def unicode_data(path):
    """General categories and simple lower-case mappings."""
    categories = {}
    lower = {}
    range_start = None
    for line in data_lines(path):
        fields = line.split(";")
        code = int(fields[0], 16)
        name, category = fields[1], fields[2]
        if name.endswith(", First>"):
            range_start = code
            continue
        if name.endswith(", Last>"):
            for c in range(range_start, code + 1):
                categories[c] = category
            range_start = None
            continue
        categories[code] = category
        if fields[13]:
            lower[code] = int(fields[13], 16)
    return categories, lower


def special_lower(path):
    """Unconditional full lower-case mappings, and the code points that have conditional ones."""
    unconditional = {}
    conditional = {}
    for line in data_lines(path):
        parts = [p.strip() for p in line.split(";")]
        code = int(parts[0], 16)
        mapping = [int(x, 16) for x in parts[1].split()]
        conditions = parts[4] if len(parts) > 4 else ""
        if conditions:
            conditional.setdefault(code, []).append((conditions, mapping))
        else:
            unconditional[code] = mapping
    return unconditional, conditional


def to_ranges(codes):
    ranges = []
    for c in sorted(codes):
        if ranges and ranges[-1][1] + 1 == c:
            ranges[-1][1] = c
        else:
            ranges.append([c, c])
    return ranges


def lower_runs(single):
    """Packs code point -> code point mappings into runs of equal delta with stride 1 or 2."""
    runs = []  # [first, last, delta, stride]
    for c in sorted(single):
        delta = single[c] - c
        if runs:
            run = runs[-1]
            first, last, rdelta, stride = run
            if rdelta == delta:
                if first == last and c in (last + 1, last + 2):
                    run[1], run[3] = c, c - last
                    continue
                if c == last + stride:
                    run[1] = c
                    continue
        runs.append([c, c, delta, 1])
    # Check the packing against the mapping it stands for.
    expanded = {}
    for first, last, delta, stride in runs:
        for c in range(first, last + 1, stride):
            expanded[c] = c + delta
    if expanded != single:
        sys.exit("internal error: lower-case runs do not reproduce the mapping")
    for a, b in zip(runs, runs[1:]):
        if a[1] >= b[0]:
            sys.exit("internal error: lower-case runs overlap")
    return runs


def emit_ranges(out, name, ranges):
    out.append("constexpr CodeRange %s_DATA[] = {" % name)
    for lo, hi in ranges:
        out.append("    {0x%04X, 0x%04X}," % (lo, hi))
    out.append("};")
    out.append("")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--data", default="/usr/share/unicode")
    parser.add_argument("--out", default=os.path.join(here, "..", "src", "platform", "unicode_tables.cpp"))
    args = parser.parse_args()

    paths = {name: os.path.join(args.data, name) for name in INPUTS}
    for p in paths.values():
        if not os.path.exists(p):
            sys.exit("missing %s (install Debian's unicode-data package)" % p)

    version = file_version(paths["DerivedCoreProperties.txt"], "DerivedCoreProperties")
    for name in ("PropList", "SpecialCasing"):
        v = file_version(paths[name + ".txt"], name)
        if v != version:
            sys.exit("%s.txt is version %s, DerivedCoreProperties.txt %s" % (name, v, version))

    props = property_ranges(paths["PropList.txt"], ["White_Space"])
    derived = property_ranges(paths["DerivedCoreProperties.txt"], ["Alphabetic", "Cased", "Case_Ignorable"])
    categories, simple_lower = unicode_data(paths["UnicodeData.txt"])
    unconditional, conditional = special_lower(paths["SpecialCasing.txt"])

    numeric = {c for c, cat in categories.items() if cat in ("Nd", "Nl", "No")}

    # The only context the program honours is Final_Sigma, handled in code for U+03A3; the
    # language-tagged mappings (Lithuanian, Turkish, Azeri) are deliberately left out.
    final_sigma = [c for c, entries in conditional.items() if any(cond == "Final_Sigma" for cond, _ in entries)]
    if final_sigma != [0x03A3] or conditional[0x03A3] != [("Final_Sigma", [0x03C2])]:
        sys.exit("unexpected Final_Sigma mappings in SpecialCasing.txt: %r" % final_sigma)

    full_lower = {c: [m] for c, m in simple_lower.items()}
    for c, mapping in unconditional.items():
        if mapping == [c]:
            full_lower.pop(c, None)
        else:
            full_lower[c] = mapping
    single = {c: m[0] for c, m in full_lower.items() if len(m) == 1 and m[0] != c}
    expansions = {c: m for c, m in full_lower.items() if len(m) > 1}
    if any(len(m) > 3 for m in expansions.values()):
        sys.exit("a lower-case mapping longer than 3 scalars")
    runs = lower_runs(single)

    digests = []
    for name in INPUTS:
        with open(paths[name], "rb") as f:
            digests.append((name, hashlib.sha256(f.read()).hexdigest()))

    out = [
        "// Generated by tools/gen_unicode_tables.py; do not edit by hand.",
        "// Source: Debian's unicode-data package, Unicode %s, from %s:" % (version, args.data),
    ]
    for name, digest in digests:
        out.append("//   %-26s sha256 %s" % (name, digest))
    out += [
        "// White_Space from PropList; Alphabetic, Cased and Case_Ignorable from DerivedCoreProperties;",
        "// numeric = General_Category Nd, Nl or No from UnicodeData; lower-case = UnicodeData's simple",
        "// mappings overridden by SpecialCasing's unconditional ones.",
        "",
        '#include "platform/unicode_tables.h"',
        "",
        "namespace quarrow::platform::unicode_tables {",
        "",
        "namespace {",
        "",
    ]
    emit_ranges(out, "WHITE_SPACE", to_ranges(props["White_Space"]))
    emit_ranges(out, "ALPHABETIC", to_ranges(derived["Alphabetic"]))
    emit_ranges(out, "NUMERIC", to_ranges(numeric))
    emit_ranges(out, "CASED", to_ranges(derived["Cased"]))
    emit_ranges(out, "CASE_IGNORABLE", to_ranges(derived["Case_Ignorable"]))
    out.append("constexpr LowerRun LOWER_RUNS_DATA[] = {")
    for first, last, delta, stride in runs:
        out.append("    {0x%04X, 0x%04X, %d, %d}," % (first, last, delta, stride))
    out.append("};")
    out.append("")
    out.append("constexpr LowerExpansion LOWER_EXPANSIONS_DATA[] = {")
    for c in sorted(expansions):
        m = expansions[c] + [0] * (3 - len(expansions[c]))
        out.append("    {0x%04X, %d, {0x%04X, 0x%04X, 0x%04X}}," % (c, len(expansions[c]), m[0], m[1], m[2]))
    out.append("};")
    out += [
        "",
        "}  // namespace",
        "",
        'constinit const char* const UNICODE_VERSION = "%s";' % version,
        "",
    ]
    for name, kind in (("WHITE_SPACE", "CodeRange"), ("ALPHABETIC", "CodeRange"), ("NUMERIC", "CodeRange"),
                       ("CASED", "CodeRange"), ("CASE_IGNORABLE", "CodeRange"), ("LOWER_RUNS", "LowerRun"),
                       ("LOWER_EXPANSIONS", "LowerExpansion")):
        out.append("constinit const std::span<const %s> %s{%s_DATA};" % (kind, name, name))
    out += ["", "}  // namespace quarrow::platform::unicode_tables", ""]

    with open(args.out, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out))
    print("wrote %s: %d lower-case runs, %d expansions" % (os.path.normpath(args.out), len(runs), len(expansions)))


if __name__ == "__main__":
    main()
