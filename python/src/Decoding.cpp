// The decoding half of the module works on the interpreter's own C interface
// rather than through pybind11, whose dispatch and instance registry cost
// about 2 microseconds a call, a third of decoding a typical sprite: read()
// parses its arguments itself and hands out plain extension objects. The
// interpreter lock is released around the decoding alone.

#include "Decoding.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include <sys/stat.h>

#include "Errors.h"
#include "vantrel.h"

namespace py = pybind11;

namespace VantrelPython {

namespace {

// The objects. An Info points at the header fields it shows: its own (a
// probe's) or those of the decoded image an Image owns. A Plane keeps the
// Image it shows a plane of alive.
struct InfoObject {
    // The header comes first, which is what lets the functions below cast between PyObject* and
    // InfoObject*; the same holds for the other two objects.
    PyObject_HEAD
    const vantrel_info* fields;
    vantrel_info* owned;  // a probe's fields, else null
};

// Begins with an InfoObject, so the getters and the repr of Info work unchanged on an Image, whose
// type derives from Info.
struct ImageObject {
    InfoObject base;
    // Owned, and freed in imageDealloc. Both base.fields and the data of every Plane made from
    // this Image point into it.
    vantrel_image* image;
    // The getters receive only the Image, not the module's tuple of types, so each Image carries
    // the type they need.
    PyTypeObject* planeType;  // held: what pixels and mask are made of
};

// Shape and strides are stored in the object because planeBuffer hands out pointers to them, which
// must stay valid for as long as a view does.
struct PlaneObject {
    PyObject_HEAD
    PyObject* owner;  // the Image
    // Borrowed from the owner's decoded image; never freed here.
    std::uint8_t* data;
    int ndim;
    // Bytes of the pixels alone, width * height * channels, without the gaps between rows, as the
    // buffer protocol wants it even for a strided view.
    Py_ssize_t length;
    // Only the first ndim entries count: three for pixels, two for a mask.
    Py_ssize_t shape[3];
    Py_ssize_t strides[3];
    bool packed;  // rows follow each other without gaps
};

// The types, as the module's functions find them: their self is this tuple.
struct Types {
    PyTypeObject* info;
    PyTypeObject* image;
    PyTypeObject* plane;
};

// Returns borrowed references. The order info, image, plane has to match the tuple built in
// addDecoding.
Types typesOf(PyObject* self) {
    return {reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(self, 0)),
            reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(self, 1)),
            reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(self, 2))};
}

// Runs the body of a function the interpreter calls directly, so that no C++
// exception reaches it.
template <class Body>
PyObject* guarded(Body body) noexcept {
    // The specific handlers stand before std::exception, from which the others derive; behind it
    // they would never run and the Python error type would be lost. The handlers call the
    // interpreter, so a body may throw only while it holds the interpreter lock.
    try {
        return body();
    } catch (py::error_already_set& e) {
        e.restore();
    } catch (const py::builtin_exception& e) {
        e.set_error();
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    }
    // Reached only from a handler, so a Python error is set, as the interpreter requires with a
    // null result.
    return nullptr;
}

// Fills values (null: not given) from a vectorcall's arguments: the first
// `positional` names may come by position, every one by keyword; the first
// is required.
bool parseArguments(const char* function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    std::span<const char* const> names, Py_ssize_t positional, PyObject** values) {
    // The caller passes values zeroed and as long as names; they are filled with borrowed
    // references. For read(), positional is 1, so read(data, 100) stops here with nargs 2.
    if (nargs > positional) {
        PyErr_Format(PyExc_TypeError, "%s() takes %zd positional argument%s but %zd were given", function,
                     positional, positional == 1 ? "" : "s", nargs);
        return false;
    }
    for (Py_ssize_t i = 0; i < nargs; ++i) values[i] = args[i];
    const Py_ssize_t keywords = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t k = 0; k < keywords; ++k) {
        PyObject* key = PyTuple_GET_ITEM(kwnames, k);
        // A linear search suits the handful of names a function has; j ends at names.size() when
        // the keyword matches none.
        std::size_t j = 0;
        while (j < names.size() && PyUnicode_CompareWithASCIIString(key, names[j]) != 0) ++j;
        if (j == names.size()) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", function, key);
            return false;
        }
        // Already filled by position, as in read(data, source=other).
        if (values[j]) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", function, names[j]);
            return false;
        }
        // A vectorcall puts the keyword values behind the positional ones, in the order of
        // kwnames. In read(data, mode='PA'), nargs is 1 and k is 0, so args[1] goes to values[2].
        values[j] = args[nargs + k];
    }
    if (!values[0]) {
        PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s'", function, names[0]);
        return false;
    }
    return true;
}

