#include "platform/workbook/biff8_formula.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "platform/float_text.h"
#include "platform/workbook/utf16.h"

namespace quarrow::platform {

namespace {

// The built-in functions: index, name, and the argument count when the function takes a fixed
// number of arguments (-1 for functions that are always called with an explicit count).
struct BuiltinFunction {
    std::uint16_t index;
    const char* name;
    std::int8_t fixed;
};

constexpr BuiltinFunction kFunctions[] = {
    {0, "COUNT", -1},
    {1, "IF", -1},
    {2, "ISNA", 1},
    {3, "ISERROR", 1},
    {4, "SUM", -1},
    {5, "AVERAGE", -1},
    {6, "MIN", -1},
    {7, "MAX", -1},
    {8, "ROW", -1},
    {9, "COLUMN", -1},
    {10, "NA", 0},
    {11, "NPV", -1},
    {12, "STDEV", -1},
    {13, "DOLLAR", -1},
    {14, "FIXED", -1},
    {15, "SIN", 1},
    {16, "COS", 1},
    {17, "TAN", 1},
    {18, "ATAN", 1},
    {19, "PI", 0},
    {20, "SQRT", 1},
    {21, "EXP", 1},
    {22, "LN", 1},
    {23, "LOG10", 1},
    {24, "ABS", 1},
    {25, "INT", 1},
    {26, "SIGN", 1},
    {27, "ROUND", 2},
    {28, "LOOKUP", -1},
    {29, "INDEX", -1},
    {30, "REPT", 2},
    {31, "MID", 3},
    {32, "LEN", 1},
    {33, "VALUE", 1},
    {34, "TRUE", 0},
    {35, "FALSE", 0},
    {36, "AND", -1},
    {37, "OR", -1},
    {38, "NOT", 1},
    {39, "MOD", 2},
    {40, "DCOUNT", 3},
    {41, "DSUM", 3},
    {42, "DAVERAGE", 3},
    {43, "DMIN", 3},
    {44, "DMAX", 3},
    {45, "DSTDEV", 3},
    {46, "VAR", -1},
    {47, "DVAR", 3},
    {48, "TEXT", 2},
    {49, "LINEST", -1},
    {50, "TREND", -1},
    {51, "LOGEST", -1},
    {52, "GROWTH", -1},
    {56, "PV", -1},
    {57, "FV", -1},
    {58, "NPER", -1},
    {59, "PMT", -1},
    {60, "RATE", -1},
    {61, "MIRR", 3},
    {62, "IRR", -1},
    {63, "RAND", 0},
    {64, "MATCH", -1},
    {65, "DATE", 3},
    {66, "TIME", 3},
    {67, "DAY", 1},
    {68, "MONTH", 1},
    {69, "YEAR", 1},
    {70, "WEEKDAY", -1},
    {71, "HOUR", 1},
    {72, "MINUTE", 1},
    {73, "SECOND", 1},
    {74, "NOW", 0},
    {75, "AREAS", 1},
    {76, "ROWS", 1},
    {77, "COLUMNS", 1},
    {78, "OFFSET", -1},
    {82, "SEARCH", -1},
    {83, "TRANSPOSE", 1},
    {86, "TYPE", 1},
    {97, "ATAN2", 2},
    {98, "ASIN", 1},
    {99, "ACOS", 1},
    {100, "CHOOSE", -1},
    {101, "HLOOKUP", -1},
    {102, "VLOOKUP", -1},
    {105, "ISREF", 1},
    {109, "LOG", -1},
    {111, "CHAR", 1},
    {112, "LOWER", 1},
    {113, "UPPER", 1},
    {114, "PROPER", 1},
    {115, "LEFT", -1},
    {116, "RIGHT", -1},
    {117, "EXACT", 2},
    {118, "TRIM", 1},
    {119, "REPLACE", 4},
    {120, "SUBSTITUTE", -1},
    {121, "CODE", 1},
    {124, "FIND", -1},
    {125, "CELL", -1},
    {126, "ISERR", 1},
    {127, "ISTEXT", 1},
    {128, "ISNUMBER", 1},
    {129, "ISBLANK", 1},
    {130, "T", 1},
    {131, "N", 1},
    {140, "DATEVALUE", 1},
    {141, "TIMEVALUE", 1},
    {142, "SLN", 3},
    {143, "SYD", 4},
    {144, "DDB", -1},
    {148, "INDIRECT", -1},
    {162, "CLEAN", 1},
    {163, "MDETERM", 1},
    {164, "MINVERSE", 1},
    {165, "MMULT", 2},
    {167, "IPMT", -1},
    {168, "PPMT", -1},
    {169, "COUNTA", -1},
    {183, "PRODUCT", -1},
    {184, "FACT", 1},
    {189, "DPRODUCT", 3},
    {190, "ISNONTEXT", 1},
    {193, "STDEVP", -1},
    {194, "VARP", -1},
    {195, "DSTDEVP", 3},
    {196, "DVARP", 3},
    {197, "TRUNC", -1},
    {198, "ISLOGICAL", 1},
    {199, "DCOUNTA", 3},
    {204, "USDOLLAR", -1},
    {205, "FINDB", -1},
    {206, "SEARCHB", -1},
    {207, "REPLACEB", 4},
    {208, "LEFTB", -1},
    {209, "RIGHTB", -1},
    {210, "MIDB", 3},
    {211, "LENB", 1},
    {212, "ROUNDUP", 2},
    {213, "ROUNDDOWN", 2},
    {214, "ASC", 1},
    {215, "DBCS", 1},
    {216, "RANK", -1},
    {219, "ADDRESS", -1},
    {220, "DAYS360", -1},
    {221, "TODAY", 0},
    {222, "VDB", -1},
    {227, "MEDIAN", -1},
    {228, "SUMPRODUCT", -1},
    {229, "SINH", 1},
    {230, "COSH", 1},
    {231, "TANH", 1},
    {232, "ASINH", 1},
    {233, "ACOSH", 1},
    {234, "ATANH", 1},
    {235, "DGET", 3},
    {244, "INFO", 1},
    {247, "DB", -1},
    {252, "FREQUENCY", 2},
    {261, "ERROR.TYPE", 1},
    {269, "AVEDEV", -1},
    {270, "BETADIST", -1},
    {271, "GAMMALN", 1},
    {272, "BETAINV", -1},
    {273, "BINOMDIST", 4},
    {274, "CHIDIST", 2},
    {275, "CHIINV", 2},
    {276, "COMBIN", 2},
    {277, "CONFIDENCE", 3},
    {278, "CRITBINOM", 3},
    {279, "EVEN", 1},
    {280, "EXPONDIST", 3},
    {281, "FDIST", 3},
    {282, "FINV", 3},
    {283, "FISHER", 1},
    {284, "FISHERINV", 1},
    {285, "FLOOR", 2},
    {286, "GAMMADIST", 4},
    {287, "GAMMAINV", 3},
    {288, "CEILING", 2},
    {289, "HYPGEOMDIST", 4},
    {290, "LOGNORMDIST", 3},
    {291, "LOGINV", 3},
    {292, "NEGBINOMDIST", 3},
    {293, "NORMDIST", 4},
    {294, "NORMSDIST", 1},
    {295, "NORMINV", 3},
    {296, "NORMSINV", 1},
    {297, "STANDARDIZE", 3},
    {298, "ODD", 1},
    {299, "PERMUT", 2},
    {300, "POISSON", 3},
    {301, "TDIST", 3},
    {302, "WEIBULL", 4},
    {303, "SUMXMY2", 2},
    {304, "SUMX2MY2", 2},
    {305, "SUMX2PY2", 2},
    {306, "CHITEST", 2},
    {307, "CORREL", 2},
    {308, "COVAR", 2},
    {309, "FORECAST", 3},
    {310, "FTEST", 2},
    {311, "INTERCEPT", 2},
    {312, "PEARSON", 2},
    {313, "RSQ", 2},
    {314, "STEYX", 2},
    {315, "SLOPE", 2},
    {316, "TTEST", 4},
    {317, "PROB", -1},
    {318, "DEVSQ", -1},
    {319, "GEOMEAN", -1},
    {320, "HARMEAN", -1},
    {321, "SUMSQ", -1},
    {322, "KURT", -1},
    {323, "SKEW", -1},
    {324, "ZTEST", -1},
    {325, "LARGE", 2},
    {326, "SMALL", 2},
    {327, "QUARTILE", 2},
    {328, "PERCENTILE", 2},
    {329, "PERCENTRANK", -1},
    {330, "MODE", -1},
    {331, "TRIMMEAN", 2},
    {332, "TINV", 2},
    {336, "CONCATENATE", -1},
    {337, "POWER", 2},
    {342, "RADIANS", 1},
    {343, "DEGREES", 1},
    {344, "SUBTOTAL", -1},
    {345, "SUMIF", -1},
    {346, "COUNTIF", 2},
    {347, "COUNTBLANK", 1},
    {350, "ISPMT", 4},
    {351, "DATEDIF", 3},
    {352, "DATESTRING", 1},
    {353, "NUMBERSTRING", 2},
    {354, "ROMAN", -1},
    {358, "GETPIVOTDATA", -1},
    {359, "HYPERLINK", -1},
    {360, "PHONETIC", 1},
    {361, "AVERAGEA", -1},
    {362, "MAXA", -1},
    {363, "MINA", -1},
    {364, "STDEVPA", -1},
    {365, "VARPA", -1},
    {366, "STDEVA", -1},
    {367, "VARA", -1},
    {368, "BAHTTEXT", 1},
};

const BuiltinFunction* find_function(std::uint16_t index) {
    const auto it = std::lower_bound(std::begin(kFunctions), std::end(kFunctions), index,
                                     [](const BuiltinFunction& f, std::uint16_t i) { return f.index < i; });
    if (it == std::end(kFunctions) || it->index != index) return nullptr;
    return it;
}

// Functions newer than the legacy format that a legacy file calls by a prefixed name but the
// native format, which knows them, names plainly.
constexpr std::string_view kPlainFutureFunctions[] = {"AVERAGEIF", "AVERAGEIFS", "COUNTIFS", "IFERROR", "SUMIFS"};

// The native format writes these names without the prefix that marks a function the legacy
// format did not know: the built-in ones and those that came with the first native version.
bool is_plain_function_name(std::string_view name) {
    for (std::string_view known : kPlainFutureFunctions) {
        if (name == known) return true;
    }
    for (const BuiltinFunction& f : kFunctions) {
        if (name == f.name) return true;
    }
    return false;
}

std::string column_letters(std::uint32_t column) {
    std::string out;
    ++column;
    while (column > 0) {
        const std::uint32_t d = (column - 1) % 26;
        out.insert(out.begin(), static_cast<char>('A' + d));
        column = (column - 1) / 26;
    }
    return out;
}

bool is_ascii_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// "A1" .. "XFD1048576": a name that reads as a cell reference.
bool looks_like_a1(std::string_view s) {
    std::size_t i = 0;
    std::uint32_t column = 0;
    while (i < s.size() && is_ascii_letter(static_cast<unsigned char>(s[i]))) {
        const char c = static_cast<char>(s[i] & ~0x20);
        column = column * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
        if (++i > 3) return false;
    }
    if (i == 0 || i == s.size() || column > 16384) return false;
    std::uint64_t row = 0;
    for (; i < s.size(); ++i) {
        if (!is_digit(static_cast<unsigned char>(s[i]))) return false;
        row = row * 10 + static_cast<std::uint64_t>(s[i] - '0');
        if (row > 1048576) return false;
    }
    return row >= 1;
}

// "R", "C", "RC", "R1C1", "R2", "C3": a name that reads as a reference in the other notation.
bool looks_like_r1c1(std::string_view s) {
    std::size_t i = 0;
    auto digits = [&] {
        while (i < s.size() && is_digit(static_cast<unsigned char>(s[i]))) ++i;
    };
    bool any = false;
    if (i < s.size() && (s[i] == 'R' || s[i] == 'r')) {
        ++i;
        digits();
        any = true;
    }
    if (i < s.size() && (s[i] == 'C' || s[i] == 'c')) {
        ++i;
        digits();
        any = true;
    }
    return any && i == s.size();
}

class Decompiler {
public:
    Decompiler(std::span<const unsigned char> tokens, std::span<const unsigned char> extra,
               const FormulaContext& context, std::uint32_t row, std::uint32_t column, FormulaMode mode)
        : tokens_(tokens), extra_(extra), context_(context), row_(row), column_(column), mode_(mode) {}

