// Encoding of the image rows into transparent runs and pixel runs.
//
// What differs between the store types is data: each has a per-pixel writer
// below, and its largest pixel run and opacity threshold come from the store
// type table of rle/Format.h. The row loop is instantiated per store type and
// for dithering on and off, and the pair is chosen once per file, so a row is
// encoded without any branch on the store type. Each row is encoded into a
// buffer first, which lets a pixel run's count byte be filled in once the run
// is complete, and written with a single call.

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "rle/Diffusion.h"
#include "rle/Error.h"
#include "rle/Format.h"
#include "rle/LittleEndian.h"
#include "rle/OutputFile.h"
#include "rle/PaletteLookup.h"
#include "rle/Writer.h"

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

constexpr int opaque = 255;

struct EncodeState {
    RowBuffers rows;
    std::uint8_t* out;        // next byte of the encoded row
    PaletteLookup* palette;   // store types 1 and 9
};

void put565(std::uint8_t*& out, Color c) {
    putLe16(out, std::uint32_t{round5Table[c.red]} << 11 | std::uint32_t{round6Table[c.green]} << 5 |
                     round5Table[c.blue]);
}

PixelError rgb565Error(Color c, int opacityError) {
    return {c.blue - reproduce5Table[c.blue], c.green - reproduce6Table[c.green],
            c.red - reproduce5Table[c.red], 0, opacityError};
}

PixelError paletteError(Color c, Color entry, int opacityError) {
    return {c.blue - entry.blue, c.green - entry.green, c.red - entry.red, c.alpha - entry.alpha,
            opacityError};
}

// Writes the palette index and returns the entry the file shows for it.
Color putIndex(EncodeState& s, Color c) {
    const std::uint8_t index = s.palette->indexOf(c);
    *s.out++ = index;
    return s.palette->entry(index);
}

// A flagged pixel of store types 8 and 9 stores a 5-bit opacity; returns the
// opacity the file reproduces.
int putOpacity(EncodeState& s, std::uint8_t opacity, bool flagged) {
    if (!flagged) return opaque;
    *s.out++ = round5Table[opacity];
    return reproduce5Table[opacity];
}

// The per-pixel writers write the bytes of pixel x of the row being encoded
// and, with dithering, spread the difference to what the file reproduces.
struct Type1Pixel {
    static constexpr std::uint32_t id = 1;
    template <bool dither>
    static void write(EncodeState& s, std::uint32_t x, bool) {
        const Color c = s.rows.colors[x];
        const Color shown = putIndex(s, c);
        if constexpr (dither)
            diffuseError<DiffusedChannels::rgbAndMask>(s.rows, x,
                                                       paletteError(c, shown, s.rows.alpha[x] - opaque));
    }
};

struct Type3Pixel {
    static constexpr std::uint32_t id = 3;
    template <bool dither>
    static void write(EncodeState& s, std::uint32_t x, bool) {
        const Color c = s.rows.colors[x];
        put565(s.out, c);
        if constexpr (dither)
            diffuseError<DiffusedChannels::rgb>(s.rows, x, rgb565Error(c, s.rows.alpha[x] - opaque));
    }
};

struct Type6Pixel {
    static constexpr std::uint32_t id = 6;
    template <bool dither>
    static void write(EncodeState& s, std::uint32_t x, bool) {
        if constexpr (dither) {
            PixelError e;
            e.opacity = s.rows.alpha[x] - Format::shadowOpacity;
            diffuseError<DiffusedChannels::none>(s.rows, x, e);
        }
    }
};

struct Type7Pixel {
    static constexpr std::uint32_t id = 7;
    template <bool dither>
    static void write(EncodeState& s, std::uint32_t x, bool flagged) {
        const std::uint8_t opacity = s.rows.alpha[x];
        int shown = Format::shadowOpacity;
        if (flagged) {
            const std::uint32_t shadow = Format::opacityToShadow(opacity);
            *s.out++ = static_cast<std::uint8_t>(shadow);
            shown = static_cast<int>(Format::shadowToOpacity(shadow));
        }
        if constexpr (dither) {
            PixelError e;
            e.opacity = opacity - shown;
            diffuseError<DiffusedChannels::none>(s.rows, x, e);
        }
    }
};

