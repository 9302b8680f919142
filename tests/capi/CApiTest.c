/* The C interface as a C program sees it. Run one test: capi_tests NAME. */
#include <stdlib.h>
#include <string.h>

#include "Harness.h"
#include "Samples.h"
#include "vantrel.h"

static const uint32_t store_types[] = {1, 3, 6, 7, 8, 9};

static int paletted(uint32_t store_type) { return store_type == 1 || store_type == 9; }

/* The pixels of image row by row in layout against the sample. */
static int same_pixels(const sample* s, vantrel_layout layout, const uint8_t* pixels, size_t stride) {
    uint32_t x, y;
    for (y = 0; y < s->height; ++y) {
        for (x = 0; x < s->width; ++x) {
            const uint8_t* want = s->rgba + ((size_t)y * s->width + x) * 4;
            const uint8_t* got = pixels + y * stride + 4 * x;
            const int same = layout == VANTREL_RGBA8
                                 ? memcmp(want, got, 4) == 0
                                 : want[0] == got[2] && want[1] == got[1] && want[2] == got[0] && want[3] == got[3];
            if (!same) {
                fprintf(stderr, "pixel %u,%u differs\n", x, y);
                return 0;
            }
        }
    }
    return 1;
}

static int same_mask(const sample* s, const uint8_t* mask, size_t mask_stride) {
    uint32_t y;
    for (y = 0; y < s->height; ++y)
        if (memcmp(s->mask + (size_t)y * s->width, mask + y * mask_stride, s->width) != 0) return 0;
    return 1;
}

/* Bytes from..to of every row (the padding after the pixels) are still 0xEE. */
static int padding_kept(const uint8_t* plane, uint32_t height, size_t stride, size_t row) {
    uint32_t y;
    size_t i;
    for (y = 0; y < height; ++y)
        for (i = row; i < stride; ++i)
            if (plane[y * stride + i] != 0xEE) return 0;
    return 1;
}

static void test_version(void) {
    CHECK(strcmp(vantrel_version(), VANTREL_TEST_VERSION) == 0);
}

/* Every store type (and palette depth) written from one layout and read back
 * into every 4-byte layout gives the same pixels and team colours. */
static void round_trip(vantrel_layout from) {
    size_t t;
    uint32_t depth;
    for (t = 0; t < sizeof store_types / sizeof *store_types; ++t) {
        for (depth = 16; depth <= 32; depth += 16) {
            const uint32_t type = store_types[t];
            sample s = sample_make(13, 6, type, depth);
            const size_t stride = s.width * (from == VANTREL_INDEXED8 ? 1 : from == VANTREL_INDEXED_ALPHA8 ? 2 : 4) + 3;
            uint8_t palette[256 * 4];
            vantrel_view view;
            vantrel_encode_options options;
            vantrel_image* image = NULL;
            vantrel_error* error = NULL;
            uint8_t* file = NULL;
            size_t size = 0;
            int layout;
            memset(&view, 0, sizeof view);
            memset(&options, 0, sizeof options);
            view.width = s.width;
            view.height = s.height;
            view.layout = from;
            view.pixels = sample_pixels(&s, from, stride, palette, &view.palette_size);
            view.stride = stride;
            view.mask = sample_mask(&s, s.width + 5);
            view.mask_stride = s.width + 5;
            view.palette = palette;
            options.store_type = type;
            options.palette_depth = depth;
            if (vantrel_encode(&view, &options, &file, &size, &error) != VANTREL_OK) {
                fprintf(stderr, "type %u depth %u: %s\n", type, depth, vantrel_error_text(error));
                CHECK(0);
            }
            for (layout = VANTREL_BGRA8; file && layout <= VANTREL_RGBA8; ++layout) {
                CHECK(vantrel_decode(file, size, "round trip", (vantrel_layout)layout, NULL, &image, &error) ==
                      VANTREL_OK);
                if (!image) continue;
                CHECK(image->info.store_type == type);
                CHECK(image->layout == (vantrel_layout)layout);
                CHECK(same_pixels(&s, (vantrel_layout)layout, image->pixels, image->stride));
                CHECK((image->mask != NULL) == paletted(type));
                if (image->mask) CHECK(same_mask(&s, image->mask, image->mask_stride));
                vantrel_image_free(image);
            }
            vantrel_free(file);
            free((void*)view.pixels);
            free((void*)view.mask);
            sample_free(&s);
            if (!paletted(type)) break; /* the depth counts only with a palette */
        }
    }
}

