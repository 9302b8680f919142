// The compiled part of the Python package: a thin layer over the C interface.
// Decoded planes are handed to Python through the buffer protocol without a
// copy (Decoding.cpp), and the interpreter lock is released while the library
// works.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Decoding.h"
#include "Errors.h"
#include "vantrel.h"

namespace py = pybind11;

namespace {

using VantrelPython::run;
using VantrelPython::runLocked;

// A caller's bytes-like object, held (and so kept alive) while in use.
class HeldBuffer {
public:
    explicit HeldBuffer(PyObject* object) {
        if (PyObject_GetBuffer(object, &view, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) != 0)
            throw py::error_already_set();
    }
    ~HeldBuffer() { PyBuffer_Release(&view); }
    HeldBuffer(const HeldBuffer&) = delete;
    HeldBuffer& operator=(const HeldBuffer&) = delete;

    const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(view.buf); }
    std::size_t size() const { return static_cast<std::size_t>(view.len); }
    // Whether the elements are unsigned bytes (as in bytes and uint8 arrays).
    bool holdsBytes() const {
        std::string_view format = view.format ? view.format : "B";
        if (!format.empty() && std::string_view("@=<>!|").find(format.front()) != std::string_view::npos)
            format.remove_prefix(1);
        return view.itemsize == 1 && format == "B";
    }
    // The shape of an array; one dimension of size() for plain bytes.
    std::vector<Py_ssize_t> shape() const {
        if (!view.shape) return {view.len};
        return std::vector<Py_ssize_t>(view.shape, view.shape + view.ndim);
    }

private:
    Py_buffer view{};
};

// Takes 'P' besides the modes read() accepts, since an encoder can be given bare indices with the
// opacity in the palette.
vantrel_layout layoutOf(const std::string& mode) {
    if (mode == "RGBA") return VANTREL_RGBA8;
    if (mode == "BGRA") return VANTREL_BGRA8;
    if (mode == "PA") return VANTREL_INDEXED_ALPHA8;
    if (mode == "P") return VANTREL_INDEXED8;
    throw py::value_error("mode must be 'RGBA', 'BGRA', 'PA' or 'P', not '" + mode + "'");
}

// Gives withView() the length of a packed row. A layout added to layoutOf() needs its size here
// too, or it counts as 4 bytes.
int bytesPerPixel(vantrel_layout layout) {
    switch (layout) {
    case VANTREL_BGRA8:
    case VANTREL_RGBA8: return 4;
    case VANTREL_INDEXED_ALPHA8: return 2;
    case VANTREL_INDEXED8: return 1;
    default: return 4;
    }
}

// Arguments are read as Python reads them, and refused in its words: a
// number is what operator.index takes, a flag a bool, a choice a str.
std::string typeName(const py::handle& value) { return Py_TYPE(value.ptr())->tp_name; }

std::uint32_t u32Argument(const py::handle& value, const char* name) {
    const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!index) throw py::error_already_set();
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    if (n == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow != 0 || n < 0 || n > UINT32_MAX)
        throw py::value_error(std::string(name) + " must be from 0 to 4294967295, not " +
                              py::str(index).cast<std::string>());
    return static_cast<std::uint32_t>(n);
}

std::optional<std::uint32_t> optionalU32(const py::handle& value, const char* name) {
    if (value.is_none()) return std::nullopt;
    return u32Argument(value, name);
}

bool boolArgument(const py::handle& value, const char* name) {
    if (!PyBool_Check(value.ptr()))
        throw py::type_error(std::string(name) + " must be True or False, not " + typeName(value));
    return value.ptr() == Py_True;
}

std::string strArgument(const py::handle& value, const char* name) {
    if (!PyUnicode_Check(value.ptr()))
        throw py::type_error(std::string(name) + " must be a str, not " + typeName(value));
    return value.cast<std::string>();
}

