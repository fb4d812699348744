#include "Plivon/Graphics/RasterEffects.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "Plivon/Graphics/EffectCache.h"

namespace Plivon::RasterEffects {

namespace {

static_assert(std::endian::native == std::endian::little, "pixels are read as bytes blue, green, red, alpha");

// Below this standard deviation (device pixels) a blur changes nothing visible.
constexpr double smallestSigma = 0.2;
// A blur runs at full size up to twice this standard deviation (device pixels), and on a plane shrunk by a power of
// two beyond, brought back with bilinear interpolation: a Gaussian that wide has no detail the small plane loses, and
// the work stays about the same for every radius.
constexpr double shrinkFromSigma = 1.5;
// Wider blurs are no different from this one on any image a view draws.
constexpr double largestSigma = 2048.0;

// Buffers come from the idle buffers of the calling thread's effect cache and go back to it: the fresh pages of a
// multi-megabyte allocation cost more than the effect drawn into them. A buffer given back while the thread ends is
// freed.
class PooledBuffer {
public:
    PooledBuffer() = default;
    explicit PooledBuffer(size_t bytes)
    {
        EffectCache* cache = EffectCache::sharedIfAlive();
        buffer_ = cache != nullptr ? cache->takeBuffer(bytes) : PixelBuffer(bytes);
    }
    PooledBuffer(PooledBuffer&&) noexcept = default;
    PooledBuffer& operator=(PooledBuffer&& other) noexcept
    {
        release();
        buffer_ = std::move(other.buffer_);
        return *this;
    }
    ~PooledBuffer() { release(); }

    std::byte* data() const { return buffer_.data(); }

private:
    void release()
    {
        if (EffectCache* cache = buffer_ ? EffectCache::sharedIfAlive() : nullptr) {
            cache->giveBuffer(std::move(buffer_));
        }
        buffer_ = PixelBuffer();
    }

    PixelBuffer buffer_;
};

// An image whose pixels live in a pooled buffer, given back when the last copy of the image goes.
QImage pooledImage(int width, int height)
{
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    auto* buffer = new PooledBuffer(bytes);
    return QImage(
        reinterpret_cast<uchar*>(buffer->data()), width, height, static_cast<qsizetype>(width) * 4,
        QImage::Format_ARGB32_Premultiplied, [](void* info) { delete static_cast<PooledBuffer*>(info); }, buffer);
}

// One channel as floats (0…1), row after row, in a pooled buffer.
class Plane {
public:
    Plane() = default;
    // A plane of zeros.
    Plane(int width, int height) : width(width), height(height), buffer_(count() * sizeof(float))
    {
        std::fill(values(), values() + count(), 0.0f);
    }
    Plane(Plane&&) noexcept = default;
    Plane& operator=(Plane&&) noexcept = default;

    Plane clone() const
    {
        Plane copy;
        copy.width = width;
        copy.height = height;
        copy.buffer_ = PooledBuffer(count() * sizeof(float));
        std::copy(values(), values() + count(), copy.values());
        return copy;
    }

    size_t count() const { return static_cast<size_t>(width) * static_cast<size_t>(height); }
    float* values() const { return reinterpret_cast<float*>(buffer_.data()); }
    float* row(int y) const { return values() + static_cast<size_t>(y) * static_cast<size_t>(width); }

