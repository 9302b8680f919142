// Decoding of the rows of an RLE file into pixels of a chosen layout and a
// mask plane.
//
// Each store type is one struct of data (what a stored pixel holds, what its
// flagged pixels add); the row loop is instantiated for each store type,
// layout and mask choice, so decoding a pixel run is one tight loop with no
// branch on any of them. A run whose bytes are all present is decoded without
// per-byte bounds checks; only a run cut off by the end of the file, or one of
// a paletted file without its full palette, takes the checked path.
//
// The palette is turned once per file into a table of finished pixels in the
// wanted layout, opacity 255 included, so an unflagged paletted pixel is one
// load and one store. When no entry carries a team colour the mask plane is
// all zeros and only cleared, not stored pixel by pixel.
//
// The rows are zeroed in blocks just before they are decoded (so they are
// still in the cache), which is what transparent pixels and their mask bytes
// decode to, so a transparent run only moves the output on. A large image is
// decoded block by block into a cache-resident staging block instead, which
// is streamed out past the caches and left zeroed for the next block.

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "rle/ByteCursor.h"
#include "image/Error.h"
#include "rle/Format.h"
#include "rle/Reader.h"
#include "platform/Hints.h"

namespace RLE {

namespace {

template <std::uint32_t size, std::uint32_t (*convert)(std::uint32_t)>
constexpr std::array<std::uint8_t, size> tableOf() {
    std::array<std::uint8_t, size> t{};
    for (std::uint32_t i = 0; i < size; ++i) t[i] = static_cast<std::uint8_t>(convert(i));
    return t;
}

// Opacity and shadow bytes to opacities, for every byte value, so that a run
// can be decoded before its bytes are validated (invalid ones give 0 here).
constexpr std::uint32_t opacityOf(std::uint32_t a) { return a < Format::opacityByteLimit ? Format::expand5(a) : 0; }
constexpr std::uint32_t shadowOpacityOf(std::uint32_t s) {
    return s >= Format::minShadowByte && s <= Format::maxShadowByte ? Format::shadowToOpacity(s) : 0;
}
constexpr auto opacityTable = tableOf<256, opacityOf>();
constexpr auto shadowTable = tableOf<256, shadowOpacityOf>();

// A colour in BGRA order (blue, green, red from the low byte up) in RGBA order.
std::uint32_t rgbOfBgr(std::uint32_t bgr) { return platform::byteSwap32(bgr) >> 8; }

// RGB565 values to colours in BGRA order (expanded to 8 bits) or in RGBA order.
#if defined(__wasm__)
// In WebAssembly, from two tables per order, one by red and green (the top 11
// bits) and one by blue, 8 KiB in all: the module is downloaded, and a table
// of every value would double its size; there is also no byte-swap
// instruction to turn one order into the other cheaply. Decoding type 3 to
// RGBA this way took 5.8 instead of 7.2 microseconds a corpus sprite.
struct Rgb565Colors {
    std::uint32_t redGreen[2048];
    std::uint32_t blue[32];
    constexpr std::uint32_t operator()(std::uint32_t v) const { return redGreen[v >> 5] | blue[v & 31]; }
};

template <unsigned redShift, unsigned blueShift>
constexpr Rgb565Colors rgb565ColorsFor() {
    Rgb565Colors t{};
    for (std::uint32_t v = 0; v < 2048; ++v)
        t.redGreen[v] = Format::expand5(v >> 6) << redShift | Format::expand6(v & 63) << 8;
    for (std::uint32_t v = 0; v < 32; ++v) t.blue[v] = Format::expand5(v) << blueShift;
    return t;
}

constexpr Rgb565Colors bgrOf565 = rgb565ColorsFor<16, 0>();
constexpr Rgb565Colors rgbOf565 = rgb565ColorsFor<0, 16>();
#else
// Natively, from one table of every value in BGRA order (256 KiB, one load a
// pixel), which measured faster than the small tables; RGBA reorders the
// entry, as a second such table and the first together would not fit the
// second-level cache. A plain array keeps its compile-time construction
// within every compiler's limits.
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

std::uint32_t bgrOf565(std::uint32_t v) { return rgb565Table.bgr[v]; }
std::uint32_t rgbOf565(std::uint32_t v) { return rgbOfBgr(rgb565Table.bgr[v]); }
#endif

// What a stored pixel holds, and what a flagged pixel holds before it.
enum class Sample { Index, Rgb565, Shadow };
enum class FlaggedOpacity { None, OpacityByte, ShadowByte };

constexpr std::size_t sampleBytes(Sample s) {
    return s == Sample::Index ? 1 : s == Sample::Rgb565 ? 2 : 0;
}

// The store types as the decoder sees them. Whether counts carry the alpha
// flag and whether pixels index a palette are those of the store type table.
template <std::uint32_t storeId, Sample storeSample, FlaggedOpacity opacity>
struct StorePixel {
    static constexpr std::uint32_t id = storeId;
    static constexpr Sample sample = storeSample;
    static constexpr FlaggedOpacity flaggedOpacity = opacity;
    static constexpr bool alphaFlag = Format::findStoreType(storeId)->alphaFlag;
    static constexpr bool paletted = Format::findStoreType(storeId)->paletted;
    static constexpr std::size_t plainBytes = sampleBytes(storeSample);
    static constexpr std::size_t flaggedBytes = plainBytes + (opacity != FlaggedOpacity::None);
    static constexpr std::uint32_t plainAlpha = storeSample == Sample::Shadow ? Format::shadowOpacity : 255;
};

struct Type1Pixel : StorePixel<1, Sample::Index, FlaggedOpacity::None> {};
struct Type3Pixel : StorePixel<3, Sample::Rgb565, FlaggedOpacity::None> {};
struct Type6Pixel : StorePixel<6, Sample::Shadow, FlaggedOpacity::None> {};
struct Type7Pixel : StorePixel<7, Sample::Shadow, FlaggedOpacity::ShadowByte> {};
struct Type8Pixel : StorePixel<8, Sample::Rgb565, FlaggedOpacity::OpacityByte> {};
struct Type9Pixel : StorePixel<9, Sample::Index, FlaggedOpacity::OpacityByte> {};

// A flag only means something where a flagged pixel has an opacity; indices
// are what the paletted store types are.
template <typename Pixel>
constexpr bool consistent() {
    for (const Format::StoreType& type : Format::storeTypes)
        if (type.id == Pixel::id)
            return type.alphaFlag == (Pixel::flaggedOpacity != FlaggedOpacity::None) &&
                   type.paletted == (Pixel::sample == Sample::Index);
    return false;
}
static_assert(consistent<Type1Pixel>() && consistent<Type3Pixel>() && consistent<Type6Pixel>() &&
              consistent<Type7Pixel>() && consistent<Type8Pixel>() && consistent<Type9Pixel>());

// The output layouts: how a colour (blue, green, red in the low three bytes of
// a little-endian number) and an opacity become a stored pixel.
struct Bgra {
    static constexpr std::size_t bytes = 4;
    static std::uint32_t color(std::uint32_t bgr) { return bgr; }
    static std::uint32_t rgb565(std::uint32_t v) { return bgrOf565(v); }
};
struct Rgba {
    static constexpr std::size_t bytes = 4;
    static std::uint32_t color(std::uint32_t bgr) { return rgbOfBgr(bgr); }
    static std::uint32_t rgb565(std::uint32_t v) { return rgbOf565(v); }
};
struct IndexAlpha {
    static constexpr std::size_t bytes = 2;
};

// The palette of one file in the wanted layout.
// Each entry holds the colour where the layout's pixel holds it and the team
// colour in the top byte: the palette itself for BGRA, a reordered copy for
// RGBA. A pixel is the entry with its top byte replaced by the opacity.
struct Tables {
    const std::uint8_t* entries = nullptr;  // 4 bytes each
    std::uint32_t size = 0;

