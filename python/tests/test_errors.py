"""Every failure is a vantrel.Error (a ValueError) with the library's kind."""

import array
import errno
import pydoc
import re
import struct
import subprocess
import sys

import numpy
import pytest

import vantrel
from conftest import example_files

GEM = next(p for p in example_files() if p.name == "gem.rle").read_bytes()


def header(width=4, height=2, store_type=3, colors=0, magic=b"RL"):
    return magic + struct.pack("<IIIIH", 0, width, height, store_type, colors)


CASES = [
    ("not an RLE file", b"PNG and more bytes than a header", "invalid_file", "Invalid RLE file."),
    ("too short", b"RL", "invalid_file", "Invalid RLE file."),
    ("unknown store type", header(store_type=2), None, "Unknown store type."),
    ("bad colour count", header(colors=7), None, "Unexpected number of colors."),
    ("cut in the rows", GEM[: len(GEM) - 5], "truncated", "Unexpected end of file."),
]


@pytest.mark.parametrize("data, kind, message", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_decode_failures(data, kind, message):
    with pytest.raises(vantrel.Error) as caught:
        vantrel.read(data)
    assert isinstance(caught.value, ValueError)
    assert caught.value.message == message
    assert caught.value.kind != "ok" and (kind is None or caught.value.kind == kind)
    assert not isinstance(caught.value, vantrel.LimitError)


def test_limit_refusal_is_its_own_class():
    with pytest.raises(vantrel.LimitError) as caught:
        vantrel.read(GEM, max_pixels=10)
    assert caught.value.kind == "limit_exceeded"
    assert vantrel.read(GEM, max_pixels=24 * 24).width == 24


def test_the_default_limit_holds_unless_lifted():
    # 1048576 x 171 pixels, one more row than the default allows, in a
    # header alone: refused from it, before anything is allocated.
    big = header(width=1 << 20, height=171)
    assert vantrel.DEFAULT_MAX_PIXELS == 178_956_970
    with pytest.raises(vantrel.LimitError) as caught:
        vantrel.read(big)
    assert caught.value.message == "Image of 1048576x171 pixels exceeds the limit of 178956970 pixels."
    with pytest.raises(vantrel.Error) as lifted:
        vantrel.read(big, max_pixels=0)  # lifted: then the missing rows are what is wrong
    assert lifted.value.kind == "truncated"


def refusal_in_a_capped_child(setup, limit, read):
    """What vantrel.read says, as "KIND MESSAGE", in a child whose address
    space is capped at limit bytes, so that a read that runs on fails in a
    moment instead of taking the machine's memory."""
    child = (
        "import resource, struct, vantrel\n"
        + setup
        + "resource.setrlimit(resource.RLIMIT_AS, (%d, %d))\n" % (limit, limit)
        + "try:\n"
        + "    " + read + "\n"
        + "except vantrel.Error as e:\n"
        + "    print(e.kind, e)\n"
    )
    done = subprocess.run([sys.executable, "-c", child], capture_output=True, text=True, check=True)
    return done.stdout


def test_out_of_memory_says_so():
    # A sound 8192 x 8192 sprite (256 MiB once decoded) in a child whose
    # address space cannot hold it: the kind and words of running out.
    setup = (
        "w = h = 8192\n"
        "row = bytes([255, 0] * 32 + [32])\n"
        "table = b''.join(struct.pack('<I', 4 * h + y * len(row)) for y in range(h))\n"
        "data = b'RL' + struct.pack('<IIIIH', 0, w, h, 3, 0) + table + row * h\n"
    )
    said = refusal_in_a_capped_child(setup, 192 << 20, "vantrel.read(data, max_pixels=0)")
    assert said == "out_of_memory Out of memory.\n"


def test_dev_zero_is_refused_at_once():
    said = refusal_in_a_capped_child("", 1 << 30, "vantrel.read('/dev/zero', max_pixels=1 << 20)")
    assert said == "invalid_file /dev/zero: Invalid RLE file.\n"


@pytest.mark.parametrize("function", [vantrel.read, vantrel.probe], ids=["read", "probe"])
@pytest.mark.parametrize("what", ["missing.rle", "a folder"])
def test_a_file_that_cannot_be_opened_names_itself(function, what, tmp_path):
    # probe refuses as read does: kind "io" and the library's message, not
    # "Invalid RLE file." for a folder.
    path = tmp_path / what
    if what == "a folder":
        path.mkdir()
    with pytest.raises(vantrel.Error) as caught:
        function(path)
    assert caught.value.kind == "io"
    assert caught.value.message == "Unable to open file."
    assert caught.value.name == str(path)
    assert str(caught.value) == f"{path}: {caught.value.message}"


ENCODE_CASES = [
    ("unknown store type", dict(store_type=2), "unsupported"),
    ("unknown palette depth", dict(store_type=9, palette_depth=24), "unsupported"),
    ("too many colours", dict(store_type=9, many_colours=True), None),
]


@pytest.mark.parametrize("options, kind", [c[1:] for c in ENCODE_CASES], ids=[c[0] for c in ENCODE_CASES])
def test_encode_failures(options, kind):
    many = options.pop("many_colours", False)
    width, height = 32, 32
    pixels = bytes((i % 256, i // 256, 7, 255)[j] for i in range(width * height) for j in range(4)) if many else bytes(
        [1, 2, 3, 255] * width * height
    )
    with pytest.raises(vantrel.Error) as caught:
        vantrel.encode(pixels, width, height, **options)
    assert kind is None or caught.value.kind == kind


SIZE_MISMATCHES = [
    ("one byte short", b"\0" * 7, 2, 1, "pixels holds 7 bytes, 8 are needed"),
    # More bytes are another element type or size: float32 RGBA, or a larger image.
    ("a float array", numpy.zeros((2, 3, 4), numpy.float32), 3, 2, "pixels holds 96 bytes, 24 are needed"),
    ("rows left over", b"\0" * 48, 3, 2, "pixels holds 48 bytes, 24 are needed"),
    # 4 * width * height passes 64 bits: wrapped, it was 0 and let an empty buffer through.
    ("2^64 bytes", b"", 2**31, 2**31, "pixels holds 0 bytes, 2147483648 rows of 8589934592 bytes are needed"),
    ("beyond 2^64 bytes", b"\0" * 16, 2**32 - 1, 2**32 - 1, "4294967295 rows of 17179869180 bytes"),
]


@pytest.mark.parametrize("pixels, width, height, message", [c[1:] for c in SIZE_MISMATCHES], ids=[c[0] for c in SIZE_MISMATCHES])
def test_pixel_buffers_of_another_size(pixels, width, height, message):
    with pytest.raises(ValueError, match=message) as caught:
        vantrel.encode(pixels, width, height, store_type=3)
    assert not isinstance(caught.value, vantrel.Error)


def test_arguments_python_refuses():
    with pytest.raises(ValueError, match="mask holds 12 bytes, 6 are needed"):
        vantrel.encode(bytes(24), 3, 2, store_type=9, mask=numpy.zeros((2, 3), numpy.uint16))
    with pytest.raises(ValueError, match="mode"):
        vantrel.read(GEM, mode="CMYK")
    with pytest.raises(TypeError):
        vantrel.read(12345)


@pytest.mark.parametrize("function", [vantrel.read, vantrel.probe], ids=["read", "probe"])
@pytest.mark.parametrize(
    "what, builtin",
    [("missing.rle", FileNotFoundError), ("a folder", IsADirectoryError), ("in/a/missing/folder.rle", FileNotFoundError)],
)
def test_a_file_the_system_refuses_is_an_os_error_and_a_vantrel_error(function, what, builtin, tmp_path):
    path = tmp_path / what
    if what == "a folder":
        path.mkdir()
    with pytest.raises(builtin) as caught:
        function(path)
    error = caught.value
    assert isinstance(error, OSError) and isinstance(error, vantrel.FileError) and isinstance(error, vantrel.Error)
    assert error.errno == {FileNotFoundError: errno.ENOENT, IsADirectoryError: errno.EISDIR}[builtin]
    assert error.filename == str(path)
    assert error.kind == "io"
    assert str(error) == f"{path}: Unable to open file."


def test_a_file_that_cannot_be_written_is_an_os_error(tmp_path):
    pixels = numpy.zeros((2, 3, 4), numpy.uint8)
    with pytest.raises(FileNotFoundError) as caught:
        vantrel.write(tmp_path / "no such folder" / "x.rle", pixels, store_type=9)
    assert isinstance(caught.value, vantrel.Error) and caught.value.kind == "io"
    with pytest.raises(IsADirectoryError):
        vantrel.write(tmp_path, pixels, store_type=9)


def test_help_tells_the_parameters():
    for function, parameters in [
        (vantrel.read, ["source", "max_pixels", "mode", "FileNotFoundError"]),
        (vantrel.probe, ["source", "PROBE_BYTES"]),
        (vantrel.encode, ["pixels", "width", "height", "store_type", "quantize", "(height, width, 4)"]),
        (vantrel.write, ["path", "pixels", "store_type", "FileError"]),
    ]:
        text = pydoc.render_doc(function)
        for parameter in parameters:
            assert parameter in text, (function.__name__, parameter, text)


# The right number of bytes of the wrong kind: the element type, or the
# shape, says what the caller meant, and it is not these pixels.
WRONG_PIXELS = [
    ("float32 (h, w)", dict(pixels=numpy.zeros((2, 3), numpy.float32)), TypeError,
     "pixels must hold uint8 values, not float32"),
    ("uint16 (h, w, 2)", dict(pixels=numpy.zeros((2, 3, 2), numpy.uint16)), TypeError,
     "pixels must hold uint8 values, not uint16"),
    ("uint8 of another shape", dict(pixels=numpy.zeros((2, 12), numpy.uint8)), ValueError,
     r"pixels is an array of shape \(2, 12\), \(2, 3, 4\) is needed"),
    ("an int8 mask", dict(mask=numpy.zeros((2, 3), numpy.int8)), TypeError, "mask must hold uint8 values, not int8"),
    ("an array.array of ints", dict(pixels=array.array("i", [0] * 6)), TypeError,
     "pixels must hold uint8 values, not array.array"),
]


@pytest.mark.parametrize("arguments, error, message", [c[1:] for c in WRONG_PIXELS], ids=[c[0] for c in WRONG_PIXELS])
def test_pixel_buffers_must_be_bytes_of_the_modes_shape(arguments, error, message):
    call = {"pixels": bytes(24), **arguments}
    with pytest.raises(error, match=message) as caught:
        vantrel.encode(call.pop("pixels"), 3, 2, store_type=9, **call)
    assert not isinstance(caught.value, vantrel.Error)


# Arguments of the wrong type get Python's own refusals, never pybind11's
# "Unable to cast Python instance to C++ type".
WRONG_ARGUMENTS = [
    ("quantize=[]", dict(quantize=[]), TypeError, "quantize must be True, False or 'auto', not list"),
    ("store_type='9'", dict(store_type="9"), TypeError, "'str' object cannot be interpreted as an integer"),
    ("store_type=-1", dict(store_type=-1), ValueError, "store_type must be from 0 to 4294967295, not -1"),
    ("store_type=2**32+9", dict(store_type=2**32 + 9), ValueError,
     "store_type must be from 0 to 4294967295, not 4294967305"),
    ("width=3.0", dict(width=3.0), TypeError, "'float' object cannot be interpreted as an integer"),
    ("dither=1", dict(dither=1), TypeError, "dither must be True or False, not int"),
    ("palette_depth=None", dict(palette_depth=None), TypeError,
     "'NoneType' object cannot be interpreted as an integer"),
    ("mode=5", dict(mode=5), TypeError, "mode must be a str, not int"),
    ("quantizer=b'octree'", dict(quantizer=b"octree"), TypeError, "quantizer must be a str, not bytes"),
]


@pytest.mark.parametrize("arguments, error, message", [c[1:] for c in WRONG_ARGUMENTS],
                         ids=[c[0] for c in WRONG_ARGUMENTS])
@pytest.mark.parametrize("function", ["encode", "write"])
def test_arguments_of_the_wrong_type_get_pythons_own_messages(function, arguments, error, message, tmp_path):
    call = {"width": 3, "height": 2, "store_type": 9, **arguments}
    width, height = call.pop("width"), call.pop("height")
    with pytest.raises(error, match=re.escape(message)) as caught:
        if function == "encode":
            vantrel.encode(bytes(24), width, height, **call)
        else:
            vantrel.write(tmp_path / "x.rle", bytes(24), width, height, **call)
    assert "Unable to cast" not in str(caught.value) and "incompatible function arguments" not in str(caught.value)
    assert not (tmp_path / "x.rle").exists()