// Python's spellings of the library's choices: quantize False, True or
// 'auto'; quantizer 'quality' or 'octree'.
vantrel_quantize quantizeOf(const py::object& quantize) {
    if (PyUnicode_Check(quantize.ptr())) {
        const std::string q = quantize.cast<std::string>();
        if (q != "auto") throw py::value_error("quantize must be True, False or 'auto', not '" + q + "'");
        return VANTREL_QUANTIZE_AUTO;
    }
    if (!PyBool_Check(quantize.ptr()))
        throw py::type_error("quantize must be True, False or 'auto', not " + typeName(quantize));
    return quantize.ptr() == Py_True ? VANTREL_QUANTIZE_ALWAYS : VANTREL_QUANTIZE_NEVER;
}

vantrel_quantizer quantizerOf(const std::string& quantizer) {
    if (quantizer == "quality") return VANTREL_QUANTIZER_QUALITY;
    if (quantizer == "octree") return VANTREL_QUANTIZER_OCTREE;
    throw py::value_error("quantizer must be 'quality' or 'octree', not '" + quantizer + "'");
}

struct OptionsFree {
    void operator()(vantrel_options* options) const { vantrel_options_free(options); }
};
using Options = std::unique_ptr<vantrel_options, OptionsFree>;

struct EncodingFree {
    void operator()(vantrel_encoding* encoding) const { vantrel_encoding_free(encoding); }
};
using Encoding = std::unique_ptr<vantrel_encoding, EncodingFree>;

// A caller's buffer that must hold height rows of `row` bytes, packed (bytes,
// or a C-contiguous array), and nothing else: more bytes are another size or
// element type (a float or uint16 array), which would be encoded as garbage.
// row * height passes 64 bits for the largest widths and heights, so it is
// checked against the largest size first, and named by its factors beyond it.
void requireRows(const HeldBuffer& buffer, const char* what, std::size_t row, std::uint32_t height) {
    // A height of 0 is taken out first to avoid dividing by it; it needs an empty buffer. With
    // 64-bit sizes, a width and height of 4294967295 in RGBA make row 17179869180, above SIZE_MAX
    // / height = 4294967297, so fits is false. A 64 x 32 image has row 256 and needs exactly 8192
    // bytes.
    const bool fits = height == 0 || row <= SIZE_MAX / height;
    if (fits && buffer.size() == row * height) return;
    const std::string needed = fits ? std::to_string(row * height)
                                    : std::to_string(height) + " rows of " + std::to_string(row) + " bytes";
    throw py::value_error(std::string(what) + " holds " + std::to_string(buffer.size()) + " bytes, " + needed +
                          " are needed");
}

std::string shapeText(const std::vector<Py_ssize_t>& shape) {
    std::string text = "(";
    for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
    return text + (shape.size() == 1 ? ",)" : ")");
}

// The buffer's elements must be bytes even where their count is right (a
// float32 (height, width) array has the bytes of RGBA pixels), and an array
// of more than one dimension must have the shape of the pixels: (height,
// width, bytes a pixel), or (height, width) for one byte a pixel.
void requireBytes(const HeldBuffer& buffer, const py::object& object, const char* what, std::uint32_t width,
                  std::uint32_t height, int depth) {
    if (!buffer.holdsBytes()) {
        const std::string type = py::hasattr(object, "dtype") ? py::str(object.attr("dtype")).cast<std::string>()
                                                               : Py_TYPE(object.ptr())->tp_name;
        throw py::type_error(std::string(what) + " must hold uint8 values, not " + type);
    }
    const std::vector<Py_ssize_t> shape = buffer.shape();
    if (shape.size() <= 1) return;
    std::vector<Py_ssize_t> wanted{static_cast<Py_ssize_t>(height), static_cast<Py_ssize_t>(width)};
    if (depth > 1) wanted.push_back(depth);
    if (shape != wanted)
        throw py::value_error(std::string(what) + " is an array of shape " + shapeText(shape) + ", " +
                              shapeText(wanted) + " is needed");
}

std::optional<HeldBuffer>& hold(std::optional<HeldBuffer>& slot, const py::object& object, const char* what) {
    // Asked before HeldBuffer is built so that the error names the argument. An object with a
    // buffer that is not contiguous passes this test and fails in HeldBuffer's constructor
    // instead.
    if (!PyObject_CheckBuffer(object.ptr()))
        throw py::type_error(std::string(what) + " must be a bytes-like object");
    slot.emplace(object.ptr());
    return slot;
}

