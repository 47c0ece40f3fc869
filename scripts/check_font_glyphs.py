#!/usr/bin/python3
"""Fails when a character of the page's own texts is missing from one of its stored fonts.

Reads the character map of every .woff2 file in the built page's font folder and every character
of the page's sources (tests left out: their inputs are not the page's texts). Characters the
faces lack would fall back glyph by glyph to another face, which the page's texts must not need.

usage: check_font_glyphs.py <built fonts folder> <page source folder>
"""
import pathlib
import sys
import unicodedata

from fontTools.ttLib import TTFont  # Debian: python3-fonttools (woff2 needs python3-brotli)

SOURCE_SUFFIXES = {".ts", ".tsx", ".css", ".html"}


def page_characters(source_root: pathlib.Path) -> dict[str, list[str]]:
    """Every printable character of the sources, with the files it occurs in."""
    seen: dict[str, list[str]] = {}
    for path in sorted(source_root.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or ".test." in path.name:
            continue
        for char in set(path.read_text(encoding="utf-8")):
            if unicodedata.category(char).startswith("C") or char in "\n\r\t":
                continue
            seen.setdefault(char, []).append(str(path.relative_to(source_root)))
    return seen


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    fonts_root, source_root = (pathlib.Path(arg) for arg in sys.argv[1:])
    fonts = sorted(fonts_root.glob("*.woff2"))
    if not fonts:
        print(f"no .woff2 file in {fonts_root}; build the page first", file=sys.stderr)
        return 1
    characters = page_characters(source_root)
    missing = 0
    for font_path in fonts:
        cmap = TTFont(font_path).getBestCmap()
        for char, files in sorted(characters.items()):
            if ord(char) not in cmap:
                missing += 1
                name = unicodedata.name(char, "unnamed")
                print(f"{font_path.name} lacks U+{ord(char):04X} {name} (in {', '.join(sorted(files))})")
    if missing:
        return 1
    print(f"{len(fonts)} fonts hold all {len(characters)} characters of the page's texts")
    return 0


if __name__ == "__main__":
    sys.exit(main())
