#pragma once
// A filesystem path as the Qt text the application's interfaces take.

#include <QString>

#include <filesystem>

namespace PlivonTest {

inline QString qpath(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

} // namespace PlivonTest
