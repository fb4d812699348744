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

/// One iconv conversion descriptor.
class Iconv {
public:
    Iconv(const char* toCode, const char* fromCode) : handle_(::iconv_open(toCode, fromCode))
    {
        if (handle_ == invalidHandle()) {
            throw std::system_error(errno, std::generic_category(), std::string("iconv_open ") + fromCode);
        }
    }
    ~Iconv()
    {
        if (handle_ != invalidHandle()) {
            ::iconv_close(handle_);
        }
    }
    Iconv(Iconv&& other) noexcept : handle_(std::exchange(other.handle_, invalidHandle())) {}
    Iconv& operator=(Iconv&& other) noexcept
    {
        std::swap(handle_, other.handle_);
        return *this;
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    /// The bytes converted; absent when any byte sequence is invalid or cut short in the source encoding, or has
    /// no counterpart in the target encoding.
    std::optional<std::string> convert(std::string_view bytes)
    {
        std::string output;
        // Every encoding here needs at most three UTF-8 bytes per byte of its own, and no more bytes than UTF-8
        // does per character; grow anyway if not.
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
        text = Iconv("UTF-8", source).convert(bytes);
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

/// The detector's name of the bytes' encoding; empty when it has none.
std::string detectedEncoding(std::string_view bytes)
{
    try {
        return CharsetDetector().detect(bytes);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

/// The legacy encodings of the cue sheets ripping tools write for non-Latin scripts, by the detector's names
/// (which iconv knows too): GB18030 is its name for GBK text, UHC (CP949) for EUC-KR text.
constexpr std::string_view otherScriptEncodings[] = {"WINDOWS-1251", "WINDOWS-1253", "KOI8-R", "SHIFT_JIS", "EUC-JP",
                                                     "GB18030",      "BIG5",         "EUC-KR", "UHC"};

/// The text of bytes in the legacy encoding of another script that the detector named; absent when it named none
/// of them or its reading is not valid text.
std::optional<std::string> decodeOtherScript(const std::string& detected, std::string_view bytes)
{
    if (std::find(std::begin(otherScriptEncodings), std::end(otherScriptEncodings), detected) ==
        std::end(otherScriptEncodings)) {
        return std::nullopt;
    }
    auto text = decodeBytes(detected.c_str(), bytes);
    if (!text || !Unicode::isValidUtf8(*text)) {
        return std::nullopt;
    }
    return text;
}

bool holdsC1Bytes(std::string_view bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte >= 0x80 && byte < 0xA0;
    });
}

/// The letters beyond ASCII, lower case, of the languages whose cue sheets come in Windows-1252, ISO Latin-1,
/// Windows-1250 or ISO Latin-2. Text read in its own encoding keeps to one of them (or a few); read in the wrong
/// one, the letters of one language turn into a mixture ("Dvořák" read as Western gives "Dvoøák") or into signs.
constexpr std::u32string_view alphabets[] = {
    U"æøåé",               // Danish, Norwegian
    U"åäöé",               // Swedish, Finnish
    U"äöüß",               // German
    U"áéèëïóöü",           // Dutch
    U"àâæçéèêëîïôœùûüÿ",   // French
    U"áéíñóúü",            // Spanish
    U"àçéèíïòóúü",         // Catalan
    U"áâãàçéêíóôõú",       // Portuguese
    U"àèéìíîòóùú",         // Italian
    U"áðéíóúýþæö",         // Icelandic
    U"áčďéěíňóřšťúůýž",    // Czech
    U"áäčďéíĺľňóôŕšťúýž",  // Slovak
    U"ąćęłńóśźż",          // Polish
    U"áéíóöőúüű",          // Hungarian
    U"čćđšž",              // Slovene, Croatian
    U"ăâîşţ",              // Romanian
};

/// Signs Western text sets against words: before or after one ("¿Dónde", "¡Hola", "«Titre»"), never inside one...
constexpr std::u32string_view edgePunctuation = U"¡¿«»";
/// ...and inside words too ("l·l", "nº5"; ª and º are letters to Unicode).
constexpr std::u32string_view wordPunctuation = U"·ªº";

/// Whether the character at `index` of `points` has a letter before it, and after it.
std::pair<bool, bool> lettersBeside(const std::vector<char32_t>& points, size_t index)
{
    return {index > 0 && Unicode::isLetter(points[index - 1]),
            index + 1 < points.size() && Unicode::isLetter(points[index + 1])};
}

/// How unlike text of one language the text looks: its distinct letters outside the alphabet that holds most of
/// them, plus its distinct signs that sit against a letter ("Kry¹tof", "£ód¼") and its control characters. The
/// punctuation Western text sets against words does not count, unless set inside one ("mo¿na").
size_t unlikelyCharacterCount(std::string_view text)
{
    auto points = Unicode::codePointsReplacingInvalid(text);
    std::u32string letters;
    std::u32string signs;
    auto addOnce = [](std::u32string& set, char32_t c) {
        if (set.find(c) == std::u32string::npos) {
            set.push_back(c);
        }
    };
    for (size_t i = 0; i < points.size(); ++i) {
        char32_t c = points[i];
        if (c < 0x80 || c > 0x2FF || wordPunctuation.find(c) != std::u32string_view::npos) {
            continue;
        }
        auto [letterBefore, letterAfter] = lettersBeside(points, i);
        if (edgePunctuation.find(c) != std::u32string_view::npos && !(letterBefore && letterAfter)) {
            continue;
        }
        if (Unicode::isLetter(c)) {
            addOnce(letters, Unicode::lowercased(c));
        } else if (Unicode::isControl(c) || letterBefore || letterAfter) {
            addOnce(signs, c);
        }
    }
    size_t foreignLetters = letters.size();
    for (auto alphabet : alphabets) {
        auto outside = std::count_if(letters.begin(), letters.end(), [&](char32_t letter) {
            return alphabet.find(letter) == std::u32string_view::npos;
        });
        foreignLetters = std::min(foreignLetters, static_cast<size_t>(outside));
    }
    return foreignLetters + signs.size();
}

/// Bytes read in one encoding, with the encoding's name.
struct Reading {
    std::string encoding;
    std::string text;
};

/// The Western reading: Windows-1252, or ISO Latin-1 where 1252 leaves a byte undefined.
std::optional<std::string> westernReading(std::string_view bytes)
{
    auto text = decodeBytes("WINDOWS-1252", bytes);
    return text ? text : decodeBytes("ISO-8859-1", bytes);
}

/// The Central European reading a Windows-1250 or ISO Latin-2 sheet gets at first sight. The two encodings place
/// most Central European letters alike; bytes 0x80-0x9F are letters and signs in Windows-1250 but control
/// characters in Latin-2, so they choose between them.
std::optional<Reading> centralEuropeanReading(std::string_view bytes)
{
    const char* encoding = holdsC1Bytes(bytes) ? "WINDOWS-1250" : "ISO-8859-2";
    auto text = decodeBytes(encoding, bytes);
    return text ? std::optional<Reading>(Reading{encoding, std::move(*text)}) : std::nullopt;
}

/// `centralEuropeanReading`, but Windows-1250 also without bytes 0x80-0x9F when its reading looks more like one
/// language's text: the encodings differ in a few letters there too (0xB9 is "ą" in Windows-1250, "š" in Latin-2).
std::optional<Reading> closestCentralEuropeanReading(std::string_view bytes)
{
    auto reading = centralEuropeanReading(bytes);
    if (reading && reading->encoding == "ISO-8859-2") {
        auto windows = decodeBytes("WINDOWS-1250", bytes);
        if (windows && unlikelyCharacterCount(*windows) < unlikelyCharacterCount(reading->text)) {
            return Reading{"WINDOWS-1250", std::move(*windows)};
        }
    }
    return reading;
}

/// The Central European reading of bytes the detector names Windows-1250 or ISO Latin-2, when the reading at first
/// sight looks more like one language's text than the Western reading (Windows-1252, or ISO Latin-1 where 1252
/// leaves a byte undefined) does; then the closest reading. The detector takes Western text for Central European
/// now and then, so its answer alone is not enough; a tie stays Western.
std::optional<Reading> decodeDetectedCentralEuropean(const std::string& detected, std::string_view bytes)
{
    if (detected != "WINDOWS-1250" && detected != "ISO-8859-2") {
        return std::nullopt;
    }
    auto reading = centralEuropeanReading(bytes);
    auto western = westernReading(bytes);
    if (!reading || (western && (*western == reading->text ||
                                 unlikelyCharacterCount(reading->text) >= unlikelyCharacterCount(*western)))) {
        return std::nullopt;
    }
    return closestCentralEuropeanReading(bytes);
}

/// Whether the Western reading sets signs against letters where the Central European reading has letters: one
/// inside a word ("Za¿ó³æ" for "Zażółć"), or two distinct ones at the edges of words ("£ód¼" for "Łódź"). Western
/// text never sets such a sign inside a word; against a word it sets its punctuation ("¿Dónde", "«Titre»") and
/// now and then "©EMI", "Sony®", "Track¹" or "m³", which count for nothing at an edge. The two readings have one
/// character per byte.
bool westernSignsAreCentralEuropeanLetters(const std::vector<char32_t>& western, const std::vector<char32_t>& central)
{
    constexpr std::u32string_view gluedSigns = U"©®¹³";
    if (western.size() != central.size()) {
        return false;
    }
    std::u32string edgeSigns;
    for (size_t i = 0; i < western.size(); ++i) {
        char32_t sign = western[i];
        char32_t letter = central[i];
        // Latin letters only: Latin-2's diacritics (ˇ ˘ ˛ ˝) are modifier letters to Unicode.
        if (sign < 0x80 || Unicode::isLetter(sign) || !Unicode::isLetter(letter) || letter >= 0x2B0) {
            continue;
        }
        auto [letterBefore, letterAfter] = lettersBeside(central, i);
        if (letterBefore && letterAfter) {
            return true;
        }
        if ((letterBefore || letterAfter) && edgePunctuation.find(sign) == std::u32string_view::npos &&
            gluedSigns.find(sign) == std::u32string_view::npos && edgeSigns.find(sign) == std::u32string::npos) {
            edgeSigns.push_back(sign);
        }
    }
    return edgeSigns.size() >= 2;
}

/// Whether the Western reading is Hungarian text whose ő and ű became the õ and û of Portuguese and French (and
/// Estonian): every letter beyond ASCII is one of Hungarian's, and either an õ stands where Portuguese never puts
/// it, anywhere but before an "e" (Portuguese writes it only in "-ões" and "-õe"), in a text with one of á é í ó ú,
/// which Estonian never writes; or a û stands in a text with one of á í ó ú, which French never writes.
bool westernLettersAreHungarian(const std::vector<char32_t>& western)
{
    constexpr std::u32string_view hungarianAsWestern = U"áéíóöúüõû";
    bool acute = false;
    bool acuteButE = false;
    bool tellingO = false;
    bool tellingU = false;
    for (size_t i = 0; i < western.size(); ++i) {
        if (western[i] < 0x80 || !Unicode::isLetter(western[i])) {
            continue;
        }
        char32_t letter = Unicode::lowercased(western[i]);
        if (hungarianAsWestern.find(letter) == std::u32string_view::npos) {
            return false;
        }
        acute = acute || std::u32string_view(U"áéíóú").find(letter) != std::u32string_view::npos;
        acuteButE = acuteButE || std::u32string_view(U"áíóú").find(letter) != std::u32string_view::npos;
        bool beforeE = i + 1 < western.size() && Unicode::lowercased(western[i + 1]) == U'e';
        tellingO = tellingO || (letter == U'õ' && !beforeE);
        tellingU = tellingU || letter == U'û';
    }
    return (tellingO && acute) || (tellingU && acuteButE);
}

/// The Central European reading of bytes the detector did not take for Central European text (it names them
/// Western, Baltic, IBM852..., or names them Central European but their reading does not look more like one
/// language's text than the Western one), when the Western reading shows what no Western text has: signs
/// inside words or Hungarian's ő and ű read as õ and û. Signs against letters are taken only when the Central
/// European reading also looks more like one language's text.
std::optional<Reading> decodeCentralEuropeanBySigns(std::string_view bytes)
{
    auto reading = closestCentralEuropeanReading(bytes);
    auto western = westernReading(bytes);
    if (!reading || !western || reading->text == *western) {
        return std::nullopt;
    }
    auto westernPoints = Unicode::codePointsReplacingInvalid(*western);
    if (westernLettersAreHungarian(westernPoints)) {
        return reading;
    }
    if (westernSignsAreCentralEuropeanLetters(westernPoints, Unicode::codePointsReplacingInvalid(reading->text)) &&
        unlikelyCharacterCount(reading->text) < unlikelyCharacterCount(*western)) {
        return reading;
    }
    return std::nullopt;
}

} // namespace

std::string TextFileDecoder::decode(const Url& url) { return decodeWithEncoding(url).text; }

TextFileDecoder::DecodedText TextFileDecoder::decodeWithEncoding(const Url& url)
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
    auto succeeded = [&](std::string_view encoding, std::string text) {
        logger.log(LogLevel::info,
                   [&] { return "Successfully decoded with '" + std::string(encoding) + "' encoding."; });
        return DecodedText{std::move(text), std::string(encoding)};
    };
    for (const char* encoding : encodings) {
        std::string_view name(encoding);
        // Before the Western fallback, a sheet in a legacy encoding of another script, or a Central European
        // sheet, is read in its encoding.
        if (bytes && name == "WINDOWS-1252") {
            std::string detected = detectedEncoding(*bytes);
            if (auto text = decodeOtherScript(detected, *bytes)) {
                return succeeded(detected, std::move(*text));
            }
            if (auto centralEuropean = decodeDetectedCentralEuropean(detected, *bytes)) {
                return succeeded(centralEuropean->encoding, std::move(centralEuropean->text));
            }
            if (auto centralEuropean = decodeCentralEuropeanBySigns(*bytes)) {
                return succeeded(centralEuropean->encoding, std::move(centralEuropean->text));
            }
        }
        // A Latin-1 reading would hold control characters where Windows-1250 has letters (Ť ť Ź, the bytes
        // Windows-1252 leaves undefined): that is a Windows-1250 sheet the detector did not recognise.
        if (bytes && name == "ISO-8859-1" && holdsC1Bytes(*bytes)) {
            if (auto text = decodeBytes("WINDOWS-1250", *bytes)) {
                return succeeded("WINDOWS-1250", std::move(*text));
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
            return succeeded(name, std::move(*text));
        }
        logger.log(LogLevel::info,
                   [&] { return std::string("Unsuccessfully decoded with '") + encoding + "' encoding."; });
    }
    std::rethrow_exception(lastError);
}

std::optional<std::string> TextFileDecoder::encodedBytes(std::string_view text, const std::string& encoding)
{
    if (encoding.empty() || encoding == "UTF-8" || encoding == "UTF-16") {
        return std::nullopt;
    }
    try {
        return Iconv(encoding.c_str(), "UTF-8").convert(text);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

} // namespace PlivonKit
