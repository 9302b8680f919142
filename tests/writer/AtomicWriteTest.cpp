// Writing replaces a file only once the new one is complete: a failing write
// leaves the old file as it was, a finished one keeps its permission bits, and
// what is not a regular file is written in place.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "WriterTestSupport.h"
#include "image/Error.h"
#include "rle/Writer.h"
#include "support/TempDir.h"

namespace {

using RLE::Color;
using namespace wtest;
namespace fs = std::filesystem;

// A type 3 file of about 80 KB: every pixel opaque and its own colour.
std::unique_ptr<RLE::Bitmap> largeImage() {
    Pixels p{200, 200, {}, {}};
    // The product wraps at 32 bits and the shift keeps its top 24, as * binds before >> and >>
    // before |. Pixel 1 gives 0x9E3779B1, hence the colour 0xFF9E3779.
    for (std::uint32_t i = 0; i < 200 * 200; ++i) p.colors.push_back(argb(0xFF000000 | i * 2654435761u >> 8));
    return makeBitmap(p);
}

void writeType3(const RLE::Bitmap& image, const std::string& path) {
    RLE::Writer(image, path, 3, false, false, 32).write();
}

// The mask drops the file type and keeps the permission, set-id and sticky bits: 0100640 gives
// 0640. If stat fails, the expectation marks the test failed and the zeroed struct makes the
// result 0.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

// A directory is listed in no fixed order, so the names are sorted before a test compares them
// with a list. A leftover temporary file would show up as an extra name.
std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// In a child process whose files may not grow beyond 4 KiB (with SIGXFSZ
// ignored, so the write fails instead of killing it), the write must fail
// with an I/O error; the child exits 0 when it did.
int failingWriteInChild(const RLE::Bitmap& image, const std::string& path) {
    // The size limit and the ignored signal hold for a whole process, and a lowered hard limit
    // cannot be raised again without privilege, so both are set in a fork only. Leaving through
    // _exit skips the destructors and exit handlers the child copied from its parent.
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // 2 stays when the write succeeds in spite of the limit; 3 means an RLE::Error of another
        // kind or message.
        int status = 2;
        try {
            writeType3(image, path);
        } catch (const RLE::Error& e) {
            status = e.kind() == RLE::ErrorKind::Io && e.message() == "Unable to write file." ? 0 : 3;
        }
        ::_exit(status);
    }
    // The result is -1 for a child that did not exit by itself, for instance one killed by a
    // signal.
    int status = -1;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(AtomicWrite, AFailingWriteLeavesTheOldFileAndNoTemporary) {
    vtest::TempDir dir;
    const std::string path = dir.file("precious.rle");
    const vtest::Bytes old = {'o', 'l', 'd'};
    vtest::writeFile(path, old);
    ::chmod(path.c_str(), 0640);

    // The limit lets a file be created but not filled, so the failure comes once writing is under
    // way.
    EXPECT_EQ(failingWriteInChild(*largeImage(), path), 0);
    EXPECT_EQ(vtest::readFile(path), old);
    EXPECT_EQ(modeOf(path), 0640u);
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"precious.rle"});
}

TEST(AtomicWrite, AFailingWriteOfANewFileLeavesNothing) {
    vtest::TempDir dir;
    EXPECT_EQ(failingWriteInChild(*largeImage(), dir.file("new.rle")), 0);
    EXPECT_TRUE(filesIn(dir.path()).empty());
}

TEST(AtomicWrite, AReplacedFileKeepsItsPermissionBits) {
    vtest::TempDir dir;
    const auto image = largeImage();
    // 0755 carries execute bits that a newly created file does not get by default. 0444 denies
    // writing even to the owner, so an ordinary user cannot pass by opening the old file for
    // writing.
    for (const mode_t mode : {0600u, 0640u, 0755u, 0444u}) {
        const std::string path = dir.file("kept.rle");
        vtest::writeFile(path, {'x'});
        ::chmod(path.c_str(), mode);
        writeType3(*image, path);
        EXPECT_EQ(modeOf(path), mode);
        EXPECT_EQ(vtest::readFile(path), RLE::Writer(*image, path, 3, false, false, 32).writeToMemory());
        // Removing the file gives the next mode a fresh start, and lets the check after the loop
        // find any temporary file left by one of the rounds.
        fs::remove(path);
    }
    EXPECT_TRUE(filesIn(dir.path()).empty());
}

TEST(AtomicWrite, ANewFileGetsTheUsualModeLessTheUmask) {
    vtest::TempDir dir;
    const auto image = largeImage();
    for (const mode_t mask : {022u, 077u, 002u}) {
        // The umask belongs to the process, so the previous one is put back before anything is
        // checked.
        const mode_t previous = ::umask(mask);
        const std::string path = dir.file("new" + std::to_string(mask) + ".rle");
        writeType3(*image, path);
        ::umask(previous);
        // Mask 022 leaves 0644, 077 leaves 0600 and 002 leaves 0664.
        EXPECT_EQ(modeOf(path), 0666u & ~mask);
    }
}

TEST(AtomicWrite, ALinkKeepsLeadingToTheNewContent) {
    vtest::TempDir dir;
    const std::string real = dir.file("real.rle");
    const std::string link = dir.file("link.rle");
    vtest::writeFile(real, {'o', 'l', 'd'});
    fs::create_symlink(real, link);
    const auto image = largeImage();
    writeType3(*image, link);
    // A rename onto the link's own path would turn it into a regular file and leave the old
    // content in real.rle.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(vtest::readFile(real), RLE::Writer(*image, link, 3, false, false, 32).writeToMemory());
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"link.rle", "real.rle"}));
}

TEST(AtomicWrite, AFifoIsWrittenInPlace) {
    vtest::TempDir dir;
    const std::string fifo = dir.file("pipe.rle");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto image = largeImage();
    vtest::Bytes received;
    // Opening a FIFO blocks until its other end is opened too, so reading needs a thread of its
    // own. The reader stops at end of file, once the writer has closed, and only after the join
    // may received be looked at.
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        received.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    writeType3(*image, fifo);
    reader.join();
    EXPECT_EQ(received, RLE::Writer(*image, fifo, 3, false, false, 32).writeToMemory());
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(AtomicWrite, AFolderThatCannotBeCreatedInIsAnIoFailure) {
    vtest::TempDir dir;
    const auto image = largeImage();
    try {
        writeType3(*image, dir.file("missing/out.rle"));
        FAIL() << "written into a missing folder";
    } catch (const RLE::Error& e) {
        EXPECT_EQ(e.kind(), RLE::ErrorKind::Io);
        EXPECT_EQ(e.message(), "Unable to create file.");
    }
}

}  // namespace
