"""Builds vantrel._vantrel from the library's own sources and the binding's.

The library is compiled into the extension (no shared library to find at run
time). Which sources make the library on this system, and with which
definitions (the version among them), CMake says: setup.py configures the
library alone and reads the answer from CMake's file API, so that the build
system stays the one place that knows.
"""

import json
import pathlib
import re
import subprocess

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
PROBE = HERE / "build" / "cmake-sources"


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"project\(vantrel\s+VERSION\s+([0-9.]+)", text)
    if not found:
        raise RuntimeError("CMakeLists.txt names no project version")
    return found.group(1)


def library_target():
    """The sources and definitions of the static library vantrel, from CMake."""
    query = PROBE / ".cmake" / "api" / "v1" / "query" / "codemodel-v2"
    query.parent.mkdir(parents=True, exist_ok=True)
    query.touch()
    parts_off = [f"-DVANTREL_BUILD_{part}=OFF" for part in ("TESTS", "CLI", "BENCH", "EXAMPLES", "GIMP", "PYTHON")]
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(PROBE), "-DBUILD_SHARED_LIBS=OFF", "-DVANTREL_INSTALL=OFF",
                    *parts_off], check=True, stdout=subprocess.DEVNULL)
    reply = PROBE / ".cmake" / "api" / "v1" / "reply"
    index = json.loads(max(reply.glob("index-*.json")).read_text())
    codemodel = json.loads((reply / index["reply"]["codemodel-v2"]["jsonFile"]).read_text())
    entry = next(t for t in codemodel["configurations"][0]["targets"] if t["name"] == "vantrel")
    target = json.loads((reply / entry["jsonFile"]).read_text())
    sources = [f"../{source['path']}" for source in target["sources"]
               if source["path"].endswith(".cpp") and "compileGroupIndex" in source]
    defines = {d["define"] for group in target.get("compileGroups", []) for d in group.get("defines", [])}
    macros = [tuple(define.split("=", 1)) if "=" in define else (define, None) for define in sorted(defines)]
    return sources, macros


def binding_sources():
    # Relative to this folder, as setuptools wants them.
    return [f"src/{path.name}" for path in sorted((HERE / "src").glob("*.cpp"))]


def headers():
    # setuptools rebuilds when a source is newer than the module, but knows
    # nothing of headers unless told: a changed struct must not leave a stale build.
    found = sorted((ROOT / "src").rglob("*.h")) + sorted((HERE / "src").glob("*.h"))
    return [f"../{path.relative_to(ROOT).as_posix()}" for path in found]


VERSION = project_version()
# Compiles the sources side by side; VANTREL_BUILD_JOBS (default: every core) caps it.
ParallelCompile("VANTREL_BUILD_JOBS", default=0).install()

library_sources, library_defines = library_target()
extension = Pybind11Extension(
    "vantrel._vantrel",
    library_sources + binding_sources(),
    include_dirs=["../src", "../src/capi"],
    define_macros=library_defines,
    depends=headers(),
    cxx_std=20,
    # No debugging sections: they would make the wheel ten times larger.
    extra_compile_args=["-g0"],
)

setup(version=VERSION, ext_modules=[extension])
