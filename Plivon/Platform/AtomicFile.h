#pragma once
// Writing a file all or nothing: every file the application writes (the settings file, the desktop's recent-files
// list) goes through here. The new content goes to a temporary file beside the old one, is flushed and synced to the
// disk, and only then takes the old file's place by an atomic rename; any failure on the way (a full disk, a quota, an
// I/O error) removes the temporary file and leaves the old file whole.
//
// QSaveFile alone is not enough: it buffers what is written, and its commit() renames the temporary file over the old
// one even when writing out that buffer failed, so a full disk replaces a good file with an empty one.

#include <QByteArray>
#include <QString>

namespace Plivon::AtomicFile {

/// Replaces the file at `path` with `bytes`, making its folder when there is none. The new file keeps the old one's
/// permissions, and its modification time differs from the old one's, so that readers that judge a change by size
/// and time (QSettings does) read it again. False when the file, or its absence, was left as it was; `error` then
/// says why.
bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr);

/// While one lives, every write fails as on a full disk, after its temporary file is made and written to: the seam
/// for tests of the callers' failure paths. Scopes may nest; any thread.
class ScopedWriteFailure {
public:
    ScopedWriteFailure();
    ~ScopedWriteFailure();
    ScopedWriteFailure(const ScopedWriteFailure&) = delete;
    ScopedWriteFailure& operator=(const ScopedWriteFailure&) = delete;
};

} // namespace Plivon::AtomicFile