// Bytes to decode: a bytes-like object, or a path to read. Buffers are asked
// for first: they are what batch callers pass, and the path checks cost more.
class Source {
public:
    Source() = default;
    // Not copyable: a second copy would release the same view and drop the same path reference
    // again.
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    ~Source() {
        // Only a successful PyObject_GetBuffer may be released, which held records; path stays
        // null unless a conversion succeeded.
        if (held) PyBuffer_Release(&view);
        Py_XDECREF(path);
    }

    // To be called once per Source. On false a Python error is set, and the destructor still
    // cleans up whatever was acquired.
    bool open(PyObject* object) {
        // A bytes object passes this test too, so it is taken as the content of a file and not as
        // a path.
        if (PyObject_CheckBuffer(object)) {
            // The decoder takes one pointer and one size, so a buffer with gaps, such as a
            // memoryview with a step, is refused here.
            held = PyObject_GetBuffer(object, &view, PyBUF_C_CONTIGUOUS) == 0;
            return held;
        }
        // Checked ahead of the conversion so that an unsuitable object gets a message naming both
        // accepted forms.
        if (!PyUnicode_Check(object) && !PyObject_HasAttrString(object, "__fspath__")) {
            PyErr_SetString(PyExc_TypeError, "source must be a path or a bytes-like object");
            return false;
        }
        // The path in the file system's encoding, as the operating system takes it.
        return PyUnicode_FSConverter(object, &path) != 0;
    }

    // Null means the source is a buffer; callers choose between the two forms by this. The pointer
    // lives as long as the Source does.
    const char* pathName() const { return path ? PyBytes_AS_STRING(path) : nullptr; }
    // Meaningful only for a buffer: with a path the view stays zeroed, giving a null pointer and
    // size 0.
    const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(view.buf); }
    std::size_t size() const { return static_cast<std::size_t>(view.len); }

private:
    Py_buffer view{};
    bool held = false;
    PyObject* path = nullptr;
};

// Leaves layout as it was when the mode is refused, with a Python error set.
bool decodeLayoutOf(PyObject* mode, vantrel_layout& layout) {
    if (!PyUnicode_Check(mode)) {
        PyErr_SetString(PyExc_TypeError, "mode must be a str");
        return false;
    }
    if (PyUnicode_CompareWithASCIIString(mode, "RGBA") == 0) layout = VANTREL_RGBA8;
    else if (PyUnicode_CompareWithASCIIString(mode, "BGRA") == 0) layout = VANTREL_BGRA8;
    else if (PyUnicode_CompareWithASCIIString(mode, "PA") == 0) layout = VANTREL_INDEXED_ALPHA8;
    else if (PyUnicode_CompareWithASCIIString(mode, "P") == 0)
        PyErr_SetString(PyExc_ValueError, "mode 'P' is for encoding; decode with 'PA'");
    else
        PyErr_Format(PyExc_ValueError, "mode must be 'RGBA', 'BGRA', 'PA' or 'P', not '%U'", mode);
    // Two branches above set an error in place of a layout, so the pending error decides the
    // result. This relies on no error being set on entry.
    return !PyErr_Occurred();
}

// Gives back the names decodeLayoutOf accepts, so the mode of an Image can be passed to read()
// again.
const char* modeName(vantrel_layout layout) {
    switch (layout) {
    case VANTREL_BGRA8: return "BGRA";
    case VANTREL_INDEXED_ALPHA8: return "PA";
    default: return "RGBA";
    }
}

// PA has an index byte and an opacity byte, the others four channels: a row of 10 pixels takes 20
// or 40 bytes when packed.
std::size_t bytesPerPixel(vantrel_layout layout) { return layout == VANTREL_INDEXED_ALPHA8 ? 2 : 4; }

