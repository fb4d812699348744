#pragma once
// Reads a text file of unknown encoding (cue sheets carry no declaration of theirs) by trying a fixed list of
// encodings and answering the text of the first one that accepts every byte of the file.
//
// Order: UTF-8 (well-formed only), UTF-16 (only when the file starts with a byte-order mark), the legacy encoding
// uchardet detects when it is one of Windows-1251/1253, KOI8-R, Shift-JIS, EUC-JP, GBK (GB18030), Big5 or EUC-KR
// (UHC) and the bytes are valid text in it, Windows-1250 or ISO Latin-2 when uchardet names either and that reading
// looks more like text of one language than the Western one, or whatever uchardet names when the Western reading
// shows what Western text never has (signs inside words where the other reading has letters, "Za¿ó³æ" for
// "Zażółć"; Hungarian ő ű read as õ û where Portuguese and French never write them), Windows-1252 (its five
// undefined bytes rejected), Windows-1250 where ISO Latin-1 would give control characters that it reads as letters,
// ISO Latin-1, ISO Latin-2, Mac OS Roman, ASCII. ISO Latin-1 accepts every byte, so the last three are reached only
// when the file cannot be read at all; they stay in the list so that each attempt keeps its log line. Only regular
// files (symbolic links followed) of at most 16 MiB are read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "PlivonKit/Platform/LocalizedError.h"
#include "PlivonKit/Platform/Url.h"

namespace PlivonKit {

/// Misuse of the decoder. Describes itself as text (`description()`), with no user-facing texts of its own.
class TextFileDecoderError final : public LocalizedError {
public:
    enum class ErrorKind : uint8_t {
        dummy,       ///< "Dummy placeholder error message"; never raised
        notAFileURL, ///< "The URL provided does not point to a file"
    };

    explicit TextFileDecoderError(ErrorKind kind) : kind(kind) {}

    ErrorKind kind;

    std::string description() const;
    std::string typeName() const override;
};

/// A text file that was opened but cannot be taken as text. (Failures to open or read it are FileError.)
class TextFileReadError final : public LocalizedError {
public:
    enum class Kind : uint8_t {
        tooLarge,             ///< more than `TextFileDecoder::maximumFileSize` bytes
        inapplicableEncoding, ///< the bytes are not valid text in the encoding tried
    };

    /// `fileName` is the file's last path component; `detail` the encoding name of `inapplicableEncoding`.
    TextFileReadError(Kind kind, std::string fileName, std::string detail = {})
        : kind(kind), fileName(std::move(fileName)), detail(std::move(detail))
    {
    }

    Kind kind;
    std::string fileName;
    std::string detail;

    std::optional<std::string> errorDescription() const override;
    std::optional<std::string> failureReason() const override;
    std::string typeName() const override;
};

namespace TextFileDecoder {

/// Larger files are refused: no cue sheet comes near this, and a runaway file must not exhaust memory.
inline constexpr int64_t maximumFileSize = 16 * 1024 * 1024;

/// The whole text of the file, as UTF-8. A byte-order mark at the start is kept as U+FEFF.
/// Throws `TextFileDecoderError` (notAFileURL) for a URL of another scheme, before touching anything; when no
/// encoding succeeds, the error of the last attempt: `FileError` when the file cannot be opened or read (a folder,
/// pipe or device included), `TextFileReadError` when it is too large or not text. Logs each attempt under "TextFileDecoder".
std::string decode(const Url& url);

/// A file's text with the encoding it was read in: the name the log line of the successful attempt gives
/// ("UTF-8", "WINDOWS-1252", "ISO-8859-2"...), which iconv knows.
struct DecodedText {
    std::string text;
    std::string encoding;
};

/// `decode`, telling the encoding too. Throws what `decode` throws.
DecodedText decodeWithEncoding(const Url& url);

/// The bytes that `text` (UTF-8) has in `encoding`, a name `decodeWithEncoding` answers: the bytes a name had in
/// the file it was read from. Absent for UTF-8 and UTF-16 (whose file names are not their bytes), an unknown
/// encoding, or text the encoding cannot hold.
std::optional<std::string> encodedBytes(std::string_view text, const std::string& encoding);

} // namespace TextFileDecoder

} // namespace PlivonKit
