#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sb_stemmer;

// The rules of "Подбор кодов" that need no table: how a text is folded and split into words,
// what a typed code is, and what a code's level is. Plain functions, tested by tables.
namespace pickrules {

// Letter case never matters, for any letter, and ё is е.
[[nodiscard]] QString fold(const QString &text);

// One character as the words of a text are compared: its case folded, ё as е; 0 for a character
// that is not part of a word (not a letter or digit). ASCII and Russian letters take a short way.
[[nodiscard]] inline char16_t wordChar(char16_t c)
{
    if (c < 0x80) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            return c;
        return c >= u'A' && c <= u'Z' ? char16_t(c + 0x20) : char16_t(0);
    }
    if (c >= 0x0430 && c <= 0x044F)
        return c; // а…я
    if (c >= 0x0410 && c <= 0x042F)
        return char16_t(c + 0x20); // А…Я
    if (c == 0x0401 || c == 0x0451)
        return 0x0435; // Ё, ё → е
    if (!QChar::isLetterOrNumber(c))
        return 0;
    const char16_t folded = QChar::toCaseFolded(c);
    return folded == 0x0451 ? char16_t(0x0435) : folded;
}

// One character of a text into the word being gathered; a separator (0) hands the word over.
template<typename F>
void takeWordChar(char16_t folded, std::u16string &buffer, F &word)
{
    if (folded) {
        buffer.push_back(folded);
    } else if (!buffer.empty()) {
        word(std::u16string_view(buffer));
        buffer.clear();
    }
}

// Calls `word(std::u16string_view)` with each folded word of a text, as words() splits it, in a
// buffer that is valid during the call; no word is allocated.
template<typename F>
void forEachWord(QStringView text, std::u16string &buffer, F &&word)
{
    buffer.clear();
    for (const QChar c : text)
        takeWordChar(wordChar(c.unicode()), buffer, word);
    takeWordChar(0, buffer, word);
}

// The same for UTF-8 text as the table keeps it, read without making a string of it first: each
// character is taken as its UTF-16 form would be, a byte that is not UTF-8 as a separator. Returns
// the text's length in UTF-16 units.
template<typename F>
qsizetype forEachWordUtf8(std::string_view text, std::u16string &buffer, F &&word)
{
    const auto continuation = [&text](std::size_t at) {
        return at < text.size() && (std::uint8_t(text[at]) & 0xC0) == 0x80;
    };
    const auto tail = [&text](std::size_t at) { return char32_t(std::uint8_t(text[at]) & 0x3F); };
    buffer.clear();
    qsizetype units = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = std::uint8_t(text[i]);
        char32_t point = 0xFFFD;
        std::size_t length = 1;
        if (lead < 0x80) {
            point = lead;
        } else if ((lead & 0xE0) == 0xC0 && continuation(i + 1)) {
            point = (char32_t(lead & 0x1F) << 6) | tail(i + 1);
            length = point >= 0x80 ? 2 : 1;
        } else if ((lead & 0xF0) == 0xE0 && continuation(i + 1) && continuation(i + 2)) {
            point = (char32_t(lead & 0x0F) << 12) | (tail(i + 1) << 6) | tail(i + 2);
            length = point >= 0x800 && (point < 0xD800 || point > 0xDFFF) ? 3 : 1;
        } else if ((lead & 0xF8) == 0xF0 && continuation(i + 1) && continuation(i + 2) && continuation(i + 3)) {
            point = (char32_t(lead & 0x07) << 18) | (tail(i + 1) << 12) | (tail(i + 2) << 6) | tail(i + 3);
            length = point >= 0x10000 && point <= 0x10FFFF ? 4 : 1;
        }
        if (length == 1 && lead >= 0x80)
            point = 0xFFFD;
        i += length;
        units += point > 0xFFFF ? 2 : 1;
        // A character beyond the first 65,536 splits words, as its two UTF-16 halves do.
        takeWordChar(point > 0xFFFF ? char16_t(0) : wordChar(char16_t(point)), buffer, word);
    }
    takeWordChar(0, buffer, word);
    return units;
}

// The words of a folded text: runs of letters and digits. Hyphens, blanks and every other
// character split words, so «интернет-магазин» is two words.
[[nodiscard]] QStringList words(const QString &folded);

// Whether a query's last word is still being typed: the query ends in it, not in a separator.
[[nodiscard]] bool endsInWord(const QString &query);

