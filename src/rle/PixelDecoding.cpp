// Decoding of the rows of an RLE file into 32-bit pixels and a mask plane.
//
// The per-pixel decoder is chosen once per file from a table, and the row loop
// is instantiated for each decoder, so decoding a pixel run is one tight loop
// with no branch on the store type. A run whose bytes are all present is
// decoded without per-byte bounds checks; only a run cut off by the end of
// the file takes the checked path.

#include <array>
#include <cstring>
#include <stdexcept>

#include "rle/ByteCursor.h"
#include "rle/Format.h"
#include "rle/Reader.h"

namespace RLE {

namespace {

constexpr auto expand5Table = [] {
    std::array<std::uint8_t, 32> t{};
    for (std::uint32_t i = 0; i < t.size(); ++i) t[i] = static_cast<std::uint8_t>(Format::expand5(i));
    return t;
}();

constexpr auto expand6Table = [] {
    std::array<std::uint8_t, 64> t{};
    for (std::uint32_t i = 0; i < t.size(); ++i) t[i] = static_cast<std::uint8_t>(Format::expand6(i));
    return t;
}();

// Where the decoders read and write; the pointers advance pixel by pixel.
struct DecodeState {
    const std::uint8_t* src = nullptr;  // next stored byte
    std::uint8_t* pixel = nullptr;      // next pixel of the pixel buffer
    std::uint8_t* mask = nullptr;       // next byte of the mask row (paletted types)
    std::array<Color, 256> entries{};   // palette colours with their team colour
    std::uint32_t paletteSize = 0;
};

void storePixel(DecodeState& s, std::uint32_t b, std::uint32_t g, std::uint32_t r, std::uint32_t a) {
    s.pixel[0] = static_cast<std::uint8_t>(b);
    s.pixel[1] = static_cast<std::uint8_t>(g);
    s.pixel[2] = static_cast<std::uint8_t>(r);
    s.pixel[3] = static_cast<std::uint8_t>(a);
    s.pixel += 4;
}

void storeEntry(DecodeState& s, std::uint8_t index, std::uint8_t alpha) {
    if (index >= s.paletteSize) throw std::runtime_error("Palette index out of range.");
    const Color c = s.entries[index];
    *s.mask++ = c.alpha;
    storePixel(s, c.blue, c.green, c.red, alpha);
}

void store565(DecodeState& s, std::uint8_t alpha) {
    const std::uint32_t v = s.src[0] | std::uint32_t{s.src[1]} << 8;
    s.src += 2;
    storePixel(s, expand5Table[v & 31], expand6Table[(v >> 5) & 63], expand5Table[v >> 11], alpha);
}

void refuseFlag(bool flagged) {
    if (flagged) throw std::runtime_error("Unexpected alpha value.");
}

std::uint8_t readOpacityByte(DecodeState& s) {
    const std::uint8_t a = *s.src++;
    if (a >= Format::opacityByteLimit) throw std::runtime_error("Alpha too high.");
    return expand5Table[a];
}

void decodePalettedPixel(DecodeState& s, bool flagged) {
    refuseFlag(flagged);
    storeEntry(s, *s.src++, 255);
}

void decodePalettedAlphaPixel(DecodeState& s, bool flagged) {
    const std::uint8_t alpha = flagged ? readOpacityByte(s) : 255;
    storeEntry(s, *s.src++, alpha);
}

void decode16BitPixel(DecodeState& s, bool flagged) {
    refuseFlag(flagged);
    store565(s, 255);
}

void decode16BitAlphaPixel(DecodeState& s, bool flagged) {
    const std::uint8_t alpha = flagged ? readOpacityByte(s) : 255;
    store565(s, alpha);
}

void decodeShadowPixel(DecodeState& s, bool flagged) {
    refuseFlag(flagged);
    storePixel(s, 0, 0, 0, Format::shadowOpacity);
}

void decodeShadowAlphaPixel(DecodeState& s, bool flagged) {
    std::uint32_t alpha = Format::shadowOpacity;
    if (flagged) {
        const std::uint8_t shadow = *s.src++;
        if (shadow < Format::minShadowByte) throw std::runtime_error("Alpha too low.");
        if (shadow > Format::maxShadowByte) throw std::runtime_error("Alpha too high.");
        alpha = Format::shadowToOpacity(shadow);
    }
    storePixel(s, 0, 0, 0, alpha);
}

using PixelDecoder = void (*)(DecodeState&, bool flagged);

struct Geometry {
    std::uint32_t width, height, maskStride;
    bool alphaFlag;
};

// Decodes n pixels of one run; pixelBytes is what each of them occupies in the file.
template <PixelDecoder decode>
void decodeRun(DecodeState& s, ByteCursor& in, std::uint32_t n, bool flagged, std::size_t pixelBytes) {
    const std::uint8_t* start = in.current();
    s.src = start;
    if (std::size_t{n} * pixelBytes <= in.remaining()) {
        for (std::uint32_t i = 0; i < n; ++i) decode(s, flagged);
    } else {
        for (std::uint32_t i = 0; i < n; ++i) {
            in.need(static_cast<std::size_t>(s.src - start) + pixelBytes);
            decode(s, flagged);
        }
    }
    in.skip(static_cast<std::size_t>(s.src - start));
}

void moveToRow(ByteCursor& in, std::uint32_t rowStart) {
    const std::size_t at = in.position();
    if (at == rowStart) return;
    // One zero byte before a row is tolerated; any other gap or overlap is not.
    if (rowStart != at + 1 || in.u8() != 0) throw std::runtime_error("Skipping data!");
}

template <PixelDecoder decode>
void decodeRows(DecodeState& s, ByteCursor& in, const Geometry& g,
                const std::vector<std::uint32_t>& rowStarts, std::uint8_t plainBytes,
                std::uint8_t flaggedBytes, std::uint8_t* maskBase) {
    for (std::uint32_t row = 0; row < g.height; ++row) {
        moveToRow(in, rowStarts[row]);
        if (maskBase) s.mask = maskBase + std::size_t{row} * g.maskStride;
        std::uint32_t x = 0;
        while (x < g.width) {
            const std::uint32_t t = in.u8();
            if (t > g.width - x) throw std::runtime_error("Missing/skipping pixels!");
            std::memset(s.pixel, 0, std::size_t{t} * 4);  // the mask row is zero already
            s.pixel += std::size_t{t} * 4;
            if (maskBase) s.mask += t;
            x += t;
            if (x == g.width) break;

            const std::uint32_t k = in.u8();
            const bool flagged = g.alphaFlag && (k & Format::alphaFlag);
            const std::uint32_t n = g.alphaFlag ? k & ~Format::alphaFlag : k;
            if (n > g.width - x) throw std::runtime_error("Missing/skipping pixels!");
            decodeRun<decode>(s, in, n, flagged, flagged ? flaggedBytes : plainBytes);
            x += n;
        }
    }
}

using RowDecoder = void (*)(DecodeState&, ByteCursor&, const Geometry&,
                            const std::vector<std::uint32_t>&, std::uint8_t, std::uint8_t,
                            std::uint8_t*);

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

    data = auto_array<unsigned char>(new unsigned char[std::uint64_t{height} * width * 4]);
    if (type.paletted)
        maskData = auto_array<unsigned char>(new unsigned char[std::uint64_t{height} * maskStride]());

    DecodeState state;
    state.pixel = data.get();
    state.paletteSize = static_cast<std::uint32_t>(palette.size());
    std::copy(palette.begin(), palette.end(), state.entries.begin());
    decoder.rows(state, in, geometry, rowStarts, decoder.plainBytes, decoder.flaggedBytes,
                 type.paletted ? maskData.get() : nullptr);

    const std::int32_t stride = static_cast<std::int32_t>(width * 4);
    if (type.paletted)
        return std::make_unique<Bitmap>(width, height, PixelFormat::Argb32Bpp, std::move(data), stride,
                                        std::move(maskData), static_cast<std::int32_t>(maskStride),
                                        description);
    return std::make_unique<Bitmap>(width, height, PixelFormat::Argb32Bpp, std::move(data), stride,
                                    description);
}

}  // namespace RLE
