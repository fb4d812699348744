#pragma once
// The application's stored settings, typed. Every key of the settings file (StoredSettings: QSettings("Plivon",
// "Plivon"), ~/.config/Plivon/Plivon.conf) is read and written here and nowhere else, each through one reader and
// one writer, so that a key has one meaning: a reader answers the key's default for a missing value or one it cannot
// take (another kind, a text that names nothing), a writer stores the key's own form and saves at once (a file that
// cannot be written is told through StoredSettings' write-failure handler).
//
// The theme and the dot-font family are kept as the raw values the user picked: their enumerations belong to the
// interface above this layer, which turns a raw value into a theme or a family with their fromRawValue (a value
// that names nothing is the interface's business: the Appearance pane offers to replace it).
//
// The store holds no copy: every read asks the settings file, so stores made apart, and a settings file written by
// hand between two reads, agree.
//
// Lifecycle: the application makes one and passes it to the view model, the interface settings, the folder grants,
// the settings panes and the window. Observation: a writer that changes what its reader answers emits the key's
// signal once, after the change is stored. The live objects follow these signals (the view model its playback keys,
// the interface settings the theme and the dot font), so the settings panes write the store and nothing else.
// Threads: the GUI thread only.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

#include "PlivonKit/Playback/AudioBlock.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"
#include "PlivonKit/Playback/BufferReserve.h"

namespace Plivon {

class SettingsStore final : public QObject {
    Q_OBJECT

public:
    using RepeatMode = PlivonKit::AudioDiscPlayer::RepeatMode;
    using BufferReserve = PlivonKit::BufferReserve;
    using AudioBlock = PlivonKit::AudioBlock;

    explicit SettingsStore(QObject* parent = nullptr);
    ~SettingsStore() override;

    /// "RepeatMode": a repeat mode's raw value; none otherwise.
    RepeatMode repeatMode() const;
    void setRepeatMode(RepeatMode mode);
    /// "BufferReserve": one of the reserves' raw texts exactly; 0:15 otherwise.
    BufferReserve bufferReserve() const;
    void setBufferReserve(BufferReserve reserve);
    /// "TimeGranularity": buffers per second, 5, 25, 50 or 75 (as a number or its text); 25 otherwise.
    AudioBlock timeGranularity() const;
    void setTimeGranularity(AudioBlock block);
    /// "DisableBonusTracks": a Boolean (or the text "true" or "false"); false otherwise.
    bool disableBonusTracks() const;
    void setDisableBonusTracks(bool disable);

    /// "Theme": the raw value of the built-in theme last applied, as stored; absent for nothing or a value that is
    /// not a text.
    std::optional<QString> theme() const;
    void setTheme(const QString& rawValue);
    /// "DotFont": the raw value of the dot-font family last applied, as stored; absent as for the theme.
    std::optional<QString> dotFont() const;
    void setDotFont(const QString& rawValue);

    /// "securityScopedFolderBookmarks": the folder grants, in the order granted; none for a value that is not a list
    /// of texts. An empty list removes the key.
    QStringList folderGrants() const;
    void setFolderGrants(const QStringList& grants);

    /// "LastOpenedFolder": the folder the open panels start in; empty for nothing or a value that is not a text.
    QString lastOpenedFolder() const;
    void setLastOpenedFolder(const QString& folder);

    /// "MainPlivonWindow": the player window's frame as QWidget::saveGeometry gave it; absent for nothing or a value
    /// that is not bytes.
    std::optional<QByteArray> windowFrame() const;
    void setWindowFrame(const QByteArray& frame);

Q_SIGNALS:
    void repeatModeChanged();
    void bufferReserveChanged();
    void timeGranularityChanged();
    void disableBonusTracksChanged();
    void themeChanged();
    void dotFontChanged();
    void folderGrantsChanged();
    void lastOpenedFolderChanged();
    void windowFrameChanged();
};

} // namespace Plivon
