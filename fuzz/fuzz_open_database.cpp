// Any bytes as BASE/tarlis.db — in practice a small valid classifier database with some bytes
// changed — through the data path the program takes: the data module connects, the browse table
// is opened and read to the end with every field of every row, a row is located by its id, and
// the Find query runs with the forms of a text taken from the table. The database layer may
// refuse the file with its error; it must not crash, must not trip a sanitizer, must leave the
// file's bytes as they were and must create nothing beside it.

#include "data/dt1.h"
#include "data/findstep.h"
#include "fuzzcheck.h"
#include "db/zerror.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace {

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        violated("the database file can still be read");
    return file.readAll();
}

QTemporaryDir *scratch = nullptr;

// Reads every field of every row, as the grid and the navigator would.
void readTable(TData1 &data, std::uint8_t seed, QByteArray &findText)
{
    TZTable *table = data.ZTableCODEVDT;
    table->First();
    table->fetchAll();
    const int rows = table->RecordCount();
    const QList<TField *> fields = table->fields();
    for (int row = 0; row < rows; ++row) {
        for (const TField *field : fields)
            (void)table->value(row, field).toString();
    }
    for (table->First(); !table->Eof(); table->Next()) {
        (void)data.ZTableCODEVDTid->value();
        (void)data.ZTableCODEVDTCODE->asString();
        (void)data.ZTableCODEVDTNAME->asString();
        (void)data.ZTableCODEVDTCNAME1->asString();
    }
    table->Last();
    table->Prior();
    if (rows == 0)
        return;

    const int row = seed % rows;
    const QVariant id = table->value(row, data.ZTableCODEVDTid);
    table->Locate(QStringLiteral("ID"), id, {});
    table->Locate(QStringLiteral("ID"), qlonglong(seed) - 128, {});
    const QString code = table->value(row, data.ZTableCODEVDTCODE).toString();
    table->Locate(QStringLiteral("CODE"), code.left(2), loCaseInsensitive | loPartialKey);

    // A piece of a name as the user might type it: the Find command works on UTF-8 bytes.
    const QByteArray name = table->value(row, data.ZTableCODEVDTNAME).toString().toUtf8();
    findText = name.mid(seed % 7, 1 + seed % 9);
}

// The Find command, pressed four times with the same text: a new search, then steps through the
// matches, each located in the table.
void find(TData1 &data, const QByteArray &text)
{
    qint16 FindState = 0;
    for (int step = 0; step < 4; ++step)
        findStep(data, text, FindState);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    scratch = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/tarlis-fuzz-XXXXXX"));
    if (!scratch->isValid() || !QDir(scratch->path()).mkdir(QStringLiteral("BASE"))) {
        std::fprintf(stderr, "cannot make a scratch folder in %s\n", qPrintable(QDir::tempPath()));
        std::exit(1);
    }
    std::atexit([] { delete scratch; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString base = scratch->filePath(QStringLiteral("BASE"));
    const QString path = base + QStringLiteral("/tarlis.db");
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            violated("the database file can be written for the run");
    }

    const std::uint8_t seed = size > 0 ? data[size / 2] : 0;
    {
        TData1 module;
        try {
            module.ZConnectionDict->setDatabase(path);
            module.ZConnectionDict->Connect();
            module.ZTableCODEVDT->Open();
            QByteArray findText;
            readTable(module, seed, findText);
            if (!findText.isEmpty())
                find(module, findText);
            find(module, QByteArrayLiteral("%"));
        } catch (const EZDatabaseError &) {
            // The file is refused, or reading it failed: the program shows the message.
        }
        module.ZReadOnlyQueryFind->Close();
        module.ZTableCODEVDT->Close();
        module.ZConnectionDict->Disconnect();
    }

    check(readFile(path) == bytes, "the database file is unchanged");
    check(entriesOf(base) == QStringList { QStringLiteral("tarlis.db") }, "nothing is created beside the database");
    check(entriesOf(scratch->path()) == QStringList { QStringLiteral("BASE") }, "nothing is created beside BASE");
    return 0;
}
