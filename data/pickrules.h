#pragma once

#include <QString>
#include <QStringList>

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

// Calls `word(std::u16string_view)` with each folded word of a text, as words() splits it, in a
// buffer that is valid during the call; no word is allocated.
template<typename F>
void forEachWord(QStringView text, std::u16string &buffer, F &&word)
{
    buffer.clear();
    for (const QChar c : text) {
        if (const char16_t folded = wordChar(c.unicode())) {
            buffer.push_back(folded);
        } else if (!buffer.empty()) {
            word(std::u16string_view(buffer));
            buffer.clear();
        }
    }
    if (!buffer.empty())
        word(std::u16string_view(buffer));
}

// The words of a folded text: runs of letters and digits. Hyphens, blanks and every other
// character split words, so «интернет-магазин» is two words.
[[nodiscard]] QStringList words(const QString &folded);

// Whether a query's last word is still being typed: the query ends in it, not in a separator.
[[nodiscard]] bool endsInWord(const QString &query);

// Words too common to tell entries apart («и», «в», «по», …): a query's complete words of this
// kind are left out when it has others.
[[nodiscard]] bool isStopWord(const QString &foldedWord);

// A query of digits separated only by '.', ',' or blanks is a code: its digits. Nothing for any
// other query.
[[nodiscard]] std::optional<QString> typedCode(const QString &query);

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
