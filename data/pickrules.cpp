#include "data/pickrules.h"

#include <libstemmer.h>

#include <QRegularExpression>

#include <new>

namespace pickrules {

QString fold(const QString &text)
{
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
    return !query.isEmpty() && query.back().isLetterOrNumber();
}

bool isStopWord(const QString &foldedWord)
{
    static const QStringList stopWords = {
        QStringLiteral("и"),   QStringLiteral("или"), QStringLiteral("а"),   QStringLiteral("в"),  QStringLiteral("во"),
        QStringLiteral("на"),  QStringLiteral("по"),  QStringLiteral("для"), QStringLiteral("с"),  QStringLiteral("со"),
        QStringLiteral("к"),   QStringLiteral("ко"),  QStringLiteral("от"),  QStringLiteral("из"), QStringLiteral("за"),
        QStringLiteral("о"),   QStringLiteral("об"),  QStringLiteral("без"), QStringLiteral("у"),  QStringLiteral("до"),
        QStringLiteral("при"), QStringLiteral("не"),
    };
    return stopWords.contains(foldedWord);
}

std::optional<QString> typedCode(const QString &query)
{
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
    return codeDigits(code).size() >= 4;
}

bool isSectionCode(const QString &code)
{
    return code.size() == 1 && code.at(0).isLetter();
}

QString levelName(const QString &code)
{
    if (isSectionCode(code))
        return QStringLiteral("Раздел");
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
    QString shorter = code.left(code.size() - 1);
    while (shorter.endsWith(QLatin1Char('.')))
        shorter.chop(1);
    return shorter;
}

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