// The width and height to encode: as given, or from the shape of an array
// of pixels, (height, width, bytes a pixel) or, for mode 'P', (height, width).
std::pair<std::uint32_t, std::uint32_t> sizeOf(const py::object& pixels, std::optional<std::uint32_t> width,
                                               std::optional<std::uint32_t> height, const std::string& mode) {
    if (width && height) return {*width, *height};
    if (width || height) throw py::type_error("give both width and height, or neither (an array's shape)");
    const int depth = bytesPerPixel(layoutOf(mode));
    std::optional<HeldBuffer> held;
    const std::vector<Py_ssize_t> shape = hold(held, pixels, "pixels")->shape();
    const bool fits = depth == 1 ? shape.size() == 2 : shape.size() == 3 && shape[2] == depth;
    const std::string wanted = depth == 1 ? "(height, width)" : "(height, width, " + std::to_string(depth) + ")";
    if (!fits || shape[0] > UINT32_MAX || shape[1] > UINT32_MAX)
        throw py::type_error("width and height are needed unless pixels is an array of shape " + wanted +
                             " for mode '" + mode + "'");
    return {static_cast<std::uint32_t>(shape[1]), static_cast<std::uint32_t>(shape[0])};
}

// A picture as the caller's buffers hold it.
struct PictureArgs {
    py::object pixels;
    std::uint32_t width, height;
    py::object mask;
    std::string mode;
    py::object palette;
};

PictureArgs pictureArgs(const py::object& pixels, const py::object& width, const py::object& height,
                        const py::object& mask, const py::object& mode, const py::object& palette) {
    const std::string layout = strArgument(mode, "mode");
    const auto [w, h] = sizeOf(pixels, optionalU32(width, "width"), optionalU32(height, "height"), layout);
    return {pixels, w, h, mask, layout, palette};
}

// A picture and the choices of its encoding.
struct EncodeArgs {
    PictureArgs picture;
    std::uint32_t storeType;
    py::object quantize;
    std::string quantizer;
    bool dither;
    std::uint32_t paletteDepth;
    py::object sharedPalette;  // None or a vantrel.SharedPalette, referenced for the call
};

EncodeArgs encodeArgs(const py::object& pixels, const py::object& width, const py::object& height,
                      const py::object& storeType, const py::object& mask, const py::object& quantize,
                      const py::object& quantizer, const py::object& dither, const py::object& paletteDepth,
                      const py::object& mode, const py::object& palette, const py::object& sharedPalette) {
    return {pictureArgs(pixels, width, height, mask, mode, palette), u32Argument(storeType, "store_type"), quantize,
            strArgument(quantizer, "quantizer"), boolArgument(dither, "dither"),
            u32Argument(paletteDepth, "palette_depth"), sharedPalette};
}

// One palette for many pictures (vantrel.SharedPalette). Adding and building
// change it, so they keep the interpreter lock, and both are refused once it
// is built; an encoding takes it only built, and then reads it without the
// lock while nothing can change it any more.
class SharedPalette {
public:
    explicit SharedPalette(const py::object& paletteDepth) {
        const std::uint32_t depth = u32Argument(paletteDepth, "palette_depth");
        vantrel_shared_palette* made = nullptr;
        runLocked([&](vantrel_error** e) { return vantrel_shared_palette_new(depth, &made, e); });
        palette_.reset(made);
    }
    void add(const PictureArgs& picture);
    void build() {
        runLocked([&](vantrel_error** e) { return vantrel_shared_palette_build(palette_.get(), e); });
        built_ = true;
    }
    bool built() const { return built_; }
    const vantrel_shared_palette* get() const { return palette_.get(); }

private:
    struct Free {
        void operator()(vantrel_shared_palette* p) const { vantrel_shared_palette_free(p); }
    };
    std::unique_ptr<vantrel_shared_palette, Free> palette_;
    bool built_ = false;
};

