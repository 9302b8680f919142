/* The C interface as a C program sees it. Run one test: capi_tests NAME. */
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#define _XOPEN_SOURCE 600 /* setrlimit, mmap */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#endif
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "Harness.h"
#include "Samples.h"
#include "vantrel.h"

/* The loops over store types run through this list. Number 2 is not in the library's table, and 5
   is refused on writing. */
static const uint32_t store_types[] = {1, 3, 6, 7, 8, 9};

/* Types 1 and 9 have a palette block. Only they give back a mask plane and can be decoded to
   indexed pixels, so the tests use this to decide what to expect. */
static int paletted(uint32_t store_type) { return store_type == 1 || store_type == 9; }

/* The decoded pixels in layout against the sample; indexed pixels through
 * the file's palette (red, green, blue, team entries). */
static int same_pixels(const sample* s, vantrel_layout layout, const uint8_t* pixels, size_t stride,
                       const uint8_t* palette) {
    /* The palette is read only in the indexed case, so callers that compare RGBA or BGRA pixels
       may pass NULL for it. */
    uint32_t x, y;
    for (y = 0; y < s->height; ++y) {
        for (x = 0; x < s->width; ++x) {
            /* The sample is packed at 4 bytes a pixel without padding, while the decoded plane is
               stepped by its own stride. The cast makes the product a size_t before it can
               overflow 32 bits. */
            const uint8_t* want = s->rgba + ((size_t)y * s->width + x) * 4;
            const uint8_t* row = pixels + y * stride;
            uint8_t got[4];
            switch (layout) {
            case VANTREL_RGBA8: memcpy(got, row + 4 * x, 4); break;
            case VANTREL_BGRA8: got[0] = row[4 * x + 2], got[1] = row[4 * x + 1], got[2] = row[4 * x], got[3] = row[4 * x + 3]; break;
            default: /* transparent pixels are all zero bytes, index 0 included */
                /* An indexed pixel is two bytes, index and then opacity. The fourth byte of a
                   palette entry is the team colour and not alpha, so three bytes are copied and
                   alpha comes from the pixel. The comma keeps both assignments inside the else. */
                if (row[2 * x + 1] == 0) memset(got, 0, 4);
                else memcpy(got, palette + 4 * row[2 * x], 3), got[3] = row[2 * x + 1];
                /* The sample's transparent pixels are all zero, so a 1 here makes the comparison
                   below fail. */
                if (row[2 * x + 1] == 0 && row[2 * x] != 0) got[0] = 1; /* a stray index */
                break;
            }
            if (memcmp(want, got, 4) != 0) {
                /* The first difference is printed and ends the comparison, so one wrong plane does
                   not flood the output. */
                fprintf(stderr, "pixel %u,%u: %u %u %u %u, expected %u %u %u %u\n", x, y, got[0], got[1], got[2],
                        got[3], want[0], want[1], want[2], want[3]);
                return 0;
            }
        }
    }
    return 1;
}

static int same_mask(const sample* s, const uint8_t* mask, size_t mask_stride) {
    uint32_t y;
    /* Only the width of each row is compared. Padding in the decoded mask is a matter for
       padding_kept. */
    for (y = 0; y < s->height; ++y)
        if (memcmp(s->mask + (size_t)y * s->width, mask + y * mask_stride, s->width) != 0) return 0;
    return 1;
}

/* Bytes a pixel: the index alone, the index with its opacity, or four channels. */
static size_t pixel_size(vantrel_layout layout) {
    return layout == VANTREL_INDEXED8 ? 1 : layout == VANTREL_INDEXED_ALPHA8 ? 2 : 4;
}

/* The sample as a view in layout, with padded rows, mask and palette. */
static vantrel_view view_of(const sample* s, vantrel_layout layout, uint8_t* palette) {
    vantrel_view view;
    /* Zeroing first leaves each field not set below as NULL or 0. */
    memset(&view, 0, sizeof view);
    view.width = s->width;
    view.height = s->height;
    view.layout = layout;
    /* The odd padding makes the stride no multiple of the pixel size. Thirteen BGRA pixels give 13
       * 4 + 3 = 55 bytes, so code that steps by width would read the wrong rows. */
    view.stride = s->width * pixel_size(layout) + 3;
    /* This call fills the caller's palette array and sets palette_size as well as returning the
       pixels. The pixels and the mask belong to the view until free_view. */
    view.pixels = sample_pixels(s, layout, view.stride, palette, &view.palette_size);
    view.mask_stride = s->width + 5;
    view.mask = sample_mask(s, view.mask_stride);
    /* The view only points to the caller's array, which must therefore outlive it. */
    view.palette = palette;
    return view;
}

static void free_view(vantrel_view* view) {
    /* The view's pointers are to const data, which free does not take, hence the casts. The
       palette is not freed because it is the caller's array. */
    free((void*)view->pixels);
    free((void*)view->mask);
}

/* A kept palette: the view's entries in the file in their order, and every
 * visible pixel its index. */
static int palette_kept(const vantrel_view* view, const vantrel_image* image) {
    /* The image must have been decoded as VANTREL_INDEXED_ALPHA8, since two bytes a pixel are
       stepped over in it. The view may be in either indexed layout, because the index is its first
       byte in both. */
    uint32_t i, x, y;
    for (i = 0; i < view->palette_size; ++i)
        if (memcmp(view->palette + 4 * i, image->info.palette + 4 * i, 3) != 0) return 0;
    for (y = 0; y < view->height; ++y)
        for (x = 0; x < view->width; ++x) {
            const uint8_t* got = image->pixels + y * image->stride + 2 * x;
            const uint8_t* want = view->pixels + y * view->stride + pixel_size(view->layout) * x;
            /* Transparent pixels are passed over: they come back with index 0 whatever index they
               had in the view. */
            if (got[1] != 0 && got[0] != want[0]) return 0;
        }
    return 1;
}

/* Every store type (and palette depth) written from one layout and read back
 * in every layout it can give: the same pixels and team colours, and for an
 * indexed view the same palette order. */
static void round_trip(vantrel_layout from) {
    size_t t;
    uint32_t depth;
    for (t = 0; t < sizeof store_types / sizeof *store_types; ++t) {
        const uint32_t type = store_types[t];
        /* An indexed view with alpha is tried with the paletted types only; the other source
           layouts go through all six types. */
        if (from == VANTREL_INDEXED_ALPHA8 && !paletted(type)) continue;
        for (depth = 16; depth <= 32; depth += 16) {
            /* The sample is made for the type and depth under test, since what comes back is
               compared for exact equality. */
            sample s = sample_make(13, 6, type, depth);
            uint8_t palette[256 * 4];
            vantrel_view view = view_of(&s, from, palette);
            vantrel_options* options = vantrel_options_new();
            vantrel_image* image = NULL;
            vantrel_error* error = NULL;
            uint8_t* file = NULL;
            size_t size = 0;
            int layout;
            vantrel_options_set_store_type(options, type);
            vantrel_options_set_palette_depth(options, depth);
            /* A refused encoding prints its reason and fails the test. The file pointer then stays
               NULL, which keeps the decoding loop from starting. */
            if (encode_to_buffer(&view, options, &file, &size, &error) != VANTREL_OK) {
                fprintf(stderr, "type %u depth %u: %s\n", type, depth, vantrel_error_text(error));
                vantrel_error_free(error);
                CHECK(0);
            }
            /* The loop counts through the enum values, so the layouts that can be decoded must
               follow one another from VANTREL_BGRA8 to VANTREL_INDEXED_ALPHA8. VANTREL_INDEXED8
               must not lie between them, because decoding refuses it. */
            for (layout = VANTREL_BGRA8; file && layout <= VANTREL_INDEXED_ALPHA8; ++layout) {
                if (layout == VANTREL_INDEXED_ALPHA8 && !paletted(type)) break;
                CHECK(vantrel_decode(file, size, "round trip", (vantrel_layout)layout, NULL, &image, &error) ==
                      VANTREL_OK);
                /* A failed decode sets image to NULL, as test_decode_refuses_bad_input checks, so
                   the image freed in the previous turn is not touched again. */
                if (!image) continue;
                CHECK(image->info.store_type == type);
                CHECK(image->layout == (vantrel_layout)layout);
                if (!same_pixels(&s, (vantrel_layout)layout, image->pixels, image->stride, image->info.palette)) {
                    fprintf(stderr, "type %u depth %u, decoded as layout %d\n", type, depth, layout);
                    CHECK(0);
                }
                /* A mask plane comes back exactly for the paletted types, at either palette depth. */
                CHECK((image->mask != NULL) == paletted(type));
                if (image->mask) CHECK(same_mask(&s, image->mask, image->mask_stride));
                /* The palette order is compared at 32 bits only: a 16-bit entry cannot hold three
                   8-bit channels exactly, so its bytes may differ. */
                if (layout == VANTREL_INDEXED_ALPHA8 && (from == VANTREL_INDEXED8 || from == VANTREL_INDEXED_ALPHA8) &&
                    depth == 32)
                    CHECK(palette_kept(&view, image));
                vantrel_image_free(image);
            }
            free(file);
            vantrel_options_free(options);
            /* This has to wait until the decoding loop is over, because palette_kept still reads
               the view's pixels. */
            free_view(&view);
            sample_free(&s);
            if (!paletted(type)) break; /* the depth counts only with a palette */
        }
    }
}

/* The harness table holds functions without arguments, so each source layout has a small function
   of its own. */
static void test_round_trip_from_bgra(void) { round_trip(VANTREL_BGRA8); }
static void test_round_trip_from_rgba(void) { round_trip(VANTREL_RGBA8); }
static void test_round_trip_from_indexed(void) { round_trip(VANTREL_INDEXED8); }
static void test_round_trip_from_indexed_alpha(void) { round_trip(VANTREL_INDEXED_ALPHA8); }

