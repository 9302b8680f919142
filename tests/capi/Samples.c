/*
 * Builds repeatable test pictures, computing each pixel from its position, the store type and the
 * palette depth, and turns them into inputs and encoded files. sample_make fills the colour and
 * mask planes; sample_pixels and sample_mask copy them out with a chosen layout and row stride,
 * while sample_encode passes them directly to the encoder by way of options_make and
 * encode_to_buffer. blank_file needs no sample and lays out its file byte by byte. Returned
 * buffers belong to the caller, who releases them with free(), a sample with sample_free and
 * options with vantrel_options_free.
 */
#include "Samples.h"

#include <stdlib.h>
#include <string.h>

/* Adding half the divisor rounds to the nearest byte and keeps both ends exact: 1 gives 270 / 31 =
   8, and 31 gives 7920 / 31 = 255. */
static uint8_t expand5(uint32_t x) { return (uint8_t)((x * 255 + 15) / 31); }
static uint8_t expand6(uint32_t x) { return (uint8_t)((x * 255 + 31) / 63); }
/* The opacity a shadow byte (17..32) stands for. */
static uint8_t shadow_opacity(uint32_t s) { return (uint8_t)(255 - (255 * s - 240) / 31); }

static int paletted(uint32_t store_type) { return store_type == 1 || store_type == 9; }

/* Within a row the opacities are either all full or all partial: a run that
 * starts opaque is written without opacities. */
static uint8_t opacity_at(uint32_t store_type, uint32_t x, uint32_t y) {
    const int partial_row = y % 2 == 1;
    switch (store_type) {
    case 6: return 132;
    /* The shadow byte runs from 17 to 31 here, so the opacity goes from 255 - 4095 / 31 = 123 down
       to 8 and never reaches 0. The even rows' 132 is what the same formula gives for 16. */
    case 7: return partial_row ? shadow_opacity(17 + (x + y) % 15) : 132;
    case 8:
    /* Five-bit values 1 to 30 become 8 to 247, so an odd row never holds a fully opaque or fully
       transparent value by accident. */
    case 9: return partial_row ? expand5(1 + (x * 5 + y) % 30) : 255;
    default: return 255;
    }
}

sample sample_make(uint32_t width, uint32_t height, uint32_t store_type, uint32_t palette_depth) {
    sample s;
    uint32_t x, y;
    /* Colours must start out as expanded 5-6-5 values when the pixels or the palette have 16 bits,
       otherwise the round trip would change them. */
    const int rgb565 = store_type == 3 || store_type == 8 || palette_depth == 16;
    const int shadow = store_type == 6 || store_type == 7;
    const int team = paletted(store_type) && palette_depth != 16;
    s.width = width;
    s.height = height;
    /* Zeroed memory matters: skipped pixels stay 0 in all four bytes and in the mask, and shadow
       pixels keep black as their colour. */
    s.rgba = calloc((size_t)width * height, 4);
    s.mask = calloc((size_t)width * height, 1);
    for (y = 0; y < height; ++y) {
        for (x = 0; x < width; ++x) {
            uint8_t* p = s.rgba + ((size_t)y * width + x) * 4;
            if ((x * 3 + y) % 7 == 0) continue; /* transparent */
            if (!shadow) {
                /* Few enough distinct colours for an exact palette. */
                const uint32_t c = (x * 7 + y * 3) % 40;
                p[0] = rgb565 ? expand5(c % 32) : (uint8_t)(c * 6 + 1);
                p[1] = rgb565 ? expand6((c * 5) % 64) : (uint8_t)(255 - c * 3);
                p[2] = rgb565 ? expand5((c * 3 + 7) % 32) : (uint8_t)(c * 11 % 256);
            }
            p[3] = opacity_at(store_type, x, y);
            /* Team values cycle through 0, 100 and 200 along a row, so one colour can occur with
               several of them. */
            if (team) s.mask[(size_t)y * width + x] = (uint8_t)((x + y) % 3 * 100);
        }
    }
    return s;
}

void sample_free(sample* s) {
    free(s->rgba);
    free(s->mask);
}

/* The palette index of a colour with a team value, adding it when new: a
 * kept palette gives an entry one team value, so entries differ by it too. */
static uint8_t index_of(const uint8_t* rgba, uint8_t team, uint8_t* palette, uint8_t* teams, uint32_t* size) {
    uint32_t i;
    /* When nothing matches, the loop leaves i equal to *size, which is the slot the new entry
       takes. Index and teams allow for 256 entries, so a picture may have no more distinct pairs
       than that. */
    for (i = 0; i < *size; ++i)
        if (memcmp(palette + 4 * i, rgba, 4) == 0 && teams[i] == team) return (uint8_t)i;
    memcpy(palette + 4 * i, rgba, 4);
    teams[i] = team;
    ++*size;
    return (uint8_t)i;
}