// Releases an object of one of the heap types, which each instance holds.
void release(PyObject* self) {
    // The type is fetched before tp_free, since self is gone afterwards, and its reference is
    // dropped last because the instance may have held the final one.
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

// --- Info ---

const vantrel_info& fieldsOf(PyObject* self) { return *reinterpret_cast<InfoObject*>(self)->fields; }

void infoDealloc(PyObject* self) {
    // Set only for a probe's Info. An Image has its own dealloc, which frees the fields along with
    // the decoded image.
    delete reinterpret_cast<InfoObject*>(self)->owned;
    release(self);
}

PyObject* infoWidth(PyObject* self, void*) { return PyLong_FromUnsignedLong(fieldsOf(self).width); }
PyObject* infoHeight(PyObject* self, void*) { return PyLong_FromUnsignedLong(fieldsOf(self).height); }
PyObject* infoSize(PyObject* self, void*) {
    // The format k reads an unsigned long from the variable arguments, so the casts must match it
    // exactly.
    return Py_BuildValue("(kk)", static_cast<unsigned long>(fieldsOf(self).width),
                         static_cast<unsigned long>(fieldsOf(self).height));
}
PyObject* infoStoreType(PyObject* self, void*) { return PyLong_FromUnsignedLong(fieldsOf(self).store_type); }
PyObject* infoDescription(PyObject* self, void*) { return PyUnicode_FromString(fieldsOf(self).description); }
PyObject* infoPaletteDepth(PyObject* self, void*) {
    // A depth of 0 stands for a file without a palette.
    if (fieldsOf(self).palette_depth == 0) Py_RETURN_NONE;
    return PyLong_FromUnsignedLong(fieldsOf(self).palette_depth);
}
PyObject* infoColorCount(PyObject* self, void*) { return PyLong_FromUnsignedLong(fieldsOf(self).color_count); }
PyObject* infoHasMask(PyObject* self, void*) { return PyBool_FromLong(fieldsOf(self).has_mask); }
PyObject* infoPalette(PyObject* self, void*) {
    const vantrel_info& f = fieldsOf(self);
    if (f.color_count == 0) Py_RETURN_NONE;
    // The whole palette array is returned however small color_count is, so callers can index it by
    // any byte value without a range check.
    return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(f.palette), sizeof f.palette);
}
PyObject* infoRepr(PyObject* self) {
    const vantrel_info& f = fieldsOf(self);
    // The name comes from the object's own type, so the inherited repr shows an Image as
    // vantrel.Image.
    return PyUnicode_FromFormat("<%s %ux%u %s>", Py_TYPE(self)->tp_name, static_cast<unsigned>(f.width),
                                static_cast<unsigned>(f.height), f.description);
}

// Without setters the attributes are read-only from Python; the empty last entry ends the table.
PyGetSetDef infoFields[] = {
    {"width", infoWidth, nullptr, nullptr, nullptr},
    {"height", infoHeight, nullptr, nullptr, nullptr},
    {"size", infoSize, nullptr, "(width, height)", nullptr},
    {"store_type", infoStoreType, nullptr, nullptr, nullptr},
    {"description", infoDescription, nullptr, nullptr, nullptr},
    {"palette_depth", infoPaletteDepth, nullptr, "16 or 32 for a paletted file, else None", nullptr},
    {"color_count", infoColorCount, nullptr, nullptr, nullptr},
    {"has_mask", infoHasMask, nullptr, nullptr, nullptr},
    {"palette", infoPalette, nullptr, "1024 bytes of red, green, blue, team colour, or None", nullptr},
    {},
};

// --- Plane ---

void planeDealloc(PyObject* self) {
    // May free the Image and with it the memory data points into, so nothing may read the plane's
    // data after this.
    Py_DECREF(reinterpret_cast<PlaneObject*>(self)->owner);
    release(self);
}

int planeBuffer(PyObject* self, Py_buffer* view, int flags) {
    auto* p = reinterpret_cast<PlaneObject*>(self);
    // PyBUF_STRIDES includes the bit of PyBUF_ND, so a test for a nonzero overlap would take a
    // request for the shape alone as a strided one.
    const bool strided = (flags & PyBUF_STRIDES) == PyBUF_STRIDES;
    // Each of these constants contains the PyBUF_STRIDES bits as well. They are masked out below,
    // or a plain strided request would look like a demand for contiguous memory.
    const int contiguity = PyBUF_C_CONTIGUOUS | PyBUF_F_CONTIGUOUS | PyBUF_ANY_CONTIGUOUS;
    // A plane with gaps between its rows can only go to a consumer that reads strides and does not
    // ask for contiguity; any other would take the gaps for pixels.
    if (!p->packed && (!strided || (flags & contiguity & ~PyBUF_STRIDES))) {
        PyErr_SetString(PyExc_BufferError, "the plane's rows are not contiguous");
        return -1;
    }
    // Refuses writable requests and gives the format when asked for it.
    if (PyBuffer_FillInfo(view, self, p->data, p->length, /*readonly=*/1, flags) != 0) return -1;
    // PyBuffer_FillInfo has described the plane as one flat run of bytes; a consumer that asked
    // for the shape gets the real dimensions instead. The others keep the flat view, which fits
    // because only packed planes get this far without strides.
    if (flags & PyBUF_ND) {
        view->ndim = p->ndim;
        // No copy and no release function are needed: the view holds a reference to the plane,
        // which holds its Image.
        view->shape = p->shape;
    }
    if (strided) view->strides = p->strides;
    return 0;
}