static void test_round_trip_from_bgra(void) { round_trip(VANTREL_BGRA8); }
static void test_round_trip_from_rgba(void) { round_trip(VANTREL_RGBA8); }

/* An indexed view of few colours: every paletted store type keeps them. */
static void test_round_trip_from_indexed(void) {
    uint32_t depth;
    for (depth = 16; depth <= 32; depth += 16) {
        sample s = sample_make(13, 6, 9, depth);
        uint8_t palette[256 * 4];
        vantrel_view view;
        vantrel_encode_options options;
        vantrel_image* image = NULL;
        uint8_t* file = NULL;
        size_t size = 0;
        memset(&view, 0, sizeof view);
        memset(&options, 0, sizeof options);
        view.width = s.width;
        view.height = s.height;
        view.layout = VANTREL_INDEXED8;
        view.stride = s.width + 3;
        view.pixels = sample_pixels(&s, VANTREL_INDEXED8, view.stride, palette, &view.palette_size);
        view.mask = sample_mask(&s, s.width);
        view.mask_stride = s.width;
        view.palette = palette;
        options.store_type = 9;
        options.palette_depth = depth;
        CHECK(vantrel_encode(&view, &options, &file, &size, NULL) == VANTREL_OK);
        CHECK(vantrel_decode(file, size, NULL, VANTREL_RGBA8, NULL, &image, NULL) == VANTREL_OK);
        if (image) {
            CHECK(same_pixels(&s, VANTREL_RGBA8, image->pixels, image->stride));
            CHECK(same_mask(&s, image->mask, image->mask_stride));
        }
        vantrel_image_free(image);
        vantrel_free(file);
        free((void*)view.pixels);
        free((void*)view.mask);
        sample_free(&s);
    }
}

/* Decoding into caller memory with padded rows fills the pixels and leaves
 * every padding byte alone. */
static void test_decode_into_padded_strides(void) {
    size_t t;
    for (t = 0; t < sizeof store_types / sizeof *store_types; ++t) {
        const uint32_t type = store_types[t];
        sample s = sample_make(11, 5, type, 32);
        size_t size = 0;
        uint8_t* file = sample_encode(&s, type, 32, &size);
        const size_t stride = s.width * 4 + 9, mask_stride = s.width + 7;
        uint8_t* pixels = malloc(stride * s.height);
        uint8_t* mask = malloc(mask_stride * s.height);
        vantrel_error* error = NULL;
        int layout;
        REQUIRE(file);
        for (layout = VANTREL_BGRA8; layout <= VANTREL_RGBA8; ++layout) {
            memset(pixels, 0xEE, stride * s.height);
            memset(mask, 0xEE, mask_stride * s.height);
            CHECK(vantrel_decode_into(file, size, "into", (vantrel_layout)layout, NULL, pixels, stride, mask,
                                      mask_stride, &error) == VANTREL_OK);
            CHECK(error == NULL);
            CHECK(same_pixels(&s, (vantrel_layout)layout, pixels, stride));
            CHECK(padding_kept(pixels, s.height, stride, s.width * 4));
            if (paletted(type)) {
                CHECK(same_mask(&s, mask, mask_stride));
                CHECK(padding_kept(mask, s.height, mask_stride, s.width));
            } else {
                CHECK(padding_kept(mask, s.height, mask_stride, 0)); /* no mask plane: untouched */
            }
        }
        free(pixels);
        free(mask);
        vantrel_free(file);
        sample_free(&s);
    }
}

/* The probe needs only the header and the palette block: given exactly those
 * bytes (in a buffer of that size) it tells everything. */
