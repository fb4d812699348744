/*
 * Reads and writes the player's settings through StoredSettings, keeping no values in the object.
 * Each getter opens the settings file afresh and falls back to a default when the key is missing
 * or its value unknown. Each setter writes, which StoredSettings saves, and sends its signal only
 * when the getter's answer changed. Because nothing is cached, reads see writes made by any other
 * path into the same file.
 */
#include "Plivon/Platform/SettingsStore.h"

#include <QSettings>
#include <QVariant>

#include <limits>
#include <string>

#include "Plivon/Platform/StoredSettings.h"

namespace Plivon {

namespace {

QSettings settingsFile()
{
    // Each read builds a new QSettings named by the organization and application, so it sees what
    // the last write saved.
    return QSettings(StoredSettings::organizationName, StoredSettings::applicationName);
}

/// Stores `value` under `key` and saves.
void write(const char* key, const QVariant& value)
{
    StoredSettings::write(QLatin1String(key), value);
}

} // namespace

SettingsStore::SettingsStore(QObject* parent) : QObject(parent) {}

SettingsStore::~SettingsStore() = default;

// Each writer compares what its reader answers before and after, so that a signal means a change a reader sees.
template <typename Read, typename Store, typename Signal>
static void change(SettingsStore& store, Read read, Store storeValue, Signal signal)
{
    // Before and after are compared as the reader sees them. Setting none when the key is absent,
    // or storing a text that reads back as the default, therefore sends no signal.
    const auto before = (store.*read)();
    storeValue();
    if ((store.*read)() != before) {
        Q_EMIT(store.*signal)();
    }
}

SettingsStore::RepeatMode SettingsStore::repeatMode() const
{
    if (auto text = StoredSettings::string(settingsFile(), StoredSettings::repeatModeKey)) {
        // Stored text that names no repeat mode counts as none.
        return RepeatMode::fromRawValue(text->toStdString()).value_or(RepeatMode::none);
    }
    return RepeatMode::none;
}

void SettingsStore::setRepeatMode(RepeatMode mode)
{
    change(*this, &SettingsStore::repeatMode,
           [&] { write(StoredSettings::repeatModeKey, QString::fromStdString(mode.rawValue())); },
           &SettingsStore::repeatModeChanged);
}

SettingsStore::BufferReserve SettingsStore::bufferReserve() const
{
    if (auto text = StoredSettings::string(settingsFile(), StoredSettings::bufferReserveKey)) {
        return BufferReserve::fromRawValue(text->toStdString()).value_or(BufferReserve::fifteenSeconds);
    }
    return BufferReserve::fifteenSeconds;
}

void SettingsStore::setBufferReserve(BufferReserve reserve)
{
    change(*this, &SettingsStore::bufferReserve,
           [&] { write(StoredSettings::bufferReserveKey, QString::fromStdString(reserve.rawValue())); },
           &SettingsStore::bufferReserveChanged);
}

SettingsStore::AudioBlock SettingsStore::timeGranularity() const
{
    const auto perSecond = StoredSettings::integer(settingsFile(), StoredSettings::timeGranularityKey);
    // The range check comes first because a stored number outside int's range would change value
    // when cast.
    if (perSecond && *perSecond >= std::numeric_limits<int>::min() && *perSecond <= std::numeric_limits<int>::max()) {
        // A number in range that is no known block falls back to 25 per second.
        return AudioBlock::fromRawValue(static_cast<int>(*perSecond)).value_or(AudioBlock::twentyFivePerSecond);
    }
    return AudioBlock::twentyFivePerSecond;
}

void SettingsStore::setTimeGranularity(AudioBlock block)
{
    change(*this, &SettingsStore::timeGranularity, [&] { write(StoredSettings::timeGranularityKey, block.rawValue()); },
           &SettingsStore::timeGranularityChanged);
}

bool SettingsStore::disableBonusTracks() const
{
    // A missing key, or a value that is not a boolean, counts as false.
    return StoredSettings::boolean(settingsFile(), StoredSettings::disableBonusTracksKey).value_or(false);
}

void SettingsStore::setDisableBonusTracks(bool disable)
{
    change(*this, &SettingsStore::disableBonusTracks, [&] { write(StoredSettings::disableBonusTracksKey, disable); },
           &SettingsStore::disableBonusTracksChanged);
}

std::optional<QString> SettingsStore::theme() const
{
    // The text is returned unchecked; a missing key gives nullopt, so the caller can tell "never
    // set" apart from any stored text.
    return StoredSettings::string(settingsFile(), StoredSettings::themeKey);
}

void SettingsStore::setTheme(const QString& rawValue)
{
    change(*this, &SettingsStore::theme, [&] { write(StoredSettings::themeKey, rawValue); },
           &SettingsStore::themeChanged);
}

std::optional<QString> SettingsStore::dotFont() const
{
    return StoredSettings::string(settingsFile(), StoredSettings::dotFontKey);
}

void SettingsStore::setDotFont(const QString& rawValue)
{
    change(*this, &SettingsStore::dotFont, [&] { write(StoredSettings::dotFontKey, rawValue); },
           &SettingsStore::dotFontChanged);
}

QStringList SettingsStore::folderGrants() const
{
    // A missing key, or a value that is not a list of texts, counts as no grants.
    return StoredSettings::stringList(settingsFile(), StoredSettings::folderGrantsKey).value_or(QStringList());
}

void SettingsStore::setFolderGrants(const QStringList& grants)
{
    // Saving an unchanged list emits nothing, so the bookmark manager can resave after every load
    // without sending signals.
    change(*this, &SettingsStore::folderGrants,
           [&] { StoredSettings::writeStringList(QLatin1String(StoredSettings::folderGrantsKey), grants); },
           &SettingsStore::folderGrantsChanged);
}

QString SettingsStore::lastOpenedFolder() const
{
    // A missing key reads as an empty string, the same as a stored empty one.
    return StoredSettings::string(settingsFile(), StoredSettings::lastOpenedFolderKey).value_or(QString());
}

void SettingsStore::setLastOpenedFolder(const QString& folder)
{
    change(*this, &SettingsStore::lastOpenedFolder, [&] { write(StoredSettings::lastOpenedFolderKey, folder); },
           &SettingsStore::lastOpenedFolderChanged);
}

std::optional<QByteArray> SettingsStore::windowFrame() const
{
    // The frame is kept as opaque bytes; nullopt when it was never stored.
    return StoredSettings::bytes(settingsFile(), StoredSettings::windowFrameKey);
}

void SettingsStore::setWindowFrame(const QByteArray& frame)
{
    change(*this, &SettingsStore::windowFrame, [&] { write(StoredSettings::windowFrameKey, frame); },
           &SettingsStore::windowFrameChanged);
}

} // namespace Plivon
