#include "PlivonKit/AudioFiles/TextFileDecoder.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>
#include <variant>

#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/Unicode.h"

namespace PlivonKit {

std::string TextFileDecoderError::description() const
{
    switch (kind) {
    case ErrorKind::dummy: return "Dummy placeholder error message";
    case ErrorKind::notAFileURL: return "The URL provided does not point to a file";
    }
    return "";
}

std::string TextFileDecoderError::typeName() const
{
    return kind == ErrorKind::dummy ? "TextFileDecoderError.dummy" : "TextFileDecoderError.notAFileURL";
}

std::optional<std::string> TextFileReadError::errorDescription() const
{
    return "Couldn't read the file '" + fileName + "'";
}

std::optional<std::string> TextFileReadError::failureReason() const
{
    switch (kind) {
    case Kind::noSuchFile: return "There is no such file.";
    case Kind::noPermission: return "You don't have permission to read it.";
    case Kind::notARegularFile: return "It is a folder, a device or a pipe, not a regular file.";
    case Kind::tooLarge: return "It is larger than 16 MiB, too large for a cue sheet.";
    case Kind::unreadable: return "The system reported: " + detail + ".";
    case Kind::inapplicableEncoding: return "Its bytes are not valid text in the encoding " + detail + ".";
    }
    return std::nullopt;
}

std::string TextFileReadError::typeName() const
{
    switch (kind) {
    case Kind::noSuchFile: return "TextFileReadError.noSuchFile";
    case Kind::noPermission: return "TextFileReadError.noPermission";
    case Kind::notARegularFile: return "TextFileReadError.notARegularFile";
    case Kind::tooLarge: return "TextFileReadError.tooLarge";
    case Kind::unreadable: return "TextFileReadError.unreadable";
    case Kind::inapplicableEncoding: return "TextFileReadError.inapplicableEncoding";
    }
    return "TextFileReadError";
}

namespace {

const Logger& decoderLogger()
{
    static const Logger logger = Logger::kit("TextFileDecoder");
    return logger;
}

/// One iconv conversion descriptor, converting to UTF-8.
class IconvToUtf8 {
public:
    explicit IconvToUtf8(const char* fromCode) : handle_(::iconv_open("UTF-8", fromCode))
    {
        if (handle_ == invalidHandle()) {
            throw std::system_error(errno, std::generic_category(), std::string("iconv_open ") + fromCode);
        }
    }
    ~IconvToUtf8()
    {
        if (handle_ != invalidHandle()) {
            ::iconv_close(handle_);
        }
    }
    IconvToUtf8(IconvToUtf8&& other) noexcept : handle_(std::exchange(other.handle_, invalidHandle())) {}
    IconvToUtf8& operator=(IconvToUtf8&& other) noexcept
    {
        std::swap(handle_, other.handle_);
        return *this;
    }
    IconvToUtf8(const IconvToUtf8&) = delete;
    IconvToUtf8& operator=(const IconvToUtf8&) = delete;

    /// The UTF-8 text of the bytes; absent when any byte sequence is invalid or cut short in the source encoding.
    std::optional<std::string> convert(std::string_view bytes)
    {
        std::string output;
        // Every source encoding here needs at most three UTF-8 bytes per input byte; grow anyway if not.
        output.resize(bytes.size() * 3 + 16);
        char* in = const_cast<char*>(bytes.data());
        size_t inLeft = bytes.size();
        size_t written = 0;
        while (true) {
            char* out = output.data() + written;
            size_t outLeft = output.size() - written;
            size_t result = inLeft == 0 ? ::iconv(handle_, nullptr, nullptr, &out, &outLeft)
                                        : ::iconv(handle_, &in, &inLeft, &out, &outLeft);
            written = static_cast<size_t>(out - output.data());
            if (result != static_cast<size_t>(-1)) {
                if (inLeft == 0) {
                    break;
                }
                continue;
            }
            if (errno == E2BIG) {
                output.resize(output.size() * 2);
                continue;
            }
            return std::nullopt; // EILSEQ: invalid sequence; EINVAL: incomplete sequence at the end
        }
        output.resize(written);
        return output;
    }

private:
    static iconv_t invalidHandle() { return reinterpret_cast<iconv_t>(-1); }
    iconv_t handle_;
};

/// Closes a file descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

TextFileReadError errorFromErrno(int error, const std::string& fileName)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR: return TextFileReadError(TextFileReadError::Kind::noSuchFile, fileName);
    case EACCES:
    case EPERM: return TextFileReadError(TextFileReadError::Kind::noPermission, fileName);
    default: return TextFileReadError(TextFileReadError::Kind::unreadable, fileName, std::strerror(error));
    }
}