    std::uint32_t entry(std::uint32_t index) const {
        std::uint32_t value;
        std::memcpy(&value, entries + 4 * index, 4);
        return value;
    }
    std::array<std::uint32_t, 256> reordered;  // RGBA only
};

// Whether an entry carries a team colour. Read in 8-byte words, so that the
// palette's cache lines (read here for the first time, for a file just
// loaded) are fetched together rather than a few at a time.
bool anyTeamColor(const Tables& t) {
    std::uint64_t bits = t.size % 2 ? t.entry(t.size - 1) : 0;
    for (std::uint32_t i = 0; i + 1 < t.size; i += 2) {
        std::uint64_t two;
        std::memcpy(&two, t.entries + 4 * i, 8);
        bits |= two;
    }
    return (bits & 0xFF000000FF000000u) != 0;
}

// Where a run reads and writes; the pointers advance pixel by pixel.
struct Cursor {
    const std::uint8_t* src;  // next stored byte
    std::uint8_t* pixel;      // next pixel
    std::uint8_t* mask;       // next mask byte (paletted types with a mask)
};

[[noreturn]] [[gnu::noinline]] void fail(ErrorKind kind, const char* message) {
    throw Error(kind, message);
}
[[noreturn]] void failEndOfFile() { fail(ErrorKind::Truncated, "Unexpected end of file."); }

// The opacity of a flagged pixel from its first byte.
template <FlaggedOpacity opacity>
[[gnu::always_inline]] inline std::uint32_t flaggedAlpha(std::uint8_t byte) {
    if constexpr (opacity == FlaggedOpacity::OpacityByte) {
        if (byte >= Format::opacityByteLimit) fail(ErrorKind::InvalidFile, "Alpha too high.");
        return opacityTable[byte];
    } else {
        if (byte < Format::minShadowByte) fail(ErrorKind::InvalidFile, "Alpha too low.");
        if (byte > Format::maxShadowByte) fail(ErrorKind::InvalidFile, "Alpha too high.");
        return shadowTable[byte];
    }
}

// The unchecked path validates a run's opacity bytes once, after the run:
// each byte is folded into one value that is out of range when any byte is.
template <FlaggedOpacity opacity>
[[gnu::always_inline]] inline std::uint32_t foldedOpacityByte(std::uint8_t byte) {
    if constexpr (opacity == FlaggedOpacity::OpacityByte)
        return byte;  // valid below 32
    else
        return static_cast<std::uint8_t>(byte - Format::minShadowByte);  // valid up to 15
}

template <FlaggedOpacity opacity>
constexpr bool validFold(std::uint32_t folded) {
    if constexpr (opacity == FlaggedOpacity::OpacityByte) return folded < Format::opacityByteLimit;
    return folded <= std::uint32_t{Format::maxShadowByte - Format::minShadowByte};
}

template <typename Layout>
[[gnu::always_inline]] inline void store(std::uint8_t* pixel, std::uint32_t value) {
    if constexpr (Layout::bytes == 4) {
        std::memcpy(pixel, &value, 4);
    } else {
        const auto v = static_cast<std::uint16_t>(value);
        std::memcpy(pixel, &v, 2);
    }
}

// Writes the pixel whose stored bytes start at s, and its mask byte. An
// opacity byte is looked up unchecked (an invalid one gives opacity 0) and an
// index is taken as valid: the callers check both where that is needed.
template <typename Pixel, typename Layout, bool withMask, bool flagged>
[[gnu::always_inline]] inline void putPixel(const std::uint8_t* s, const std::uint8_t* entries,
                                            std::uint8_t* pixel, std::uint8_t* mask) {
    std::uint32_t alpha = Pixel::plainAlpha;
    if constexpr (flagged) {
        static_assert(Pixel::flaggedOpacity != FlaggedOpacity::None);
        alpha = (Pixel::flaggedOpacity == FlaggedOpacity::OpacityByte ? opacityTable : shadowTable)[*s++];
    }
    if constexpr (Pixel::sample == Sample::Index) {
        const std::uint8_t index = *s;
        std::uint32_t entry = 0;
        if constexpr (Layout::bytes == 4 || withMask) std::memcpy(&entry, entries + std::size_t{4} * index, 4);
        if constexpr (withMask) *mask = static_cast<std::uint8_t>(entry >> 24);
        if constexpr (Layout::bytes == 2)
            store<Layout>(pixel, index | alpha << 8);
        else if constexpr (flagged)
            store<Layout>(pixel, (entry & 0xFFFFFF) | alpha << 24);
        else
            store<Layout>(pixel, entry | 0xFF000000u);
    } else if constexpr (Pixel::sample == Sample::Rgb565) {
        store<Layout>(pixel, Layout::rgb565(s[0] | std::uint32_t{s[1]} << 8) | alpha << 24);
    } else {
        store<Layout>(pixel, alpha << 24);
    }
}

template <typename Pixel, bool flagged>
constexpr std::size_t storedBytes = flagged ? Pixel::flaggedBytes : Pixel::plainBytes;

// A run cut off by the end of the file, or one of a paletted file whose
// palette is not full: every pixel is checked, so a bad byte before the cut
// is reported rather than the end of the file, and a flagged pixel's opacity
// byte, which comes first, before the end of the file inside that pixel. The
// cursor comes in as plain pointers so that the caller's stays in registers.
template <typename Pixel, typename Layout, bool withMask, bool flagged>
[[gnu::noinline]] Cursor decodeCheckedRun(const std::uint8_t* src, std::uint8_t* pixel, std::uint8_t* mask,
                                          const Tables& t, std::uint32_t n, const std::uint8_t* end) {
    constexpr std::size_t pixelBytes = storedBytes<Pixel, flagged>;
    for (std::uint32_t i = 0; i < n; ++i) {
        if constexpr (flagged)
            if (src != end) flaggedAlpha<Pixel::flaggedOpacity>(*src);
        if (static_cast<std::size_t>(end - src) < pixelBytes) failEndOfFile();
        if constexpr (Pixel::sample == Sample::Index)
            if (src[flagged] >= t.size) fail(ErrorKind::InvalidFile, "Palette index out of range.");
        putPixel<Pixel, Layout, withMask, flagged>(src, t.entries, pixel, mask);
        src += pixelBytes;
        pixel += Layout::bytes;
        if constexpr (withMask) ++mask;
    }
    return {src, pixel, mask};
}

// A run whose bytes, and those of three pixels more, are all present, from a
// full palette. When the row has room for four pixels after the run, it is
// decoded four pixels at a time and the pixels the last group wrote beyond
// the run are cleared again by one store of four transparent pixels (they
// were transparent, and whatever follows in the row is decoded later); one
// branch per group instead of one per pixel. The opacity bytes are checked
// once at the end; when one is invalid the run is decoded again on the
// checked path, which reports the first bad byte.
template <typename Pixel, typename Layout, bool withMask, bool flagged>
[[gnu::always_inline]] inline void decodeWholeRun(Cursor& c, const Tables& t, std::uint32_t n,
                                                  const std::uint8_t* end, bool grouped) {
    constexpr std::size_t step = storedBytes<Pixel, flagged>;
    const std::uint8_t* const src = c.src;
    std::uint8_t* const pixel = c.pixel;
    std::uint8_t* const mask = c.mask;
    const std::uint8_t* const entries = t.entries;
    std::uint32_t folded = 0;
    const auto decode = [&](std::uint32_t i) {
        // Bytes past the run (in its last group) are masked out rather than
        // branched around: such a branch would follow the run's length.
        if constexpr (flagged)
            folded |= foldedOpacityByte<Pixel::flaggedOpacity>(src[i * step]) & (0u - std::uint32_t{i < n});
        putPixel<Pixel, Layout, withMask, flagged>(src + i * step, entries, pixel + i * Layout::bytes,
                                                   withMask ? mask + i : nullptr);
    };
    if (grouped) {
        for (std::uint32_t i = 0; i < n; i += 4) decode(i), decode(i + 1), decode(i + 2), decode(i + 3);
        std::memset(pixel + std::size_t{n} * Layout::bytes, 0, 4 * Layout::bytes);
        if constexpr (withMask) std::memset(mask + n, 0, 4);
    } else {
        for (std::uint32_t i = 0; i < n; ++i) decode(i);
    }
    c.src = src + std::size_t{n} * step;
    c.pixel = pixel + std::size_t{n} * Layout::bytes;
    if constexpr (withMask) c.mask = mask + n;
    if constexpr (flagged)
        if (!validFold<Pixel::flaggedOpacity>(folded)) [[unlikely]]
            c = decodeCheckedRun<Pixel, Layout, withMask, flagged>(src, pixel, mask, t, n, end);
}

template <typename Pixel, typename Layout, bool withMask, bool flagged>
[[gnu::always_inline]] inline void decodeRun(Cursor& c, const Tables& t, std::uint32_t n,
                                             const std::uint8_t* end) {
    constexpr std::size_t pixelBytes = storedBytes<Pixel, flagged>;
    const bool fullPalette = !Pixel::paletted || t.size >= 256;
    if (fullPalette && std::size_t{n} * pixelBytes <= static_cast<std::size_t>(end - c.src)) [[likely]]
        decodeWholeRun<Pixel, Layout, withMask, flagged>(c, t, n, end, false);
    else
        c = decodeCheckedRun<Pixel, Layout, withMask, flagged>(c.src, c.pixel, c.mask, t, n, end);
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
        fail(ErrorKind::InvalidFile, "Skipping data!");
    return src;
}

// The memory rows are decoded into, and how much of each row is cleared.
struct Plane {
    std::uint8_t* first = nullptr;  // null: not written
    std::size_t stride = 0;
    std::size_t rowBytes = 0;
};

void zero(const Plane& plane, std::size_t rows) {
    if (!plane.first) return;
    if (plane.stride == plane.rowBytes) {
        std::memset(plane.first, 0, rows * plane.rowBytes);
    } else {
        for (std::size_t r = 0; r < rows; ++r) std::memset(plane.first + r * plane.stride, 0, plane.rowBytes);
    }
}

// Moves n bytes to memory that is not read again soon, past the caches (the
// stores need not first fetch the lines they fill, which halves the memory
// traffic of a large image), and leaves zeros behind: the staging block is
// clear again for the next rows while its lines are still in the cache,
// without a pass of its own.
void streamMove(std::uint8_t* to, std::uint8_t* from, std::size_t n) {
#if defined(__SSE2__)
    const std::size_t head = std::min(n, static_cast<std::size_t>(-reinterpret_cast<std::uintptr_t>(to) & 15));
    std::memcpy(to, from, head);
    std::memset(from, 0, head);
    to += head, from += head, n -= head;
    for (; n >= 16; n -= 16, to += 16, from += 16) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(from), _mm_setzero_si128());
    }
#endif
    std::memcpy(to, from, n);
    std::memset(from, 0, n);
}

