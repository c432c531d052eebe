#pragma once

#include <QString>
#include <QStringList>

// The file an import fills beside its target before renaming it into place. It is hidden and named
// ".<target>.tarlis-import-<16 hex digits>", and the import holds a lock on it (flock) for as
// long as it is open: a file of that name that nobody holds was left by an import that was killed,
// and the next import into the folder removes it. Files of other names are never touched.
namespace csvimport {

[[nodiscard]] bool isTemporaryFileName(const QString &fileName);

// Removes, from folder, the temporary files that no running import holds; returns how many.
int removeLeftoverFiles(const QString &folder);

// For the program (not the library): SIGINT, SIGTERM and SIGHUP remove the temporary file being
// written and the folders made for it, say so on stderr and end the program by the same signal;
// SIGXFSZ is ignored, so that a file-size limit (ulimit -f) is an ordinary write error.
void handleInterruptions(const char *programName);

class TemporaryFile
{
public:
    TemporaryFile() = default;
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    // Creates a new one beside target, after removing what ended imports left in the folder.
    // createdFolders (outermost first) were made for this import and go with the file if the
    // program is interrupted. Returns 0 or the errno of the failure.
    [[nodiscard]] int create(const QString &target, const QStringList &createdFolders);
    [[nodiscard]] const QString &path() const { return m_path; }

    // Flushes it to the disk; 0 or an errno.
    [[nodiscard]] int sync();
    // Appends a page of zeros: 0 or the errno that keeps the file from growing.
    [[nodiscard]] int tryWrite();
    // Renames it to target, over an existing file only when replace is set (EEXIST otherwise);
    // 0 or an errno. Interruptions wait until it is done, so that the target is either the old
    // file or the whole new one and the file is either renamed or removed.
    [[nodiscard]] int moveTo(const QString &target, bool replace);
    void remove();

private:
    int m_fd = -1;
    QString m_path;
};

} // namespace csvimport
