#include "Plivon/Platform/StoredSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QMetaType>
#include <QSysInfo>
#include <QTemporaryFile>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include "Plivon/Platform/ApplicationIdentity.h"
#include "Plivon/Platform/AtomicFile.h"

namespace Plivon::StoredSettings {

namespace {

const PlivonKit::Logger& logger()
{
    static const PlivonKit::Logger instance = appLogger("StoredSettings");
    return instance;
}

using Changes = std::map<QString, std::optional<QVariant>>;

// Guards the handler and the values that could not be written.
std::mutex stateMutex;
std::function<void(const QString&)> writeFailureHandler;
/// The values of writes that failed, by key (absent: taken out), and the file they belong to.
QString unsavedFileName;
Changes unsavedChanges;

/// The clock and the pause of the lock wait while a test's ScopedLockWaitClock lives; empty otherwise.
std::shared_ptr<const PlivonKit::TickClock> lockWaitClock;
std::function<void(PlivonKit::TickClock::Duration)> lockWaitPause;

void reportWriteFailure(const QString& fileName, const QString& reason)
{
    logger().error(("the settings file cannot be written: " + fileName
                    + (reason.isEmpty() ? QString() : " (" + reason + ")"))
                       .toStdString());
    std::function<void(const QString&)> handler;
    {
        std::lock_guard lock(stateMutex);
        handler = writeFailureHandler;
    }
    if (handler) {
        handler(fileName);
    }
}

std::optional<QVariant> storedValue(const QSettings& settings, const QString& key)
{
    {
        std::lock_guard lock(stateMutex);
        if (!unsavedChanges.empty() && unsavedFileName == settings.fileName()) {
            if (const auto unsaved = unsavedChanges.find(key); unsaved != unsavedChanges.end()) {
                return unsaved->second;
            }
        }
    }
    if (!settings.contains(key)) {
        return std::nullopt;
    }
    return settings.value(key);
}

QString settingsFileName()
{
    return QSettings(organizationName, applicationName).fileName();
}

/// Whether Qt's writer got the whole text out: it ends every line, and puts each key on a line of its own (a section
/// header starts with "[", and a blank line goes before each section but the first). A text cut short on a full disk
/// misses the end of its last line, or keys.
bool isWhole(const QByteArray& text, qsizetype keyCount)
{
    if (text.isEmpty()) {
        return keyCount == 0;
    }
    if (!text.endsWith('\n')) {
        return false;
    }
    qsizetype keys = 0;
    for (const QByteArray& line : text.split('\n')) {
        if (!line.isEmpty() && !line.startsWith('[')) {
            ++keys;
        }
    }
    return keys == keyCount;
}

/// The text of the settings file that holds `values`, as Qt writes it: written by QSettings into a scratch file
/// beside `fileName` (on the same disk, so a full disk shows here first) and read back. Absent when it did not come
/// out whole; `error` says why.
std::optional<QByteArray> settingsText(const QString& fileName, const QMap<QString, QVariant>& values, QString& error)
{
    QTemporaryFile scratch(fileName + QStringLiteral(".XXXXXX"));
    if (!scratch.open()) {
        error = scratch.errorString();
        return std::nullopt;
    }
    scratch.close();
    {
        QSettings ini(scratch.fileName(), QSettings::IniFormat);
        for (auto value = values.begin(); value != values.end(); ++value) {
            ini.setValue(value.key(), value.value());
        }
        ini.sync();
        if (ini.status() != QSettings::NoError) {
            error = QStringLiteral("no file can be made beside it");
            return std::nullopt;
        }
    }
    QFile written(scratch.fileName());
    if (!written.open(QIODevice::ReadOnly)) {
        error = written.errorString();
        return std::nullopt;
    }
    QByteArray text = written.readAll();
    if (written.error() != QFileDevice::NoError || !isWhole(text, values.size())) {
        error = QStringLiteral("the settings did not fit on its disk");
        return std::nullopt;
    }
    return text;
}

/// Whether a lock file that stands in the way was left by no process that runs: it names no process (empty or
/// garbage, as a crash while it was written or a full disk leaves it), or a process of this machine that has ended.
/// Another machine's lock (a home folder shared over the network) names a process that cannot be looked for here.
bool isLeftBehind(const QLockFile& lock)
{
    qint64 pid = 0;
    QString hostName;
    QString application;
    if (!lock.getLockInfo(&pid, &hostName, &application) || pid <= 0) {
        return true;
    }
    if (!hostName.isEmpty() && hostName != QSysInfo::machineHostName()) {
        return false;
    }
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

/// Tries the lock until another writer lets go of it, for at most lockWait. Each try also takes over a lock its
/// holder left when it ended, as Qt does.
bool waitForLock(QLockFile& lock)
{
    std::shared_ptr<const PlivonKit::TickClock> clock;
    std::function<void(PlivonKit::TickClock::Duration)> pause;
    {
        std::lock_guard guard(stateMutex);
        clock = lockWaitClock;
        pause = lockWaitPause;
    }
    if (!clock) {
        clock = PlivonKit::TickClock::steady();
        pause = [](PlivonKit::TickClock::Duration duration) { std::this_thread::sleep_for(duration); };
    }
    const auto deadline = clock->now() + lockWait;
    for (;;) {
        if (lock.tryLock(0)) {
            return true;
        }
        const auto now = clock->now();
        if (lock.error() != QLockFile::LockFailedError || now >= deadline) {
            return false;
        }
        pause(std::min<PlivonKit::TickClock::Duration>(lockWaitStep, deadline - now));
    }
}

/// Why the system refuses to write in `folder`; empty when it does not.
QString whyNotWritable(const QString& folder)
{
    if (::access(QFile::encodeName(folder).constData(), W_OK) == 0) {
        return {};
    }
    return QString::fromLocal8Bit(std::strerror(errno));
}

/// Takes the lock QSettings takes to write the file in `folder`; false with the reason in `error` when it cannot.
/// One left behind is taken over at once (Qt itself would wait for one it cannot read until it is half a minute
/// old), and when it cannot be, as in a folder that cannot be written, the write fails at once: nobody would let go
/// of it. One a running process holds is waited for.
bool takeLock(QLockFile& lock, const QString& folder, QString& error)
{
    if (lock.tryLock(0)) {
        return true;
    }
    if (lock.error() == QLockFile::LockFailedError && isLeftBehind(lock)) {
        if (lock.removeStaleLockFile() && lock.tryLock(0)) {
            return true;
        }
        // In a folder that can be written, Qt leaves the file only while a process holds it open and locked, as
        // one being written: waited for below.
        if (const QString why = whyNotWritable(folder); !why.isEmpty()) {
            error = "its folder cannot be written, so the lock file no running program holds cannot be removed: " +
                    why;
            return false;
        }
    }
    if (lock.error() == QLockFile::LockFailedError) {
        if (waitForLock(lock)) {
            return true;
        }
        if (lock.error() == QLockFile::LockFailedError) {
            error = QStringLiteral("another program holds its lock");
            return false;
        }
    }
    const QString why = lock.error() == QLockFile::PermissionError ? whyNotWritable(folder) : QString();
    error = why.isEmpty() ? QStringLiteral("its lock file cannot be made") : "its folder cannot be written: " + why;
    return false;
}

/// The settings file `fileName` with the values `read` finds in it (under the file's lock) changed by `change`, in
/// place of the old one whole or not at all.
bool store(const QString& fileName, const std::function<std::unique_ptr<QSettings>()>& read,
           const std::function<void(QMap<QString, QVariant>&)>& change, QString& error)
{
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath())) {
        error = QStringLiteral("its folder cannot be made");
        return false;
    }
    // The lock QSettings takes to write the file, so that no other writer's change is lost in between.
    QLockFile lock(fileName + QStringLiteral(".lock"));
    if (!takeLock(lock, QFileInfo(fileName).absolutePath(), error)) {
        return false;
    }
    QMap<QString, QVariant> values;
    {
        const std::unique_ptr<QSettings> current = read();
        for (const QString& key : current->allKeys()) {
            values.insert(key, current->value(key));
        }
    }
    change(values);
    const auto text = settingsText(fileName, values, error);
    return text && AtomicFile::write(fileName, *text, &error);
}

/// Our settings file with `changes` made.
bool store(const QString& fileName, const Changes& changes, QString& error)
{
    return store(
        fileName, [] { return std::make_unique<QSettings>(organizationName, applicationName); },
        [&changes](QMap<QString, QVariant>& values) {
            for (const auto& [key, value] : changes) {
                if (value) {
                    values.insert(key, *value);
                } else {
                    values.remove(key);
                }
            }
        },
        error);
}

} // namespace