struct Output {
    std::uint32_t width, height;
    Plane pixels;
    Plane mask;  // first is null when the mask plane is not wanted
    std::uint32_t blockRows;  // rows decoded at a time, at least one
    // For a large image, cache-resident rows (blockRows of each plane) that
    // blocks are decoded into and then streamed out; all zeros before each
    // block. Null otherwise.
    std::uint8_t* stagedPixels = nullptr;
    std::uint8_t* stagedMask = nullptr;
};

// The planes the rows from `first` on are decoded into.
std::pair<Plane, Plane> blockPlanes(const Output& out, std::uint32_t first) {
    if (out.stagedPixels)
        return {Plane{out.stagedPixels, out.pixels.rowBytes, out.pixels.rowBytes},
                Plane{out.mask.first ? out.stagedMask : nullptr, out.mask.rowBytes, out.mask.rowBytes}};
    return {Plane{out.pixels.first + first * out.pixels.stride, out.pixels.stride, out.pixels.rowBytes},
            Plane{out.mask.first ? out.mask.first + first * out.mask.stride : nullptr, out.mask.stride,
                  out.mask.rowBytes}};
}

void streamOut(const Plane& staged, const Plane& target, std::uint32_t first, std::uint32_t rows) {
    if (!staged.first) return;
    for (std::uint32_t r = 0; r < rows; ++r)
        streamMove(target.first + (first + r) * target.stride, staged.first + r * staged.stride, target.rowBytes);
}

