// Decoding of the rows of an RLE file into 32-bit pixels and a mask plane.
//
// The per-pixel decoder is chosen once per file from a table, and the row loop
// is instantiated for each decoder, so decoding a pixel run is one tight loop
// with no branch on the store type. A run whose bytes are all present is
// decoded without per-byte bounds checks; only a run cut off by the end of
// the file takes the checked path.
//
// The buffers are zeroed in blocks of rows just before those rows are decoded
// (so they are still in the cache), which is what transparent pixels and their
// mask bytes decode to, so a transparent run only moves the output on. A run works
// on local copies of the input and output pointers, which the compiler keeps
// in registers, and stores each pixel as one 32-bit value; the per-pixel
// decoders are forced inline so that each run loop is compiled as a whole.

#include <algorithm>
#include <array>
#include <cstring>

#include <sys/mman.h>

#include "rle/ByteCursor.h"
#include "rle/Error.h"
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

// Only checked pixels verify the index: the unchecked path runs with a full
// palette of 256 entries, where every index byte is valid.
template <bool checked>
[[gnu::always_inline]] inline void storeEntry(Cursor& c, DecodePalette p, std::uint8_t index,
                                              std::uint32_t alpha) {
    if (checked && index >= p.size) throw Error(ErrorKind::InvalidFile, "Palette index out of range.");
    std::uint32_t entry;
    std::memcpy(&entry, &p.entries[index], 4);
    *c.mask++ = static_cast<std::uint8_t>(entry >> 24);
    storePixel(c, entry & 0xFFFFFF, alpha);
}

// Every RGB565 value with its blue, green and red expanded to 8 bits, in place
// within a pixel: one lookup per pixel instead of three (256 KiB). A plain
// array keeps its compile-time construction within every compiler's limits.
struct Rgb565Table {
    std::uint32_t bgr[65536];
};

constexpr Rgb565Table rgb565Table = [] {
    Rgb565Table t{};
    for (std::uint32_t v = 0; v < 65536; ++v)
        t.bgr[v] = Format::blue565(static_cast<std::uint16_t>(v)) |
                   Format::green565(static_cast<std::uint16_t>(v)) << 8 |
                   Format::red565(static_cast<std::uint16_t>(v)) << 16;
    return t;
}();

[[gnu::always_inline]] inline void store565(Cursor& c, std::uint32_t alpha) {
    const std::uint32_t v = c.src[0] | std::uint32_t{c.src[1]} << 8;
    c.src += 2;
    storePixel(c, rgb565Table.bgr[v], alpha);
}

template <bool flagged>
[[gnu::always_inline]] inline void refuseFlag() {
    if (flagged) throw Error(ErrorKind::InvalidFile, "Unexpected alpha value.");
}

[[gnu::always_inline]] inline std::uint32_t readOpacityByte(Cursor& c) {
    const std::uint8_t a = *c.src++;
    if (a >= Format::opacityByteLimit) throw Error(ErrorKind::InvalidFile, "Alpha too high.");
    return expand5Table[a];
}

// The per-pixel decoders, one per store type: what a stored pixel's bytes
// are in an unflagged and a flagged run, and what they decode to. Whether
// counts carry the alpha flag and whether pixels index a palette come from
// the store type table.
struct PalettedPixel {  // store type 1
    static constexpr std::uint32_t storeType = 1;
    static constexpr std::size_t plainBytes = 1, flaggedBytes = 1;
    template <bool flagged, bool checked>
    static void decode(Cursor& c, DecodePalette p) {
        refuseFlag<flagged>();
        storeEntry<checked>(c, p, *c.src++, 255);
    }
};

struct PalettedAlphaPixel {  // store type 9
    static constexpr std::uint32_t storeType = 9;
    static constexpr std::size_t plainBytes = 1, flaggedBytes = 2;
    template <bool flagged, bool checked>
    static void decode(Cursor& c, DecodePalette p) {
        const std::uint32_t alpha = flagged ? readOpacityByte(c) : 255;
        storeEntry<checked>(c, p, *c.src++, alpha);
    }
};

struct Rgb565Pixel {  // store type 3
    static constexpr std::uint32_t storeType = 3;
    static constexpr std::size_t plainBytes = 2, flaggedBytes = 2;
    template <bool flagged, bool>
    static void decode(Cursor& c, DecodePalette) {
        refuseFlag<flagged>();
        store565(c, 255);
    }
};

struct Rgb565AlphaPixel {  // store type 8
    static constexpr std::uint32_t storeType = 8;
    static constexpr std::size_t plainBytes = 2, flaggedBytes = 3;
    template <bool flagged, bool>
    static void decode(Cursor& c, DecodePalette) {
        const std::uint32_t alpha = flagged ? readOpacityByte(c) : 255;
        store565(c, alpha);
    }
};

struct ShadowPixel {  // store type 6
    static constexpr std::uint32_t storeType = 6;
    static constexpr std::size_t plainBytes = 0, flaggedBytes = 0;
    template <bool flagged, bool>
    static void decode(Cursor& c, DecodePalette) {
        refuseFlag<flagged>();
        storePixel(c, 0, Format::shadowOpacity);
    }
};

