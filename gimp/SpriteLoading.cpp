#include "SpriteLoading.h"

#include <glib/gstdio.h>
#include <libgimp/gimp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "ExportSettings.h"
#include "Procedures.h"
#include "VantrelFailure.h"

namespace vantrel_gimp {
namespace {

void setError(GError** error, vantrel_kind kind, const char* message) {
    g_set_error_literal(error, failureDomain(), kind, message);
}

// Reads only the header and palette block, to choose the layout to decode in.
bool probe(const char* path, vantrel_info& info, GError** error) {
    std::array<uint8_t, VANTREL_PROBE_BYTES> head{};
    FILE* file = g_fopen(path, "rb");
    if (!file) {
        g_set_error(error, G_FILE_ERROR, g_file_error_from_errno(errno),
                    "Could not open the file: %s", g_strerror(errno));
        return false;
    }
    const size_t size = std::fread(head.data(), 1, head.size(), file);
    std::fclose(file);
    vantrel_error* failure = nullptr;
    if (vantrel_probe(head.data(), size, path, &info, &failure) == VANTREL_OK) return true;
    setFailure(error, Failure(failure).get());
    return false;
}

bool fitsGimp(const vantrel_info& info, GError** error) {
    if (info.width == 0 || info.height == 0) {
        setError(error, VANTREL_UNSUPPORTED,
                 "The sprite has no pixels; GIMP cannot open an empty image.");
        return false;
    }
    if (info.width > GIMP_MAX_IMAGE_SIZE || info.height > GIMP_MAX_IMAGE_SIZE) {
        setError(error, VANTREL_TOO_LARGE, "The sprite is larger than GIMP's largest image.");
        return false;
    }
    return true;
}

DecodedImage decode(const char* path, vantrel_layout layout, GError** error) {
    // The library's default limits, as every door reads with: a file may ask
    // for far more pixels than it holds (a run byte stands for up to 255 of
    // them), and GIMP would need gigabytes for one layer.
    vantrel_image* image = nullptr;
    vantrel_error* failure = nullptr;
    if (vantrel_read_file(path, layout, nullptr, &image, &failure) != VANTREL_OK) {
        setFailure(error, Failure(failure).get());
        return nullptr;
    }
    return DecodedImage(image);
}

GeglRectangle wholeOf(const vantrel_image& sprite) {
    return {0, 0, static_cast<gint>(sprite.info.width), static_cast<gint>(sprite.info.height)};
}

void setColormap(gint32 image, const vantrel_info& info) {
    std::array<guchar, 256 * 3> colormap{};
    for (std::size_t entry = 0; entry < 256; ++entry)
        std::memcpy(&colormap[entry * 3], &info.palette[entry * 4], 3);
    gimp_image_set_colormap(image, colormap.data(), 256);
}

gint32 addLayer(gint32 image, const char* path, const vantrel_image& sprite, bool indexed) {
    // A layer name must be UTF-8, and file names need not be (an old
    // archive's Latin-1 names): GIMP would refuse the layer outright.
    gchar* name = g_filename_display_basename(path);
    const GeglRectangle whole = wholeOf(sprite);
    const gint32 layer = gimp_layer_new(image, name, whole.width, whole.height,
                                        indexed ? GIMP_INDEXEDA_IMAGE : GIMP_RGBA_IMAGE, 100.0,
                                        gimp_image_get_default_new_layer_mode(image));
    g_free(name);
    gimp_image_insert_layer(image, layer, -1, 0);
    GeglBuffer* buffer = gimp_drawable_get_buffer(layer);
    // An indexed layer's own format takes index and opacity bytes as they are.
    const Babl* format = indexed ? gimp_drawable_get_format(layer) : babl_format("R'G'B'A u8");
    gegl_buffer_set(buffer, &whole, 0, format, sprite.pixels, static_cast<gint>(sprite.stride));
    g_object_unref(buffer);
    return layer;
}

void addTeamColourChannel(gint32 image, const vantrel_image& sprite) {
    GimpRGB shown;
    gimp_rgb_set(&shown, 1.0, 0.0, 1.0);
    const GeglRectangle whole = wholeOf(sprite);
    const gint32 channel =
        gimp_channel_new(image, kTeamColourChannel, whole.width, whole.height, 50.0, &shown);
    gimp_image_insert_channel(image, channel, -1, 0);
    // Hidden, so the sprite shows in its own colours until the artist asks.
    gimp_item_set_visible(channel, FALSE);
    GeglBuffer* buffer = gimp_drawable_get_buffer(channel);
    // The channel's own format of an 8-bit image takes the values unconverted.
    gegl_buffer_set(buffer, &whole, 0, gimp_drawable_get_format(channel), sprite.mask,
                    static_cast<gint>(sprite.mask_stride));
    g_object_unref(buffer);
}

void setComment(gint32 image, const char* description) {
    GimpParasite* comment = gimp_parasite_new("gimp-comment", GIMP_PARASITE_PERSISTENT,
                                              std::strlen(description) + 1, description);
    gimp_image_attach_parasite(image, comment);
    gimp_parasite_free(comment);
}

// The source row that row i of n shows, of size rows.
uint32_t nearest(uint32_t i, uint32_t n, uint32_t size) {
    return static_cast<uint32_t>((uint64_t{i} * 2 + 1) * size / (uint64_t{n} * 2));
}

uint32_t scaledSide(uint32_t side, uint32_t longest, uint32_t size) {
    return static_cast<uint32_t>(std::max<uint64_t>(1, (uint64_t{side} * size + longest / 2) / longest));
}

// Pixel x of n is the average of the pixels of row it covers, weighted by
// their opacity (so transparent pixels do not darken edges), and a thin line
// is not lost between two samples.
void averageColumns(const uint8_t* row, uint32_t width, uint32_t n, guint8* out) {
    for (uint32_t x = 0; x < n; ++x) {
        const auto first = static_cast<uint32_t>(uint64_t{x} * width / n);
        const auto last = std::max(first + 1, static_cast<uint32_t>(uint64_t{x + 1} * width / n));
        uint64_t colour[3] = {}, alpha = 0;
        for (const uint8_t* p = row + std::size_t{first} * 4; p < row + std::size_t{last} * 4; p += 4) {
            for (int c = 0; c < 3; ++c) colour[c] += uint64_t{p[c]} * p[3];
            alpha += p[3];
        }
        for (int c = 0; c < 3; ++c) out[x * 4 + c] = alpha == 0 ? 0 : static_cast<guint8>((colour[c] + alpha / 2) / alpha);
        out[x * 4 + 3] = static_cast<guint8>((alpha + (last - first) / 2) / (last - first));
    }
}

// Decodes the rows the w x h picture rgba shows, one at a time.
bool sampleRows(const char* path, const std::vector<guint8>& bytes, const vantrel_info& info, uint32_t w,
                uint32_t h, std::vector<guint8>& rgba, GError** error) {
    // Lifted: what sampling costs follows the rows shown, not the picture's area.
    const vantrel_limits limits{0, 0};
    std::vector<uint8_t> row(std::size_t{info.width} * 4);
    for (uint32_t y = 0; y < h; ++y) {
        const uint32_t source = nearest(y, h, info.height);
        vantrel_error* failure = nullptr;
        if (vantrel_decode_rows(bytes.data(), bytes.size(), path, VANTREL_RGBA8, &limits, &source, 1,
                                row.data(), row.size(), nullptr, 0, &failure) != VANTREL_OK) {
            setFailure(error, Failure(failure).get());
            return false;
        }
        averageColumns(row.data(), info.width, w, &rgba[std::size_t{y} * w * 4]);
    }
    return true;
}

// The file's bytes, no more of them than a file of the picture its header
// announces can use, as the library reads files: a device or an endless FIFO
// costs no more than that picture.
std::vector<guint8> fileContent(const char* path, const vantrel_info& info, GError** error) {
    struct Close {
        void operator()(FILE* file) const { std::fclose(file); }
    };
    const std::unique_ptr<FILE, Close> file(g_fopen(path, "rb"));
    if (!file) {
        g_set_error(error, G_FILE_ERROR, g_file_error_from_errno(errno), "Could not open the file: %s",
                    g_strerror(errno));
        return {};
    }
    const uint64_t most = vantrel_largest_file_size(info.width, info.height);
    constexpr std::size_t chunk = std::size_t{1} << 20;
    std::vector<guint8> bytes;
    while (bytes.size() < most) {
        const auto wanted = static_cast<std::size_t>(std::min<uint64_t>(chunk, most - bytes.size()));
        const std::size_t at = bytes.size();
        bytes.resize(at + wanted);
        const std::size_t got = std::fread(bytes.data() + at, 1, wanted, file.get());
        bytes.resize(at + got);
        if (got < wanted) break;
    }
    if (std::ferror(file.get())) {
        g_set_error(error, G_FILE_ERROR, g_file_error_from_errno(errno), "Could not read the file: %s",
                    g_strerror(errno));
        return {};
    }
    return bytes;
}

}  // namespace

gint32 loadThumbnail(const char* path, gint size, gint* width, gint* height, GError** error) {
    vantrel_info info;
    if (!probe(path, info, error) || !fitsGimp(info, error)) return -1;
    const std::vector<guint8> bytes = fileContent(path, info, error);
    if (bytes.empty() && *error) return -1;
    const uint32_t side = static_cast<uint32_t>(std::max(size, 1));
    const uint32_t longest = std::max(info.width, info.height);
    const uint32_t w = longest <= side ? info.width : scaledSide(info.width, longest, side);
    const uint32_t h = longest <= side ? info.height : scaledSide(info.height, longest, side);
    std::vector<guint8> rgba(std::size_t{w} * h * 4);
    if (!sampleRows(path, bytes, info, w, h, rgba, error)) return -1;

    const gint32 image = gimp_image_new(static_cast<gint>(w), static_cast<gint>(h), GIMP_RGB);
    gimp_image_undo_disable(image);
    const gint32 layer = gimp_layer_new(image, "Thumbnail", static_cast<gint>(w), static_cast<gint>(h),
                                        GIMP_RGBA_IMAGE, 100.0, gimp_image_get_default_new_layer_mode(image));
    gimp_image_insert_layer(image, layer, -1, 0);
    GeglBuffer* buffer = gimp_drawable_get_buffer(layer);
    const GeglRectangle whole{0, 0, static_cast<gint>(w), static_cast<gint>(h)};
    gegl_buffer_set(buffer, &whole, 0, babl_format("R'G'B'A u8"), rgba.data(), static_cast<gint>(w * 4));
    g_object_unref(buffer);
    gimp_image_undo_enable(image);
    *width = static_cast<gint>(info.width);
    *height = static_cast<gint>(info.height);
    return image;
}

gint32 loadSprite(const char* path, GError** error) {
    vantrel_info info;
    if (!probe(path, info, error) || !fitsGimp(info, error)) return -1;
    const bool indexed = info.store_type == 1;
    const DecodedImage sprite =
        decode(path, indexed ? VANTREL_INDEXED_ALPHA8 : VANTREL_RGBA8, error);
    if (!sprite) return -1;

    const gint32 image =
        gimp_image_new(static_cast<gint>(info.width), static_cast<gint>(info.height),
                       indexed ? GIMP_INDEXED : GIMP_RGB);
    gimp_image_undo_disable(image);
    // GIMP refuses a name it cannot show, and names an image it opened
    // from a file itself; a script that calls the loader gets it here.
    if (gchar* shown = g_filename_to_utf8(path, -1, nullptr, nullptr, nullptr)) {
        gimp_image_set_filename(image, path);
        g_free(shown);
    }
    if (indexed) setColormap(image, info);
    const gint32 layer = addLayer(image, path, *sprite, indexed);
    if (sprite->mask) addTeamColourChannel(image, *sprite);
    // Inserting the channel made it the active drawable: a painter would
    // paint the hidden mask, and scripts that export the active drawable
    // (GIMP's own exporters among them) would save the mask as the picture.
    gimp_image_set_active_layer(image, layer);
    setComment(image, sprite->info.description);
    rememberOrigin(image, static_cast<gint32>(info.store_type),
                   info.palette_depth != 0 ? static_cast<gint32>(info.palette_depth) : 32);
    gimp_image_undo_enable(image);
    return image;
}

}  // namespace vantrel_gimp
