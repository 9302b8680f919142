// The compiled part of the Python package: a thin layer over the C interface.
// Decoded planes are handed to Python through the buffer protocol without a
// copy, and the interpreter lock is released while the library works.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vantrel.h"

namespace py = pybind11;

namespace {

const char* kindName(vantrel_kind kind) {
    switch (kind) {
    case VANTREL_OK: return "ok";
    case VANTREL_INVALID_FILE: return "invalid_file";
    case VANTREL_TRUNCATED: return "truncated";
    case VANTREL_TOO_LARGE: return "too_large";
    case VANTREL_LIMIT_EXCEEDED: return "limit_exceeded";
    case VANTREL_UNSUPPORTED: return "unsupported";
    case VANTREL_INVALID_ARGUMENT: return "invalid_argument";
    case VANTREL_IO: return "io";
    case VANTREL_OUT_OF_MEMORY: return "out_of_memory";
    default: return "unknown";
    }
}

struct ErrorFree {
    void operator()(vantrel_error* e) const { vantrel_error_free(e); }
};
using ErrorPtr = std::unique_ptr<vantrel_error, ErrorFree>;

// Raises vantrel.Error (or vantrel.LimitError) with the library's fields.
[[noreturn]] void raise(vantrel_kind kind, ErrorPtr error) {
    const std::string text = error ? vantrel_error_text(error.get()) : kindName(kind);
    const std::string message = error ? vantrel_error_message(error.get()) : text;
    const std::string name = error ? vantrel_error_name(error.get()) : "";
    // The classes are looked up in the module rather than kept in C++ statics,
    // which would outlive the interpreter.
    py::module_ module = py::module_::import("vantrel._vantrel");
    py::object type = module.attr(kind == VANTREL_LIMIT_EXCEEDED ? "LimitError" : "Error");
    py::object exception = type(text);
    exception.attr("kind") = kindName(kind);
    exception.attr("message") = message;
    exception.attr("name") = name.empty() ? py::object(py::none()) : py::object(py::str(name));
    PyErr_SetObject(type.ptr(), exception.ptr());
    throw py::error_already_set();
}

// Runs a C call without the interpreter lock and raises its failure.
template <class Call>
void run(Call call) {
    vantrel_error* raw = nullptr;
    vantrel_kind kind;
    {
        py::gil_scoped_release unlocked;
        kind = call(&raw);
    }
    ErrorPtr error(raw);
    if (kind != VANTREL_OK) raise(kind, std::move(error));
}

// A caller's bytes-like object, held (and so kept alive) while in use.
class HeldBuffer {
public:
    explicit HeldBuffer(PyObject* object) {
        if (PyObject_GetBuffer(object, &view, PyBUF_C_CONTIGUOUS) != 0) throw py::error_already_set();
    }
    ~HeldBuffer() { PyBuffer_Release(&view); }
    HeldBuffer(const HeldBuffer&) = delete;
    HeldBuffer& operator=(const HeldBuffer&) = delete;

    const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(view.buf); }
    std::size_t size() const { return static_cast<std::size_t>(view.len); }

private:
    Py_buffer view{};
};

// Bytes to decode: a bytes-like object, or a path to read. Buffers are asked
// for first: they are what batch callers pass, and the path checks cost more.
struct Source {
    std::optional<HeldBuffer> bytes;
    std::optional<std::string> path;
};

void sourceOf(const py::object& source, Source& s) {
    if (PyObject_CheckBuffer(source.ptr())) {
        s.bytes.emplace(source.ptr());
        return;
    }
    if (!py::isinstance<py::str>(source) && !py::hasattr(source, "__fspath__"))
        throw py::type_error("source must be a path or a bytes-like object");
    s.path = py::str(py::module_::import("os").attr("fsdecode")(source)).cast<std::string>();
}

vantrel_limits limitsOf(const py::object& maxPixels) {
    vantrel_limits limits{};
    if (!maxPixels.is_none()) limits.max_pixels = maxPixels.cast<std::uint64_t>();
    return limits;
}

vantrel_layout layoutOf(const std::string& mode) {
    if (mode == "RGBA") return VANTREL_RGBA8;
    if (mode == "BGRA") return VANTREL_BGRA8;
    if (mode == "PA") return VANTREL_INDEXED_ALPHA8;
    if (mode == "P") return VANTREL_INDEXED8;
    throw py::value_error("mode must be 'RGBA', 'BGRA', 'PA' or 'P', not '" + mode + "'");
}

int bytesPerPixel(vantrel_layout layout) {
    switch (layout) {
    case VANTREL_BGRA8:
    case VANTREL_RGBA8: return 4;
    case VANTREL_INDEXED_ALPHA8: return 2;
    case VANTREL_INDEXED8: return 1;
    default: return 4;
    }
}