/* Bytes from..to of every row (the padding after the pixels) are still 0xEE. */
static int padding_kept(const uint8_t* plane, uint32_t height, size_t stride, size_t row) {
    /* The plane must have been filled with 0xEE before decoding. The argument row is the number of
       bytes in use at the start of each row; with 0 the whole plane has to be untouched. */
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

/* Decoding into caller memory with padded rows fills the pixels and leaves
 * every padding byte alone. */
static void test_decode_into_padded_strides(void) {
    size_t t;
    for (t = 0; t < sizeof store_types / sizeof *store_types; ++t) {
        const uint32_t type = store_types[t];
        sample s = sample_make(11, 5, type, 32);
        size_t size = 0;
        uint8_t* file = sample_encode(&s, type, 32, &size);
        /* Eleven pixels give a stride of 11 * 4 + 9 = 53 and a mask stride of 18, both wider than
           the row by more than any rounding to 4 bytes. */
        const size_t stride = s.width * 4 + 9, mask_stride = s.width + 7;
        uint8_t* pixels = malloc(stride * s.height);
        uint8_t* mask = malloc(mask_stride * s.height);
        vantrel_error* error = NULL;
        int layout;
        REQUIRE(file);
        /* Only the two layouts of 4 bytes a pixel are tried, to which the stride and the row
           length in the checks are fitted. */
        for (layout = VANTREL_BGRA8; layout <= VANTREL_RGBA8; ++layout) {
            /* Both planes are refilled for each layout. Otherwise correct bytes left by the
               previous turn could hide a decode that wrote nothing. */
            memset(pixels, 0xEE, stride * s.height);
            memset(mask, 0xEE, mask_stride * s.height);
            /* Mask memory is passed for every store type, so the types without a mask show that
               they leave it alone. */
            CHECK(vantrel_decode_into(file, size, "into", (vantrel_layout)layout, NULL, pixels, stride, mask,
                                      mask_stride, &error) == VANTREL_OK);
            CHECK(error == NULL);
            CHECK(same_pixels(&s, (vantrel_layout)layout, pixels, stride, NULL));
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
        free(file);
        sample_free(&s);
    }
}

/* The probe needs only the header and the palette block: given exactly those
 * bytes (in a buffer of that size) it tells everything. */
static void test_probe_reads_header_and_palette_only(void) {
    sample s = sample_make(12, 4, 9, 32);
    size_t size = 0;
    uint8_t* file = sample_encode(&s, 9, 32, &size);
    /* The copy has exactly the size given to the probe, so a memory checker would notice a read of
       even one byte more. */
    uint8_t* prefix = malloc(VANTREL_PROBE_BYTES);
    vantrel_info info;
    /* The whole file has to be longer than the prefix, or nothing would have been cut off. */
    REQUIRE(file && size > VANTREL_PROBE_BYTES);
    memcpy(prefix, file, VANTREL_PROBE_BYTES);
    /* The error pointer may be NULL when only the kind of the result matters. */
    CHECK(vantrel_probe(prefix, VANTREL_PROBE_BYTES, "sprite.rle", &info, NULL) == VANTREL_OK);
    CHECK(info.width == 12 && info.height == 4 && info.store_type == 9);
    CHECK(info.palette_depth == 32 && info.color_count == 256 && info.has_mask == 1);
    CHECK(strcmp(info.description, "type 9 (paletted 32 bit, 256 colors + team color)") == 0);
    /* Entry 0 is the first visible colour met, with its team colour. */
    CHECK(memcmp(info.palette, s.rgba + 4, 3) == 0 && info.palette[3] == s.mask[1]);
    free(prefix);
    free(file);
    sample_free(&s);
}

static void test_probe_without_palette(void) {
    sample s = sample_make(7, 3, 8, 32);
    size_t size = 0;
    uint8_t* file = sample_encode(&s, 8, 32, &size);
    vantrel_info info;
    REQUIRE(file);
    /* Twenty bytes are the whole header. Type 8 has no palette, so the probe needs nothing after
       them. */
    CHECK(vantrel_probe(file, 20, NULL, &info, NULL) == VANTREL_OK);
    CHECK(info.width == 7 && info.height == 3 && info.store_type == 8 && info.has_mask == 0);
    /* Without a palette both the depth and the number of colours are reported as 0. */
    CHECK(info.palette_depth == 0 && info.color_count == 0);
    CHECK(strcmp(info.description, "type 8 (16 bpp + alpha)") == 0);
    free(file);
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
    /* One byte less than the header of 20. */
    CHECK(vantrel_probe(file, 19, "short.rle", &info, &error) == VANTREL_INVALID_FILE);
    CHECK(error && strcmp(vantrel_error_text(error), "short.rle: Invalid RLE file.") == 0);
    vantrel_error_free(error);
    /* A 16-bit palette is 256 * 2 = 512 bytes, after the header of 20 and 4 bytes more. With 511
       of them the last entry is cut, which is reported as truncation and not as an invalid file. */
    CHECK(vantrel_probe(file, 20 + 4 + 511, "short.rle", &info, &error) == VANTREL_TRUNCATED);
    CHECK(vantrel_error_kind(error) == VANTREL_TRUNCATED);
    /* The text is the name, a colon and the message; the message and the name can also be asked
       for separately. */
    CHECK(strcmp(vantrel_error_message(error), "Unexpected end of file.") == 0);
    CHECK(strcmp(vantrel_error_name(error), "short.rle") == 0);
    vantrel_error_free(error);
    /* Exactly 536 bytes are enough. */
    CHECK(vantrel_probe(file, 20 + 4 + 512, "short.rle", &info, &error) == VANTREL_OK);
    /* The error freed above is still in the variable when the call is made, so a successful call
       must itself set it to NULL. */
    CHECK(error == NULL && info.palette_depth == 16);
    /* No bytes at all count as an invalid file here. A null pointer with a size above 0 is a bad
       argument instead, as test_arguments_are_checked shows for decoding. */
    CHECK(vantrel_probe(NULL, 0, NULL, &info, &error) == VANTREL_INVALID_FILE);
    vantrel_error_free(error);
    free(file);
    sample_free(&s);
}

/* Each failure comes back as its kind with the library's message; the error
 * is freed and *error reset for the next call. */
static void expect_failure(vantrel_kind got, vantrel_error** error, vantrel_kind kind, const char* text) {
    /* The call under test is the first argument, so it has finished before this body runs. The
       error is passed by address and read only now, which makes the order of evaluation of the
       arguments unimportant. */
    CHECK(got == kind);
    CHECK(*error != NULL);
    /* A missing error has already been counted as a failure; without this return the next lines
       would ask a null error for its kind and text. */
    if (!*error) return;
    CHECK(vantrel_error_kind(*error) == kind);
    if (strcmp(vantrel_error_text(*error), text) != 0) {
        fprintf(stderr, "text \"%s\", expected \"%s\"\n", vantrel_error_text(*error), text);
        CHECK(0);
    }
    /* Freed and cleared together, so one variable can serve a whole row of expected failures. */
    vantrel_error_free(*error);
    *error = NULL;
}

static void test_decode_refuses_bad_input(void) {
    static const uint8_t not_rle[24] = {'P', 'K', 3, 4};
    uint8_t header[20] = {'R', 'L', 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 0, 0};
    /* A pointer that is not NULL shows that a failing decode sets it to NULL instead of leaving it
       as it was. */
    vantrel_image* image = (vantrel_image*)1;
    vantrel_error* error = NULL;
    expect_failure(vantrel_decode(not_rle, sizeof not_rle, "a.rle", VANTREL_BGRA8, NULL, &image, &error), &error,
                   VANTREL_INVALID_FILE, "a.rle: Invalid RLE file.");
    CHECK(image == NULL);
    /* Store type 5 gets its own kind, unsupported, since the bytes do start like an RLE file. */
    expect_failure(vantrel_decode(header, sizeof header, "b.rle", VANTREL_BGRA8, NULL, &image, &error), &error,
                   VANTREL_UNSUPPORTED, "b.rle: Unknown store type.");
    /* Byte 14 holds the store type and byte 18 the number of colours. With a known type in place,
       decoding gets as far as the count of 7 and refuses that. */
    header[14] = 3;
    header[18] = 7;
    expect_failure(vantrel_decode(header, sizeof header, "c.rle", VANTREL_BGRA8, NULL, &image, &error), &error,
                   VANTREL_INVALID_FILE, "c.rle: Unexpected number of colors.");
}

/* A file that is another kind altogether is named for what it is, on every
 * call that reads a sprite, as the tool names it. */
static void test_other_kinds_of_file_are_named(void) {
    /* Only the leading bytes are set and the rest are zero: the kind of file is told from its
       first bytes. */
    static const uint8_t png[24] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    static const uint8_t jpeg[24] = {0xff, 0xd8, 0xff, 0xe0};
    uint8_t pixels[4];
    vantrel_info info;
    vantrel_image* image = NULL;
    vantrel_error* error = NULL;
    /* The pointer is valid and only the size is 0, which is reported as an empty file and not as a
       bad argument. */
    expect_failure(vantrel_decode(png, 0, "e.rle", VANTREL_BGRA8, NULL, &image, &error), &error,
                   VANTREL_INVALID_FILE, "e.rle: Invalid RLE file. The file is empty.");
    expect_failure(vantrel_probe(png, sizeof png, "p.rle", &info, &error), &error, VANTREL_INVALID_FILE,
                   "p.rle: Invalid RLE file. It is a PNG image.");
    /* Four bytes of pixel memory are enough because the refusal comes before anything is written. */
    expect_failure(vantrel_decode_into(jpeg, sizeof jpeg, "j.rle", VANTREL_BGRA8, NULL, pixels, 4, NULL, 0, &error),
                   &error, VANTREL_INVALID_FILE, "j.rle: Invalid RLE file. It is a JPEG image.");
    /* Here the message is asked for without its name, so it must not begin with p.rle. */
    CHECK(vantrel_decode(png, sizeof png, "p.rle", VANTREL_BGRA8, NULL, &image, &error) == VANTREL_INVALID_FILE);
    CHECK(error && strcmp(vantrel_error_message(error), "Invalid RLE file. It is a PNG image.") == 0);
    vantrel_error_free(error);
}

static void test_arguments_are_checked(void) {
    sample s = sample_make(5, 2, 3, 32);
    size_t size = 0;
    uint8_t* file = sample_encode(&s, 3, 32, &size);
    uint8_t pixels[5 * 2 * 4];
    vantrel_image* image = NULL;
    vantrel_error* error = NULL;
    vantrel_view view;
    vantrel_options* options = vantrel_options_new();
    uint8_t* out = NULL;
    REQUIRE(file);
    /* A row needs 5 * 4 = 20 bytes, so 19 is one too few. No name is given, and the messages
       therefore have no prefix. */
    expect_failure(vantrel_decode_into(file, size, NULL, VANTREL_BGRA8, NULL, pixels, 19, NULL, 0, &error), &error,
                   VANTREL_INVALID_ARGUMENT, "Stride is too short for a row.");
    expect_failure(vantrel_decode_into(file, size, NULL, VANTREL_BGRA8, NULL, NULL, 20, NULL, 0, &error), &error,
                   VANTREL_INVALID_ARGUMENT, "No pixel memory given.");
    /* Decoded indexed pixels carry their opacity, so the layout with the index alone is accepted
       only as a source for encoding. */
    expect_failure(vantrel_decode(file, size, NULL, VANTREL_INDEXED8, NULL, &image, &error), &error,
                   VANTREL_INVALID_ARGUMENT, "VANTREL_INDEXED8 is a layout for encoding only.");
    /* A number outside the enum is refused with a message of its own. */
    expect_failure(vantrel_decode(file, size, NULL, (vantrel_layout)42, NULL, &image, &error), &error,
                   VANTREL_INVALID_ARGUMENT, "Unknown pixel layout.");
    expect_failure(vantrel_decode(file, size, NULL, VANTREL_BGRA8, NULL, NULL, &error), &error,
                   VANTREL_INVALID_ARGUMENT, "No image pointer.");
    /* No error pointer: the kind alone. */
    CHECK(vantrel_decode(NULL, 5, NULL, VANTREL_BGRA8, NULL, &image, NULL) == VANTREL_INVALID_ARGUMENT);

    memset(&view, 0, sizeof view);
    view.width = 5;
    view.height = 2;
    view.layout = VANTREL_RGBA8;
    view.pixels = s.rgba;
    /* Again one byte less than a row of five RGBA pixels. */
    view.stride = 19;
    vantrel_options_set_store_type(options, 3);
    expect_failure(encode_to_buffer(&view, options, &out, &size, &error), &error, VANTREL_INVALID_ARGUMENT,
                   "Row stride shorter than a row.");
    view.stride = 20;
    /* The stride is in order now, and the palette is still NULL with 0 entries from the memset, so
       the missing palette is what gets refused. */
    view.layout = VANTREL_INDEXED8;
    vantrel_options_set_store_type(options, 9);
    expect_failure(encode_to_buffer(&view, options, &out, &size, &error), &error, VANTREL_INVALID_ARGUMENT,
                   "An indexed view needs a palette of 1 to 256 entries.");
    expect_failure(encode_to_buffer(&view, NULL, &out, &size, &error), &error, VANTREL_INVALID_ARGUMENT,
                   "No encoding options.");
    /* None of the three refused encodings may have handed out a buffer, so there is nothing to
       free. */
    CHECK(out == NULL);
    free(file);
    vantrel_options_free(options);
    sample_free(&s);
}

/* A view taller than a row table can index is refused before any pixel is
 * read. */
static void test_encode_too_large(void) {
    /* There is memory for a single pixel only. Reading the second of the claimed rows would
       already leave it, so the refusal has to come from the sizes alone. */
    static const uint8_t pixel[4] = {1, 2, 3, 255};
    vantrel_view view;
    vantrel_options* options = vantrel_options_new();
    vantrel_error* error = NULL;
    uint8_t* out = NULL;
    size_t size = 0;
    memset(&view, 0, sizeof view);
    view.width = 1;
    /* The row table takes 4 bytes a row: 2^30 rows need 2^32 bytes, one more than the largest
       32-bit offset. */
    view.height = 0x40000000u;
    view.layout = VANTREL_RGBA8;
    view.pixels = pixel;
    view.stride = 4;
    vantrel_options_set_store_type(options, 3);
    expect_failure(encode_to_buffer(&view, options, &out, &size, &error), &error, VANTREL_TOO_LARGE,
                   "Image too large.");
    vantrel_options_free(options);
}

/* A file beyond the caller's limits is refused before any pixel is decoded. */
static void test_limits_refuse(void) {
    size_t size = 0;
    /* The blank picture has 60,000 pixels in a file of 1420 bytes, so the two limits can be tested
       apart from each other. */
    uint8_t* file = blank_file(300, 200, &size);
    uint8_t* pixels = malloc((size_t)300 * 200 * 4);
    vantrel_limits limits;
    vantrel_image* image = NULL;
    vantrel_error* error = NULL;
    memset(pixels, 0xEE, (size_t)300 * 200 * 4);
    /* One pixel fewer than the image has. The 0 for the input size means no limit on it. */
    limits.max_pixels = 300 * 200 - 1;
    limits.max_input_bytes = 0;
    expect_failure(vantrel_decode(file, size, "big.rle", VANTREL_BGRA8, &limits, &image, &error), &error,
                   VANTREL_LIMIT_EXCEEDED, "big.rle: Image of 300x200 pixels exceeds the limit of 59999 pixels.");
    expect_failure(vantrel_decode_into(file, size, "big.rle", VANTREL_BGRA8, &limits, pixels, 1200, NULL, 0, &error),
                   &error, VANTREL_LIMIT_EXCEEDED, "big.rle: Image of 300x200 pixels exceeds the limit of 59999 pixels.");
    CHECK(pixels[0] == 0xEE); /* nothing written */
    /* The pixel limit now equals the count and must let the image through, so the next refusal is
       due to the input size. */
    limits.max_pixels = 300 * 200;
    limits.max_input_bytes = size - 1;
    expect_failure(vantrel_decode(file, size, "big.rle", VANTREL_BGRA8, &limits, &image, &error), &error,
                   VANTREL_LIMIT_EXCEEDED, "big.rle: Input exceeds the limit of 1419 bytes.");
    /* The message above contains 1419 as text; this ties that number to the real size of the file. */
    CHECK(size == 1420);
    /* Both limits now equal the file's own numbers. Decoding succeeds, so a limit is the largest
       value allowed. */
    limits.max_input_bytes = size;
    CHECK(vantrel_decode(file, size, "big.rle", VANTREL_BGRA8, &limits, &image, NULL) == VANTREL_OK);
    vantrel_image_free(image);
    free(pixels);
    free(file);
}

static void test_read_file_missing(void) {
    vantrel_image* image = NULL;
    vantrel_error* error = NULL;
    /* No name is passed to this call: the path serves as the name in the message. */
    expect_failure(vantrel_read_file("no/such/file.rle", VANTREL_BGRA8, NULL, &image, &error), &error, VANTREL_IO,
                   "no/such/file.rle: Unable to open file.");
}

/* Picked rows: the full decode's rows, in the order named, and the caller's
 * mistakes refused (no rows, a row beyond the image, a stride that wraps). */
static void test_decode_rows(void) {
    sample s = sample_make(7, 6, 9, 32);
    size_t size = 0;
    uint8_t* file = sample_encode(&s, 9, 32, &size);
    /* The rows are out of order on purpose: the image's last row has to land first in the picked
       memory. */
    const uint32_t rows[] = {5, 0, 2};
    /* The image has rows 0 to 5, so 6 is the first number beyond it. */
    const uint32_t beyond[] = {6};
    const size_t stride = s.width * 4;
    uint8_t* whole = malloc(stride * s.height);
    uint8_t* picked = malloc(stride * 3);
    vantrel_error* error = NULL;
    size_t i;
    REQUIRE(file && whole && picked);
    /* A full decode of the same file is the reference for the picked rows. */
    CHECK(vantrel_decode_into(file, size, "rows", VANTREL_RGBA8, NULL, whole, stride, NULL, 0, NULL) == VANTREL_OK);
    CHECK(vantrel_decode_rows(file, size, "rows", VANTREL_RGBA8, NULL, rows, 3, picked, stride, NULL, 0, &error) ==
          VANTREL_OK);
    /* Picked row i must equal row rows[i] of the whole image: row 5, then row 0, then row 2. */
    for (i = 0; i < 3; ++i) CHECK(memcmp(picked + i * stride, whole + rows[i] * stride, stride) == 0);
    /* A count of 2 without a list is refused before the list is read. */
    expect_failure(vantrel_decode_rows(file, size, "rows", VANTREL_RGBA8, NULL, NULL, 2, picked, stride, NULL, 0, &error),
                   &error, VANTREL_INVALID_ARGUMENT, "rows: No rows given.");
    expect_failure(vantrel_decode_rows(file, size, "rows", VANTREL_RGBA8, NULL, beyond, 1, picked, stride, NULL, 0,
                                       &error),
                   &error, VANTREL_INVALID_ARGUMENT, "rows: Row beyond the image.");
    /* SIZE_MAX acts like a stride of -1 in wrapping arithmetic, so the second row would begin one
       byte before the first. Passing picked + stride leaves room in front of the first row. */
    expect_failure(vantrel_decode_rows(file, size, "rows", VANTREL_RGBA8, NULL, rows, 3, picked + stride, SIZE_MAX,
                                       NULL, 0, &error),
                   &error, VANTREL_INVALID_ARGUMENT, "rows: Stride is too large for the rows.");
    free(picked);
    free(whole);
    free(file);
    sample_free(&s);
}

/* A refusal of the system carries its errno value for the caller to say why. */
static void test_io_failures_carry_the_systems_reason(void) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    sample s = sample_make(4, 4, 3, 32);
    vantrel_view view;
    vantrel_options* options = vantrel_options_new();
    vantrel_image* image = NULL;
    vantrel_error* error = NULL;
    memset(&view, 0, sizeof view);
    view.width = s.width;
    view.height = s.height;
    view.layout = VANTREL_RGBA8;
    view.pixels = s.rgba;
    view.stride = s.width * 4;
    vantrel_options_set_store_type(options, 3);
#ifndef _WIN32 /* Windows has no device that is always full */
    /* On Linux this device can be opened, but writing to it fails for lack of space. The failure
       therefore comes from the write and not from the opening. */
    CHECK(vantrel_write_file("/dev/full", &view, options, NULL, &error) == VANTREL_IO);
    CHECK(vantrel_error_system_error(error) == ENOSPC);
    CHECK(strcmp(vantrel_error_message(error), "Unable to write file.") == 0);
    vantrel_error_free(error);
#endif
    /* Here the opening itself fails, with the errno value for a missing file. */
    CHECK(vantrel_read_file("no/such/file.rle", VANTREL_BGRA8, NULL, &image, &error) == VANTREL_IO);
    CHECK(vantrel_error_system_error(error) == ENOENT);
    vantrel_error_free(error);
    /* Failures that are no refusal of the system have none. */
    CHECK(vantrel_decode((const uint8_t*)"RL", 2, NULL, VANTREL_BGRA8, NULL, &image, &error) == VANTREL_INVALID_FILE);
    /* A system error of 0 means that no system call was refused; two bytes are simply too few for
       a header. */
    CHECK(vantrel_error_system_error(error) == 0);
    vantrel_error_free(error);
    vantrel_options_free(options);
    sample_free(&s);
#else
    SKIP("/dev/full and errno values need Linux");
#endif
}

/* Written to a file and read back from it. */
static void test_write_and_read_file(void) {
    sample s = sample_make(9, 4, 9, 32);
    vantrel_view view;
    vantrel_options* options = vantrel_options_new();
    vantrel_image* image = NULL;
    vantrel_error* error = NULL;
    /* The path is relative to the working directory. Each test that writes uses a name of its own,
       so tests running side by side in one directory do not meet. */
    const char* path = "capi-write-read.rle";
    memset(&view, 0, sizeof view);
    view.width = s.width;
    view.height = s.height;
    view.layout = VANTREL_RGBA8;
    view.pixels = s.rgba;
    view.stride = s.width * 4;
    /* The sample's planes are packed, so the strides are just the width, or four times the width
       for the pixels. */
    view.mask = s.mask;
    view.mask_stride = s.width;
    vantrel_options_set_store_type(options, 9);
    CHECK(vantrel_write_file(path, &view, options, NULL, &error) == VANTREL_OK);
    CHECK(vantrel_read_file(path, VANTREL_RGBA8, NULL, &image, &error) == VANTREL_OK);
    /* The pixels are looked at only if reading gave an image, so a failed read is reported by the
       CHECK above instead of by a crash. */
    if (image) {
        CHECK(same_pixels(&s, VANTREL_RGBA8, image->pixels, image->stride, NULL));
        CHECK(same_mask(&s, image->mask, image->mask_stride));
    }
    vantrel_image_free(image);
    vantrel_options_free(options);
    remove(path);
    sample_free(&s);
}

/* Encodes an opaque RGBA picture of width x height with the given number of
 * distinct colours (at most 1024) into store type 9. */
static vantrel_kind encode_colours(uint32_t width, uint32_t height, uint32_t colours, vantrel_quantize quantize,
                                   vantrel_quantizer quantizer, int dither, uint8_t** file, size_t* size,
                                   vantrel_error** error) {
    uint8_t* pixels = malloc((size_t)width * height * 4);
    vantrel_view view;
    vantrel_options* options;
    vantrel_kind kind;
    uint32_t i;
    for (i = 0; i < width * height; ++i) {
        /* The colours repeat after the given number. Red is the low byte of c and green steps by
           60 for each 256, so c and c + 256 stay apart. For c = 300 the pixel is red 44, green 60
           and blue 2100 % 256 = 52. */
        const uint32_t c = i % colours;
        pixels[4 * i] = (uint8_t)c, pixels[4 * i + 1] = (uint8_t)(c / 256 * 60), pixels[4 * i + 2] = (uint8_t)(c * 7);
        pixels[4 * i + 3] = 255;
    }
    memset(&view, 0, sizeof view);
    view.width = width;
    view.height = height;
    view.layout = VANTREL_RGBA8;
    view.pixels = pixels;
    view.stride = (size_t)width * 4;
    /* Store type 9 with 32-bit entries: the colours are not reduced by the depth, so the outcome
       depends on the palette mode alone. */
    options = options_make(9, 32, quantize, quantizer, dither);
    kind = encode_to_buffer(&view, options, file, size, error);
    /* The view and its pixels are needed only while encoding runs. The file stays with the caller,
       who frees it. */
    vantrel_options_free(options);
    free(pixels);
    return kind;
}

static int same_bytes(const uint8_t* a, size_t a_size, const uint8_t* b, size_t b_size) {
    /* Two encodings that both failed would leave two null pointers; these do not count as equal. */
    return a && b && a_size == b_size && memcmp(a, b, a_size) == 0;
}

/* More than 256 colours: the exact palette refuses them, the others reduce
 * them; the automatic palettes are the exact one when the colours fit and
 * their quantizer's when they do not. */
static void test_palette_modes(void) {
    uint8_t *exact = NULL, *automatic = NULL, *quantized = NULL, *octree = NULL, *dithered = NULL;
    size_t exact_size = 0, automatic_size = 0, quantized_size = 0, octree_size = 0, dithered_size = 0;
    vantrel_error* error = NULL;
    /* 40 * 20 = 800 pixels, each with a colour of its own, are far beyond the 256 entries of a
       palette. */
    expect_failure(encode_colours(40, 20, 800, VANTREL_QUANTIZE_NEVER, VANTREL_QUANTIZER_QUALITY, 0, &exact, &exact_size, &error), &error,
                   VANTREL_TOO_MANY_COLORS, "Too many colors in image: full color quantization is needed.");
    CHECK(exact == NULL);
    CHECK(encode_colours(40, 20, 800, VANTREL_QUANTIZE_AUTO, VANTREL_QUANTIZER_QUALITY, 0, &automatic, &automatic_size, NULL) == VANTREL_OK);
    CHECK(encode_colours(40, 20, 800, VANTREL_QUANTIZE_ALWAYS, VANTREL_QUANTIZER_QUALITY, 0, &quantized, &quantized_size, NULL) == VANTREL_OK);
    CHECK(encode_colours(40, 20, 800, VANTREL_QUANTIZE_ALWAYS, VANTREL_QUANTIZER_OCTREE, 0, &octree, &octree_size, NULL) == VANTREL_OK);
    CHECK(encode_colours(40, 20, 800, VANTREL_QUANTIZE_ALWAYS, VANTREL_QUANTIZER_QUALITY, 1, &dithered, &dithered_size, NULL) == VANTREL_OK);
    /* The colours do not fit, so the automatic mode must give byte for byte what the same
       quantizer gives when it is always used. */
    CHECK(same_bytes(automatic, automatic_size, quantized, quantized_size));
    /* same_bytes also gives 0 for a missing file, so this line means something only together with
       the VANTREL_OK checks above. */
    CHECK(!same_bytes(quantized, quantized_size, octree, octree_size));
    /* The variable is used again for the next encoding, so its buffer is released first. */
    free(automatic);
    CHECK(encode_colours(40, 20, 800, VANTREL_QUANTIZE_AUTO, VANTREL_QUANTIZER_OCTREE, 0, &automatic, &automatic_size, NULL) ==
          VANTREL_OK);
    CHECK(same_bytes(automatic, automatic_size, octree, octree_size));
    CHECK(!same_bytes(quantized, quantized_size, dithered, dithered_size));
    free(automatic), free(quantized), free(octree), free(dithered);

    /* With 200 colours the exact palette succeeds. The automatic mode must then give the same file
       whichever quantizer is chosen, because neither is needed. */
    CHECK(encode_colours(40, 20, 200, VANTREL_QUANTIZE_NEVER, VANTREL_QUANTIZER_QUALITY, 0, &exact, &exact_size, NULL) == VANTREL_OK);
    CHECK(encode_colours(40, 20, 200, VANTREL_QUANTIZE_AUTO, VANTREL_QUANTIZER_QUALITY, 0, &automatic, &automatic_size, NULL) == VANTREL_OK);
    CHECK(same_bytes(exact, exact_size, automatic, automatic_size));
    free(automatic);
    CHECK(encode_colours(40, 20, 200, VANTREL_QUANTIZE_AUTO, VANTREL_QUANTIZER_OCTREE, 0, &automatic, &automatic_size, NULL) ==
          VANTREL_OK);
    CHECK(same_bytes(exact, exact_size, automatic, automatic_size));
    free(exact), free(automatic);
    /* Values that are none are refused by the setters, the options left as they were. */
    {
        vantrel_options* options = vantrel_options_new();
        /* Each value lies just outside what its setter takes: dither and keep_palette are flags of
           0 or 1, so 2 and -1 are refused. */
        CHECK(vantrel_options_set_quantize(options, (vantrel_quantize)9) == VANTREL_INVALID_ARGUMENT);
        CHECK(vantrel_options_set_quantizer(options, (vantrel_quantizer)-1) == VANTREL_INVALID_ARGUMENT);
        CHECK(vantrel_options_set_dither(options, 2) == VANTREL_INVALID_ARGUMENT);
        CHECK(vantrel_options_set_keep_palette(options, -1) == VANTREL_INVALID_ARGUMENT);
        /* Options that are NULL are an invalid argument as well. */
        CHECK(vantrel_options_set_quantize(NULL, VANTREL_QUANTIZE_AUTO) == VANTREL_INVALID_ARGUMENT);
        vantrel_options_free(options);
    }
}

/* A write that is refused leaves the file that was there as it was. */
static void test_refused_write_keeps_the_file(void) {
    sample s = sample_make(9, 4, 3, 32);
    const char* path = "capi-kept.rle";
    uint8_t palette[4] = {0, 0, 0, 0};
    vantrel_view view;
    vantrel_options* options = vantrel_options_new();
    vantrel_image* image = NULL;
    vantrel_error* error = NULL;
    memset(&view, 0, sizeof view);
    view.width = s.width;
    view.height = s.height;
    view.layout = VANTREL_RGBA8;
    view.pixels = s.rgba;
    view.stride = s.width * 4;
    vantrel_options_set_store_type(options, 3);
    /* This first write succeeds and leaves the type 3 file that the refused writes must not
       disturb. */
    CHECK(vantrel_write_file(path, &view, options, NULL, NULL) == VANTREL_OK);
    /* The three refusals have different causes: the store type, the palette depth and the view
       itself. */
    vantrel_options_set_store_type(options, 5);
    expect_failure(vantrel_write_file(path, &view, options, NULL, &error), &error, VANTREL_UNSUPPORTED,
                   "capi-kept.rle: Unsupported RLE type.");
    /* Type 9 is needed here because the palette depth matters only to a paletted type. */
    vantrel_options_set_store_type(options, 9);
    vantrel_options_set_palette_depth(options, 24);
    expect_failure(vantrel_write_file(path, &view, options, NULL, &error), &error, VANTREL_UNSUPPORTED,
                   "capi-kept.rle: Unsupported RLE palette depth.");
    view.layout = VANTREL_INDEXED8;
    view.palette = palette;
    /* The array has room for one entry only, so the count must be refused before the palette is
       read. */
    view.palette_size = 300;
    /* The depth is put right again; otherwise the refusal could be about it and not about the
       view. */
    vantrel_options_set_palette_depth(options, 32);
    expect_failure(vantrel_write_file(path, &view, options, NULL, &error), &error, VANTREL_INVALID_ARGUMENT,
                   "capi-kept.rle: An indexed view needs a palette of 1 to 256 entries.");
    CHECK(vantrel_read_file(path, VANTREL_RGBA8, NULL, &image, NULL) == VANTREL_OK);
    /* Both the store type and the pixels must still be those of the first write. */
    if (image) CHECK(image->info.store_type == 3 && same_pixels(&s, VANTREL_RGBA8, image->pixels, image->stride, NULL));
    vantrel_image_free(image);
    vantrel_options_free(options);
    remove(path);
    sample_free(&s);
}

/* Indexed pixels exist only for the paletted store types. */
static void test_indexed_decoding_needs_a_palette(void) {
    sample s = sample_make(5, 3, 8, 32);
    size_t size = 0;
    uint8_t* file = sample_encode(&s, 8, 32, &size);
    /* Five pixels of two bytes make the stride of 10 used below correct, so the refusal can only
       be about the store type. */
    uint8_t pixels[5 * 3 * 2];
    vantrel_image* image = NULL;
    vantrel_error* error = NULL;
    REQUIRE(file);
    expect_failure(vantrel_decode(file, size, "t8.rle", VANTREL_INDEXED_ALPHA8, NULL, &image, &error), &error,
                   VANTREL_UNSUPPORTED, "t8.rle: Indexed pixels need a paletted store type.");
    /* The failed decode gave no image, so there is none to free. */
    CHECK(image == NULL);
    expect_failure(vantrel_decode_into(file, size, "t8.rle", VANTREL_INDEXED_ALPHA8, NULL, pixels, 10, NULL, 0, &error),
                   &error, VANTREL_UNSUPPORTED, "t8.rle: Indexed pixels need a paletted store type.");
    free(file);
    sample_free(&s);
}

/* A file that claims more rows than its bytes can hold is refused before the
 * pixels it claims are allocated, and so is a file beyond the input limit. */
static void test_read_file_refuses_before_allocating(void) {
    size_t size = 0;
    uint8_t* file = blank_file(200, 100, &size);
    FILE* out = fopen("capi-claims.rle", "wb");
    /* The fields are the pixels first and then the input bytes, so limits allows any number of
       pixels and 100 bytes of input. */
    vantrel_limits limits = {0, 100}, none = {0, 0};
    vantrel_image* image = NULL;
    vantrel_error* error = NULL;
    REQUIRE(out);
    /* The height is stored with its lowest byte first in bytes 10 to 13, so 0x40 in the last one
       makes 0x40000000. */
    file[10] = 0, file[11] = 0, file[12] = 0, file[13] = 0x40; /* height 2^30: 2^30 table entries */
    fwrite(file, 1, size, out);
    fclose(out);
    /* The zero limits are needed here. With NULL the defaults would apply, and 200 * 2^30 pixels
       would be refused as over the limit before the missing bytes were noticed. */
    expect_failure(vantrel_read_file("capi-claims.rle", VANTREL_BGRA8, &none, &image, &error), &error,
                   VANTREL_TRUNCATED, "capi-claims.rle: Unexpected end of file.");
    /* The same file meets the byte limit first now, and the false height is not what gets
       reported. */
    expect_failure(vantrel_read_file("capi-claims.rle", VANTREL_BGRA8, &limits, &image, &error), &error,
                   VANTREL_LIMIT_EXCEEDED, "capi-claims.rle: Input exceeds the limit of 100 bytes.");
    CHECK(image == NULL);
    remove("capi-claims.rle");
    free(file);
}

/* The automatic palette turns to the quantizer only for too many colours;
 * any other refusal is the palette's own, made once. An indexed view keeps
 * its palette, which is then refused for a row table beyond 32 bits. A second,
 * quantized attempt would copy its 2^30 pixels into 4 GiB of planes, which
 * the address space limit refuses as VANTREL_OUT_OF_MEMORY. */
static void test_auto_palette_refuses_once(void) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__) && !defined(VANTREL_TEST_SANITIZED)
    static const uint8_t palette[4] = {1, 2, 3, 255};
    const size_t height = 0x40000000u;
    const int zeros = open("/dev/zero", O_RDONLY);
    /* A private mapping of /dev/zero gives 1 GiB of readable zero bytes without allocating them up
       front: one row of one pixel each, all with index 0. If opening failed, the same MAP_FAILED
       stands for both failures. */
    void* rows = zeros < 0 ? MAP_FAILED : mmap(NULL, height, PROT_READ, MAP_PRIVATE, zeros, 0);
    struct rlimit address_space;
    vantrel_view view;
    vantrel_options* options = vantrel_options_new();
    vantrel_error* error = NULL;
    uint8_t* out = NULL;
    size_t size = 0;
    REQUIRE(rows != MAP_FAILED);
    memset(&view, 0, sizeof view);
    view.width = 1;
    view.height = (uint32_t)height;
    view.layout = VANTREL_INDEXED8;
    view.pixels = rows;
    /* One byte a row matches a width of 1, so the mapping covers exactly the rows that the view
       claims. */
    view.stride = 1;
    view.palette = palette;
    view.palette_size = 1;
    vantrel_options_set_quantize(options, VANTREL_QUANTIZE_AUTO);
    /* 1536 MiB leaves 512 MiB beside the mapping: enough for ordinary work, far too little for
       planes of 4 GiB. */
    address_space.rlim_cur = address_space.rlim_max = (rlim_t)1536 << 20; /* the rows and the test's own */
    /* The hard limit is lowered too, and an ordinary process cannot raise it again. The rest of
       the process runs under it, which is why such a test has to be run on its own. */
    REQUIRE(setrlimit(RLIMIT_AS, &address_space) == 0);
    expect_failure(encode_to_buffer(&view, options, &out, &size, &error), &error, VANTREL_TOO_LARGE,
                   "Image too large.");
    CHECK(out == NULL);
    vantrel_options_free(options);
    /* The mapping has to stay until encoding is over, because the view points into it. */
    munmap(rows, height);
    close(zeros);
