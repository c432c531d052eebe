#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The dictionary of everyday words for businesses: phrases people use («кофейня», «ремонт
// машин») and the classifier codes they mean, the most likely first. One line a phrase:
//     phrase<TAB>code code …
// Lines that start with '#' and blank lines are left out.
namespace everyday {

struct Entry
{
    QString phrase;
    QStringList codes;
    int line = 0;
};

// A line of the table of words: the forms of a word people type («шью», «шить», «шитье»), or
// the first part of compounds («мед-»), and the words of the official names it stands for.
struct Words
{
    QStringList forms;
    QStringList words;
    int line = 0;
};

struct Dictionary
{
    std::vector<Entry> entries;
    std::vector<Words> words;
    std::vector<Words> firstParts;
    // The first line that does not follow the format, and why; empty when every line does.
    QString error;
};

// The phrases, and the table of words beside them:
//     forms<TAB>words       a word's forms, then the words of the names it stands for
//     part-<TAB>words       the first part of compounds, then the words it stands for
[[nodiscard]] Dictionary parse(const QByteArray &phrases, const QByteArray &words = QByteArray());

// The dictionary built into the program.
[[nodiscard]] const Dictionary &builtIn();

} // namespace everyday
