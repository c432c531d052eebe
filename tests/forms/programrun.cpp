/*
 * Runs the program in a temporary folder that is the current directory for the whole test. The
 * constructor switches into that folder, and the destructor destroys the program objects before
 * switching back. The database is written under BASE, and start then creates the windows and shows
 * the main one. gridText reads the main grid's model cell by cell.
 */
#include "forms/programrun.h"

#include "forms/program.h"
#include "data/dt1.h"
#include "forms/mnfrm.h"
#include "grid/tdbgridmodel.h"
#include "grid/trxdbgrid.h"

#include <QDir>
#include <QTest>

ProgramRun::ProgramRun()
    : m_previousDirectory(QDir::currentPath())
{
    QDir::setCurrent(m_dir.path());
}

ProgramRun::~ProgramRun()
{
    // The program objects go while the temporary folder is still current; only then is the
    // previous directory restored.
    destroyProgramObjects();
    QDir::setCurrent(m_previousDirectory);
}

void ProgramRun::createDatabase(const QList<fixture::Entry> &entries)
{
    // BASE must exist before the classifier file is written at databasePath.
    QDir(m_dir.path()).mkpath(QStringLiteral("BASE"));
    fixture::createClassifier(databasePath(), entries);
}

QList<fixture::MessageBoxSeen> ProgramRun::start()
{
    createProgramObjects();
    // Any message box that opens while the window is shown is answered and returned, so callers
    // can count them.
    return fixture::answerMessageBoxes([] {
        FormMain->show();
        if (!QTest::qWaitForWindowExposed(FormMain))
            qWarning("the main window was not exposed");
    });
}

QString ProgramRun::gridText()
{
    const TDBGridModel *model = FormMain->RxDBGridCode->gridModel();
    QStringList rows;
    // Cells of a row are joined by '|' and rows by newlines, so one entry reads "62.01|Разработка
    // программного обеспечения".
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->index(row, column).data().toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows.join(QLatin1Char('\n'));
}
