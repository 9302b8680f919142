// The header probe: what the header and palette block say, from them alone.

#include <gtest/gtest.h>

#include "SampleFiles.h"
#include "image/Error.h"
#include "rle/Reader.h"
#include "support/TempDir.h"

namespace {

using RLE::Color;
using vtest::Bytes;
using vtest::RleFileBuilder;

// Checks probe in two ways. A table of hand-built headers, one case per row, states what each
// field of the result must be. The other tests hold probe against read: on sample files cut right
// after the header and palette block it must report the same image, and on bad headers it must
// fail with the same text.
struct ProbeCase {
    const char* name;
    Bytes bytes;
    std::uint32_t storeType;
    const char* description;
    std::uint32_t paletteType;
    int paletteDepth;
    bool hasMask;
    Color entry1;  // palette entry 1 as decoded
    friend void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }
};

// Files of 5 by 3 pixels whose rows are missing: the probe never needs them.
Bytes headerOf(const RleFileBuilder& file) { return file.bytes(); }

class Probe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(Probe, TellsTheHeaderAndPalette) {
    const ProbeCase& c = GetParam();
    const RLE::HeaderInfo info = RLE::Reader("x.rle").probe(c.bytes);
    EXPECT_EQ(info.width, 5u);
    EXPECT_EQ(info.height, 3u);
    EXPECT_EQ(info.storeType, c.storeType);
    EXPECT_EQ(info.description, c.description);
    EXPECT_EQ(info.paletteType, c.paletteType);
    EXPECT_EQ(info.paletteDepth, c.paletteDepth);
    EXPECT_EQ(info.colorCount, c.paletteType ? 256 : 0);
    EXPECT_EQ(info.hasMask, c.hasMask);
    // Stops the test on a wrong size, since entry 1 is read next.
    ASSERT_EQ(info.palette.size(), c.paletteType ? 256u : 0u);
    if (c.paletteType) {
        EXPECT_EQ(info.palette[1].argb(), c.entry1.argb());
    }
}

// The four values differ, so swapped channels show. The first, 7, is the alpha, which in a 32-bit
// palette carries the team-colour value.
const Color team(7, 10, 20, 30);

// The mask follows the store type, not the palette: type 3 with a palette reports none, and type 9
// without a palette still reports one. Palette type 3 goes with 16-bit entries and type 5 with
// 32-bit ones. In the 16-bit case 0xF800 has its five red bits set, which widen to 255.
INSTANTIATE_TEST_SUITE_P(
    Reader, Probe,
    ::testing::Values(
        ProbeCase{"Type3", headerOf(RleFileBuilder(5, 3, 3)), 3, "type 3 (16 bpp)", 0, 0, false, {}},
        ProbeCase{"Type6", headerOf(RleFileBuilder(5, 3, 6)), 6, "type 6 (shadow)", 0, 0, false, {}},
        ProbeCase{"Type7", headerOf(RleFileBuilder(5, 3, 7)), 7, "type 7 (shadow + alpha)", 0, 0, false, {}},
        ProbeCase{"Type8", headerOf(RleFileBuilder(5, 3, 8)), 8, "type 8 (16 bpp + alpha)", 0, 0, false, {}},
        ProbeCase{"Type1Palette16", headerOf(RleFileBuilder(5, 3, 1).palette16({0, 0xF800})), 1,
                  "type 1 (paletted 16 bit, 256 colors)", 3, 16, true, Color(0, 255, 0, 0)},
        ProbeCase{"Type9Palette32", headerOf(RleFileBuilder(5, 3, 9).palette32({Color(0u), team})), 9,
                  "type 9 (paletted 32 bit, 256 colors + team color)", 5, 32, true, team},
        ProbeCase{"Type3WithAPalette", headerOf(RleFileBuilder(5, 3, 3).palette32({Color(0u), team})), 3,
                  "type 3 (16 bpp) (paletted 32 bit, 256 colors + team color)", 5, 32, false, team},
        ProbeCase{"Type9WithoutPalette", headerOf(RleFileBuilder(5, 3, 9)), 9, "type 9", 0, 0, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProbeBytes, NeedOnlyTheHeaderAndThePaletteBlock) {
    for (const auto& sample : vtest::sampleFiles()) {
        // Bytes 18 and 19 hold the colour count and byte 20 the palette type. The block is 4 bytes
        // plus 256 entries of 2 or 4 bytes, so the probe needs 20 bytes without a palette, 536
        // with a 16-bit one and 1048 with a 32-bit one.
        const bool palette = sample.bytes[18] != 0 || sample.bytes[19] != 0;
        const std::size_t paletteBytes = !palette ? 0 : sample.bytes[20] == 3 ? 4 + 512 : 4 + 1024;
        const std::size_t needed = 20 + paletteBytes;
        EXPECT_LE(needed, RLE::Reader::probeBytes);
        const Bytes prefix(sample.bytes.begin(), sample.bytes.begin() + static_cast<std::ptrdiff_t>(needed));
        const auto info = RLE::Reader("x.rle").probe(prefix);
        const auto image = RLE::Reader("x.rle").read(sample.bytes);
        EXPECT_EQ(info.width, image->width) << sample.name;
        EXPECT_EQ(info.description, image->description) << sample.name;
        EXPECT_EQ(info.hasMask, image->hasMask()) << sample.name;
        try {
            // One byte less must fail, which shows that needed is the exact minimum and not just
            // enough.
            RLE::Reader("x.rle").probe(std::span(prefix).first(needed - 1));
            ADD_FAILURE() << sample.name << ": probed from too few bytes";
        } catch (const RLE::Error& e) {
            EXPECT_TRUE(e.kind() == RLE::ErrorKind::Truncated || e.kind() == RLE::ErrorKind::InvalidFile)
                << e.what();
        }
    }
}

TEST(ProbeBytes, FailLikeTheReadOnABadHeader) {
    // In order: a header cut after two bytes, store type 2, a colour count of 255, and palette
    // type 4.
    for (const Bytes& bad : {Bytes{'R', 'L'}, RleFileBuilder(1, 1, 2).bytes(),
                             RleFileBuilder(1, 1, 3).colorCount(255).bytes(),
                             RleFileBuilder(1, 1, 9).palette32({}).paletteType(4).bytes()}) {
        std::string readText, probeText;
        try {
            RLE::Reader("x.rle").read(bad);
        } catch (const RLE::Error& e) {
            readText = e.what();
        }
        try {
            RLE::Reader("x.rle").probe(bad);
        } catch (const RLE::Error& e) {
            probeText = e.what();
        }
        // Without this check, two calls that both succeeded would leave two empty texts and
        // compare as equal.
        EXPECT_FALSE(probeText.empty());
        EXPECT_EQ(probeText, readText);
    }
}

}  // namespace