    int width = 0;
    int height = 0;

private:
    PooledBuffer buffer_;
};

double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

float clampUnit(float value)
{
    return std::min(std::max(value, 0.0f), 1.0f);
}

uint32_t toByte(float value)
{
    return static_cast<uint32_t>(clampUnit(value) * 255.0f + 0.5f);
}

// A device-pixel coordinate from a scaled logical one, rounded and kept inside [low, high]; NaN gives `low`.
int devicePixel(double value, int low, int high)
{
    if (!(value >= low)) {
        return low;
    }
    if (value >= high) {
        return high;
    }
    return static_cast<int>(std::lround(value));
}

// Radii of three box blurs whose sequence approximates a Gaussian of `sigma` (box widths chosen so that their
// variances add up to sigma², after Kutskir's "fastest Gaussian blur").
std::array<int, 3> boxRadii(double sigma)
{
    const double ideal = std::sqrt(4.0 * sigma * sigma + 1.0);
    int lower = std::max(1, static_cast<int>(std::floor(ideal)));
    if (lower % 2 == 0) {
        --lower;
    }
    const int upper = lower + 2;
    const double lowerCount = (12.0 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9.0) / (-4.0 * lower - 4.0);
    const int count = std::clamp(static_cast<int>(std::lround(lowerCount)), 0, 3);
    std::array<int, 3> radii{};
    for (int i = 0; i < 3; ++i) {
        radii[static_cast<size_t>(i)] = ((i < count ? lower : upper) - 1) / 2;
    }
    return radii;
}

// One box blur along rows, zero outside the plane. Eight rows are interleaved into one buffer and summed side by
// side: a running sum along one row waits on itself at every pixel, eight independent ones do not.
void boxRows(Plane& plane, int radius)
{
    if (radius <= 0 || plane.width == 0) {
        return;
    }
    constexpr int lanes = 8;
    const int width = plane.width;
    const int span = 2 * radius + 1;
    const float scale = 1.0f / static_cast<float>(span);
    const size_t padded = static_cast<size_t>(width + span) * lanes;
    PooledBuffer buffer(padded * 2 * sizeof(float));
    float* in = reinterpret_cast<float*>(buffer.data());
    float* out = in + padded;
    for (int top = 0; top < plane.height; top += lanes) {
        const int rows = std::min(lanes, plane.height - top);
        std::fill(in, in + padded, 0.0f);
        for (int k = 0; k < rows; ++k) {
            const float* row = plane.row(top + k);
            for (int x = 0; x < width; ++x) {
                in[static_cast<size_t>(x + radius) * lanes + static_cast<size_t>(k)] = row[x];
            }
        }
        float sum[lanes] = {};
        for (int i = 0; i < span; ++i) {
            for (int k = 0; k < lanes; ++k) {
                sum[k] += in[static_cast<size_t>(i) * lanes + static_cast<size_t>(k)];
            }
        }
        for (int x = 0; x < width; ++x) {
            const float* entering = in + static_cast<size_t>(x + span) * lanes;
            const float* leaving = in + static_cast<size_t>(x) * lanes;
            float* result = out + static_cast<size_t>(x) * lanes;
            for (int k = 0; k < lanes; ++k) {
                result[k] = sum[k] * scale;
                sum[k] += entering[k] - leaving[k];
            }
        }
        for (int k = 0; k < rows; ++k) {
            float* row = plane.row(top + k);
            for (int x = 0; x < width; ++x) {
                row[x] = out[static_cast<size_t>(x) * lanes + static_cast<size_t>(k)];
            }
        }
    }
}

// One box blur along columns, zero outside the plane: a running sum of whole rows, so the inner loops run along rows.
void boxColumns(Plane& plane, int radius)
{
    if (radius <= 0 || plane.height == 0) {
        return;
    }
    const int width = plane.width;
    const int height = plane.height;
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    Plane result(width, height);
    Plane sums(width, 1);
    float* sum = sums.values();
    for (int y = 0; y <= std::min(radius, height - 1); ++y) {
        const float* row = plane.row(y);
        for (int x = 0; x < width; ++x) {
            sum[x] += row[x];
        }
    }
    for (int y = 0; y < height; ++y) {
        float* out = result.row(y);
        for (int x = 0; x < width; ++x) {
            out[x] = sum[x] * scale;
        }
        if (y + radius + 1 < height) {
            const float* entering = plane.row(y + radius + 1);
            for (int x = 0; x < width; ++x) {
                sum[x] += entering[x];
            }
        }
        if (y - radius >= 0) {
            const float* leaving = plane.row(y - radius);
            for (int x = 0; x < width; ++x) {
                sum[x] -= leaving[x];
            }
        }
    }
    plane = std::move(result);
}

// Below this standard deviation (device pixels) boxes are too coarse to pass for a Gaussian: the kernel itself is
// applied, along rows and then columns.
constexpr double smallKernelBelowSigma = 3.0;

// The weights of a Gaussian of `sigma` moved by `shift` (0…1) pixels, over the pixels from -radius to +radius: each
// weight is the Gaussian's share of one pixel's width, so that pixels count as little squares and a fractional
// move costs no extra blur. The weights add up to 1.
std::vector<float> kernelWeights(double sigma, double shift, int radius)
{
    std::vector<float> weights(static_cast<size_t>(2 * radius + 1));
    const auto below = [sigma](double x) { return 0.5 * std::erfc(-x / (sigma * std::sqrt(2.0))); };
    double total = 0.0;
    for (int i = -radius; i <= radius; ++i) {
        total += below(i + 0.5 - shift) - below(i - 0.5 - shift);
    }
    for (int i = -radius; i <= radius; ++i) {
        weights[static_cast<size_t>(i + radius)] = static_cast<float>((below(i + 0.5 - shift) - below(i - 0.5 - shift)) / total);
    }
    return weights;
}

// `plane` blurred by a Gaussian of `sigma` device pixels and moved by (dx, dy), the kernel applied along rows and
// then columns, zero outside the plane.
Plane gaussianKernelBlur(const Plane& plane, double sigma, double dx, double dy)
{
    const int radius = static_cast<int>(std::ceil(3.0 * sigma)) + 1;
    const int width = plane.width;
    const int height = plane.height;
    const auto wholeX = static_cast<int>(std::floor(dx));
    const auto wholeY = static_cast<int>(std::floor(dy));
    const std::vector<float> across = kernelWeights(sigma, dx - wholeX, radius);
    const std::vector<float> down = kernelWeights(sigma, dy - wholeY, radius);
    Plane rows(width, height);
    for (int y = 0; y < height; ++y) {
        const float* in = plane.row(y);
        float* out = rows.row(y);
        for (int m = -radius; m <= radius; ++m) {
            // out[x] takes in[x - wholeX - m]
            const int offset = wholeX + m;
            const float weight = across[static_cast<size_t>(m + radius)];
            for (int x = std::max(0, offset); x < std::min(width, width + offset); ++x) {
                out[x] += weight * in[x - offset];
            }
        }
    }
    Plane result(width, height);
    for (int y = 0; y < height; ++y) {
        float* out = result.row(y);
        for (int m = -radius; m <= radius; ++m) {
            const int sourceY = y - wholeY - m;
            if (sourceY < 0 || sourceY >= height) {
                continue;
            }
            const float weight = down[static_cast<size_t>(m + radius)];
            const float* in = rows.row(sourceY);
            for (int x = 0; x < width; ++x) {
                out[x] += weight * in[x];
            }
        }
    }
    return result;
}

void gaussianLikeBlur(Plane& plane, double sigma)
{
    if (sigma < smallestSigma) {
        return;
    }
    if (sigma < smallKernelBelowSigma) {
        plane = gaussianKernelBlur(plane, sigma, 0.0, 0.0);
        return;
    }
    for (int radius : boxRadii(sigma)) {
        boxRows(plane, radius);
        boxColumns(plane, radius);
    }
}

// The plane shrunk by `factor` in both directions, each pixel the mean of its block (zero outside the plane).
Plane shrunk(const Plane& plane, int factor)
{
    const int width = (plane.width + factor - 1) / factor;
    const int height = (plane.height + factor - 1) / factor;
    Plane result(width, height);
    Plane rowSums(width * factor, 1);
    const float scale = 1.0f / static_cast<float>(factor * factor);
    for (int y = 0; y < height; ++y) {
        float* sums = rowSums.values();
        std::fill(sums, sums + rowSums.count(), 0.0f);
        for (int k = 0; k < factor && y * factor + k < plane.height; ++k) {
            const float* row = plane.row(y * factor + k);
            for (int x = 0; x < plane.width; ++x) {
                sums[x] += row[x];
            }
        }
        float* out = result.row(y);
        for (int x = 0; x < width; ++x) {
            float sum = 0.0f;
            for (int k = 0; k < factor; ++k) {
                sum += sums[x * factor + k];
            }
            out[x] = sum * scale;
        }
    }
    return result;
}

// The image's alpha (0…1) shrunk by `factor` (1: as it is), each pixel the mean of its block, zero outside.
Plane shrunkAlpha(const QImage& image, int factor)
{
    const int imageWidth = image.width();
    const int imageHeight = image.height();
    const int width = (imageWidth + factor - 1) / factor;
    const int height = (imageHeight + factor - 1) / factor;
    Plane result(width, height);
    if (factor == 1) {
        for (int y = 0; y < height; ++y) {
            const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            float* out = result.row(y);
            for (int x = 0; x < width; ++x) {
                out[x] = static_cast<float>(pixels[x] >> 24) * (1.0f / 255.0f);
            }
        }
        return result;
    }
    std::vector<uint32_t> rowSums(static_cast<size_t>(width) * static_cast<size_t>(factor), 0);
    const float scale = 1.0f / (255.0f * static_cast<float>(factor * factor));
    for (int y = 0; y < height; ++y) {
        std::fill(rowSums.begin(), rowSums.end(), 0u);
        for (int k = 0; k < factor && y * factor + k < imageHeight; ++k) {
            const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y * factor + k));
            for (int x = 0; x < imageWidth; ++x) {
                rowSums[static_cast<size_t>(x)] += pixels[x] >> 24;
            }
        }
        float* out = result.row(y);
        for (int x = 0; x < width; ++x) {
            uint32_t sum = 0;
            for (int k = 0; k < factor; ++k) {
                sum += rowSums[static_cast<size_t>(x * factor + k)];
            }
            out[x] = static_cast<float>(sum) * scale;
        }
    }
    return result;
}

