// The encoding side of the C interface: a view of caller memory, encoded
// without a copy into RLE bytes in memory or in a file.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "capi/Failure.h"
#include "image/ImageView.h"
#include "policy/Encoding.h"
#include "policy/SharedPalette.h"
#include "policy/StoreTypes.h"

namespace {

using CApi::argumentError;

// What the writer reads: the caller's memory, with the palette converted to
// the codec's colour order.
struct Source {
    // For an indexed view, view.palette points into the palette array beside it. A copied or moved
    // Source would still point at the old array, so callers declare one locally, have sourceOf()
    // fill it in place and pass on only the view.
    RLE::ImageView view;
    std::array<RLE::Color, 256> palette{};
};

// Strides arrive unsigned and are used signed. A value in the upper half of size_t, such as -4
// cast by a C caller, would turn negative in the cast and walk backwards through memory, so it is
// refused first.
std::ptrdiff_t strideOf(std::size_t stride) {
    if (stride > static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max()))
        throw argumentError("Stride too large.");
    return static_cast<std::ptrdiff_t>(stride);
}

// A view's format, from the integer a caller stored as its layout.
RLE::ViewFormat formatOf(std::int32_t layout) {
    // Mapping by name keeps the C numbers independent of the RLE::ViewFormat values. Switching on
    // a plain integer lets a value such as -1 or 7 reach the throw below.
    switch (layout) {
    case VANTREL_BGRA8: return RLE::ViewFormat::Bgra8;
    case VANTREL_RGBA8: return RLE::ViewFormat::Rgba8;
    case VANTREL_INDEXED_ALPHA8: return RLE::ViewFormat::IndexedAlpha8;
    case VANTREL_INDEXED8: return RLE::ViewFormat::Indexed8;
    default: break;
    }
    throw argumentError("Unknown pixel layout.");
}

// Fills source in place from the caller's view. Pixels and mask are borrowed, so the caller's
// memory must stay valid until the encoding or the palette sampling returns.
void sourceOf(const vantrel_view* view, Source& source) {
    if (!view) throw argumentError("No view.");
    RLE::ImageView& v = source.view;
    v.width = view->width;
    v.height = view->height;
    v.format = formatOf(CApi::integerOf(view->layout));
    v.pixels = view->pixels;
    v.stride = strideOf(view->stride);
    v.mask = view->mask;
    // Without a mask its stride is not even looked at, so an unset mask_stride cannot make the
    // call fail.
    v.maskStride = view->mask ? strideOf(view->mask_stride) : 0;
    // Direct-colour layouts end here: their palette fields are ignored, whatever they hold.
    if (!v.indexed()) return;
    // The upper bound also protects the loop below, which writes into an array of 256 entries; a
    // size of 257 would write past its end.
    if (!view->palette || view->palette_size == 0 || view->palette_size > 256)
        throw argumentError("An indexed view needs a palette of 1 to 256 entries.");
    for (std::uint32_t i = 0; i < view->palette_size; ++i) {
        // Entries are four bytes with opacity last, while RLE::Color is built with it first: the
        // bytes 10, 20, 30, 255 become Color(255, 10, 20, 30).
        const std::uint8_t* entry = view->palette + 4 * i;
        source.palette[i] = RLE::Color(entry[3], entry[0], entry[1], entry[2]);
    }
    v.palette = source.palette.data();
    v.paletteSize = view->palette_size;
}

}  // namespace

// The opaque objects of the C interface: the layer's own values.
struct vantrel_options {
    // May hold a borrowed pointer to a shared palette; deleting the options does not delete that
    // palette.
    Policy::EncodeOptions choices;
};

struct vantrel_shared_palette {
    Policy::SharedPalette palette;
};

struct vantrel_encoding {
    std::vector<std::uint8_t> bytes;
    vantrel_palette palette = VANTREL_PALETTE_NONE;
    std::uint32_t losses = 0;
    std::vector<std::string> warnings;  // one per loss, in the order of the bits
};

