// Encoding of the image rows into transparent runs and pixel runs.
//
// What differs between the store types is data: each has a per-pixel writer
// below, and its largest pixel run and opacity threshold come from the store
// type table of rle/Format.h. The row loop is instantiated per store type, for
// dithering on and off and per palette source, and the three are chosen once
// per file, so a row is encoded without any branch on them. Undithered rows of
// 4-byte pixels skip the row buffers and are read straight from the image.
// Each row is encoded in place at the end of the output, which lets a pixel
// run's count byte be filled in once the run is complete.

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "rle/Diffusion.h"
#include "image/Error.h"
#include "rle/Format.h"
#include "image/IndexedRow.h"
#include "rle/LittleEndian.h"
#include "rle/OpacityScan.h"
#include "rle/OutputFile.h"
#include "rle/PaletteLookup.h"
#include "rle/Writer.h"
#include "platform/Hints.h"

namespace RLE {

namespace {

template <std::uint32_t (*convert)(std::uint32_t)>
constexpr std::array<std::uint8_t, 256> tableOf() {
    std::array<std::uint8_t, 256> t{};
    for (std::uint32_t v = 0; v < t.size(); ++v) t[v] = static_cast<std::uint8_t>(convert(v));
    return t;
}

constexpr std::uint32_t reproduce5(std::uint32_t v) { return Format::expand5(Format::round5(v)); }
constexpr std::uint32_t reproduce6(std::uint32_t v) { return Format::expand6(Format::round6(v)); }

constexpr auto round5Table = tableOf<Format::round5>();
constexpr auto round6Table = tableOf<Format::round6>();
constexpr auto reproduce5Table = tableOf<reproduce5>();
constexpr auto reproduce6Table = tableOf<reproduce6>();

constexpr std::uint8_t opaque = 255;

// The RGB565 fields of a channel value, in place.
template <std::uint32_t (*round)(std::uint32_t), unsigned shift>
constexpr std::array<std::uint16_t, 256> fieldTable() {
    std::array<std::uint16_t, 256> t{};
    for (std::uint32_t v = 0; v < t.size(); ++v) t[v] = static_cast<std::uint16_t>(round(v) << shift);
    return t;
}
constexpr auto red565 = fieldTable<Format::round5, 11>();
constexpr auto green565 = fieldTable<Format::round6, 5>();
constexpr auto blue565 = fieldTable<Format::round5, 0>();
constexpr auto shadowTable = tableOf<Format::opacityToShadow>();

#if defined(__SSE2__)
// round5 and round6 divide by 255: (t + 1 + (t >> 8)) >> 8 equals t / 255 for
// every t they divide.
constexpr bool divides255(std::uint32_t largest) {
    for (std::uint32_t t = 0; t <= largest; ++t)
        if ((t + 1 + (t >> 8)) >> 8 != t / 255) return false;
    return true;
}
static_assert(divides255(255 * 63 + 127));

// The RGB565 colours of 8 pixels, 16 bytes.
template <bool rgba>
void put565x8(std::uint8_t* out, const std::uint8_t* p) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i byte = _mm_set1_epi32(0xFF);
    // One channel of the 8 pixels in 16-bit lanes.
    const auto channel = [&](int shift) {
        return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(low, shift), byte),
                               _mm_and_si128(_mm_srli_epi32(high, shift), byte));
    };
    const auto rounded = [](__m128i v, short scale) {
        const __m128i t = _mm_add_epi16(_mm_mullo_epi16(v, _mm_set1_epi16(scale)), _mm_set1_epi16(127));
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_set1_epi16(1)), _mm_srli_epi16(t, 8)), 8);
    };
    const __m128i red = rounded(channel(rgba ? 0 : 16), 31);
    const __m128i green = rounded(channel(8), 63);
    const __m128i blue = rounded(channel(rgba ? 16 : 0), 31);
    const __m128i packed =
        _mm_or_si128(_mm_or_si128(_mm_slli_epi16(red, 11), _mm_slli_epi16(green, 5)), blue);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packed);
}
#endif

// The RGB565 colour of a 4-byte pixel (blue first, or red first with rgba).
template <bool rgba>
[[gnu::always_inline]] inline void put565Pixel(std::uint8_t*& out, const std::uint8_t* p) {
    putLe16(out, red565[p[rgba ? 0 : 2]] | green565[p[1]] | blue565[p[rgba ? 2 : 0]]);
}