// Bilinear taps of one output coordinate: an index into a source line padded by one zero at each end, and the
// weights of that entry and the next.
struct Taps {
    int index = 0;
    float near = 0.0f;
    float far = 0.0f;
};

std::vector<Taps> tapsFor(int outputLength, int sourceLength, int factor, double shift)
{
    std::vector<Taps> taps(static_cast<size_t>(outputLength));
    for (int i = 0; i < outputLength; ++i) {
        // Pixel centres: output i sits at i + 0.5, source j at (j + 0.5) × factor, both before the shift.
        const double position = (i + 0.5 - shift) / factor - 0.5;
        const double first = std::floor(position);
        if (first < -1.0 || first > sourceLength - 1) {
            continue; // entirely outside: zero weights
        }
        const auto fraction = static_cast<float>(position - first);
        taps[static_cast<size_t>(i)] = {static_cast<int>(first) + 1, 1.0f - fraction, fraction};
    }
    return taps;
}

// `source` (a plane shrunk by `factor`, or a full plane for 1) brought to width × height and moved by (dx, dy)
// device pixels, with bilinear interpolation and zero outside.
Plane resampled(const Plane& source, int factor, int width, int height, double dx, double dy)
{
    Plane result(width, height);
    const std::vector<Taps> columns = tapsFor(width, source.width, factor, dx);
    const std::vector<Taps> rows = tapsFor(height, source.height, factor, dy);
    std::vector<float> line(static_cast<size_t>(source.width) + 2, 0.0f);
    for (int y = 0; y < height; ++y) {
        const Taps& rowTaps = rows[static_cast<size_t>(y)];
        if (rowTaps.near == 0.0f && rowTaps.far == 0.0f) {
            continue;
        }
        const int above = rowTaps.index - 1;
        const float* upper = above >= 0 ? source.row(above) : nullptr;
        const float* lower = above + 1 < source.height ? source.row(above + 1) : nullptr;
        for (int x = 0; x < source.width; ++x) {
            const float a = upper != nullptr ? upper[x] : 0.0f;
            const float b = lower != nullptr ? lower[x] : 0.0f;
            line[static_cast<size_t>(x) + 1] = a * rowTaps.near + b * rowTaps.far;
        }
        float* out = result.row(y);
        for (int x = 0; x < width; ++x) {
            const Taps& t = columns[static_cast<size_t>(x)];
            out[x] = line[static_cast<size_t>(t.index)] * t.near + line[static_cast<size_t>(t.index) + 1] * t.far;
        }
    }
    return result;
}

