// Any byte string, valid UTF-8 or not, through the search text's case folding and the forms and
// patterns the Find command is given. Besides not crashing and not reading outside the text,
// every result is checked against a model of the folding written here letter by letter.

#include "data/findsearch.h"
#include "fuzzcheck.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The Russian letter whose UTF-8 bytes are a, b, or 0 when they are not one of the 66.
char16_t letterAt(std::uint8_t a, std::uint8_t b)
{
    char16_t c = 0;
    if (a == 0xD0 && b >= 0x80 && b <= 0xBF)
        c = char16_t(0x400 + (b - 0x80));
    else if (a == 0xD1 && b >= 0x80 && b <= 0xBF)
        c = char16_t(0x440 + (b - 0x80));
    const bool basic = c >= 0x410 && c <= 0x44F; // А–я
    return basic || c == 0x401 || c == 0x451 ? c : 0;
}

char16_t lowered(char16_t c)
{
    if (c >= 0x410 && c <= 0x42F)
        return char16_t(c + 0x20);
    return c == 0x401 ? char16_t(0x451) : c;
}

char16_t raised(char16_t c)
{
    if (c >= 0x430 && c <= 0x44F)
        return char16_t(c - 0x20);
    return c == 0x451 ? char16_t(0x401) : c;
}

void appendLetter(QByteArray &out, char16_t c)
{
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
}

// The folding as the comment on LUCase() states it: each of the 66 letter pairs changes case,
// every other byte is copied. A first byte of a pair (D0, D1) is never a second byte (80–BF), so
// where the pairs are does not depend on the direction of the scan.
QByteArray model(const QByteArray &s, bool toLower)
{
    QByteArray out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size();) {
        const char16_t c = i + 1 < s.size() ? letterAt(std::uint8_t(s[i]), std::uint8_t(s[i + 1])) : 0;
        if (c != 0) {
            appendLetter(out, toLower ? lowered(c) : raised(c));
            i += 2;
        } else {
            out += s[i];
            i += 1;
        }
    }
    return out;
}

// Each letter pair where the original has one, every other byte the same.
void checkFolded(const QByteArray &original, const QByteArray &folded, bool toLower, const char *what)
{
    check(folded.size() == original.size(), what);
    for (qsizetype i = 0; i < original.size();) {
        const char16_t c =
            i + 1 < original.size() ? letterAt(std::uint8_t(original[i]), std::uint8_t(original[i + 1])) : 0;
        if (c == 0) {
            check(folded[i] == original[i], what);
            i += 1;
            continue;
        }
        const char16_t expected = toLower ? lowered(c) : raised(c);
        check(letterAt(std::uint8_t(folded[i]), std::uint8_t(folded[i + 1])) == expected, what);
        i += 2;
    }
}

// A text of Russian letters only, both cases and ё/Ё, one letter for each input byte.
QByteArray lettersOf(const QByteArray &bytes)
{
    QByteArray out;
    for (const char byte : bytes) {
        const auto n = std::uint8_t(byte) % 66;
        char16_t c;
        if (n < 64)
            c = char16_t(0x410 + n);
        else
            c = n == 64 ? char16_t(0x401) : char16_t(0x451);
        appendLetter(out, c);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The text stays in the fuzzer's own buffer, whose end AddressSanitizer watches to the byte;
    // anything that changes it has to copy it first.
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    const QByteArray lower = LUCase(text, 0);
    const QByteArray upper = LUCase(text, 1);
    checkFolded(text, lower, true, "LUCase(S, 0) lowers the letters and keeps every other byte");
    checkFolded(text, upper, false, "LUCase(S, 1) raises the letters and keeps every other byte");
    check(lower == model(text, true), "LUCase(S, 0) equals the model");
    check(upper == model(text, false), "LUCase(S, 1) equals the model");
    check(LUCase(lower, 0) == lower && LUCase(upper, 1) == upper, "folding twice changes nothing more");
    check(LUCase(upper, 0) == lower && LUCase(lower, 1) == upper, "the other case folds to the same text");

    // Every Mode but 0 raises.
    if (size >= 2) {
        const auto mode = qint16(std::uint16_t(data[0]) << 8 | data[1]);
        if (mode != 0)
            check(LUCase(text, mode) == upper, "any Mode other than 0 raises");
    }

    // Down then up, and up then down, of a text of Russian letters only.
    const QByteArray letters = lettersOf(text);
    const QByteArray capitals = LUCase(letters, 1);
    const QByteArray smalls = LUCase(letters, 0);
    check(capitals.size() == letters.size() && smalls.size() == letters.size(), "letters keep their length");
    check(LUCase(LUCase(capitals, 0), 1) == capitals, "capitals lowered and raised again come back");
    check(LUCase(LUCase(smalls, 1), 0) == smalls, "small letters raised and lowered again come back");
    check(LUCase(letters, 0) == model(letters, true), "letters lowered as the model");

    const SearchForms forms = makeSearchForms(text);
    check(forms.asTyped == text, "the form as typed is the text");
    check(forms.lower == lower, "the lower form is LUCase(S, 0)");
    const QByteArray capitalised = LUCase(text.left(2), 1) + LUCase(text.mid(2), 0);
    check(forms.capitalised == capitalised, "the capitalised form raises two bytes and lowers the rest");
    check(forms.capitalised.size() == text.size(), "the capitalised form has the text's length");
    checkFolded(text.left(2), forms.capitalised.left(2), false, "the first two bytes are raised");
    checkFolded(text.mid(2), forms.capitalised.mid(2), true, "the bytes after the first two are lowered");

    const FindPatterns patterns = makeFindPatterns(forms);
    check(patterns.nameLower == '%' + forms.lower + '%', ":P1 is %lower%");
    check(patterns.nameCapitalised == '%' + forms.capitalised + '%', ":P2 is %capitalised%");
    check(patterns.codeStart == text + '%', ":P3 is the text and %");
    return 0;
}
