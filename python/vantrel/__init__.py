"""Read and write RLE sprite files.

    import vantrel
    sprite = vantrel.read("unit.rle")           # or bytes
    sprite.width, sprite.height, sprite.description
    numpy.asarray(sprite.pixels)                # (height, width, 4) uint8, R G B A
    numpy.asarray(sprite.mask)                  # (height, width) uint8 team colour, or None
    data = vantrel.encode(rgba_bytes, w, h, store_type=9, quantize="auto")
    data = vantrel.encode(rgba_array, store_type=9)   # (h, w, 4) uint8: its own size

Failures raise vantrel.Error (a ValueError); a file the system refuses raises
vantrel.FileError, also an OSError (vantrel.FileNotFoundError is a
FileNotFoundError).

Importing the package also registers the format with Pillow, when Pillow is
installed, so that Image.open and Image.save handle .rle files.
"""

from ._vantrel import (  # noqa: F401
    DEFAULT_MAX_PIXELS,
    PROBE_BYTES,
    STORE_TYPES,
    Error,
    FileError,
    FileNotFoundError,
    IsADirectoryError,
    NotADirectoryError,
    PermissionError,
    Image,
    Info,
    LimitError,
    Plane,
    SharedPalette,
    __version__,
    encode,
    encode_detailed,
    probe,
    read,
    write,
)

__all__ = [
    "Error",
    "FileError",
    "FileNotFoundError",
    "IsADirectoryError",
    "LimitError",
    "NotADirectoryError",
    "PermissionError",
    "Image",
    "Info",
    "Plane",
    "SharedPalette",
    "encode",
    "encode_detailed",
    "probe",
    "read",
    "write",
]

try:
    from . import pillow  # noqa: F401
except ImportError:  # Pillow is optional
    pass
