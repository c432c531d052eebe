#include "data/everyday.h"

#include <QFile>

namespace everyday {

Dictionary parse(const QByteArray &text)
{
    Dictionary dictionary;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = int(i) + 1;
        const QString line = QString::fromUtf8(lines.at(i));
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        const auto fail = [&](const QString &why) {
            dictionary.error = QStringLiteral("строка %1: %2").arg(number).arg(why);
            dictionary.entries.clear();
            return dictionary;
        };
        if (fields.size() != 2)
            return fail(QStringLiteral("нужны два поля через табуляцию: фраза и коды"));
        const QString phrase = fields.at(0).simplified();
        const QStringList codes = fields.at(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (phrase.isEmpty())
            return fail(QStringLiteral("пустая фраза"));
        if (codes.isEmpty())
            return fail(QStringLiteral("нет кодов"));
        dictionary.entries.push_back({ phrase, codes, number });
    }
    return dictionary;
}

const Dictionary &builtIn()
{
    static const Dictionary dictionary = [] {
        QFile file(QStringLiteral(":/classifier/everyday.tsv"));
        if (!file.open(QIODevice::ReadOnly))
            return Dictionary { {}, QStringLiteral("словарь не встроен в программу") };
        return parse(file.readAll());
    }();
    return dictionary;
}

} // namespace everyday
