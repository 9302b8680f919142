// The C interface on arbitrary bytes, with layouts, strides, limits and rows
// picked from the input as a careless caller would pass them: probe, decode,
// decode_into and decode_rows return a kind, never crash, write only inside
// the memory they were given, and leave nothing allocated on failure.
// Anything else (a crash, a sanitizer report, a write beyond the rows) is a
// finding.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "capi/vantrel.h"

namespace {

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "C interface finding: %s\n", what);
    std::abort();
}

// Takes the caller's choices from the front of the input; what is left is the file.
class Choices {
public:
    Choices(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
    std::uint32_t take32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4 && size > 0; ++i, ++data, --size) v |= std::uint32_t{*data} << (8 * i);
        return v;
    }
    const std::uint8_t* rest() const { return data; }
    std::size_t restSize() const { return size; }

private:
    const std::uint8_t* data;
    std::size_t size;
};

// Caller memory with a guard band either side, to see that nothing is
// written beyond the rows given.
constexpr std::uint8_t guard = 0xA5;
constexpr std::size_t band = 64;

bool guardsHold(const std::vector<std::uint8_t>& memory) {
    for (std::size_t i = 0; i < band; ++i)
        if (memory[i] != guard || memory[memory.size() - 1 - i] != guard) return false;
    return true;
}

// A layout as any int: mostly the real ones, sometimes none.
vantrel_layout layoutOf(std::uint32_t bits) {
    const std::int32_t number = (bits & 0x30) == 0x30 ? static_cast<std::int32_t>(bits) : static_cast<std::int32_t>(bits & 3);
    vantrel_layout layout;
    std::memcpy(&layout, &number, sizeof layout);
    return layout;
}

// A stride beyond PTRDIFF_MAX (near SIZE_MAX, which wraps around to memory
// before the first row, or just beyond), any number, or one near the row's
// length.
std::size_t strideOf(std::uint32_t bits, std::size_t row) {
    switch (bits & 7) {
    case 0: return SIZE_MAX - (bits >> 3 & 255);
    case 1: return std::size_t{PTRDIFF_MAX} + 1 + (bits >> 3);
    case 2: return bits;
    default: return row + (bits >> 3 & 15) - 2;
    }
}

// The bytes of caller memory for rows of stride bytes: what they claim, or
// none for a stride the library must refuse before writing anything;
// nullopt when they would claim more than a run should allocate.
std::optional<std::size_t> memoryFor(std::size_t stride, std::uint32_t rows) {
    if (stride > std::size_t{PTRDIFF_MAX}) return 0;
    if (stride > (std::size_t{8} << 20) / (rows ? rows : 1)) return std::nullopt;
    return stride * rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Choices choices(data, size);
    const std::uint32_t how = choices.take32(), strideBits = choices.take32(), maskBits = choices.take32();
    const std::uint32_t pixelLimit = choices.take32(), rowBits = choices.take32();
    const std::uint8_t* file = choices.rest();
    const std::size_t fileSize = choices.restSize();
    const vantrel_layout layout = layoutOf(how);
    // Small limits keep a run's memory small; 0 lifts them (files are short).
    const vantrel_limits limits{pixelLimit & 0xFFFF, how & 0x40 ? fileSize : 0};

    vantrel_info info;
    vantrel_error* error = nullptr;
    const vantrel_kind probed = vantrel_probe(file, fileSize, "f", &info, &error);
    if ((probed == VANTREL_OK) != (error == nullptr)) finding("probe: kind and error disagree");
    vantrel_error_free(error);

    vantrel_image* image = nullptr;
    const vantrel_kind decoded = vantrel_decode(file, fileSize, "f", layout, &limits, &image, nullptr);
    if ((decoded == VANTREL_OK) != (image != nullptr)) finding("decode: kind and image disagree");
    if (image && (image->info.width != info.width || image->info.height != info.height))
        finding("decode: size other than the probe's");
    vantrel_image_free(image);
    if (probed != VANTREL_OK) return 0;

    // Into caller memory, of a size the picked stride claims, within reason.
    const std::size_t row = std::size_t{info.width} * 4;
    const std::size_t stride = strideOf(strideBits, row), maskStride = strideOf(maskBits, info.width);
    const std::uint32_t rows = info.height < 64 ? info.height : 64;
    const std::optional<std::size_t> plane = memoryFor(stride, rows), maskPlane = memoryFor(maskStride, rows);
    if (!plane || !maskPlane) return 0;
    std::vector<std::uint8_t> pixels(*plane + 2 * band, guard), mask(*maskPlane + 2 * band, guard);
    std::uint8_t* maskStart = maskBits & 0x8000 ? mask.data() + band : nullptr;
    // Only the rows that fit are picked; the whole image only when all fit.
    std::vector<std::uint32_t> picks;
    for (std::uint32_t i = 0; i < rows; ++i) picks.push_back((rowBits + i * (rowBits >> 8 | 1)) % info.height);
    if (info.height <= rows)
        vantrel_decode_into(file, fileSize, "f", layout, &limits, pixels.data() + band, stride, maskStart, maskStride,
                            nullptr);
    vantrel_decode_rows(file, fileSize, "f", layout, &limits, picks.data(), picks.size(), pixels.data() + band, stride,
                        maskStart, maskStride, nullptr);
    if (!guardsHold(pixels) || !guardsHold(mask)) finding("a write beyond the memory given");
    return 0;
}