// The plane moved by whole device pixels, zero where nothing moves in.
Plane shiftedWhole(Plane plane, int dx, int dy)
{
    if (dx == 0 && dy == 0) {
        return plane;
    }
    Plane result(plane.width, plane.height);
    for (int y = 0; y < plane.height; ++y) {
        const int sourceY = y - dy;
        if (sourceY < 0 || sourceY >= plane.height) {
            continue;
        }
        const float* in = plane.row(sourceY);
        float* out = result.row(y);
        for (int x = std::max(0, dx); x < std::min(plane.width, plane.width + dx); ++x) {
            out[x] = in[x - dx];
        }
    }
    return result;
}

// The power of two a plane is shrunk by for a blur of `sigma` device pixels.
int shrinkFactor(double sigma)
{
    int factor = 1;
    while (sigma / (factor * 2) >= shrinkFromSigma) {
        factor *= 2;
    }
    return factor;
}

// `plane` blurred by a Gaussian-like kernel of `sigma` device pixels and moved by (dx, dy) device pixels.
Plane blurredAndMoved(const Plane& plane, double sigma, double dx, double dy)
{
    sigma = std::clamp(finiteOrZero(sigma), 0.0, largestSigma);
    const double limit = std::max(plane.width, plane.height) * 2.0 + 2.0;
    dx = std::clamp(finiteOrZero(dx), -limit, limit);
    dy = std::clamp(finiteOrZero(dy), -limit, limit);
    const int factor = shrinkFactor(sigma);
    if (factor == 1 && sigma >= smallestSigma && sigma < smallKernelBelowSigma) {
        return gaussianKernelBlur(plane, sigma, dx, dy);
    }
    if (factor == 1) {
        Plane result = plane.clone();
        gaussianLikeBlur(result, sigma);
        if (dx == std::floor(dx) && dy == std::floor(dy)) {
            return shiftedWhole(std::move(result), static_cast<int>(dx), static_cast<int>(dy));
        }
        return resampled(result, 1, plane.width, plane.height, dx, dy);
    }
    Plane small = shrunk(plane, factor);
    // Shrinking (a box of `factor`) and bilinear enlarging (a tent of 2 × `factor`) blur by about factor / 2 on
    // their own; the small plane's blur makes up the rest.
    const double rest = std::sqrt(std::max(0.0, sigma * sigma - factor * factor / 4.0)) / factor;
    gaussianLikeBlur(small, rest);
    return resampled(small, factor, plane.width, plane.height, dx, dy);
}

// Four floats side by side (the compiler's vector extension): the channels of one pixel, in its byte order.
using Float4 = float __attribute__((vector_size(16)));
using Int4 = int32_t __attribute__((vector_size(16)));

Float4 unpacked(QRgb pixel)
{
    return Float4{static_cast<float>(pixel & 0xffu), static_cast<float>((pixel >> 8) & 0xffu),
                  static_cast<float>((pixel >> 16) & 0xffu), static_cast<float>(pixel >> 24)};
}

