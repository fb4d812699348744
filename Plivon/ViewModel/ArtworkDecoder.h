#pragma once
// Decoding of a disc's cover image, on any thread. The disc names its candidate files in the order they are tried;
// the first one that decodes is the cover. A file over 50 MB, an image whose pixels would exceed the allocation
// limit, and a file that cannot be decoded (an unsupported format, a corrupt file) are skipped with one log line
// each, and the next candidate is tried.

#include <QImage>

#include <cstdint>
#include <optional>
#include <vector>

#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Platform/Url.h"

namespace Plivon::ArtworkDecoder {

/// Larger files are not read at all.
inline constexpr int64_t maximumFileSize = 50 * 1024 * 1024;
/// The most memory one decoded image may take, in megabytes (Qt's process-wide image allocation limit).
inline constexpr int allocationLimitMegabytes = 128;

/// The disc's cover candidates in the order they are tried.
std::vector<PlivonKit::Url> candidates(const PlivonKit::AudioDisc& disc);

/// Sets Qt's process-wide image allocation limit to ours, once. The view model calls it on the GUI thread before
/// any decoding starts, so that the write never races a reader; decodeFirst calls it too.
void limitAllocation();

/// The first candidate that decodes; absent when none does. Blocks: call it on a worker thread.
std::optional<QImage> decodeFirst(const std::vector<PlivonKit::Url>& candidates);

} // namespace Plivon::ArtworkDecoder
