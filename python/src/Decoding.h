// vantrel.read, vantrel.probe and what they return (Info, Image, Plane).
#pragma once

#include <pybind11/pybind11.h>

namespace VantrelPython {

void addDecoding(pybind11::module_& module);

}  // namespace VantrelPython
