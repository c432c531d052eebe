#pragma once

#include <QByteArray>
#include <QWidget>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

#include <sys/resource.h>

namespace fixture {

struct Entry
{
    QVariant id;
    QVariant code;
    QVariant name;
};

// Runs SQL statements on a database file, creating it; fails the test on any error.
void execute(const QString &path, const QStringList &statements);

// A CODEVDT table with the given rows, in insertion order.
void createClassifier(const QString &path, const QList<Entry> &entries,
                      const QString &createStatement =
                          QStringLiteral("CREATE TABLE CODEVDT (id INTEGER PRIMARY KEY, CODE TEXT, NAME TEXT)"));

// The classifier's official open-data file, the project's own copy.
QString officialCsvPath();
// Imports it into a new database with the program's own importer.
void importOfficial(const QString &databasePath);

// Another program on the database: a Python script run with the database path as its argument,
// with Python's own sqlite3 module. Returns what it printed; fails the test when it fails.
QString runWriter(const QString &path, const QString &script);

// What a folder holds, with each file's size and checksum: equal before and after a run means
// nothing was created, changed or removed.
QString folderState(const QString &folder);

struct MessageBoxSeen
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

// Types text into a widget key by key, as a keyboard with any layout would, Russian included.
void typeText(QWidget *widget, const QString &text);

// Runs the action and answers every modal message box it opens (with the default button),
// recording what each one showed.
QList<MessageBoxSeen> answerMessageBoxes(const std::function<void()> &action);

// While it lives, the calling thread reads and writes only what the files' permissions allow it,
// root included: root's right to pass over them is set aside (the capabilities
// CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH leave the thread's effective set) and given back after.
class WithoutFileAccessOverride
{
public:
    WithoutFileAccessOverride();
    ~WithoutFileAccessOverride();
    WithoutFileAccessOverride(const WithoutFileAccessOverride &) = delete;
    WithoutFileAccessOverride &operator=(const WithoutFileAccessOverride &) = delete;

private:
    unsigned m_effective = 0;
};

// While it lives, the files the process writes may grow to `bytes` at most (ulimit -f), and a
// write past that fails with EFBIG (SIGXFSZ is ignored meanwhile, as the program ignores it).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_before = {};
    void (*m_signalBefore)(int) = nullptr;
};

} // namespace fixture
