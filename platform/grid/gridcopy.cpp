/*
 * Turns grid values into clipboard text: cellText cleans one value, and rowsText runs it over
 * every cell, joining cells with tabs and rows with line feeds.
 */
#include "grid/gridcopy.h"

namespace gridcopy {

namespace {

bool isBidiControl(char16_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

bool breaksStructure(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

bool startsFormula(char16_t c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@';
}

} // namespace

QString cellText(const QString &value)
{
    QString text;
    // One place more than the value, for the apostrophe that may be put in front.
    text.reserve(value.size() + 1);
    for (const QChar c : value) {
        if (isBidiControl(c.unicode()))
            continue;
        text += breaksStructure(c.unicode()) ? QChar(u' ') : c;
    }
    // Only the first non-blank character decides, and the loop stops there either way: "  =1+1"
    // becomes "'  =1+1", while "a=1" is left as it is.
    for (const QChar c : std::as_const(text)) {
        if (c == u' ')
            continue;
        if (startsFormula(c.unicode()))
            text.prepend(QLatin1Char('\''));
        break;
    }
    return text;
}

// An empty list gives an empty string; a row without values gives an empty line.
QString rowsText(const QList<QStringList> &rows)
{
    QStringList lines;
    lines.reserve(rows.size());
    for (const QStringList &row : rows) {
        QStringList cells;
        cells.reserve(row.size());
        for (const QString &value : row)
            cells << cellText(value);
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace gridcopy
