"""The same pictures and choices through every door give the same bytes and
the same warnings of what they lost, and the same files decode to the same
pixels and fail with the same messages:
the tool, the C interface, Corvisk, Python, GIMP's export in batch mode (RGBA
pictures; when VANTREL_GIMP_CONSOLE and VANTREL_GIMP_PLUGIN are set) and, when
VANTREL_WEB_MODULE names the built vantrel.mjs, the web module under Node.js.

Corvisk's host bitmaps keep the classic sampling of an indexed bitmap's
colours, in order of first appearance: they are held to the C interface with
kept palettes turned off, and to every door for RGBA pictures. Corvisk's
views of caller memory ("corvisk-view") are held to every door.

    cross_surface.py WORK_DIR    (VANTREL_TOOL, VANTREL_SURFACE_DRIVER set)
"""

import itertools
import json
import os
import pathlib
import shutil
import struct
import subprocess
import sys

from PIL import Image

import vantrel

TOOL = os.environ["VANTREL_TOOL"]
DRIVER = os.environ["VANTREL_SURFACE_DRIVER"]
WEB_MODULE = os.environ.get("VANTREL_WEB_MODULE")
NODE_SCRIPT = pathlib.Path(__file__).with_name("encode.mjs")
GIMP_CONSOLE = os.environ.get("VANTREL_GIMP_CONSOLE")
GIMP_PLUGIN = os.environ.get("VANTREL_GIMP_PLUGIN")
GIMP_HELPERS = os.environ.get("VANTREL_GIMP_HELPERS")
# The export procedure's palette-mode numbers; it has no automatic octree.
GIMP_MODES = {("never", "quality"): 0, ("always", "quality"): 1, ("always", "octree"): 2, ("auto", "quality"): 3}


class Picture:
    """Pixels as every door takes them: RGBA rows, or indices and a palette
    of (red, green, blue, opacity) entries; optionally a mask plane."""

    def __init__(self, width, height, pixels, palette=None, mask=None):
        self.width, self.height = width, height
        self.pixels, self.palette, self.mask = bytes(pixels), palette, mask and bytes(mask)

    def raw(self):
        entries = len(self.palette) if self.palette else 0
        palette = b"".join(bytes(e) for e in self.palette or [])
        tail = b"\x01" + self.mask if self.mask else b"\x00"
        return struct.pack("<3I", self.width, self.height, entries) + palette + self.pixels + tail

    def save_png(self, path):
        if self.palette:
            image = Image.frombytes("P", (self.width, self.height), self.pixels)
            image.putpalette([c for e in self.palette for c in e[:3]])
            # 8 bits a pixel: the tool reads 1-, 2- and 4-bit palette PNGs as RGBA.
            image.save(path, transparency=bytes(e[3] for e in self.palette), optimize=False, bits=8)
        else:
            Image.frombytes("RGBA", (self.width, self.height), self.pixels).save(path)
        if self.mask:
            mask_path = path.with_name(path.stem + ".mask.png")
            Image.frombytes("L", (self.width, self.height), self.mask).save(mask_path)


def sprite(masked):
    """16x12: a transparent border, eight colours, some at half opacity."""
    pixels, mask = bytearray(), bytearray()
    for y, x in itertools.product(range(12), range(16)):
        inside = 2 <= x < 14 and 2 <= y < 10
        c = (x * 3 + y) % 8
        pixels += bytes((30 * c, 250 - 30 * c, 60 + 20 * c, (128 if c == 5 else 255) if inside else 0))
        mask.append((x * 20) % 256 if inside and y > 5 else 0)
    return Picture(16, 12, pixels, mask=mask if masked else None)


