/*
 * Text rules for matching what a user types against classifier codes and names. Some functions
 * fold text and split it into words. Some find a code typed amid filler words or name a code's
 * level. Others turn a mistyped word into forms that compare better: the other keyboard layout,
 * Latin heard as Russian, mixed scripts made one, a rough sound form, a bounded edit distance and
 * a stem comparison. All are free functions with no state beyond static tables built on first use.
 * The one exception is Stemmer, which creates and frees a Snowball Russian stemmer. A "folded
 * word" parameter means a word taken from fold()'s output.
 */
#include "data/pickrules.h"

#include <libstemmer.h>

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <new>

namespace pickrules {

QString fold(const QString &text)
{
    // Characters are replaced one for one, so the folded text keeps the original's length and
    // positions.
    QString folded = text;
    for (QChar &c : folded) {
        if (const char16_t inWord = wordChar(c.unicode()))
            c = QChar(inWord);
    }
    return folded;
}

QStringList words(const QString &folded)
{
    QStringList result;
    qsizetype start = -1;
    // The loop runs one index past the end so that a word reaching the end of the text is closed
    // too.
    for (qsizetype i = 0; i <= folded.size(); ++i) {
        const bool inWord = i < folded.size() && wordChar(folded.at(i).unicode()) != 0;
        if (inWord && start < 0) {
            start = i;
        } else if (!inWord && start >= 0) {
            result.append(folded.mid(start, i - start));
            start = -1;
        }
    }
    return result;
}

bool endsInWord(const QString &query)
{
    // Only the last character counts: "ремонт" gives true, "ремонт " and an empty query give
    // false.
    return !query.isEmpty() && query.back().isLetterOrNumber();
}

bool isNoiseWord(const QString &foldedWord)
{
    // Built on the first call; the words are stored as written, so callers compare folded words
    // against them.
    static const QSet<QString> noise = [] {
        QSet<QString> words;
        for (const char *word : { "оквэд",
                                  "okved",
                                  "код",
                                  "коды",
                                  "кода",
                                  "вид",
                                  "виды",
                                  "деятельности",
                                  "деятельность",
                                  "ип",
                                  "ооо",
                                  "ао",
                                  "мой",
                                  "моя",
                                  "мое",
                                  "мои",
                                  "моей",
                                  "моего",
                                  "моему",
                                  "моим",
                                  "моих",
                                  "свой",
                                  "свою",
                                  "свое",
                                  "свои",
                                  "своей",
                                  "своего",
                                  "своему",
                                  "своим",
                                  "своих",
                                  "заниматься",
                                  "занимаюсь",
                                  "занимаемся",
                                  "и",
                                  "или",
                                  "а",
                                  "в",
                                  "во",
                                  "на",
                                  "по",
                                  "для",
                                  "с",
                                  "со",
                                  "к",
                                  "ко",
                                  "от",
                                  "из",
                                  "за",
                                  "о",
                                  "об",
                                  "без",
                                  "у",
                                  "до",
                                  "при",
                                  "не" })
            words.insert(QString::fromUtf8(word));
        return words;
    }();
    return noise.contains(foldedWord);
}

std::optional<QString> typedCode(const QString &query)
{
    // Digits are kept and dots, commas and blanks are allowed: "47.11.2" gives "47112", "47,11"
    // gives "4711", "47a" gives nullopt, and ". ," gives nullopt for having no digits.
    QString digits;
    for (const QChar c : query) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
        else if (c != QLatin1Char('.') && c != QLatin1Char(',') && !c.isSpace())
            return std::nullopt;
    }
    if (digits.isEmpty())
        return std::nullopt;
    return digits;
}

std::optional<QString> codeAmongNoise(const QString &query)
{
    // The blanks between words stay, so that the digits' own separators are the only ones left.
    QString rest;
    // A chunk is dropped only when it has at least one word and all its words are filler. For
    // example, "код оквэд 47.11" leaves "47.11 ", and typedCode then gives "4711". A chunk with no
    // words, such as "-", stays and makes typedCode fail.
    for (const QString &chunk : query.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        const QStringList chunkWords = words(fold(chunk));
        const bool noise = !chunkWords.isEmpty()
            && std::all_of(chunkWords.begin(), chunkWords.end(),
                           [](const QString &word) { return isNoiseWord(word) && !word.front().isDigit(); });
        if (!noise)
            rest += chunk + QLatin1Char(' ');
    }
    return typedCode(rest);
}

