#include "forms/pickedworkbook.h"

#include "core/systemerror.h"
#include "forms/pickedcodes.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QXmlStreamReader>

#include <xlsxwriter.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <unistd.h>

namespace {

// Excel's widest column, in characters.
constexpr double WidestColumn = 255;
// Room beside the longest value of a column, in characters.
constexpr double ColumnMargin = 2;

// A new, empty file in a folder, for the library to write a workbook into by its name; removed
// when it goes.
class TemporaryFile
{
public:
    explicit TemporaryFile(const QString &folder)
        : m_name(QFile::encodeName(folder + QStringLiteral("/tarlis-XXXXXX")))
        , m_fd(::mkstemp(m_name.data()))
        , m_error(m_fd < 0 ? errno : 0)
    {
    }
    ~TemporaryFile()
    {
        if (m_fd < 0)
            return;
        ::unlink(m_name.constData());
        ::close(m_fd);
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    // The system's error number when the file could not be made, else 0.
    [[nodiscard]] int error() const { return m_error; }
    [[nodiscard]] const char *name() const { return m_name.constData(); }

    // What the file holds now; returns 0 or the system's error number.
    [[nodiscard]] int read(QByteArray &bytes) const
    {
        bytes.clear();
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::pread(m_fd, buffer, sizeof buffer, off_t(bytes.size()));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return errno;
            if (got == 0)
                return 0;
            bytes.append(buffer, got);
        }
    }

private:
    QByteArray m_name;
    int m_fd;
    int m_error;
};

QString libraryWords(lxw_error error)
{
    return QStringLiteral("ошибка libxlsxwriter %1 (%2)").arg(int(error)).arg(QString::fromUtf8(lxw_strerror(error)));
}

// Why the library could not make the workbook, in Russian; the system's error number it left, if
// any, says more than the library's own words.
QString libraryFailure(lxw_error error, int systemError, const QString &folder)
{
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return systemErrorText(ENOMEM);
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        return QStringLiteral("в ячейку книги Excel помещается не больше 32 767 знаков, а наименование в списке "
                              "длиннее; сохраните список в CSV");
    default:
        return QStringLiteral("книгу Excel не удалось собрать во временной папке «%1»: %2")
            .arg(QDir::toNativeSeparators(folder),
                 systemError != 0 ? systemErrorText(systemError) : libraryWords(error));
    }
}

lxw_error fill(lxw_workbook *workbook, const PickedCodes &codes)
{
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, "Коды ОКВЭД");
    lxw_format *header = workbook_add_format(workbook);
    lxw_format *text = workbook_add_format(workbook);
    if (!sheet || !header || !text)
        return LXW_ERROR_MEMORY_MALLOC_FAILED;
    format_set_bold(header);
    // Text also for what is typed into the columns later, so that a code typed there stays a code.
    format_set_num_format(text, "@");

    QList<QStringList> rows = { { QStringLiteral("Код"), QStringLiteral("Наименование"), QStringLiteral("Основной") } };
    for (const PickedCodes::Item &item : codes.items())
        rows.append({ item.code, item.name, item.code == codes.mainCode() ? QStringLiteral("да") : QString() });

    std::vector<qsizetype> widest(std::size_t(rows.front().size()), 0);
    for (qsizetype row = 0; row < rows.size(); ++row) {
        for (qsizetype column = 0; column < rows.at(row).size(); ++column) {
            const QString &value = rows.at(row).at(column);
            widest[std::size_t(column)] = std::max(widest[std::size_t(column)], value.size());
            if (value.isEmpty())
                continue;
            // A string cell, whatever the value looks like: never a number, a date or a formula.
            const lxw_error error = worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(column),
                                                           value.toUtf8().constData(), row == 0 ? header : text);
            if (error != LXW_NO_ERROR)
                return error;
        }
    }
    for (std::size_t column = 0; column < widest.size(); ++column) {
        const double width = std::min(WidestColumn, double(widest[column]) + ColumnMargin);
        if (const lxw_error error = worksheet_set_column(sheet, lxw_col_t(column), lxw_col_t(column), width, text);
            error != LXW_NO_ERROR)
            return error;
    }
    worksheet_freeze_panes(sheet, 1, 0);
    return LXW_NO_ERROR;
}

// A little-endian number of `size` bytes at `at`, byte by byte.
quint32 littleEndian(const QByteArray &bytes, qsizetype at, int size)
{
    quint32 value = 0;
    for (int byte = size - 1; byte >= 0; --byte)
        value = (value << 8) | quint8(bytes.at(at + byte));
    return value;
}

quint16 u16(const QByteArray &bytes, qsizetype at)
{
    return quint16(littleEndian(bytes, at, 2));
}

quint32 u32(const QByteArray &bytes, qsizetype at)
{
    return littleEndian(bytes, at, 4);
}

