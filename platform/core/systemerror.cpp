/*
 * Maps errno values met while reading, copying and saving files to fixed Russian phrases; any
 * other number falls to a generic phrase carrying the number and strerror()'s text.
 */
#include "core/systemerror.h"

#include <cerrno>
#include <cstring>

QString systemErrorText(int errorNumber)
{
    switch (errorNumber) {
    case ENOENT:
        return QStringLiteral("нет такого файла или папки");
    case EACCES:
    // EACCES and EPERM come out as one phrase.
    case EPERM:
        return QStringLiteral("нет доступа");
    case EROFS:
        return QStringLiteral("файловая система только для чтения");
    case ENOSPC:
        return QStringLiteral("на диске не осталось места");
    case EDQUOT:
        return QStringLiteral("превышена дисковая квота");
    case EFBIG:
        return QStringLiteral("файл достиг предельного размера файлов, заданного для программы (ulimit -f)");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода на устройстве");
    case EISDIR:
        return QStringLiteral("это папка");
    case ENOTDIR:
        return QStringLiteral("часть пути — не папка");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя");
    case ELOOP:
        return QStringLiteral("слишком много символических ссылок подряд");
    case ENOMEM:
        return QStringLiteral("недостаточно памяти");
    default:
        // For example, an errno not listed above, such as EBUSY, yields its number followed by
        // strerror()'s text in brackets; fromLocal8Bit decodes that text in the locale's encoding.
        return QStringLiteral("системная ошибка %1 (%2)")
            .arg(QString::number(errorNumber), QString::fromLocal8Bit(std::strerror(errorNumber)));
    }
}
