/*
 * Turns SQLite failures into Russian messages: a phrase chosen by the primary result code, the
 * system's reason appended for file errors, and the engine's English text kept in brackets; a null
 * handle is read as the engine running out of memory.
 */
#include "db/enginemessage.h"

#include "core/systemerror.h"

#include <QRegularExpression>

#include <sqlite3.h>

namespace {

// The engine's own words for a missing table or column name what is missing; the rest of its
// errors in a statement are said in general.
QString statementFailure(const QString &english)
{
    // Anchored at both ends, so only a whole message matches; "no such column: NAME" gives
    // captured(1) "column" and captured(2) "NAME".
    static const QRegularExpression missing(QStringLiteral("^no such (table|column): (.+)$"));
    const QRegularExpressionMatch match = missing.match(english);
    if (!match.hasMatch())
        return QStringLiteral("ошибка в запросе к базе данных");
    return match.captured(1) == QLatin1String("table")
        ? QStringLiteral("в базе нет таблицы %1").arg(match.captured(2))
        : QStringLiteral("в таблице нет столбца %1").arg(match.captured(2));
}

QString russian(int extendedCode, const QString &english, int systemError)
{
    // Only the IOERR and CANTOPEN phrases append this; with systemError 0 it stays empty and
    // nothing is added.
    const QString system = systemError != 0 ? QStringLiteral(": ") + systemErrorText(systemError) : QString();
    // An extended code carries its primary code in the low 8 bits, so SQLITE_IOERR_READ (266, that
    // is 10 plus 1<<8) lands on SQLITE_IOERR.
    switch (extendedCode & 0xff) {
    case SQLITE_ERROR:
        return statementFailure(english);
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("нет доступа");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("база данных заблокирована другой программой, которая в неё пишет");
    case SQLITE_NOMEM:
        return QStringLiteral("не хватает памяти");
    case SQLITE_READONLY:
        return QStringLiteral("базу данных можно только читать");
    case SQLITE_INTERRUPT:
        return QStringLiteral("работа с базой данных прервана");
    case SQLITE_IOERR:
        return QStringLiteral("ошибка чтения файла") + system;
    case SQLITE_CORRUPT:
        return QStringLiteral("файл базы данных повреждён");
    case SQLITE_FULL:
        return QStringLiteral("на диске не осталось места");
    case SQLITE_CANTOPEN:
        return QStringLiteral("файл не удаётся открыть") + system;
    case SQLITE_SCHEMA:
        return QStringLiteral("структура базы данных изменилась во время чтения");
    case SQLITE_TOOBIG:
        return QStringLiteral("значение в базе данных слишком велико");
    case SQLITE_NOTADB:
        return QStringLiteral("файл не является базой данных SQLite");
    default:
        // The default shows the full extended code, not the masked one.
        return QStringLiteral("ошибка базы данных (код %1)").arg(extendedCode);
    }
}

} // namespace

QString engineMessage(int extendedCode, const QString &english, int systemError)
{
    return QStringLiteral("%1 (подробности: %2)").arg(russian(extendedCode, english, systemError), english);
}

QString engineMessage(sqlite3 *db)
{
    // With no handle to ask, the message is built from SQLITE_NOMEM and the engine's usual English
    // words for it.
    if (!db)
        return engineMessage(SQLITE_NOMEM, QStringLiteral("out of memory"));
    return engineMessage(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)), sqlite3_system_errno(db));
}