PyObject* planeShape(PyObject* self, void*) {
    auto* p = reinterpret_cast<PlaneObject*>(self);
    PyObject* shape = PyTuple_New(p->ndim);
    if (!shape) return nullptr;
    for (int i = 0; i < p->ndim; ++i) {
        PyObject* n = PyLong_FromSsize_t(p->shape[i]);
        if (!n) {
            // The tuple may be partly filled here; it releases the entries it has and skips the
            // empty ones.
            Py_DECREF(shape);
            return nullptr;
        }
        // Hands the reference to n over to the tuple, so it is not dropped here.
        PyTuple_SET_ITEM(shape, i, n);
    }
    return shape;
}

PyGetSetDef planeFields[] = {
    {"shape", planeShape, nullptr, "(height, width[, bytes a pixel])", nullptr},
    {},
};

// --- Image ---

ImageObject* imageOf(PyObject* self) { return reinterpret_cast<ImageObject*>(self); }

void imageDealloc(PyObject* self) {
    // No Plane can still point into the pixels, since each holds a reference to this Image and so
    // keeps this from running.
    vantrel_image_free(imageOf(self)->image);
    Py_XDECREF(imageOf(self)->planeType);
    release(self);
}

// Takes over raw, which is freed when no image can be made.
PyObject* newImage(const Types& types, vantrel_image* raw) {
    // tp_alloc returns zeroed memory, so base.owned stays null: the header fields belong to raw.
    auto* object = reinterpret_cast<ImageObject*>(types.image->tp_alloc(types.image, 0));
    if (!object) {
        vantrel_image_free(raw);
        return nullptr;
    }
    // Points into raw, so the Image must not replace or free it before its own end.
    object->base.fields = &raw->info;
    object->image = raw;
    Py_INCREF(types.plane);
    object->planeType = types.plane;
    return reinterpret_cast<PyObject*>(object);
}

// The owner must be an Image and data a plane of its decoded image. Height and width come from the
// image's header; stride is the distance in bytes between the starts of two rows.
PyObject* newPlane(PyObject* owner, std::uint8_t* data, std::size_t channels, std::size_t stride) {
    ImageObject* image = imageOf(owner);
    auto* p = reinterpret_cast<PlaneObject*>(image->planeType->tp_alloc(image->planeType, 0));
    if (!p) return nullptr;
    const vantrel_info& f = image->image->info;
    // Taken right after the allocation, with no way to fail in between, so planeDealloc can count
    // on an owner.
    Py_INCREF(owner);
    p->owner = owner;
    p->data = data;
    // One channel, the mask, gives (height, width); pixels give (height, width, channels).
    p->ndim = channels > 1 ? 3 : 2;
    p->shape[0] = static_cast<Py_ssize_t>(f.height);
    p->shape[1] = static_cast<Py_ssize_t>(f.width);
    p->shape[2] = static_cast<Py_ssize_t>(channels);
    p->strides[0] = static_cast<Py_ssize_t>(stride);
    p->strides[1] = static_cast<Py_ssize_t>(channels);
    p->strides[2] = 1;
    // For 10x4 RGBA this is 160, whether the stride is 40 or 48; with 48 the plane is not packed.
    p->length = static_cast<Py_ssize_t>(std::size_t{f.width} * f.height * channels);
    // With at most one row there is no gap between rows, whatever the stride.
    p->packed = f.height <= 1 || stride == std::size_t{f.width} * channels;
    return reinterpret_cast<PyObject*>(p);
}

PyObject* imagePixels(PyObject* self, void*) {
    const vantrel_image& image = *imageOf(self)->image;
    // Each access makes a new Plane over the same memory, so no pixels are copied.
    return newPlane(self, image.pixels, bytesPerPixel(image.layout), image.stride);
}

PyObject* imageMask(PyObject* self, void*) {
    const vantrel_image& image = *imageOf(self)->image;
    if (!image.mask) Py_RETURN_NONE;
    return newPlane(self, image.mask, 1, image.mask_stride);
}

PyObject* imageMode(PyObject* self, void*) { return PyUnicode_FromString(modeName(imageOf(self)->image->layout)); }