py::object paletteOf(const vantrel_info& info) {
    if (info.color_count == 0) return py::none();
    return py::bytes(reinterpret_cast<const char*>(info.palette), sizeof info.palette);
}

// The header fields, as vantrel.probe gives them and every decoded image carries.
// The fields live in the decoded image they came with (or, for a probe, on
// their own), so handing an Info to Python copies no header.
struct Info {
    std::shared_ptr<const vantrel_info> held;
    const vantrel_info& raw() const { return *held; }

    std::uint32_t width() const { return raw().width; }
    std::uint32_t height() const { return raw().height; }
    std::uint32_t storeType() const { return raw().store_type; }
    std::string description() const { return raw().description; }
    py::object paletteDepth() const {
        return raw().palette_depth ? py::object(py::int_(raw().palette_depth)) : py::object(py::none());
    }
    std::uint32_t colorCount() const { return raw().color_count; }
    bool hasMask() const { return raw().has_mask != 0; }
};

struct ImageFree {
    void operator()(vantrel_image* image) const { vantrel_image_free(image); }
};

// One plane of a decoded image, shared with the image that owns it.
struct Plane {
    std::shared_ptr<vantrel_image> owner;
    std::uint8_t* data;
    std::size_t rows, columns, channels, stride;
};

py::buffer_info bufferOf(const Plane& p) {
    std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(p.rows), static_cast<py::ssize_t>(p.columns)};
    std::vector<py::ssize_t> strides{static_cast<py::ssize_t>(p.stride), static_cast<py::ssize_t>(p.channels)};
    if (p.channels > 1) {
        shape.push_back(static_cast<py::ssize_t>(p.channels));
        strides.push_back(1);
    }
    return py::buffer_info(p.data, 1, py::format_descriptor<std::uint8_t>::format(),
                           static_cast<py::ssize_t>(shape.size()), shape, strides, /*readonly=*/true);
}

struct Decoded : Info {
    std::shared_ptr<vantrel_image> image;
    std::string mode;

    Plane pixels() const {
        return {image, image->pixels, raw().height, raw().width,
                static_cast<std::size_t>(bytesPerPixel(image->layout)), image->stride};
    }
    py::object mask() const {
        if (!image->mask) return py::none();
        return py::cast(Plane{image, image->mask, raw().height, raw().width, 1, image->mask_stride});
    }
    // The pixels as packed rows, for callers that want plain bytes.
    py::bytes tobytes() const {
        const std::size_t row = std::size_t{raw().width} * bytesPerPixel(image->layout);
        std::string out(row * raw().height, '\0');
        for (std::size_t y = 0; y < raw().height; ++y)
            std::memcpy(out.data() + y * row, image->pixels + y * image->stride, row);
        return py::bytes(out);
    }
};

Decoded readImage(const py::object& source, const py::object& maxPixels, const std::string& mode) {
    Source s;
    sourceOf(source, s);
    const vantrel_layout layout = layoutOf(mode);
    if (layout == VANTREL_INDEXED8) throw py::value_error("mode 'P' is for encoding; decode with 'PA'");
    const vantrel_limits limits = limitsOf(maxPixels);
    vantrel_image* raw = nullptr;
    if (s.path)
        run([&](vantrel_error** e) { return vantrel_read_file(s.path->c_str(), layout, &limits, &raw, e); });
    else
        run([&](vantrel_error** e) {
            return vantrel_decode(s.bytes->data(), s.bytes->size(), nullptr, layout, &limits, &raw, e);
        });
    Decoded d;
    d.image.reset(raw, ImageFree{});
    d.held = std::shared_ptr<const vantrel_info>(d.image, &d.image->info);
    d.mode = mode;
    return d;
}

Info probeHeader(const py::object& source) {
    Source s;
    sourceOf(source, s);
    std::vector<std::uint8_t> head;
    const std::uint8_t* data;
    std::size_t size;
    if (s.path) {
        std::ifstream in(*s.path, std::ios::binary);
        if (!in) {
            PyErr_SetFromErrnoWithFilename(PyExc_OSError, s.path->c_str());
            throw py::error_already_set();
        }
        head.resize(VANTREL_PROBE_BYTES);
        in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<std::size_t>(in.gcount()));
        data = head.data();
        size = head.size();
    } else {
        data = s.bytes->data();
        size = s.bytes->size();
    }
    auto fields = std::make_shared<vantrel_info>();
    const char* name = s.path ? s.path->c_str() : nullptr;
    run([&](vantrel_error** e) { return vantrel_probe(data, size, name, fields.get(), e); });
    Info info;
    info.held = std::move(fields);
    return info;
}

