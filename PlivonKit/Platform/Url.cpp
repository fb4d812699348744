/*
 * Builds and edits URLs held as scheme, host, path and directory flag, the path stored without a
 * trailing slash except the root. The flag carries that slash: fileURL and parse read it from the
 * text or the file system, the editing methods set it on a modified copy, and absoluteString
 * writes it back.
 */
#include "PlivonKit/Platform/Url.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <vector>

namespace PlivonKit {

namespace {

std::string withoutTrailingSlashes(std::string path)
{
    // Stops at one character so the root "/" survives.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string currentDirectory()
{
    std::vector<char> buffer(PATH_MAX);
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        // If the working directory can't be read, relative paths resolve against the root.
        return "/";
    }
    return buffer.data();
}

} // namespace

Url Url::fileURL(std::string_view path, std::optional<bool> isDirectory)
{
    Url url;
    url.scheme_ = "file";
    std::string full(path);
    if (full.empty() || full.front() != '/') {
        std::string base = currentDirectory();
        // An empty path becomes the current directory itself; "b.wav" in /a gives /a/b.wav.
        full = base + (base.back() == '/' ? "" : "/") + full;
    }
    // Read before stripping, since the stripped path no longer shows it.
    bool trailingSlash = full.size() > 1 && full.back() == '/';
    url.path_ = withoutTrailingSlashes(std::move(full));
    if (isDirectory) {
        url.isDirectory_ = *isDirectory;
    } else {
        struct stat info {};
        // The file system is asked only when neither the caller nor the text marks a directory.
        url.isDirectory_ = trailingSlash || url.path_ == "/"
            || (::stat(url.path_.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
    }
    return url;
}

std::optional<Url> Url::parse(std::string_view text)
{
    auto schemeEnd = text.find("://");
    // No separator, or an empty scheme as in "://x", gives no URL.
    if (schemeEnd == std::string_view::npos || schemeEnd == 0) {
        return std::nullopt;
    }
    Url url;
    url.scheme_ = std::string(text.substr(0, schemeEnd));
    for (auto& c : url.scheme_) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    auto rest = text.substr(schemeEnd + 3);
    auto slash = rest.find('/');
    url.host_ = std::string(rest.substr(0, slash));
    std::string path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    url.isDirectory_ = path.back() == '/';
    url.path_ = withoutTrailingSlashes(std::move(path));
    return url;
}

std::string Url::path() const { return path_; }

std::string Url::absoluteString() const
{
    if (scheme_.empty()) {
        return path_;
    }
    std::string text = scheme_ + "://" + host_ + path_;
    // The root already ends in "/", so only other directories get a trailing slash.
    if (isDirectory_ && path_ != "/") {
        text += "/";
    }
    return text;
}

std::string Url::lastPathComponent() const
{
    if (path_.empty() || path_ == "/") {
        return path_;
    }
    auto slash = path_.rfind('/');
    return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

std::string Url::pathExtension() const
{
    auto name = lastPathComponent();
    auto dot = name.rfind('.');
    // A leading dot (".hidden") or a final dot gives no extension.
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) {
        return "";
    }
    return name.substr(dot + 1);
}

Url Url::appendingPathComponent(std::string_view component, bool isDirectory) const
{
    Url url = *this;
    std::string piece(component);
    bool trailingSlash = !piece.empty() && piece.back() == '/';
    // Slashes at both ends are stripped; a trailing one still marks the result a directory.
    while (!piece.empty() && piece.front() == '/') {
        piece.erase(piece.begin());
    }
    piece = withoutTrailingSlashes(std::move(piece));
    if (piece.empty() || piece == "/") {
        url.isDirectory_ = url.isDirectory_ || isDirectory || trailingSlash;
        // An empty piece leaves the path alone and can only add the directory flag.
        return url;
    }
    url.path_ = (path_.empty() || path_.back() != '/') ? path_ + "/" + piece : path_ + piece;
    url.isDirectory_ = isDirectory || trailingSlash;
    return url;
}

Url Url::appendingPathExtension(std::string_view extension) const
{
    if (extension.empty() || path_.empty() || path_ == "/") {
        return *this;
    }
    Url url = *this;
    url.path_ += ".";
    url.path_ += extension;
    return url;
}

Url Url::deletingLastPathComponent() const
{
    Url url = *this;
    url.isDirectory_ = true;
    if (path_.empty() || path_ == "/") {
        return url;
    }
    auto slash = path_.rfind('/');
    // A path whose only slash is at the front, such as /a, has the root as its parent.
    url.path_ = (slash == std::string::npos || slash == 0) ? "/" : path_.substr(0, slash);
    return url;
}

Url Url::deletingPathExtension() const
{
    auto extension = pathExtension();
    if (extension.empty()) {
        return *this;
    }
    Url url = *this;
    // Drops the extension and its dot: /x/b.tar.gz becomes /x/b.tar.
    url.path_.resize(path_.size() - extension.size() - 1);
    return url;
}

Url Url::withDirectoryFlag(bool isDirectory) const
{
    Url url = *this;
    url.isDirectory_ = isDirectory;
    return url;
}

} // namespace PlivonKit