// Prefetches one line of every page the rows will be streamed to. With small
// pages each page's address translation is a walk of the page tables, which
// would stall the streaming stores; started a block ahead, the walks overlap
// the decoding instead.
void touchPages(const Plane& target, std::uint32_t first, std::uint32_t rows) {
    constexpr std::size_t smallPage = 4096;
    for (std::uint32_t r = 0; r < rows; ++r) {
        const std::uint8_t* const row = target.first + (first + r) * target.stride;
        for (std::size_t at = 0; at < target.rowBytes; at += smallPage) platform::prefetch(row + at);
        platform::prefetch(row + target.rowBytes - 1);
    }
}

// Orders the streaming stores before whatever the caller does next.
struct StreamFence {
    bool active;
    ~StreamFence() {
#if defined(__SSE2__)
        if (active) _mm_sfence();
#endif
    }
};

// Decodes the runs of one row of `width` pixels from c on. Transparent
// pixels and their mask bytes must be zero already.
template <typename Pixel, typename Layout, bool withMask>
[[gnu::always_inline]] inline void decodeRow(Cursor& c, const Tables& tables, const std::uint8_t* end,
                                             std::uint32_t width) {
    // Past its own bytes a run decoded in groups of four reads at most three
    // pixels more.
    constexpr std::size_t groupSlack = 3 * Pixel::flaggedBytes;
    const bool fullPalette = !Pixel::paletted || tables.size >= 256;
    std::uint32_t left = width;  // pixels of the row still to come
    while (left != 0) {
        // Both count bytes are there, or each is checked.
        const bool counts = static_cast<std::size_t>(end - c.src) >= 2;
        const std::uint32_t skip = counts ? *c.src++ : nextByte(c.src, end);
        if (skip > left) fail(ErrorKind::InvalidFile, "Missing/skipping pixels!");
        // Transparent pixels and their mask bytes are zero already.
        c.pixel += std::size_t{skip} * Layout::bytes;
        if constexpr (withMask) c.mask += skip;
        left -= skip;
        if (left == 0) break;

        const std::uint32_t k = counts ? *c.src++ : nextByte(c.src, end);
        const std::uint32_t n = Pixel::alphaFlag ? k & ~Format::alphaFlag : k;
        if (n > left) fail(ErrorKind::InvalidFile, "Missing/skipping pixels!");
        const bool grouped = n + 4 <= left;
        // The run's bytes (at most flaggedBytes a pixel) and what its
        // groups read beyond them are there.
        const bool unchecked = fullPalette && std::size_t{n} * Pixel::flaggedBytes + groupSlack <=
                                                  static_cast<std::size_t>(end - c.src);
        if constexpr (Pixel::alphaFlag) {
            const bool flagged = k & Format::alphaFlag;
            if (unchecked && flagged)
                decodeWholeRun<Pixel, Layout, withMask, true>(c, tables, n, end, grouped);
            else if (unchecked)
                decodeWholeRun<Pixel, Layout, withMask, false>(c, tables, n, end, grouped);
            else if (flagged)
                decodeRun<Pixel, Layout, withMask, true>(c, tables, n, end);
            else
                decodeRun<Pixel, Layout, withMask, false>(c, tables, n, end);
        } else if (unchecked) {
            decodeWholeRun<Pixel, Layout, withMask, false>(c, tables, n, end, grouped);
        } else {
            decodeRun<Pixel, Layout, withMask, false>(c, tables, n, end);
        }
        left -= n;
    }
}