#else
    SKIP("the address space limit needs Linux without sanitizers");
#endif
}

/* A machine without the memory a valid file needs: the decoder's allocation
 * fails as VANTREL_OUT_OF_MEMORY and the process goes on; with limits the
 * same file is refused before anything is allocated. */
static void test_out_of_memory(void) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__) && !defined(VANTREL_TEST_SANITIZED)
    size_t size = 0, small_size = 0;
    /* Both files are built before the limit is set, so that only the library's own allocations are
       put to the test. */
    uint8_t* file = blank_file(8192, 8192, &size); /* 256 MiB of pixels once decoded */
    uint8_t* small = blank_file(64, 64, &small_size);
    struct rlimit address_space;
    /* At most 2^20 = 1048576 pixels, and no limit on the input size. */
    vantrel_limits limits = {1u << 20, 0};
    vantrel_image* image = NULL;
    vantrel_error* error = NULL;
    /* 192 MiB is less than the 256 MiB that the decoded pixels need. */
    address_space.rlim_cur = address_space.rlim_max = (rlim_t)192 << 20;
    REQUIRE(setrlimit(RLIMIT_AS, &address_space) == 0);
    /* Its 67,108,864 pixels are below the default limit of 178,956,970, so with NULL limits the
       file is accepted and the failure comes from the allocation. */
    expect_failure(vantrel_decode(file, size, "huge.rle", VANTREL_BGRA8, NULL, &image, &error), &error,
                   VANTREL_OUT_OF_MEMORY, "huge.rle: Out of memory.");
    CHECK(image == NULL);
    expect_failure(vantrel_decode(file, size, "huge.rle", VANTREL_BGRA8, &limits, &image, &error), &error,
                   VANTREL_LIMIT_EXCEEDED, "huge.rle: Image of 8192x8192 pixels exceeds the limit of 1048576 pixels.");
    /* A small file still decodes after the failure, so the refused allocation has left the library
       usable. */
    CHECK(vantrel_decode(small, small_size, "small.rle", VANTREL_BGRA8, NULL, &image, NULL) == VANTREL_OK);
    vantrel_image_free(image);
    free(small);
    free(file);