// A member of the archive unpacked, its size and checksum as the archive gives them.
bool unpack(const QByteArray &packed, int method, qsizetype size, quint32 checksum, QByteArray &content)
{
    content = QByteArray(size, Qt::Uninitialized);
    if (method == 0) {
        if (packed.size() != size)
            return false;
        content = packed;
    } else if (method == Z_DEFLATED) {
        z_stream stream = {};
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            return false;
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.constData()));
        stream.avail_in = uInt(packed.size());
        stream.next_out = reinterpret_cast<Bytef *>(content.data());
        stream.avail_out = uInt(size);
        const bool done = inflate(&stream, Z_FINISH) == Z_STREAM_END && stream.total_out == uLong(size);
        inflateEnd(&stream);
        if (!done)
            return false;
    } else {
        return false;
    }
    return crc32(0, reinterpret_cast<const Bytef *>(content.constData()), uInt(content.size())) == checksum;
}

bool isWholeXml(const QByteArray &content)
{
    QXmlStreamReader xml(content);
    while (!xml.atEnd())
        xml.readNext();
    return !xml.hasError();
}

// libxlsxwriter (1.1.4) writes each part of a workbook into a temporary file of its own and packs
// what it reads back, without asking whether the writing succeeded: a part cut short by a full
// disk or the file-size limit would be packed as it is, and the workbook reported made. So every
// part is unpacked and read through as XML before the workbook is used.
bool isWhole(const QByteArray &zip)
{
    constexpr qsizetype EndRecord = 22; // the library writes no archive comment
    if (zip.size() < EndRecord)
        return false;
    const qsizetype end = zip.size() - EndRecord;
    if (u32(zip, end) != 0x06054b50)
        return false;
    const int members = u16(zip, end + 10);
    const qsizetype directory = u32(zip, end + 16);
    if (directory > end)
        return false;
    qsizetype at = directory;
    for (int member = 0; member < members; ++member) {
        if (at + 46 > end || u32(zip, at) != 0x02014b50)
            return false;
        const qsizetype nameSize = u16(zip, at + 28);
        const qsizetype next = at + 46 + nameSize + u16(zip, at + 30) + u16(zip, at + 32);
        const qsizetype local = u32(zip, at + 42);
        if (next > end || local + 30 > directory || u32(zip, local) != 0x04034b50)
            return false;
        const qsizetype start = local + 30 + u16(zip, local + 26) + u16(zip, local + 28);
        const qsizetype packedSize = u32(zip, at + 20);
        if (start + packedSize > directory)
            return false;
        QByteArray content;
        if (!unpack(zip.mid(start, packedSize), u16(zip, at + 10), u32(zip, at + 24), u32(zip, at + 16), content))
            return false;
        const QByteArray name = zip.mid(at + 46, nameSize);
        if ((name.endsWith(".xml") || name.endsWith(".rels")) && !isWholeXml(content))
            return false;
        at = next;
    }
    return members > 0;
}

PickedWorkbook failed(const QString &failure)
{
    return { QByteArray(), failure };
}

} // namespace

PickedWorkbook makePickedWorkbook(const PickedCodes &codes)
{
    const QString folder = QDir::tempPath();
    const TemporaryFile file(folder);
    if (file.error() != 0) {
        return failed(QStringLiteral("во временной папке «%1» не удалось создать файл: %2")
                          .arg(QDir::toNativeSeparators(folder), systemErrorText(file.error())));
    }
    // The library's own temporary files go beside it.
    QByteArray libraryFolder = QFile::encodeName(folder);
    lxw_workbook_options options = {};
    options.tmpdir = libraryFolder.data();
    lxw_workbook *workbook = workbook_new_opt(file.name(), &options);
    if (!workbook)
        return failed(systemErrorText(ENOMEM));
    if (const lxw_error error = fill(workbook, codes); error != LXW_NO_ERROR) {
        lxw_workbook_free(workbook);
        return failed(libraryFailure(error, 0, folder));
    }
    errno = 0;
    const lxw_error error = workbook_close(workbook);
    const int systemError = errno;
    if (error != LXW_NO_ERROR)
        return failed(libraryFailure(error, systemError, folder));

    PickedWorkbook made;
    if (const int readError = file.read(made.bytes); readError != 0) {
        return failed(QStringLiteral("книгу Excel не удалось прочитать из временной папки «%1»: %2")
                          .arg(QDir::toNativeSeparators(folder), systemErrorText(readError)));
    }
    if (!isWhole(made.bytes)) {
        return failed(QStringLiteral("книга Excel во временной папке «%1» собралась не целиком: её части не "
                                     "записались полностью (не хватило места или превышен предельный размер файлов)")
                          .arg(QDir::toNativeSeparators(folder)));
    }
    return made;
}
