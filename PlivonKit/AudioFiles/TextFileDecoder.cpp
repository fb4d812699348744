#include "PlivonKit/AudioFiles/TextFileDecoder.h"

#include <iconv.h>
#include <uchardet/uchardet.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <iterator>
#include <new>
#include <span>
#include <system_error>
#include <utility>

#include "PlivonKit/Platform/FileHandle.h"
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
    case Kind::tooLarge: return "It is larger than 16 MiB, too large for a cue sheet.";
    case Kind::inapplicableEncoding: return "Its bytes are not valid text in the encoding " + detail + ".";
    }
    return std::nullopt;
}

std::string TextFileReadError::typeName() const
{
    switch (kind) {
    case Kind::tooLarge: return "TextFileReadError.tooLarge";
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

/// The bytes of a regular file of at most `maximumFileSize` bytes. Throws FileError (a folder, pipe or device is
/// refused before anything is read, so none can block the caller or feed it without end) or TextFileReadError.
std::string readWholeFile(const std::string& path, const std::string& fileName)
{
    auto file = FileHandle::openForReading(path);
    constexpr uint64_t maximum = static_cast<uint64_t>(TextFileDecoder::maximumFileSize);
    uint64_t size = file.size();
    if (size > maximum) {
        throw TextFileReadError(TextFileReadError::Kind::tooLarge, fileName);
    }
    // Read until the end, past the size seen above: the file may have grown since.
    std::string bytes(static_cast<size_t>(size) + 1, '\0');
    size_t filled = 0;
    while (true) {
        auto destination = std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes.data()) + filled, bytes.size() - filled);
        size_t count = file.read(filled, destination);
        filled += count;
        if (count < destination.size()) {
            break;
        }
        if (filled > maximum) {
            throw TextFileReadError(TextFileReadError::Kind::tooLarge, fileName);
        }
        bytes.resize(std::min<size_t>(bytes.size() * 2, static_cast<size_t>(maximum) + 1));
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

/// One uchardet detector.
class CharsetDetector {
public:
    CharsetDetector() : handle_(::uchardet_new())
    {
        if (!handle_) {
            throw std::bad_alloc();
        }
    }
    ~CharsetDetector() { ::uchardet_delete(handle_); }
    CharsetDetector(const CharsetDetector&) = delete;
    CharsetDetector& operator=(const CharsetDetector&) = delete;

    /// The detector's name of the bytes' encoding (upper case, as "WINDOWS-1251"); empty when it has none.
    std::string detect(std::string_view bytes)
    {
        if (::uchardet_handle_data(handle_, bytes.data(), bytes.size()) != 0) {
            return {};
        }
        ::uchardet_data_end(handle_);
        const char* name = ::uchardet_get_charset(handle_);
        return name ? std::string(name) : std::string();
    }

private:
    uchardet_t handle_;
};

/// The legacy encodings of the cue sheets ripping tools write for non-Western titles, by the detector's names
/// (which iconv knows too): GB18030 is its name for GBK text, UHC (CP949) for EUC-KR text.
constexpr std::string_view detectableEncodings[] = {"WINDOWS-1250", "WINDOWS-1251", "WINDOWS-1253", "KOI8-R",
                                                    "SHIFT_JIS",    "EUC-JP",       "GB18030",      "BIG5",
                                                    "EUC-KR",       "UHC"};

/// Whether Windows-1250 text shows itself: a byte that is a Central European letter there but a sign or no
/// character in Windows-1252 (Ł ł Ą ą Ľ ľ Ť ť Ź Ż). Short Western text (an "Ø", an "Æ") is sometimes taken for
/// Windows-1250 by the detector, and the two share most letters; without such a byte the sheet stays Western.
bool showsWindows1250(std::string_view bytes)
{
    constexpr std::string_view telling = "\x8D\x8F\x9D\xA3\xA5\xAF\xB3\xB9\xBC\xBE";
    return bytes.find_first_of(telling) != std::string_view::npos;
}

/// The text of bytes in a legacy encoding the detector recognises, with that encoding's name; absent when it
/// names none of them or its reading is not valid text.
std::optional<std::pair<std::string, std::string>> decodeDetected(std::string_view bytes)
{
    std::string name;
    try {
        name = CharsetDetector().detect(bytes);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    auto known = std::find(std::begin(detectableEncodings), std::end(detectableEncodings), name);
    if (known == std::end(detectableEncodings) || (name == "WINDOWS-1250" && !showsWindows1250(bytes))) {
        return std::nullopt;
    }
    auto text = decodeBytes(name.c_str(), bytes);
    if (!text || !Unicode::isValidUtf8(*text)) {
        return std::nullopt;
    }
    return std::make_pair(std::move(name), std::move(*text));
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
    std::optional<std::string> bytes;
    std::exception_ptr lastError;
    try {
        bytes = readWholeFile(url.path(), fileName);
    } catch (const LocalizedError&) {
        lastError = std::current_exception();
    }
    for (const char* encoding : encodings) {
        // Before the Western fallback, a sheet in a legacy encoding of another script is read in that encoding.
        if (bytes && std::string_view(encoding) == "WINDOWS-1252") {
            if (auto detected = decodeDetected(*bytes)) {
                logger.log(LogLevel::info, [&] {
                    return "Successfully decoded with '" + detected->first + "' encoding.";
                });
                return std::move(detected->second);
            }
        }
        std::optional<std::string> text;
        if (bytes) {
            text = decodeBytes(encoding, *bytes);
            if (!text) {
                lastError = std::make_exception_ptr(
                    TextFileReadError(TextFileReadError::Kind::inapplicableEncoding, fileName, encoding));
            }
        }
        if (text) {
            logger.log(LogLevel::info,
                       [&] { return std::string("Successfully decoded with '") + encoding + "' encoding."; });
            return std::move(*text);
        }
        logger.log(LogLevel::info,
                   [&] { return std::string("Unsuccessfully decoded with '") + encoding + "' encoding."; });
    }
    std::rethrow_exception(lastError);
}

} // namespace PlivonKit
