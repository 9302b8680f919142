"""How much the Python binding adds to decoding: vantrel.read over the bench
corpus (every 11th wesnoth unit sprite, as the C++ benchmarks use) against the
library's own decoders on the same bytes, timed by vantrel_decode_timer: the C
interface (vantrel_decode, a C program's way), the C++ reader
(RLE::Reader::read) and the public C++ interface (Corvisk::Vantrel::ReadRLE).

    PYTHONPATH=BUILD/python python3 python/bench/read_corpus.py BUILD/python/vantrel_decode_timer

Needs Debian's wesnoth-1.16-data. Prints the times and the ratios of Python to
the C interface and to the C++ reader (target: at most 1.2) for store types 1,
3 and 9; vantrel.read gives RGBA by default, the reader's record is BGRA, so
mode="BGRA" is timed too. Python and the timer take turns, the best pass of
each counts.
"""

import pathlib
import subprocess
import sys
import tempfile
import time

from PIL import Image

import vantrel

UNITS = pathlib.Path("/usr/share/games/wesnoth/1.16/data/core/images/units")
ROUNDS = 20
REPEATS = 5


def corpus():
    pngs = sorted(UNITS.rglob("*.png"))[::11]
    for png in pngs:
        with Image.open(png) as im:
            yield im.convert("RGBA")


def python_time(blobs, mode):
    read = vantrel.read
    best = float("inf")
    for _ in range(REPEATS):
        start = time.perf_counter()
        if mode == "RGBA":
            for blob in blobs:
                read(blob)
        else:
            for blob in blobs:
                read(blob, mode=mode)
        best = min(best, time.perf_counter() - start)
    return best


def native_times(timer, paths):
    """The best passes of the C interface, the C++ reader and Corvisk."""
    return [float(line) for line in subprocess.check_output([timer, str(REPEATS), *paths]).split()]


def measure(timer, blobs):
    with tempfile.TemporaryDirectory() as folder:
        paths = []
        for i, blob in enumerate(blobs):
            path = pathlib.Path(folder) / f"{i}.rle"
            path.write_bytes(blob)
            paths.append(str(path))
        native = [float("inf")] * 3
        binding = [float("inf")] * 2
        for _ in range(ROUNDS):
            native = [min(a, b) for a, b in zip(native, native_times(timer, paths))]
            binding = [min(a, python_time(blobs, mode)) for a, mode in zip(binding, ("RGBA", "BGRA"))]
    return native, binding


def main(timer):
    images = list(corpus())
    if not images:
        sys.exit(f"no sprites under {UNITS}: install wesnoth-1.16-data")
    pixels = sum(im.width * im.height for im in images)
    print(f"{len(images)} sprites, {pixels / 1e6:.1f} megapixels")
    for store_type in (1, 3, 9):
        quantize = vantrel.STORE_TYPES[store_type]["paletted"]
        blobs = [
            vantrel.encode(im.tobytes(), im.width, im.height, store_type=store_type, quantize=quantize, quantizer="octree")
            for im in images
        ]
        (c_api, reader, interface), (binding, bgra) = measure(timer, blobs)
        print(
            f"type {store_type}: C API {c_api * 1e3:.2f} ms, C++ reader {reader * 1e3:.2f} ms "
            f"(Corvisk {interface * 1e3:.2f} ms), vantrel.read {binding * 1e3:.2f} ms "
            f"(mode BGRA {bgra * 1e3:.2f} ms); Python / C API {binding / c_api:.2f}, "
            f"Python / C++ reader {binding / reader:.2f} (BGRA {bgra / reader:.2f})"
        )


if __name__ == "__main__":
    main(sys.argv[1])
