"""Builds vantrel._vantrel from the library's own sources and the binding's.

The library is compiled into the extension (no shared library to find at run
time), with the version of the CMake project, so that one number names a
release everywhere.
"""

import pathlib
import re

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
LIBRARY = ROOT / "src"


def library_parts():
    # The folders of the library, as src/CMakeLists.txt lists them.
    text = (LIBRARY / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"foreach\(part ([^)]*)\)", text)
    if not found:
        raise RuntimeError("src/CMakeLists.txt lists no parts")
    return found.group(1).split()


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"project\(vantrel\s+VERSION\s+([0-9.]+)", text)
    if not found:
        raise RuntimeError("CMakeLists.txt names no project version")
    return found.group(1)


def sources():
    # Relative to this folder, as setuptools wants them.
    library = [f"../src/{part}/{path.name}"
               for part in library_parts() for path in sorted((LIBRARY / part).glob("*.cpp"))]
    binding = [f"src/{path.name}" for path in sorted((HERE / "src").glob("*.cpp"))]
    return library + binding


VERSION = project_version()
# Compiles the sources side by side; VANTREL_BUILD_JOBS (default: every core) caps it.
ParallelCompile("VANTREL_BUILD_JOBS", default=0).install()

extension = Pybind11Extension(
    "vantrel._vantrel",
    sources(),
    include_dirs=["../src", "../src/capi"],
    define_macros=[("VANTREL_VERSION_TEXT", f'"{VERSION}"')],
    cxx_std=20,
    # No debugging sections: they would make the wheel ten times larger.
    extra_compile_args=["-g0"],
)

setup(version=VERSION, ext_modules=[extension])
