// Reads and writes that the file system refuses fail with the path and the
// message for the refusal; a write never reports success for a file it did
// not write.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "SampleImages.h"
#include "rle/Reader.h"
#include "rle/Writer.h"
#include "support/TempDir.h"

namespace {

std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no failure)";
}

struct WriteFault {
    const char* name;
    std::function<std::string(const vtest::TempDir&)> path;
    const char* message;
    friend void PrintTo(const WriteFault& f, std::ostream* os) { *os << f.name; }
};

class WriteFaults : public ::testing::TestWithParam<WriteFault> {};

// Store type 1 writes its palette block before any row; 300-pixel rows make
// a file larger than one buffer of the stream, so some writes fail before close.
TEST_P(WriteFaults, FailWithThePathAndTheMessage) {
    vtest::TempDir dir;
    const std::string path = GetParam().path(dir);
    const auto image = vtest::sampleImage(300, 40, 3, true);
    for (const vtest::WriteOptions& o : vtest::everyStoreType()) {
        SCOPED_TRACE(vtest::describe(o));
        EXPECT_EQ(failureOf([&] {
                      RLE::Writer(*image, path, o.type, o.dithering, o.quantization, o.paletteDepth).write();
                  }),
                  path + ": " + GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    FileSystem, WriteFaults,
    ::testing::Values(
        WriteFault{"DeviceWithNoSpaceLeft", [](const vtest::TempDir&) { return std::string("/dev/full"); },
                   "Unable to write file."},
        WriteFault{"FolderThatDoesNotExist", [](const vtest::TempDir& d) { return d.file("missing/out.rle"); },
                   "Unable to create file."},
        WriteFault{"PathNamingAFolder", [](const vtest::TempDir& d) { return d.path().string(); },
                   "Unable to create file."}),
    [](const auto& info) { return std::string(info.param.name); });

// A small file fits the stream's buffer, so only the final flush meets the full device.
TEST(FileFaults, SmallWriteToAFullDeviceFailsAtClose) {
    const auto image = vtest::sampleImage(1, 1, 1, false);
    EXPECT_EQ(failureOf([&] { RLE::Writer(*image, "/dev/full", 3, false, false, 32).write(); }),
              "/dev/full: Unable to write file.");
}

TEST(FileFaults, ReadingAFolderFailsToOpen) {
    vtest::TempDir dir;
    const std::string folder = dir.path().string();
    EXPECT_EQ(failureOf([&] { RLE::Reader(folder).read(); }), folder + ": Unable to open file.");
    std::filesystem::create_directory(dir.file("looks like.rle"));
    EXPECT_EQ(failureOf([&] { RLE::Reader(dir.file("looks like.rle")).read(); }),
              dir.file("looks like.rle") + ": Unable to open file.");
}

}  // namespace
