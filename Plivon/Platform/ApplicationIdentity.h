#pragma once
// Who this application is to the desktop: its name, its identifier (the launcher file, the icon and the Wayland
// application id share it), the subsystem of its log, its icon and what the build says about itself.

#include <QIcon>
#include <QString>

#include <optional>
#include <string>

#include "PlivonKit/Platform/Logger.h"

namespace Plivon {

inline constexpr const char* applicationName = "Plivon";
/// The desktop identifier: `com.zobrant.Plivon.desktop` and the icon `com.zobrant.Plivon`.
inline constexpr const char* applicationId = "com.zobrant.Plivon";
inline constexpr const char* appLogSubsystem = "com.zobrant.Plivon";

/// A logger of the application for one component.
inline PlivonKit::Logger appLogger(std::string category)
{
    return PlivonKit::Logger(appLogSubsystem, std::move(category));
}

/// The application's icon (drawn for Plivon, scalable), from the application's resources.
QIcon applicationIcon();

/// What the build says about the program, as the About window shows it. An absent field is one the build does not
/// set; the reader picks its own fallback.
struct BuildInfo {
    std::optional<QString> name;         ///< "Plivon"
    std::optional<QString> shortVersion; ///< the release version, "0.1.0"
    std::optional<QString> version;      ///< the build number; absent: this build has none
    std::optional<QString> copyright;

    /// The values of this build.
    static BuildInfo current();

    bool operator==(const BuildInfo&) const = default;
};

} // namespace Plivon
