#pragma once
// Diagnostic status lines: a fixed 14-character status prefix, an optional title indented by nesting level and
// padded to 32 user-perceived characters, then the message. The message is built only when the level is enabled.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "PlivonKit/Platform/Logger.h"

namespace PlivonKit {

/// The status of a diagnostic line.
enum class LogStatus : uint8_t {
    none = 0,    ///< no prefix
    info = 1,    ///< "[i] Info    - "
    valid = 2,   ///< "[+] Valid   - "
    ignored = 3, ///< "[-] Ignored - "
    warning = 4, ///< "[!] Warning - "
    error = 5,   ///< "[X] Error   - "
};

/// The 14-character prefix of a status ("" for `none`).
std::string_view logStatusPrefix(LogStatus status);

/// The title indented by level (levels above 3 indent like 3) and padded with spaces to 32 characters;
/// "" for an absent title. A longer text is not cut.
std::string indentedTitle(const std::optional<std::string>& title, unsigned level);

/// Writes one status line through `logger` when `level` is enabled; `makeMessage` runs only then.
template <typename MakeMessage>
    requires std::is_invocable_v<MakeMessage>
void logStatusLine(const Logger& logger, LogLevel level, LogStatus status, const std::optional<std::string>& title,
                   unsigned nestingLevel, MakeMessage&& makeMessage)
{
    if (!logger.isEnabled(level)) {
        return;
    }
    std::string text(logStatusPrefix(status));
    text += indentedTitle(title, nestingLevel);
    text += std::string(makeMessage());
    logger.log(level, std::string_view(text));
}

/// The eight syslog severities. Kept for diagnostics; nothing in the player uses them.
enum class SeverityLevel : int {
    emergency = 0,
    alert = 1,
    critical = 2,
    error = 3,
    warning = 4,
    notice = 5,
    info = 6,
    debug = 7,
};

/// The severity of a raw value 0...7; absent otherwise.
std::optional<SeverityLevel> severityLevelFromRawValue(int rawValue);

/// A place in the source, printed as "<File.cpp:0042>".
struct ErrorLocation {
    std::string codeFilePath;
    int codeFileLine = 0;

    std::string description() const;
    bool operator==(const ErrorLocation&) const = default;
};

} // namespace PlivonKit