/// The bytes of a regular file of at most `maximumFileSize` bytes. Pipes, sockets and devices are refused before
/// they are opened, so none of them can block the caller or feed it without end.
std::variant<std::string, TextFileReadError> readRegularFile(const std::string& path, const std::string& fileName)
{
    using Kind = TextFileReadError::Kind;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return errorFromErrno(errno, fileName);
    }
    if (!S_ISREG(info.st_mode)) {
        return TextFileReadError(Kind::notARegularFile, fileName);
    }
    if (info.st_size > TextFileDecoder::maximumFileSize) {
        return TextFileReadError(Kind::tooLarge, fileName);
    }
    // O_NONBLOCK: should the path have turned into a pipe since the check above, opening it must not wait.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) {
        return errorFromErrno(errno, fileName);
    }
    if (::fstat(file.get(), &info) != 0) {
        return errorFromErrno(errno, fileName);
    }
    if (!S_ISREG(info.st_mode)) {
        return TextFileReadError(Kind::notARegularFile, fileName);
    }
    // Read one byte past the limit to notice a file that grew after the size check.
    constexpr size_t limit = static_cast<size_t>(TextFileDecoder::maximumFileSize) + 1;
    std::string bytes;
    bytes.resize(std::min(static_cast<size_t>(std::max<off_t>(info.st_size, 0)) + 1, limit));
    size_t filled = 0;
    while (true) {
        if (filled == bytes.size()) {
            if (bytes.size() >= limit) {
                return TextFileReadError(Kind::tooLarge, fileName);
            }
            bytes.resize(std::min(bytes.size() * 2 + 4096, limit));
        }
        ssize_t count = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errorFromErrno(errno, fileName);
        }
        if (count == 0) {
            break;
        }
        filled += static_cast<size_t>(count);
    }
    bytes.resize(filled);
    return bytes;
}

// The iconv names, in the order they are tried; the names are also those of the log lines.
const char* const encodings[] = {"UTF-8", "UTF-16", "WINDOWS-1252", "ISO-8859-1", "ISO-8859-2", "MACINTOSH", "ASCII"};

std::optional<std::string> decodeBytes(const char* encoding, std::string_view bytes)
{
    std::string_view name(encoding);
    const char* source = encoding;
    if (name == "UTF-16") {
        // Only with a byte-order mark: without one, UTF-16 cannot be told from other bytes. The mark is decoded
        // too, so the text keeps it as U+FEFF, as a UTF-8 mark is kept.
        if (bytes.starts_with("\xFF\xFE")) {
            source = "UTF-16LE";
        } else if (bytes.starts_with("\xFE\xFF")) {
            source = "UTF-16BE";
        } else {
            return std::nullopt;
        }
    }
    std::optional<std::string> text;
    try {
        text = IconvToUtf8(source).convert(bytes);
    } catch (const std::system_error&) {
        return std::nullopt; // the converter is not installed: this encoding cannot be tried
    }
    // glibc passes UTF-8 beyond U+10FFFF through unchanged; only well-formed UTF-8 counts.
    if (text && name == "UTF-8" && !Unicode::isValidUtf8(*text)) {
        return std::nullopt;
    }
    return text;
}

} // namespace

std::string TextFileDecoder::decode(const Url& url)
{
    if (!url.isFileURL()) {
        throw TextFileDecoderError(TextFileDecoderError::ErrorKind::notAFileURL);
    }
    const Logger& logger = decoderLogger();
    std::string fileName = url.lastPathComponent();
    logger.log(LogLevel::info, [&] { return "Decoding cue file " + fileName; });

    // Read once; every attempt decodes the same bytes, and a file that cannot be read fails each attempt alike.
    auto read = readRegularFile(url.path(), fileName);
    std::optional<TextFileReadError> lastError;
    for (const char* encoding : encodings) {
        std::optional<std::string> text;
        if (auto* bytes = std::get_if<std::string>(&read)) {
            text = decodeBytes(encoding, *bytes);
            if (!text) {
                lastError = TextFileReadError(TextFileReadError::Kind::inapplicableEncoding, fileName, encoding);
            }
        } else {
            lastError = std::get<TextFileReadError>(read);
        }
        if (text) {
            logger.log(LogLevel::info,
                       [&] { return std::string("Successfully decoded with '") + encoding + "' encoding."; });
            return std::move(*text);
        }
        logger.log(LogLevel::info,
                   [&] { return std::string("Unsucessfull decoded with '") + encoding + "' encoding."; });
    }
    throw *lastError;
}

} // namespace PlivonKit
