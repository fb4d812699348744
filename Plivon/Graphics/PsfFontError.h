#pragma once
// The error of a console font (PSF) that cannot be used: the file is not a PSF font, or its header, glyph data or
// Unicode table contradict each other or the file's length, or it is larger than any console font.

#include <cstdint>
#include <string>

#include "PlivonKit/Platform/LocalizedError.h"

namespace Plivon {

class PsfFontError final : public PlivonKit::LocalizedError {
public:
    enum class Kind : uint8_t {
        notPsf,          ///< neither the PSF1 nor the PSF2 magic number (after a gzip layer, if any)
        truncated,       ///< the data ends before the glyphs its header announces
        badHeader,       ///< header values that contradict each other (glyph size, header size, zero sizes)
        tooLarge,        ///< beyond the caps on the file, the inflated data, the glyph size or the glyph count
        badUnicodeTable, ///< the Unicode table runs past the end of the data or holds an invalid code point
        badCompression,  ///< gzip data that does not inflate to its end
        badHexLine,      ///< a line of a Unifont .hex font that is not a code point and 32 or 64 hex digits
    };

    /// `detail` says what exactly is wrong, in a few words ("glyph size 32 for 8 × 16 dots").
    PsfFontError(Kind kind, std::string detail);

    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }

    std::optional<std::string> errorDescription() const override;
    std::optional<std::string> failureReason() const override;
    std::string typeName() const override;

private:
    Kind kind_;
    std::string detail_;
};

} // namespace Plivon