static void test_probe_reads_header_and_palette_only(void) {
    sample s = sample_make(12, 4, 9, 32);
    size_t size = 0;
    uint8_t* file = sample_encode(&s, 9, 32, &size);
    uint8_t* prefix = malloc(VANTREL_PROBE_BYTES);
    vantrel_info info;
    REQUIRE(file && size > VANTREL_PROBE_BYTES);
    memcpy(prefix, file, VANTREL_PROBE_BYTES);
    CHECK(vantrel_probe(prefix, VANTREL_PROBE_BYTES, "sprite.rle", &info, NULL) == VANTREL_OK);
    CHECK(info.width == 12 && info.height == 4 && info.store_type == 9);
    CHECK(info.palette_depth == 32 && info.color_count == 256 && info.has_mask == 1);
    CHECK(strcmp(info.description, "type 9 (paletted 32 bit, 256 colors + team color)") == 0);
    /* Entry 0 is the first visible colour met, with its team colour. */
    CHECK(memcmp(info.palette, s.rgba + 4, 3) == 0 && info.palette[3] == s.mask[1]);
    free(prefix);
    vantrel_free(file);
    sample_free(&s);
}

static void test_probe_without_palette(void) {
    sample s = sample_make(7, 3, 8, 32);
    size_t size = 0;
    uint8_t* file = sample_encode(&s, 8, 32, &size);
    vantrel_info info;
    REQUIRE(file);
    CHECK(vantrel_probe(file, 20, NULL, &info, NULL) == VANTREL_OK);
    CHECK(info.width == 7 && info.height == 3 && info.store_type == 8 && info.has_mask == 0);
    CHECK(info.palette_depth == 0 && info.color_count == 0);
    CHECK(strcmp(info.description, "type 8 (16 bpp + alpha)") == 0);
    vantrel_free(file);
    sample_free(&s);
}

/* Short input: fewer bytes than a header, or a palette block cut off. */
static void test_probe_short_input(void) {
    sample s = sample_make(12, 4, 1, 16);
    size_t size = 0;
    uint8_t* file = sample_encode(&s, 1, 16, &size);
    vantrel_info info;
    vantrel_error* error = NULL;
    REQUIRE(file);
    CHECK(vantrel_probe(file, 19, "short.rle", &info, &error) == VANTREL_INVALID_FILE);
    CHECK(error && strcmp(vantrel_error_text(error), "short.rle: Invalid RLE file.") == 0);
    vantrel_error_free(error);
    CHECK(vantrel_probe(file, 20 + 4 + 511, "short.rle", &info, &error) == VANTREL_TRUNCATED);
    CHECK(vantrel_error_kind(error) == VANTREL_TRUNCATED);
    CHECK(strcmp(vantrel_error_message(error), "Unexpected end of file.") == 0);
    CHECK(strcmp(vantrel_error_name(error), "short.rle") == 0);
    vantrel_error_free(error);
    CHECK(vantrel_probe(file, 20 + 4 + 512, "short.rle", &info, &error) == VANTREL_OK);
    CHECK(error == NULL && info.palette_depth == 16);
    CHECK(vantrel_probe(NULL, 0, NULL, &info, &error) == VANTREL_INVALID_FILE);
    vantrel_error_free(error);
    vantrel_free(file);
    sample_free(&s);
}

/* Each failure comes back as its kind with the library's message; the error
 * is freed and *error reset for the next call. */
static void expect_failure(vantrel_kind got, vantrel_error** error, vantrel_kind kind, const char* text) {
    CHECK(got == kind);
    CHECK(*error != NULL);
    if (!*error) return;
    CHECK(vantrel_error_kind(*error) == kind);
    if (strcmp(vantrel_error_text(*error), text) != 0) {
        fprintf(stderr, "text \"%s\", expected \"%s\"\n", vantrel_error_text(*error), text);
        CHECK(0);
    }
    vantrel_error_free(*error);
    *error = NULL;
}

