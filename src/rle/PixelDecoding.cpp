// Decoding of the rows of an RLE file into 32-bit pixels and a mask plane.
//
// The per-pixel decoder is chosen once per file from a table, and the row loop
// is instantiated for each decoder, so decoding a pixel run is one tight loop
// with no branch on the store type. A run whose bytes are all present is
// decoded without per-byte bounds checks; only a run cut off by the end of
// the file takes the checked path.
//
// The buffers start zeroed, which is what transparent pixels and their mask
// bytes decode to, so a transparent run only moves the output on. A run works
// on local copies of the input and output pointers, which the compiler keeps
// in registers, and stores each pixel as one 32-bit value; the per-pixel
// decoders are forced inline so that each run loop is compiled as a whole.

#include <array>
#include <cstring>
#include <stdexcept>

#include "rle/ByteCursor.h"
#include "rle/Format.h"
#include "rle/Reader.h"

namespace RLE {

namespace {

template <std::uint32_t size, std::uint32_t (*convert)(std::uint32_t)>
constexpr std::array<std::uint8_t, size> tableOf() {
    std::array<std::uint8_t, size> t{};
    for (std::uint32_t i = 0; i < size; ++i) t[i] = static_cast<std::uint8_t>(convert(i));
    return t;
}

constexpr auto expand5Table = tableOf<32, Format::expand5>();
constexpr auto expand6Table = tableOf<64, Format::expand6>();

// The palette as the decoders see it. Read as one little-endian number, an
// entry holds blue, green and red where a pixel holds them, and its team colour
// where a pixel holds its alpha.
struct DecodePalette {
    const Color* entries;
    std::uint32_t size;
};

// Where a run reads and writes; the pointers advance pixel by pixel.
struct Cursor {
    const std::uint8_t* src;  // next stored byte
    std::uint8_t* pixel;      // next pixel of the pixel buffer
    std::uint8_t* mask;       // next byte of the mask row (paletted types)
};

[[gnu::always_inline]] inline void storePixel(Cursor& c, std::uint32_t bgr, std::uint32_t alpha) {
    const std::uint32_t value = bgr | alpha << 24;  // little-endian: blue, green, red, alpha
    std::memcpy(c.pixel, &value, 4);
    c.pixel += 4;
}

[[gnu::always_inline]] inline void storeEntry(Cursor& c, DecodePalette p, std::uint8_t index, std::uint32_t alpha) {
    if (index >= p.size) throw std::runtime_error("Palette index out of range.");
    std::uint32_t entry;
    std::memcpy(&entry, &p.entries[index], 4);
    *c.mask++ = static_cast<std::uint8_t>(entry >> 24);
    storePixel(c, entry & 0xFFFFFF, alpha);
}

[[gnu::always_inline]] inline void store565(Cursor& c, std::uint32_t alpha) {
    const std::uint32_t v = c.src[0] | std::uint32_t{c.src[1]} << 8;
    c.src += 2;
    storePixel(c, expand5Table[v & 31] | std::uint32_t{expand6Table[(v >> 5) & 63]} << 8 |
                      std::uint32_t{expand5Table[v >> 11]} << 16,
               alpha);
}

[[gnu::always_inline]] inline void refuseFlag(bool flagged) {
    if (flagged) throw std::runtime_error("Unexpected alpha value.");
}

[[gnu::always_inline]] inline std::uint32_t readOpacityByte(Cursor& c) {
    const std::uint8_t a = *c.src++;
    if (a >= Format::opacityByteLimit) throw std::runtime_error("Alpha too high.");
    return expand5Table[a];
}

[[gnu::always_inline]] inline void decodePalettedPixel(Cursor& c, DecodePalette p, bool flagged) {
    refuseFlag(flagged);
    storeEntry(c, p, *c.src++, 255);
}

[[gnu::always_inline]] inline void decodePalettedAlphaPixel(Cursor& c, DecodePalette p, bool flagged) {
    const std::uint32_t alpha = flagged ? readOpacityByte(c) : 255;
    storeEntry(c, p, *c.src++, alpha);
}

[[gnu::always_inline]] inline void decode16BitPixel(Cursor& c, DecodePalette, bool flagged) {
    refuseFlag(flagged);
    store565(c, 255);
}

[[gnu::always_inline]] inline void decode16BitAlphaPixel(Cursor& c, DecodePalette, bool flagged) {
    const std::uint32_t alpha = flagged ? readOpacityByte(c) : 255;
    store565(c, alpha);
}

[[gnu::always_inline]] inline void decodeShadowPixel(Cursor& c, DecodePalette, bool flagged) {
    refuseFlag(flagged);
    storePixel(c, 0, Format::shadowOpacity);
}

[[gnu::always_inline]] inline void decodeShadowAlphaPixel(Cursor& c, DecodePalette, bool flagged) {
    std::uint32_t alpha = Format::shadowOpacity;
    if (flagged) {
        const std::uint8_t shadow = *c.src++;
        if (shadow < Format::minShadowByte) throw std::runtime_error("Alpha too low.");
        if (shadow > Format::maxShadowByte) throw std::runtime_error("Alpha too high.");
        alpha = Format::shadowToOpacity(shadow);
    }
    storePixel(c, 0, alpha);
}

using PixelDecoder = void (*)(Cursor&, DecodePalette, bool flagged);

struct Geometry {
    std::uint32_t width, height, maskStride;
    bool alphaFlag;
};

// Decodes n pixels of one run whose bytes are all present; the flag is a
// constant here, so the decoder's branch on it folds away.
template <PixelDecoder decode, bool flagged>
void decodeWholeRun(Cursor& c, DecodePalette palette, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) decode(c, palette, flagged);
}

// Decodes n pixels of one run; pixelBytes is what each of them occupies in the file.
template <PixelDecoder decode>
void decodeRun(Cursor& out, DecodePalette palette, ByteCursor& in, std::uint32_t n, bool flagged,
               std::size_t pixelBytes) {
    const std::uint8_t* start = in.current();
    Cursor c{start, out.pixel, out.mask};
    if (std::size_t{n} * pixelBytes <= in.remaining()) {
        if (flagged)
            decodeWholeRun<decode, true>(c, palette, n);
        else
            decodeWholeRun<decode, false>(c, palette, n);
    } else {
        for (std::uint32_t i = 0; i < n; ++i) {
            in.need(static_cast<std::size_t>(c.src - start) + pixelBytes);
            decode(c, palette, flagged);
        }
    }
    in.skip(static_cast<std::size_t>(c.src - start));
    out.pixel = c.pixel;
    out.mask = c.mask;
}

inline void moveToRow(ByteCursor& in, std::uint32_t rowStart) {
    const std::size_t at = in.position();
    if (at == rowStart) [[likely]] return;
    // One zero byte before a row is tolerated; any other gap or overlap is not.
    if (rowStart != at + 1 || in.u8() != 0) throw std::runtime_error("Skipping data!");
}

struct Output {
    std::uint8_t* pixels;
    std::uint8_t* mask;  // null for the store types without a mask
};

template <PixelDecoder decode>
void decodeRows(DecodePalette palette, ByteCursor& in, const Geometry& g,
                const std::vector<std::uint32_t>& rowStarts, std::uint8_t plainBytes,
                std::uint8_t flaggedBytes, Output buffers) {
    Cursor out{nullptr, buffers.pixels, nullptr};
    for (std::uint32_t row = 0; row < g.height; ++row) {
        moveToRow(in, rowStarts[row]);
        if (buffers.mask) out.mask = buffers.mask + std::size_t{row} * g.maskStride;
        std::uint32_t x = 0;
        while (x < g.width) {
            const std::uint32_t t = in.u8();
            if (t > g.width - x) throw std::runtime_error("Missing/skipping pixels!");
            // Transparent pixels and their mask bytes are zero already.
            out.pixel += std::size_t{t} * 4;
            if (buffers.mask) out.mask += t;
            x += t;
            if (x == g.width) break;

            const std::uint32_t k = in.u8();
            const bool flagged = g.alphaFlag && (k & Format::alphaFlag);
            const std::uint32_t n = g.alphaFlag ? k & ~Format::alphaFlag : k;
            if (n > g.width - x) throw std::runtime_error("Missing/skipping pixels!");
            decodeRun<decode>(out, palette, in, n, flagged, flagged ? flaggedBytes : plainBytes);
            x += n;
        }
    }
}

using RowDecoder = void (*)(DecodePalette, ByteCursor&, const Geometry&,
                            const std::vector<std::uint32_t>&, std::uint8_t, std::uint8_t, Output);

struct Decoder {
    std::uint32_t storeType;
    RowDecoder rows;
    std::uint8_t plainBytes;    // file bytes of a pixel of an unflagged run
    std::uint8_t flaggedBytes;  // file bytes of a pixel of a flagged run
};

constexpr std::array<Decoder, 6> decoders{{
    {1, decodeRows<decodePalettedPixel>, 1, 1},
    {3, decodeRows<decode16BitPixel>, 2, 2},
    {6, decodeRows<decodeShadowPixel>, 0, 0},
    {7, decodeRows<decodeShadowAlphaPixel>, 0, 1},
    {8, decodeRows<decode16BitAlphaPixel>, 2, 3},
    {9, decodeRows<decodePalettedAlphaPixel>, 1, 2},
}};

const Decoder& findDecoder(std::uint32_t storeType) {
    for (const Decoder& d : decoders)
        if (d.storeType == storeType) return d;
    throw std::runtime_error("Unknown store type.");
}

}  // namespace