// The pixels as packed rows, for callers that want plain bytes.
PyObject* imageToBytes(PyObject* self, PyObject*) {
    const vantrel_image& image = *imageOf(self)->image;
    const std::size_t row = std::size_t{image.info.width} * bytesPerPixel(image.layout);
    // The bytes start out uninitialised; the loop below fills all of them, as row * height is
    // exactly their size.
    PyObject* out = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(row * image.info.height));
    if (!out) return nullptr;
    char* to = PyBytes_AS_STRING(out);
    // Row by row, because the decoded image's stride may be larger than a packed row.
    for (std::size_t y = 0; y < image.info.height; ++y) std::memcpy(to + y * row, image.pixels + y * image.stride, row);
    return out;
}

// Indices of a PA decode as P: the indices themselves, with a palette index
// that no visible pixel uses standing for the transparent pixels. None when
// that cannot be done without loss: partial opacity, or every index in use.
PyObject* imageIndexed(PyObject* self, PyObject*) {
    const vantrel_image& image = *imageOf(self)->image;
    if (image.layout != VANTREL_INDEXED_ALPHA8) {
        PyErr_SetString(PyExc_ValueError, "image was not decoded with mode 'PA'");
        return nullptr;
    }
    const std::size_t w = image.info.width, h = image.info.height;
    PyObject* out = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(w * h));
    if (!out) return nullptr;
    auto* indices = reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(out));
    // Counts only the indices of pixels that are not fully transparent; the index beneath a
    // transparent pixel may be given away.
    bool used[256] = {};
    bool anyTransparent = false, partial = false;
    // Stays -1 when there is nothing transparent or when no index is free; anyTransparent tells
    // the two cases apart after the loops.
    int transparent = -1;
    // The new bytes are this call's alone until it returns them.
    Py_BEGIN_ALLOW_THREADS
    for (std::size_t y = 0; y < h && !partial; ++y) {
        const std::uint8_t* p = image.pixels + y * image.stride;
        for (std::size_t x = 0; x < w; ++x) {
            const std::uint8_t index = p[2 * x], alpha = p[2 * x + 1];
            anyTransparent |= alpha == 0;
            // One such pixel settles the result as None, so the outer loop stops after its row and
            // leaves the remaining bytes unset.
            partial |= alpha != 0 && alpha != 255;
            used[index] |= alpha != 0;
            indices[y * w + x] = index;
        }
    }
    // A free index is known only once every pixel has been seen, hence the second pass. For the
    // pixels (5, 255) and (5, 0), only 5 is used, so transparent becomes 0 and the indices 5, 5
    // become 5, 0.
    if (anyTransparent && !partial) {
        for (int i = 0; i < 256 && transparent < 0; ++i)
            if (!used[i]) transparent = i;
        for (std::size_t y = 0; y < h && transparent >= 0; ++y) {
            const std::uint8_t* p = image.pixels + y * image.stride;
            for (std::size_t x = 0; x < w; ++x)
                if (p[2 * x + 1] == 0) indices[y * w + x] = static_cast<std::uint8_t>(transparent);
        }
    }
    // The lock has to be back before the reference counts and return values below are touched.
    Py_END_ALLOW_THREADS
    if (partial || (anyTransparent && transparent < 0)) {
        Py_DECREF(out);
        Py_RETURN_NONE;
    }
    // No pixel is transparent, so the second item is None. The format N hands over the reference
    // to out, while O takes a new one to None.
    if (transparent < 0) return Py_BuildValue("(NO)", out, Py_None);
    return Py_BuildValue("(Ni)", out, transparent);
}

PyGetSetDef imageFields[] = {
    {"mode", imageMode, nullptr, "the layout of pixels: 'RGBA', 'BGRA' or 'PA'", nullptr},
    {"pixels", imagePixels, nullptr, "the pixels, a read-only buffer", nullptr},
    {"mask", imageMask, nullptr, "the team-colour plane, a read-only buffer, or None", nullptr},
    {},
};

PyMethodDef imageMethods[] = {
    {"tobytes", imageToBytes, METH_NOARGS, "The pixels as bytes of packed rows."},
    {"_indexed", imageIndexed, METH_NOARGS, "For the Pillow plugin: (indices, transparent index) or None."},
    {},
};

// --- read and probe ---