#else
    SKIP("the address space limit needs Linux without sanitizers");
#endif
}

/* The store types from the library's table, in order, each found by its number. */
static void test_store_type_table(void) {
    static const uint32_t ids[] = {1, 3, 6, 7, 8, 9};
    size_t i;
    for (i = 0; i < sizeof ids / sizeof *ids; ++i) {
        const vantrel_store_type* type = vantrel_store_type_at(i);
        /* The entry is read in the next lines, so a missing one must end the test here. */
        REQUIRE(type != NULL);
        CHECK(type->id == ids[i]);
        /* The pointers are compared, not the contents: both ways of asking lead to the same entry
           of the table. */
        CHECK(vantrel_find_store_type(ids[i]) == type);
        CHECK(type->paletted == (ids[i] == 1 || ids[i] == 9));
        /* A mask survives in exactly the types that have a palette, since the team colours are
           kept in the palette's entries. */
        CHECK(type->mask_kept == type->paletted);
        /* Types 6 and 7 store no colours of their own. Opacity has 5 bits from type 7 on and 1 bit
           below it, so type 6 has neither colours nor graded opacity. */
        CHECK(type->colours == (ids[i] != 6 && ids[i] != 7));
        CHECK(type->opacity_bits == (ids[i] >= 7 ? 5u : 1u));
        CHECK(strncmp(type->name, "type ", 5) == 0 && type->stores[0] && type->opacity[0] && type->summary[0]);
    }
    /* After the loop i is 6, the first position beyond the table; NULL marks the end for a caller
       who walks through it. */
    CHECK(vantrel_store_type_at(i) == NULL);
    CHECK(vantrel_find_store_type(2) == NULL);
    CHECK(vantrel_default_limits().max_pixels == 178956970u && vantrel_default_limits().max_input_bytes == 0);
}

