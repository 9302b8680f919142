// A run stopped by a signal in the middle of a batch removes the temporary
// files of its running jobs and ends with 128 + the signal.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "PngFixtures.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

bool anyTemporary(const fs::path& folder) {
    std::error_code ignored;
    for (const auto& e : fs::recursive_directory_iterator(folder, ignored))
        if (e.path().extension() == ".tmp") return true;
    return false;
}

// Starts the tool in cwd with args, its output thrown away.
pid_t start(const fs::path& cwd, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {VANTREL_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(cwd.c_str()) != 0) ::_exit(127);
        std::freopen("/dev/null", "w", stderr);
        std::vector<char*> raw;
        for (auto& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    return child;
}

// Noise, so that quantizing and dithering take a while.
cli::PngImage noise(std::uint32_t seed) {
    std::vector<std::uint8_t> rgba(512 * 512 * 4);
    for (auto& byte : rgba) byte = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    return vtest::rgbaImage(512, 512, rgba);
}

class Interrupted : public testing::TestWithParam<int> {};

TEST_P(Interrupted, RunLeavesNoTemporaryFiles) {
    vtest::TempDir dir;
    fs::create_directory(dir.path() / "png");
    for (std::uint32_t i = 0; i < 8; ++i)
        vtest::writePngFile(dir.path() / "png" / std::string("n").append(std::to_string(i)).append(".png"), noise(i));
    const pid_t tool = start(dir.path(), {"encode", "-r", "png", "--type", "9", "--quantize",
                                          "--dither", "-j", "2", "-o", "rle"});
    ASSERT_GT(tool, 0);

    // Signalled once a job has its temporary file, so the signal comes mid-job.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    bool ended = false;
    while (!anyTemporary(dir.path() / "rle") && std::chrono::steady_clock::now() < deadline)
        if (::waitpid(tool, &status, WNOHANG) == tool) {
            ended = true;
            break;
        }
    ASSERT_FALSE(ended) << "the batch ended before a temporary file was seen";
    ::kill(tool, GetParam());
    ASSERT_EQ(::waitpid(tool, &status, 0), tool);

    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + GetParam());
    EXPECT_FALSE(anyTemporary(dir.path() / "rle"));
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
