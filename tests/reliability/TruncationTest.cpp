// Every prefix of a file the writer made, read from disk, fails cleanly:
// with the path and a message, never with a record or a crash.

#include <gtest/gtest.h>

#include <string>

#include "SampleImages.h"
#include "rle/Reader.h"
#include "rle/Writer.h"
#include "support/TempDir.h"

namespace {

TEST(Truncation, EveryPrefixOfAWrittenFileFailsWithAMessage) {
    vtest::TempDir dir;
    const std::string whole = dir.file("whole.rle");
    const std::string cut = dir.file("cut.rle");
    // 300 pixels: rows with runs cut at 127 and 255.
    const auto image = vtest::sampleImage(260, 2, 7, true);
    for (const vtest::WriteOptions& o : vtest::everyStoreType()) {
        SCOPED_TRACE(vtest::describe(o));
        RLE::Writer(*image, whole, o.type, o.dithering, o.quantization, o.paletteDepth).write();
        const vtest::Bytes file = vtest::readFile(whole);
        ASSERT_NO_THROW(RLE::Reader(whole).read());
        for (std::size_t size = 0; size < file.size(); ++size) {
            vtest::writeFile(cut, vtest::Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size)));
            try {
                RLE::Reader(cut).read();
                ADD_FAILURE() << "a prefix of " << size << " of " << file.size() << " bytes was read";
            } catch (const std::exception& e) {
                const std::string message = e.what();
                EXPECT_TRUE(message == cut + ": Invalid RLE file." || message == cut + ": Unexpected end of file.")
                    << "prefix of " << size << " bytes: " << message;
            }
        }
    }
}

}  // namespace