// Calls use with a view over the caller's buffers, which stay referenced
// (and so alive) for the call.
template <class Use>
void withView(const PictureArgs& a, Use use) {
    const vantrel_layout layout = layoutOf(a.mode);
    const std::size_t row = std::size_t{a.width} * bytesPerPixel(layout);
    std::optional<HeldBuffer> pixels, mask, palette;
    requireRows(*hold(pixels, a.pixels, "pixels"), "pixels", row, a.height);
    requireBytes(*pixels, a.pixels, "pixels", a.width, a.height, bytesPerPixel(layout));
    vantrel_view view{};
    view.width = a.width;
    view.height = a.height;
    view.layout = layout;
    view.pixels = pixels->data();
    view.stride = row;
    if (!a.mask.is_none()) {
        requireRows(*hold(mask, a.mask, "mask"), "mask", a.width, a.height);
        requireBytes(*mask, a.mask, "mask", a.width, a.height, 1);
        view.mask = mask->data();
        view.mask_stride = a.width;
    }
    if (layout == VANTREL_INDEXED8 || layout == VANTREL_INDEXED_ALPHA8) {
        if (a.palette.is_none()) throw py::value_error("mode '" + a.mode + "' needs a palette");
        const std::size_t bytes = hold(palette, a.palette, "palette")->size();
        if (!palette->holdsBytes()) requireBytes(*palette, a.palette, "palette", 0, 0, 1);
        if (bytes == 0 || bytes % 4 != 0 || bytes > 1024)
            throw py::value_error("palette must hold 1 to 256 entries of 4 bytes (red, green, blue, opacity)");
        view.palette = palette->data();
        view.palette_size = static_cast<std::uint32_t>(bytes / 4);
    }
    use(view);
}

void SharedPalette::add(const PictureArgs& picture) {
    withView(picture, [&](const vantrel_view& view) {
        runLocked([&](vantrel_error** e) { return vantrel_shared_palette_add(palette_.get(), &view, e); });
    });
}

Options optionsOf(const EncodeArgs& a) {
    Options options(vantrel_options_new());
    if (!options) throw std::bad_alloc();
    vantrel_options_set_store_type(options.get(), a.storeType);
    vantrel_options_set_palette_depth(options.get(), a.paletteDepth);
    vantrel_options_set_quantize(options.get(), quantizeOf(a.quantize));
    vantrel_options_set_quantizer(options.get(), quantizerOf(a.quantizer));
    vantrel_options_set_dither(options.get(), a.dither ? 1 : 0);
    if (!a.sharedPalette.is_none()) {
        if (!py::isinstance<SharedPalette>(a.sharedPalette))
            throw py::type_error("shared_palette must be a vantrel.SharedPalette, not " + typeName(a.sharedPalette));
        const SharedPalette& shared = a.sharedPalette.cast<const SharedPalette&>();
        if (!shared.built()) throw py::value_error("the shared palette is not built yet (call build())");
        vantrel_options_set_shared_palette(options.get(), shared.get());
    }
    return options;
}

// Calls write with the view and options of an encoding.
template <class Write>
void withEncoding(const EncodeArgs& a, Write write) {
    const Options options = optionsOf(a);
    withView(a.picture, [&](const vantrel_view& view) { write(view, *options); });
}

Encoding encodeToMemory(const EncodeArgs& a) {
    vantrel_encoding* out = nullptr;
    withEncoding(a, [&](const vantrel_view& view, const vantrel_options& options) {
        run([&](vantrel_error** e) { return vantrel_encode(&view, &options, &out, e); });
    });
    return Encoding(out);
}

py::bytes bytesOf(const Encoding& encoding) {
    return py::bytes(reinterpret_cast<const char*>(vantrel_encoding_data(encoding.get())),
                     vantrel_encoding_size(encoding.get()));
}

py::bytes encode(const EncodeArgs& a) { return bytesOf(encodeToMemory(a)); }

