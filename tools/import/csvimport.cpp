#include "import/csvimport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <csv.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace csvimport {

namespace {

const char CreateTableSql[] = "CREATE TABLE CODEVDT (id INTEGER PRIMARY KEY, CODE TEXT, NAME TEXT)";
const char InsertSql[] = "INSERT INTO CODEVDT (id, CODE, NAME) VALUES (?, ?, ?)";

QString quoted(const QString &text)
{
    return QStringLiteral("«%1»").arg(text);
}

QString quoted(std::string_view utf8)
{
    return quoted(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

int lineAt(std::string_view text, std::size_t offset)
{
    return int(std::count(text.begin(), text.begin() + std::ptrdiff_t(offset), '\n')) + 1;
}

std::string_view trimmedSpaces(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

bool hasControlCharacter(std::string_view s)
{
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

bool isBlankLine(std::string_view line)
{
    return std::all_of(line.begin(), line.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// What libcsv hands over while one physical line is fed to it. Field text is copied straight
// into the result's block; it fits, because no field is longer than its raw bytes in the file.
struct LineRecords
{
    char *storage = nullptr;
    std::size_t capacity = 0;
    std::size_t used = 0;
    bool overflow = false;
    std::string_view fields[3];
    int fieldCount = 0;
    std::string_view record[3];
    int recordFieldCount = 0;
    int recordCount = 0;
};

void onField(void *data, std::size_t length, void *context)
{
    auto *state = static_cast<LineRecords *>(context);
    if (length > state->capacity - state->used) {
        state->overflow = true;
        return;
    }
    if (state->fieldCount < 3) {
        char *to = state->storage + state->used;
        if (length > 0)
            std::memcpy(to, data, length);
        state->used += length;
        state->fields[state->fieldCount] = std::string_view(to, length);
    }
    ++state->fieldCount;
}

void onRecord(int, void *context)
{
    auto *state = static_cast<LineRecords *>(context);
    if (++state->recordCount == 1) {
        std::copy(std::begin(state->fields), std::end(state->fields), std::begin(state->record));
        state->recordFieldCount = state->fieldCount;
    }
    state->fieldCount = 0;
}

// Open addressing over entry indices: a million codes without a million allocations. Each slot
// keeps part of the hash, so a probe rarely has to look at the entry itself.
class CodeSet
{
public:
    explicit CodeSet(std::size_t expected)
    {
        std::size_t size = 16;
        while (size < expected * 2)
            size *= 2;
        m_slots.assign(size, Slot());
        m_mask = size - 1;
    }

    // The index of an earlier entry with the same code, or -1 once this one is remembered.
    std::ptrdiff_t insert(const std::vector<Entry> &entries, std::size_t index)
    {
        const std::string_view code = entries[index].code;
        const std::size_t hash = std::hash<std::string_view>()(code);
        const auto tag = std::uint32_t(std::uint64_t(hash) >> 32);
        std::size_t slot = hash & m_mask;
        while (m_slots[slot].entry != 0) {
            const std::size_t other = m_slots[slot].entry - 1;
            if (m_slots[slot].tag == tag && entries[other].code == code)
                return std::ptrdiff_t(other);
            slot = (slot + 1) & m_mask;
        }
        m_slots[slot] = {tag, std::uint32_t(index + 1)};
        return -1;
    }

private:
    struct Slot
    {
        std::uint32_t tag = 0;
        std::uint32_t entry = 0; // index + 1; 0 marks a free slot
    };
    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
};

class CsvParser
{
public:
    CsvParser()
    {
        csv_init(&m_parser, CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL);
        csv_set_delim(&m_parser, ';');
        csv_set_quote(&m_parser, '"');
    }
    ~CsvParser() { csv_free(&m_parser); }
    CsvParser(const CsvParser &) = delete;
    CsvParser &operator=(const CsvParser &) = delete;

    csv_parser *get() { return &m_parser; }

private:
    csv_parser m_parser {};
};

void fail(ParseResult &result, InputError error, int line, const QString &message)
{
    result.error = error;
    result.line = line;
    result.message = message;
    result.entries.clear();
    result.text.reset();
}

} // namespace

ParseResult parseClassifier(std::string_view bytes)
{
    ParseResult result;

    std::string converted;
    std::string_view text = bytes;
    if (isValidUtf8(bytes)) {
        result.encoding = Encoding::Utf8;
        const std::string_view bom = "\xEF\xBB\xBF";
        if (text.substr(0, bom.size()) == bom)
            text.remove_prefix(bom.size());
    } else {
        result.encoding = Encoding::Windows1251;
        std::size_t badOffset = 0;
        if (!windows1251ToUtf8(bytes, converted, &badOffset)) {
            const auto bad = unsigned(static_cast<unsigned char>(bytes[badOffset]));
            fail(result, InputError::InvalidEncoding, lineAt(bytes, badOffset),
                 QStringLiteral("файл не в UTF-8, а в Windows-1251 нет символа с кодом 0x%1")
                     .arg(QString::number(bad, 16).toUpper()));
            return result;
        }
        text = converted;
    }

    CsvParser parser;

    const std::size_t lineCount = std::size_t(std::count(text.begin(), text.end(), '\n')) + 1;
    result.entries.reserve(lineCount);
    CodeSet codes(lineCount);
    result.text.reset(new char[std::max<std::size_t>(text.size(), 1)]);

    LineRecords state;
    state.storage = result.text.get();
    state.capacity = text.size();
    int lineNumber = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        ++lineNumber;
        const std::size_t newline = text.find('\n', pos);
        const bool terminated = newline != std::string_view::npos;
        const std::size_t next = terminated ? newline + 1 : text.size();
        const std::string_view line = text.substr(pos, next - pos);
        pos = next;

        if (isBlankLine(line))
            continue;

        state.recordCount = 0;
        state.fieldCount = 0;
        if (csv_parse(parser.get(), line.data(), line.size(), onField, onRecord, &state) != line.size()) {
            if (csv_error(parser.get()) != CSV_EPARSE)
                throw std::bad_alloc();
            fail(result, InputError::MisplacedQuote, lineNumber,
                 QStringLiteral("кавычка не на своём месте: поле должно быть целиком в кавычках, "
                                "а кавычка внутри него — удвоена (\"\")"));
            return result;
        }
        if (!terminated && csv_fini(parser.get(), onField, onRecord, &state) != 0) {
            fail(result, InputError::UnterminatedQuote, lineNumber, QStringLiteral("не закрыта кавычка"));
            return result;
        }
        if (state.overflow)
            throw std::logic_error("CSV field longer than its line");
        if (state.recordCount == 0) {
            // The line end went into a quoted field, so its quote was never closed.
            fail(result, InputError::UnterminatedQuote, lineNumber, QStringLiteral("не закрыта кавычка"));
            return result;
        }
        if (state.recordCount > 1) {
            fail(result, InputError::SeveralRecordsOnLine, lineNumber,
                 QStringLiteral("в строке больше одной записи (лишний символ возврата каретки)"));
            return result;
        }

        if (state.recordFieldCount != 3) {
            fail(result, InputError::WrongFieldCount, lineNumber,
                 QStringLiteral("полей %1, а должно быть 3 (раздел; код; наименование)").arg(state.recordFieldCount));
            return result;
        }
        const std::string_view sectionField = state.record[0];
        const std::string_view codeField = state.record[1];
        const std::string_view name = state.record[2];
        if (hasControlCharacter(sectionField) || hasControlCharacter(codeField) || hasControlCharacter(name)) {
            fail(result, InputError::ControlCharacter, lineNumber,
                 QStringLiteral("в поле управляющий символ (табуляция, возврат каретки и т. п.)"));
            return result;
        }

        std::string_view code = trimmedSpaces(codeField);
        if (code.empty())
            code = trimmedSpaces(sectionField); // a section heading
        if (code.empty()) {
            fail(result, InputError::MissingCode, lineNumber, QStringLiteral("пусты и код, и буква раздела"));
            return result;
        }
        if (code.size() > MaxCodeBytes) {
            fail(result, InputError::CodeTooLong, lineNumber,
                 QStringLiteral("код длиннее %1 байт").arg(QString::number(MaxCodeBytes)));
            return result;
        }
        if (name.empty()) {
            fail(result, InputError::EmptyName, lineNumber,
                 QStringLiteral("пустое наименование у кода %1").arg(quoted(code)));
            return result;
        }
        if (name.size() > MaxNameBytes) {
            fail(result, InputError::NameTooLong, lineNumber,
                 QStringLiteral("наименование длиннее %1 байт (в нём %2 байт в UTF-8)")
                     .arg(QString::number(MaxNameBytes), QString::number(name.size())));
            return result;
        }

        result.entries.push_back({code, name, lineNumber});
        const std::ptrdiff_t earlier = codes.insert(result.entries, result.entries.size() - 1);
        if (earlier >= 0) {
            fail(result, InputError::DuplicateCode, lineNumber,
                 QStringLiteral("код %1 повторяется, он уже был в строке %2")
                     .arg(quoted(code), QString::number(result.entries[std::size_t(earlier)].line)));
            return result;
        }
    }

    if (result.entries.empty())
        fail(result, InputError::NoEntries, 0, QStringLiteral("в файле нет ни одной записи"));
    return result;
}

namespace {

std::filesystem::path fsPath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// SQLite is left without syncing for speed; the file is flushed once here, before it is
// renamed into place, so that a crash cannot leave a half-written file under the target's name.
bool syncFile(const QString &path)
{
#ifdef Q_OS_WIN
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    return _commit(file.handle()) == 0;
#else
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
#endif
}

void syncFolder([[maybe_unused]] const QString &path)
{
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

QString sqliteMessage(sqlite3 *db, int rc)
{
    return QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

// Fills a fresh database file; returns an empty string or the engine's complaint.
QString fillDatabase(const QString &path, const std::vector<Entry> &entries)
{
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        QString message = sqliteMessage(db, rc);
        sqlite3_close(db);
        return message;
    }

    sqlite3_stmt *insert = nullptr;
    QString error;
    auto check = [&](int code, int expected = SQLITE_OK) {
        if (code != expected && error.isEmpty())
            error = sqliteMessage(db, code);
        return error.isEmpty();
    };

    // No journal and no syncing: the file is nobody's database until it is renamed into place.
    // Neither setting is stored in the file, so it opens later as an ordinary rollback-journal one.
    if (check(sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr))
        && check(sqlite3_exec(db, CreateTableSql, nullptr, nullptr, nullptr))
        && check(sqlite3_prepare_v2(db, InsertSql, -1, &insert, nullptr))) {
        sqlite3_int64 id = 0;
        for (const Entry &entry : entries) {
            if (!check(sqlite3_bind_int64(insert, 1, ++id))
                || !check(sqlite3_bind_text(insert, 2, entry.code.data(), int(entry.code.size()), SQLITE_STATIC))
                || !check(sqlite3_bind_text(insert, 3, entry.name.data(), int(entry.name.size()), SQLITE_STATIC))
                || !check(sqlite3_step(insert), SQLITE_DONE) || !check(sqlite3_reset(insert)))
                break;
        }
    }
    sqlite3_finalize(insert);
    if (error.isEmpty())
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    rc = sqlite3_close(db);
    if (error.isEmpty() && rc != SQLITE_OK)
        error = QString::fromUtf8(sqlite3_errstr(rc));
    return error;
}

void removeDatabaseFiles(const QString &path)
{
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

} // namespace

WriteResult writeDatabase(const std::vector<Entry> &entries, const QString &path, bool replace)
{
    const QFileInfo target(path);
    const QString shownPath = QDir::toNativeSeparators(path);
    if (!replace && (target.exists() || target.isSymLink()))
        return {WriteStatus::TargetExists,
                QStringLiteral("файл %1 уже существует; чтобы заменить его, добавьте --force").arg(quoted(shownPath))};

    // Folders that do not exist yet, outermost first; removed again if the import fails.
    const QString folder = target.absolutePath();
    QStringList createdFolders;
    for (QString dir = folder; !QFileInfo::exists(dir);) {
        createdFolders.prepend(dir);
        const QString parent = QFileInfo(dir).absolutePath();
        if (parent == dir)
            break;
        dir = parent;
    }
    auto removeCreatedFolders = [&createdFolders]() {
        for (auto it = createdFolders.crbegin(); it != createdFolders.crend(); ++it)
            QDir().rmdir(*it);
        createdFolders.clear();
    };
    for (qsizetype i = 0; i < createdFolders.size(); ++i) {
        if (!QDir().mkdir(createdFolders[i])) {
            const QString dir = createdFolders[i];
            createdFolders.erase(createdFolders.begin() + i, createdFolders.end());
            removeCreatedFolders();
            return {WriteStatus::Failed,
                    QStringLiteral("не удаётся создать папку %1").arg(quoted(QDir::toNativeSeparators(dir)))};
        }
    }

    // A name of our own rather than QTemporaryFile's: the file must get the permissions of any
    // new file, and a name that cannot be made must fail here, not later.
    QString temporaryPath;
    for (int attempt = 0; attempt < 16 && temporaryPath.isEmpty(); ++attempt) {
        const QString candidate = folder + QLatin1String("/.") + target.fileName() + QLatin1Char('.')
            + QString::number(QRandomGenerator::global()->generate64(), 36);
        QFile file(candidate);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            temporaryPath = candidate;
        else if (!QFileInfo::exists(candidate))
            break;
    }
    if (temporaryPath.isEmpty()) {
        removeCreatedFolders();
        return {WriteStatus::Failed,
                QStringLiteral("не удаётся создать файл в папке %1: нет доступа на запись, нет места "
                               "или слишком длинное имя")
                    .arg(quoted(QDir::toNativeSeparators(folder)))};
    }

    auto failed = [&](const QString &message) {
        removeDatabaseFiles(temporaryPath);
        removeCreatedFolders();
        return WriteResult {WriteStatus::Failed, message};
    };

    const QString engineError = fillDatabase(temporaryPath, entries);
    if (!engineError.isEmpty())
        return failed(QStringLiteral("ошибка SQLite при записи базы %1: %2").arg(quoted(shownPath), engineError));

    if (!syncFile(temporaryPath))
        return failed(QStringLiteral("не удаётся сохранить на диск файл базы %1").arg(quoted(shownPath)));

    if (replace) {
        std::error_code error;
        std::filesystem::rename(fsPath(temporaryPath), fsPath(target.absoluteFilePath()), error);
        if (error)
            return failed(QFileInfo(target.absoluteFilePath()).isDir()
                              ? QStringLiteral("%1 — это папка, а не файл базы").arg(quoted(shownPath))
                              : QStringLiteral("не удаётся заменить файл %1").arg(quoted(shownPath)));
    } else if (!QFile::rename(temporaryPath, target.absoluteFilePath())) {
        // QFile::rename never overwrites, so a file that appeared meanwhile is kept.
        const bool appeared = QFileInfo::exists(target.absoluteFilePath());
        WriteResult result = failed(QStringLiteral("не удаётся записать файл %1").arg(quoted(shownPath)));
        if (appeared) {
            result.status = WriteStatus::TargetExists;
            result.message = QStringLiteral("файл %1 уже существует; чтобы заменить его, добавьте --force")
                                 .arg(quoted(shownPath));
        }
        return result;
    }
    syncFolder(folder);
    return {WriteStatus::Written, QString()};
}

QString entryCountText(std::size_t count)
{
    const std::size_t lastTwo = count % 100;
    const std::size_t last = count % 10;
    QString word;
    if (lastTwo >= 11 && lastTwo <= 14)
        word = QStringLiteral("записей");
    else if (last == 1)
        word = QStringLiteral("запись");
    else if (last >= 2 && last <= 4)
        word = QStringLiteral("записи");
    else
        word = QStringLiteral("записей");
    return QStringLiteral("%1 %2").arg(QString::number(count), word);
}

ImportResult importFile(const QString &csvPath, const QString &dbPath, bool replace)
{
    ImportResult result;
    const QString shownCsv = quoted(QDir::toNativeSeparators(csvPath));

    // Checked before reading, so that a large file is not parsed for nothing.
    if (!replace && (QFileInfo::exists(dbPath) || QFileInfo(dbPath).isSymLink())) {
        result.exitCode = ExitCannotWrite;
        result.message = QStringLiteral("файл %1 уже существует; чтобы заменить его, добавьте --force")
                             .arg(quoted(QDir::toNativeSeparators(dbPath)));
        return result;
    }

    const QFileInfo info(csvPath);
    QFile file(csvPath);
    QByteArray bytes;
    std::string_view contents;
    if (!info.exists()) {
        result.message = QStringLiteral("файл %1 не найден").arg(shownCsv);
    } else if (info.isDir()) {
        result.message = QStringLiteral("%1 — это папка, а не CSV-файл").arg(shownCsv);
    } else if (!file.open(QIODevice::ReadOnly)) {
        result.message = QStringLiteral("не удаётся открыть файл %1: нет доступа").arg(shownCsv);
    } else if (uchar *mapped = file.size() > 0 ? file.map(0, file.size()) : nullptr) {
        // Mapped rather than read, so that a large file is not held in memory twice.
        contents = std::string_view(reinterpret_cast<const char *>(mapped), std::size_t(file.size()));
    } else {
        bytes = file.readAll();
        contents = std::string_view(bytes.constData(), std::size_t(bytes.size()));
        if (file.error() != QFileDevice::NoError)
            result.message = QStringLiteral("ошибка чтения файла %1").arg(shownCsv);
    }
    if (!result.message.isEmpty()) {
        result.exitCode = ExitBadInput;
        return result;
    }

    ParseResult parsed = parseClassifier(contents);
    file.close(); // also unmaps
    bytes.clear();
    result.encoding = parsed.encoding;
    if (!parsed.ok()) {
        result.exitCode = ExitBadInput;
        result.message = parsed.line > 0 ? QStringLiteral("%1, строка %2: %3")
                                               .arg(shownCsv, QString::number(parsed.line), parsed.message)
                                         : QStringLiteral("%1: %2").arg(shownCsv, parsed.message);
        return result;
    }

    const WriteResult written = writeDatabase(parsed.entries, dbPath, replace);
    if (!written.ok()) {
        result.exitCode = ExitCannotWrite;
        result.message = written.message;
        return result;
    }

    result.count = parsed.entries.size();
    result.message = QStringLiteral("Записано %1 из %2 (кодировка %3) в базу %4")
                         .arg(entryCountText(result.count), shownCsv, encodingName(result.encoding),
                              quoted(QDir::toNativeSeparators(dbPath)));
    return result;
}

} // namespace csvimport
