#include "player/quote.h"

#include <cstdint>
#include <cstdio>

namespace tp::player {
namespace {

// Length of the printable UTF-8 character at text[i], or 0 when the bytes
// there must be escaped: a control character (C0, DEL, C1), U+2028, U+2029,
// a bidirectional control or mark or a zero-width character (which could
// reorder or hide the rest of the line), or anything that is not
// well-formed UTF-8.
size_t PrintableLength(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t b = byte(i);
    if (b < 0x20 || b == 0x7F) return 0;
    if (b < 0x80) return 1;
    size_t length;
    uint32_t code;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        code = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        code = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        code = b & 0x07u;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3Fu);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    const bool control = code >= 0x80 && code <= 0x9F;
    const bool lineBreak = code == 0x2028 || code == 0x2029;
    const bool invisible = code == 0x061C || (code >= 0x200B && code <= 0x200F) ||
                           (code >= 0x202A && code <= 0x202E) ||
                           (code >= 0x2060 && code <= 0x206F) || code == 0xFEFF;
    if (overlong || surrogate || code > 0x10FFFF || control || lineBreak || invisible) return 0;
    return length;
}

// Characters a shell would read as more than themselves.
bool ShellSpecial(char c) {
    switch (c) {
        case ' ':
        case '!':
        case '"':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case ';':
        case '<':
        case '=':
        case '>':
        case '?':
        case '[':
        case '\\':
        case '^':
        case '`':
        case '|':
            return true;
        default:
            return false;
    }
}

// Inside double quotes these would still be expanded or end the quotes.
bool SpecialInDoubleQuotes(char c) {
    return c == '"' || c == '$' || c == '`' || c == '\\' || c == '!';
}

void AppendEscape(std::string* out, uint8_t b) {
    switch (b) {
        case '\a':
            *out += "\\a";
            return;
        case '\b':
            *out += "\\b";
            return;
        case '\f':
            *out += "\\f";
            return;
        case '\n':
            *out += "\\n";
            return;
        case '\r':
            *out += "\\r";
            return;
        case '\t':
            *out += "\\t";
            return;
        case '\v':
            *out += "\\v";
            return;
        default: {
            char octal[8];
            std::snprintf(octal, sizeof(octal), "\\%03o", b);
            *out += octal;
        }
    }
}

}  // namespace

std::string QuoteName(std::string_view name) {
    if (name.empty()) return "''";
    bool quote = name == "{" || name == "}" || name[0] == '#' || name[0] == '~';
    bool escape = false, singleQuote = false, doubleQuotable = true;
    for (size_t i = 0; i < name.size();) {
        const size_t n = PrintableLength(name, i);
        if (n == 0) {
            escape = true;
            ++i;
            continue;
        }
        if (n == 1) {
            quote = quote || ShellSpecial(name[i]);
            singleQuote = singleQuote || name[i] == '\'';
            doubleQuotable = doubleQuotable && !SpecialInDoubleQuotes(name[i]);
        }
        i += n;
    }
    if (!quote && !escape) return std::string(name);
    if (singleQuote && !escape && doubleQuotable) {
        std::string out(1, '"');
        out.append(name);
        out.push_back('"');
        return out;
    }

    // Runs of printable text in single quotes, runs of escapes in $'...'.
    std::string out = "'";
    bool inEscape = false;
    for (size_t i = 0; i < name.size();) {
        const size_t n = PrintableLength(name, i);
        if (n == 0) {
            if (!inEscape) out += "'$'";
            inEscape = true;
            AppendEscape(&out, static_cast<uint8_t>(name[i]));
            ++i;
            continue;
        }
        if (inEscape) out += "''";
        inEscape = false;
        if (n == 1 && name[i] == '\'') {
            out += "'\\''";
        } else {
            out.append(name.substr(i, n));
        }
        i += n;
    }
    out += "'";
    return out;
}

}  // namespace tp::player