// The rows are decoded from raw pointers into the input, checked against its
// end, rather than through the cursor, so that the loop state stays in
// registers; the cursor is moved past the rows at the end. A run whose
// bytes are all there is decoded without any further bounds check.
template <typename Pixel, typename Layout, bool withMask>
void decodeRows(const Tables& tables, ByteCursor& in, const RowTable& rowTable,
                const Output& out) {
    const std::uint8_t* const begin = in.current();
    const std::uint8_t* const file = begin - in.position();
    const std::uint8_t* const end = begin + in.remaining();
    const std::uint32_t width = out.width;
    const StreamFence fence{out.stagedPixels != nullptr};
    Cursor c{begin, nullptr, nullptr};
    for (std::uint32_t first = 0; first < out.height; first += out.blockRows) {
        const std::uint32_t rows = std::min(out.blockRows, out.height - first);
        const auto [pixels, mask] = blockPlanes(out, first);
        if (!out.stagedPixels) {
            zero(pixels, rows);
            zero(mask, rows);
        } else if (first + rows < out.height) {
            const std::uint32_t next = std::min(out.blockRows, out.height - first - rows);
            touchPages(out.pixels, first + rows, next);
            if (out.mask.first) touchPages(out.mask, first + rows, next);
        }
        for (std::uint32_t r = 0; r < rows; ++r) {
            const std::uint32_t row = first + r;
            const std::uint32_t rowStart = rowTable.start(row);
            if (static_cast<std::size_t>(c.src - file) != rowStart) [[unlikely]]
                c.src = skipToRow(c.src, end, file, rowStart);
            c.pixel = pixels.first + r * pixels.stride;
            if constexpr (withMask) c.mask = mask.first + r * mask.stride;
            decodeRow<Pixel, Layout, withMask>(c, tables, end, width);
        }
        if (out.stagedPixels) {
            streamOut(pixels, out.pixels, first, rows);
            streamOut(mask, out.mask, first, rows);
        }
    }
    in.skip(static_cast<std::size_t>(c.src - begin));
}