/* The probe of a file is the probe of its bytes; a missing file names itself. */
static void test_probe_file(void) {
    sample s = sample_make(7, 3, 9, 16);
    size_t size = 0;
    uint8_t* file = sample_encode(&s, 9, 16, &size);
    const char* path = "capi-probe.rle";
    FILE* out = fopen(path, "wb");
    vantrel_info from_file, from_bytes;
    vantrel_error* error = NULL;
    REQUIRE(file && out);
    /* The file is closed before it is probed, so that buffered bytes have reached it. */
    CHECK(fwrite(file, 1, size, out) == size);
    fclose(out);
    CHECK(vantrel_probe_file(path, &from_file, &error) == VANTREL_OK);
    CHECK(vantrel_probe(file, size, NULL, &from_bytes, &error) == VANTREL_OK);
    /* The whole structs are compared, padding and unused palette entries included, and neither is
       cleared beforehand. This relies on a probe filling every byte of the struct. */
    CHECK(memcmp(&from_file, &from_bytes, sizeof from_file) == 0);
    CHECK(from_file.palette_depth == 16 && from_file.width == 7);
    remove(path);
    /* The file has just been removed, so the same path now serves as the missing one. */
    expect_failure(vantrel_probe_file(path, &from_file, &error), &error, VANTREL_IO,
                   "capi-probe.rle: Unable to open file.");
    free(file);
    sample_free(&s);
}

