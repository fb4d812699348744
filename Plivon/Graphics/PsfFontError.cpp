/*
 * Gives each kind of unusable console font a fixed user-facing sentence and a dotted type name,
 * and passes the caller's detail on as the failure reason.
 */
#include "Plivon/Graphics/PsfFontError.h"

namespace Plivon {

PsfFontError::PsfFontError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

std::optional<std::string> PsfFontError::errorDescription() const
{
    // Every Kind enumerator has a returning case; the trailing nullopt is reached only for a value
    // outside them, such as one cast from a stray integer.
    switch (kind_) {
    case Kind::notPsf: return "The file is not a PSF console font.";
    case Kind::truncated: return "The console font is truncated.";
    case Kind::badHeader: return "The console font's header is inconsistent.";
    case Kind::tooLarge: return "The console font is too large.";
    case Kind::badUnicodeTable: return "The console font's Unicode table is damaged.";
    case Kind::badCompression: return "The compressed console font cannot be decompressed.";
    case Kind::badHexLine: return "A line of the Unifont font is damaged.";
    }
    return std::nullopt;
}

std::optional<std::string> PsfFontError::failureReason() const
{
    // An empty detail yields no reason at all rather than an empty string.
    if (detail_.empty()) {
        return std::nullopt;
    }
    return detail_;
}

std::string PsfFontError::typeName() const
{
    switch (kind_) {
    case Kind::notPsf: return "PsfFontError.notPsf";
    case Kind::truncated: return "PsfFontError.truncated";
    case Kind::badHeader: return "PsfFontError.badHeader";
    case Kind::tooLarge: return "PsfFontError.tooLarge";
    case Kind::badUnicodeTable: return "PsfFontError.badUnicodeTable";
    case Kind::badCompression: return "PsfFontError.badCompression";
    case Kind::badHexLine: return "PsfFontError.badHexLine";
    }
    // A kind outside the enumerators falls back to the bare class name.
    return "PsfFontError";
}

} // namespace Plivon