PyObject* read(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        // The order fixes the indices into values below. Only source may come by position.
        static constexpr const char* names[] = {"source", "max_pixels", "mode"};
        PyObject* values[3] = {};
        if (!parseArguments("read", args, nargs, kwnames, names, 1, values)) return nullptr;
        vantrel_layout layout = VANTREL_RGBA8;
        if (values[2] && !decodeLayoutOf(values[2], layout)) return nullptr;
        vantrel_limits limits = vantrel_default_limits();
        if (values[1] && values[1] != Py_None) {
            // A negative, too large or non-integer value returns the largest unsigned value, which
            // is also a valid number, so only the pending error tells a failure.
            limits.max_pixels = PyLong_AsUnsignedLongLong(values[1]);
            if (PyErr_Occurred()) return nullptr;
        }
        // Opened after the other arguments are checked, so a wrong mode is reported before the
        // source is touched. It keeps the buffer or the path alive while the lock is released.
        Source source;
        if (!source.open(values[0])) return nullptr;
        vantrel_image* image = nullptr;
        vantrel_error* error = nullptr;
        // Declared out here because the macros below open and close a block of their own; a
        // variable declared between them would be gone afterwards.
        vantrel_kind kind;
        Py_BEGIN_ALLOW_THREADS
        kind = source.pathName()
                   ? vantrel_read_file(source.pathName(), layout, &limits, &image, &error)
                   : vantrel_decode(source.data(), source.size(), nullptr, layout, &limits, &image, &error);
        Py_END_ALLOW_THREADS
        if (kind != VANTREL_OK) {
            setError(kind, ErrorPtr(error));
            return nullptr;
        }
        // Ownership of image passes on here, including when the object cannot be made.
        return newImage(typesOf(self), image);
    });
}

// A writable C-contiguous buffer of at least `bytes` bytes, held while it is used.
class Target {
public:
    Target() = default;
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
    ~Target() {
        if (held) PyBuffer_Release(&view);
    }

    // A buffer that turns out too small is still held and is released by the destructor, so
    // callers need no cleanup on false.
    bool open(PyObject* object, std::size_t bytes, const char* what) {
        held = PyObject_GetBuffer(object, &view, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS) == 0;
        if (!held) return false;
        // A larger buffer is accepted; only the size the image needs is a condition.
        if (static_cast<std::size_t>(view.len) < bytes) {
            PyErr_Format(PyExc_ValueError, "%s holds %zd bytes, the image needs %zu", what, view.len, bytes);
            return false;
        }
        return true;
    }
    std::uint8_t* data() const { return static_cast<std::uint8_t*>(view.buf); }

private:
    Py_buffer view{};
    bool held = false;
};