bool write(const QString& key, const std::optional<QVariant>& value)
{
    const QString fileName = settingsFileName();
    Changes changes;
    {
        std::lock_guard lock(stateMutex);
        if (unsavedFileName == fileName) {
            changes = unsavedChanges;
        }
    }
    changes[key] = value;
    QString error;
    const bool stored = store(fileName, changes, error);
    {
        std::lock_guard lock(stateMutex);
        if (unsavedFileName != fileName) {
            unsavedFileName = fileName;
            unsavedChanges.clear();
        }
        if (stored) {
            unsavedChanges.clear();
        } else {
            unsavedChanges[key] = value;
        }
    }
    if (!stored) {
        reportWriteFailure(fileName, error);
    }
    return stored;
}

bool writeStringList(const QString& key, const QStringList& list)
{
    return write(key, list.isEmpty() ? std::nullopt : std::optional<QVariant>(list));
}

bool checkWritable()
{
    const QSettings settings(organizationName, applicationName);
    if (settings.isWritable()) {
        return true;
    }
    reportWriteFailure(settings.fileName(), {});
    return false;
}

bool changeOtherFile(const QString& organization,
                     const std::function<void(QMap<QString, QVariant>& values)>& change, QString* error)
{
    const QString fileName = QSettings(QSettings::UserScope, organization).fileName();
    QString why;
    // The user's file alone: the values of the system's (the fallbacks) are not the user's to write.
    const bool stored = store(
        fileName, [&fileName] { return std::make_unique<QSettings>(fileName, QSettings::NativeFormat); }, change,
        why);
    if (!stored && error != nullptr) {
        *error = why;
    }
    return stored;
}

