/*
 * Command-line front end: reads the arguments, prints help or the version, or passes the CSV path,
 * the database path and the force flag to csvimport::importFile, then prints its message and
 * returns its exit code. The interruption handler is installed before the arguments are read, so a
 * signal at any later point goes through it. An unknown option ends the program at once, so
 * "--help --bogus" is a usage error. Help is answered before the version, and both before any
 * check of the file arguments.
 */
#include "data/databasepath.h"
#include "import/csvimport.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <new>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// Prefixes every diagnostic and is copied into the interruption handler's message by
// handleInterruptions.
const char ProgramName[] = "tarlis-import";

// Writes the raw UTF-8 bytes whatever the locale, and flushes at once so that text the
// interruption handler later writes straight to the descriptor cannot come before it.
void print(std::FILE *stream, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, std::size_t(utf8.size()), stream);
    std::fflush(stream);
}

QString usageLine()
{
    return QStringLiteral("Использование: %1 [--force] ФАЙЛ.csv [БАЗА]\n").arg(QLatin1String(ProgramName));
}

QString helpText()
{
    // usageLine has already filled its own %1, so the arg call below fills only the default
    // database path in the help text.
    return usageLine()
        + QStringLiteral(R"(
Загружает классификатор ОКВЭД 2 из CSV-файла открытых данных в новую базу
SQLite программы (таблица CODEVDT). БАЗА по умолчанию — %1
относительно текущей папки; недостающая папка создаётся.

В файле по записи на строку, три поля в двойных кавычках через «;»: буква
раздела, код (у заголовка раздела — пробел) и наименование. Кодировка UTF-8
или Windows-1251 определяется сама.

База пишется во временный скрытый файл рядом и только целиком занимает своё
место, поэтому при любой ошибке и при прерывании (Ctrl+C, SIGTERM) прежний
файл не меняется, а временный удаляется. Если загрузку убили (kill -9),
её временный файл удалит следующая загрузка в ту же папку.

Параметры:
  -f, --force    заменить существующую базу
  -h, --help     показать эту справку и выйти
      --version  показать версию и выйти

Коды завершения:
  0  база записана
  1  ошибка в параметрах командной строки
  2  ошибка во входном файле: он не читается, неверная кодировка,
     ошибка CSV или недопустимое содержимое
  3  базу не удаётся записать: файл уже есть, а --force не указан,
     нет доступа к папке, ошибка SQLite
)")
              .arg(QLatin1String(DatabasePath));
}

// Returns ExitUsage so that callers can return its result straight from main.
int usageError(const QString &problem)
{
    print(stderr,
          QStringLiteral("%1: %2\n").arg(QLatin1String(ProgramName), problem) + usageLine()
              + QStringLiteral("Подробнее: %1 --help\n").arg(QLatin1String(ProgramName)));
    return csvimport::ExitUsage;
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // Sets the console to UTF-8 so the UTF-8 bytes written by print show as Cyrillic.
    SetConsoleOutputCP(CP_UTF8);
#endif
    QCoreApplication app(argc, argv);
    csvimport::handleInterruptions(ProgramName);

    bool force = false;
    bool help = false;
    bool version = false;
    bool optionsEnded = false;
    QStringList files;
    const QStringList arguments = QCoreApplication::arguments();
    // After "--" every argument is a file, and so is a lone "-" or anything not starting with '-';
    // for example "-f -- -x.csv" sets force and gives files ["-x.csv"].
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (optionsEnded || argument == QLatin1String("-") || !argument.startsWith(QLatin1Char('-')))
            files.append(argument);
        else if (argument == QLatin1String("--"))
            optionsEnded = true;
        else if (argument == QLatin1String("-f") || argument == QLatin1String("--force"))
            force = true;
        else if (argument == QLatin1String("-h") || argument == QLatin1String("--help"))
            help = true;
        else if (argument == QLatin1String("--version"))
            version = true;
        else
            return usageError(QStringLiteral("неизвестный параметр «%1»").arg(argument));
    }

    if (help) {
        print(stdout, helpText());
        return csvimport::ExitSuccess;
    }
    if (version) {
        print(stdout, QStringLiteral("%1 %2\n").arg(QLatin1String(ProgramName), QLatin1String(TARLIS_IMPORT_VERSION)));
        return csvimport::ExitSuccess;
    }
    if (files.isEmpty())
        return usageError(QStringLiteral("не указан CSV-файл"));
    if (files.size() > 2)
        return usageError(QStringLiteral("лишний аргумент «%1»").arg(files[2]));

    // The second positional argument is the database; without it, the default path is taken
    // relative to the current folder.
    const QString database = files.size() == 2 ? files[1] : QString::fromLatin1(DatabasePath);
    try {
        const csvimport::ImportResult result = csvimport::importFile(files[0], database, force);
        // importFile can also report a usage problem, which is shown with the usage line; success
        // goes to stdout, other failures to stderr with the program name.
        if (result.exitCode == csvimport::ExitUsage)
            return usageError(result.message);
        if (result.exitCode == csvimport::ExitSuccess)
            print(stdout, result.message + QLatin1Char('\n'));
        else
            print(stderr, QStringLiteral("%1: %2\n").arg(QLatin1String(ProgramName), result.message));
        return result.exitCode;
    } catch (const std::bad_alloc &) {
        print(stderr,
              QStringLiteral("%1: недостаточно памяти, чтобы загрузить файл «%2»\n")
                  .arg(QLatin1String(ProgramName), files[0]));
        return csvimport::ExitBadInput;
    } catch (const std::exception &error) {
        print(stderr,
              QStringLiteral("%1: внутренняя ошибка при загрузке файла «%2»: %3\n")
                  .arg(QLatin1String(ProgramName), files[0], QString::fromUtf8(error.what())));
        return csvimport::ExitBadInput;
    }
}