struct ShadowAlphaPixel {  // store type 7
    static constexpr std::uint32_t storeType = 7;
    static constexpr std::size_t plainBytes = 0, flaggedBytes = 1;
    template <bool flagged, bool>
    static void decode(Cursor& c, DecodePalette) {
        std::uint32_t alpha = Format::shadowOpacity;
        if (flagged) {
            const std::uint8_t shadow = *c.src++;
            if (shadow < Format::minShadowByte) throw Error(ErrorKind::InvalidFile, "Alpha too low.");
            if (shadow > Format::maxShadowByte) throw Error(ErrorKind::InvalidFile, "Alpha too high.");
            alpha = Format::shadowToOpacity(shadow);
        }
        storePixel(c, 0, alpha);
    }
};

struct Geometry {
    std::uint32_t width, height, maskStride;
};

template <typename Pixel>
constexpr const Format::StoreType& storeTypeOf() {
    return *Format::findStoreType(Pixel::storeType);
}

// Decodes n pixels of one run whose bytes are all present from a full
// palette; the flag is a constant here, so the decoder's branch on it folds away.
template <typename Pixel, bool flagged>
void decodeWholeRun(Cursor& c, DecodePalette palette, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) Pixel::template decode<flagged, false>(c, palette);
}

[[noreturn]] void failEndOfFile() { throw Error(ErrorKind::Truncated, "Unexpected end of file."); }

// A run cut off by the end of the file, or one of a paletted file whose
// palette is not full: every pixel is checked, so a bad byte before the cut
// is reported rather than the end of the file. The cursor comes in as its
// three pointers and goes out as the result, so that the caller's cursor never
// needs an address and stays in registers.
template <typename Pixel, bool flagged>
[[gnu::noinline]] Cursor decodeCheckedRun(const std::uint8_t* src, std::uint8_t* pixel, std::uint8_t* mask,
                                          DecodePalette palette, std::uint32_t n,
                                          const std::uint8_t* end) {
    constexpr std::size_t pixelBytes = flagged ? Pixel::flaggedBytes : Pixel::plainBytes;
    Cursor c{src, pixel, mask};
    for (std::uint32_t i = 0; i < n; ++i) {
        if (static_cast<std::size_t>(end - c.src) < pixelBytes) failEndOfFile();
        Pixel::template decode<flagged, true>(c, palette);
    }
    return c;
}

template <typename Pixel, bool flagged>
[[gnu::always_inline]] inline void decodeRun(Cursor& c, DecodePalette palette, std::uint32_t n,
                                             const std::uint8_t* end) {
    constexpr std::size_t pixelBytes = flagged ? Pixel::flaggedBytes : Pixel::plainBytes;
    const bool fullPalette = !storeTypeOf<Pixel>().paletted || palette.size >= 256;
    if (fullPalette && std::size_t{n} * pixelBytes <= static_cast<std::size_t>(end - c.src))
        decodeWholeRun<Pixel, flagged>(c, palette, n);
    else
        c = decodeCheckedRun<Pixel, flagged>(c.src, c.pixel, c.mask, palette, n, end);
}

[[gnu::always_inline]] inline std::uint8_t nextByte(const std::uint8_t*& src, const std::uint8_t* end) {
    if (src == end) failEndOfFile();
    return *src++;
}

// Where the row starting at rowStart (counted from the file's first byte
// `file`) begins, when that is not where the previous row ended: one zero
// byte before a row is tolerated; any other gap or overlap is not.
[[gnu::noinline]] const std::uint8_t* skipToRow(const std::uint8_t* src, const std::uint8_t* end,
                                                const std::uint8_t* file, std::uint32_t rowStart) {
    if (rowStart != static_cast<std::size_t>(src - file) + 1 || nextByte(src, end) != 0)
        throw Error(ErrorKind::InvalidFile, "Skipping data!");
    return src;
}

struct Output {
    std::uint8_t* pixels;
    std::uint8_t* mask;  // null for the store types without a mask
};

// Zeroes the rows from `row` on that fill about 32 KiB of pixels (at least one
// row) and returns the first row not zeroed: few enough calls for small
// images, and blocks that are still in the cache when they are decoded.
std::uint32_t zeroRows(Output buffers, const Geometry& g, std::uint32_t row) {
    constexpr std::size_t blockBytes = 32 * 1024;
    const std::size_t rowBytes = std::size_t{g.width} * 4;
    const std::uint32_t rows = static_cast<std::uint32_t>(
        std::min<std::size_t>(g.height - row, std::max<std::size_t>(1, blockBytes / std::max<std::size_t>(rowBytes, 1))));
    std::memset(buffers.pixels + row * rowBytes, 0, rows * rowBytes);
    if (buffers.mask) std::memset(buffers.mask + std::size_t{row} * g.maskStride, 0, std::size_t{rows} * g.maskStride);
    return row + rows;
}