vantrel_palette_mode paletteModeOf(const py::object& quantize, const std::string& quantizer) {
    if (quantizer != "quality" && quantizer != "octree")
        throw py::value_error("quantizer must be 'quality' or 'octree', not '" + quantizer + "'");
    if (py::isinstance<py::str>(quantize)) {
        const std::string q = quantize.cast<std::string>();
        if (q != "auto") throw py::value_error("quantize must be True, False or 'auto', not '" + q + "'");
        return VANTREL_PALETTE_AUTO;
    }
    if (!quantize.cast<bool>()) return VANTREL_PALETTE_EXACT;
    return quantizer == "octree" ? VANTREL_PALETTE_OCTREE : VANTREL_PALETTE_QUANTIZE;
}

// A caller's buffer that must hold height rows of `row` bytes, packed (bytes,
// or a C-contiguous array).
void requireRows(const HeldBuffer& buffer, const char* what, std::size_t row, std::uint32_t height) {
    if (buffer.size() < row * height)
        throw py::value_error(std::string(what) + " holds " + std::to_string(buffer.size()) + " bytes, " +
                              std::to_string(row * height) + " are needed");
}

std::optional<HeldBuffer>& hold(std::optional<HeldBuffer>& slot, const py::object& object, const char* what) {
    if (!PyObject_CheckBuffer(object.ptr()))
        throw py::type_error(std::string(what) + " must be a bytes-like object");
    slot.emplace(object.ptr());
    return slot;
}

struct EncodeArgs {
    py::object pixels;
    std::uint32_t width, height;
    std::uint32_t storeType;
    py::object mask;
    py::object quantize;
    std::string quantizer;
    bool dither;
    std::uint32_t paletteDepth;
    std::string mode;
    py::object palette;
};

// Calls write with a view over the caller's buffers, which stay referenced
// (and so alive) for the call.
template <class Write>
void withView(const EncodeArgs& a, Write write) {
    const vantrel_layout layout = layoutOf(a.mode);
    const std::size_t row = std::size_t{a.width} * bytesPerPixel(layout);
    std::optional<HeldBuffer> pixels, mask, palette;
    requireRows(*hold(pixels, a.pixels, "pixels"), "pixels", row, a.height);
    vantrel_view view{};
    view.width = a.width;
    view.height = a.height;
    view.layout = layout;
    view.pixels = pixels->data();
    view.stride = row;
    if (!a.mask.is_none()) {
        requireRows(*hold(mask, a.mask, "mask"), "mask", a.width, a.height);
        view.mask = mask->data();
        view.mask_stride = a.width;
    }
    if (layout == VANTREL_INDEXED8 || layout == VANTREL_INDEXED_ALPHA8) {
        if (a.palette.is_none()) throw py::value_error("mode '" + a.mode + "' needs a palette");
        const std::size_t bytes = hold(palette, a.palette, "palette")->size();
        if (bytes == 0 || bytes % 4 != 0 || bytes > 1024)
            throw py::value_error("palette must hold 1 to 256 entries of 4 bytes (red, green, blue, opacity)");
        view.palette = palette->data();
        view.palette_size = static_cast<std::uint32_t>(bytes / 4);
    }
    vantrel_encode_options options{};
    options.store_type = a.storeType;
    options.palette_depth = a.paletteDepth;
    options.palette_mode = paletteModeOf(a.quantize, a.quantizer);
    options.dither = a.dither ? 1 : 0;
    write(view, options);
}

struct BufferFree {
    void operator()(std::uint8_t* p) const { vantrel_free(p); }
};

py::bytes encode(const EncodeArgs& a) {
    std::uint8_t* out = nullptr;
    std::size_t size = 0;
    withView(a, [&](const vantrel_view& view, const vantrel_encode_options& options) {
        run([&](vantrel_error** e) { return vantrel_encode(&view, &options, &out, &size, e); });
    });
    std::unique_ptr<std::uint8_t, BufferFree> owned(out);
    return py::bytes(reinterpret_cast<const char*>(owned.get()), size);
}

void writeImage(const py::object& path, const EncodeArgs& a) {
    const std::string target = py::str(py::module_::import("os").attr("fsdecode")(path)).cast<std::string>();
    withView(a, [&](const vantrel_view& view, const vantrel_encode_options& options) {
        run([&](vantrel_error** e) { return vantrel_write_file(target.c_str(), &view, &options, e); });
    });
}

