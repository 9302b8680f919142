#include "SpriteExport.h"

#include <libgimp/gimp.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Procedures.h"
#include "VantrelFailure.h"

namespace vantrel_gimp {
namespace {

constexpr const char* kExactPaletteHint =
    "An exact palette holds at most 256 colours: choose Automatic, Quantize or Octree as the "
    "palette.";

// The pixels of a drawable as the C interface takes them.
struct Pixels {
    vantrel_layout layout = VANTREL_RGBA8;
    std::size_t stride = 0;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> palette;  // indexed layouts: red, green, blue, opacity
};

GeglRectangle localExtent(gint32 drawable) {
    return {0, 0, gimp_drawable_width(drawable), gimp_drawable_height(drawable)};
}

void read(gint32 drawable, const Babl* format, std::vector<uint8_t>& bytes, std::size_t stride) {
    const GeglRectangle extent = localExtent(drawable);
    bytes.resize(stride * static_cast<std::size_t>(extent.height));
    GeglBuffer* buffer = gimp_drawable_get_buffer(drawable);
    gegl_buffer_get(buffer, &extent, 1.0, format, bytes.data(), static_cast<gint>(stride),
                    GEGL_ABYSS_NONE);
    g_object_unref(buffer);
}

// Indices as they are, with the image's colour map in its order.
Pixels indexedPixels(gint32 image, gint32 drawable) {
    const Babl* format = gimp_drawable_get_format(drawable);
    const auto bytesPerPixel = static_cast<std::size_t>(babl_format_get_bytes_per_pixel(format));
    Pixels pixels;
    pixels.layout = bytesPerPixel == 2 ? VANTREL_INDEXED_ALPHA8 : VANTREL_INDEXED8;
    pixels.stride = bytesPerPixel * static_cast<std::size_t>(gimp_drawable_width(drawable));
    read(drawable, format, pixels.bytes, pixels.stride);

    gint colours = 0;
    guchar* colormap = gimp_image_get_colormap(image, &colours);
    for (gint entry = 0; entry < colours; ++entry) {
        const guchar* rgb = colormap + entry * 3;
        pixels.palette.insert(pixels.palette.end(), {rgb[0], rgb[1], rgb[2], 255});
    }
    g_free(colormap);
    return pixels;
}

// Any other drawable, and an indexed one in a store type without palette,
// as 8-bit RGBA: GEGL converts from whatever the image holds.
Pixels rgbaPixels(gint32 drawable) {
    Pixels pixels;
    pixels.stride = 4 * static_cast<std::size_t>(gimp_drawable_width(drawable));
    read(drawable, babl_format("R'G'B'A u8"), pixels.bytes, pixels.stride);
    return pixels;
}

// A channel's values as bytes on the channel's own tone curve: any other
// curve would change the team-colour values in the conversion.
const Babl* channelBytes(gint32 channel) {
    const std::string encoding = babl_format_get_encoding(gimp_drawable_get_format(channel));
    return babl_format((encoding.substr(0, encoding.find(' ')) + " u8").c_str());
}

// The team-colour values under the drawable, from the image's channel of
// that name; empty without one. Outside the image the values are 0.
std::vector<uint8_t> teamColour(gint32 image, gint32 drawable) {
    const gint32 channel = gimp_image_get_channel_by_name(image, kTeamColourChannel);
    if (channel == -1) return {};
    GeglRectangle under = localExtent(drawable);
    gimp_drawable_offsets(drawable, &under.x, &under.y);
    std::vector<uint8_t> mask(static_cast<std::size_t>(under.width) *
                              static_cast<std::size_t>(under.height));
    GeglBuffer* buffer = gimp_drawable_get_buffer(channel);
    gegl_buffer_get(buffer, &under, 1.0, channelBytes(channel), mask.data(), under.width,
                    GEGL_ABYSS_NONE);
    g_object_unref(buffer);
    return mask;
}

}  // namespace

bool exportSprite(const char* path, gint32 image, gint32 drawable, const ExportSettings& settings,
                  GError** error) {
    gimp_progress_init_printf("Exporting '%s'", gimp_filename_to_utf8(path));
    const bool paletted = isPaletted(settings.storeType);
    const Pixels pixels = paletted && gimp_drawable_is_indexed(drawable)
                              ? indexedPixels(image, drawable)
                              : rgbaPixels(drawable);
    // Given to every store type: one without team colour then says what it
    // drops, as the tool does for a mask beside a PNG.
    const std::vector<uint8_t> mask = teamColour(image, drawable);

    const vantrel_view view{static_cast<uint32_t>(gimp_drawable_width(drawable)),
                            static_cast<uint32_t>(gimp_drawable_height(drawable)),
                            pixels.layout,
                            pixels.bytes.data(),
                            pixels.stride,
                            mask.empty() ? nullptr : mask.data(),
                            static_cast<size_t>(gimp_drawable_width(drawable)),
                            pixels.palette.empty() ? nullptr : pixels.palette.data(),
                            static_cast<uint32_t>(pixels.palette.size() / 4)};
    const Options options = encodeOptions(settings);
    vantrel_error* failure = nullptr;
    if (!options) {
        g_set_error(error, failureDomain(), VANTREL_OUT_OF_MEMORY, "Out of memory.");
        return false;
    }
    vantrel_encoding* written = nullptr;
    if (vantrel_write_file(path, &view, options.get(), &written, &failure) != VANTREL_OK) {
        const Failure owned(failure);
        // The one failure the user can fix in the dialog: say how.
        if (vantrel_error_kind(owned.get()) == VANTREL_TOO_MANY_COLORS) {
            g_set_error(error, failureDomain(), VANTREL_TOO_MANY_COLORS, "%s %s",
                        vantrel_error_message(owned.get()), kExactPaletteHint);
        } else {
            setFailure(error, owned.get());
        }
        return false;
    }
    // What the store type dropped, as the tool warns of it, a line each in
    // one message: a box in GIMP, the terminal in a batch run.
    const Encoding encoding(written);
    std::string said;
    for (std::size_t i = 0; i < vantrel_encoding_warning_count(encoding.get()); ++i)
        said.append(said.empty() ? "" : "\n")
            .append(gimp_filename_to_utf8(path))
            .append(": ")
            .append(vantrel_encoding_warning(encoding.get(), i));
    if (!said.empty()) g_message("%s", said.c_str());
    gimp_progress_update(1.0);
    return true;
}

}  // namespace vantrel_gimp
