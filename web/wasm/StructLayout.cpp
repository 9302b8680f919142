// vantrel.mjs reads and writes the C interface's structs by byte offset.
// These checks hold those offsets to the header, so that a change to a
// struct fails this build instead of corrupting memory in the page.
#include <cstddef>

#include "vantrel.h"

// Compile-time checks only, so nothing here runs or adds to the module. They pin field offsets,
// struct sizes, type widths and constant values in turn. The pointer and size_t check comes first
// because the later numbers rest on four-byte pointers; a 64-bit build stops here.
static_assert(sizeof(void*) == 4 && sizeof(size_t) == 4, "vantrel.mjs assumes wasm32");

static_assert(offsetof(vantrel_info, width) == 0);
static_assert(offsetof(vantrel_info, height) == 4);
static_assert(offsetof(vantrel_info, store_type) == 8);
static_assert(offsetof(vantrel_info, palette_depth) == 12);
static_assert(offsetof(vantrel_info, color_count) == 16);
static_assert(offsetof(vantrel_info, has_mask) == 20);
static_assert(offsetof(vantrel_info, description) == 24);
// The length matters as well as the start: 24 + 96 = 120, exactly where palette begins, and the
// 1144 total leaves 1024 bytes from there to the end.
static_assert(sizeof(vantrel_info::description) == 96);
static_assert(offsetof(vantrel_info, palette) == 120);
static_assert(sizeof(vantrel_info) == 1144);

static_assert(offsetof(vantrel_image, info) == 0);
// The info struct is embedded by value, so its size sets this offset; growing vantrel_info moves
// each field from here on.
static_assert(offsetof(vantrel_image, layout) == 1144);
static_assert(offsetof(vantrel_image, pixels) == 1148);
static_assert(offsetof(vantrel_image, stride) == 1152);
static_assert(offsetof(vantrel_image, mask) == 1156);
static_assert(offsetof(vantrel_image, mask_stride) == 1160);

static_assert(offsetof(vantrel_limits, max_pixels) == 0);
// Each limit has an eight-byte slot, unlike the four-byte steps in the other structs.
static_assert(offsetof(vantrel_limits, max_input_bytes) == 8);
static_assert(sizeof(vantrel_limits) == 16);

static_assert(offsetof(vantrel_view, width) == 0);
static_assert(offsetof(vantrel_view, height) == 4);
static_assert(offsetof(vantrel_view, layout) == 8);
static_assert(offsetof(vantrel_view, pixels) == 12);
static_assert(offsetof(vantrel_view, stride) == 16);
static_assert(offsetof(vantrel_view, mask) == 20);
static_assert(offsetof(vantrel_view, mask_stride) == 24);
static_assert(offsetof(vantrel_view, palette) == 28);
static_assert(offsetof(vantrel_view, palette_size) == 32);
static_assert(sizeof(vantrel_view) == 36);

static_assert(offsetof(vantrel_store_type, id) == 0);
static_assert(offsetof(vantrel_store_type, name) == 4);
static_assert(offsetof(vantrel_store_type, paletted) == 8);
static_assert(offsetof(vantrel_store_type, opacity_bits) == 12);
static_assert(offsetof(vantrel_store_type, colours) == 16);
static_assert(offsetof(vantrel_store_type, mask_kept) == 20);
static_assert(offsetof(vantrel_store_type, stores) == 24);
static_assert(offsetof(vantrel_store_type, opacity) == 28);
static_assert(offsetof(vantrel_store_type, summary) == 32);

// A narrower type could leave the offsets unchanged through padding, yet a 32-bit access would
// then touch the padding bytes too.
static_assert(sizeof(vantrel_layout) == 4 && sizeof(vantrel_quantize) == 4 &&
              sizeof(vantrel_quantizer) == 4 && sizeof(vantrel_kind) == 4);
static_assert(VANTREL_RGBA8 == 1 && VANTREL_INDEXED8 == 3);
// Renumbering a constant moves no field, so the layout checks above would still pass; the values
// need their own.
static_assert(VANTREL_QUANTIZE_NEVER == 0 && VANTREL_QUANTIZE_ALWAYS == 1 && VANTREL_QUANTIZE_AUTO == 2);
static_assert(VANTREL_QUANTIZER_QUALITY == 0 && VANTREL_QUANTIZER_OCTREE == 1);
static_assert(VANTREL_INVALID_FILE == 1 && VANTREL_OUT_OF_MEMORY == 8 && VANTREL_TOO_MANY_COLORS == 9);
