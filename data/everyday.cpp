/*
 * Turns the two tab-separated tables of the everyday dictionary into one Dictionary, and loads the
 * copy built into the program once. The phrase table gives phrases with their codes. The word
 * table gives word forms, or the first part of compounds, with the words of official names. Both
 * tables go through one line reader, which skips blank and '#' lines, splits each line on TAB and
 * stops at the first fault, tagged with its line number. The word table is read only when the
 * phrase table had no fault, and any fault empties all three lists, so a caller gets either a
 * whole dictionary or only an error.
 */
#include "data/everyday.h"

#include <QFile>

#include <functional>

namespace everyday {

namespace {

// Calls `take(number, fields)` with each line of two TAB-separated fields that is not blank or a
// comment; the first fault, with its line, ends the reading.
QString readLines(const QByteArray &text, const QString &where,
                  const std::function<QString(int, const QString &, const QString &)> &take)
{
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Numbers count from 1 and include the skipped lines, so they match the line a text editor
        // shows.
        const int number = int(i) + 1;
        const QString line = QString::fromUtf8(lines.at(i));
        // Only a '#' in the very first column makes a comment; a line with spaces before its '#'
        // is read as data.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // A line with no TAB gives one field and a line with two or more TABs gives three or more,
        // and each is a fault; `take` runs only for exactly two fields.
        const QStringList fields = line.split(QLatin1Char('\t'));
        const QString fault = fields.size() != 2 ? QStringLiteral("нужны два поля через табуляцию: %1").arg(where)
                                                 : take(number, fields.at(0), fields.at(1));
        if (!fault.isEmpty())
            return QStringLiteral("строка %1: %2").arg(number).arg(fault);
    }
    return QString();
}

} // namespace

Dictionary parse(const QByteArray &phrases, const QByteArray &words)
{
    Dictionary dictionary;
    dictionary.error = readLines(phrases, QStringLiteral("фраза и коды"),
                                 [&](int number, const QString &phraseField, const QString &codeField) {
                                     // simplified() trims and collapses inner blanks, so "ремонт
                                     // машин" and " ремонт машин" give the same phrase.
                                     const QString phrase = phraseField.simplified();
                                     // Several spaces between codes give no empty codes.
                                     const QStringList codes = codeField.split(QLatin1Char(' '), Qt::SkipEmptyParts);
                                     if (phrase.isEmpty())
                                         return QStringLiteral("пустая фраза");
                                     if (codes.isEmpty())
                                         return QStringLiteral("нет кодов");
                                     // Entries keep the file's order, duplicates included, and
                                     // their line number for later messages.
                                     dictionary.entries.push_back({ phrase, codes, number });
                                     return QString();
                                 });
    if (dictionary.error.isEmpty()) {
        const QString fault =
            readLines(words, QStringLiteral("формы слова и слова наименований"),
                      [&](int number, const QString &formField, const QString &wordField) {
                          const QStringList forms = formField.split(QLatin1Char(' '), Qt::SkipEmptyParts);
                          const QStringList meant = wordField.split(QLatin1Char(' '), Qt::SkipEmptyParts);
                          if (forms.isEmpty())
                              return QStringLiteral("нет форм слова");
                          if (meant.isEmpty())
                              return QStringLiteral("нет слов наименований");
                          // Only the first form decides the kind: "мед-" alone is stored as the
                          // first part "мед", while "мед- мёд" or a bare "-" is a fault.
                          if (forms.constFirst().endsWith(QLatin1Char('-'))) {
                              if (forms.size() != 1 || forms.constFirst().size() < 2)
                                  return QStringLiteral("первая часть сложного слова пишется одна, с дефисом в конце");
                              dictionary.firstParts.push_back({ { forms.constFirst().chopped(1) }, meant, number });
                          } else {
                              dictionary.words.push_back({ forms, meant, number });
                          }
                          return QString();
                      });
        // The prefix tells the user which table the line number belongs to, e.g. "таблица слов,
        // строка 3: нет форм слова".
        if (!fault.isEmpty())
            dictionary.error = QStringLiteral("таблица слов, ") + fault;
    }
    if (!dictionary.error.isEmpty()) {
        dictionary.entries.clear();
        dictionary.words.clear();
        dictionary.firstParts.clear();
    }
    return dictionary;
}

const Dictionary &builtIn()
{
    // A function-local static, so the resources are read and parsed on the first call only; every
    // later call returns the same object, its error included.
    static const Dictionary dictionary = [] {
        QFile phrases(QStringLiteral(":/classifier/everyday.tsv"));
        QFile words(QStringLiteral(":/classifier/words.tsv"));
        // A missing resource gives an empty dictionary with an error rather than an exception.
        if (!phrases.open(QIODevice::ReadOnly) || !words.open(QIODevice::ReadOnly))
            return Dictionary { {}, {}, {}, QStringLiteral("словарь не встроен в программу") };
        return parse(phrases.readAll(), words.readAll());
    }();
    return dictionary;
}

} // namespace everyday
