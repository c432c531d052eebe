#include "data/findsearch.h"

#include "db/zconnection.h"
#include "db/zerror.h"
#include "db/zquery.h"
#include "db/ztable.h"

#include <QCoreApplication>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>

namespace {

// The letters as UTF-8 byte pairs: capitals А–Я are D0 90–D0 AF and Ё is D0 81; small а–п are
// D0 B0–D0 BF, р–я are D1 80–D1 8F and ё is D1 91. Letters never overlap (a first byte is never
// a second byte), so one left-to-right pass changes exactly the letters a pass per letter would.
bool foldPair(char &first, char &second, bool toLower)
{
    const auto a = std::uint8_t(first);
    const auto b = std::uint8_t(second);
    if (toLower) {
        if (a != 0xD0)
            return false;
        if (b >= 0x90 && b <= 0x9F) { // А–П → а–п
            second = char(b + 0x20);
            return true;
        }
        if (b >= 0xA0 && b <= 0xAF) { // Р–Я → р–я
            first = char(0xD1);
            second = char(b - 0x20);
            return true;
        }
        if (b == 0x81) { // Ё → ё
            first = char(0xD1);
            second = char(0x91);
            return true;
        }
        return false;
    }
    if (a == 0xD0 && b >= 0xB0 && b <= 0xBF) { // а–п → А–П
        second = char(b - 0x20);
        return true;
    }
    if (a == 0xD1 && b >= 0x80 && b <= 0x8F) { // р–я → Р–Я
        first = char(0xD0);
        second = char(b + 0x20);
        return true;
    }
    if (a == 0xD1 && b == 0x91) { // ё → Ё
        first = char(0xD0);
        second = char(0x81);
        return true;
    }
    return false;
}

} // namespace

QByteArray LUCase(QByteArray S, qint16 Mode)
{
    const bool toLower = Mode == 0;
    char *bytes = S.data();
    const qsizetype length = S.size();
    for (qsizetype i = 0; i + 1 < length;) {
        if (foldPair(bytes[i], bytes[i + 1], toLower))
            i += 2;
        else
            i += 1;
    }
    return S;
}

SearchForms makeSearchForms(const QByteArray &text)
{
    SearchForms forms;
    forms.lower = LUCase(text, 0);
    forms.capitalised = LUCase(text.left(2), 1) + LUCase(text.mid(2), 0);
    forms.asTyped = text;
    return forms;
}

const char FindStatement[] = "SELECT ID, NAME FROM CODEVDT"
                             " WHERE NAME LIKE :P1 OR NAME LIKE :P2 OR CODE LIKE :P3"
                             " ORDER BY CODE";

FindPatterns makeFindPatterns(const SearchForms &forms)
{
    return { '%' + forms.lower + '%', '%' + forms.capitalised + '%', forms.asTyped + '%' };
}

bool isSearchable(const QByteArray &text)
{
    return !text.contains('\0');
}

namespace {

// Whether any code or name of the classifier is long enough to hold a match of the text: '%'
// matches nothing at the least, and any other character one byte.
bool anyValueAsLongAs(TZConnection *connection, const QByteArray &text)
{
    TZReadOnlyQuery probe;
    probe.setConnection(connection);
    probe.setSQL(QStringLiteral("SELECT 1 FROM CODEVDT"
                                " WHERE length(CAST(NAME AS BLOB)) >= :N OR length(CAST(CODE AS BLOB)) >= :N LIMIT 1"));
    probe.setParamValue(QStringLiteral("N"), qlonglong(text.size() - text.count('%')));
    probe.Open();
    return probe.RecordCount() > 0;
}

bool isMatchable(TZReadOnlyQuery &query, const QByteArray &text, const FindPatterns &patterns)
{
    if (!isSearchable(text))
        return false;
    const int longest =
        int(std::max({ patterns.nameLower.size(), patterns.nameCapitalised.size(), patterns.codeStart.size() }));
    const int limit = sqlite3_limit(query.connection()->handle(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
    if (longest <= limit)
        return true;
    if (!anyValueAsLongAs(query.connection(), text))
        return false;
    throw EZDatabaseError(QCoreApplication::translate("Find",
                                                      "Текст поиска слишком длинный: больше %1 байт "
                                                      "образец поиска SQLite сравнить не может. Сократите текст.")
                              .arg(limit - 2),
                          QString());
}

} // namespace

void openFindQuery(TZReadOnlyQuery &query, const QByteArray &text)
{
    if (TZConnection *connection = query.connection(); connection && connection->Connected())
        requireOrdinaryTable(*connection, QStringLiteral("CODEVDT"),
                             QCoreApplication::translate("Find", "Не удалось выполнить запрос к базе данных %1.")
                                 .arg(connection->fileLabel()));
    const FindPatterns patterns = makeFindPatterns(makeSearchForms(text));
    const bool matchable = query.connection() && query.connection()->Connected() && isMatchable(query, text, patterns);
    query.Close();
    query.setSQL(QString::fromLatin1(FindStatement));
    // A null pattern matches no row.
    query.setParamValue(QStringLiteral("P1"), matchable ? QVariant(patterns.nameLower) : QVariant());
    query.setParamValue(QStringLiteral("P2"), matchable ? QVariant(patterns.nameCapitalised) : QVariant());
    query.setParamValue(QStringLiteral("P3"), matchable ? QVariant(patterns.codeStart) : QVariant());
    query.Open();
    query.First();
}