// Words that say nothing about a business: the classifier's own words («оквэд», «код», «вид
// деятельности»), legal forms («ип», «ооо»), «мой», «занимаюсь», and words too common to tell
// entries apart («и», «в», «по», …). A query's words of this kind are left out when it has others.
[[nodiscard]] bool isNoiseWord(const QString &foldedWord);

// A query of digits separated only by '.', ',' or blanks is a code: its digits. Nothing for any
// other query.
[[nodiscard]] std::optional<QString> typedCode(const QString &query);

// The same for a query with noise words: «оквэд 56.10» and «код 4711» are codes.
[[nodiscard]] std::optional<QString> codeAmongNoise(const QString &query);

// The digits of a code as the table has it ("62.01" → "6201").
[[nodiscard]] QString codeDigits(const QString &code);

// A code of four or more digits is what a registration form takes.
[[nodiscard]] bool formTakes(const QString &code);

// A section heading's code: one letter.
[[nodiscard]] bool isSectionCode(const QString &code);

// The level of an entry by the shape of its code: Раздел (a letter), Класс (62), Подкласс (62.0),
// Группа (62.01), Подгруппа (62.01.1), Вид (62.01.11); empty for a code of any other shape.
[[nodiscard]] QString levelName(const QString &code);

// The code one step up by the shape of the code alone: the code without its last character, and
// without a dot that is then last ("62.01" → "62.0" → "62"); empty at the top.
[[nodiscard]] QString shorterCode(const QString &code);

// A text typed with the other keyboard layout on, read key by key as the layout meant:
// ЙЦУКЕН for a text of Latin letters and the keys beside them («rfat» → «кафе», «[kt,» → «хлеб»),
// QWERTY for a Cyrillic one («ыущ» → «seo»). Empty for a text with letters of both or of neither.
[[nodiscard]] QString switchLayout(QStringView text);

// A folded word of Latin letters written in Russian letters as an English loan word is heard
// («barbershop» → «барбершоп», «catering» → «катеринг», «tattoo» → «тату»); empty for any other.
[[nodiscard]] QString transliterate(const QString &foldedWord);

// A folded word that mixes Cyrillic and Latin letters, with the Latin letters that look like
// Cyrillic ones (a, e, o, p, c, x, y, k, m, t, b, h as typed in capitals) written as those: «aзс»,
// typed with a Latin A, is «азс». Any other word as it is.
[[nodiscard]] QString unmixScripts(const QString &foldedWord);

// A folded word as it sounds, for telling which word a misspelling meant: the letters people
// confuse because they sound alike made one («тс», «дс» as «ц»; unstressed «о» as «а», «е» as
// «и»; «э» as «е»), doubled letters single, «ъ» and «ь» left out.
[[nodiscard]] QString soundForm(const QString &foldedWord);

// The fewest one-letter changes (a letter changed, left out, added, or two neighbours swapped)
// that make one word the other, when that is at most `most`; `most + 1` otherwise.
[[nodiscard]] int editDistance(std::u16string_view a, std::u16string_view b, int most);

// How many changes a misspelt word of this many letters may hold: none below 5 letters, one up to
// 7, two from 8.
[[nodiscard]] int allowedEdits(qsizetype letters);

// Whether two stems are taken as the same word: equal; or one the start of the other, the two
// sharing at least `SharedStemLetters` letters and the longer at most `MostStemExtension` letters
// longer («ремонтиру» and «ремонт», «фотографиру» and «фотограф»), so that a verb meets the noun
// of a name, but a word does not meet the compounds it begins («маркет» and «маркетплейсах»); or
// the same but for an «о» or «е» that comes and goes before a last «к» or «ц» («лодк» and «лодок»).
constexpr qsizetype SharedStemLetters = 6;
constexpr qsizetype MostStemExtension = 5;
[[nodiscard]] bool stemsMeet(std::u16string_view a, std::u16string_view b);

// The Russian Snowball stemmer, one instance for one thread.
class Stemmer
{
public:
    Stemmer();
    ~Stemmer();
    Stemmer(const Stemmer &) = delete;
    Stemmer &operator=(const Stemmer &) = delete;

    // The stem of a folded word.
    [[nodiscard]] QString stem(const QString &foldedWord);

private:
    sb_stemmer *m_stemmer;
};

} // namespace pickrules
