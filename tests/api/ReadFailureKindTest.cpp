// Codec failures reach callers of the Corvisk interface with their kind.

#include <gtest/gtest.h>

#include "api/Corvisk.h"
#include "support/RleFileBuilder.h"
#include "support/TempDir.h"

namespace {

using namespace Corvisk;
using vtest::Bytes;
using vtest::RleFileBuilder;

TEST(ReadFailureKind, TheCodecsFailureKeepsItsKindNameAndMessage) {
    struct Case {
        Bytes bytes;
        RLEErrorKind kind;
        const char* message;
    };
    // The first input is too short for a header; the second names store type 2, which the codec
    // does not know; the third has a row that announces 3 pixels, but only two bytes follow.
    const Case cases[] = {
        {Bytes{'R', 'L'}, RLEErrorKind::InvalidFile, "Invalid RLE file."},
        {RleFileBuilder(0, 0, 2).bytes(), RLEErrorKind::Unsupported, "Unknown store type."},
        {RleFileBuilder(3, 1, 3).row({0, 3, 1, 2}).bytes(), RLEErrorKind::Truncated,
         "Unexpected end of file."},
    };
    for (const Case& c : cases) {
        try {
            Vantrel::ReadRLE("held.rle", c.bytes);
            // ADD_FAILURE records the miss and lets the remaining cases run, where FAIL would
            // return from the test.
            ADD_FAILURE() << c.message << ": nothing thrown";
        } catch (const RLEException& e) {
            EXPECT_EQ(e.Kind(), c.kind) << c.message;
            // The name given to ReadRLE comes back unchanged, and what() joins it to the message
            // with a colon and a space.
            EXPECT_EQ(e.Name(), "held.rle");
            EXPECT_EQ(e.Message(), c.message);
            EXPECT_EQ(std::string(e.what()), std::string("held.rle: ") + c.message);
        }
    }
}

TEST(ReadFailureKind, AMissingFileIsAnInputOutputFailure) {
    vtest::TempDir dir;
    const std::filesystem::path missing = dir.path() / "gone.rle";
    try {
        Vantrel::ReadRLE(missing);
        FAIL() << "a missing file was read";
    } catch (const RLEException& e) {
        EXPECT_EQ(e.Kind(), RLEErrorKind::Io);
        EXPECT_EQ(e.Name(), missing.string());
        EXPECT_EQ(e.Message(), "Unable to open file.");
    }
}

TEST(ReadFailureKind, TheHostLayersRefusalIsNoCodecFailure) {
    // Width 0 with two empty rows is no codec error, but a host bitmap needs at least one column,
    // so the refusal arrives as an ArgumentException.
    const Bytes empty = RleFileBuilder(0, 2, 3).row({}).row({}).bytes();
    try {
        Vantrel::ReadRLE("empty.rle", empty);
        FAIL() << "a bitmap without columns was made";
    } catch (const RLEException&) {
        FAIL() << "the host layer's refusal came back as a codec failure";
    } catch (const Host::ArgumentException&) {
    }
}

}  // namespace
