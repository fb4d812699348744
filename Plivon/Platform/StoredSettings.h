#pragma once
// The application's settings file: QSettings("Plivon", "Plivon") (~/.config/Plivon/Plivon.conf), its keys, reads
// of a kind that answer absent for a missing key or a value of another kind, and the one write, which saves at once
// and never leaves a partial file. The settings file keeps no types (an integer comes back as the text "25"), so
// each read accepts the text form of its kind and nothing else.
//
// QSettings reads the file, but never writes it: its sync() reports success when a full disk left the file empty.
// A write takes the file's values as QSettings reads them, changes one key, has Qt's own writer put them in a scratch
// file beside the settings file (so the text is Qt's to the byte), checks that all of it came out, and puts it in
// place of the old file whole or not at all (AtomicFile). A write that fails is logged and handed to the
// write-failure handler, and its value is kept in memory: reads of this process answer it, and the next write that
// succeeds stores it too, so a setting lasts at least until the application quits.
//
// The application reads and writes its settings through SettingsStore, which gives each key its one meaning; the
// keys are here so that tests can leave what another program or an older version would have written.

#include <QByteArray>
#include <QMap>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "PlivonKit/Platform/TickClock.h"

namespace Plivon::StoredSettings {

// Playback settings.
inline constexpr const char* repeatModeKey = "RepeatMode";                 ///< text: a repeat mode's raw value
inline constexpr const char* bufferReserveKey = "BufferReserve";           ///< text: a buffer reserve's raw value
inline constexpr const char* timeGranularityKey = "TimeGranularity";       ///< integer: buffers per second
inline constexpr const char* disableBonusTracksKey = "DisableBonusTracks"; ///< Boolean
// Interface settings.
inline constexpr const char* themeKey = "Theme";     ///< text: a built-in theme's raw value
inline constexpr const char* dotFontKey = "DotFont"; ///< text: a dot-font family's raw value
// Folder grants: a list of absolute folder paths.
inline constexpr const char* folderGrantsKey = "securityScopedFolderBookmarks";
// The open panels: text, the absolute path of the folder they start in (where the last choice in one of them lay).
inline constexpr const char* lastOpenedFolderKey = "LastOpenedFolder";
// The player window's frame: bytes, as QWidget::saveGeometry gives them.
inline constexpr const char* windowFrameKey = "MainPlivonWindow";

/// The stored settings of the application.
inline constexpr const char* organizationName = "Plivon";
inline constexpr const char* applicationName = "Plivon";

/// Stores `value` under `key` (a key below no group) in the settings file now, or takes the key out when `value` is
/// absent, so that a file that cannot be written is found out while the user is there rather than at quit. False
/// when the file was left as it was (see above).
bool write(const QString& key, const std::optional<QVariant>& value);
/// Stores a list of texts; an empty list takes the key out, since the settings file would keep it as "@Invalid()",
/// which no other reader of the file takes for a list.
bool writeStringList(const QString& key, const QStringList& list);
/// Changes the user's settings file of another program, QSettings(QSettings::UserScope, organization) (Qt's own is
/// "QtProject"), as write() changes ours: under the file's lock, `change` edits the values QSettings reads in that
/// file (its keys with their groups, "FileDialog/lastVisited"), and Qt's writer puts them in place of the old file
/// whole or not at all. A failure is neither kept nor reported: false, with `error` saying why, when the file was
/// left as it was.
bool changeOtherFile(const QString& organization, const std::function<void(QMap<QString, QVariant>& values)>& change,
                     QString* error = nullptr);
/// Whether the settings file can be written (it, or the folders it needs, can be made); a failure is handed to the
/// write-failure handler like a failed save.
bool checkWritable();
/// Receives the path of a settings file that could not be written, on the thread that wrote it; none at first. The
/// application tells the user.
void setWriteFailureHandler(std::function<void(const QString& fileName)> handler);

/// How long a write waits for the lock another writer of the file holds (QSettings in another process) before it
/// fails.
inline constexpr std::chrono::milliseconds lockWait{5000};
/// How long a write that waits for a lock pauses between its tries.
inline constexpr std::chrono::milliseconds lockWaitStep{100};

/// While one lives, a write that waits for a lock reads `clock` and, between its tries, calls `pause` with the time
/// it would sleep instead of sleeping: the seam for tests of the wait, which move the clock in `pause` (and may let
/// go of the lock there). Scopes do not nest; one thread.
class ScopedLockWaitClock {
public:
    ScopedLockWaitClock(std::shared_ptr<const PlivonKit::TickClock> clock,
                        std::function<void(PlivonKit::TickClock::Duration)> pause);
    ~ScopedLockWaitClock();
    ScopedLockWaitClock(const ScopedLockWaitClock&) = delete;
    ScopedLockWaitClock& operator=(const ScopedLockWaitClock&) = delete;
};

/// A stored text; absent for a missing key or a value that is not a single text (a list, say).
std::optional<QString> string(const QSettings& settings, const QString& key);
/// A stored integer, or a text of a whole decimal number that fits 64 bits; absent otherwise.
std::optional<int64_t> integer(const QSettings& settings, const QString& key);
/// A stored Boolean, or the text "true" or "false" (any letter case); absent otherwise.
std::optional<bool> boolean(const QSettings& settings, const QString& key);
/// A stored list of texts (a single text counts as a list of one, as the settings file cannot tell them apart);
/// absent for a missing key or when any element is not a text.
std::optional<QStringList> stringList(const QSettings& settings, const QString& key);
/// Stored bytes; absent for a missing key or a value of another kind.
std::optional<QByteArray> bytes(const QSettings& settings, const QString& key);

} // namespace Plivon::StoredSettings
