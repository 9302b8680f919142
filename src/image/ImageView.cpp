/*
 * Checks a view's description without touching its pixels, by turning strides into unsigned
 * magnitudes and throwing at the first rule that fails.
 */
#include "image/ImageView.h"

#include "image/Error.h"
#include "image/RowReach.h"

namespace RLE {

namespace {

// Negates in unsigned arithmetic, since negating the lowest ptrdiff_t as a signed value would
// overflow; -40 gives 40.
std::uint64_t magnitude(std::ptrdiff_t stride) {
    return stride < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(stride) : static_cast<std::uint64_t>(stride);
}

// |stride| can hold count bytes.
bool holds(std::ptrdiff_t stride, std::uint64_t count) { return magnitude(stride) >= count; }

// The height rows of a plane, count bytes each, lie within reach of its first.
void checkReach(std::ptrdiff_t stride, std::uint64_t count, std::uint32_t height, const char* message) {
    if (!rowsWithinReach(magnitude(stride), count, height)) throw Error(ErrorKind::InvalidArgument, message);
}

}  // namespace

void checkView(const ImageView& view) {
    const auto refuse = [](const char* message) { throw Error(ErrorKind::InvalidArgument, message); };
    if (view.opacity && view.format != ViewFormat::Indexed8) refuse("An opacity plane needs indexed pixels.");
    if (view.indexed() && view.paletteSize > 0 && !view.palette) refuse("Missing palette.");
    // An empty view passes here with null pixels or any stride, but the opacity and palette rules
    // above still apply to it.
    if (view.width == 0 || view.height == 0) return;
    if (!view.pixels) refuse("Missing pixel data.");
    // Widened to 64 bits before multiplying: a width of 0x40000000 at 4 bytes a pixel would wrap
    // to 0 in 32 bits and let any stride pass.
    if (!holds(view.stride, std::uint64_t{view.width} * view.pixelSize())) refuse("Row stride shorter than a row.");
    if (view.mask && !holds(view.maskStride, view.width)) refuse("Mask stride shorter than a row.");
    if (view.opacity && !holds(view.opacityStride, view.width)) refuse("Opacity stride shorter than a row.");
    checkReach(view.stride, std::uint64_t{view.width} * view.pixelSize(), view.height, "Row stride too large for the rows.");
    if (view.mask) checkReach(view.maskStride, view.width, view.height, "Mask stride too large for the rows.");
    if (view.opacity) checkReach(view.opacityStride, view.width, view.height, "Opacity stride too large for the rows.");
}

}  // namespace RLE
