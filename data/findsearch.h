#pragma once

#include <QByteArray>
#include <QtGlobal>

class TZReadOnlyQuery;

// Changes the case of the 33 Russian letters (ё/Ё included) in UTF-8 text, byte by byte: Mode
// 0 lowers capitals, any other Mode raises small letters. Every other byte stays as it is, a
// lone byte of a letter cut in two included.
[[nodiscard]] QByteArray LUCase(QByteArray S, qint16 Mode);

// The three forms a search text is looked for in: the lower form and the capitalised form in
// names (so a Russian word is found whatever case it was typed in), the text as typed at the
// start of codes. The capitalised form raises the text's first two bytes, which is the first
// letter when that is a Russian one, and lowers the rest.
struct SearchForms
{
    QByteArray lower;
    QByteArray capitalised;
    QByteArray asTyped;
};

[[nodiscard]] SearchForms makeSearchForms(const QByteArray &text);

// The one statement the Find command runs. The user's text only ever reaches it as the values
// of :P1, :P2 and :P3, where '%' and '_' keep their pattern meaning.
extern const char FindStatement[];

struct FindPatterns
{
    QByteArray nameLower;       // :P1
    QByteArray nameCapitalised; // :P2
    QByteArray codeStart;       // :P3
};

[[nodiscard]] FindPatterns makeFindPatterns(const SearchForms &forms);

// Whether the engine's LIKE can compare patterns of this text at all: it compares text only up to a
// NUL byte, so a text holding one can match nothing the engine compares.
[[nodiscard]] bool isSearchable(const QByteArray &text);

// Runs a new search for a text on the query: closed, given the statement and the patterns of
// the text, opened, and on its first row (no row when nothing matches). A text that nothing can
// match (see isSearchable(), and a text longer than every code and name) gives an empty result;
// a text too long for the engine's patterns while such long values exist is an error.
void openFindQuery(TZReadOnlyQuery &query, const QByteArray &text);
