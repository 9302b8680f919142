// Files that change size between the reader measuring them and reading them.
// The reader reads a file once, to its end as it is at that moment, and
// decodes only the bytes it got.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>

#include "image/Error.h"
#include "rle/Reader.h"
#include "support/RleFileBuilder.h"
#include "support/TempDir.h"

namespace {

using vtest::Bytes;

// A file big enough that a read takes several chunks: 256 rows of 300 pixels.
Bytes largeFile() {
    vtest::RleFileBuilder builder(300, 256, 8);
    for (int y = 0; y < 256; ++y) {
        const int lead = y % 64;
        Bytes row{static_cast<std::uint8_t>(lead), 127};
        for (int x = 0; x < 127; ++x) row.insert(row.end(), {static_cast<std::uint8_t>(x), 0x12});
        row.insert(row.end(), {0, 0x80 | 100});
        for (int x = 0; x < 100; ++x) row.insert(row.end(), {static_cast<std::uint8_t>(x % 32), 0x34, 0x56});
        row.push_back(static_cast<std::uint8_t>(300 - lead - 227));
        builder.row(row);
    }
    return builder.bytes();
}

Bytes pixelsOf(const RLE::Bitmap& image) {
    return Bytes(image.data.get(), image.data.get() + std::size_t{image.height} * image.width * 4);
}

// A read that raced a change fails as a damaged file does: with the reader's
// own text, naming the file.
void expectDamagedFileFailure(const RLE::Error& e, const std::string& path) {
    EXPECT_TRUE(e.kind() == RLE::ErrorKind::Truncated || e.kind() == RLE::ErrorKind::InvalidFile)
        << e.what();
    EXPECT_EQ(e.name(), path);
}

// A pipe has no size when the reader opens it; its bytes arrive afterwards,
// in pieces.
TEST(ChangingFile, FileThatGrowsAfterOpeningIsReadToItsEnd) {
    vtest::TempDir dir;
    const Bytes file = largeFile();
    const std::string regular = dir.file("regular.rle");
    vtest::writeFile(regular, file);
    const std::string pipe = dir.file("pipe.rle");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    std::thread writer([&] {
        std::ofstream out(pipe, std::ios::binary);
        for (std::size_t at = 0; at < file.size(); at += 1000) {
            const std::size_t n = std::min<std::size_t>(1000, file.size() - at);
            out.write(reinterpret_cast<const char*>(file.data() + at), static_cast<std::streamsize>(n));
            out.flush();
        }
    });
    std::unique_ptr<RLE::Bitmap> fromPipe;
    EXPECT_NO_THROW(fromPipe = RLE::Reader(pipe).read());
    writer.join();
    ASSERT_TRUE(fromPipe);
    EXPECT_EQ(pixelsOf(*fromPipe), pixelsOf(*RLE::Reader(regular).read()));
}

// One thread puts a complete copy of the file in place and then cuts it
// short, over and over, while another reads it. Every read either sees the
// whole file and decodes it as usual, or fails as a damaged file does. Most
// failed reads see a prefix, but not all: a read racing a cut can get zeros
// where the cut pages were (seen on ext4, also with cuts on page
// boundaries), which no reader can tell from pixel data, so the decode fails
// wherever the zeros lead it. The copy is written beside the file and
// renamed over it, so that no read races the write itself.
TEST(ChangingFile, FileThatShrinksWhileBeingReadFailsCleanlyOrReadsWhole) {
    vtest::TempDir dir;
    const Bytes file = largeFile();
    const std::string path = dir.file("changing.rle");
    const std::string staged = dir.file("staged.rle");
    vtest::writeFile(path, file);
    const Bytes expected = pixelsOf(*RLE::Reader(path).read());

    constexpr int rounds = 200;
    std::thread changer([&] {
        for (int i = 0; i < rounds; ++i) {
            vtest::writeFile(staged, file);
            std::filesystem::rename(staged, path);
            std::filesystem::resize_file(path, file.size() * static_cast<std::size_t>(i % 10) / 10);
        }
        vtest::writeFile(staged, file);
        std::filesystem::rename(staged, path);
    });
    int whole = 0, cut = 0;
    for (int i = 0; i < rounds; ++i) {
        try {
            EXPECT_EQ(pixelsOf(*RLE::Reader(path).read()), expected);
            ++whole;
        } catch (const RLE::Error& e) {
            expectDamagedFileFailure(e, path);
            ++cut;
        }
    }
    changer.join();
    RecordProperty("wholeReads", whole);
    RecordProperty("cutReads", cut);
    EXPECT_EQ(whole + cut, rounds);
    EXPECT_EQ(pixelsOf(*RLE::Reader(path).read()), expected);
}

}  // namespace