struct Type8Pixel {
    static constexpr std::uint32_t id = 8;
    template <bool dither>
    static void write(EncodeState& s, std::uint32_t x, bool flagged) {
        const Color c = s.rows.colors[x];
        const std::uint8_t opacity = s.rows.alpha[x];
        const int shown = putOpacity(s, opacity, flagged);
        put565(s.out, c);
        if constexpr (dither) diffuseError<DiffusedChannels::rgb>(s.rows, x, rgb565Error(c, opacity - shown));
    }
};

struct Type9Pixel {
    static constexpr std::uint32_t id = 9;
    template <bool dither>
    static void write(EncodeState& s, std::uint32_t x, bool flagged) {
        const Color c = s.rows.colors[x];
        const std::uint8_t opacity = s.rows.alpha[x];
        const int shownOpacity = putOpacity(s, opacity, flagged);
        const Color shown = putIndex(s, c);
        if constexpr (dither)
            diffuseError<DiffusedChannels::rgbAndMask>(s.rows, x,
                                                       paletteError(c, shown, opacity - shownOpacity));
    }
};

// The number of transparent pixels from x on, at most a transparent run's
// limit. Sprites are mostly transparent, so eight opacities are tested at once.
std::uint32_t transparentRun(const std::uint8_t* alpha, std::uint32_t x, std::uint32_t width) {
    const std::uint32_t end = x + std::min(width - x, Format::maxTransparentRun);
    std::uint32_t i = x;
    for (std::uint64_t eight; i + 8 <= end; i += 8) {
        std::memcpy(&eight, alpha + i, 8);
        if (eight != 0) break;
    }
    while (i < end && alpha[i] == 0) ++i;
    return i - x;
}

// Encodes the row in s.rows into s.out. Each test of a pixel's opacity reads
// it after the previous pixel's writer ran, so with dithering the runs follow
// the opacities as changed by the diffused error.
template <class Pixel, bool dither>
void encodeRow(EncodeState& s, std::uint32_t width) {
    constexpr const Format::StoreType* storeType = Format::findStoreType(Pixel::id);
    constexpr std::uint32_t largestRun = storeType->largestRun;
    constexpr auto flagFor = [](std::uint32_t opacity) {
        if constexpr (storeType->alphaFlag) return opacity < storeType->opacityThreshold;
        return false;
    };
    const std::uint8_t* alpha = s.rows.alpha;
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
            const bool flagged = flagFor(alpha[x]);
            do {
                Pixel::template write<dither>(s, x, flagged);
                ++x;
                ++n;
            } while (x < width && n < largestRun && alpha[x] != 0 && flagFor(alpha[x]) == flagged);
            if (flagged) n |= Format::alphaFlag;
        }
        *count = static_cast<std::uint8_t>(n);
    }
}

using RowEncoder = void (*)(EncodeState&, std::uint32_t width);

struct Encoding {
    std::uint32_t type;
    RowEncoder plain;
    RowEncoder dithered;
};

template <class Pixel>
constexpr Encoding encodingOf() {
    return {Pixel::id, &encodeRow<Pixel, false>, &encodeRow<Pixel, true>};
}

constexpr std::array<Encoding, 6> encodings{{
    encodingOf<Type1Pixel>(),
    encodingOf<Type3Pixel>(),
    encodingOf<Type6Pixel>(),
    encodingOf<Type7Pixel>(),
    encodingOf<Type8Pixel>(),
    encodingOf<Type9Pixel>(),
}};
static_assert(encodings.size() == Format::storeTypes.size());

const Encoding& findEncoding(int type) {
    for (const Encoding& encoding : encodings)
        if (static_cast<int>(encoding.type) == type) return encoding;
    throw Error(ErrorKind::Unsupported, "Unsupported RLE type.");
}

// The longest row: every pixel alone in a pixel run of 3-byte pixels behind a
// transparent count, plus an empty pixel run per 255 transparent pixels.
std::size_t maxRowBytes(std::uint32_t width) {
    return static_cast<std::size_t>(std::uint64_t{width} * 5 + std::uint64_t{width} / 255 * 2 + 1);
}

}  // namespace