// (bytes, palette, losses, warnings): which palette the file got ("exact",
// "kept", "quantized", or None without one), what the store type or palette
// depth dropped, by the C interface's names, and the sentence for each loss.
py::tuple encodeDetailed(const EncodeArgs& a) {
    const Encoding encoding = encodeToMemory(a);
    static constexpr const char* palettes[] = {nullptr, "exact", "kept", "quantized"};
    const vantrel_palette used = vantrel_encoding_palette(encoding.get());
    const py::object palette = used >= VANTREL_PALETTE_EXACT && used <= VANTREL_PALETTE_QUANTIZED
                                   ? py::object(py::str(palettes[used]))
                                   : py::object(py::none());
    static constexpr std::pair<std::uint32_t, const char*> lossNames[] = {
        {VANTREL_LOSS_COLOURS, "colours"},
        {VANTREL_LOSS_MASK, "mask"},
        {VANTREL_LOSS_MASK_BY_DEPTH, "mask_by_depth"},
        {VANTREL_LOSS_PARTIAL_OPACITY, "partial_opacity"},
    };
    py::list losses;
    for (const auto& [bit, name] : lossNames)
        if (vantrel_encoding_losses(encoding.get()) & bit) losses.append(name);
    py::list warnings;
    for (std::size_t i = 0; i < vantrel_encoding_warning_count(encoding.get()); ++i)
        warnings.append(vantrel_encoding_warning(encoding.get(), i));
    return py::make_tuple(bytesOf(encoding), palette, losses, warnings);
}

// The library's store types: {number: {"name", "paletted", "opacity_bits",
// "colours", "mask_kept", "stores", "opacity", "summary"}}.
// encode(), encode_detailed() and write() take the same parameters, write()
// after a path of its own. gathering(run) is a function of those parameters
// (after the Leading ones) that gathers them into EncodeArgs for run.
template <typename... Leading, typename Run>
auto gathering(Run run) {
    return [run](Leading... leading, const py::object& pixels, const py::object& width, const py::object& height,
                 const py::object& storeType, const py::object& mask, const py::object& quantize,
                 const py::object& quantizer, const py::object& dither, const py::object& paletteDepth,
                 const py::object& mode, const py::object& palette, const py::object& sharedPalette) {
        return run(leading..., encodeArgs(pixels, width, height, storeType, mask, quantize, quantizer, dither,
                                          paletteDepth, mode, palette, sharedPalette));
    };
}

// Defines name as function, with its own leading parameters and then the
// encoding ones, under the names and defaults of encode().
template <typename Function, typename... Leading>
void defineEncoding(py::module_& m, const char* name, Function function, const char* doc, Leading... leading) {
    m.def(name, function, doc, leading..., py::arg("pixels"), py::arg("width") = py::none(),
          py::arg("height") = py::none(), py::kw_only(), py::arg("store_type"), py::arg("mask") = py::none(),
          py::arg("quantize") = false, py::arg("quantizer") = "quality", py::arg("dither") = false,
          py::arg("palette_depth") = 32, py::arg("mode") = "RGBA", py::arg("palette") = py::none(),
          py::arg("shared_palette") = py::none());
}

py::dict storeTypes() {
    py::dict types;
    for (std::size_t i = 0; const vantrel_store_type* t = vantrel_store_type_at(i); ++i) {
        py::dict facts;
        facts["name"] = t->name;
        facts["paletted"] = t->paletted != 0;
        facts["opacity_bits"] = t->opacity_bits;
        facts["colours"] = t->colours != 0;
        facts["mask_kept"] = t->mask_kept != 0;
        facts["stores"] = t->stores;
        facts["opacity"] = t->opacity;
        facts["summary"] = t->summary;
        types[py::int_(t->id)] = facts;
    }
    return types;
}

void writeImage(const py::object& path, const EncodeArgs& a) {
    // The path's bytes in the file system's encoding, as read() takes them: a
    // name that is not UTF-8 (bytes, or a str with surrogate escapes) works too.
    const std::string target = py::module_::import("os").attr("fsencode")(path).cast<std::string>();
    withEncoding(a, [&](const vantrel_view& view, const vantrel_options& options) {
        run([&](vantrel_error** e) { return vantrel_write_file(target.c_str(), &view, &options, nullptr, e); },
            VantrelPython::Access::Write);
    });
}

}  // namespace

