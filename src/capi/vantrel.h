/* Vantrel's C interface: probe, decode and encode RLE sprite files.
 *
 * C99, no exception crosses it, and separate calls may run on separate
 * threads at once: nothing is shared between calls. Every function that can
 * fail returns a vantrel_kind (VANTREL_OK on success) and, when the caller
 * passes an error pointer, stores a new vantrel_error there on failure (NULL
 * on success), which the caller frees with vantrel_error_free. Everything the
 * library allocates for the caller is freed with the matching free function;
 * on failure no output is left allocated (*image and *out are NULL).
 *
 * Pixel layouts: see vantrel_layout. Row strides are in bytes and at least
 * the row's length. Palettes handed out or taken are 256 or fewer entries of
 * four bytes: red, green, blue, then the entry's fourth byte (the team-colour
 * value in a decoded palette; the opacity in a palette given for encoding).
 */
#ifndef VANTREL_H
#define VANTREL_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && defined(VANTREL_SHARED)
#  if defined(VANTREL_BUILDING)
#    define VANTREL_API __declspec(dllexport)
#  else
#    define VANTREL_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define VANTREL_API __attribute__((visibility("default")))
#else
#  define VANTREL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of the library, as "MAJOR.MINOR.PATCH". */
VANTREL_API const char* vantrel_version(void);

/* The bytes that vantrel_probe needs at most: the header and the palette block. */
#define VANTREL_PROBE_BYTES 1048

typedef enum vantrel_kind {
    VANTREL_OK = 0,
    VANTREL_INVALID_FILE = 1,     /* not an RLE file, or a value no writer produces */
    VANTREL_TRUNCATED = 2,        /* the file ends before what its header promises */
    VANTREL_TOO_LARGE = 3,        /* beyond what the format or the machine can hold */
    VANTREL_LIMIT_EXCEEDED = 4,   /* beyond a limit of vantrel_limits */
    VANTREL_UNSUPPORTED = 5,      /* store type, palette depth, layout not handled */
    VANTREL_INVALID_ARGUMENT = 6, /* null pointers, strides shorter than a row, ... */
    VANTREL_IO = 7,               /* the file system refused a read or write */
    VANTREL_OUT_OF_MEMORY = 8,
    VANTREL_TOO_MANY_COLORS = 9,  /* an exact palette asked for, more than 256 colours given */
    VANTREL_KIND_MAX_ENUM = 0x7FFFFFFF /* not a kind: keeps the type int-sized */
} vantrel_kind;

typedef struct vantrel_error vantrel_error;
VANTREL_API vantrel_kind vantrel_error_kind(const vantrel_error* error);
/* The library's own message, e.g. "Unexpected end of file.". */
VANTREL_API const char* vantrel_error_message(const vantrel_error* error);
/* The file or name the failure concerns; "" when none. */
VANTREL_API const char* vantrel_error_name(const vantrel_error* error);
/* "NAME: MESSAGE", or MESSAGE alone when there is no name. */
VANTREL_API const char* vantrel_error_text(const vantrel_error* error);
VANTREL_API void vantrel_error_free(vantrel_error* error);

/* Limits on what a file may make the library allocate; 0 means no limit. */
typedef struct vantrel_limits {
    uint64_t max_pixels;      /* width * height */
    uint64_t max_input_bytes; /* size of the file or buffer */
} vantrel_limits;

/* What the first bytes of a file say, without decoding any pixel. */
typedef struct vantrel_info {
    uint32_t width;
    uint32_t height;
    uint32_t store_type;    /* 1, 3, 6, 7, 8 or 9 */
    uint32_t palette_depth; /* 16 or 32 for a file with a palette block, else 0 */
    uint32_t color_count;   /* 256 with a palette block, else 0 */
    int has_mask;           /* 1 when decoding gives a team-colour mask plane */
    char description[96];   /* e.g. "type 9 (paletted 32 bit, 256 colors + team color)" */
    uint8_t palette[256 * 4]; /* red, green, blue, team colour; zeros without palette */
} vantrel_info;

/* Reads the header and palette block of data (size bytes; VANTREL_PROBE_BYTES
 * suffice). name (may be NULL) names the file in messages. */
VANTREL_API vantrel_kind vantrel_probe(const uint8_t* data, size_t size, const char* name,
                                       vantrel_info* info, vantrel_error** error);