void setWriteFailureHandler(std::function<void(const QString& fileName)> handler)
{
    std::lock_guard lock(stateMutex);
    writeFailureHandler = std::move(handler);
}

ScopedLockWaitClock::ScopedLockWaitClock(std::shared_ptr<const PlivonKit::TickClock> clock,
                                         std::function<void(PlivonKit::TickClock::Duration)> pause)
{
    std::lock_guard lock(stateMutex);
    lockWaitClock = std::move(clock);
    lockWaitPause = std::move(pause);
}

ScopedLockWaitClock::~ScopedLockWaitClock()
{
    std::lock_guard lock(stateMutex);
    lockWaitClock.reset();
    lockWaitPause = nullptr;
}

std::optional<QString> string(const QSettings& settings, const QString& key)
{
    auto value = storedValue(settings, key);
    if (!value || value->typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value->toString();
}

std::optional<int64_t> integer(const QSettings& settings, const QString& key)
{
    auto value = storedValue(settings, key);
    if (!value) {
        return std::nullopt;
    }
    switch (value->typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort: return value->toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        bool ok = false;
        qulonglong number = value->toULongLong(&ok);
        if (!ok || number > static_cast<qulonglong>(std::numeric_limits<int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<int64_t>(number);
    }
    case QMetaType::QString: {
        bool ok = false;
        qlonglong number = value->toString().toLongLong(&ok, 10);
        return ok ? std::optional<int64_t>(number) : std::nullopt;
    }
    default: return std::nullopt;
    }
}

std::optional<bool> boolean(const QSettings& settings, const QString& key)
{
    auto value = storedValue(settings, key);
    if (!value) {
        return std::nullopt;
    }
    if (value->typeId() == QMetaType::Bool) {
        return value->toBool();
    }
    if (value->typeId() == QMetaType::QString) {
        QString text = value->toString();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
            return true;
        }
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
            return false;
        }
    }
    return std::nullopt;
}

std::optional<QStringList> stringList(const QSettings& settings, const QString& key)
{
    auto value = storedValue(settings, key);
    if (!value) {
        return std::nullopt;
    }
    // The settings file writes an empty list as "@Invalid()".
    if (!value->isValid()) {
        return QStringList();
    }
    switch (value->typeId()) {
    case QMetaType::QString: return QStringList{value->toString()};
    case QMetaType::QStringList: return value->toStringList();
    case QMetaType::QVariantList: {
        QStringList list;
        for (const QVariant& element : value->toList()) {
            if (element.typeId() != QMetaType::QString) {
                return std::nullopt;
            }
            list.append(element.toString());
        }
        return list;
    }
    default: return std::nullopt;
    }
}

std::optional<QByteArray> bytes(const QSettings& settings, const QString& key)
{
    auto value = storedValue(settings, key);
    if (!value || value->typeId() != QMetaType::QByteArray) {
        return std::nullopt;
    }
    return value->toByteArray();
}

} // namespace Plivon::StoredSettings