// Decodes the rows named by picks, pick i into row i of out's planes, each
// from where the row table says it starts: rows not named are neither read
// nor checked, so the cost follows the rows named, not the image's height.
template <typename Pixel, typename Layout, bool withMask>
void decodePickedRows(const Tables& tables, ByteCursor& in, const RowTable& rowTable,
                      std::span<const std::uint32_t> picks, const Output& out) {
    const std::uint8_t* const file = in.current() - in.position();
    const std::uint8_t* const end = in.current() + in.remaining();
    zero(out.pixels, picks.size());
    zero(out.mask, picks.size());
    for (std::size_t i = 0; i < picks.size(); ++i) {
        const std::uint32_t rowStart = rowTable.start(picks[i]);
        if (rowStart > static_cast<std::size_t>(end - file)) failEndOfFile();
        Cursor c{file + rowStart, out.pixels.first + i * out.pixels.stride, nullptr};
        if constexpr (withMask) c.mask = out.mask.first + i * out.mask.stride;
        decodeRow<Pixel, Layout, withMask>(c, tables, end, out.width);
    }
}

using RowDecoder = void (*)(const Tables&, ByteCursor&, const RowTable&, const Output&);
using PickedRowDecoder = void (*)(const Tables&, ByteCursor&, const RowTable&, std::span<const std::uint32_t>,
                                  const Output&);

