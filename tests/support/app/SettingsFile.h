#pragma once
// The application's settings file as the tests see it: its path, emptied, or written as text.

#include <QSettings>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace PlivonTest {

/// The application's settings file (in the test run's configuration folder).
inline std::filesystem::path settingsFilePath()
{
    const QSettings settings("Plivon", "Plivon");
    return settings.fileName().toStdString();
}

/// Empties the application's settings.
inline void clearSettings()
{
    QSettings settings("Plivon", "Plivon");
    settings.clear();
    settings.sync();
}

/// Replaces the settings file with this text, as another program (or an older version) would have left it. The
/// file's time moves forward each time, so that Qt reads it again instead of its cached copy.
inline void writeSettingsFile(const std::string& text)
{
    clearSettings();
    const auto path = settingsFilePath();
    std::filesystem::create_directories(path.parent_path());
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << text;
    }
    static int step = 0;
    std::filesystem::last_write_time(path,
                                     std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++step));
}

} // namespace PlivonTest