std::unique_ptr<Bitmap> Reader::decodePixels(ByteCursor& in, std::uint32_t storeType,
                                             const std::vector<std::uint32_t>& rowStarts) {
    const Format::StoreType& type = *Format::findStoreType(storeType);
    const Decoder& decoder = findDecoder(storeType);
    const std::uint32_t maskStride = (width + 3) / 4 * 4;
    const Geometry geometry{width, height, maskStride, type.alphaFlag};

    data = auto_array<unsigned char>(new unsigned char[std::uint64_t{height} * width * 4]());
    if (type.paletted)
        maskData = auto_array<unsigned char>(new unsigned char[std::uint64_t{height} * maskStride]());

    decoder.rows(DecodePalette{palette.data(), static_cast<std::uint32_t>(palette.size())}, in, geometry, rowStarts,
                 decoder.plainBytes, decoder.flaggedBytes,
                 Output{data.get(), type.paletted ? maskData.get() : nullptr});

    const std::int32_t stride = static_cast<std::int32_t>(width * 4);
    if (type.paletted)
        return std::make_unique<Bitmap>(width, height, PixelFormat::Argb32Bpp, std::move(data), stride,
                                        std::move(maskData), static_cast<std::int32_t>(maskStride),
                                        description);
    return std::make_unique<Bitmap>(width, height, PixelFormat::Argb32Bpp, std::move(data), stride,
                                    description);
}

}  // namespace RLE