// Channels 0…255 back into a premultiplied pixel: rounded, clamped, no colour above the alpha.
QRgb packed(Float4 value)
{
    value += 0.5f;
    value = value < 0.0f ? 0.0f : value;
    value = value > 255.0f ? 255.0f : value;
    const float alpha = value[3];
    value = value > alpha ? alpha : value;
    const Int4 bytes = __builtin_convertvector(value, Int4);
    return static_cast<QRgb>(bytes[0]) | (static_cast<QRgb>(bytes[1]) << 8) | (static_cast<QRgb>(bytes[2]) << 16) |
           (static_cast<QRgb>(bytes[3]) << 24);
}

// A narrow blur of all four channels at once with the Gaussian kernel itself, along rows and then columns. The rows
// a column sum needs are kept in a ring of 2 × radius + 1 blurred rows, which stays in the processor's cache, and
// both passes make four pixels at a time in registers.
QImage blurredWithKernel(const QImage& source, double sigma)
{
    constexpr int block = 4;
    const int width = source.width();
    const int height = source.height();
    const int paddedWidth = (width + block - 1) / block * block;
    const int radius = static_cast<int>(std::ceil(3.0 * sigma)) + 1;
    const int span = 2 * radius + 1;
    const std::vector<float> weights = kernelWeights(sigma, 0.0, radius);
    PooledBuffer ringBuffer(static_cast<size_t>(span) * static_cast<size_t>(paddedWidth) * sizeof(Float4));
    auto* ring = reinterpret_cast<Float4*>(ringBuffer.data());
    const auto ringRow = [&](int y) { return ring + static_cast<size_t>(y % span) * static_cast<size_t>(paddedWidth); };
    std::vector<Float4> line(static_cast<size_t>(paddedWidth + 2 * radius), Float4{0, 0, 0, 0});
    const auto blurRow = [&](int y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            line[static_cast<size_t>(x + radius)] = unpacked(pixels[x]);
        }
        Float4* out = ringRow(y);
        for (int x = 0; x < paddedWidth; x += block) {
            Float4 sum[block] = {};
            const Float4* in = line.data() + x;
            for (int k = 0; k < span; ++k) {
                const float weight = weights[static_cast<size_t>(k)];
                for (int j = 0; j < block; ++j) {
                    sum[j] += weight * in[k + j];
                }
            }
            for (int j = 0; j < block; ++j) {
                out[x + j] = sum[j];
            }
        }
    };
    QImage result = pooledImage(width, height);
    result.setDevicePixelRatio(source.devicePixelRatio());
    for (int y = 0; y < std::min(radius, height); ++y) {
        blurRow(y);
    }
    std::vector<std::pair<float, const Float4*>> taps;
    for (int y = 0; y < height; ++y) {
        if (y + radius < height) {
            blurRow(y + radius);
        }
        taps.clear();
        for (int k = -radius; k <= radius; ++k) {
            if (y + k >= 0 && y + k < height) {
                taps.emplace_back(weights[static_cast<size_t>(k + radius)], ringRow(y + k));
            }
        }
        auto* pixels = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < paddedWidth; x += block) {
            Float4 sum[block] = {};
            for (const auto& [weight, row] : taps) {
                for (int j = 0; j < block; ++j) {
                    sum[j] += weight * row[x + j];
                }
            }
            for (int j = 0; j < block && x + j < width; ++j) {
                pixels[x + j] = packed(sum[j]);
            }
        }
    }
    return result;
}

struct UnitColor {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
};

UnitColor unitColor(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return {static_cast<float>(rgb.redF()), static_cast<float>(rgb.greenF()), static_cast<float>(rgb.blueF())};
}

// How strongly a shadow paints: its colour's opacity times its own, 0…1.
float strength(const Shadow& shadow)
{
    if (!shadow.color.isValid()) {
        return 0.0f;
    }
    const double opacity = std::clamp(finiteOrZero(shadow.opacity), 0.0, 1.0);
    return static_cast<float>(opacity * shadow.color.toRgb().alphaF());
}

} // namespace

bool Shadow::isVisible() const
{
    return strength(*this) > 0.0f;
}

double sigmaForRadius(double radius)
{
    return std::max(0.0, finiteOrZero(radius)) / 2.0;
}

double reach(const Shadow& shadow)
{
    if (!shadow.isVisible()) {
        return 0.0;
    }
    return std::min(3.0 * sigmaForRadius(shadow.radius), 3.0 * largestSigma) +
           std::max(std::abs(finiteOrZero(shadow.offset.x())), std::abs(finiteOrZero(shadow.offset.y())));
}

double reach(std::span<const Shadow> shadows)
{
    double total = 0.0;
    for (const Shadow& shadow : shadows) {
        total += reach(shadow);
    }
    return total;
}