// The RGB565 colours of n 4-byte pixels.
template <bool rgba>
std::uint8_t* put565Run(std::uint8_t* out, const std::uint8_t* p, std::uint32_t n) {
    std::uint32_t i = 0;
#if defined(__SSE2__)
    if constexpr (std::endian::native == std::endian::little)
        for (; i + 8 <= n; i += 8, p += 32, out += 16) put565x8<rgba>(out, p);
#endif
    for (; i < n; ++i, p += 4) put565Pixel<rgba>(out, p);
    return out;
}

template <class Palette>
struct EncodeState {
    RowBuffers rows;
    std::uint8_t* out;  // next byte of the encoded row
    Palette* palette;   // store types 1 and 9
};

// The palette of the store types that have none.
struct NoPalette {};

void put565(std::uint8_t*& out, Color c) {
    putLe16(out, std::uint32_t{round5Table[c.red]} << 11 | std::uint32_t{round6Table[c.green]} << 5 |
                     round5Table[c.blue]);
}

// What the file shows for a colour stored as RGB565; the mask value stays.
Color reproduced565(Color c) {
    return Color(c.alpha, reproduce5Table[c.red], reproduce6Table[c.green], reproduce5Table[c.blue]);
}

// Writes the palette index of pixel x and returns what the file shows for it.
template <class Palette>
[[gnu::always_inline]] inline Color putIndex(EncodeState<Palette>& s, Color c, std::uint32_t x) {
    const std::uint8_t index = s.palette->indexOf(c, x);
    *s.out++ = index;
    return s.palette->shown(index, c);
}

// A flagged pixel of store types 8 and 9 stores a 5-bit opacity; returns the
// opacity the file reproduces.
template <class State>
std::uint8_t putOpacity(State& s, std::uint8_t opacity, bool flagged) {
    if (!flagged) return opaque;
    *s.out++ = round5Table[opacity];
    return reproduce5Table[opacity];
}

// The per-pixel writers write the bytes of pixel x of the row being encoded,
// p as the row buffers hold it, and return what the file reproduces for it:
// dithering spreads the difference in the channels `diffused` names.
// Each is held to its row of the store type table by its id.
struct Type1Pixel {
    static constexpr std::uint32_t id = 1;
    static constexpr DiffusedChannels diffused = DiffusedChannels::rgbAndMask;
    template <class State>
    static BufferedPixel write(State& s, BufferedPixel p, std::uint32_t x, bool) {
        return {putIndex(s, p.color(), x), opaque};
    }
};

struct Type3Pixel {
    static constexpr std::uint32_t id = 3;
    static constexpr DiffusedChannels diffused = DiffusedChannels::rgb;
    // Without dithering: n pixels straight from the image's 4-byte pixels.
    template <bool rgba>
    static std::uint8_t* writeRun(std::uint8_t* out, const std::uint8_t* p, std::uint32_t n, bool) {
        return put565Run<rgba>(out, p, n);
    }
    template <class State>
    static BufferedPixel write(State& s, BufferedPixel p, std::uint32_t, bool) {
        put565(s.out, p.color());
        return {reproduced565(p.color()), opaque};
    }
};

struct Type6Pixel {
    static constexpr std::uint32_t id = 6;
    static constexpr DiffusedChannels diffused = DiffusedChannels::none;
    template <bool rgba>
    static std::uint8_t* writeRun(std::uint8_t* out, const std::uint8_t*, std::uint32_t, bool) {
        return out;
    }
    template <class State>
    static BufferedPixel write(State&, BufferedPixel p, std::uint32_t, bool) {
        return {p.color(), Format::shadowOpacity};
    }
};