// For the Pillow plugin, which decodes into the image's own memory and keeps
// what a truncated file holds: the rows decoded before a failure stay in
// pixels and mask (packed rows, mask None or one byte a pixel).
PyObject* decodeInto(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        static constexpr const char* names[] = {"source", "pixels", "mask", "mode", "max_pixels"};
        PyObject* values[5] = {};
        if (!parseArguments("_decode_into", args, nargs, kwnames, names, 3, values)) return nullptr;
        vantrel_layout layout = VANTREL_RGBA8;
        if (values[3] && !decodeLayoutOf(values[3], layout)) return nullptr;
        vantrel_limits limits = vantrel_default_limits();
        if (values[4] && values[4] != Py_None) {
            limits.max_pixels = PyLong_AsUnsignedLongLong(values[4]);
            if (PyErr_Occurred()) return nullptr;
        }
        Source source;
        if (!source.open(values[0])) return nullptr;
        // A str or path object is accepted by Source but makes no sense here, where only bytes in
        // memory are decoded.
        if (source.pathName()) {
            PyErr_SetString(PyExc_TypeError, "source must be a bytes-like object");
            return nullptr;
        }
        vantrel_info info{};
        vantrel_error* error = nullptr;
        // The header is read first because the dimensions are needed to check the caller's buffers
        // before anything is written.
        vantrel_kind kind = vantrel_probe(source.data(), source.size(), nullptr, &info, &error);
        if (kind != VANTREL_OK) {
            setError(kind, ErrorPtr(error));
            return nullptr;
        }
        // Rows are packed: a 10x4 image in RGBA has a stride of 40 and needs 160 bytes of pixels
        // and 40 of mask; in PA the pixels need 80.
        const std::size_t stride = std::size_t{info.width} * bytesPerPixel(layout);
        Target pixels, mask;
        // vantrel_decode_into receives pointers and strides but no buffer lengths, so the sizes
        // have to be checked here.
        if (!pixels.open(values[1], stride * info.height, "pixels")) return nullptr;
        // An omitted mask and None mean the same: the decoder gets a null pointer for it.
        const bool withMask = values[2] && values[2] != Py_None;
        if (withMask && !mask.open(values[2], std::size_t{info.width} * info.height, "mask")) return nullptr;
        // Source and both targets hold their buffers until after the lock is back, so the memory
        // cannot be released by another thread meanwhile.
        Py_BEGIN_ALLOW_THREADS
        kind = vantrel_decode_into(source.data(), source.size(), nullptr, layout, &limits, pixels.data(), stride,
                                   withMask ? mask.data() : nullptr, info.width, &error);
        Py_END_ALLOW_THREADS
        if (kind != VANTREL_OK) {
            setError(kind, ErrorPtr(error));
            return nullptr;
        }
        Py_RETURN_NONE;
    });
}

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The first probe bytes of the file at path. A file that cannot be opened (a
// missing file, a folder) or read is refused as read() refuses it: the
// library's own attempt at it gives the error, vantrel.Error of kind "io",
// and reads nothing of a file it cannot open.
bool readHead(const char* path, std::vector<std::uint8_t>& head) {
    std::unique_ptr<std::FILE, FileClose> file(std::fopen(path, "rb"));
    struct stat status {};
    // The order matters: fileno needs an open file. Folders are ruled out explicitly because fopen
    // can succeed on one for reading.
    bool readable = file && ::fstat(::fileno(file.get()), &status) == 0 && !S_ISDIR(status.st_mode);
    if (readable) {
        head.resize(VANTREL_PROBE_BYTES);
        // Shrinks head to what was read; a file shorter than the probe size is no error here and
        // is left to vantrel_probe.
        head.resize(std::fread(head.data(), 1, head.size(), file.get()));
        // A short count means either the end of the file or a read error; only ferror tells them
        // apart.
        readable = !std::ferror(file.get());
    }
    if (readable) return true;
    vantrel_image* image = nullptr;
    vantrel_error* error = nullptr;
    const vantrel_kind kind = vantrel_read_file(path, VANTREL_RGBA8, nullptr, &image, &error);
    vantrel_image_free(image);
    // The file may have become readable since the first attempt, so the library may succeed. The
    // image is dropped and the call still fails, as an io error, because head was not filled.
    setError(kind == VANTREL_OK ? VANTREL_IO : kind, ErrorPtr(error));
    return false;
}

PyObject* probe(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        static constexpr const char* names[] = {"source"};
        PyObject* values[1] = {};
        if (!parseArguments("probe", args, nargs, kwnames, names, 1, values)) return nullptr;
        Source source;
        if (!source.open(values[0])) return nullptr;
        std::vector<std::uint8_t> head;
        if (source.pathName() && !readHead(source.pathName(), head)) return nullptr;
        const std::uint8_t* data = source.pathName() ? head.data() : source.data();
        const std::size_t size = source.pathName() ? head.size() : source.size();
        // On the heap because the Info keeps it after this call; until then the unique_ptr frees
        // it on each early return.
        auto fields = std::make_unique<vantrel_info>();
        vantrel_error* error = nullptr;
        const vantrel_kind kind = vantrel_probe(data, size, source.pathName(), fields.get(), &error);
        if (kind != VANTREL_OK) {
            setError(kind, ErrorPtr(error));
            return nullptr;
        }
        const Types types = typesOf(self);
        auto* info = reinterpret_cast<InfoObject*>(types.info->tp_alloc(types.info, 0));
        if (!info) return nullptr;
        // Given up only once the object exists, so a failed allocation above still frees the
        // fields. From here infoDealloc deletes them.
        info->owned = fields.release();
        info->fields = info->owned;
        return reinterpret_cast<PyObject*>(info);
    });
}

// The interpreter calls the function by these flags, so they must match its real signature, which
// the cast hides. The function object keeps a pointer to this entry, hence its static lifetime.
// The signature line ending in -- is what Python shows as the text signature.
PyMethodDef readMethod = {"read", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&read)),
                          METH_FASTCALL | METH_KEYWORDS,
                          "read(source, *, max_pixels=None, mode='RGBA')\n--\n\n"
                          "Decodes an RLE file and returns a vantrel.Image.\n\n"
                          "source: a path (str, bytes or os.PathLike) or a bytes-like object.\n"
                          "max_pixels: refuse files of more pixels (width * height) with\n"
                          "    vantrel.LimitError before decoding; None: the library's default\n"
                          "    (vantrel.DEFAULT_MAX_PIXELS), 0: no limit.\n"
                          "mode: the layout of image.pixels: 'RGBA' (default), 'BGRA', or 'PA'\n"
                          "    (palette index and opacity, for the paletted store types).\n\n"
                          "Raises vantrel.Error (a ValueError) with kind, message and name; a\n"
                          "file the system refuses raises vantrel.FileError, also an OSError\n"
                          "(vantrel.FileNotFoundError for a missing file)."};
