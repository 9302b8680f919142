// Inputs that announce more than they hold: refused by --max-pixels before
// anything is allocated, read no further than a file of their picture can
// go, and, without a limit, failing without the memory they announced.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Bombs.h"
#include "PngFixtures.h"
#include "ToolRun.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Address space limits stop sanitizer builds, which reserve terabytes.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
// Far below what the bombs announce, far above what the tool needs.
const std::string smallAddressSpace = "ulimit -v 400000";

struct Bomb {
    const char* name;
    std::vector<std::string> args;
    const char* size;  // as the refusal states it
};

void PrintTo(const Bomb& b, std::ostream* os) { *os << b.name; }

const Bomb bombs[] = {
    {"decode", {"decode", "bomb.rle", "-o", "out.png"}, "536870911x1 (536870911 pixels)"},
    {"encode", {"encode", "bomb.png", "--type", "3", "-o", "out.rle"},
     "16384x16384 (268435456 pixels)"},
};

class Refused : public testing::TestWithParam<Bomb> {
protected:
    void SetUp() override {
        vtest::writeFile(dir.path() / "bomb.rle", vtest::rleBomb(536'870'911));
        vtest::writeFile(dir.path() / "bomb.png", vtest::pngBomb(16384, 16384));
    }
    vtest::TempDir dir;
};

TEST_P(Refused, ByDefaultWithAMessageNamingTheOption) {
    const auto r = vtest::runToolPiped(GetParam().args, dir.path(), "",
                                       sanitized ? "true" : smallAddressSpace);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(std::string(": the image is ") + GetParam().size +
                         ", more than --max-pixels 178956970 allows"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir.path() / "out.png") || fs::exists(dir.path() / "out.rle"));
}