struct Type7Pixel {
    static constexpr std::uint32_t id = 7;
    static constexpr DiffusedChannels diffused = DiffusedChannels::none;
    template <bool rgba>
    static std::uint8_t* writeRun(std::uint8_t* out, const std::uint8_t* p, std::uint32_t n, bool flagged) {
        if (flagged)
            for (std::uint32_t i = 0; i < n; ++i) *out++ = shadowTable[p[std::size_t{i} * 4 + 3]];
        return out;
    }
    template <class State>
    static BufferedPixel write(State& s, BufferedPixel p, std::uint32_t, bool flagged) {
        if (!flagged) return {p.color(), Format::shadowOpacity};
        const std::uint32_t shadow = Format::opacityToShadow(p.opacity);
        *s.out++ = static_cast<std::uint8_t>(shadow);
        return {p.color(), static_cast<std::uint8_t>(Format::shadowToOpacity(shadow))};
    }
};

struct Type8Pixel {
    static constexpr std::uint32_t id = 8;
    static constexpr DiffusedChannels diffused = DiffusedChannels::rgb;
    template <bool rgba>
    static std::uint8_t* writeRun(std::uint8_t* out, const std::uint8_t* p, std::uint32_t n, bool flagged) {
        if (!flagged) return put565Run<rgba>(out, p, n);
        for (std::uint32_t i = 0; i < n; ++i, p += 4) {
            *out++ = round5Table[p[3]];
            put565Pixel<rgba>(out, p);
        }
        return out;
    }
    template <class State>
    static BufferedPixel write(State& s, BufferedPixel p, std::uint32_t, bool flagged) {
        const std::uint8_t shown = putOpacity(s, p.opacity, flagged);
        put565(s.out, p.color());
        return {reproduced565(p.color()), shown};
    }
};

struct Type9Pixel {
    static constexpr std::uint32_t id = 9;
    static constexpr DiffusedChannels diffused = DiffusedChannels::rgbAndMask;
    template <class State>
    static BufferedPixel write(State& s, BufferedPixel p, std::uint32_t x, bool flagged) {
        const std::uint8_t shownOpacity = putOpacity(s, p.opacity, flagged);
        return {putIndex(s, p.color(), x), shownOpacity};
    }
};

// The encoders in the order of Format::storeTypes.
using PixelEncoders = std::tuple<Type1Pixel, Type3Pixel, Type6Pixel, Type7Pixel, Type8Pixel, Type9Pixel>;

static_assert(std::tuple_size_v<PixelEncoders> == Format::storeTypes.size());
static_assert([]<std::size_t... i>(std::index_sequence<i...>) {
    return ((std::tuple_element_t<i, PixelEncoders>::id == Format::storeTypes[i].id) && ...);
}(std::make_index_sequence<Format::storeTypes.size()>()));

// Calls f with the encoder of store type id, which must be one of the table's.
template <class F>
void withPixelEncoder(std::uint32_t id, F&& f) {
    std::apply(
        [&](auto... encoders) {
            static_cast<void>(((encoders.id == id ? (f(encoders), true) : false) || ...));
        },
        PixelEncoders{});
}

// The number of transparent pixels from x on, at most a transparent run's
// limit. Sprites are mostly transparent, so sixteen opacities are tested at
// once where SSE2 is there, eight elsewhere.
std::uint32_t transparentRun(const std::uint8_t* alpha, std::uint32_t x, std::uint32_t width) {
    const std::uint32_t end = x + std::min(width - x, Format::maxTransparentRun);
    std::uint32_t i = x;
#if defined(__SSE2__)
    for (; i + 16 <= end; i += 16) {
        const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + i));
        const auto zero = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, _mm_setzero_si128())));
        if (zero != 0xFFFF) return i + static_cast<std::uint32_t>(std::countr_one(zero)) - x;
    }
#endif
    for (std::uint64_t eight; i + 8 <= end; i += 8) {
        std::memcpy(&eight, alpha + i, 8);
        if (eight != 0) break;
    }
    while (i < end && alpha[i] == 0) ++i;
    return i - x;
}