namespace {

// None leaves the switch and shares the final return, so a value without a case is also reported
// as no palette.
vantrel_palette paletteOf(Policy::PaletteUsed used) {
    switch (used) {
    case Policy::PaletteUsed::None: break;
    case Policy::PaletteUsed::Exact: return VANTREL_PALETTE_EXACT;
    case Policy::PaletteUsed::Kept: return VANTREL_PALETTE_KEPT;
    case Policy::PaletteUsed::Quantized: return VANTREL_PALETTE_QUANTIZED;
    }
    return VANTREL_PALETTE_NONE;
}

// PartialOpacity shares the final return. A Policy::Loss added without a case here would therefore
// be reported as partial opacity.
std::uint32_t lossBit(Policy::Loss loss) {
    switch (loss) {
    case Policy::Loss::Colours: return VANTREL_LOSS_COLOURS;
    case Policy::Loss::Mask: return VANTREL_LOSS_MASK;
    case Policy::Loss::MaskByDepth: return VANTREL_LOSS_MASK_BY_DEPTH;
    case Policy::Loss::PartialOpacity: break;
    }
    return VANTREL_LOSS_PARTIAL_OPACITY;
}

// The losses as bits, and their warnings (in the order of the losses, which
// is that of the bits).
void tellLosses(const std::vector<Policy::Loss>& losses, const Policy::EncodeOptions& options,
                Policy::PaletteUsed used, vantrel_encoding& result) {
    // Each loss adds one bit and one sentence: Colours and PartialOpacity together give 1 | 8 = 9
    // and two warnings. The warning count matches the number of bits only while the list holds no
    // loss twice.
    for (const Policy::Loss loss : losses) {
        result.losses |= lossBit(loss);
        result.warnings.push_back(Policy::warning(loss, options, used));
    }
}

// Runs encode(view, choices) -> Policy::Encoded and hands the result to *out
// when out is not null.
template <typename Encode>
void encodeView(const vantrel_view* view, const vantrel_options* options, vantrel_encoding** out,
                Encode&& encode) {
    // The options are checked before the view, so a call with both null reports the options.
    if (!options) throw argumentError("No encoding options.");
    Source source;
    sourceOf(view, source);
    // The unique_ptr owns the result while later steps may still throw; a failure in encoding or
    // in building the warnings frees it and leaves *out untouched.
    auto result = std::make_unique<vantrel_encoding>();
    Policy::Encoded encoded = encode(source.view, options->choices);
    result->bytes = std::move(encoded.bytes);
    result->palette = paletteOf(encoded.palette);
    // Losses are worked out from the view and the choices, not from the encoded bytes.
    // encoded.palette is still readable here because only the bytes were moved out.
    tellLosses(Policy::losses(source.view, options->choices), options->choices, encoded.palette, *result);
    // Ownership passes to the caller as the last step, after everything that can throw. With a
    // null out the result is freed on return.
    if (out) *out = result.release();
}

// Sets a choice when valid is true.
vantrel_kind setting(vantrel_options* options, bool valid, void (*set)(Policy::EncodeOptions&, std::uint32_t),
                     std::uint32_t value) {
    // A refused value leaves the options unchanged. The setter is a plain function pointer, so the
    // lambdas passed in cannot capture anything and receive the value as a parameter.
    if (!options || !valid) return VANTREL_INVALID_ARGUMENT;
    set(options->choices, value);
    return VANTREL_OK;
}

// The entries of the layer's store-type table, as C sees them.
const std::vector<vantrel_store_type>& storeTypeTable() {
    // Built once on first use, which C++ makes thread-safe for a local static, and not changed
    // afterwards. The row addresses handed to C callers therefore stay valid.
    static const std::vector<vantrel_store_type> table = [] {
        std::vector<vantrel_store_type> rows;
        // Texts are stored as pointers, not copies, so the policy table's characters must outlive
        // this table and end in a zero byte. The initialisers follow the member order of
        // vantrel_store_type.
        for (const Policy::StoreTypeFacts& t : Policy::storeTypes())
            rows.push_back({t.id, t.name.data(), t.paletted, t.opacityBits, t.colours, t.maskKept,
                            t.stores.data(), t.opacity.data(), t.summary.data()});
        return rows;
    }();
    return table;
}

}  // namespace

