#pragma once
// Whether a font draws as a fixed-pitch face, judged by what it draws: the advance of each of a set of narrow, wide
// and punctuation characters, digits and the space. A face's metadata is no guide: fontconfig marks a face fixed
// pitch only when every glyph it holds has one advance, and leaves unmarked faces that draw every character of a
// text alike (Noto Sans Mono, which is "monospace" wherever it is installed).

#include <QFont>

#include <gtest/gtest.h>

namespace PlivonTest {

/// Success when every character of the set advances as far as the first, within a 64th of a pixel (how finely
/// font engines place glyphs); otherwise a message with the face Qt chose and each advance.
::testing::AssertionResult drawsFixedPitch(const QFont& font);

} // namespace PlivonTest
