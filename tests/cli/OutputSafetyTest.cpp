// The user's files: existing outputs stay unless --force, --force replaces
// files and links only, modes are kept, a conversion that fails leaves
// neither a partial output nor a temporary file behind, and every failed
// write says so with the system's reason.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "PngFixtures.h"
#include "ToolRun.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The order of a directory_iterator is unspecified, so the names are sorted to compare with a
// fixed list. Hidden files are listed too, so a leftover temporary file shows up whatever its
// name.
std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A command without -o, so output is the name the tool derives from its input: sprite.png gives
// sprite.rle.
struct Conversion {
    const char* name;
    std::vector<std::string> args;
    const char* output;
};

const Conversion conversions[] = {
    {"encode", {"encode", "sprite.png", "--type", "3"}, "sprite.rle"},
    {"decode", {"decode", "ready.rle"}, "ready.png"},
};

// GoogleTest finds PrintTo through the argument's namespace and shows the parameter by its name;
// without it, a struct like this is printed as raw bytes.
void PrintTo(const Conversion& c, std::ostream* os) { *os << c.name; }

class ExistingOutput : public testing::TestWithParam<Conversion> {
protected:
    // Makes the inputs of both conversions, sprite.png for encode and ready.rle for decode.
    // Neither sprite.rle nor ready.png exists afterwards, so the file found at the output is the
    // one the test puts there. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        vtest::writePngFile(dir.path() / "sprite.png", vtest::sprite(3));
        ASSERT_EQ(
            vtest::runTool({"encode", "sprite.png", "--type", "3", "-o", "ready.rle"}, dir.path())
                .status,
            0);
    }
    vtest::TempDir dir;
};

TEST_P(ExistingOutput, IsKeptWithoutForceAndReplacedWithIt) {
    const Conversion& c = GetParam();
    const fs::path output = dir.path() / c.output;
    // Four bytes that are no picture in either format, so any real output differs from them.
    const vtest::Bytes mine = {'m', 'i', 'n', 'e'};
    vtest::writeFile(output, mine);

    const auto refused = vtest::runTool(c.args, dir.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(std::string("vantrel: ") + c.output + ": already exists"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(vtest::readFile(output), mine);

    auto forced = c.args;
    forced.push_back("--force");
    const auto replaced = vtest::runTool(forced, dir.path());
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_NE(vtest::readFile(output), mine);
}

INSTANTIATE_TEST_SUITE_P(Commands, ExistingOutput, testing::ValuesIn(conversions),
                         [](const testing::TestParamInfo<Conversion>& info) {
                             // The name becomes part of the test's name, so it must be unique in
                             // the list and made of letters, digits or underscores.
                             return std::string(info.param.name);
                         });

// A command whose output, derived or given with -o, is the file it reads.
struct OwnInput {
    const char* name;
    std::vector<std::string> args;
    const char* input;  // as named, and so in the message
};

// The names belie the contents so that the derived output meets the input: ready.png holds RLE
// data, and decoding it would write ready.png; sprite.rle holds a PNG, and encoding it would write
// sprite.rle. The cases with ./ spell one file in two ways, so comparing the names as text would
// not be enough for "ready" and "./ready".
const OwnInput ownInputs[] = {
    {"RleNamedPng", {"decode", "ready.png"}, "ready.png"},
    {"RleNamedPngThroughDot", {"decode", "./ready.png"}, "./ready.png"},
    {"OutputNamingTheInput", {"decode", "ready", "-o", "./ready"}, "ready"},
    {"PngNamedRle", {"encode", "sprite.rle", "--type", "3"}, "sprite.rle"},
};

void PrintTo(const OwnInput& c, std::ostream* os) { *os << c.name; }

class OutputOntoItsInput : public testing::TestWithParam<OwnInput> {};

// --force would replace the very file being read: refused with or without it.
TEST_P(OutputOntoItsInput, IsRefusedEvenWithForce) {
    vtest::TempDir dir;
    // A PNG under the name sprite.rle. It is the input of the PngNamedRle case and also the source
    // of the RLE file that is copied for the others.
    vtest::writePngFile(dir.path() / "sprite.rle", vtest::sprite(3));
    ASSERT_EQ(vtest::runTool({"encode", "sprite.rle", "--type", "3", "-o", "ready.rle"}, dir.path()).status, 0);
    fs::copy_file(dir.path() / "ready.rle", dir.path() / "ready.png");
    fs::copy_file(dir.path() / "ready.rle", dir.path() / "ready");
    const fs::path input = dir.path() / GetParam().input;
    const auto before = vtest::readFile(input);
    // --quiet stands for the run without --force. It also shows that being quiet does not silence
    // an error, as the same message is expected both times.
    for (const char* force : {"--quiet", "--force"}) {
        auto args = GetParam().args;
        args.push_back(force);
        const auto r = vtest::runTool(args, dir.path());
        EXPECT_EQ(r.status, 1) << force;
        // The input is named as the user typed it, so "./ready.png" keeps its "./".
        EXPECT_EQ(r.err, std::string("vantrel: ") + GetParam().input +
                             ": the output would be the input itself; name another with -o\n");
        EXPECT_EQ(vtest::readFile(input), before) << force;
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, OutputOntoItsInput, testing::ValuesIn(ownInputs),
                         [](const testing::TestParamInfo<OwnInput>& info) {
                             return std::string(info.param.name);
                         });

// 300 colours cannot go into an exact palette: the writer fails after it
// has begun the file. The user's old output and the folder stay as they were.
TEST(FailedConversion, LeavesNoPartialOutputOrTemporaryFile) {
    vtest::TempDir dir;
    std::vector<std::uint8_t> rgba;
    // The low byte of i goes to red and the rest to green, so no two pixels are alike: 255 gives
    // (255, 0, 7), 256 gives (0, 1, 7) and 299 gives (43, 1, 7). The 300 pixels fill the 20x15
    // image exactly.
    for (std::uint32_t i = 0; i < 300; ++i)
        rgba.insert(rgba.end(),
                    {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 7, 255});
    vtest::writePngFile(dir.path() / "many.png", vtest::rgbaImage(20, 15, rgba));
    const auto fresh = vtest::runTool({"encode", "many.png", "--type", "9", "--quantize", "never"}, dir.path());
    EXPECT_EQ(fresh.status, 1);
    EXPECT_NE(fresh.err.find("vantrel: many.png: more than 256 colours"), std::string::npos) << fresh.err;
    // The whole folder is compared, not just many.rle, so a temporary file left beside it would
    // fail the test as well.
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"many.png"});

    const vtest::Bytes old = {'o', 'l', 'd'};
    vtest::writeFile(dir.path() / "many.rle", old);
    const auto forced =
        vtest::runTool({"encode", "many.png", "--type", "9", "--quantize", "never", "--force"}, dir.path());
    EXPECT_EQ(forced.status, 1);
    EXPECT_EQ(vtest::readFile(dir.path() / "many.rle"), old);
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"many.png", "many.rle"}));
}