static void test_decode_refuses_bad_input(void) {
    static const uint8_t not_rle[24] = {'P', 'K', 3, 4};
    uint8_t header[20] = {'R', 'L', 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 0, 0};
    vantrel_image* image = (vantrel_image*)1;
    vantrel_error* error = NULL;
    expect_failure(vantrel_decode(not_rle, sizeof not_rle, "a.rle", VANTREL_BGRA8, NULL, &image, &error), &error,
                   VANTREL_INVALID_FILE, "a.rle: Invalid RLE file.");
    CHECK(image == NULL);
    expect_failure(vantrel_decode(header, sizeof header, "b.rle", VANTREL_BGRA8, NULL, &image, &error), &error,
                   VANTREL_UNSUPPORTED, "b.rle: Unknown store type.");
    header[14] = 3;
    header[18] = 7;
    expect_failure(vantrel_decode(header, sizeof header, "c.rle", VANTREL_BGRA8, NULL, &image, &error), &error,
                   VANTREL_INVALID_FILE, "c.rle: Unexpected number of colors.");
}

static void test_arguments_are_checked(void) {
    sample s = sample_make(5, 2, 3, 32);
    size_t size = 0;
    uint8_t* file = sample_encode(&s, 3, 32, &size);
    uint8_t pixels[5 * 2 * 4];
    vantrel_image* image = NULL;
    vantrel_error* error = NULL;
    vantrel_view view;
    vantrel_encode_options options;
    uint8_t* out = NULL;
    REQUIRE(file);
    expect_failure(vantrel_decode_into(file, size, NULL, VANTREL_BGRA8, NULL, pixels, 19, NULL, 0, &error), &error,
                   VANTREL_INVALID_ARGUMENT, "Stride shorter than a row.");
    expect_failure(vantrel_decode_into(file, size, NULL, VANTREL_BGRA8, NULL, NULL, 20, NULL, 0, &error), &error,
                   VANTREL_INVALID_ARGUMENT, "No pixel buffer.");
    expect_failure(vantrel_decode(file, size, NULL, VANTREL_INDEXED8, NULL, &image, &error), &error,
                   VANTREL_INVALID_ARGUMENT, "VANTREL_INDEXED8 is a layout for encoding only.");
    expect_failure(vantrel_decode(file, size, NULL, (vantrel_layout)42, NULL, &image, &error), &error,
                   VANTREL_INVALID_ARGUMENT, "Unknown pixel layout.");
    expect_failure(vantrel_decode(file, size, NULL, VANTREL_BGRA8, NULL, NULL, &error), &error,
                   VANTREL_INVALID_ARGUMENT, "No image pointer.");
    /* No error pointer: the kind alone. */
    CHECK(vantrel_decode(NULL, 5, NULL, VANTREL_BGRA8, NULL, &image, NULL) == VANTREL_INVALID_ARGUMENT);

    memset(&view, 0, sizeof view);
    memset(&options, 0, sizeof options);
    view.width = 5;
    view.height = 2;
    view.layout = VANTREL_RGBA8;
    view.pixels = s.rgba;
    view.stride = 19;
    options.store_type = 3;
    expect_failure(vantrel_encode(&view, &options, &out, &size, &error), &error, VANTREL_INVALID_ARGUMENT,
                   "Stride shorter than a row.");
    view.stride = 20;
    view.layout = VANTREL_INDEXED8;
    options.store_type = 9;
    expect_failure(vantrel_encode(&view, &options, &out, &size, &error), &error, VANTREL_INVALID_ARGUMENT,
                   "An indexed view needs a palette of 1 to 256 entries.");
    expect_failure(vantrel_encode(&view, NULL, &out, &size, &error), &error, VANTREL_INVALID_ARGUMENT,
                   "No encoding options.");
    CHECK(out == NULL);
    vantrel_free(file);
    sample_free(&s);
}

/* A view wider than any file can be is refused, not copied. */
static void test_encode_too_large(void) {
    static const uint8_t pixel[4] = {1, 2, 3, 255};
    vantrel_view view;
    vantrel_encode_options options;
    vantrel_error* error = NULL;
    uint8_t* out = NULL;
    size_t size = 0;
    memset(&view, 0, sizeof view);
    memset(&options, 0, sizeof options);
    view.width = 0x40000000u;
    view.height = 1;
    view.layout = VANTREL_RGBA8;
    view.pixels = pixel;
    view.stride = (size_t)view.width * 4;
    options.store_type = 3;
    expect_failure(vantrel_encode(&view, &options, &out, &size, &error), &error, VANTREL_TOO_LARGE,
                   "Image too large.");
}

