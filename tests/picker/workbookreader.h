#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A workbook file as openpyxl reads it, in the form read_workbook.py prints; or why it could not be
// read.
inline QString readWorkbook(const QString &path)
{
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"), { QStringLiteral(TARLIS_READ_WORKBOOK), path });
    if (!reader.waitForFinished(60000) || reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
        return QStringLiteral("(not read as a workbook, or python3-openpyxl missing: %1)")
            .arg(QString::fromUtf8(reader.readAllStandardError()));
    }
    return QString::fromUtf8(reader.readAllStandardOutput());
}