uint8_t* sample_pixels(const sample* s, vantrel_layout layout, size_t stride, uint8_t* palette,
                       uint32_t* palette_size) {
    uint32_t x, y;
    uint8_t teams[256];
    /* The extra byte keeps the request above zero for an empty picture, where malloc(0) might
       return NULL. The stride must cover at least a full row of pixels. */
    uint8_t* pixels = malloc(stride * s->height + 1);
    memset(pixels, 0xEE, stride * s->height + 1);
    /* Only the indexed layouts use the palette arguments, so both may be NULL for the others. */
    if (palette_size) *palette_size = 0;
    for (y = 0; y < s->height; ++y) {
        for (x = 0; x < s->width; ++x) {
            const uint8_t* from = s->rgba + ((size_t)y * s->width + x) * 4;
            const uint8_t team = s->mask[(size_t)y * s->width + x];
            uint8_t* to = pixels + y * stride;
            switch (layout) {
            case VANTREL_BGRA8:
                to[4 * x] = from[2], to[4 * x + 1] = from[1], to[4 * x + 2] = from[0], to[4 * x + 3] = from[3];
                break;
            case VANTREL_RGBA8: memcpy(to + 4 * x, from, 4); break;
            case VANTREL_INDEXED8: to[x] = index_of(from, team, palette, teams, palette_size); break;
            case VANTREL_INDEXED_ALPHA8: {
                uint8_t colour[4];
                memcpy(colour, from, 3);
                /* Opacity travels in the pixel's second byte, so the entry is made opaque;
                   otherwise one colour at two opacities would take two entries. */
                colour[3] = 255;
                to[2 * x] = index_of(colour, team, palette, teams, palette_size);
                to[2 * x + 1] = from[3];
                break;
            }
            default: break;
            }
        }
    }
    return pixels;
}

uint8_t* sample_mask(const sample* s, size_t mask_stride) {
    uint32_t y;
    uint8_t* mask = malloc(mask_stride * s->height + 1);
    memset(mask, 0xEE, mask_stride * s->height + 1);
    for (y = 0; y < s->height; ++y) memcpy(mask + y * mask_stride, s->mask + (size_t)y * s->width, s->width);
    return mask;
}

vantrel_options* options_make(uint32_t store_type, uint32_t palette_depth, vantrel_quantize quantize,
                              vantrel_quantizer quantizer, int dither) {
    vantrel_options* options = vantrel_options_new();
    if (!options) return NULL;
    /* The chain stops at the first refused setting, and the half-filled options are freed before
       NULL is returned. */
    if (vantrel_options_set_store_type(options, store_type) != VANTREL_OK ||
        vantrel_options_set_palette_depth(options, palette_depth) != VANTREL_OK ||
        vantrel_options_set_quantize(options, quantize) != VANTREL_OK ||
        vantrel_options_set_quantizer(options, quantizer) != VANTREL_OK ||
        vantrel_options_set_dither(options, dither) != VANTREL_OK) {
        vantrel_options_free(options);
        return NULL;
    }
    return options;
}

vantrel_kind encode_to_buffer(const vantrel_view* view, const vantrel_options* options, uint8_t** file,
                              size_t* size, vantrel_error** error) {
    vantrel_encoding* encoding = NULL;
    const vantrel_kind kind = vantrel_encode(view, options, &encoding, error);
    *file = NULL;
    *size = 0;
    if (kind != VANTREL_OK) return kind;
    *size = vantrel_encoding_size(encoding);
    *file = malloc(*size);
    /* The bytes are copied out before the encoding that owns them is freed, so the caller's buffer
       outlives it. */
    memcpy(*file, vantrel_encoding_data(encoding), *size);
    vantrel_encoding_free(encoding);
    return kind;
}

uint8_t* sample_encode(const sample* s, uint32_t store_type, uint32_t palette_depth, size_t* size) {
    vantrel_view view;
    vantrel_options* options = options_make(store_type, palette_depth, VANTREL_QUANTIZE_NEVER,
                                            VANTREL_QUANTIZER_QUALITY, 0);
    uint8_t* out = NULL;
    /* Clearing the view first leaves the fields not set below at zero rather than indeterminate. */
    memset(&view, 0, sizeof view);
    view.width = s->width;
    view.height = s->height;
    view.layout = VANTREL_RGBA8;
    view.pixels = s->rgba;
    view.stride = (size_t)s->width * 4;
    view.mask = s->mask;
    view.mask_stride = s->width;
    if (encode_to_buffer(&view, options, &out, size, NULL) != VANTREL_OK) out = NULL;
    vantrel_options_free(options);
    return out;
}

/* Writes the lowest byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02
   01. */
static void put32(uint8_t* at, uint32_t v) {
    at[0] = (uint8_t)v, at[1] = (uint8_t)(v >> 8), at[2] = (uint8_t)(v >> 16), at[3] = (uint8_t)(v >> 24);
}

uint8_t* blank_file(uint32_t width, uint32_t height, size_t* size) {
    /* The division rounds up to the number of runs, each one byte with a zero between neighbours.
       Width 600 needs 3 runs, so 5 bytes: 255, 0, 255, 0, 90. Width must be at least 1. */
    const size_t row = (width + 254) / 255 * 2 - 1; /* (255, 0) pairs, then the rest */
    const size_t table = 20 + (size_t)4 * height;
    uint8_t* file = calloc(table + row * height, 1);
    uint32_t y;
    size_t i;
    memcpy(file, "RL", 2);
    /* Counts what follows the first 20 bytes: the row table plus the rows. */
    put32(file + 2, (uint32_t)(4 * height + row * height));
    put32(file + 6, width);
    put32(file + 10, height);
    put32(file + 14, 3);
    for (y = 0; y < height; ++y) {
        uint8_t* r = file + table + y * row;
        /* Row offsets are measured from the table's start at byte 20, not from the start of the
           file: with height 2 and 5-byte rows they are 8 and 13. */
        put32(file + 20 + 4 * y, (uint32_t)(4 * height + y * row));
        /* Only the even positions are written; calloc has already supplied the zeros between them. */
        for (i = 0; i + 1 < row; i += 2) r[i] = 255;
        r[row - 1] = (uint8_t)(width - (row - 1) / 2 * 255);
    }
    *size = table + row * height;
    return file;
}