// The stretch of the row below that awaits the shares of the pixels written
// above it (see applyBelow). Runs close together share one stretch; one far
// from the last closes it first, so the transparent gaps of a sheet are
// passed over.
template <DiffusedChannels channels>
class PendingShares {
public:
    explicit PendingShares(const RowBuffers& rows) : rows(rows) {}
    // Before the pixels of a run from x on are written.
    void startRun(std::uint32_t x) {
        const std::uint32_t below = x > 0 ? x - 1 : 0;
        if (first == last) {
            first = below;
        } else if (below > last + joinedGap) {
            applyBelow<channels>(rows, first, last);
            first = below;
        }
    }
    // After the run's pixels up to end (exclusive) were written.
    void endRun(std::uint32_t end) { last = end + 1; }
    void finishRow() {
        if (first != last) applyBelow<channels>(rows, first, last);
    }

private:
    // Applying shares to a few entries between two runs costs less than a
    // second pass.
    static constexpr std::uint32_t joinedGap = 16;
    const RowBuffers& rows;
    std::uint32_t first = 0, last = 0;  // entries first..last (exclusive), empty when equal
};

// Encodes the row in s.rows into s.out. Each test of a pixel's opacity reads
// it after the previous pixel's writer ran, so with dithering the runs follow
// the opacities as changed by the diffused error.
template <class Pixel, bool dither, class State>
void encodeRow(State& s, std::uint32_t width) {
    constexpr const Format::StoreType* storeType = Format::findStoreType(Pixel::id);
    constexpr std::uint32_t largestRun = storeType->largestRun;
    constexpr auto flagFor = [](std::uint32_t opacity) {
        if constexpr (storeType->alphaFlag) return opacity < storeType->opacityThreshold;
        return false;
    };
    const std::uint8_t* alpha = s.rows.alpha;
    PendingShares<Pixel::diffused> below(s.rows);
    std::uint32_t x = 0;
    while (x < width) {
        const std::uint32_t transparent = transparentRun(alpha, x, width);
        x += transparent;
        *s.out++ = static_cast<std::uint8_t>(transparent);
        if (x == width) break;
        // After 255 transparent pixels that did not reach a visible one the
        // pixel run stays empty.
        std::uint8_t* count = s.out++;
        std::uint32_t n = 0;
        if (alpha[x] != 0) {
            if constexpr (dither) below.startRun(x);
            BufferedPixel p = pixelAt(s.rows, x);
            const bool flagged = flagFor(p.opacity);
            do {
                const BufferedPixel shown = Pixel::write(s, p, x, flagged);
                ++x;
                ++n;
                const BufferedPixel right = pixelAt(s.rows, x);
                p = dither ? diffuseError<Pixel::diffused>(s.rows, x - 1, p, shown, right) : right;
            } while (x < width && n < largestRun && p.opacity != 0 && flagFor(p.opacity) == flagged);
            if constexpr (dither) {
                storePixel(s.rows, x, p);  // where the next run or transparent stretch starts
                below.endRun(x);
            }
            if (flagged) n |= Format::alphaFlag;
        }
        *count = static_cast<std::uint8_t>(n);
    }
    if constexpr (dither) below.finishRow();
}

// Encodes a row of 4-byte pixels without dithering, where nothing changes
// the image's opacities: each run's length is found by a scan of the
// opacities before its pixels are written at once.
template <class Pixel, bool rgba>
std::uint8_t* encodeRowDirect(const std::uint8_t* pixels, std::uint32_t width, std::uint8_t* out) {
    using namespace OpacityScan;
    constexpr const Format::StoreType* storeType = Format::findStoreType(Pixel::id);
    constexpr auto threshold = static_cast<std::uint8_t>(storeType->opacityThreshold);
    std::uint32_t x = 0;
    while (x < width) {
        const std::uint32_t transparent =
            runLength<Transparent>(pixels, x, x + std::min(width - x, Format::maxTransparentRun));
        x += transparent;
        *out++ = static_cast<std::uint8_t>(transparent);
        if (x == width) break;
        std::uint8_t* count = out++;
        const std::uint8_t opacity = pixels[std::size_t{x} * 4 + 3];
        if (opacity == 0) {  // the empty pixel run after 255 transparent pixels
            *count = 0;
            continue;
        }
        const std::uint32_t end = x + std::min(width - x, storeType->largestRun);
        bool flagged = false;
        std::uint32_t n;
        if constexpr (storeType->alphaFlag) {
            flagged = opacity < threshold;
            n = flagged ? runLength<Below<threshold>>(pixels, x, end) : runLength<AtLeast<threshold>>(pixels, x, end);
        } else {
            n = runLength<Visible>(pixels, x, end);
        }
        out = Pixel::template writeRun<rgba>(out, pixels + std::size_t{x} * 4, n, flagged);
        *count = static_cast<std::uint8_t>(flagged ? n | Format::alphaFlag : n);
        x += n;
    }
    return out;
}