// The loops over every row and over picked rows, for one store type, layout
// and whether mask bytes are stored per pixel.
struct RowLoops {
    RowDecoder all;
    PickedRowDecoder picked;
};

template <typename Pixel, typename Layout, bool withMask>
constexpr RowLoops loops{&decodeRows<Pixel, Layout, withMask>, &decodePickedRows<Pixel, Layout, withMask>};

// The row loops for a layout and whether mask bytes are stored per pixel;
// the indexed layout exists for the paletted store types only (checked before).
template <typename Pixel>
RowLoops rowDecoder(PixelLayout layout, bool withMask) {
    if constexpr (Pixel::paletted) {
        if (layout == PixelLayout::IndexedAlpha8)
            return withMask ? loops<Pixel, IndexAlpha, true> : loops<Pixel, IndexAlpha, false>;
        if (layout == PixelLayout::Rgba8) return withMask ? loops<Pixel, Rgba, true> : loops<Pixel, Rgba, false>;
        return withMask ? loops<Pixel, Bgra, true> : loops<Pixel, Bgra, false>;
    } else {
        return layout == PixelLayout::Rgba8 ? loops<Pixel, Rgba, false> : loops<Pixel, Bgra, false>;
    }
}

using DecoderChoice = RowLoops (*)(PixelLayout, bool);

template <typename... Pixels>
constexpr std::array<std::pair<std::uint32_t, DecoderChoice>, sizeof...(Pixels)> rowDecoders() {
    return {{{Pixels::id, &rowDecoder<Pixels>}...}};
}

constexpr auto decoders =
    rowDecoders<Type1Pixel, Type3Pixel, Type6Pixel, Type7Pixel, Type8Pixel, Type9Pixel>();
static_assert(decoders.size() == Format::storeTypes.size());

DecoderChoice findDecoder(std::uint32_t storeType) {
    for (const auto& [id, choice] : decoders)
        if (id == storeType) return choice;
    fail(ErrorKind::Unsupported, "Unknown store type.");
}

// The palette's entries as the layout wants them (see Tables). An RLE::Color
// read as one little-endian number is already blue, green, red, team colour.
void prepareTables(Tables& t, const std::uint8_t* entries, std::uint32_t size, PixelLayout layout) {
    t.size = std::min<std::uint32_t>(size, 256);
    if (t.size == 0) return;
    t.entries = entries;
    if (layout != PixelLayout::Rgba8) return;
    for (std::uint32_t i = 0; i < t.size; ++i)
        t.reordered[i] = Rgba::color(t.entry(i) & 0xFFFFFF) | (t.entry(i) & 0xFF000000u);
    t.entries = reinterpret_cast<const std::uint8_t*>(t.reordered.data());
}

// The decoder is the first to touch the pixels of a new buffer. With 4 KiB
// pages the kernel then maps and clears each page on its own, which for a
// large image costs several times the decoding itself; advising transparent
// huge pages for the buffer's whole 2 MiB blocks makes those faults 512 times
// fewer. Only advice: where it is refused or unknown, nothing changes.
unsigned char* newBuffer(std::uint64_t size) {
    unsigned char* buffer = new unsigned char[size];
    platform::adviseHugePages(buffer, static_cast<std::size_t>(size));
    return buffer;
}

}  // namespace