typedef enum vantrel_layout {
    VANTREL_BGRA8 = 0,          /* 4 bytes a pixel: blue, green, red, opacity */
    VANTREL_RGBA8 = 1,          /* 4 bytes a pixel: red, green, blue, opacity */
    VANTREL_INDEXED_ALPHA8 = 2, /* 2 bytes a pixel: palette index, opacity (paletted store types) */
    VANTREL_INDEXED8 = 3,       /* 1 byte a pixel: palette index; encoding only, opacity from the palette */
    /* Not a layout: lets C++ inside the library take any int a caller passes
     * and refuse it (VANTREL_INVALID_ARGUMENT) rather than misread it. */
    VANTREL_LAYOUT_MAX_ENUM = 0x7FFFFFFF
} vantrel_layout;

/* A decoded image owned by the library. */
typedef struct vantrel_image {
    vantrel_info info;
    vantrel_layout layout;
    uint8_t* pixels;
    size_t stride;
    uint8_t* mask; /* one team-colour byte a pixel, or NULL when the file has no mask plane */
    size_t mask_stride;
} vantrel_image;

/* Decodes data into a new image in the given layout (VANTREL_BGRA8,
 * VANTREL_RGBA8, or VANTREL_INDEXED_ALPHA8 for the paletted store types).
 * limits may be NULL (no limit); a file beyond them is refused before any
 * pixel buffer is allocated. */
VANTREL_API vantrel_kind vantrel_decode(const uint8_t* data, size_t size, const char* name,
                                        vantrel_layout layout, const vantrel_limits* limits,
                                        vantrel_image** image, vantrel_error** error);
/* The same, reading the file at path (the path names it in messages). */
VANTREL_API vantrel_kind vantrel_read_file(const char* path, vantrel_layout layout,
                                           const vantrel_limits* limits, vantrel_image** image,
                                           vantrel_error** error);
VANTREL_API void vantrel_image_free(vantrel_image* image);

/* Decodes into caller memory: pixels holds height rows of stride bytes in the
 * given layout; mask (may be NULL) height rows of mask_stride bytes, filled
 * only when the file has a mask plane. Probe first for the size. */
VANTREL_API vantrel_kind vantrel_decode_into(const uint8_t* data, size_t size, const char* name,
                                             vantrel_layout layout, const vantrel_limits* limits,
                                             uint8_t* pixels, size_t stride, uint8_t* mask,
                                             size_t mask_stride, vantrel_error** error);

/* Caller memory to encode from; nothing is copied. */
typedef struct vantrel_view {
    uint32_t width;
    uint32_t height;
    vantrel_layout layout;
    const uint8_t* pixels;
    size_t stride;
    const uint8_t* mask; /* one team-colour byte a pixel, or NULL */
    size_t mask_stride;
    const uint8_t* palette; /* indexed layouts: entries of red, green, blue, opacity */
    uint32_t palette_size;  /* 1..256 for indexed layouts */
} vantrel_view;

typedef enum vantrel_palette_mode {
    VANTREL_PALETTE_EXACT = 0,       /* every colour kept; more than 256 colours fail */
    VANTREL_PALETTE_QUANTIZE = 1,    /* the high-quality quantizer */
    VANTREL_PALETTE_OCTREE = 2,      /* the classic octree */
    VANTREL_PALETTE_AUTO = 3,        /* exact when the image fits, else VANTREL_PALETTE_QUANTIZE */
    VANTREL_PALETTE_AUTO_OCTREE = 4, /* exact when the image fits, else VANTREL_PALETTE_OCTREE */
    VANTREL_PALETTE_MODE_MAX_ENUM = 0x7FFFFFFF /* not a mode, as VANTREL_LAYOUT_MAX_ENUM */
} vantrel_palette_mode;

typedef struct vantrel_encode_options {
    uint32_t store_type;    /* 1, 3, 6, 7, 8 or 9 */
    uint32_t palette_depth; /* 16 or 32; 0 means 32 */
    vantrel_palette_mode palette_mode;
    int dither;             /* spread the rounding error to the neighbours */
} vantrel_encode_options;

/* Encodes view into a new buffer (*out, *out_size), freed with vantrel_free.
 * With VANTREL_PALETTE_EXACT, _AUTO or _AUTO_OCTREE an indexed view keeps its
 * palette order and its indices (an entry's team colour is the mask value
 * most of its visible pixels carry); the quantizing modes build a palette of
 * its colours. */
VANTREL_API vantrel_kind vantrel_encode(const vantrel_view* view,
                                        const vantrel_encode_options* options, uint8_t** out,
                                        size_t* out_size, vantrel_error** error);
/* Encodes view into the file at path. The file is replaced only once the
 * whole new file is written, so a failure leaves an existing file as it was. */
VANTREL_API vantrel_kind vantrel_write_file(const char* path, const vantrel_view* view,
                                            const vantrel_encode_options* options,
                                            vantrel_error** error);
VANTREL_API void vantrel_free(void* buffer);

#ifdef __cplusplus
}
#endif

#endif /* VANTREL_H */