// Indices of a PA decode as P: the indices themselves, with a palette index
// that no visible pixel uses standing for the transparent pixels. None when
// that cannot be done without loss: partial opacity, or every index in use.
py::object toIndexed(const Decoded& d) {
    if (d.image->layout != VANTREL_INDEXED_ALPHA8) throw py::value_error("image was not decoded with mode 'PA'");
    const std::size_t w = d.raw().width, h = d.raw().height;
    std::string indices(w * h, '\0');
    bool used[256] = {};
    bool anyTransparent = false, partial = false;
    {
        py::gil_scoped_release unlocked;
        for (std::size_t y = 0; y < h && !partial; ++y) {
            const std::uint8_t* p = d.image->pixels + y * d.image->stride;
            for (std::size_t x = 0; x < w; ++x) {
                const std::uint8_t index = p[2 * x], alpha = p[2 * x + 1];
                anyTransparent |= alpha == 0;
                partial |= alpha != 0 && alpha != 255;
                used[index] |= alpha != 0;
                indices[y * w + x] = static_cast<char>(index);
            }
        }
    }
    if (partial) return py::none();
    int transparent = -1;
    if (anyTransparent) {
        for (int i = 0; i < 256 && transparent < 0; ++i)
            if (!used[i]) transparent = i;
        if (transparent < 0) return py::none();
        for (std::size_t y = 0; y < h; ++y) {
            const std::uint8_t* p = d.image->pixels + y * d.image->stride;
            for (std::size_t x = 0; x < w; ++x)
                if (p[2 * x + 1] == 0) indices[y * w + x] = static_cast<char>(transparent);
        }
    }
    return py::make_tuple(py::bytes(indices),
                          transparent < 0 ? py::object(py::none()) : py::object(py::int_(transparent)));
}

}  // namespace

PYBIND11_MODULE(_vantrel, m) {
    m.doc() = "Read and write RLE sprite files.";
    m.attr("__version__") = vantrel_version();
    m.attr("PROBE_BYTES") = VANTREL_PROBE_BYTES;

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

    py::class_<Plane>(m, "Plane", py::buffer_protocol(), "One plane of a decoded image, read-only.")
        .def_buffer(&bufferOf)
        .def_property_readonly("shape", [](const Plane& p) {
            return p.channels > 1 ? py::make_tuple(p.rows, p.columns, p.channels) : py::make_tuple(p.rows, p.columns);
        });

    py::class_<Info>(m, "Info", "The header fields of an RLE file.")
        .def_property_readonly("width", &Info::width)
        .def_property_readonly("height", &Info::height)
        .def_property_readonly("size", [](const Info& i) { return py::make_tuple(i.width(), i.height()); })
        .def_property_readonly("store_type", &Info::storeType)
        .def_property_readonly("description", &Info::description)
        .def_property_readonly("palette_depth", &Info::paletteDepth)
        .def_property_readonly("color_count", &Info::colorCount)
        .def_property_readonly("has_mask", &Info::hasMask)
        .def_property_readonly("palette", [](const Info& i) { return paletteOf(i.raw()); })
        .def("__repr__", [](const Info& i) {
            return "<vantrel.Info " + std::to_string(i.width()) + "x" + std::to_string(i.height()) + " " +
                   i.description() + ">";
        });

    py::class_<Decoded, Info>(m, "Image", "A decoded RLE file.")
        .def_property_readonly("mode", [](const Decoded& d) { return d.mode; })
        .def_property_readonly("pixels", &Decoded::pixels)
        .def_property_readonly("mask", &Decoded::mask)
        .def("tobytes", &Decoded::tobytes)
        .def("_indexed", &toIndexed);

    m.def("read", &readImage, py::arg("source"), py::kw_only(), py::arg("max_pixels") = py::none(),
          py::arg("mode") = "RGBA");
    m.def("probe", &probeHeader, py::arg("source"));
    m.def(
        "encode",
        [](py::object pixels, std::uint32_t width, std::uint32_t height, std::uint32_t storeType,
           py::object mask, py::object quantize, std::string quantizer, bool dither,
           std::uint32_t paletteDepth, std::string mode, py::object palette) {
            return encode({pixels, width, height, storeType, mask, quantize, quantizer, dither,
                           paletteDepth, mode, palette});
        },
        py::arg("pixels"), py::arg("width"), py::arg("height"), py::kw_only(), py::arg("store_type"),
        py::arg("mask") = py::none(), py::arg("quantize") = false, py::arg("quantizer") = "quality",
        py::arg("dither") = false, py::arg("palette_depth") = 32, py::arg("mode") = "RGBA",
        py::arg("palette") = py::none());
    m.def(
        "write",
        [](py::object path, py::object pixels, std::uint32_t width, std::uint32_t height,
           std::uint32_t storeType, py::object mask, py::object quantize, std::string quantizer,
           bool dither, std::uint32_t paletteDepth, std::string mode, py::object palette) {
            writeImage(path, {pixels, width, height, storeType, mask, quantize, quantizer, dither,
                         paletteDepth, mode, palette});
        },
        py::arg("path"), py::arg("pixels"), py::arg("width"), py::arg("height"), py::kw_only(),
        py::arg("store_type"), py::arg("mask") = py::none(), py::arg("quantize") = false,
        py::arg("quantizer") = "quality", py::arg("dither") = false, py::arg("palette_depth") = 32,
        py::arg("mode") = "RGBA", py::arg("palette") = py::none());
}
