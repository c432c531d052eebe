#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct sb_stemmer;

// The rules of "Подбор кодов" that need no table: how a text is folded and split into words,
// what a typed code is, and what a code's level is. Plain functions, tested by tables.
namespace pickrules {

// Letter case never matters, for any letter, and ё is е.
[[nodiscard]] QString fold(const QString &text);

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
