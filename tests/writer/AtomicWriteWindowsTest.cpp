// Replacing files atomically on Windows: UTF-8 names through the wide calls,
// read-only files, and nothing left behind by an output that was not closed.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "WriterTestSupport.h"
#include "image/Error.h"
#include "rle/OutputFile.h"
#include "rle/Reader.h"
#include "rle/Writer.h"
#include "support/TempDir.h"

namespace {

using namespace wtest;
namespace fs = std::filesystem;

// Six distinct opaque colours. The largest factor, 5, gives 0x50A0F0, so no channel carries into
// the next.
std::unique_ptr<RLE::Bitmap> smallImage() {
    Pixels p{3, 2, {}, {}};
    for (std::uint32_t i = 0; i < 6; ++i) p.colors.push_back(argb(0xFF000000 | i * 0x102030u));
    return makeBitmap(p);
}

// Names stay fs::path, so a name beyond ASCII is compared without a conversion to the narrow code
// page.
std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The folder's name in UTF-8, as the library takes every name.
std::string utf8(const fs::path& path) {
    // u8string() yields char8_t units in C++20; they are copied one by one into chars, which
    // leaves the UTF-8 bytes unchanged.
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

bool readOnly(const fs::path& path) {
    // INVALID_FILE_ATTRIBUTES has every bit set and would pass the read-only test, so it is ruled
    // out first. A missing file therefore counts as not read-only.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

TEST(AtomicWriteWindows, ANameBeyondAsciiIsWrittenAndReadBack) {
    vtest::TempDir dir;
    const auto image = smallImage();
    const fs::path name = fs::path(u8"Ärger-Δοκιμή-テスト.rle");
    const std::string path = utf8(dir.path() / name);
    RLE::Writer(*image, path, 3, false, false, 32).write();
    // The folder must hold exactly this name: a path taken in the narrow code page would create a
    // differently spelled file.
    EXPECT_EQ(filesIn(dir.path()), std::vector<fs::path>{name});
    EXPECT_EQ(RLE::Reader(path).probe().width, 3u);
    EXPECT_EQ(vtest::readFile(dir.path() / name), RLE::Writer(*image, "", 3, false, false, 32).writeToMemory());
}

TEST(AtomicWriteWindows, AReadOnlyFileIsReplacedAndStaysReadOnly) {
    vtest::TempDir dir;
    const auto image = smallImage();
    const fs::path path = dir.path() / "kept.rle";
    vtest::writeFile(path, {'x'});
    // The attribute makes Windows refuse to open the file for writing. It is cleared at the end of
    // the test, since DeleteFile refuses read-only files as well.
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    RLE::Writer(*image, utf8(path), 3, false, false, 32).write();
    // The attribute alone would also be there had nothing been written, so the content must have
    // changed too.
    EXPECT_NE(vtest::readFile(path), vtest::Bytes{'x'});
    EXPECT_TRUE(readOnly(path));
    EXPECT_EQ(filesIn(dir.path()), std::vector<fs::path>{"kept.rle"});
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(AtomicWriteWindows, AWritableFileStaysWritable) {
    vtest::TempDir dir;
    const fs::path path = dir.path() / "plain.rle";
    vtest::writeFile(path, {'x'});
    // The counterpart of the read-only case: replacing must not set the attribute on a file that
    // lacked it.
    RLE::Writer(*smallImage(), utf8(path), 3, false, false, 32).write();
    EXPECT_FALSE(readOnly(path));
}

// An output given up before close() (a failed encoding, an exception)
// leaves the old file as it was, and no temporary file.
TEST(AtomicWriteWindows, AnOutputNotClosedLeavesTheOldFileAndNoTemporary) {
    vtest::TempDir dir;
    const fs::path path = dir.path() / "precious.rle";
    const vtest::Bytes old = {'o', 'l', 'd'};
    vtest::writeFile(path, old);
    {
        // The inner scope destroys the output without a call of close(), just as an exception
        // passing through would.
        RLE::OutputFile output(utf8(path));
        // 3 MiB of the byte 7, none of which may reach the old file.
        const vtest::Bytes bytes(3u << 20, 7);
        output.write(bytes);
        // Seeing two entries here proves that a temporary file existed, so the single name found
        // after the scope shows that it was removed.
        EXPECT_EQ(filesIn(dir.path()).size(), 2u);  // the temporary file beside it
    }
    EXPECT_EQ(vtest::readFile(path), old);
    EXPECT_EQ(filesIn(dir.path()), std::vector<fs::path>{"precious.rle"});
}

TEST(AtomicWriteWindows, AFolderThatCannotBeCreatedInIsAnIoFailure) {
    vtest::TempDir dir;
    try {
        RLE::Writer(*smallImage(), utf8(dir.path() / "missing/out.rle"), 3, false, false, 32).write();
        // FAIL() records the failure and returns from the test; it does not throw, so the handler
        // below sees only the writer's own error.
        FAIL() << "written into a missing folder";
    } catch (const RLE::Error& e) {
        EXPECT_EQ(e.kind(), RLE::ErrorKind::Io);
        EXPECT_EQ(e.message(), "Unable to create file.");
    }
}

}  // namespace
