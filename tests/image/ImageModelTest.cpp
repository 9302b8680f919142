/*
 * Pins down the memory layout of Color and the ownership rules of auto_array and Bitmap. Buffers
 * move from holder to holder by raw pointer, and the tests compare those pointers to show that an
 * array was handed over and not copied. Bitmap adds an order of its own: the mask has to be
 * released before the data.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "image/Bitmap.h"

namespace {

using RLE::auto_array;
using RLE::auto_array_ref;
using RLE::Bitmap;
using RLE::Color;

// The expected bytes hold on a little-endian host, where 0x01020304 lies in memory as 4, 3, 2, 1.
TEST(Color, PacksAlphaRedGreenBlueIntoTheHostArgbInteger) {
    const Color c(1, 2, 3, 4);
    unsigned char bytes[4];
    std::memcpy(bytes, &c, 4);
    EXPECT_EQ(bytes[0], 4);
    EXPECT_EQ(bytes[1], 3);
    EXPECT_EQ(bytes[2], 2);
    EXPECT_EQ(bytes[3], 1);
    EXPECT_EQ(c.argb(), 0x01020304u);
    EXPECT_EQ(Color(0x01020304u), c);
    EXPECT_EQ(Color(), Color(0u));
}

TEST(AutoArray, RecordTakesTheBufferAndLeavesTheHolderNull) {
    auto_array<unsigned char> pixels(new unsigned char[8]{1, 2, 3, 4, 5, 6, 7, 8});
    unsigned char* raw = pixels.get();
    {
        // The inner block destroys the record while the emptied holder lives on; if both kept the
        // pointer, the array would be deleted twice.
        Bitmap record(2, 1, RLE::PixelFormat::Argb32Bpp, std::move(pixels), 8, "");
        EXPECT_EQ(pixels.get(), nullptr);
        EXPECT_EQ(record.data.get(), raw);
        EXPECT_EQ(record.data[7], 8);
    }
}

TEST(AutoArray, RefTransfersOwnershipAndSelfAssignmentDeletesNothing) {
    auto_array<int> source(new int[3]{7, 8, 9});
    int* raw = source.get();
    auto_array<int> target;
    // The conversion to a ref empties the source, and the assignment then takes over the pointer.
    target = static_cast<auto_array_ref<int>>(source);
    EXPECT_EQ(source.get(), nullptr);
    EXPECT_EQ(target.get(), raw);

    // Assigning the held pointer must not delete it first, or target would be left with freed
    // memory.
    target = auto_array_ref<int>(raw);  // the pointer it already holds
    EXPECT_EQ(target.get(), raw);
    EXPECT_EQ(target[2], 9);  // still alive: ASan would report a use after free
}

TEST(AutoArray, FunctionResultHandsItsArrayToANamedHolder) {
    auto make = [] { return auto_array<int>(new int[1]{42}); };
    auto_array<int> held(make());
    EXPECT_EQ(held[0], 42);
}

// Rows of three one-byte pixels are padded to a stride of 4, so two rows need 8 bytes for the data
// and 8 for the mask.
Bitmap recordWithMask() {
    auto_array<RLE::Color> palette(new RLE::Color[2]{Color(0xFF000000u), Color(0xFFFFFFFFu)});
    return Bitmap(3, 2, RLE::PixelFormat::Indexed8Bpp, auto_array<unsigned char>(new unsigned char[8]()), 4,
                  std::move(palette), 2, auto_array<unsigned char>(new unsigned char[8]()), 4,
                  "type 1");
}

TEST(Bitmap, ReleasingMaskThenDataYieldsBothAndKeepsTheRest) {
    Bitmap record = recordWithMask();
    unsigned char* mask = record.maskData.get();
    unsigned char* data = record.data.get();

    auto_array<unsigned char> releasedMask = record.releaseMaskData();
    EXPECT_EQ(releasedMask.get(), mask);
    EXPECT_FALSE(record.hasMask());
    auto_array<unsigned char> releasedData = record.releaseData();
    EXPECT_EQ(releasedData.get(), data);

    EXPECT_EQ(record.width, 0u);
    EXPECT_EQ(record.height, 0u);
    EXPECT_EQ(record.stride, 0);
    EXPECT_EQ(record.maskStride, 0);
    EXPECT_EQ(record.format, RLE::PixelFormat::Indexed8Bpp);
    EXPECT_EQ(record.colorCount, 2);
    EXPECT_EQ(record.palette[1], Color(0xFFFFFFFFu));
    EXPECT_EQ(record.description, "type 1");
}

// Releasing the data gives up the mask as well, so a caller wanting both must take the mask first.
TEST(Bitmap, ReleasingDataFirstFreesTheMask) {
    Bitmap record = recordWithMask();
    auto_array<unsigned char> data = record.releaseData();
    EXPECT_NE(data.get(), nullptr);
    EXPECT_EQ(record.releaseMaskData().get(), nullptr);
}

// A stride of 0 means no mask, even when a mask buffer is present.
TEST(Bitmap, MaskStrideDecidesWhetherThereIsAMask) {
    Bitmap record(1, 1, RLE::PixelFormat::Argb32Bpp, auto_array<unsigned char>(new unsigned char[4]()), 4,
                  auto_array<unsigned char>(new unsigned char[4]()), 0, "");
    EXPECT_NE(record.maskData.get(), nullptr);
    EXPECT_FALSE(record.hasMask());
}

}  // namespace