QString codeDigits(const QString &code)
{
    QString digits;
    for (const QChar c : code) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    return digits;
}

bool formTakes(const QString &code)
{
    // Counts digits only, so "47.11" (four) takes and "47.1" (three) does not.
    return codeDigits(code).size() >= 4;
}

bool isSectionCode(const QString &code)
{
    // One letter, as in "A"; "AB" or a digit is not a section.
    return code.size() == 1 && code.at(0).isLetter();
}

QString levelName(const QString &code)
{
    if (isSectionCode(code))
        return QStringLiteral("Раздел");
    // Two digits, then optionally "." with one or two digits, then optionally the same again. The
    // level is the last group captured: "47" gives Класс, "47.1" Подкласс, "47.11" Группа,
    // "47.11.1" Подгруппа, "47.11.11" Вид, and "47.1.1" (groups 1 and 3) Подгруппа. Any other
    // shape gives an empty string.
    static const QRegularExpression shape(QStringLiteral("^\\d\\d(?:\\.(\\d)(\\d)?(?:\\.(\\d)(\\d)?)?)?$"));
    const QRegularExpressionMatch match = shape.match(code);
    if (!match.hasMatch())
        return QString();
    static const char *const names[] = { "Класс", "Подкласс", "Группа", "Подгруппа", "Вид" };
    int level = 0;
    for (int group = 1; group <= 4; ++group) {
        if (match.hasCaptured(group))
            level = group;
    }
    return QString::fromUtf8(names[level]);
}

QString shorterCode(const QString &code)
{
    // Drops the last character and then any trailing dots: "47.11.1" gives "47.11", "47.1" gives
    // "47", "47" gives "4"; for an empty code, left(-1) returns the whole empty string.
    QString shorter = code.left(code.size() - 1);
    while (shorter.endsWith(QLatin1Char('.')))
        shorter.chop(1);
    return shorter;
}

QString switchLayout(QStringView text)
{
    // The keys of the two layouts, in the same order: the Latin key and the Cyrillic letter it
    // gives, small and capital.
    static const QString latin = QStringLiteral("qwertyuiop[]asdfghjkl;'zxcvbnm,.`QWERTYUIOP{}ASDFGHJKL:\"ZXCVBNM<>~");
    static const QString cyrillic =
        QStringLiteral("йцукенгшщзхъфывапролджэячсмитьбюёЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁ");
    // Only text in one script is switched. Latin means any ASCII letter, and Cyrillic means any
    // letter of the key string. Text with both, or with neither, gives an empty string.
    bool hasLatin = false;
    bool hasCyrillic = false;
    for (const QChar c : text) {
        hasLatin = hasLatin || (c.unicode() < 0x80 && c.isLetter());
        hasCyrillic = hasCyrillic || cyrillic.contains(c);
    }
    if (hasLatin == hasCyrillic)
        return QString();
    // In Latin text the punctuation keys switch too (',' becomes 'б'), so "rfat" gives "кафе";
    // characters not on the keys stay as they are.
    const QString &from = hasLatin ? latin : cyrillic;
    const QString &to = hasLatin ? cyrillic : latin;
    QString switched;
    switched.reserve(text.size());
    for (const QChar c : text) {
        const qsizetype key = from.indexOf(c);
        switched.append(key >= 0 ? to.at(key) : c);
    }
    return switched;
}

