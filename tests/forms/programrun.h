#pragma once

#include "common/fixture.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

class TData1;
class TFormMain;

// The program's windows and data module, made as the program makes them, in a temporary folder
// that is the current directory for the time of the test.
class ProgramRun
{
public:
    ProgramRun();
    ~ProgramRun();

    [[nodiscard]] QString folder() const { return m_dir.path(); }
    [[nodiscard]] QString databasePath() const { return m_dir.filePath(QStringLiteral("BASE/tarlis.db")); }
    // Writes BASE/tarlis.db with the given entries.
    void createDatabase(const QList<fixture::Entry> &entries);

    // Creates FormMain, About and Data1, binds them, and shows the main window; returns every
    // message box that showing it opened.
    QList<fixture::MessageBoxSeen> start();

    // The grid's rows as "code|name" lines, as a person reads them.
    [[nodiscard]] static QString gridText();

private:
    QTemporaryDir m_dir;
    QString m_previousDirectory;
};