/* A file beyond the caller's limits is refused before any pixel is decoded. */
static void test_limits_refuse(void) {
    size_t size = 0;
    uint8_t* file = blank_file(300, 200, &size);
    uint8_t* pixels = malloc((size_t)300 * 200 * 4);
    vantrel_limits limits;
    vantrel_image* image = NULL;
    vantrel_error* error = NULL;
    memset(pixels, 0xEE, (size_t)300 * 200 * 4);
    limits.max_pixels = 300 * 200 - 1;
    limits.max_input_bytes = 0;
    expect_failure(vantrel_decode(file, size, "big.rle", VANTREL_BGRA8, &limits, &image, &error), &error,
                   VANTREL_LIMIT_EXCEEDED, "big.rle: Image exceeds the limits.");
    expect_failure(vantrel_decode_into(file, size, "big.rle", VANTREL_BGRA8, &limits, pixels, 1200, NULL, 0, &error),
                   &error, VANTREL_LIMIT_EXCEEDED, "big.rle: Image exceeds the limits.");
    CHECK(pixels[0] == 0xEE); /* nothing written */
    limits.max_pixels = 300 * 200;
    limits.max_input_bytes = size - 1;
    expect_failure(vantrel_decode(file, size, "big.rle", VANTREL_BGRA8, &limits, &image, &error), &error,
                   VANTREL_LIMIT_EXCEEDED, "big.rle: Image exceeds the limits.");
    limits.max_input_bytes = size;
    CHECK(vantrel_decode(file, size, "big.rle", VANTREL_BGRA8, &limits, &image, NULL) == VANTREL_OK);
    vantrel_image_free(image);
    free(pixels);
    free(file);
}

static void test_read_file_missing(void) {
    vantrel_image* image = NULL;
    vantrel_error* error = NULL;
    expect_failure(vantrel_read_file("no/such/file.rle", VANTREL_BGRA8, NULL, &image, &error), &error, VANTREL_IO,
                   "no/such/file.rle: Unable to open file.");
}

/* Written to a file and read back from it. */
static void test_write_and_read_file(void) {
    sample s = sample_make(9, 4, 9, 32);
    vantrel_view view;
    vantrel_encode_options options;
    vantrel_image* image = NULL;
    vantrel_error* error = NULL;
    const char* path = "capi-write-read.rle";
    memset(&view, 0, sizeof view);
    memset(&options, 0, sizeof options);
    view.width = s.width;
    view.height = s.height;
    view.layout = VANTREL_RGBA8;
    view.pixels = s.rgba;
    view.stride = s.width * 4;
    view.mask = s.mask;
    view.mask_stride = s.width;
    options.store_type = 9;
    CHECK(vantrel_write_file(path, &view, &options, &error) == VANTREL_OK);
    CHECK(vantrel_read_file(path, VANTREL_RGBA8, NULL, &image, &error) == VANTREL_OK);
    if (image) {
        CHECK(same_pixels(&s, VANTREL_RGBA8, image->pixels, image->stride));
        CHECK(same_mask(&s, image->mask, image->mask_stride));
    }
    vantrel_image_free(image);
    remove(path);
    sample_free(&s);
}

static const harness_test tests[] = {
    {"version", test_version},
    {"round_trip_from_bgra", test_round_trip_from_bgra},
    {"round_trip_from_rgba", test_round_trip_from_rgba},
    {"round_trip_from_indexed", test_round_trip_from_indexed},
    {"decode_into_padded_strides", test_decode_into_padded_strides},
    {"probe_reads_header_and_palette_only", test_probe_reads_header_and_palette_only},
    {"probe_without_palette", test_probe_without_palette},
    {"probe_short_input", test_probe_short_input},
    {"decode_refuses_bad_input", test_decode_refuses_bad_input},
    {"arguments_are_checked", test_arguments_are_checked},
    {"encode_too_large", test_encode_too_large},
    {"limits_refuse", test_limits_refuse},
    {"read_file_missing", test_read_file_missing},
    {"write_and_read_file", test_write_and_read_file},
    {NULL, NULL},
};

int main(int argc, char** argv) { return harness_main(tests, argc, argv); }