QString transliterate(const QString &foldedWord)
{
    // Only words made wholly of a–z are heard; any other word, or an empty one, gives an empty
    // string.
    if (foldedWord.isEmpty()
        || !std::all_of(foldedWord.begin(), foldedWord.end(), [](QChar c) { return c >= u'a' && c <= u'z'; }))
        return QString();
    // At each position the groups are tried in this order and the first that fits wins, which is
    // why "sch" and "tch" come before "sh" and "ch".
    static const std::pair<const char *, const char *> groups[] = {
        { "sch", "ш" }, { "tch", "ч" }, { "sh", "ш" }, { "ch", "ч" }, { "zh", "ж" },  { "kh", "х" },
        { "ts", "ц" },  { "ph", "ф" },  { "th", "т" }, { "ck", "к" }, { "qu", "кв" }, { "oo", "у" },
        { "ee", "и" },  { "ea", "и" },  { "ya", "я" }, { "yu", "ю" },
    };
    // a to z, one letter each; c, j, x and y are heard by the letters around them.
    static const QString letters = QStringLiteral("абкдефгхижклмнопкрстуввкиз");
    // Worked example: "coffee" gives к (c before o), о, ф, the second f is skipped as doubled, and
    // "ee" gives и, so "кофи". "tattoo" gives "тату", and "yoga" gives "йога".
    const auto isVowel = [](QChar c) { return QStringLiteral("aeiouy").contains(c); };
    QString heard;
    for (qsizetype i = 0; i < foldedWord.size();) {
        // A doubled letter is heard once («tattoo», «fitness»), but not «oo» and «ee».
        const QChar c = foldedWord.at(i);
        // The check looks at the raw previous letter, even when that letter was consumed inside a
        // group.
        if (i > 0 && c == foldedWord.at(i - 1) && c != u'o' && c != u'e') {
            ++i;
            continue;
        }
        bool grouped = false;
        for (const auto &[latin, russian] : groups) {
            const QLatin1StringView group(latin);
            if (foldedWord.mid(i).startsWith(group)) {
                heard += QString::fromUtf8(russian);
                i += group.size();
                grouped = true;
                break;
            }
        }
        if (grouped)
            continue;
        // QChar() past the end, so a final "c" becomes к.
        const QChar next = i + 1 < foldedWord.size() ? foldedWord.at(i + 1) : QChar();
        if (c == u'c')
            heard += next == u'e' || next == u'i' || next == u'y' ? u'с' : u'к';
        else if (c == u'y')
            heard += i == 0 || isVowel(foldedWord.at(i - 1)) ? u'й' : u'и';
        else if (c == u'j')
            heard += QStringLiteral("дж");
        else if (c == u'x')
            heard += QStringLiteral("кс");
        else
            heard += letters.at(c.unicode() - u'a');
        ++i;
    }
    return heard;
}

QString unmixScripts(const QString &foldedWord)
{
    static const QString latin = QStringLiteral("aeopcxykmtbh");
    static const QString cyrillic = QStringLiteral("аеорсхукмтвн");
    // Only а–я counts as Cyrillic here (ё is outside that range), and only small Latin letters
    // count, since the word is folded.
    const bool hasCyrillic = std::any_of(foldedWord.begin(), foldedWord.end(),
                                         [](QChar c) { return c.unicode() >= 0x0430 && c.unicode() <= 0x044F; });
    const bool hasLatin = std::any_of(foldedWord.begin(), foldedWord.end(),
                                      [](QChar c) { return c >= QLatin1Char('a') && c <= QLatin1Char('z'); });
    // A word in one script is returned as it is.
    if (!hasCyrillic || !hasLatin)
        return foldedWord;
    QString unmixed = foldedWord;
    // Only the twelve Latin look-alikes become Cyrillic, so "кoфe" with Latin o and e becomes
    // "кофе", and other Latin letters stay.
    for (QChar &c : unmixed) {
        if (const qsizetype at = latin.indexOf(c); at >= 0)
            c = cyrillic.at(at);
    }
    return unmixed;
}

QString soundForm(const QString &foldedWord)
{
    QString sound;
    sound.reserve(foldedWord.size());
    // т or д before с become ц and the с is consumed, ъ and ь vanish, о becomes а, and е and э
    // become и. A letter the same as the one before it is written once. For example, "детство"
    // gives "дицтва" and "касса" gives "каса".
    for (qsizetype i = 0; i < foldedWord.size(); ++i) {
        QChar c = foldedWord.at(i);
        const QChar next = i + 1 < foldedWord.size() ? foldedWord.at(i + 1) : QChar();
        if ((c == u'т' || c == u'д') && next == u'с') {
            c = u'ц';
            ++i;
        } else if (c == u'ъ' || c == u'ь') {
            continue;
        } else if (c == u'о') {
            c = u'а';
        } else if (c == u'е' || c == u'э') {
            c = u'и';
        }
        if (sound.isEmpty() || sound.back() != c)
            sound.append(c);
    }
    return sound;
}