/* The encoding says which palette it got and what the store type dropped,
 * each loss with the sentence the tool warns with, in the order of the bits. */
static void test_encoding_tells_what_was_done(void) {
    static const char* const depth_lost = "16-bit palette entries hold no team colour: the mask is lost";
    static const char* const type3_mask = "type 3 has no team colour: the mask is not stored (types 1 and 9 keep it)";
    static const char* const type7_colours =
        "type 7 stores shadows: every colour becomes black (types 3, 8 and 9 keep colours)";
    static const char* const type7_mask = "type 7 has no team colour: the mask is not stored (types 1 and 9 keep it)";
    /* Blue is entry 0 and red is entry 1, each given as red, green, blue, alpha. */
    static const uint8_t palette[8] = {0, 0, 255, 255, 255, 0, 0, 255}; /* blue, red */
    /* The first pixel is red. A palette in order of appearance therefore starts with red, while a
       kept one starts with blue. Byte 24 of the file, after the header of 20 and 4 bytes more, is
       the blue channel of entry 0: 255 when kept, 0 otherwise. */
    static const uint8_t indices[4] = {1, 1, 0, 1};
    /* Some mask bytes are not zero, so there are team colours to lose. */
    static const uint8_t mask[4] = {9, 9, 0, 9};
    /* One case: the options, the palette that the encoding must report, the losses as bits and
       their sentences. Keeping the palette gives way to quantizing always, as the type 1 case
       shows. */
    struct {
        uint32_t store_type, depth;
        vantrel_quantize quantize;
        int keep;
        vantrel_palette palette;
        uint32_t losses;
        /* At most two sentences; a NULL ends the list earlier. */
        const char* warnings[2];
    } cases[] = {
        {9, 32, VANTREL_QUANTIZE_NEVER, 1, VANTREL_PALETTE_KEPT, 0, {NULL, NULL}},
        {9, 32, VANTREL_QUANTIZE_AUTO, 1, VANTREL_PALETTE_KEPT, 0, {NULL, NULL}},
        {9, 32, VANTREL_QUANTIZE_NEVER, 0, VANTREL_PALETTE_EXACT, 0, {NULL, NULL}},
        {1, 32, VANTREL_QUANTIZE_ALWAYS, 1, VANTREL_PALETTE_QUANTIZED, 0, {NULL, NULL}},
        {9, 16, VANTREL_QUANTIZE_NEVER, 1, VANTREL_PALETTE_KEPT, VANTREL_LOSS_MASK_BY_DEPTH, {depth_lost, NULL}},
        {3, 32, VANTREL_QUANTIZE_NEVER, 1, VANTREL_PALETTE_NONE, VANTREL_LOSS_MASK, {type3_mask, NULL}},
        {7, 32, VANTREL_QUANTIZE_NEVER, 1, VANTREL_PALETTE_NONE, VANTREL_LOSS_MASK | VANTREL_LOSS_COLOURS,
         {type7_colours, type7_mask}},
    };
    vantrel_view view;
    size_t i, w;
    memset(&view, 0, sizeof view);
    view.width = 4;
    view.height = 1;
    view.layout = VANTREL_INDEXED8;
    view.pixels = indices;
    view.stride = 4;
    view.mask = mask;
    view.mask_stride = 4;
    view.palette = palette;
    view.palette_size = 2;
    for (i = 0; i < sizeof cases / sizeof *cases; ++i) {
        vantrel_options* options = options_make(cases[i].store_type, cases[i].depth, cases[i].quantize,
                                                VANTREL_QUANTIZER_QUALITY, 0);
        vantrel_encoding* encoding = NULL;
        /* The flag is set for every case, also with 0, so the result does not depend on its
           default. */
        REQUIRE(options && vantrel_options_set_keep_palette(options, cases[i].keep) == VANTREL_OK);
        CHECK(vantrel_encode(&view, options, &encoding, NULL) == VANTREL_OK);
        CHECK(vantrel_encoding_palette(encoding) == cases[i].palette);
        CHECK(vantrel_encoding_losses(encoding) == cases[i].losses);
        /* The loop leaves w at the number of expected sentences. The two checks after it then ask
           for exactly that count and for NULL one place further on. */
        for (w = 0; w < 2 && cases[i].warnings[w]; ++w)
            CHECK(vantrel_encoding_warning(encoding, w) &&
                  strcmp(vantrel_encoding_warning(encoding, w), cases[i].warnings[w]) == 0);
        CHECK(vantrel_encoding_warning_count(encoding) == w);
        CHECK(vantrel_encoding_warning(encoding, w) == NULL);
        /* A kept palette keeps blue first (blue, green, red, team colour in
         * the file); in order of appearance red is. */
        if (cases[i].depth == 32 && (cases[i].palette == VANTREL_PALETTE_KEPT || cases[i].palette == VANTREL_PALETTE_EXACT))
            CHECK((vantrel_encoding_data(encoding)[24] == 255) == (cases[i].palette == VANTREL_PALETTE_KEPT));
        vantrel_encoding_free(encoding);
        vantrel_options_free(options);
    }
}

/* Images encoded with one shared palette share their palette block. */
static void test_shared_palette(void) {
    /* The two pictures differ in size, so the files differ too and only the palette block can be
       the same. */
    sample a = sample_make(16, 8, 9, 32), b = sample_make(9, 5, 9, 32);
    vantrel_view views[2];
    vantrel_shared_palette *shared = NULL, *refused = NULL;
    /* Quantizing is set to never, and yet the encodings below report a quantized palette: the
       shared palette decides and not this option. */
    vantrel_options* options = options_make(9, 32, VANTREL_QUANTIZE_NEVER, VANTREL_QUANTIZER_QUALITY, 0);
    vantrel_encoding* files[2] = {NULL, NULL};
    vantrel_error* error = NULL;
    int i;
    for (i = 0; i < 2; ++i) {
        const sample* s = i ? &b : &a;
        /* No mask is set in either view, so the shared palette is built from the pixels alone. */
        memset(&views[i], 0, sizeof views[i]);
        views[i].width = s->width;
        views[i].height = s->height;
        views[i].layout = VANTREL_RGBA8;
        views[i].pixels = s->rgba;
        views[i].stride = (size_t)s->width * 4;
    }
    REQUIRE(vantrel_shared_palette_new(32, &shared, &error) == VANTREL_OK);
    /* The palette can be given to the options only after it is built, so the order is new, add,
       build, set and encode. */
    CHECK(vantrel_options_set_shared_palette(options, shared) == VANTREL_INVALID_ARGUMENT); /* not built yet */
    CHECK(vantrel_shared_palette_add(shared, &views[0], &error) == VANTREL_OK);
    CHECK(vantrel_shared_palette_add(shared, &views[1], &error) == VANTREL_OK);
    CHECK(vantrel_shared_palette_build(shared, &error) == VANTREL_OK);
    /* Building closes the collection: a picture added later would have no part in the entries. */
    expect_failure(vantrel_shared_palette_add(shared, &views[0], &error), &error, VANTREL_INVALID_ARGUMENT,
                   "The shared palette is already built.");
    /* Encodings may be reading it by now: it is never built anew under them. */
    expect_failure(vantrel_shared_palette_build(shared, &error), &error, VANTREL_INVALID_ARGUMENT,
                   "The shared palette is already built.");
    CHECK(vantrel_options_set_shared_palette(options, shared) == VANTREL_OK);
    for (i = 0; i < 2; ++i) {
        /* Each view goes through the same options, and so through the same palette. */
        CHECK(vantrel_encode(&views[i], options, &files[i], &error) == VANTREL_OK);
        CHECK(vantrel_encoding_palette(files[i]) == VANTREL_PALETTE_QUANTIZED);
    }
    /* Bytes 20 to 1047 are compared, the 4 bytes before the entries and all 256 entries. The check
       is left out if an encoding is missing. */
    if (files[0] && files[1])
        CHECK(memcmp(vantrel_encoding_data(files[0]) + 20, vantrel_encoding_data(files[1]) + 20, 4 + 256 * 4) == 0);
    /* A depth of 24 is refused when the palette is created, and the pointer given stays NULL. */
    expect_failure(vantrel_shared_palette_new(24, &refused, &error), &error, VANTREL_UNSUPPORTED,
                   "Unsupported RLE palette depth.");
    vantrel_encoding_free(files[0]), vantrel_encoding_free(files[1]);
    /* The options were given the shared palette, so they are released before it. */
    vantrel_options_free(options);
    vantrel_shared_palette_free(shared);
    CHECK(refused == NULL);
    sample_free(&a), sample_free(&b);
}

