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
 *
 * ABI policy (version 1): what may grow is an opaque object that the library
 * allocates, read and set through functions: vantrel_options (encoding
 * choices), vantrel_encoding (an encoded file and what was done to make it),
 * vantrel_shared_palette and vantrel_error. A new choice or fact comes as a
 * new function; existing ones keep their meaning. The plain structs
 * (vantrel_limits, vantrel_info, vantrel_image, vantrel_view,
 * vantrel_store_type) and the values of the enums are fixed for version 1:
 * they never change size or layout, and enums only gain values. Enum
 * arguments are checked: a value the library does not know is refused
 * (VANTREL_INVALID_ARGUMENT), never misread.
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
/* For VANTREL_IO: the system's errno value for the refusal (ENOSPC, EACCES,
 * ...), for a caller to say why in its own words (strerror); 0 when unknown. */
VANTREL_API int vantrel_error_system_error(const vantrel_error* error);
VANTREL_API void vantrel_error_free(vantrel_error* error);

/* Limits on what a file may make the library allocate; 0 means no limit.
 * Every function that takes limits reads with vantrel_default_limits() when
 * given NULL; a caller raises or lifts them by passing its own. */
typedef struct vantrel_limits {
    uint64_t max_pixels;      /* width * height */
    uint64_t max_input_bytes; /* size of the file or buffer */
} vantrel_limits;

/* The limits every door of the project reads with unless its caller says
 * otherwise: 178,956,970 pixels (the figure common image libraries refuse
 * above), no limit on the input's size. */
VANTREL_API vantrel_limits vantrel_default_limits(void);

/* The most bytes of a file whose header announces width x height pixels
 * that a decoding uses (the header and palette block, 5 bytes a row and 5 a
 * pixel): a caller reading a stream for the library reads no further, as
 * vantrel_read_file does. */
VANTREL_API uint64_t vantrel_largest_file_size(uint32_t width, uint32_t height);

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
/* The same from the file at path, of which no more is read than the header
 * and the palette block. */
VANTREL_API vantrel_kind vantrel_probe_file(const char* path, vantrel_info* info, vantrel_error** error);

