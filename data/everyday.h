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

struct Dictionary
{
    std::vector<Entry> entries;
    // The first line that does not follow the format, and why; empty when every line does.
    QString error;
};

[[nodiscard]] Dictionary parse(const QByteArray &text);

// The dictionary built into the program.
[[nodiscard]] const Dictionary &builtIn();

} // namespace everyday