void Reader::decodeRowsInto(ByteCursor& in, std::uint32_t storeType, const RowTable& rows,
                            const DecodeTarget& target, std::size_t maskRowBytes) {
    const Format::StoreType& type = *Format::findStoreType(storeType);
    Tables tables;
    if (type.paletted) prepareTables(tables, paletteEntries, paletteSize, target.layout);
    const bool maskWanted = type.paletted && target.mask;
    // Without a team colour in the palette every mask byte is 0: the plane is
    // only cleared.
    const bool teamColors = anyTeamColor(tables);
    const std::size_t rowBytes = std::size_t{width} * bytesPerPixel(target.layout);
    // Blocks of about 32 KiB of pixels are decoded in place: few enough
    // zeroing calls for small images, and still in the cache when decoded.
    constexpr std::size_t blockBytes = 32 * 1024;
    // An image well beyond the caches is decoded through a staging block,
    // unless its rows are so long that the block would be a second image.
    // That block is smaller: with its mask rows and the input it stays in
    // the L1 cache, and streaming out alternates with decoding more often.
    constexpr std::uint64_t stagingFrom = std::uint64_t{4} << 20;
    constexpr std::size_t stagingBytes = 8 * 1024;
    const bool staged = std::uint64_t{rowBytes} * height >= stagingFrom && rowBytes <= 2 * blockBytes;
    const std::size_t rowsFit = (staged ? stagingBytes : blockBytes) / std::max<std::size_t>(rowBytes, 1);
    const auto blockRows =
        static_cast<std::uint32_t>(std::clamp<std::size_t>(rowsFit, 1, std::max<std::uint32_t>(height, 1)));
    // Rows without pixels are only checked for where they start; their
    // memory (which may be none) is never reached.
    const bool columns = width != 0;
    Output out{width, height, Plane{target.pixels, columns ? target.stride : 0, rowBytes},
               maskWanted && columns ? Plane{target.mask, target.maskStride, maskRowBytes} : Plane{}, blockRows};
    std::vector<std::uint8_t> staging;  // zeroed by resize
    if (staged) {
        staging.resize(blockRows * (rowBytes + (maskWanted ? maskRowBytes : 0)));
        out.stagedPixels = staging.data();
        out.stagedMask = staging.data() + blockRows * rowBytes;
    }
    findDecoder(storeType)(target.layout, maskWanted && teamColors).all(tables, in, rows, out);
}

void Reader::decodePickedRowsInto(ByteCursor& in, std::uint32_t storeType, const RowTable& rows,
                                  std::span<const std::uint32_t> picks, const DecodeTarget& target) {
    const Format::StoreType& type = *Format::findStoreType(storeType);
    Tables tables;
    if (type.paletted) prepareTables(tables, paletteEntries, paletteSize, target.layout);
    const bool maskWanted = type.paletted && target.mask && width != 0;
    const std::size_t rowBytes = std::size_t{width} * bytesPerPixel(target.layout);
    // As for every row: rows without pixels never reach memory (which may be
    // none, its stride anything).
    const bool columns = width != 0;
    Output out{width, height, Plane{columns ? target.pixels : nullptr, columns ? target.stride : 0, rowBytes},
               maskWanted ? Plane{target.mask, target.maskStride, width} : Plane{}, 1};
    findDecoder(storeType)(target.layout, maskWanted && anyTeamColor(tables)).picked(tables, in, rows, picks, out);
}

std::unique_ptr<Bitmap> Reader::decodePixels(ByteCursor& in, std::uint32_t storeType, const RowTable& rows) {
    const Format::StoreType& type = *Format::findStoreType(storeType);
    const std::uint32_t maskStride = (width + 3) / 4 * 4;

    // Not zeroed here: the row loop zeroes the rows when it gets there.
    data = auto_array<unsigned char>(newBuffer(std::uint64_t{height} * width * 4));
    if (type.paletted) maskData = auto_array<unsigned char>(newBuffer(std::uint64_t{height} * maskStride));

    const DecodeTarget target{PixelLayout::Bgra8, data.get(), std::size_t{width} * 4,
                              type.paletted ? maskData.get() : nullptr, maskStride};
    decodeRowsInto(in, storeType, rows, target, maskStride);

    const std::int32_t stride = static_cast<std::int32_t>(width * 4);
    if (type.paletted)
        return std::make_unique<Bitmap>(width, height, PixelFormat::Argb32Bpp, std::move(data), stride,
                                        std::move(maskData), static_cast<std::int32_t>(maskStride),
                                        description);
    return std::make_unique<Bitmap>(width, height, PixelFormat::Argb32Bpp, std::move(data), stride,
                                    description);
}

}  // namespace RLE