QImage premultiplied(const QImage& image)
{
    if (image.format() == QImage::Format_ARGB32_Premultiplied) {
        return image;
    }
    QImage converted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    converted.setDevicePixelRatio(image.devicePixelRatio());
    return converted;
}

QImage transparentImage(QSize pixels, double ratio)
{
    if (pixels.isEmpty() || static_cast<qint64>(pixels.width()) * pixels.height() > (qint64{1} << 28)) {
        return {};
    }
    QImage image = pooledImage(pixels.width(), pixels.height());
    image.fill(0u);
    image.setDevicePixelRatio(std::isfinite(ratio) && ratio > 0 ? ratio : 1.0);
    return image;
}

QImage tinted(const QImage& image, const QColor& color)
{
    const QImage source = premultiplied(image);
    if (source.isNull()) {
        return source;
    }
    const QRgb shade = color.isValid() ? qPremultiply(color.rgba()) : 0u;
    QImage result = pooledImage(source.width(), source.height());
    result.setDevicePixelRatio(source.devicePixelRatio());
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            const uint32_t m = in[x] >> 24;
            uint32_t redBlue = (shade & 0x00ff00ffu) * m;
            redBlue = ((redBlue + ((redBlue >> 8) & 0x00ff00ffu) + 0x00800080u) >> 8) & 0x00ff00ffu;
            uint32_t alphaGreen = ((shade >> 8) & 0x00ff00ffu) * m;
            alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0x00ff00ffu) + 0x00800080u) & 0xff00ff00u;
            out[x] = alphaGreen | redBlue;
        }
    }
    return result;
}

QImage blurred(const QImage& image, double radius)
{
    QImage source = premultiplied(image);
    const double sigma = sigmaForRadius(radius) * source.devicePixelRatio();
    if (source.isNull() || sigma < smallestSigma) {
        return source;
    }
    if (sigma < smallKernelBelowSigma) {
        return blurredWithKernel(source, sigma);
    }
    const int width = source.width();
    const int height = source.height();
    std::array<Plane, 4> channels; // blue, green, red, alpha
    for (size_t c = 0; c < 4; ++c) {
        channels[c] = Plane(width, height);
    }
    constexpr float scale = 1.0f / 255.0f;
    for (int y = 0; y < height; ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (size_t c = 0; c < 4; ++c) {
            float* out = channels[c].row(y);
            const auto bits = static_cast<int>(8 * c);
            for (int x = 0; x < width; ++x) {
                out[x] = static_cast<float>((pixels[x] >> bits) & 0xffu) * scale;
            }
        }
    }
    for (Plane& channel : channels) {
        channel = blurredAndMoved(channel, sigma, 0.0, 0.0);
    }
    QImage result = pooledImage(width, height);
    result.setDevicePixelRatio(source.devicePixelRatio());
    for (int y = 0; y < height; ++y) {
        auto* pixels = reinterpret_cast<QRgb*>(result.scanLine(y));
        const float* blue = channels[0].row(y);
        const float* green = channels[1].row(y);
        const float* red = channels[2].row(y);
        const float* alpha = channels[3].row(y);
        for (int x = 0; x < width; ++x) {
            // Premultiplied: no colour component may exceed the alpha.
            const uint32_t a = toByte(alpha[x]);
            pixels[x] = (a << 24) | (std::min(a, toByte(red[x])) << 16) | (std::min(a, toByte(green[x])) << 8) |
                        std::min(a, toByte(blue[x]));
        }
    }
    return result;
}