// Uses lstat, so a symbolic link is reported as a link and not as its target. The result holds the
// file type along with the permissions; 0 means that nothing could be read there, as an existing
// file has type bits set.
mode_t modeOf(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return 0;
    return st.st_mode;
}

// Things at the output that are not files: --force must leave them alone.
struct Node {
    const char* name;
    // Gets the path to occupy. Where it returns false, as mknod does for an ordinary user, the
    // test is skipped instead of failing.
    std::function<bool(const fs::path&)> make;  // false: cannot be made here
    const char* kind;
};

void PrintTo(const Node& n, std::ostream* os) { *os << n.name; }

const Node nodes[] = {
    {"fifo", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, "a FIFO"},
    {"folder", [](const fs::path& p) { return fs::create_directory(p); }, "a folder"},
    {"socket",
     [](const fs::path& p) {
         // Binding a Unix socket to a path creates the node in the file system, and the node
         // outlives the descriptor, so closing it straight away leaves the socket file for the
         // test. If no socket can be had, bind fails on the bad descriptor and the case is
         // skipped.
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::snprintf(address.sun_path, sizeof address.sun_path, "%s", p.c_str());
         const bool bound =
             ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
         ::close(fd);
         return bound;
     },
     "a socket"},
    // The null device's numbers; only root may make device nodes.
    {"device", [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
     "a device"},
};

class NodeAtOutput : public testing::TestWithParam<Node> {};

TEST_P(NodeAtOutput, IsRefusedEvenWithForce) {
    vtest::TempDir dir;
    vtest::writePngFile(dir.path() / "sprite.png", vtest::sprite(3));
    const fs::path node = dir.path() / "sprite.rle";
    if (!GetParam().make(node)) GTEST_SKIP() << "cannot make " << GetParam().name << " here";
    const mode_t before = modeOf(node);
    // Without --force too the kind is the news: --force would not help.
    for (const char* force : {"--force", "--quiet"}) {
        const auto r = vtest::runTool({"encode", "sprite.png", "--type", "3", force}, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(std::string("vantrel: sprite.rle: is ") + GetParam().kind + ", not replaced"),
                  std::string::npos)
            << r.err;
        // The mode includes the type bits, so this fails if a regular file has taken the node's
        // place, and also if only the permissions have changed.
        EXPECT_EQ(modeOf(node), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, NodeAtOutput, testing::ValuesIn(nodes),
                         [](const testing::TestParamInfo<Node>& info) {
                             return std::string(info.param.name);
                         });

// The link itself is replaced; its target is not touched.
TEST(Force, ReplacesASymbolicLinkAndNotItsTarget) {
    vtest::TempDir dir;
    vtest::writePngFile(dir.path() / "sprite.png", vtest::sprite(3));
    const vtest::Bytes theirs = {'t', 'h', 'e', 'i', 'r', 's'};
    vtest::writeFile(dir.path() / "target.rle", theirs);
    // A relative target is resolved from the link's own folder, so this points to the target.rle
    // beside it.
    fs::create_symlink("target.rle", dir.path() / "link.rle");
    const auto r = vtest::runTool(
        {"encode", "sprite.png", "--type", "3", "-o", "link.rle", "--force"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // modeOf does not follow links, so a regular file here means the link itself is gone.
    EXPECT_TRUE(S_ISREG(modeOf(dir.path() / "link.rle")));
    EXPECT_EQ(vtest::readFile(dir.path() / "target.rle"), theirs);
}

TEST(Force, KeepsTheModeOfTheReplacedFileAndNewFilesFollowTheUmask) {
    vtest::TempDir dir;
    vtest::writePngFile(dir.path() / "sprite.png", vtest::sprite(3));
    vtest::writeFile(dir.path() / "private.rle", {'o', 'l', 'd'});
    fs::permissions(dir.path() / "private.rle", fs::perms::owner_read | fs::perms::owner_write);
    // Under umask 022 a newly made file would normally be 0644, so the 0600 expected below can
    // only come from the file that was replaced.
    const auto replaced = vtest::runToolPiped(
        {"encode", "sprite.png", "--type", "3", "-o", "private.rle", "--force"}, dir.path(), "",
        "umask 022");
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(modeOf(dir.path() / "private.rle") & 0777, 0600u);

    const auto fresh = vtest::runToolPiped({"encode", "sprite.png", "--type", "3", "-o", "new.rle"},
                                           dir.path(), "", "umask 027");
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    // 0666 without the bits of 027 leaves 0640.
    EXPECT_EQ(modeOf(dir.path() / "new.rle") & 0777, 0640u);
}

// A full disk, as /dev/full plays it: the run fails and says why.
TEST(StandardOutput, AFailedWriteFailsTheRunWithTheSystemsReason) {
    vtest::TempDir dir;
    vtest::writePngFile(dir.path() / "sprite.png", vtest::sprite(3));
    ASSERT_EQ(vtest::runTool({"encode", "sprite.png", "--type", "9", "-o", "s.rle"}, dir.path())
                  .status,
              0);
    // Text, JSON, picture data and both kinds of help go to standard output, and a failure must be
    // noticed for each. A short text that is buffered fails only when it is flushed, so a check of
    // the single writes alone would miss it.
    const std::vector<std::vector<std::string>> commands = {
        {"info", "s.rle"}, {"info", "--json", "s.rle"}, {"decode", "s.rle", "-o", "-"},
        {"--help"},        {"info", "--help"},
    };
    for (const auto& args : commands) {
        const auto r = vtest::runToolPiped(args, dir.path(), "> /dev/full");
        EXPECT_EQ(r.status, 1) << args[0] << " " << args[1];
        // This is the system's text for ENOSPC, the error that every write to /dev/full gives.
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos)
            << args[0] << " " << args[1] << ": " << r.err;
    }
}

// Root may write into any folder of its own, but not into /proc.
TEST(OutputFolder, ThatCannotBeWrittenIsNamedNotTheTemporaryFile) {
    vtest::TempDir dir;
    vtest::writePngFile(dir.path() / "sprite.png", vtest::sprite(3));
    fs::create_directory(dir.path() / "locked");
    // Without the write bit the folder can be entered and listed, but no file can be created in
    // it. Root is not held by these bits, which is why the target below depends on the effective
    // user.
    fs::permissions(dir.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const std::string target = ::geteuid() == 0 ? "/proc/vantrel-s.rle" : "locked/s.rle";
    const auto r =
        vtest::runTool({"encode", "sprite.png", "--type", "3", "-o", target}, dir.path());
    EXPECT_EQ(r.status, 1);
    // rfind with position 0 matches only at the very start, so the message has to begin with the
    // target as the user gave it.
    EXPECT_EQ(r.err.rfind("vantrel: " + target + ": cannot create (", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find(".tmp"), std::string::npos) << r.err;
}

// A closed standard output ends the run quietly, and nothing is left in
// the temporary folder.
TEST(StandardOutput, ClosedByItsReaderEndsTheRunQuietly) {
    vtest::TempDir dir;
    // Noise hardly compresses, which keeps the decoded PNG large. An output small enough to fit
    // into the pipe's buffer could be written whole before head leaves, and the run would then end
    // with 0 instead of by the signal.
    std::vector<std::uint8_t> noise(256 * 256 * 4);
    std::uint32_t state = 12345;
    // A generator with a fixed seed gives the same picture on each run. Unsigned arithmetic wraps
    // at 2^32, and the shift takes higher bits because the lowest ones of such a generator repeat
    // after a few steps.
    for (auto& byte : noise) byte = static_cast<std::uint8_t>((state = state * 1103515245 + 12345) >> 16);
    // Every fourth byte is alpha; 255 makes all pixels opaque.
    for (std::size_t i = 3; i < noise.size(); i += 4) noise[i] = 255;
    vtest::writePngFile(dir.path() / "noise.png", vtest::rgbaImage(256, 256, noise));
    ASSERT_EQ(vtest::runTool({"encode", "noise.png", "--type", "3", "-o", "n.rle"}, dir.path())
                  .status,
              0);
    fs::create_directory(dir.path() / "tmp");
    // TMPDIR points into the test's own folder, so anything left behind can be told from the files
    // of other programs.
    const auto r = vtest::runToolPiped({"decode", "n.rle", "-o", "-"}, dir.path(),
                                       "| head -c 1 >/dev/null", "export TMPDIR=$PWD/tmp");
    // A shell reports a process ended by a signal as 128 plus its number; SIGPIPE is 13 on Linux,
    // so this is 141. The status is thus the tool's own and not that of head, which succeeds.
    EXPECT_EQ(r.status, 128 + SIGPIPE);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::is_empty(dir.path() / "tmp"));
}

}  // namespace

namespace {

// A link inside the -o folder, made by someone else: no output is written
// through it, with or without --force; the rest of the batch is converted.
struct LinkCase {
    const char* name;
    const char* link;       // below OUT, pointing to the folder "elsewhere"
    bool force;
    const char* refused;    // the output that is refused
    const char* written;    // an output written all the same
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class LinkInOutputFolder : public testing::TestWithParam<LinkCase> {};

TEST_P(LinkInOutputFolder, IsNotWrittenThrough) {
    const LinkCase& c = GetParam();
    vtest::TempDir dir;
    fs::create_directories(dir.path() / "tree/units/deep");
    vtest::writePngFile(dir.path() / "tree/a.png", vtest::sprite(1));
    vtest::writePngFile(dir.path() / "tree/units/b.png", vtest::sprite(2));
    vtest::writePngFile(dir.path() / "tree/units/deep/c.png", vtest::sprite(3));
    fs::create_directories(dir.path() / "OUT/units");
    fs::create_directory(dir.path() / "elsewhere");
    const fs::path link = dir.path() / "OUT" / c.link;
    // For "units" this removes the empty folder made above, as a link cannot be created over it.
    // For "units/deep" there is nothing to remove, which fs::remove reports without an error.
    fs::remove(link);
    // The target is written relative to the folder that holds the link: OUT/units gets
    // "../elsewhere" and OUT/units/deep gets "../../elsewhere".
    fs::create_directory_symlink(fs::relative(dir.path() / "elsewhere", link.parent_path()), link);

    std::vector<std::string> args = {"encode", "-r", "tree", "--type", "3", "-o", "OUT"};
    if (c.force) args.push_back("--force");
    const auto r = vtest::runTool(args, dir.path());
    // One refused output makes the whole run fail, even though the others are written.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(std::string("vantrel: OUT/") + c.refused + ": OUT/" + c.link +
                         " is a symbolic link, not followed (outputs stay inside OUT)"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::is_empty(dir.path() / "elsewhere"));
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "OUT" / c.written));
    // --force replaces a link that is the output itself, but a link on the way to an output has to
    // stay as it is.
    EXPECT_TRUE(fs::is_symlink(link));
}

// The message names the link, which need not be the folder right above the output: in
// FolderWithForce the refused file is units/deep/c.rle, but OUT/units is the link. In Deeper,
// units is a real folder, so units/b.rle is still written and only what lies below units/deep is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Links, LinkInOutputFolder,
    testing::Values(LinkCase{"Folder", "units", false, "units/b.rle", "a.rle"},
                    LinkCase{"FolderWithForce", "units", true, "units/deep/c.rle", "a.rle"},
                    LinkCase{"Deeper", "units/deep", false, "units/deep/c.rle", "units/b.rle"}),
    [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

// The -o folder itself is the user's to name, link or not.
TEST(OutputFolder, ThatIsALinkIsFollowed) {
    vtest::TempDir dir;
    fs::create_directories(dir.path() / "tree/units");
    vtest::writePngFile(dir.path() / "tree/units/b.png", vtest::sprite(2));
    fs::create_directory(dir.path() / "real");
    fs::create_directory_symlink("real", dir.path() / "OUT");
    const auto r = vtest::runTool({"encode", "-r", "tree", "--type", "3", "-o", "OUT"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    // Looked up under the real folder: the output went through the link, and the units folder was
    // created there as well.
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "real/units/b.rle"));
}

}  // namespace