/* Without limits given, every decoding entry reads with the defaults: a file
 * of more pixels than vantrel_default_limits() allows is refused from its
 * header; limits of 0 lift them. */
static void test_no_limits_are_the_defaults(void) {
    static const char refusal[] = "big.rle: Image of 1048576x171 pixels exceeds the limit of 178956970 pixels.";
    static const uint32_t first_row = 0;
    const vantrel_limits defaults = vantrel_default_limits(), lifted = {0, 0};
    size_t size = 0;
    /* 2^20 * 171 pixels are just over the default limit of 178,956,970; with 170 rows it would be
       178,257,920 and allowed. */
    uint8_t* file = blank_file(1u << 20, 171, &size); /* 179,306,496 pixels in 1.4 MB */
    /* Four bytes for each of 2^20 pixels: memory for one row and no more. */
    uint8_t* row = malloc((size_t)4 << 20);
    FILE* out = fopen("capi-big.rle", "wb");
    vantrel_image* image = NULL;
    vantrel_error* error = NULL;
    REQUIRE(file && row && out);
    fwrite(file, 1, size, out);
    fclose(out);
    CHECK(defaults.max_pixels == 178956970u && defaults.max_input_bytes == 0);
    /* NULL limits mean the defaults, not the absence of limits. */
    expect_failure(vantrel_decode(file, size, "big.rle", VANTREL_BGRA8, NULL, &image, &error), &error,
                   VANTREL_LIMIT_EXCEEDED, refusal);
    expect_failure(vantrel_read_file("capi-big.rle", VANTREL_BGRA8, NULL, &image, &error), &error,
                   VANTREL_LIMIT_EXCEEDED,
                   "capi-big.rle: Image of 1048576x171 pixels exceeds the limit of 178956970 pixels.");
    CHECK(image == NULL);
    /* The memory holds a single row of the 171. The refusal has to come from the header, before a
       second row could be written. */
    expect_failure(vantrel_decode_into(file, size, "big.rle", VANTREL_BGRA8, NULL, row, (size_t)4 << 20, NULL, 0,
                                       &error),
                   &error, VANTREL_LIMIT_EXCEEDED, refusal);
    /* The limit counts the whole image, so asking for just one of its rows does not get round it. */
    expect_failure(vantrel_decode_rows(file, size, "big.rle", VANTREL_BGRA8, NULL, &first_row, 1, row,
                                       (size_t)4 << 20, NULL, 0, &error),
                   &error, VANTREL_LIMIT_EXCEEDED, refusal);
    /* The same call with limits of 0 succeeds, which shows that the default limit alone caused the
       refusal above. */
    CHECK(vantrel_decode_rows(file, size, "big.rle", VANTREL_BGRA8, &lifted, &first_row, 1, row, (size_t)4 << 20,
                              NULL, 0, NULL) == VANTREL_OK);
    remove("capi-big.rle");
    free(row);
    free(file);
}

/* A file is read no further than the largest file of the picture its header
 * announces (5 bytes a pixel and a row, and the header): a valid sprite
 * followed by 64 MiB through a pipe decodes while the rest stays unread, and
 * /dev/zero, whose first bytes are no RLE header, fails at once. */
static void test_read_file_reads_no_further_than_the_header_allows(void) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    sample s = sample_make(5, 2, 3, 32);
    size_t size = 0;
    uint8_t* file = sample_encode(&s, 3, 32, &size);
    /* One MiB of pixels is allowed and no limit is set on the input, so only the header can stop
       the reading of /dev/zero. */
    const vantrel_limits limits = {1u << 20, 0};
    int fds[2], status = 0;
    char path[32];
    pid_t writer;
    vantrel_image* image = NULL;
    vantrel_error* error = NULL;
    REQUIRE(file && pipe(fds) == 0);
    /* Header 20, palette block 4 + 1024, 5 bytes for each of 2 rows and 5 for each of 10 pixels:
       1108 bytes. */
    CHECK(vantrel_largest_file_size(5, 2) == 20 + 4 + 1024 + 5 * 2 + 5 * 10);
    CHECK(size <= vantrel_largest_file_size(5, 2));
    writer = fork();
    REQUIRE(writer >= 0);
    if (writer == 0) { /* the endless stream: the sprite, then up to 64 MiB; exits with the MiB taken */
        static uint8_t junk[1 << 16];
        size_t written = 0;
        /* Writing to a pipe whose reader is gone would otherwise kill the child by a signal. Now
           write fails instead, the loop ends and the child can report its count. */
        signal(SIGPIPE, SIG_IGN);
        /* The child must give up its copy of the reading end. While it held one, the pipe would
           still have a reader and the child's write could block for good. */
        close(fds[0]);
        memset(junk, 0xFF, sizeof junk);
        /* 255 cannot be mistaken for a count, which is at most 64. _exit leaves without flushing
           the output buffers copied from the parent. */
        if (write(fds[1], file, size) != (ssize_t)size) _exit(255);
        while (written < ((size_t)64 << 20)) {
            const ssize_t got = write(fds[1], junk, sizeof junk);
            /* Writing fails once the parent has closed its end, and that is the normal way out of
               the loop. */
            if (got <= 0) break;
            written += (size_t)got;
        }
        /* Whole MiB, rounded down, so that the number fits into the 8 bits of an exit status. */
        _exit((int)(written >> 20));
    }
    /* The parent keeps only the reading end; the child is now the one writer of the pipe. */
    close(fds[1]);
    /* On Linux this path opens the pipe behind the descriptor, so a function that takes a file
       name can read from it. */
    snprintf(path, sizeof path, "/dev/fd/%d", fds[0]);
    CHECK(vantrel_read_file(path, VANTREL_RGBA8, NULL, &image, &error) == VANTREL_OK);
    CHECK(image && same_pixels(&s, VANTREL_RGBA8, image->pixels, image->stride, NULL));
    vantrel_image_free(image);
    vantrel_error_free(error);
    /* Closing has to come before waiting. The child may be blocked on a full pipe, and only the
       loss of its last reader makes its write return. */
    close(fds[0]);
    REQUIRE(waitpid(writer, &status, 0) == writer);
    CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0); /* less than 1 MiB taken of the 64 */

#if !defined(VANTREL_TEST_SANITIZED)
    {   /* should it read on after all, it fails in a moment instead of taking the machine's memory */
        struct rlimit address_space;
        /* 1 GiB bounds the whole process from here on, so this stands after the part with the
           pipe. */
        address_space.rlim_cur = address_space.rlim_max = (rlim_t)1 << 30;
        REQUIRE(setrlimit(RLIMIT_AS, &address_space) == 0);
    }
#endif
    /* The device gives zero bytes without end, so the call returns only if the first bytes are
       judged before the rest is read. */
    expect_failure(vantrel_read_file("/dev/zero", VANTREL_RGBA8, &limits, &image, &error), &error,
                   VANTREL_INVALID_FILE, "/dev/zero: Invalid RLE file.");
    CHECK(image == NULL);
    free(file);
    sample_free(&s);
#else
    SKIP("pipes and /dev/zero need Linux");
#endif
}

/* Strides that reach memory before the first row or beyond what size_t and
 * ptrdiff_t hold, on every entry that takes caller memory, and enum values
 * that are none: refused as VANTREL_INVALID_ARGUMENT before any byte is
 * read or written. */