constexpr std::uint32_t prefetchedRows = 2;

// The longest row: every pixel alone in a pixel run of 3-byte pixels behind a
// transparent count, plus an empty pixel run per 255 transparent pixels.
std::size_t maxRowBytes(std::uint32_t width) {
    return static_cast<std::size_t>(std::uint64_t{width} * 5 + std::uint64_t{width} / 255 * 2 + 1);
}

}  // namespace

Writer::RowTable Writer::writePixels(OutputFile& out) {
    RowTable table{{}, 0};
    withPixelEncoder(storeType->id, [&](auto encoder) {
        using Pixel = decltype(encoder);
        if constexpr (Format::findStoreType(Pixel::id)->paletted) {
            std::visit([&](auto& source) { table = encodeBuffered<Pixel>(out, source); }, *palette);
        } else {
            const bool fourBytes = view.format == ViewFormat::Bgra8 || view.format == ViewFormat::Rgba8;
            if (!options.dither && fourBytes) {
                table = view.format == ViewFormat::Rgba8 ? encodeDirect<Pixel, true>(out)
                                                         : encodeDirect<Pixel, false>(out);
            } else {
                NoPalette none;
                table = encodeBuffered<Pixel>(out, none);
            }
        }
    });
    return table;
}

template <class EncodeRow>
Writer::RowTable Writer::writeRows(OutputFile& out, EncodeRow encodeRow) {
    const std::size_t rowBytes = maxRowBytes(view.width);
    RowTable table{std::vector<std::uint8_t>(std::size_t{4} * view.height), 0};
    std::uint8_t* rowOffset = table.bytes.data();
    std::uint64_t offset = std::uint64_t{4} * view.height;
    for (std::uint32_t y = 0; y < view.height; ++y) {
        if (offset > UINT32_MAX) throw Error(ErrorKind::TooLarge, "Image too large.");
        putLe32(rowOffset, static_cast<std::uint32_t>(offset));
        // Encoded in place, at the end of the output.
        std::uint8_t* encoded = out.spare(rowBytes);
        const std::size_t length = static_cast<std::size_t>(encodeRow(y, encoded) - encoded);
        out.commit(length);
        offset += length;
    }
    if (offset > UINT32_MAX) throw Error(ErrorKind::TooLarge, "Image too large.");
    table.dataSize = static_cast<std::uint32_t>(offset);
    return table;
}

template <class Pixel, bool rgba>
Writer::RowTable Writer::encodeDirect(OutputFile& out) {
    return writeRows(out, [this](std::uint32_t y, std::uint8_t* encoded) {
        const std::uint8_t* row = view.pixels + static_cast<std::ptrdiff_t>(y) * view.stride;
        if (y + prefetchedRows < view.height) {
            const std::uint8_t* ahead = row + static_cast<std::ptrdiff_t>(prefetchedRows) * view.stride;
            for (std::size_t i = 0; i < std::size_t{view.width} * 4; i += 64) platform::prefetch(ahead + i);
        }
        return encodeRowDirect<Pixel, rgba>(row, view.width, encoded);
    });
}

template <class Pixel, class Palette>
Writer::RowTable Writer::encodeBuffered(OutputFile& out, Palette& source) {
    const std::size_t entries = std::size_t{view.width} + 1 + rowPadding;
    rowColors.assign(entries, Color());
    nextRowColors.assign(entries, Color());
    rowAlpha.assign(entries, 0);
    nextRowAlpha.assign(entries, 0);
    if (options.dither) {
        const std::size_t errorPixels = std::size_t{view.width} + 2 + 2 * rowPadding;
        colorErrors.assign(errorPixels * 4, 0);
        opacityErrors.assign(errorPixels, 0);
    }
    if (view.height > 0) loadRow(0);
    const auto encodeRows = [&]<bool dither>() {
        return writeRows(out, [&](std::uint32_t y, std::uint8_t* encoded) {
            // The row loaded as the next one, with the shares it received, is
            // now the row to encode; its old buffers take the row below.
            std::swap(rowColors, nextRowColors);
            std::swap(rowAlpha, nextRowAlpha);
            if (y + 1 < view.height) loadRow(y + 1);
            if constexpr (!std::is_same_v<Palette, NoPalette>) source.startRow(view, y);
            EncodeState<Palette> state{{rowColors.data(), rowAlpha.data(), nextRowColors.data(), nextRowAlpha.data(),
                                        colorErrors.data(), opacityErrors.data()},
                                       encoded,
                                       &source};
            encodeRow<Pixel, dither>(state, view.width);
            return state.out;
        });
    };
    return options.dither ? encodeRows.template operator()<true>() : encodeRows.template operator()<false>();
}