Writer::RowTable Writer::writePixels(OutputFile& out) {
    const Encoding& encoding = findEncoding(type);
    const RowEncoder encode = useDithering ? encoding.dithered : encoding.plain;
    const std::uint32_t width = bitmap.width;
    const std::size_t entries = std::size_t{width} + 1;
    rowColors.assign(entries, Color());
    nextRowColors.assign(entries, Color());
    rowAlpha.assign(entries, 0);
    nextRowAlpha.assign(entries, 0);
    std::vector<std::uint8_t> encoded(maxRowBytes(width));

    RowTable table{{}, 0};
    table.bytes.reserve(std::size_t{4} * bitmap.height);
    std::uint64_t offset = std::uint64_t{4} * bitmap.height;
    if (bitmap.height > 0) loadRow(0);
    for (std::uint32_t y = 0; y < bitmap.height; ++y) {
        if (offset > UINT32_MAX) throw Error(ErrorKind::TooLarge, "Image too large.");
        appendLe32(table.bytes, static_cast<std::uint32_t>(offset));
        // The row loaded as the next one, with the shares it received, is
        // now the row to encode; its old buffers take the row below.
        std::swap(rowColors, nextRowColors);
        std::swap(rowAlpha, nextRowAlpha);
        if (y + 1 < bitmap.height) loadRow(y + 1);
        EncodeState state{{rowColors.data(), rowAlpha.data(), nextRowColors.data(), nextRowAlpha.data()},
                          encoded.data(), paletteLookup.get()};
        encode(state, width);
        const std::size_t length = static_cast<std::size_t>(state.out - encoded.data());
        out.write(std::span(encoded.data(), length));
        offset += length;
    }
    if (offset > UINT32_MAX) throw Error(ErrorKind::TooLarge, "Image too large.");
    table.dataSize = static_cast<std::uint32_t>(offset);
    return table;
}

namespace {

// The opacity of count pixels moves to its own buffer and the mask value (0
// without a mask) takes its place. Kept free of branches and of aliasing, so
// that at a fixed count the compiler turns it into vector code.
template <bool withMask, std::uint32_t count>
void splitPixels(const std::uint8_t* __restrict pixels, const std::uint8_t* __restrict mask,
                 Color* __restrict colors, std::uint8_t* __restrict alpha) {
    // Where the alpha byte of a colour sits in the colour's bytes read as one
    // native 32-bit number.
    constexpr std::uint32_t shift = std::endian::native == std::endian::little ? 24 : 0;
    for (std::uint32_t x = 0; x < count; ++x) {
        std::uint32_t v;
        std::memcpy(&v, pixels + std::size_t{x} * 4, 4);
        alpha[x] = static_cast<std::uint8_t>(v >> shift);
        v = (v & ~(0xFFu << shift)) | (withMask ? std::uint32_t{mask[x]} << shift : 0);
        std::memcpy(static_cast<void*>(colors + x), &v, 4);
    }
}

template <bool withMask>
void splitRow(const std::uint8_t* pixels, const std::uint8_t* mask, std::uint32_t width, Color* colors,
              std::uint8_t* alpha) {
    constexpr std::uint32_t block = 16;
    // Without a mask there is no mask row to step through.
    const auto maskAt = [mask](std::uint32_t x) { return withMask ? mask + x : nullptr; };
    std::uint32_t x = 0;
    for (; x + block <= width; x += block)
        splitPixels<withMask, block>(pixels + std::size_t{x} * 4, maskAt(x), colors + x, alpha + x);
    for (; x < width; ++x) splitPixels<withMask, 1>(pixels + std::size_t{x} * 4, maskAt(x), colors + x, alpha + x);
}

}  // namespace

void Writer::loadRow(std::uint32_t y) {
    if (bitmap.width == 0) return;  // such an image may have no pixel buffer
    const std::uint8_t* pixels = bitmap.data.get() + static_cast<std::ptrdiff_t>(y) * bitmap.stride;
    const std::uint8_t* mask =
        bitmap.hasMask() ? bitmap.maskData.get() + static_cast<std::ptrdiff_t>(y) * bitmap.maskStride : nullptr;
    Color* colors = nextRowColors.data();
    std::uint8_t* alpha = nextRowAlpha.data();
    if (bitmap.format == PixelFormat::Indexed8Bpp) {
        for (std::uint32_t x = 0; x < bitmap.width; ++x) {
            Color c = imageColor(pixels[x]);
            alpha[x] = c.alpha;
            c.alpha = mask ? mask[x] : 0;
            colors[x] = c;
        }
    } else if (mask) {
        splitRow<true>(pixels, mask, bitmap.width, colors, alpha);
    } else {
        splitRow<false>(pixels, nullptr, bitmap.width, colors, alpha);
    }
}

}  // namespace RLE
