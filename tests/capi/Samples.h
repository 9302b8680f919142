/* Sample pictures that a store type keeps exactly, and RLE files made by hand. */
#ifndef VANTREL_TEST_SAMPLES_H
#define VANTREL_TEST_SAMPLES_H

#include <stddef.h>
#include <stdint.h>

#include "vantrel.h"

/* A picture as red, green, blue, opacity bytes (4 a pixel, no padding) with
 * its team-colour plane (1 a pixel), both owned. */
typedef struct sample {
    uint32_t width, height;
    uint8_t* rgba;
    uint8_t* mask;
} sample;

/* Every pixel survives store_type (with a palette of palette_depth bits):
 * colours the store type can hold, opacities it reproduces, some pixels
 * transparent; team colours only where the file keeps them. */
sample sample_make(uint32_t width, uint32_t height, uint32_t store_type, uint32_t palette_depth);
void sample_free(sample* s);

/* The sample in layout with stride bytes a row (padding filled with 0xEE);
 * for the indexed layouts palette receives an entry (red, green, blue,
 * opacity) for every distinct colour and team value, in order of first
 * appearance, and *palette_size their count. */
uint8_t* sample_pixels(const sample* s, vantrel_layout layout, size_t stride, uint8_t* palette,
                       uint32_t* palette_size);
/* The mask plane with mask_stride bytes a row, padding filled with 0xEE. */
uint8_t* sample_mask(const sample* s, size_t mask_stride);

/* Encodes s through the C interface; NULL on failure. */
uint8_t* sample_encode(const sample* s, uint32_t store_type, uint32_t palette_depth, size_t* size);
/* New options with these choices (kept palettes), or NULL when one is refused. */
vantrel_options* options_make(uint32_t store_type, uint32_t palette_depth, vantrel_quantize quantize,
                              vantrel_quantizer quantizer, int dither);
/* vantrel_encode into a new buffer (*file, *size) freed with free(); NULL and 0 on failure. */
vantrel_kind encode_to_buffer(const vantrel_view* view, const vantrel_options* options, uint8_t** file,
                              size_t* size, vantrel_error** error);

/* A store type 3 file of width x height pixels whose rows are all
 * transparent, built byte by byte: small on disk, large once decoded. */
uint8_t* blank_file(uint32_t width, uint32_t height, size_t* size);

#endif