int editDistance(std::u16string_view a, std::u16string_view b, int most)
{
    // Optimal string alignment over three rows of the table, given up once a row's best passes
    // `most`.
    if (std::abs(qsizetype(a.size()) - qsizetype(b.size())) > most)
        return most + 1;
    const std::size_t width = b.size() + 1;
    // `before` is two rows back and is used only for the swap of two neighbouring letters, which
    // costs one edit.
    std::vector<int> before(width), previous(width), current(width);
    for (std::size_t j = 0; j < width; ++j)
        previous[j] = int(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        int best = current[0];
        for (std::size_t j = 1; j < width; ++j) {
            const int change = a[i - 1] == b[j - 1] ? 0 : 1;
            int cost = std::min({ previous[j] + 1, current[j - 1] + 1, previous[j - 1] + change });
            // An adjacent transposition, e.g. "кфое" against "кофе" costs 1 rather than 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                cost = std::min(cost, before[j - 2] + 1);
            current[j] = cost;
            best = std::min(best, cost);
        }
        // A row's smallest value never drops in later rows, so once it passes `most` the answer
        // can only be "too far", reported as most + 1.
        if (best > most)
            return most + 1;
        std::swap(before, previous);
        std::swap(previous, current);
    }
    // After the last swap, `previous` holds the final row. An empty `a` skips the loop and gives
    // the length of `b`, capped at most + 1.
    return std::min(previous[b.size()], most + 1);
}

int allowedEdits(qsizetype letters)
{
    // For example, "кофе" (4 letters) allows no edit, "ремонт" (6) one, and "парикмахер" (10) two.
    return letters < 5 ? 0 : letters < 8 ? 1 : 2;
}

bool stemsMeet(std::u16string_view a, std::u16string_view b)
{
    // From here on, `a` is the shorter stem or the one of equal length.
    if (a.size() > b.size())
        std::swap(a, b);
    // Stems of equal length meet only when identical.
    if (a.size() == b.size())
        return a == b;
    // A short stem that begins the longer one meets it when both the shorter length and the extra
    // length are within the two limits.
    if (qsizetype(a.size()) >= SharedStemLetters && qsizetype(b.size() - a.size()) <= MostStemExtension
        && b.substr(0, a.size()) == a)
        return true;
    // A vowel that comes and goes before a last «к» or «ц»: «лодк» (лодки) and «лодок», «кошк»
    // and «кошек». Not before other letters, where it joins words of other meanings («ремн», of
    // «ремни», and «ремон»).
    return a.size() >= 3 && b.size() == a.size() + 1 && (b[b.size() - 2] == u'о' || b[b.size() - 2] == u'е')
        && (a.back() == u'к' || a.back() == u'ц') && b.substr(0, a.size() - 1) == a.substr(0, a.size() - 1)
        && b.back() == a.back();
}

// Creates a Russian stemmer for UTF-8 input; a null result, whatever its cause, is thrown as
// std::bad_alloc.
Stemmer::Stemmer()
    : m_stemmer(sb_stemmer_new("russian", "UTF_8"))
{
    if (!m_stemmer)
        throw std::bad_alloc();
}

Stemmer::~Stemmer()
{
    sb_stemmer_delete(m_stemmer);
}

// The stemmer's result buffer belongs to it and is overwritten by its next call. The result is
// therefore copied into a QString at once, using the length the stemmer reports, and one Stemmer
// serves one caller at a time.
QString Stemmer::stem(const QString &foldedWord)
{
    const QByteArray utf8 = foldedWord.toUtf8();
    const sb_symbol *stemmed =
        sb_stemmer_stem(m_stemmer, reinterpret_cast<const sb_symbol *>(utf8.constData()), int(utf8.size()));
    if (!stemmed)
        throw std::bad_alloc();
    return QString::fromUtf8(reinterpret_cast<const char *>(stemmed), sb_stemmer_length(m_stemmer));
}

} // namespace pickrules