extern "C" {

vantrel_kind vantrel_encode(const vantrel_view* view, const vantrel_options* options, vantrel_encoding** out,
                            vantrel_error** error) {
    // Cleared before any check, so every failure leaves null there; encodeView() sets it only on
    // success.
    if (out) *out = nullptr;
    return CApi::guarded(error, "", VANTREL_INVALID_ARGUMENT, [&] {
        // Required here because the bytes have no other way out; encodeView() itself accepts null,
        // which vantrel_write_file relies on.
        if (!out) throw argumentError("No output pointer.");
        encodeView(view, options, out, [](const RLE::ImageView& source, const Policy::EncodeOptions& choices) {
            return Policy::encode(source, choices, "");
        });
    });
}

vantrel_kind vantrel_write_file(const char* path, const vantrel_view* view, const vantrel_options* options,
                                vantrel_encoding** out, vantrel_error** error) {
    if (out) *out = nullptr;
    // A std::string must not be built from a null pointer, so null becomes "" here and is refused
    // inside guarded(), where it can be reported as an error.
    const std::string fileName = path ? path : "";
    // Standard exceptions other than std::bad_alloc count as I/O failures here, unlike in
    // vantrel_encode, where they count as invalid arguments.
    return CApi::guarded(error, fileName, VANTREL_IO, [&] {
        if (!path) throw argumentError("No path.");
        encodeView(view, options, out, [&](const RLE::ImageView& source, const Policy::EncodeOptions& choices) {
            return Policy::write(source, choices, fileName);
        });
    });
}

const std::uint8_t* vantrel_encoding_data(const vantrel_encoding* encoding) {
    // An empty vector's data() need not be null, so the empty case is spelled out.
    return encoding && !encoding->bytes.empty() ? encoding->bytes.data() : nullptr;
}

size_t vantrel_encoding_size(const vantrel_encoding* encoding) { return encoding ? encoding->bytes.size() : 0; }

vantrel_palette vantrel_encoding_palette(const vantrel_encoding* encoding) {
    return encoding ? encoding->palette : VANTREL_PALETTE_NONE;
}

uint32_t vantrel_encoding_losses(const vantrel_encoding* encoding) { return encoding ? encoding->losses : 0; }

size_t vantrel_encoding_warning_count(const vantrel_encoding* encoding) {
    return encoding ? encoding->warnings.size() : 0;
}

const char* vantrel_encoding_warning(const vantrel_encoding* encoding, size_t index) {
    // With two warnings, indices 0 and 1 give text and 2 gives null. The text belongs to the
    // encoding and is not to be freed separately.
    return encoding && index < encoding->warnings.size() ? encoding->warnings[index].c_str() : nullptr;
}

void vantrel_encoding_free(vantrel_encoding* encoding) { delete encoding; }

vantrel_options* vantrel_options_new(void) {
    // The non-throwing new turns a failed allocation into null, as this function has no error
    // pointer to report through.
    auto* options = new (std::nothrow) vantrel_options;
    // Only the store type is set here; the other defaults are those of Policy::EncodeOptions.
    if (options) options->choices.storeType = 9;
    return options;
}

void vantrel_options_free(vantrel_options* options) { delete options; }

vantrel_kind vantrel_options_set_store_type(vantrel_options* options, uint32_t store_type) {
    // Any number: encoding refuses one that is no store type with its message.
    return setting(options, true, [](Policy::EncodeOptions& o, std::uint32_t v) { o.storeType = v; }, store_type);
}

// Fails only on null options. A depth such as 24 is stored as given, whereas
// vantrel_shared_palette_new checks its depth at once.
vantrel_kind vantrel_options_set_palette_depth(vantrel_options* options, uint32_t bits) {
    return setting(options, true, [](Policy::EncodeOptions& o, std::uint32_t v) { o.paletteDepth = v; }, bits);
}

// Enum arguments are read as the integers they are, so that any value a
// caller passes is checked rather than loaded as an enum it is not.
vantrel_kind vantrel_options_set_quantize(vantrel_options* options, vantrel_quantize quantize) {
    const std::int32_t value = CApi::integerOf(quantize);
    // The cast relies on Policy::Quantize numbering its values as vantrel_quantize does, 0 to 2. A
    // new mode needs the same number in both enums and a higher upper bound here.
    return setting(options, value >= 0 && value <= VANTREL_QUANTIZE_AUTO,
                   [](Policy::EncodeOptions& o, std::uint32_t v) { o.quantize = static_cast<Policy::Quantize>(v); },
                   value);
}

vantrel_kind vantrel_options_set_quantizer(vantrel_options* options, vantrel_quantizer quantizer) {
    const std::int32_t value = CApi::integerOf(quantizer);
    return setting(options, value >= 0 && value <= VANTREL_QUANTIZER_OCTREE,
                   [](Policy::EncodeOptions& o, std::uint32_t v) {
                       // Mapped by name, so the two enums may be numbered differently. The range
                       // check leaves only 0 and 1, so anything but octree is quality.
                       o.quantizer = v == VANTREL_QUANTIZER_OCTREE ? Policy::Quantizer::Octree : Policy::Quantizer::Quality;
                   },
                   value);
}

vantrel_kind vantrel_options_set_dither(vantrel_options* options, int dither) {
    // A flag of 2 is refused, not read as true. A negative one turns into a large number in the
    // cast, but setting() drops it because valid is false.
    return setting(options, dither == 0 || dither == 1,
                   [](Policy::EncodeOptions& o, std::uint32_t v) { o.dither = v != 0; }, static_cast<std::uint32_t>(dither));
}

vantrel_kind vantrel_options_set_keep_palette(vantrel_options* options, int keep) {
    return setting(options, keep == 0 || keep == 1,
                   [](Policy::EncodeOptions& o, std::uint32_t v) { o.keepPalette = v != 0; }, static_cast<std::uint32_t>(keep));
}

vantrel_kind vantrel_options_set_shared_palette(vantrel_options* options, const vantrel_shared_palette* palette) {
    // The palette must be built before it is attached; null is accepted and detaches the current
    // one.
    if (!options || (palette && !palette->palette.built())) return VANTREL_INVALID_ARGUMENT;
    // Points inside the caller's handle, so freeing that handle while these options are still used
    // for encoding would leave a dangling pointer.
    options->choices.sharedPalette = palette ? &palette->palette : nullptr;
    return VANTREL_OK;
}

vantrel_kind vantrel_shared_palette_new(uint32_t palette_depth, vantrel_shared_palette** out, vantrel_error** error) {
    if (out) *out = nullptr;
    return CApi::guarded(error, "", VANTREL_INVALID_ARGUMENT, [&] {
        if (!out) throw argumentError("No output pointer.");
        // A wrong depth is reported as VANTREL_UNSUPPORTED, not as an invalid argument, so callers
        // can tell it from a null pointer.
        if (palette_depth != 16 && palette_depth != 32)
            throw RLE::Error(RLE::ErrorKind::Unsupported, "Unsupported RLE palette depth.");
        *out = new vantrel_shared_palette{Policy::SharedPalette(palette_depth)};
    });
}

vantrel_kind vantrel_shared_palette_add(vantrel_shared_palette* palette, const vantrel_view* view,
                                        vantrel_error** error) {
    return CApi::guarded(error, "", VANTREL_INVALID_ARGUMENT, [&] {
        if (!palette) throw argumentError("No shared palette.");
        // The converted palette lives in this local and ends with the call, so add() must take
        // what it needs from the view before returning.
        Source source;
        sourceOf(view, source);
        palette->palette.add(source.view);
    });
}

vantrel_kind vantrel_shared_palette_build(vantrel_shared_palette* palette, vantrel_error** error) {
    return CApi::guarded(error, "", VANTREL_INVALID_ARGUMENT, [&] {
        if (!palette) throw argumentError("No shared palette.");
        palette->palette.build();
    });
}

void vantrel_shared_palette_free(vantrel_shared_palette* palette) { delete palette; }

const vantrel_store_type* vantrel_store_type_at(size_t index) {
    const std::vector<vantrel_store_type>& table = storeTypeTable();
    return index < table.size() ? &table[index] : nullptr;
}

const vantrel_store_type* vantrel_find_store_type(uint32_t id) {
    // Ids have gaps and are not positions: in the order 1, 3, 6, 7, 8, 9, id 6 sits at index 2.
    // The pointer returned is the one vantrel_store_type_at gives for that row.
    for (const vantrel_store_type& type : storeTypeTable())
        if (type.id == id) return &type;
    return nullptr;
}

}  // extern "C"