// The rows are decoded from raw pointers into the input, checked against its
// end, rather than through the cursor, so that the loop state stays in
// registers; the cursor is moved past the rows at the end.
template <typename Pixel>
void decodeRows(DecodePalette palette, ByteCursor& in, const Geometry& g,
                const std::vector<std::uint32_t>& rowStarts, Output buffers) {
    constexpr bool alphaFlag = storeTypeOf<Pixel>().alphaFlag;
    constexpr bool paletted = storeTypeOf<Pixel>().paletted;
    const std::uint8_t* const begin = in.current();
    const std::uint8_t* const file = begin - in.position();
    const std::uint8_t* const end = begin + in.remaining();
    const std::uint32_t width = g.width;
    Cursor c{begin, buffers.pixels, nullptr};
    std::uint32_t zeroedRows = 0;
    for (std::uint32_t row = 0; row < g.height; ++row) {
        if (static_cast<std::size_t>(c.src - file) != rowStarts[row]) [[unlikely]]
            c.src = skipToRow(c.src, end, file, rowStarts[row]);
        if (row == zeroedRows) zeroedRows = zeroRows(buffers, g, row);
        if (paletted) c.mask = buffers.mask + std::size_t{row} * g.maskStride;
        std::uint32_t x = 0;
        while (x < width) {
            const std::uint32_t t = nextByte(c.src, end);
            if (t > width - x) throw Error(ErrorKind::InvalidFile, "Missing/skipping pixels!");
            // Transparent pixels and their mask bytes are zero already.
            c.pixel += std::size_t{t} * 4;
            if (paletted) c.mask += t;
            x += t;
            if (x == width) break;

            const std::uint32_t k = nextByte(c.src, end);
            const bool flagged = alphaFlag && (k & Format::alphaFlag);
            const std::uint32_t n = alphaFlag ? k & ~Format::alphaFlag : k;
            if (n > width - x) throw Error(ErrorKind::InvalidFile, "Missing/skipping pixels!");
            if (flagged)
                decodeRun<Pixel, true>(c, palette, n, end);
            else
                decodeRun<Pixel, false>(c, palette, n, end);
            x += n;
        }
    }
    in.skip(static_cast<std::size_t>(c.src - begin));
}

using RowDecoder = void (*)(DecodePalette, ByteCursor&, const Geometry&,
                            const std::vector<std::uint32_t>&, Output);

template <typename... Pixels>
constexpr std::array<std::pair<std::uint32_t, RowDecoder>, sizeof...(Pixels)> rowDecoders() {
    return {{{Pixels::storeType, &decodeRows<Pixels>}...}};
}

constexpr auto decoders = rowDecoders<PalettedPixel, Rgb565Pixel, ShadowPixel, ShadowAlphaPixel,
                                      Rgb565AlphaPixel, PalettedAlphaPixel>();

RowDecoder findDecoder(std::uint32_t storeType) {
    for (const auto& [id, rows] : decoders)
        if (id == storeType) return rows;
    throw Error(ErrorKind::Unsupported, "Unknown store type.");
}

// The decoder is the first to touch the pixels of a new buffer. With 4 KiB
// pages the kernel then maps and clears each page on its own, which for a
// large image costs several times the decoding itself; advising transparent
// huge pages for the buffer's whole 2 MiB blocks makes those faults 512 times
// fewer. Only advice: where it is refused or unknown, nothing changes.
unsigned char* newBuffer(std::uint64_t size) {
    unsigned char* buffer = new unsigned char[size];
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t hugePage = std::uintptr_t{2} << 20;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(buffer);
    const std::uintptr_t begin = (start + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t end = (start + size) & ~(hugePage - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
    return buffer;
}

}  // namespace

std::unique_ptr<Bitmap> Reader::decodePixels(ByteCursor& in, std::uint32_t storeType,
                                             const std::vector<std::uint32_t>& rowStarts) {
    const Format::StoreType& type = *Format::findStoreType(storeType);
    const RowDecoder decodeRows = findDecoder(storeType);
    const std::uint32_t maskStride = (width + 3) / 4 * 4;
    const Geometry geometry{width, height, maskStride};

    // Not zeroed here: decodeRows zeroes the rows when it gets there.
    data = auto_array<unsigned char>(newBuffer(std::uint64_t{height} * width * 4));
    if (type.paletted) maskData = auto_array<unsigned char>(newBuffer(std::uint64_t{height} * maskStride));

    decodeRows(DecodePalette{palette.data(), static_cast<std::uint32_t>(palette.size())}, in, geometry,
               rowStarts, Output{data.get(), type.paletted ? maskData.get() : nullptr});

    const std::int32_t stride = static_cast<std::int32_t>(width * 4);
    if (type.paletted)
        return std::make_unique<Bitmap>(width, height, PixelFormat::Argb32Bpp, std::move(data), stride,
                                        std::move(maskData), static_cast<std::int32_t>(maskStride),
                                        description);
    return std::make_unique<Bitmap>(width, height, PixelFormat::Argb32Bpp, std::move(data), stride,
                                    description);
}

}  // namespace RLE