namespace {

// The opacity of count pixels moves to its own buffer and the mask value (0
// without a mask) takes its place. Kept free of branches and of aliasing, so
// that at a fixed count the compiler turns it into vector code.
template <bool withMask, bool rgba, std::uint32_t count>
void splitPixels(const std::uint8_t* __restrict pixels, const std::uint8_t* __restrict mask,
                 Color* __restrict colors, std::uint8_t* __restrict alpha) {
    // Where the alpha byte of a colour sits in the colour's bytes read as one
    // native 32-bit number.
    constexpr bool little = std::endian::native == std::endian::little;
    constexpr std::uint32_t shift = little ? 24 : 0;
    constexpr std::uint32_t first = little ? 0 : 24;
    constexpr std::uint32_t third = little ? 16 : 8;
    for (std::uint32_t x = 0; x < count; ++x) {
        std::uint32_t v;
        std::memcpy(&v, pixels + std::size_t{x} * 4, 4);
        alpha[x] = static_cast<std::uint8_t>(v >> shift);
        // Red and blue trade places: the first and the third byte.
        if constexpr (rgba)
            v = (v & ~(0xFFu << first | 0xFFu << third)) | (v >> first & 0xFFu) << third |
                (v >> third & 0xFFu) << first;
        v = (v & ~(0xFFu << shift)) | (withMask ? std::uint32_t{mask[x]} << shift : 0);
        std::memcpy(static_cast<void*>(colors + x), &v, 4);
    }
}

template <bool withMask, bool rgba>
void splitRow(const std::uint8_t* pixels, const std::uint8_t* mask, std::uint32_t width, Color* colors,
              std::uint8_t* alpha) {
    constexpr std::uint32_t block = 16;
    // Without a mask there is no mask row to step through.
    const auto maskAt = [mask](std::uint32_t x) { return withMask ? mask + x : nullptr; };
    std::uint32_t x = 0;
    for (; x + block <= width; x += block)
        splitPixels<withMask, rgba, block>(pixels + std::size_t{x} * 4, maskAt(x), colors + x, alpha + x);
    for (; x < width; ++x) splitPixels<withMask, rgba, 1>(pixels + std::size_t{x} * 4, maskAt(x), colors + x, alpha + x);
}

}  // namespace

void Writer::loadRow(std::uint32_t y) {
    if (view.width == 0) return;  // such an image may have no pixel buffer
    const std::uint8_t* pixels = view.pixels + static_cast<std::ptrdiff_t>(y) * view.stride;
    const std::uint8_t* mask = view.mask ? view.mask + static_cast<std::ptrdiff_t>(y) * view.maskStride : nullptr;
    Color* colors = nextRowColors.data();
    std::uint8_t* alpha = nextRowAlpha.data();
    switch (view.format) {
    case ViewFormat::Bgra8:
        return mask ? splitRow<true, false>(pixels, mask, view.width, colors, alpha)
                    : splitRow<false, false>(pixels, nullptr, view.width, colors, alpha);
    case ViewFormat::Rgba8:
        return mask ? splitRow<true, true>(pixels, mask, view.width, colors, alpha)
                    : splitRow<false, true>(pixels, nullptr, view.width, colors, alpha);
    case ViewFormat::Indexed8:
    case ViewFormat::IndexedAlpha8: break;
    }
    const IndexedRow row(view, y);
    for (std::uint32_t x = 0; x < view.width; ++x) {
        Color c = row.color(x);
        alpha[x] = c.alpha;
        c.alpha = mask ? mask[x] : 0;
        colors[x] = c;
    }
}

}  // namespace RLE