def many():
    """300 opaque colours: more than an exact palette holds."""
    pixels = bytearray()
    for i in range(300):
        pixels += bytes((i % 256, i // 256 * 90, 7 * i % 256, 255))
    return Picture(20, 15, pixels)


def indexed(masked):
    """Palette blue, red, green, transparent, then opaque black to 256
    entries, as a PNG holds it; red comes first in the picture."""
    palette = [(0, 0, 255, 255), (255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 0, 0)] + [(0, 0, 0, 255)] * 252
    indices = bytes([1, 1, 0, 2, 3, 1, 0, 0] * 4)
    mask = bytes([9, 9, 0, 4, 0, 9, 0, 0] * 4)
    return Picture(8, 4, indices, palette, mask if masked else None)


def shade():
    """Black at many opacities, and one coloured pixel that shadows lose."""
    pixels = bytearray()
    for i in range(64):
        pixels += bytes((200, 10, 10, 255)) if i == 27 else bytes((0, 0, 0, i * 4))
    return Picture(8, 8, pixels)


PICTURES = {
    "sprite": sprite(False),
    "sprite-masked": sprite(True),
    "many": many(),
    "indexed": indexed(False),
    "indexed-masked": indexed(True),
    "shade": shade(),
}

PALETTES = [("never", "quality"), ("auto", "quality"), ("auto", "octree"), ("always", "quality"),
            ("always", "octree")]


def choices():
    """Every store type; the paletted ones with every palette, depth and dithering."""
    for store_type in (1, 3, 6, 7, 8, 9):
        paletted = store_type in (1, 9)
        for (quantize, quantizer), depth, dither in itertools.product(
                PALETTES if paletted else PALETTES[:1], (32, 16) if paletted else (32,), (False, True)):
            yield dict(store_type=store_type, quantize=quantize, quantizer=quantizer, depth=depth, dither=dither)


def label(c):
    return "t%d-%s-%s-d%d%s" % (c["store_type"], c["quantize"], c["quantizer"], c["depth"],
                                "-dither" if c["dither"] else "")


# Refusals the tool words its own way: the library's message, and the tool's.
TOOL_WORDS = {
    "Too many colors in image: full color quantization is needed.":
        "more than 256 colours, too many for the exact palette of --quantize never; without it they are quantized",
}


def tool_encode(work, inputs, c):
    """One run of the tool over the folder of pictures; its messages."""
    out = work / "tool" / label(c)
    args = [TOOL, "encode", str(inputs), "-o", str(out), "-t", str(c["store_type"]),
            "--palette-depth", str(c["depth"])]
    args += ["--quantize=" + c["quantize"], "--quantizer", c["quantizer"]]
    if c["dither"]:
        args.append("--dither")
    run = subprocess.run(args, capture_output=True, text=True)
    return out, run.stderr


def python_encode(picture, c, out):
    quantize = {"never": False, "always": True, "auto": "auto"}[c["quantize"]]
    try:
        data, _, _, warnings = vantrel.encode_detailed(
            picture.pixels, picture.width, picture.height, store_type=c["store_type"], mask=picture.mask,
            quantize=quantize, quantizer=c["quantizer"], dither=c["dither"], palette_depth=c["depth"],
            mode="P" if picture.palette else "RGBA",
            palette=b"".join(bytes(e) for e in picture.palette) if picture.palette else None)
        out.write_bytes(data)
        pathlib.Path(str(out) + ".warnings").write_text("".join(w + "\n" for w in warnings))
    except vantrel.Error as e:
        pathlib.Path(str(out) + ".error").write_text("%s %s" % (e.kind, e.message))


def run_jobs(work, name, jobs):
    """Runs the jobs through the C driver (surfaces c and corvisk) and, when
    the web module is there, through Node.js (surface web)."""
    native = [j for j in jobs if j["surface"] in ("c", "corvisk", "corvisk-view")]
    path = work / (name + "-native.json")
    path.write_text(json.dumps(native))
    subprocess.run([DRIVER, str(path)], check=True)
    web = [j for j in jobs if j["surface"] == "web"]
    if web:
        path = work / (name + "-web.json")
        path.write_text(json.dumps(web))
        subprocess.run(["node", str(NODE_SCRIPT), WEB_MODULE, str(path)], check=True)


def scheme(text):
    return '"' + str(text).replace("\\", "\\\\").replace('"', '\\"') + '"'


def gimp_export(work, exports):
    """Exports (png, out, choices) in one batch of GIMP with the plug-in; a
    refused export leaves OUT.facts saying "error MESSAGE". Returns what GIMP
    printed, its messages among it ("OUT: WARNING")."""
    profile = work / "gimp-profile"
    plugins = profile / "plug-ins" / "file-vantrel"
    plugins.mkdir(parents=True)
    shutil.copy(GIMP_PLUGIN, plugins / "file-vantrel")
    for data in ("brushes", "dynamics", "gradients", "palettes", "patterns", "tool-presets"):
        (profile / data).mkdir()
    batch = work / "gimp-batch.scm"
    batch.write_text("".join(
        "(vt-export %s %s %d %d %d %d %s)\n" % (scheme(png), scheme(out), c["store_type"], c["depth"],
                                                GIMP_MODES[(c["quantize"], c["quantizer"])], int(c["dither"]),
                                                scheme(str(out) + ".facts"))
        for png, out, c in exports))
    script = "(begin (load %s) (load %s))" % (scheme(GIMP_HELPERS), scheme(batch))
    run = subprocess.run(["timeout", "500", GIMP_CONSOLE, "--no-interface", "--no-data", "--no-fonts",
                          "--no-splash", "--batch-interpreter", "plug-in-script-fu-eval", "-b", script,
                          "-b", "(gimp-quit 0)"],
                         env=dict(os.environ, GIMP2_DIRECTORY=str(profile)), capture_output=True, check=True,
                         text=True)
    return run.stdout + run.stderr


def gimp_outcome(out):
    """What GIMP made of an export: the bytes, or ("refused", its message)."""
    facts = pathlib.Path(str(out) + ".facts")
    text = facts.read_text() if facts.exists() else "error GIMP wrote no facts"
    return out.read_bytes() if text.startswith("exported yes") else ("refused", text)


def warnings_of(path):
    """The warnings a door wrote beside its file, or None without a file."""
    said = pathlib.Path(str(path) + ".warnings")
    return said.read_text().splitlines() if said.exists() else None


def tool_warnings(messages, inputs, name):
    """What the tool warned of for one picture, without its prefix."""
    prefix = "vantrel: warning: %s: " % (inputs / (name + ".png"))
    return [line[len(prefix):] for line in messages.splitlines() if line.startswith(prefix)]


def outcome(path):
    """The bytes written, or ("error", "KIND MESSAGE")."""
    error = pathlib.Path(str(path) + ".error")
    if error.exists():
        return ("error", error.read_text())
    return path.read_bytes() if path.exists() else None


def main(work):
    shutil.rmtree(work, ignore_errors=True)
    inputs = work / "in"
    inputs.mkdir(parents=True)
    for name, picture in PICTURES.items():
        picture.save_png(inputs / (name + ".png"))
        (work / (name + ".raw")).write_bytes(picture.raw())
    surfaces = ["c", "corvisk"] + (["web"] if WEB_MODULE else [])
    with_gimp = bool(GIMP_CONSOLE and GIMP_PLUGIN and GIMP_HELPERS)
    exports = []
    failures = []

    # Encoding.
    jobs, cases = [], []
    for c in choices():
        tool_out, messages = tool_encode(work, inputs, c)
        for name, picture in PICTURES.items():
            base = work / "enc" / label(c)
            base.mkdir(parents=True, exist_ok=True)
            outputs = {"tool": tool_out / (name + ".rle"), "python": base / (name + ".python.rle")}
            python_encode(picture, c, outputs["python"])
            for surface in surfaces + ["corvisk-view"]:
                outputs[surface] = base / ("%s.%s.rle" % (name, surface))
                jobs.append(dict(c, surface=surface, action="encode", input=str(work / (name + ".raw")),
                                 output=str(outputs[surface])))
            # GIMP exports the RGBA pictures, undithered: a batch of GIMP costs
            # a second or two a file.
            if with_gimp and not picture.palette and not picture.mask and not c["dither"] and \
                    (c["quantize"], c["quantizer"]) in GIMP_MODES:
                outputs["gimp"] = base / (name + ".gimp.rle")
                exports.append((inputs / (name + ".png"), outputs["gimp"], c))
            outputs["c-unkept"] = base / (name + ".c-unkept.rle")
            jobs.append(dict(c, surface="c", action="encode", keep=False, input=str(work / (name + ".raw")),
                             output=str(outputs["c-unkept"])))
            cases.append((label(c) + "/" + name, picture, outputs, messages, name))
    run_jobs(work, "encode", jobs)
    gimp_log = gimp_export(work, exports) if exports else ""

    files = []
    warned = set()
    for case, picture, outputs, messages, name in cases:
        results = {surface: outcome(path) for surface, path in outputs.items() if surface != "gimp"}
        reference = results["c"]
        if "gimp" in outputs:
            gimp = gimp_outcome(outputs["gimp"])
            refused = isinstance(reference, tuple) and isinstance(gimp, tuple) and \
                reference[1].split(" ", 1)[1] in gimp[1]
            if gimp != reference and not refused:
                failures.append("%s: GIMP differs from the C interface: %s" % (case, gimp[1] if isinstance(gimp, tuple) else "bytes"))
        doors = [s for s in results if s not in ("corvisk", "c-unkept", "tool")]
        for surface in doors:
            if results[surface] != reference:
                failures.append("%s: %s differs from the C interface" % (case, surface))
        if results["corvisk"] != results["c-unkept"]:
            failures.append("%s: Corvisk differs from the C interface without kept palettes" % case)
        if not picture.palette and results["corvisk"] != reference:
            failures.append("%s: Corvisk differs from the C interface on an RGBA picture" % case)
        if isinstance(reference, tuple):
            # The tool refuses too, naming the picture, with the library's
            # message, or for too many colours its own sentence with the way out.
            message = TOOL_WORDS.get(reference[1].split(" ", 1)[1], reference[1].split(" ", 1)[1])
            if results["tool"] is not None or "%s.png: %s" % (name, message) not in messages:
                failures.append("%s: the tool does not refuse with %r" % (case, message))
        else:
            if results["tool"] != reference:
                failures.append("%s: the tool differs from the C interface" % case)
            files.append((case, outputs["c"]))
            # Every door tells what the store type dropped in the same words.
            said = {"c": warnings_of(outputs["c"]), "python": warnings_of(outputs["python"]),
                    "tool": tool_warnings(messages, inputs, name)}
            if "web" in outputs:
                said["web"] = warnings_of(outputs["web"])
            for surface, warnings in said.items():
                if warnings != said["c"]:
                    failures.append("%s: %s warns %r, the C interface %r" % (case, surface, warnings, said["c"]))
            if "gimp" in outputs:
                for warning in said["c"]:
                    if "%s: %s" % (outputs["gimp"], warning) not in gimp_log:
                        failures.append("%s: GIMP does not warn %r" % (case, warning))
            warned.update(said["c"])
    refusals = sum(1 for case in cases if isinstance(outcome(case[2]["c"]), tuple))
    if refusals == 0:
        failures.append("no refusal was compared")
    # Each kind of loss was among them, and the ways partial opacity goes.
    for start in ("type 6 stores shadows", "type 3 has no team colour", "16-bit palette entries hold no team",
                  "type 1 keeps no partial opacity: partly transparent pixels became opaque",
                  "type 1 keeps no partial opacity: partly transparent pixels became a pattern"):
        if not any(w.startswith(start) for w in warned):
            failures.append("no warning %r was compared" % start)

    # Decoding: every file made above, and damaged copies of some.
    damaged = work / "damaged"
    damaged.mkdir()
    for i, (case, path) in enumerate(files[::9]):
        data = path.read_bytes()
        cut = damaged / ("cut%d.rle" % i)
        cut.write_bytes(data[: len(data) * 2 // 3])
        files.append(("cut short " + case, cut))
    bad_type = damaged / "type5.rle"
    bad_type.write_bytes(files[0][1].read_bytes()[:14] + struct.pack("<I", 5) + files[0][1].read_bytes()[18:])
    files.append(("store type 5", bad_type))
    jobs = []
    for i, (case, path) in enumerate(files):
        for surface in surfaces:
            jobs.append(dict(surface=surface, action="decode", input=str(path),
                             output=str(work / "dec" / ("%d.%s.raw" % (i, surface)))))
    (work / "dec").mkdir()
    run_jobs(work, "decode", jobs)
    for i, (case, path) in enumerate(files):
        reference = outcome(work / "dec" / ("%d.c.raw" % i))
        for surface in surfaces[1:]:
            if outcome(work / "dec" / ("%d.%s.raw" % (i, surface))) != reference:
                failures.append("decoding %s: %s differs from the C interface" % (case, surface))
        try:
            image = vantrel.read(str(path))
            mask = bytes(image.mask) if image.has_mask else b""
            got = struct.pack("<3I", image.size[0], image.size[1], 0) + bytes(image.pixels) + (
                b"\x01" + mask if mask else b"\x00")
        except vantrel.Error as e:
            got = ("error", "%s %s" % (e.kind, e.message))
        if got != reference:
            failures.append("decoding %s: Python differs from the C interface" % case)
        png = work / "dec" / ("%d.tool.png" % i)
        run = subprocess.run([TOOL, "decode", str(path), "--rgba", "--mask", "always", "-o", str(png)],
                             capture_output=True, text=True)
        if isinstance(reference, tuple):
            message = reference[1].split(" ", 1)[1]
            if run.returncode == 0 or message not in run.stderr:
                failures.append("decoding %s: the tool does not fail with %r: %s" % (case, message, run.stderr))
            continue
        rgba = Image.open(png).convert("RGBA").tobytes()
        mask_png = png.with_name(png.stem + ".mask.png")
        mask = Image.open(mask_png).tobytes() if mask_png.exists() else b""
        width, height = Image.open(png).size
        tool = struct.pack("<3I", width, height, 0) + rgba + (b"\x01" + mask if mask else b"\x00")
        if tool != reference:
            failures.append("decoding %s: the tool differs from the C interface" % case)

    print("%d encodings of %d pictures, %d refusals, %d decodings, doors: tool, python, %s%s"
          % (len(cases), len(PICTURES), refusals, len(files), ", ".join(surfaces + ["corvisk-view"]),
             ", gimp (%d exports)" % len(exports) if exports else ""))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1])))
