#include "InputFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>

namespace cli {

namespace {

Bytes readStream(std::istream& in) {
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

Bytes readInput(const std::string& path) {
    if (path == "-") {
        Bytes bytes = readStream(std::cin);
        if (std::cin.bad()) throw std::runtime_error("<stdin>: cannot read");
        return bytes;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot read (" + std::strerror(errno) + ")");
    Bytes bytes = readStream(in);
    if (in.bad()) throw std::runtime_error(path + ": cannot read");
    return bytes;
}

std::string displayName(const std::string& path) { return path == "-" ? "<stdin>" : path; }

}  // namespace cli