PyMethodDef decodeIntoMethod = {
    "_decode_into", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&decodeInto)),
    METH_FASTCALL | METH_KEYWORDS,
    "_decode_into(source, pixels, mask, mode='RGBA', max_pixels=None)\n--\n\n"
    "For the Pillow plugin: decodes bytes into writable buffers of packed rows; "
    "rows decoded before a failure stay."};
PyMethodDef probeMethod = {"probe", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&probe)),
                           METH_FASTCALL | METH_KEYWORDS,
                           "probe(source)\n--\n\n"
                           "The header fields of an RLE file, without decoding it: a vantrel.Info.\n\n"
                           "source: a path or a bytes-like object; of a file only the first\n"
                           "PROBE_BYTES are read. Raises as read() does."};

// Instances come from read and probe only.
constexpr unsigned int typeFlags(bool base) {
    // Only Info is a base type, because Image derives from it; without the flag creating Image
    // would fail.
    unsigned int flags = Py_TPFLAGS_DEFAULT | (base ? Py_TPFLAGS_BASETYPE : 0);
#ifdef Py_TPFLAGS_DISALLOW_INSTANTIATION
    // An object made from Python would have null pointers for its fields, image or owner, which
    // the getters dereference unchecked.
    flags |= Py_TPFLAGS_DISALLOW_INSTANTIATION;
#endif
    return flags;
}

py::object newType(PyType_Spec& definition, PyObject* base) {
    PyObject* type = PyType_FromSpecWithBases(&definition, base);
    if (!type) throw py::error_already_set();
#ifndef Py_TPFLAGS_DISALLOW_INSTANTIATION
    // Without the flag the type inherits a tp_new from its base while it is created, so it can
    // only be cleared afterwards.
    reinterpret_cast<PyTypeObject*>(type)->tp_new = nullptr;
#endif
    // Takes over the new reference without counting it again.
    return py::reinterpret_steal<py::object>(type);
}

PyType_Slot infoSlots[] = {
    {Py_tp_doc, const_cast<char*>("The header fields of an RLE file.")},
    {Py_tp_dealloc, reinterpret_cast<void*>(&infoDealloc)},
    {Py_tp_getset, infoFields},
    {Py_tp_repr, reinterpret_cast<void*>(&infoRepr)},
    {},
};
PyType_Spec infoDefinition = {"vantrel.Info", sizeof(InfoObject), 0, typeFlags(true), infoSlots};

// No repr here, as infoRepr is inherited; the getters of Info are likewise found through the base
// type, and imageFields only adds to them.
PyType_Slot imageSlots[] = {
    {Py_tp_doc, const_cast<char*>("A decoded RLE file.")},
    {Py_tp_dealloc, reinterpret_cast<void*>(&imageDealloc)},
    {Py_tp_getset, imageFields},
    {Py_tp_methods, imageMethods},
    {},
};
PyType_Spec imageDefinition = {"vantrel.Image", sizeof(ImageObject), 0, typeFlags(false), imageSlots};

PyType_Slot planeSlots[] = {
    {Py_tp_doc, const_cast<char*>("One plane of a decoded image, read-only.")},
    {Py_tp_dealloc, reinterpret_cast<void*>(&planeDealloc)},
    {Py_tp_getset, planeFields},
    {Py_bf_getbuffer, reinterpret_cast<void*>(&planeBuffer)},
    {},
};
PyType_Spec planeDefinition = {"vantrel.Plane", sizeof(PlaneObject), 0, typeFlags(false), planeSlots};

void addFunction(py::module_& module, PyMethodDef& method, const py::tuple& types) {
    // The tuple becomes the function's self, which typesOf unpacks. The function holds its own
    // reference to it, so the caller's may go. The last argument sets __module__.
    PyObject* function = PyCFunction_NewEx(&method, types.ptr(), py::str(module.attr("__name__")).ptr());
    if (!function) throw py::error_already_set();
    module.attr(method.ml_name) = py::reinterpret_steal<py::object>(function);
}

}  // namespace

void addDecoding(py::module_& module) {
    // Info has to exist before Image, which takes it as its base.
    py::object info = newType(infoDefinition, nullptr);
    py::object image = newType(imageDefinition, info.ptr());
    py::object plane = newType(planeDefinition, nullptr);
    module.attr("Info") = info;
    module.attr("Image") = image;
    module.attr("Plane") = plane;
    // One tuple serves all three functions. Its order is the one typesOf reads; a swap would
    // allocate objects of the wrong type and size.
    const py::tuple types = py::make_tuple(info, image, plane);
    addFunction(module, readMethod, types);
    addFunction(module, probeMethod, types);
    addFunction(module, decodeIntoMethod, types);
}

}  // namespace VantrelPython