PYBIND11_MODULE(_vantrel, m) {
    m.doc() = "Read and write RLE sprite files.";
    m.attr("__version__") = vantrel_version();
    m.attr("PROBE_BYTES") = VANTREL_PROBE_BYTES;
    m.attr("DEFAULT_MAX_PIXELS") = vantrel_default_limits().max_pixels;
    m.attr("STORE_TYPES") = storeTypes();

    py::object valueError = py::reinterpret_borrow<py::object>(PyExc_ValueError);
    py::object type = py::module_::import("builtins").attr("type");
    py::dict errorBody;
    errorBody["__doc__"] = "A file or an argument the library refused; kind says why.";
    errorBody["__module__"] = "vantrel";
    py::object error = type("Error", py::make_tuple(valueError), errorBody);
    py::dict limitBody;
    limitBody["__doc__"] = "A file beyond the limits the caller set (max_pixels).";
    limitBody["__module__"] = "vantrel";
    m.attr("Error") = error;
    m.attr("LimitError") = type("LimitError", py::make_tuple(error), limitBody);
    VantrelPython::addFileErrors(m, error);

    VantrelPython::addDecoding(m);
    py::class_<SharedPalette> shared(m, "SharedPalette",
                                     "One palette for many pictures (sprites shown together), made by the quality\n"
                                     "quantizer: add() every picture, build() once, then encode each with\n"
                                     "shared_palette=. Adding and building again are refused once it is built.");
    shared.attr("__module__") = "vantrel";
    shared.def(py::init<const py::object&>(), py::arg("palette_depth") = 32)
        .def(
            "add",
            [](SharedPalette& self, const py::object& pixels, const py::object& width, const py::object& height,
               const py::object& mask, const py::object& mode, const py::object& palette) {
                self.add(pictureArgs(pixels, width, height, mask, mode, palette));
            },
            "Counts the visible pixels of a picture, taken as encode() takes it.", py::arg("pixels"),
            py::arg("width") = py::none(), py::arg("height") = py::none(), py::kw_only(),
            py::arg("mask") = py::none(), py::arg("mode") = "RGBA", py::arg("palette") = py::none())
        .def("build", &SharedPalette::build, "Makes the palette of every picture added.")
        .def_property_readonly("built", &SharedPalette::built);
    defineEncoding(m, "encode", gathering(encode),
                   "The bytes of a new RLE file of pixels: packed rows in mode 'RGBA', 'BGRA', 'P' or\n"
                   "'PA' (the indexed modes with palette, entries of red, green, blue, opacity); mask\n"
                   "has one team-colour byte a pixel. width and height may be left out when pixels\n"
                   "is an array of shape (height, width, 4) (2 for 'PA', (height, width) for 'P').\n"
                   "quantize is False (exact palette, at most 256 colours), True or 'auto';\n"
                   "quantizer is 'quality' or 'octree'. shared_palette, a built vantrel.SharedPalette,\n"
                   "gives the file that palette (quantize=False is then taken as True, 'auto' still\n"
                   "keeps an exact palette where the colours fit; the octree makes its own).");
    defineEncoding(m, "encode_detailed", gathering(encodeDetailed),
                   "encode()'s file and what was done to make it: (bytes, palette, losses, warnings).\n"
                   "palette is 'exact', 'kept', 'quantized' or None (a store type without one); losses\n"
                   "lists what the store type or palette depth dropped: 'colours' (a shadow type),\n"
                   "'mask', 'mask_by_depth' (a 16-bit palette), 'partial_opacity' (types 1 and 3);\n"
                   "warnings has, for each of them in the same order, the sentence the tool warns with.");
    m.def("_largest_file_size", &vantrel_largest_file_size,
          "For the Pillow plugin: the most bytes of a file of width x height pixels that decoding uses.",
          py::arg("width"), py::arg("height"));
    defineEncoding(m, "write", gathering<py::object>(writeImage),
                   "Encodes as encode() does into the file at path, which is replaced only once the\n"
                   "new file is complete. A file the system refuses raises vantrel.FileError, an\n"
                   "OSError (vantrel.PermissionError, ...).",
                   py::arg("path"));
}