typedef enum vantrel_layout {
    VANTREL_BGRA8 = 0,          /* 4 bytes a pixel: blue, green, red, opacity */
    VANTREL_RGBA8 = 1,          /* 4 bytes a pixel: red, green, blue, opacity */
    VANTREL_INDEXED_ALPHA8 = 2, /* 2 bytes a pixel: palette index, opacity (paletted store types) */
    VANTREL_INDEXED8 = 3,       /* 1 byte a pixel: palette index; encoding only, opacity from the palette */
    /* Not layouts: with these two, every int is a value of the type, so that
     * C++ (inside the library, or a C++ caller) may hold any int a caller
     * passes without undefined behaviour, and the library refuses it
     * (VANTREL_INVALID_ARGUMENT) rather than misreading it. */
    VANTREL_LAYOUT_MIN_ENUM = -0x7FFFFFFF - 1,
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
 * limits may be NULL (the defaults); a file beyond them is refused from its
 * header, before any pixel buffer is allocated. */
VANTREL_API vantrel_kind vantrel_decode(const uint8_t* data, size_t size, const char* name,
                                        vantrel_layout layout, const vantrel_limits* limits,
                                        vantrel_image** image, vantrel_error** error);
/* The same, reading the file at path (the path names it in messages): its
 * header and palette block first, checked, and then no more of it than the
 * largest file of the picture they announce can hold (5 bytes a pixel and a
 * row, and the header), so that a device or an endless stream costs no more
 * than that picture. */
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

/* Decodes only the row_count rows that rows names (each below the height,
 * in any order), the i-th into row i of pixels and of mask, as
 * vantrel_decode_into does: for previews of images of any size, at a cost
 * that follows the rows named. Rows not named are neither read nor checked. */
VANTREL_API vantrel_kind vantrel_decode_rows(const uint8_t* data, size_t size, const char* name,
                                             vantrel_layout layout, const vantrel_limits* limits,
                                             const uint32_t* rows, size_t row_count, uint8_t* pixels,
                                             size_t stride, uint8_t* mask, size_t mask_stride,
                                             vantrel_error** error);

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

/* Where the palette of the paletted store types comes from. */
typedef enum vantrel_quantize {
    VANTREL_QUANTIZE_NEVER = 0,  /* every colour kept; more than 256 fail (VANTREL_TOO_MANY_COLORS) */
    VANTREL_QUANTIZE_ALWAYS = 1, /* the quantizer's palette, also when the colours would fit */
    VANTREL_QUANTIZE_AUTO = 2,   /* the exact palette where the colours fit, else the quantizer's */
    VANTREL_QUANTIZE_MIN_ENUM = -0x7FFFFFFF - 1, /* not values, as VANTREL_LAYOUT_MIN_ENUM */
    VANTREL_QUANTIZE_MAX_ENUM = 0x7FFFFFFF
} vantrel_quantize;

typedef enum vantrel_quantizer {
    VANTREL_QUANTIZER_QUALITY = 0, /* variance split and k-means; team colour kept, never dithered */
    VANTREL_QUANTIZER_OCTREE = 1,  /* the classic octree and its error diffusion */
    VANTREL_QUANTIZER_MIN_ENUM = -0x7FFFFFFF - 1, /* not values, as VANTREL_LAYOUT_MIN_ENUM */
    VANTREL_QUANTIZER_MAX_ENUM = 0x7FFFFFFF
} vantrel_quantizer;

/* One palette for many images (sprites shown together), made by the quality
 * quantizer: add every image, build once, then give it to the options of each
 * encoding. Adding and building are not thread-safe; once built it may be
 * used by many encodings at a time, and must outlive them. Adding to a built
 * palette, or building it again, is refused (VANTREL_INVALID_ARGUMENT). */
typedef struct vantrel_shared_palette vantrel_shared_palette;
VANTREL_API vantrel_kind vantrel_shared_palette_new(uint32_t palette_depth, vantrel_shared_palette** out,
                                                    vantrel_error** error);
VANTREL_API vantrel_kind vantrel_shared_palette_add(vantrel_shared_palette* palette, const vantrel_view* view,
                                                    vantrel_error** error);
VANTREL_API vantrel_kind vantrel_shared_palette_build(vantrel_shared_palette* palette, vantrel_error** error);
VANTREL_API void vantrel_shared_palette_free(vantrel_shared_palette* palette);

/* The choices of an encoding. vantrel_options_new gives the defaults: store
 * type 9, 32-bit palette entries, VANTREL_QUANTIZE_NEVER, the quality
 * quantizer, no dithering, kept palettes, no shared palette. The setters of
 * enums and flags refuse values that are none (VANTREL_INVALID_ARGUMENT) and
 * leave the options as they were; a store type or palette depth that is none
 * is refused by the encoding, with its message. */
typedef struct vantrel_options vantrel_options;
VANTREL_API vantrel_options* vantrel_options_new(void); /* NULL when out of memory */
VANTREL_API void vantrel_options_free(vantrel_options* options);
VANTREL_API vantrel_kind vantrel_options_set_store_type(vantrel_options* options, uint32_t store_type);
VANTREL_API vantrel_kind vantrel_options_set_palette_depth(vantrel_options* options, uint32_t bits); /* 16 or 32 */
VANTREL_API vantrel_kind vantrel_options_set_quantize(vantrel_options* options, vantrel_quantize quantize);
VANTREL_API vantrel_kind vantrel_options_set_quantizer(vantrel_options* options, vantrel_quantizer quantizer);
/* Spread the rounding error to the neighbours (0 or 1). */
VANTREL_API vantrel_kind vantrel_options_set_dither(vantrel_options* options, int dither);
/* 1 (the default): an indexed view keeps its palette order and its indices
 * unless VANTREL_QUANTIZE_ALWAYS or a shared palette asks for a quantizer (an
 * entry's team colour is the mask value most of its visible pixels carry);
 * 0: its colours are sampled in order of first appearance like any others. */
VANTREL_API vantrel_kind vantrel_options_set_keep_palette(vantrel_options* options, int keep);
/* A built shared palette (or NULL for none), borrowed. Giving one asks for it:
 * VANTREL_QUANTIZE_NEVER is taken as _ALWAYS, _AUTO still keeps exact
 * palettes where the colours fit; the octree quantizer ignores it. */
VANTREL_API vantrel_kind vantrel_options_set_shared_palette(vantrel_options* options,
                                                            const vantrel_shared_palette* palette);

/* Which palette a written file got. */
typedef enum vantrel_palette {
    VANTREL_PALETTE_NONE = 0,      /* a store type without palette */
    VANTREL_PALETTE_EXACT = 1,     /* every visible colour, in order of first appearance */
    VANTREL_PALETTE_KEPT = 2,      /* the indexed view's own palette, in its order */
    VANTREL_PALETTE_QUANTIZED = 3, /* the quantizer's or the shared one */
    VANTREL_PALETTE_MAX_ENUM = 0x7FFFFFFF
} vantrel_palette;

/* What the store type or palette depth dropped of the view: bits of
 * vantrel_encoding_losses, for the caller to tell its user. */
#define VANTREL_LOSS_COLOURS 1u       /* a shadow type: some visible pixel had a colour other than black */
#define VANTREL_LOSS_MASK 2u          /* a mask marking some visible pixel, given to a store type
                                       * without team colour */
#define VANTREL_LOSS_MASK_BY_DEPTH 4u /* the same given to 16-bit palette entries, which hold none */
#define VANTREL_LOSS_PARTIAL_OPACITY 8u /* a type without opacity (1, 3): partly transparent pixels
                                         * became opaque, or dithered a pattern of opaque and
                                         * transparent ones (not with the quality quantizer's palette) */

/* An encoded file and what was done to make it. */
typedef struct vantrel_encoding vantrel_encoding;
/* The file's bytes; NULL and 0 for vantrel_write_file's result. */
VANTREL_API const uint8_t* vantrel_encoding_data(const vantrel_encoding* encoding);
VANTREL_API size_t vantrel_encoding_size(const vantrel_encoding* encoding);
VANTREL_API vantrel_palette vantrel_encoding_palette(const vantrel_encoding* encoding);
VANTREL_API uint32_t vantrel_encoding_losses(const vantrel_encoding* encoding);
/* One sentence a loss for the caller's user, in the order of the bits above,
 * in the words the tool uses after a file's name, e.g. "type 1 keeps no
 * partial opacity: partly transparent pixels became opaque (types 8 and 9
 * keep 5-bit opacity)". The index-th, or NULL from the count on; it lives as
 * long as the encoding. */
VANTREL_API size_t vantrel_encoding_warning_count(const vantrel_encoding* encoding);
VANTREL_API const char* vantrel_encoding_warning(const vantrel_encoding* encoding, size_t index);
VANTREL_API void vantrel_encoding_free(vantrel_encoding* encoding);

/* Encodes view into memory: *out is a new encoding (NULL on failure). */
VANTREL_API vantrel_kind vantrel_encode(const vantrel_view* view, const vantrel_options* options,
                                        vantrel_encoding** out, vantrel_error** error);
/* Encodes view into the file at path; out (may be NULL) receives what was
 * done. The file is replaced only once the whole new file is written, so a
 * failure leaves an existing file as it was. */
VANTREL_API vantrel_kind vantrel_write_file(const char* path, const vantrel_view* view,
                                            const vantrel_options* options, vantrel_encoding** out,
                                            vantrel_error** error);

/* The store types, in the order 1, 3, 6, 7, 8, 9: what each keeps of a
 * picture, for help texts, menus and checks. Static data, never freed. */
typedef struct vantrel_store_type {
    uint32_t id;
    const char* name;      /* "type 9": the start of a decoded file's description */
    int paletted;          /* a 256-entry palette: palette depth and quantizing apply */
    uint32_t opacity_bits; /* 1: opaque or transparent (6: a fixed shadow); 5: 32 levels */
    int colours;           /* 0 for the shadow types: every pixel is black */
    int mask_kept;         /* a team-colour value per palette entry (32-bit entries only) */
    const char* stores;    /* what a pixel holds, e.g. "palette indices" */
    const char* opacity;   /* what becomes of opacity, e.g. "5-bit" */
    const char* summary;   /* one line for a menu, e.g. "palette indices with opacity" */
} vantrel_store_type;
/* The index-th store type, or NULL from the count of them on. */
VANTREL_API const vantrel_store_type* vantrel_store_type_at(size_t index);
/* The store type with that number, or NULL. */
VANTREL_API const vantrel_store_type* vantrel_find_store_type(uint32_t id);

#ifdef __cplusplus
}
#endif

#endif /* VANTREL_H */