    std::expected<std::string, ReadError> run();

private:
    using Result = std::expected<void, ReadError>;

    static std::unexpected<ReadError> fail(std::string text) {
        return read_failure(ReadError::Kind::unreadable_formula, std::move(text));
    }
    static std::unexpected<ReadError> ends_early() { return fail("the formula's tokens end early"); }
    static std::unexpected<ReadError> not_read(std::uint8_t id) {
        return fail("the formula holds token " + std::to_string(id) + ", which is not read");
    }
    static std::unexpected<ReadError> function_not_read(std::uint16_t index) {
        return fail("the formula calls function " + std::to_string(index) + ", which is not read");
    }
    bool relative_form() const { return mode_ == FormulaMode::shared; }
    bool has(std::size_t n) const { return tokens_.size() - pos_ >= n; }
    std::uint8_t u8() { return tokens_[pos_++]; }
    std::uint16_t u16() {
        const std::uint16_t v = static_cast<std::uint16_t>(tokens_[pos_] | (tokens_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    bool extra_has(std::size_t n) const { return extra_.size() - extra_pos_ >= n; }
    std::uint16_t extra_u16() {
        const std::uint16_t v = static_cast<std::uint16_t>(extra_[extra_pos_] | (extra_[extra_pos_ + 1] << 8));
        extra_pos_ += 2;
        return v;
    }
    double read_double(std::span<const unsigned char> b, std::size_t at) const {
        std::uint64_t bits = 0;
        for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[at + static_cast<std::size_t>(i)];
        return std::bit_cast<double>(bits);
    }

    std::string take_pending() { return std::exchange(pending_, {}); }
    Result push_operand(std::string text) {
        stack_.push_back(take_pending() + text);
        return {};
    }
    Result push_text(std::expected<std::string, ReadError> text) {
        if (!text) return std::unexpected(std::move(text.error()));
        return push_operand(std::move(*text));
    }
    Result skip(std::size_t n) {
        if (!has(n)) return ends_early();
        pos_ += n;
        return {};
    }

    // One token, by the range its id lies in.
    Result token(std::uint8_t id);
    Result operator_or_constant(std::uint8_t id);
    Result operand(std::uint8_t id);
    Result fixed_function();
    Result variable_function();
    Result cached_area();
    Result external_name();
    Result sheet_cell(bool deleted);
    Result sheet_area(bool deleted);

    Result binary(std::string_view op);
    Result function_call(std::string name, std::size_t count);
    Result attribute();
    Result array_constant();
    std::expected<std::string, ReadError> sheet_prefix(std::uint16_t ixti);
    std::expected<std::string, ReadError> cell_text(std::uint16_t row_field, std::uint16_t col_field,
                                                    bool relative_form);
    std::expected<std::string, ReadError> area_text(std::uint16_t row1, std::uint16_t row2, std::uint16_t col1,
                                                    std::uint16_t col2, bool relative_form);
    std::expected<std::string, ReadError> name_text(std::uint16_t iname);
    std::expected<std::string, ReadError> string_constant(std::span<const unsigned char> b, std::size_t& at,
                                                          std::size_t cch);

    std::span<const unsigned char> tokens_;
    std::span<const unsigned char> extra_;
    const FormulaContext& context_;
    std::uint32_t row_, column_;
    FormulaMode mode_;
    std::size_t pos_ = 0, extra_pos_ = 0;
    std::vector<std::string> stack_;
    std::string pending_;        // spaces before the next token
    std::string pending_open_;   // spaces before the next '('
    std::string pending_close_;  // spaces before the next ')'
};

std::expected<std::string, ReadError> Decompiler::string_constant(std::span<const unsigned char> b, std::size_t& at,
                                                                  std::size_t cch) {
    if (b.size() - at < 1) return fail("a text constant is cut short");
    const bool wide = (b[at++] & 0x01) != 0;
    const std::size_t width = wide ? 2 : 1;
    if ((b.size() - at) / width < cch) return fail("a text constant is cut short");
    std::string text;
    Utf16Decoder decoder;
    for (std::size_t i = 0; i < cch; ++i) {
        decoder.unit(wide ? static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8)) : b[at], text);
        at += width;
    }
    decoder.finish(text);
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

Decompiler::Result Decompiler::binary(std::string_view op) {
    if (stack_.size() < 2) return fail("an operator lacks its operands");
    std::string right = std::move(stack_.back());
    stack_.pop_back();
    std::string& left = stack_.back();
    left += take_pending();
    left += op;
    left += right;
    return {};
}

Decompiler::Result Decompiler::function_call(std::string name, std::size_t count) {
    if (stack_.size() < count) return fail("the function " + name + " lacks its arguments");
    if (!pending_open_.empty()) return fail("spaces stand before a function's parenthesis");
    std::string text = take_pending() + name + "(";
    for (std::size_t i = stack_.size() - count; i < stack_.size(); ++i) {
        if (i != stack_.size() - count) text += ',';
        text += stack_[i];
    }
    text += std::exchange(pending_close_, {});
    text += ')';
    stack_.resize(stack_.size() - count);
    stack_.push_back(std::move(text));
    return {};
}

std::expected<std::string, ReadError> Decompiler::sheet_prefix(std::uint16_t ixti) {
    if (ixti >= context_.extern_sheets.size())
        return fail("a reference names sheet entry " + std::to_string(ixti) + ", which the workbook lacks");
    const ExternSheetRef& ref = context_.extern_sheets[ixti];
    if (ref.supbook >= context_.books.size() || context_.books[ref.supbook].kind != SupportingBook::Kind::self)
        return fail("a reference points into another workbook");
    const auto& names = context_.sheet_names;
    if (ref.first_sheet >= names.size() || ref.last_sheet >= names.size() || ref.last_sheet < ref.first_sheet)
        return fail("a reference names a sheet that the workbook lacks");
    if (ref.first_sheet == ref.last_sheet) return formula_sheet_name(names[ref.first_sheet]) + "!";
    const std::string& first = names[ref.first_sheet];
    const std::string& last = names[ref.last_sheet];
    const bool quoted = formula_sheet_name(first).front() == '\'' || formula_sheet_name(last).front() == '\'';
    if (!quoted) return first + ":" + last + "!";
    std::string out = "'";
    for (const std::string* part : {&first, &last}) {
        if (part == &last) out += ':';
        for (char c : *part) {
            if (c == '\'') out += '\'';
            out += c;
        }
    }
    return out + "'!";
}

std::expected<std::string, ReadError> Decompiler::cell_text(std::uint16_t row_field, std::uint16_t col_field,
                                                            bool relative_form) {
    const bool row_relative = (col_field & 0x8000) != 0;
    const bool col_relative = (col_field & 0x4000) != 0;
    std::uint32_t row = row_field;
    std::uint32_t column = col_field & 0x3FFF;
    if (relative_form) {
        // Offsets from the cell, wrapping round the sheet as the format defines.
        if (row_relative) row = (row_ + static_cast<std::int16_t>(row_field)) & 0xFFFFu;
        if (col_relative) column = (column_ + static_cast<std::int8_t>(col_field & 0xFF)) & 0xFFu;
    }
    if (column > 0xFF) return fail("a reference names a column beyond the legacy sheet's 256 columns");
    return std::string(col_relative ? "" : "$") + column_letters(column) + (row_relative ? "" : "$") +
           std::to_string(row + 1);
}

std::expected<std::string, ReadError> Decompiler::area_text(std::uint16_t row1, std::uint16_t row2, std::uint16_t col1,
                                                            std::uint16_t col2, bool relative_form) {
    auto first = cell_text(row1, col1, relative_form);
    if (!first) return first;
    auto last = cell_text(row2, col2, relative_form);
    if (!last) return last;
    // Resolve again to learn the positions the texts stand for.
    auto position = [&](std::uint16_t row_field, std::uint16_t col_field, std::uint32_t& r, std::uint32_t& c) {
        r = row_field;
        c = col_field & 0x3FFF;
        if (relative_form) {
            if (col_field & 0x8000) r = (row_ + static_cast<std::int16_t>(row_field)) & 0xFFFFu;
            if (col_field & 0x4000) c = (column_ + static_cast<std::int8_t>(col_field & 0xFF)) & 0xFFu;
        }
    };
    std::uint32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    position(row1, col1, r1, c1);
    position(row2, col2, r2, c2);
    const bool whole_columns = r1 == 0 && r2 == 0xFFFF;
    const bool whole_rows = c1 == 0 && c2 == 0xFF;
    if (whole_columns && whole_rows) return fail("a reference spans the whole sheet");
    auto column_part = [](std::uint16_t col_field, std::uint32_t c) {
        return std::string((col_field & 0x4000) ? "" : "$") + column_letters(c);
    };
    auto row_part = [](std::uint16_t col_field, std::uint32_t r) {
        return std::string((col_field & 0x8000) ? "" : "$") + std::to_string(r + 1);
    };
    // The legacy sheet ends at row 65536 and column IV: a range that spans it is a whole column or row.
    if (whole_columns) return column_part(col1, c1) + ":" + column_part(col2, c2);
    if (whole_rows) return row_part(col1, r1) + ":" + row_part(col2, r2);
    return *first + ":" + *last;
}

std::expected<std::string, ReadError> Decompiler::name_text(std::uint16_t iname) {
    if (iname == 0 || iname > context_.names.size())
        return fail("a formula names defined name " + std::to_string(iname) + ", which the workbook lacks");
    const DefinedName& name = context_.names[iname - 1];
    if (name.builtin) return fail("a formula names a built-in name");
    return name.text;
}

Decompiler::Result Decompiler::array_constant() {
    if (!extra_has(3)) return fail("an array constant's values are missing");
    const std::size_t columns = static_cast<std::size_t>(extra_[extra_pos_]) + 1;
    ++extra_pos_;
    const std::size_t rows = static_cast<std::size_t>(extra_u16()) + 1;
    std::string text = "{";
    for (std::size_t r = 0; r < rows; ++r) {
        if (r > 0) text += ';';
        for (std::size_t c = 0; c < columns; ++c) {
            if (c > 0) text += ',';
            if (!extra_has(1)) return fail("an array constant's values are cut short");
            const std::uint8_t type = extra_[extra_pos_++];
            switch (type) {
                case 0x01: {
                    if (!extra_has(8)) return fail("an array constant's values are cut short");
                    auto number = formula_number_text(read_double(extra_, extra_pos_));
                    if (!number) return std::unexpected(number.error());
                    text += *number;
                    extra_pos_ += 8;
                    break;
                }
                case 0x02: {
                    if (!extra_has(2)) return fail("an array constant's values are cut short");
                    const std::size_t cch = extra_u16();
                    auto s = string_constant(extra_, extra_pos_, cch);
                    if (!s) return std::unexpected(s.error());
                    text += *s;
                    break;
                }
                case 0x04:
                case 0x10: {
                    if (!extra_has(8)) return fail("an array constant's values are cut short");
                    const std::uint8_t v = extra_[extra_pos_];
                    extra_pos_ += 8;
                    if (type == 0x04) {
                        text += v != 0 ? "TRUE" : "FALSE";
                    } else {
                        const auto e = biff_error_text(v);
                        if (e.empty()) return fail("an array constant holds an unknown error code");
                        text += e;
                    }
                    break;
                }
                default:
                    return fail("an array constant holds a value of unknown type");
            }
        }
    }
    text += '}';
    return push_operand(std::move(text));
}

Decompiler::Result Decompiler::attribute() {
    if (!has(3)) return ends_early();
    const std::uint8_t type = u8();
    const std::uint16_t data = u16();
    switch (type) {
        case 0x01:  // volatile
        case 0x02:  // the jump of IF
        case 0x08:  // a jump
            return {};
        case 0x04:  // CHOOSE's jump table
            if (!has((static_cast<std::size_t>(data) + 1) * 2)) return ends_early();
            pos_ += (static_cast<std::size_t>(data) + 1) * 2;
            return {};
        case 0x10:  // SUM of one argument
            return function_call("SUM", 1);
        case 0x40:
        case 0x41: {  // spaces, possibly with the volatile mark
            const std::uint8_t kind = data & 0xFF;
            const std::size_t count = data >> 8;
            switch (kind) {
                case 0x00:
                    pending_.append(count, ' ');
                    return {};
                case 0x02:
                    pending_open_.append(count, ' ');
                    return {};
                case 0x04:
                    pending_close_.append(count, ' ');
                    return {};
                case 0x06:
                    return {};  // before the formula itself: trimmed away in any case
                default:
                    return fail("the formula holds line breaks");
            }
        }
        default:
            return fail("the formula holds an attribute token of unknown type " + std::to_string(type));
    }
}

std::expected<std::string, ReadError> Decompiler::run() {
    while (pos_ < tokens_.size()) {
        auto r = token(u8());
        if (!r) return std::unexpected(r.error());
    }
    if (stack_.size() != 1) return fail("the formula's tokens do not make one expression");
    if (!pending_open_.empty() || !pending_close_.empty()) return fail("the formula's spaces stand nowhere");
    return stack_.back() + pending_;
}

Decompiler::Result Decompiler::token(std::uint8_t id) {
    static constexpr std::string_view kBinary[] = {
        "+", "-", "*", "/", "^", "&", "<", "<=", "=", ">=", ">", "<>", " ", ",", ":"};
    if (id >= 0x03 && id <= 0x11) return binary(kBinary[id - 0x03]);
    if (id < 0x20) return operator_or_constant(id);
    return operand(id);
}

Decompiler::Result Decompiler::operator_or_constant(std::uint8_t id) {
    switch (id) {
        case 0x12:
        case 0x13:
            if (stack_.empty()) return fail("an operator lacks its operand");
            stack_.back() = take_pending() + (id == 0x12 ? "+" : "-") + stack_.back();
            return {};
        case 0x14:
            if (stack_.empty()) return fail("an operator lacks its operand");
            stack_.back() += take_pending() + "%";
            return {};
        case 0x15:
            if (stack_.empty()) return fail("a parenthesis holds nothing");
            stack_.back() = take_pending() + std::exchange(pending_open_, {}) + "(" + stack_.back() +
                            std::exchange(pending_close_, {}) + ")";
            return {};
        case 0x16:
            return push_operand("");
        case 0x17: {
            if (!has(1)) return ends_early();
            const std::size_t cch = u8();
            auto s = string_constant(tokens_, pos_, cch);
            if (!s) return std::unexpected(s.error());
            return push_operand(std::move(*s));
        }
        case 0x19:
            return attribute();
        case 0x1C: {
            if (!has(1)) return ends_early();
            const auto e = biff_error_text(u8());
            if (e.empty()) return fail("the formula holds an unknown error code");
            return push_operand(std::string(e));
        }
        case 0x1D:
            if (!has(1)) return ends_early();
            return push_operand(u8() != 0 ? "TRUE" : "FALSE");
        case 0x1E:
            if (!has(2)) return ends_early();
            return push_operand(std::to_string(u16()));
        case 0x1F: {
            if (!has(8)) return ends_early();
            auto number = formula_number_text(read_double(tokens_, pos_));
            if (!number) return std::unexpected(number.error());
            pos_ += 8;
            return push_operand(std::move(*number));
        }
        default:
            return not_read(id);
    }
}

// Tokens of a class (reference, value or array) share their meaning; the class only tells how
// the operand was used, which the text does not show.
Decompiler::Result Decompiler::operand(std::uint8_t id) {
    const std::uint8_t base = static_cast<std::uint8_t>((id & 0x1F) | 0x20);
    switch (base) {
        case 0x20:
            if (!has(7)) return ends_early();
            pos_ += 7;
            return array_constant();
        case 0x21:
            return fixed_function();
        case 0x22:
            return variable_function();
        case 0x23: {
            if (!has(4)) return ends_early();
            const std::uint16_t iname = u16();
            pos_ += 2;
            return push_text(name_text(iname));
        }
        case 0x24:
        case 0x2C: {
            if (!has(4)) return ends_early();
            const std::uint16_t row = u16();
            const std::uint16_t col = u16();
            return push_text(cell_text(row, col, base == 0x2C || relative_form()));
        }
        case 0x25:
        case 0x2D: {
            if (!has(8)) return ends_early();
            const std::uint16_t r1 = u16(), r2 = u16(), c1 = u16(), c2 = u16();
            return push_text(area_text(r1, r2, c1, c2, base == 0x2D || relative_form()));
        }
        case 0x26:
            return cached_area();
        case 0x27:
        case 0x28:
            return skip(6);
        case 0x29:
        case 0x2E:
        case 0x2F:
            return skip(2);
        case 0x2A:
            if (!has(4)) return ends_early();
            pos_ += 4;
            return push_operand("#REF!");
        case 0x2B:
            if (!has(8)) return ends_early();
            pos_ += 8;
            return push_operand("#REF!");
        case 0x39:
            return external_name();
        case 0x3A:
        case 0x3C:
            return sheet_cell(base == 0x3C);
        case 0x3B:
        case 0x3D:
            return sheet_area(base == 0x3D);
        default:
            return not_read(id);
    }
}

Decompiler::Result Decompiler::fixed_function() {
    if (!has(2)) return ends_early();
    const std::uint16_t index = u16();
    const BuiltinFunction* f = find_function(index);
    if (f == nullptr || f->fixed < 0) return function_not_read(index);
    return function_call(f->name, static_cast<std::size_t>(f->fixed));
}

Decompiler::Result Decompiler::variable_function() {
    if (!has(3)) return ends_early();
    const std::size_t count = u8() & 0x7F;
    const std::uint16_t index = u16();
    if ((index & 0x8000) != 0) return fail("the formula calls a macro command");
    if (index == 255) {
        // A function known by name: the name is the first operand.
        if (count == 0 || stack_.size() < count) return fail("a function call lacks its name");
        std::string name = std::move(stack_[stack_.size() - count]);
        stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(stack_.size() - count));
        if (name.starts_with("_xlfn.") && is_plain_function_name(std::string_view(name).substr(6))) name.erase(0, 6);
        return function_call(std::move(name), count - 1);
    }
    const BuiltinFunction* f = find_function(index);
    if (f == nullptr) return function_not_read(index);
    return function_call(f->name, count);
}

Decompiler::Result Decompiler::cached_area() {
    // The cached area of a sub-expression that follows; its extra data lists rectangles.
    if (!has(6)) return ends_early();
    pos_ += 6;
    if (!extra_has(2)) return fail("a sub-expression's cached area is missing");
    const std::size_t count = extra_u16();
    if (!extra_has(count * 8)) return fail("a sub-expression's cached area is cut short");
    extra_pos_ += count * 8;
    return {};
}

Decompiler::Result Decompiler::external_name() {
    if (!has(6)) return ends_early();
    const std::uint16_t ixti = u16();
    const std::uint16_t iname = u16();
    pos_ += 2;
    if (ixti >= context_.extern_sheets.size() || context_.extern_sheets[ixti].supbook >= context_.books.size())
        return fail("a formula names an external name that the workbook lacks");
    const SupportingBook& book = context_.books[context_.extern_sheets[ixti].supbook];
    switch (book.kind) {
        case SupportingBook::Kind::self:
            return push_text(name_text(iname));
        case SupportingBook::Kind::add_in:
            if (iname == 0 || iname > book.names.size())
                return fail("a formula names an add-in function that the workbook lacks");
            return push_operand(book.names[iname - 1]);
        case SupportingBook::Kind::external:
            break;
    }
    return fail("a formula names a name in another workbook");
}

Decompiler::Result Decompiler::sheet_cell(bool deleted) {
    if (!has(6)) return ends_early();
    const std::uint16_t ixti = u16();
    const std::uint16_t row = u16();
    const std::uint16_t col = u16();
    auto prefix = sheet_prefix(ixti);
    if (!prefix) return std::unexpected(prefix.error());
    if (deleted) return push_operand(*prefix + "#REF!");
    auto text = cell_text(row, col, relative_form());
    if (!text) return std::unexpected(text.error());
    return push_operand(*prefix + *text);
}

Decompiler::Result Decompiler::sheet_area(bool deleted) {
    if (!has(10)) return ends_early();
    const std::uint16_t ixti = u16();
    const std::uint16_t r1 = u16(), r2 = u16(), c1 = u16(), c2 = u16();
    auto prefix = sheet_prefix(ixti);
    if (!prefix) return std::unexpected(prefix.error());
    if (deleted) return push_operand(*prefix + "#REF!");
    auto text = area_text(r1, r2, c1, c2, relative_form());
    if (!text) return std::unexpected(text.error());
    return push_operand(*prefix + *text);
}

}  // namespace

std::string_view biff_error_text(std::uint8_t code) {
    switch (code) {
        case 0x00:
            return "#NULL!";
        case 0x07:
            return "#DIV/0!";
        case 0x0F:
            return "#VALUE!";
        case 0x17:
            return "#REF!";
        case 0x1D:
            return "#NAME?";
        case 0x24:
            return "#NUM!";
        case 0x2A:
            return "#N/A";
        case 0x2B:
            return "#GETTING_DATA";
        default:
            return {};
    }
}

std::string_view builtin_function_name(std::uint16_t index) {
    const BuiltinFunction* f = find_function(index);
    return f == nullptr ? std::string_view() : std::string_view(f->name);
}

std::string formula_sheet_name(std::string_view name) {
    bool plain = !name.empty() && !is_digit(static_cast<unsigned char>(name.front())) && name.front() != '.';
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (!(is_ascii_letter(c) || is_digit(c) || c == '_' || c == '.' || c >= 0x80)) plain = false;
    }
    if (plain && (looks_like_a1(name) || looks_like_r1c1(name))) plain = false;
    if (plain) return std::string(name);
    std::string out = "'";
    for (const char c : name) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

std::expected<std::string, ReadError> formula_number_text(double value) {
    if (!std::isfinite(value))
        return read_failure(ReadError::Kind::unreadable_formula, "the formula holds a number that is not finite");
    if (value == 0) return std::string("0");
    // Between these bounds a number shows in plain digits; beyond them the display switches to an
    // exponent form whose exact shape is not certain, so such a formula is not given a text.
    const double magnitude = std::fabs(value);
    if (magnitude < 1e-4 || magnitude >= 1e15)
        return read_failure(ReadError::Kind::unreadable_formula,
                            "the formula holds a number whose written form is not certain");
    return shortest_positional(value);
}

std::expected<std::string, ReadError> decompile_formula(std::span<const unsigned char> tokens,
                                                        std::span<const unsigned char> extra,
                                                        const FormulaContext& context, std::uint32_t row,
                                                        std::uint32_t column, FormulaMode mode) {
    Decompiler d(tokens, extra, context, row, column, mode);
    return d.run();
}

}  // namespace quarrow::platform
