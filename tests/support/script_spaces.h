#pragma once
// Every character that JavaScript's \s takes for white space, in UTF-8, with a readable name: the
// page's working paper treats each as space before a formula's first character.

#include <array>
#include <string_view>

namespace quarrow::testing {

struct ScriptSpace {
    std::string_view name;
    std::string_view utf8;
};

inline constexpr std::array<ScriptSpace, 25> SCRIPT_SPACES = {{
    {"Tab", "\t"},
    {"LineFeed", "\n"},
    {"VerticalTab", "\v"},
    {"FormFeed", "\f"},
    {"CarriageReturn", "\r"},
    {"Space", " "},
    {"NoBreakSpace", "\u00A0"},
    {"OghamSpaceMark", "\u1680"},
    {"EnQuad", "\u2000"},
    {"EmQuad", "\u2001"},
    {"EnSpace", "\u2002"},
    {"EmSpace", "\u2003"},
    {"ThreePerEmSpace", "\u2004"},
    {"FourPerEmSpace", "\u2005"},
    {"SixPerEmSpace", "\u2006"},
    {"FigureSpace", "\u2007"},
    {"PunctuationSpace", "\u2008"},
    {"ThinSpace", "\u2009"},
    {"HairSpace", "\u200A"},
    {"LineSeparator", "\u2028"},
    {"ParagraphSeparator", "\u2029"},
    {"NarrowNoBreakSpace", "\u202F"},
    {"MediumMathematicalSpace", "\u205F"},
    {"IdeographicSpace", "\u3000"},
    {"ByteOrderMark", "\uFEFF"},
}};

}  // namespace quarrow::testing