namespace {

/// The visible shadows stacked (see withShadowsUnder), as an image of the content's size and ratio; a null image
/// when nothing is visible.
QImage stackedShadows(const QImage& source, std::span<const Shadow> shadows)
{
    std::vector<const Shadow*> visible;
    for (const Shadow& shadow : shadows) {
        if (shadow.isVisible()) {
            visible.push_back(&shadow);
        }
    }
    if (source.isNull() || visible.empty()) {
        return {};
    }
    const double ratio = source.devicePixelRatio();
    const int width = source.width();
    const int height = source.height();

    // Shadows are smooth: they are cast, stacked and coloured on planes shrunk for the sharpest of them, and only
    // their finished stack is brought back to full size, under the content.
    std::vector<double> sigmas;
    int factor = std::numeric_limits<int>::max();
    for (const Shadow* shadow : visible) {
        sigmas.push_back(std::clamp(sigmaForRadius(shadow->radius) * ratio, 0.0, largestSigma));
        factor = std::min(factor, shrinkFactor(sigmas.back()));
    }
    // Shrinking and enlarging by `factor` blur by about factor / 2 on their own.
    const double alreadyBlurred = factor > 1 ? factor * factor / 4.0 : 0.0;

    Plane caster = shrunkAlpha(source, factor); // the content and the shadows cast so far
    const int smallWidth = caster.width;
    const int smallHeight = caster.height;
    const size_t count = caster.count();
    std::vector<Plane> layers;
    for (size_t k = 0; k < visible.size(); ++k) {
        const Shadow& shadow = *visible[k];
        const double sigma = std::sqrt(std::max(0.0, sigmas[k] * sigmas[k] - alreadyBlurred)) / factor;
        Plane layer = blurredAndMoved(caster, sigma, finiteOrZero(shadow.offset.x()) * ratio / factor,
                                      finiteOrZero(shadow.offset.y()) * ratio / factor);
        const float opacity = strength(shadow);
        float* s = layer.values();
        for (size_t i = 0; i < count; ++i) {
            s[i] = clampUnit(s[i]) * opacity;
        }
        if (k + 1 < visible.size()) {
            float* cast = caster.values();
            for (size_t i = 0; i < count; ++i) {
                cast[i] += s[i] * (1.0f - cast[i]);
            }
        }
        layers.push_back(std::move(layer));
    }

    // The stack, premultiplied, made row by row (the first shadow over the second over the third) and packed into a
    // small image with a transparent border, so that it fades out past its edges when it is enlarged.
    QImage small = pooledImage(smallWidth + 2, smallHeight + 2);
    small.fill(Qt::transparent);
    Plane stack(smallWidth, 4); // rows: blue, green, red, alpha
    for (int y = 0; y < smallHeight; ++y) {
        std::fill(stack.values(), stack.values() + stack.count(), 0.0f);
        for (size_t k = layers.size(); k-- > 0;) {
            const UnitColor c = unitColor(visible[k]->color);
            const std::array<float, 4> shade = {c.blue, c.green, c.red, 1.0f};
            const float* s = layers[k].row(y);
            for (int channel = 0; channel < 4; ++channel) {
                float* out = stack.row(channel);
                const float tint = shade[static_cast<size_t>(channel)];
                for (int x = 0; x < smallWidth; ++x) {
                    out[x] = tint * s[x] + (1.0f - s[x]) * out[x];
                }
            }
        }
        auto* pixels = reinterpret_cast<QRgb*>(small.scanLine(y + 1)) + 1;
        const float* blue = stack.row(0);
        const float* green = stack.row(1);
        const float* red = stack.row(2);
        const float* alpha = stack.row(3);
        for (int x = 0; x < smallWidth; ++x) {
            const uint32_t a = toByte(alpha[x]);
            pixels[x] = (a << 24) | (std::min(a, toByte(red[x])) << 16) | (std::min(a, toByte(green[x])) << 8) |
                        std::min(a, toByte(blue[x]));
        }
    }

    // Enlarged by the painter's bilinear filter.
    QImage result = pooledImage(width, height);
    {
        QPainter painter(&result);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, factor > 1);
        painter.drawImage(QRectF(-factor, -factor, (smallWidth + 2.0) * factor, (smallHeight + 2.0) * factor), small);
    }
    result.setDevicePixelRatio(ratio);
    return result;
}

} // namespace

QImage withShadowsUnder(const QImage& content, std::span<const Shadow> shadows)
{
    QImage source = premultiplied(content);
    QImage result = stackedShadows(source, shadows);
    if (result.isNull()) {
        return source;
    }
    // The content on top, pixel for pixel.
    const double ratio = result.devicePixelRatio();
    result.setDevicePixelRatio(1.0);
    source.setDevicePixelRatio(1.0);
    {
        QPainter painter(&result);
        painter.drawImage(0, 0, source);
    }
    result.setDevicePixelRatio(ratio);
    return result;
}

QImage shadowsOf(const QImage& content, std::span<const Shadow> shadows)
{
    const QImage source = premultiplied(content);
    QImage result = stackedShadows(source, shadows);
    if (result.isNull() && !source.isNull()) {
        result = transparentImage(source.size(), source.devicePixelRatio());
    }
    return result;
}

QImage withDropShadow(const QImage& content, const Shadow& shadow)
{
    return withShadowsUnder(content, std::span<const Shadow>(&shadow, 1));
}

void applyInnerShadow(QImage& image, const Shadow& shadow)
{
    image = premultiplied(image);
    if (image.isNull() || !shadow.isVisible()) {
        return;
    }
    const double ratio = image.devicePixelRatio();
    // The outside of the shapes (1 − alpha, and 1 beyond the image) blurred is 1 − the blurred shapes.
    const Plane shapes = blurredAndMoved(shrunkAlpha(image, 1), sigmaForRadius(shadow.radius) * ratio,
                                         finiteOrZero(shadow.offset.x()) * ratio, finiteOrZero(shadow.offset.y()) * ratio);
    const float opacity = strength(shadow);
    const UnitColor c = unitColor(shadow.color);
    constexpr float scale = 1.0f / 255.0f;
    for (int y = 0; y < image.height(); ++y) {
        auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(y));
        const float* inside = shapes.row(y);
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = pixels[x];
            const uint32_t a = pixel >> 24;
            if (a == 0) {
                continue;
            }
            const float covered = static_cast<float>(a) * scale;
            const float s = (1.0f - clampUnit(inside[x])) * opacity;
            const auto channel = [&](int bits, float shade) {
                const float value = static_cast<float>((pixel >> bits) & 0xffu) * scale;
                return std::min(a, toByte(shade * s * covered + value * (1.0f - s)));
            };
            pixels[x] = (a << 24) | (channel(16, c.red) << 16) | (channel(8, c.green) << 8) | channel(0, c.blue);
        }
    }
}

