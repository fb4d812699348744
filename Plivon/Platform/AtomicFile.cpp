/*
 * Writes a file through QSaveFile with every step checked: the bytes are written, flushed and
 * synced before commit() renames the temporary file into place, and any failed step goes through
 * fail(), which discards the temporary file. A process-wide counter, raised and lowered by
 * ScopedWriteFailure, makes every write fail with ENOSPC after the flush.
 */
#include "Plivon/Platform/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace Plivon::AtomicFile {

namespace {

// Counts the live ScopedWriteFailure objects; atomic because scopes may be made and ended on any
// thread.
std::atomic<int> failingScopes{0};

bool fail(QSaveFile& file, QString* error, const QString& reason)
{
    // After cancelWriting(), commit() removes the temporary file instead of renaming it, so the
    // old file stays as it was.
    file.cancelWriting();
    file.commit();
    if (error != nullptr) {
        *error = reason;
    }
    return false;
}

} // namespace

bool write(const QString& path, const QByteArray& bytes, QString* error)
{
    const QFileInfo old(path);
    const QString folder = old.absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error != nullptr) {
            *error = QStringLiteral("its folder cannot be made");
        }
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error != nullptr) {
            *error = file.errorString();
        }
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        return fail(file, error, file.errorString());
    }
    // What write() took may still sit in the buffer: a full disk shows here, or at the sync.
    if (!file.flush()) {
        return fail(file, error, file.errorString());
    }
    // Checked after the flush, so the test seam fails at the point a real full disk would, with a
    // temporary file already written.
    if (failingScopes.load() > 0) {
        return fail(file, error, QString::fromLocal8Bit(std::strerror(ENOSPC)));
    }
    if (::fsync(file.handle()) != 0) {
        return fail(file, error, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (old.exists()) {
        const QDateTime oldTime = old.lastModified();
        if (file.fileTime(QFileDevice::FileModificationTime) == oldTime) {
            // A whole second, for file systems that keep no finer times.
            file.setFileTime(oldTime.addSecs(1), QFileDevice::FileModificationTime);
        }
    }
    if (!file.commit()) {
        if (error != nullptr) {
            *error = file.errorString();
        }
        return false;
    }
    return true;
}

ScopedWriteFailure::ScopedWriteFailure()
{
    failingScopes.fetch_add(1);
}

ScopedWriteFailure::~ScopedWriteFailure()
{
    failingScopes.fetch_sub(1);
}

} // namespace Plivon::AtomicFile