TEST_P(Refused, BelowALimitTheUserSets) {
    auto args = GetParam().args;
    args.insert(args.end(), {"--max-pixels", "1000"});
    const auto r = vtest::runTool(args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("more than --max-pixels 1000 allows"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Commands, Refused, testing::ValuesIn(bombs),
                         [](const testing::TestParamInfo<Bomb>& info) {
                             return std::string(info.param.name);
                         });

// info needs only the header, whatever the picture's size.
TEST(InfoLimits, TellsABombsSizeFromItsHeader) {
    vtest::TempDir dir;
    vtest::writeFile(dir.path() / "bomb.rle", vtest::rleBomb(536'870'911));
    const auto r = vtest::runToolPiped({"info", "bomb.rle"}, dir.path(), "",
                                       sanitized ? "true" : smallAddressSpace);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

// Without a limit the truncated picture fails on its missing rows, in far
// less memory than the 1 GiB it announces.
TEST(Unlimited, TruncatedHugePngFailsWithoutItsFullSizeBuffer) {
    if (sanitized) GTEST_SKIP() << "needs an address space limit";
    vtest::TempDir dir;
    vtest::writeFile(dir.path() / "bomb.png", vtest::pngBomb(16384, 16384));
    const auto r = vtest::runToolPiped(
        {"encode", "bomb.png", "--type", "3", "--max-pixels", "0", "-j", "1"}, dir.path(), "",
        smallAddressSpace);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("vantrel: bomb.png: PNG: "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("memory"), std::string::npos) << r.err;
}

// Beyond what the machine can give, the user learns that the image is too
// large, not the name of an exception.
TEST(Unlimited, OutOfMemoryIsReportedAsTheImageBeingTooLarge) {
    if (sanitized) GTEST_SKIP() << "needs an address space limit";
    vtest::TempDir dir;
    vtest::writeFile(dir.path() / "bomb.rle", vtest::rleBomb(536'870'911));
    const auto r = vtest::runToolPiped({"decode", "bomb.rle", "--max-pixels", "0", "-j", "1"},
                                       dir.path(), "", smallAddressSpace);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vantrel: bomb.rle: the image is too large for the memory available\n");
}

// Text chunks are no part of an encoded sprite; a compressed one that
// inflates to 450 MB is not even inflated.
TEST(Encode, SkipsTextChunksWithoutInflatingThem) {
    if (sanitized) GTEST_SKIP() << "needs an address space limit";
    vtest::TempDir dir;
    vtest::writePngFile(dir.path() / "plain.png", vtest::sprite(5));
    vtest::writeFile(dir.path() / "text.png",
                     vtest::withTextBomb(vtest::readFile(dir.path() / "plain.png"), 450u << 20));
    const auto r = vtest::runToolPiped({"encode", "text.png", "--type", "3", "-j", "1"},
                                       dir.path(), "", smallAddressSpace);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(vtest::runTool({"encode", "plain.png", "--type", "3"}, dir.path()).status, 0);
    EXPECT_EQ(vtest::readFile(dir.path() / "text.rle"), vtest::readFile(dir.path() / "plain.rle"));
}

// Endless inputs: nothing valid starts with zero bytes, and the read stops
// at the header.
TEST(EndlessInput, IsNotReadBeyondItsHeader) {
    vtest::TempDir dir;
    const std::vector<std::vector<std::string>> commands = {
        {"encode", "/dev/zero", "--type", "3", "-o", "out.rle"},
        {"encode", "-", "--type", "3", "-o", "out.rle"},
        {"decode", "/dev/zero", "-o", "out.png"},
        {"decode", "-", "-o", "out.png"},
        {"info", "-"},
    };
    for (const auto& args : commands) {
        const auto r = vtest::runToolPiped(args, dir.path(), "< /dev/zero",
                                           sanitized ? "true" : smallAddressSpace, "timeout 60");
        EXPECT_EQ(r.status, 1) << args[1] << ": " << r.err;
    }
}

// Files whose header is honest but which go on and on after it.
TEST(PaddedInput, IsReadNoFurtherThanAFileOfItsPictureCanGo) {
    vtest::TempDir dir;
    vtest::Bytes png = vtest::pngBomb(4, 4), rle = vtest::rleBomb(4);
    png.resize(png.size() + (200u << 20), 0);
    rle.resize(rle.size() + (20u << 20), 0);
    vtest::writeFile(dir.path() / "padded.png", png);
    vtest::writeFile(dir.path() / "padded.rle", rle);
    for (const auto& args : {std::vector<std::string>{"encode", "padded.png", "--type", "3"},
                             std::vector<std::string>{"decode", "padded.rle"}}) {
        const auto r = vtest::runTool(args, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("vantrel: " + args[1] + ": longer than any file of the picture"),
                  std::string::npos)
            << r.err;
    }
}

// Whatever the size a header announces, even one no decoder takes (rows
// wider than a record can hold, a PNG width beyond 2^31), beyond the limit
// the refusal is the limit's, naming the option.
vtest::Bytes rleOfSize(std::uint32_t width, std::uint32_t height) {
    vtest::Bytes file = vtest::RleFileBuilder(1, 1, 3).row({1, 0}).bytes();
    for (int i = 0; i < 4; ++i) {
        file[6 + i] = static_cast<std::uint8_t>(width >> (8 * i));
        file[10 + i] = static_cast<std::uint8_t>(height >> (8 * i));
    }
    return file;
}

struct Announced {
    const char* name;
    vtest::Bytes bytes;
    std::vector<std::string> args;
    const char* size;
};

TEST(AnyAnnouncedSize, BeyondTheLimitIsRefusedInTheLimitsWords) {
    const Announced files[] = {
        {"wide.rle", rleOfSize(600'000'000, 1), {"decode", "wide.rle"}, "600000000x1 (600000000 pixels)"},
        {"largest.rle", rleOfSize(4294967295u, 4294967295u), {"thumbnail", "largest.rle", "t.png"},
         "4294967295x4294967295 (18446744065119617025 pixels)"},
        {"largest.png", vtest::pngBomb(2147483647, 2147483647), {"encode", "-t", "9", "largest.png"},
         "2147483647x2147483647 (4611686014132420609 pixels)"},
        {"beyond.png", vtest::pngBomb(2147483648u, 1), {"encode", "-t", "9", "beyond.png"},
         "2147483648x1 (2147483648 pixels)"},
    };
    for (const Announced& f : files) {
        SCOPED_TRACE(f.name);
        vtest::TempDir dir;
        vtest::writeFile(dir.path() / f.name, f.bytes);
        const auto r = vtest::runTool(f.args, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("vantrel: ") + f.name + ": the image is " + f.size +
                             ", more than --max-pixels 178956970 allows\n");
    }
}

}  // namespace
