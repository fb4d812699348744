/*
 * Builds the parts of a status line: a fixed-width prefix for each status and a title indented by
 * nesting level and padded. It also maps raw syslog severities and prints a short source location.
 */
#include "PlivonKit/ValueTypes/LogStatus.h"

#include "PlivonKit/Platform/Format.h"
#include "PlivonKit/Platform/Unicode.h"

namespace PlivonKit {

std::string_view logStatusPrefix(LogStatus status)
{
    switch (status) {
    case LogStatus::none: return "";
    case LogStatus::info: return "[i] Info    - ";
    case LogStatus::valid: return "[+] Valid   - ";
    case LogStatus::ignored: return "[-] Ignored - ";
    case LogStatus::warning: return "[!] Warning - ";
    case LogStatus::error: return "[X] Error   - ";
    }
    return "";
}

std::string indentedTitle(const std::optional<std::string>& title, unsigned level)
{
    if (!title) {
        return "";
    }
    static constexpr std::string_view indents[] = {"", "    > ", "        > ", "            > "};
    // Levels past 3 use the deepest indent, so the array is never read out of range.
    std::string text(indents[level > 3 ? 3 : level]);
    text += *title;
    constexpr size_t width = 32;
    // Padding counts graphemes, not bytes, so titles with multi-byte letters still line up. A
    // 20-grapheme text gets 12 spaces.
    size_t count = Unicode::graphemeCount(text);
    if (count < width) {
        text.append(width - count, ' ');
    }
    return text;
}

std::optional<SeverityLevel> severityLevelFromRawValue(int rawValue)
{
    if (rawValue < 0 || rawValue > 7) {
        return std::nullopt;
    }
    return static_cast<SeverityLevel>(rawValue);
}

std::string ErrorLocation::description() const
{
    // The last path component: trailing slashes end a folder's path and are no component of their own.
    std::string_view path(codeFilePath);
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    auto slash = path.rfind('/');
    // A lone "/" is kept whole, since the loop stops at one character. "/a/b/" trims to "/a/b" and
    // gives "b".
    std::string_view name = slash == std::string_view::npos || path == "/" ? path : path.substr(slash + 1);
    return "<" + std::string(name) + ":" + stringPrintf("%04d", codeFileLine) + ">";
}

} // namespace PlivonKit