void applyTiledMask(QImage& image, const QImage& tile, const QRectF& frame)
{
    image = premultiplied(image);
    if (image.isNull()) {
        return;
    }
    const double ratio = image.devicePixelRatio();
    QImage pattern = premultiplied(tile);
    if (!pattern.isNull() && pattern.devicePixelRatio() != ratio) {
        const QSize size = (QSizeF(pattern.size()) * (ratio / pattern.devicePixelRatio())).toSize();
        // Whole multiples keep the tile's pixels sharp; other ratios can only approximate them.
        const double scale = ratio / pattern.devicePixelRatio();
        const Qt::TransformationMode mode =
            scale == std::floor(scale) ? Qt::FastTransformation : Qt::SmoothTransformation;
        pattern = size.isEmpty() ? QImage() : pattern.scaled(size, Qt::IgnoreAspectRatio, mode);
    }
    const int width = image.width();
    const int height = image.height();
    const int left = devicePixel(frame.left() * ratio, 0, width);
    const int right = devicePixel(frame.right() * ratio, left, width);
    const int top = devicePixel(frame.top() * ratio, 0, height);
    const int bottom = devicePixel(frame.bottom() * ratio, top, height);
    // The tiles start at the frame's corner, which may lie outside the image.
    const auto origin = [](double value) {
        return static_cast<int>(std::lround(std::clamp(finiteOrZero(value), -1e9, 1e9)));
    };
    const int originX = origin(frame.left() * ratio);
    const int originY = origin(frame.top() * ratio);
    // Each row of the tile, repeated across the frame once.
    const int tileWidth = pattern.isNull() ? 1 : pattern.width();
    const int tileHeight = pattern.isNull() ? 1 : pattern.height();
    std::vector<std::vector<uint32_t>> rows(static_cast<size_t>(tileHeight));
    for (int tileY = 0; tileY < tileHeight && !pattern.isNull(); ++tileY) {
        const auto* tileRow = reinterpret_cast<const QRgb*>(pattern.constScanLine(tileY));
        std::vector<uint32_t>& row = rows[static_cast<size_t>(tileY)];
        row.resize(static_cast<size_t>(right - left));
        for (int x = left; x < right; ++x) {
            row[static_cast<size_t>(x - left)] = tileRow[((x - originX) % tileWidth + tileWidth) % tileWidth] >> 24;
        }
    }
    for (int y = 0; y < height; ++y) {
        auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(y));
        if (y < top || y >= bottom || pattern.isNull()) {
            std::fill(pixels, pixels + width, 0u);
            continue;
        }
        std::fill(pixels, pixels + left, 0u);
        std::fill(pixels + right, pixels + width, 0u);
        const uint32_t* mask = rows[static_cast<size_t>(((y - originY) % tileHeight + tileHeight) % tileHeight)].data();
        QRgb* inside = pixels + left;
        for (int x = 0; x < right - left; ++x) {
            // All four channels times mask / 255, rounded, two channels at a time.
            const uint32_t m = mask[x];
            const uint32_t pixel = inside[x];
            uint32_t redBlue = (pixel & 0x00ff00ffu) * m;
            redBlue = ((redBlue + ((redBlue >> 8) & 0x00ff00ffu) + 0x00800080u) >> 8) & 0x00ff00ffu;
            uint32_t alphaGreen = ((pixel >> 8) & 0x00ff00ffu) * m;
            alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0x00ff00ffu) + 0x00800080u) & 0xff00ff00u;
            inside[x] = alphaGreen | redBlue;
        }
    }
}

void applyAlphaThreshold(QImage& image, double cutoff)
{
    image = premultiplied(image);
    const double level = std::clamp(std::isnan(cutoff) ? 0.5 : cutoff, 1.0 / 255.0, 1.0) * 255.0;
    for (int y = 0; y < image.height(); ++y) {
        auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = pixels[x];
            if (static_cast<double>(pixel >> 24) + 1e-9 >= level) {
                pixels[x] = qUnpremultiply(pixel) | 0xff000000u;
            } else {
                pixels[x] = 0;
            }
        }
    }
}

} // namespace Plivon::RasterEffects
