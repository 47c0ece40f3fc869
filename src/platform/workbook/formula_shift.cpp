/*
 * Rewrites a formula's text in one pass from left to right, copying what cannot be a reference and
 * moving what can. A token goes through parse_part, which turns it into numbers and anchor flags;
 * move adds the offsets to a copy, and write spells the result back as text. The character after a
 * token can rule it out as a reference whatever its form, so shift_formula looks at that character
 * as well as at the token.
 */
#include "platform/workbook/formula_shift.h"

#include <optional>

namespace quarrow::platform {

namespace {

constexpr std::int64_t kMaxColumn = 16384;  // XFD
constexpr std::int64_t kMaxRow = 1048576;

// Bytes from 0x80 up belong to a token, so a UTF-8 name stays whole; cut there, its tail could
// pass for a cell.
bool is_token_char(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '$' || c == '\\' || c >= 0x80;
}
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One part of a reference: a column, a row, or both; each with its anchor.
struct RefPart {
    bool has_column = false, column_anchored = false;
    bool has_row = false, row_anchored = false;
    std::int64_t column = 0;  // 1-based
    std::int64_t row = 0;     // 1-based
};

// Reads all of `t` as an optional column, then an optional row, each with its own '$'. A lone
// column or row is accepted; the caller decides whether it stands as a reference.
std::optional<RefPart> parse_part(std::string_view t) {
    RefPart part;
    std::size_t i = 0;
    bool anchor = false;
    if (i < t.size() && t[i] == '$') {
        anchor = true;
        ++i;
    }
    const std::size_t letters_at = i;
    while (i < t.size() && is_letter(t[i])) ++i;
    const std::size_t letters = i - letters_at;
    if (letters > 3) return std::nullopt;
    if (letters > 0) {
        part.has_column = true;
        part.column_anchored = anchor;
        for (std::size_t k = letters_at; k < i; ++k) {
            const char c = static_cast<char>(t[k] & ~0x20);
            // Base 26 with digits 1 to 26: "AB" gives 1, then 1 * 26 + 2 = 28. Clearing bit 0x20
            // makes lower case upper, so a moved reference comes out in capitals.
            part.column = part.column * 26 + (c - 'A' + 1);
        }
        if (part.column > kMaxColumn) return std::nullopt;
        // The first '$' belongs to the column; without this reset "$A1" would anchor its row too.
        // In "$5" no letters follow, so the flag reaches the row.
        anchor = false;
        if (i < t.size() && t[i] == '$') {
            anchor = true;
            ++i;
        }
    }
    const std::size_t digits_at = i;
    while (i < t.size() && is_digit(t[i])) ++i;
    const std::size_t digits = i - digits_at;
    // Seven digits are enough for 1048576 and keep the sum below far from overflow. Leftover
    // characters, as in "A1B", make the token a name.
    if (i != t.size() || digits > 7) return std::nullopt;
    if (digits > 0) {
        part.has_row = true;
        part.row_anchored = anchor;
        for (std::size_t k = digits_at; k < i; ++k) part.row = part.row * 10 + (t[k] - '0');
        if (part.row < 1 || part.row > kMaxRow) return std::nullopt;
    } else if (anchor) {
        return std::nullopt;  // "$A$" or "$"
    }
    if (!part.has_column && !part.has_row) return std::nullopt;
    return part;
}

bool is_cell(const RefPart& p) { return p.has_column && p.has_row; }
bool is_column(const RefPart& p) { return p.has_column && !p.has_row; }
bool is_row(const RefPart& p) { return p.has_row && !p.has_column; }

// Moves one part; false when it leaves the sheet.
bool move(RefPart& p, std::int64_t rows, std::int64_t columns) {
    // A failed move can leave `p` half changed, so callers pass a copy and drop it on false.
    if (p.has_column && !p.column_anchored) {
        p.column += columns;
        if (p.column < 1 || p.column > kMaxColumn) return false;
    }
    if (p.has_row && !p.row_anchored) {
        p.row += rows;
        if (p.row < 1 || p.row > kMaxRow) return false;
    }
    return true;
}

void write(std::string& out, const RefPart& p) {
    if (p.has_column) {
        if (p.column_anchored) out.push_back('$');
        char letters[3];
        int n = 0;
        // Letters come out last first: 28 gives (28 - 1) % 26 = 1, 'B', then 27 / 26 = 1, 'A', and
        // are pushed in reverse as "AB". Columns up to 16384 need at most three.
        for (std::int64_t c = p.column; c > 0; c = (c - 1) / 26) {
            letters[n++] = static_cast<char>('A' + (c - 1) % 26);
        }
        while (n > 0) out.push_back(letters[--n]);
    }
    if (p.has_row) {
        if (p.row_anchored) out.push_back('$');
        out += std::to_string(p.row);
    }
}

}  // namespace

std::string shift_formula(std::string_view f, std::int64_t rows, std::int64_t columns) {
    std::string out;
    out.reserve(f.size() + 8);
    std::size_t i = 0;
    const std::size_t n = f.size();

    auto token_end = [&](std::size_t from) {
        std::size_t k = from;
        while (k < n && is_token_char(static_cast<unsigned char>(f[k]))) ++k;
        return k;
    };

    while (i < n) {
        const char c = f[i];
        if (c == '"' || c == '\'') {
            // A quoted text or sheet name is copied whole; a doubled quote stays inside it.
            std::size_t k = i + 1;
            while (k < n) {
                if (f[k] == c) {
                    if (k + 1 < n && f[k + 1] == c) {
                        k += 2;
                        continue;
                    }
                    break;
                }
                ++k;
            }
            k = k < n ? k + 1 : n;
            out.append(f.substr(i, k - i));
            i = k;
            continue;
        }
        // Brackets nest, as in Table1[[#This Row],[Qty]], so the run ends where the depth returns
        // to 0; an unclosed one is copied to the end.
        if (c == '[') {
            std::size_t k = i;
            int depth = 0;
            while (k < n) {
                if (f[k] == '[')
                    ++depth;
                else if (f[k] == ']' && --depth == 0)
                    break;
                ++k;
            }
            k = k < n ? k + 1 : n;
            out.append(f.substr(i, k - i));
            i = k;
            continue;
        }
        if (c == '#') {
            // An error literal such as #REF! or #DIV/0!.
            std::size_t k = i + 1;
            while (k < n &&
                   (is_letter(f[k]) || is_digit(f[k]) || f[k] == '/' || f[k] == '!' || f[k] == '?' || f[k] == '_')) {
                ++k;
            }
            out.append(f.substr(i, k - i));
            i = k;
            continue;
        }
        if (!is_token_char(static_cast<unsigned char>(c))) {
            out.push_back(c);
            ++i;
            continue;
        }

        const std::size_t e1 = token_end(i);
        const std::string_view t1 = f.substr(i, e1 - i);
        const char after1 = e1 < n ? f[e1] : '\0';
        // Must come before parse_part, because LOG10 reads as a valid cell and a sheet may be
        // called Q1. The '!' is copied on the next turn, and a reference after it is moved as
        // usual.
        if (after1 == '!' || after1 == '(') {  // a sheet name or a function
            out.append(t1);
            i = e1;
            continue;
        }
        const auto p1 = parse_part(t1);
        if (!p1) {
            out.append(t1);
            i = e1;
            continue;
        }
        // A range: two parts of the same form joined by ':'.
        if (after1 == ':' && e1 + 1 < n) {
            const std::size_t e2 = token_end(e1 + 1);
            const std::string_view t2 = f.substr(e1 + 1, e2 - e1 - 1);
            const char after2 = e2 < n ? f[e2] : '\0';
            const auto p2 = parse_part(t2);
            if (after2 == '!') {  // Sheet1:Sheet3! names sheets, whatever their names look like
                out.append(f.substr(i, e2 - i));
                i = e2;
                continue;
            }
            // When the halves differ in form, or the second is a function as in A1:LOG10(, the
            // first is handled alone below and ':' is copied as a plain character.
            if (p2 && after2 != '(' &&
                ((is_cell(*p1) && is_cell(*p2)) || (is_column(*p1) && is_column(*p2)) ||
                 (is_row(*p1) && is_row(*p2)))) {
                RefPart a = *p1, b = *p2;
                // Both ends must stay on the sheet before either is written: moving A1:B2 one
                // column left takes A to 0, so the whole range becomes one #REF!.
                if (move(a, rows, columns) && move(b, rows, columns)) {
                    write(out, a);
                    out.push_back(':');
                    write(out, b);
                } else {
                    out += "#REF!";
                }
                i = e2;
                continue;
            }
        }
        if (is_cell(*p1)) {
            RefPart a = *p1;
            if (move(a, rows, columns))
                write(out, a);
            else
                out += "#REF!";
        } else {
            out.append(t1);  // a lone column or row is a name or a number, not a reference
        }
        i = e1;
    }
    return out;
}

}  // namespace quarrow::platform
