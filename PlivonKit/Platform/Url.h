#pragma once
// A URL as the core uses it: mostly file URLs (a local path with a directory flag, shown by a trailing "/"),
// and the https addresses of the AccurateRip database. Paths are kept as given (no percent-decoding of file paths).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace PlivonKit {

class Url {
public:
    Url() = default;

    /// A file URL for a local path. With no flag given, an existing directory is marked as one.
    /// A relative path is taken relative to the current directory.
    static Url fileURL(std::string_view path, std::optional<bool> isDirectory = std::nullopt);
    /// Parses "scheme://host/path" or "file:///path"; absent for text without a scheme.
    static std::optional<Url> parse(std::string_view text);

    const std::string& scheme() const { return scheme_; }
    const std::string& host() const { return host_; }
    bool isFileURL() const { return scheme_ == "file"; }
    /// The path without a trailing "/" (except for the root "/").
    std::string path() const;
    bool hasDirectoryPath() const { return isDirectory_; }

    /// "file:///a/b.wav", "https://host/path".
    std::string absoluteString() const;

    /// The last component of the path ("b.wav"; "/" for the root; "" for an empty URL).
    std::string lastPathComponent() const;
    /// The text after the last "." of the last component, without the dot; "" when there is none.
    std::string pathExtension() const;

    Url appendingPathComponent(std::string_view component, bool isDirectory = false) const;
    Url appendingPathExtension(std::string_view extension) const;
    /// The parent folder (a directory URL).
    Url deletingLastPathComponent() const;
    Url deletingPathExtension() const;
    /// The same URL marked as a directory or not.
    Url withDirectoryFlag(bool isDirectory) const;

    bool operator==(const Url&) const = default;

private:
    std::string scheme_;
    std::string host_;
    std::string path_; // without a trailing "/" (except the root)
    bool isDirectory_ = false;
};

} // namespace PlivonKit

template <>
struct std::hash<PlivonKit::Url> {
    size_t operator()(const PlivonKit::Url& url) const noexcept
    {
        return std::hash<std::string>()(url.absoluteString());
    }
};