static void test_strides_and_enums_are_checked(void) {
    static const uint32_t rows[2] = {0, 1};
    /* As wrapping offsets the first two mean one and 96 bytes backwards, and the third is the
       first value that ptrdiff_t cannot hold. The last one does fit, but the second row would then
       end 20 bytes beyond it. */
    static const size_t bad_strides[] = {SIZE_MAX, (size_t)-96, (size_t)PTRDIFF_MAX + 1, (size_t)PTRDIFF_MAX};
    sample s = sample_make(5, 2, 9, 32);
    size_t size = 0, i;
    uint8_t* file = sample_encode(&s, 9, 32, &size);
    uint8_t* memory = malloc(256);
    /* The pixels start in the middle of the block. A step of -96 would land inside it, where the
       0xA5 pattern could show it, and not in foreign memory. */
    uint8_t* pixels = memory + 128;
    vantrel_view view;
    vantrel_options* options = vantrel_options_new();
    vantrel_shared_palette* shared = NULL;
    vantrel_encoding* out = NULL;
    vantrel_image* image = NULL;
    vantrel_error* error = NULL;
    int layout_bits = -1;
    vantrel_layout layout;
    REQUIRE(file && memory && options);
    /* Copying the bits of -1 gives the variable a value that is no enumerator without converting
       an integer to the enum. */
    memcpy(&layout, &layout_bits, sizeof layout);
    for (i = 0; i < sizeof bad_strides / sizeof bad_strides[0]; ++i) {
        /* The pattern is laid afresh for each stride, so a change belongs to the calls of this
           turn. */
        memset(memory, 0xA5, 256);
        CHECK(vantrel_decode_into(file, size, NULL, VANTREL_RGBA8, NULL, pixels, bad_strides[i], NULL, 0, NULL) ==
              VANTREL_INVALID_ARGUMENT);
        /* Now the pixel stride is right and only the mask's is wrong. The mask starts 64 bytes
           after the pixels, beyond their 2 * 20 bytes. */
        CHECK(vantrel_decode_into(file, size, NULL, VANTREL_RGBA8, NULL, pixels, 20, pixels + 64, bad_strides[i],
                                  NULL) == VANTREL_INVALID_ARGUMENT);
        CHECK(vantrel_decode_rows(file, size, NULL, VANTREL_RGBA8, NULL, rows, 2, pixels, bad_strides[i], NULL, 0,
                                  NULL) == VANTREL_INVALID_ARGUMENT);
        CHECK(vantrel_decode_rows(file, size, NULL, VANTREL_RGBA8, NULL, rows, 2, pixels, 20, pixels + 64,
                                  bad_strides[i], NULL) == VANTREL_INVALID_ARGUMENT);
        /* pixels[0] must be unchanged even where only the mask stride was wrong: all arguments are
           checked before the first pixel is written. */
        CHECK(memory[0] == 0xA5 && memory[127] == 0xA5 && pixels[0] == 0xA5 && memory[255] == 0xA5);
    }
    /* Encoding: a stride beyond PTRDIFF_MAX, or rows whose last lies beyond its reach. */
    memset(&view, 0, sizeof view);
    view.width = 5;
    view.height = 2;
    view.layout = VANTREL_RGBA8;
    view.pixels = s.rgba;
    vantrel_options_set_store_type(options, 3);
    for (i = 0; i < sizeof bad_strides / sizeof bad_strides[0]; ++i) {
        view.stride = bad_strides[i];
        CHECK(vantrel_encode(&view, options, &out, NULL) == VANTREL_INVALID_ARGUMENT && out == NULL);
        /* The pixel stride is put right before the mask's is spoiled, so each refusal has a single
           cause. */
        view.stride = 20;
        view.mask = s.mask;
        /* Type 3 does not store a mask, but the mask's stride is checked all the same. */
        view.mask_stride = bad_strides[i];
        CHECK(vantrel_encode(&view, options, &out, NULL) == VANTREL_INVALID_ARGUMENT && out == NULL);
        /* Without this the next turn would still carry a mask with a bad stride, and a pixel
           stride let through by mistake would not be noticed. */
        view.mask = NULL;
    }
    view.height = 3;
    /* With a 64-bit ptrdiff_t the stride is 2^62. Row 1 is still within reach, but row 2 would
       start at 2^63, one more than PTRDIFF_MAX. */
    view.stride = (size_t)PTRDIFF_MAX / 2 + 1; /* the third row starts beyond PTRDIFF_MAX */
    CHECK(vantrel_encode(&view, options, &out, NULL) == VANTREL_INVALID_ARGUMENT);
    REQUIRE(vantrel_shared_palette_new(32, &shared, NULL) == VANTREL_OK);
    /* A view added to a shared palette goes through the same check as a view that is encoded. */
    CHECK(vantrel_shared_palette_add(shared, &view, NULL) == VANTREL_INVALID_ARGUMENT);
    view.height = 2;
    /* Two rows again, as many as the sample has, with a stride one byte below the 20 that a row
       needs. */
    view.stride = 19;
    expect_failure(vantrel_shared_palette_add(shared, &view, &error), &error, VANTREL_INVALID_ARGUMENT,
                   "Row stride shorter than a row.");
    view.stride = 20;
    /* Enum values that are none, read as the integers they are. */
    expect_failure(vantrel_decode(file, size, NULL, layout, NULL, &image, &error), &error, VANTREL_INVALID_ARGUMENT,
                   "Unknown pixel layout.");
    /* The file does not exist, yet the layout is what gets refused: the arguments are checked
       before the file is opened. */
    expect_failure(vantrel_read_file("no-such.rle", layout, NULL, &image, &error), &error, VANTREL_INVALID_ARGUMENT,
                   "no-such.rle: Unknown pixel layout.");
    CHECK(vantrel_decode_into(file, size, NULL, layout, NULL, pixels, 20, NULL, 0, NULL) == VANTREL_INVALID_ARGUMENT);
    CHECK(vantrel_decode_rows(file, size, NULL, layout, NULL, rows, 2, pixels, 20, NULL, 0, NULL) ==
          VANTREL_INVALID_ARGUMENT);
    /* The view's stride is valid again at this point, so the layout is its only fault. */
    view.layout = layout;
    CHECK(vantrel_encode(&view, options, &out, NULL) == VANTREL_INVALID_ARGUMENT);
    CHECK(vantrel_shared_palette_add(shared, &view, NULL) == VANTREL_INVALID_ARGUMENT);
    {
        vantrel_quantize quantize;
        vantrel_quantizer quantizer;
        /* The same bits serve for the two other enums, whose setters must refuse them too. */
        memcpy(&quantize, &layout_bits, sizeof quantize);
        memcpy(&quantizer, &layout_bits, sizeof quantizer);
        CHECK(vantrel_options_set_quantize(options, quantize) == VANTREL_INVALID_ARGUMENT);
        CHECK(vantrel_options_set_quantizer(options, quantizer) == VANTREL_INVALID_ARGUMENT);
    }
    vantrel_shared_palette_free(shared);
    vantrel_options_free(options);
    free(memory);
    free(file);
    sample_free(&s);
}

/* An image 0 pixels wide has rows but no pixels: picked or not, they reach
 * no memory, whatever the stride (UBSan saw an offset applied to a null
 * plane). */
static void test_rows_without_pixels_reach_no_memory(void) {
    /* Twenty bytes of header and two row entries of 4 bytes make 28; no row data follows. */
    static const uint8_t empty[28] = {'R', 'L', 8, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0,
                                      8, 0, 0, 0, 8, 0, 0, 0}; /* 0 x 2, type 3 */
    static const uint32_t rows[2] = {1, 0};
    /* SIZE_MAX is refused for images with pixels, as the test above shows. Here no row has a byte
       to place, so the same stride is accepted. */
    static const size_t strides[] = {16, SIZE_MAX};
    uint8_t memory[32];
    size_t i;
    /* The pattern shows whether a call wrote into the memory although there is nothing to write. */
    memset(memory, 0xA5, sizeof memory);
    for (i = 0; i < sizeof strides / sizeof strides[0]; ++i) {
        /* The rows are asked for in reverse order, so the row numbers are still used while no
           pixel is. */
        CHECK(vantrel_decode_rows(empty, sizeof empty, NULL, VANTREL_RGBA8, NULL, rows, 2, memory, strides[i], NULL, 0,
                                  NULL) == VANTREL_OK);
        CHECK(vantrel_decode_into(empty, sizeof empty, NULL, VANTREL_RGBA8, NULL, memory, strides[i], NULL, 0,
                                  NULL) == VANTREL_OK);
    }
    CHECK(memory[0] == 0xA5 && memory[31] == 0xA5);
}

/* The first field is the name given on the command line. A test has to be listed here to be run,
   and the entry of two NULLs ends the list, so it must stay last. */
static const harness_test tests[] = {
    {"version", test_version},
    {"round_trip_from_bgra", test_round_trip_from_bgra},
    {"round_trip_from_rgba", test_round_trip_from_rgba},
    {"round_trip_from_indexed", test_round_trip_from_indexed},
    {"round_trip_from_indexed_alpha", test_round_trip_from_indexed_alpha},
    {"decode_into_padded_strides", test_decode_into_padded_strides},
    {"decode_rows", test_decode_rows},
    {"probe_reads_header_and_palette_only", test_probe_reads_header_and_palette_only},
    {"probe_without_palette", test_probe_without_palette},
    {"probe_short_input", test_probe_short_input},
    {"decode_refuses_bad_input", test_decode_refuses_bad_input},
    {"other_kinds_of_file_are_named", test_other_kinds_of_file_are_named},
    {"arguments_are_checked", test_arguments_are_checked},
    {"encode_too_large", test_encode_too_large},
    {"limits_refuse", test_limits_refuse},
    {"read_file_missing", test_read_file_missing},
    {"io_failures_carry_the_systems_reason", test_io_failures_carry_the_systems_reason},
    {"write_and_read_file", test_write_and_read_file},
    {"palette_modes", test_palette_modes},
    {"refused_write_keeps_the_file", test_refused_write_keeps_the_file},
    {"indexed_decoding_needs_a_palette", test_indexed_decoding_needs_a_palette},
    {"read_file_refuses_before_allocating", test_read_file_refuses_before_allocating},
    {"auto_palette_refuses_once", test_auto_palette_refuses_once},
    {"out_of_memory", test_out_of_memory},
    {"store_type_table", test_store_type_table},
    {"probe_file", test_probe_file},
    {"encoding_tells_what_was_done", test_encoding_tells_what_was_done},
    {"shared_palette", test_shared_palette},
    {"no_limits_are_the_defaults", test_no_limits_are_the_defaults},
    {"read_file_reads_no_further_than_the_header_allows", test_read_file_reads_no_further_than_the_header_allows},
    {"strides_and_enums_are_checked", test_strides_and_enums_are_checked},
    {"rows_without_pixels_reach_no_memory", test_rows_without_pixels_reach_no_memory},
    {NULL, NULL},
};

/* Choosing the test and forming the exit status are left to the harness. Some tests lower the
   limits of the whole process, so one test for each run keeps them from affecting one another. */
int main(int argc, char** argv) { return harness_main(tests, argc, argv); }
