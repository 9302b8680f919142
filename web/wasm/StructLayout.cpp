// vantrel.mjs reads and writes the C interface's structs by byte offset.
// These checks hold those offsets to the header, so that a change to a
// struct fails this build instead of corrupting memory in the page.
#include <cstddef>

#include "vantrel.h"

// The offsets below hold only with four-byte pointers and sizes; a 64-bit build would move the
// fields behind a pointer. This check comes first to name that cause.
static_assert(sizeof(void*) == 4 && sizeof(size_t) == 4, "vantrel.mjs assumes wasm32");

// Six four-byte slots lead up to the description at 24; its 96 bytes end at 120, and the palette
// fills the 1024 bytes up to 1144.
static_assert(offsetof(vantrel_info, width) == 0);
static_assert(offsetof(vantrel_info, height) == 4);
static_assert(offsetof(vantrel_info, store_type) == 8);
static_assert(offsetof(vantrel_info, palette_depth) == 12);
static_assert(offsetof(vantrel_info, color_count) == 16);
static_assert(offsetof(vantrel_info, has_mask) == 20);
static_assert(offsetof(vantrel_info, description) == 24);
static_assert(sizeof(vantrel_info::description) == 96);
static_assert(offsetof(vantrel_info, palette) == 120);
static_assert(sizeof(vantrel_info) == 1144);

// The info struct is embedded at offset 0, so its own offsets apply unchanged here, and the layout
// field starts at its size, 1144. A field added to the info struct moves everything after it.
static_assert(offsetof(vantrel_image, info) == 0);
static_assert(offsetof(vantrel_image, layout) == 1144);
static_assert(offsetof(vantrel_image, pixels) == 1148);
static_assert(offsetof(vantrel_image, stride) == 1152);
static_assert(offsetof(vantrel_image, mask) == 1156);
static_assert(offsetof(vantrel_image, mask_stride) == 1160);

// Each limit takes an eight-byte slot, even though size_t has four bytes in this build.
static_assert(offsetof(vantrel_limits, max_pixels) == 0);
static_assert(offsetof(vantrel_limits, max_input_bytes) == 8);
static_assert(sizeof(vantrel_limits) == 16);

// Nine four-byte slots without gaps make up the 36 bytes.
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

// The size check also catches a field appended at the end, which would leave the four offsets
// unchanged.
static_assert(offsetof(vantrel_encode_options, store_type) == 0);
static_assert(offsetof(vantrel_encode_options, palette_depth) == 4);
static_assert(offsetof(vantrel_encode_options, palette_mode) == 8);
static_assert(offsetof(vantrel_encode_options, dither) == 12);
static_assert(sizeof(vantrel_encode_options) == 16);

// The size of a C enum is up to the compiler and its flags. One that shrank to a byte could shift
// the fields behind it or leave a four-byte access covering more than the value.
static_assert(sizeof(vantrel_layout) == 4 && sizeof(vantrel_palette_mode) == 4 &&
              sizeof(vantrel_kind) == 4);
// Renumbering an enumerator would still compile and keep every offset, yet change the meaning of a
// number passed across the interface, so the values are pinned as well.
static_assert(VANTREL_RGBA8 == 1 && VANTREL_INDEXED8 == 3);
static_assert(VANTREL_PALETTE_EXACT == 0 && VANTREL_PALETTE_QUANTIZE == 1 &&
              VANTREL_PALETTE_OCTREE == 2 && VANTREL_PALETTE_AUTO == 3 &&
              VANTREL_PALETTE_AUTO_OCTREE == 4);
// Pinning the first and last of these values catches a kind inserted between them that pushes the
// later ones up.
static_assert(VANTREL_INVALID_FILE == 1 && VANTREL_OUT_OF_MEMORY == 8);
