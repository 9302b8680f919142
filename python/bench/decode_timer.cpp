// Times the library's own decoders over a set of RLE files held in memory,
// the references for the Python binding's cost:
//     vantrel_decode_timer REPEATS FILE...
// prints, one a line, the best time in seconds of REPEATS passes over all
// files for: the C interface (vantrel_decode, RGBA), the C++ reader
// (RLE::Reader::read, the BGRA record) and the public C++ interface
// (Corvisk::Vantrel::ReadRLE, host bitmaps over that record). The passes take
// turns, so that a change in the machine's load reaches all three alike.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "api/Vantrel.h"
#include "rle/Reader.h"
#include "vantrel.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes load(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + path);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void decodeWithC(const Bytes& file) {
    vantrel_image* image = nullptr;
    if (vantrel_decode(file.data(), file.size(), nullptr, VANTREL_RGBA8, nullptr, &image, nullptr) != VANTREL_OK)
        throw std::runtime_error("vantrel_decode failed");
    vantrel_image_free(image);
}

void decodeWithReader(const Bytes& file) { RLE::Reader("").read(file); }

void decodeWithInterface(const Bytes& file) { Corvisk::Vantrel::ReadRLE("", file); }

template <class Decode>
double pass(const std::vector<Bytes>& files, Decode decode) {
    const auto start = std::chrono::steady_clock::now();
    for (const Bytes& file : files) decode(file);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) try {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s REPEATS FILE...\n", argv[0]);
        return 2;
    }
    const int repeats = std::atoi(argv[1]);
    std::vector<Bytes> files;
    for (int i = 2; i < argc; ++i) files.push_back(load(argv[i]));
    double best[3];
    std::fill(std::begin(best), std::end(best), std::numeric_limits<double>::infinity());
    for (int r = 0; r < repeats; ++r) {
        best[0] = std::min(best[0], pass(files, decodeWithC));
        best[1] = std::min(best[1], pass(files, decodeWithReader));
        best[2] = std::min(best[2], pass(files, decodeWithInterface));
    }
    std::printf("%.6f\n%.6f\n%.6f\n", best[0], best[1], best[2]);
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
}
