// What reads allocate, seen through this program's own operator new: limits
// refuse before any pixel buffer exists, and an allocation failure is an
// out-of-memory error that names the file.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "image/Error.h"
#include "rle/Reader.h"
#include "support/RleFileBuilder.h"

namespace {

std::atomic<std::size_t> largestRequest{0};
std::atomic<std::size_t> refuseFrom{0};  // 0: refuse nothing

void* allocate(std::size_t size) {
    std::size_t seen = largestRequest.load();
    while (size > seen && !largestRequest.compare_exchange_weak(seen, size)) {
    }
    const std::size_t bound = refuseFrom.load();
    if (bound != 0 && size >= bound) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using vtest::Bytes;

// 4000 by 300 pixels (4.8 MB decoded) from 33 KB: fully transparent rows.
Bytes largeFile() {
    vtest::RleFileBuilder file(4000, 300, 6);
    Bytes row;
    for (int i = 0; i < 15; ++i) row.insert(row.end(), {255, 0});
    row.push_back(4000 - 15 * 255);
    for (int y = 0; y < 300; ++y) file.row(row);
    return file.bytes();
}

constexpr std::size_t pixelBuffer = std::size_t{4000} * 300 * 4;

TEST(Allocation, TheOwningDecodeAllocatesThePixelBuffer) {
    const Bytes file = largeFile();
    largestRequest = 0;
    RLE::Reader("x.rle").read(file);
    EXPECT_GE(largestRequest.load(), pixelBuffer);
}

TEST(Allocation, LimitsRefuseBeforeAnyPixelBuffer) {
    const Bytes file = largeFile();
    for (const RLE::Limits& limits : {RLE::Limits{4000 * 300 - 1, 0}, RLE::Limits{0, file.size() - 1}}) {
        largestRequest = 0;
        EXPECT_THROW(RLE::Reader("x.rle").read(file, limits), RLE::Error);
        // The row table (1.2 KB) and the message are all there is.
        EXPECT_LT(largestRequest.load(), std::size_t{16} << 10);
    }
}

TEST(Allocation, AFailedAllocationIsOutOfMemory) {
    const Bytes file = largeFile();
    refuseFrom = pixelBuffer;
    try {
        RLE::Reader("x.rle").read(file);
        ADD_FAILURE() << "the pixel buffer was allocated";
    } catch (const RLE::Error& e) {
        EXPECT_EQ(e.kind(), RLE::ErrorKind::OutOfMemory);
        EXPECT_EQ(e.name(), "x.rle");
        EXPECT_EQ(e.message(), std::bad_alloc().what());
    }
    refuseFrom = 0;
}

}  // namespace
