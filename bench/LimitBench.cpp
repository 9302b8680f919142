// The physical limit of decoding: writing (memset) or copying (memcpy) the
// decoded size of every image, allocated the way a decoder allocates it.

#include <cstring>
#include <memory>

#include "Cases.h"

namespace bench {

namespace {

const bool registered = [] {
    for (ImageSet set : allSets) {
        registerCase("limit", set, "memset", [](ImageSet s) {
            for (const Image& image : images(s)) {
                std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[image.rgba.size()]);
                std::memset(out.get(), 0, image.rgba.size());
                benchmark::DoNotOptimize(out.get());
            }
        });
        registerCase("limit", set, "memcpy", [](ImageSet s) {
            for (const Image& image : images(s)) {
                std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[image.rgba.size()]);
                std::memcpy(out.get(), image.rgba.data(), image.rgba.size());
                benchmark::DoNotOptimize(out.get());
            }
        });
    }
    return true;
}();

}  // namespace

}  // namespace bench
