/*
 * Checks whether bytes form well-formed UTF-8 and converts Windows-1251 text to UTF-8 through a
 * lookup table for the bytes 0x80 to 0xFF. Both functions walk the input byte by byte and keep no
 * state between calls.
 */
#include "import/encoding.h"

#include "import/cp1251.h"

#include <cstdint>
#include <cstring>

namespace csvimport {

namespace {

void appendUtf8(std::string &out, char32_t c)
{
    // A code point takes one to three bytes here, enough for any char16_t value. Example: U+0410
    // gives 0xC0|0x10 and 0x80|0x10, that is D0 90.
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

QString encodingName(Encoding encoding)
{
    return encoding == Encoding::Utf8 ? QStringLiteral("UTF-8") : QStringLiteral("Windows-1251");
}

bool isValidUtf8(std::string_view bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        // Runs of ASCII eight bytes at a time, and two-byte letters (Cyrillic) before the rest.
        while (end - p >= 8) {
            std::uint64_t word;
            // memcpy reads the eight bytes without needing alignment, and any set high bit ends
            // the fast path.
            std::memcpy(&word, p, sizeof word);
            if (word & 0x8080808080808080u)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        // Lead bytes 0xC0 and 0xC1 could only start overlong forms, so two-byte sequences begin at
        // 0xC2.
        if (c >= 0xC2 && c <= 0xDF) {
            if (end - p < 2 || (p[1] & 0xC0) != 0x80)
                return false;
            p += 2;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0; // overlong
            else if (c == 0xED)
                high = 0x9F; // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90; // overlong
            else if (c == 0xF4)
                high = 0x8F; // beyond U+10FFFF
        } else {
            // Continuation bytes used as leads, and bytes from 0xF5 up, are rejected.
            return false;
        }
        // A sequence cut off by the end of the input is invalid.
        if (end - p < length)
            return false;
        if (p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i < length; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        }
        p += length;
    }
    return true;
}

bool windows1251ToUtf8(std::string_view bytes, std::string &out, std::size_t *badOffset)
{
    out.clear();
    // The reserve is only a size hint; out still grows if the text needs more.
    out.reserve(bytes.size() * 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            out += char(c);
            continue;
        }
        const char16_t u = Windows1251High[c - 0x80];
        // A zero entry in the table marks a byte that has no character.
        if (u == 0) {
            if (badOffset)
                *badOffset = i;
            return false;
        }
        appendUtf8(out, u);
    }
    return true;
}

} // namespace csvimport
