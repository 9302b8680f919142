// On a terminal, control characters in file names are shown escaped: a name
// cannot recolour the terminal or fake a line of output. Pipes get the
// bytes as they are.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ToolRun.h"
#include "support/RleFileBuilder.h"
#include "support/TempDir.h"

namespace {

const std::string hostile = "red\x1b[31m\nfake.rle";

// Runs the tool on a terminal that script(1) provides and returns what the
// terminal showed, standard error included.
std::string onTerminal(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
    std::string line = vtest::shellQuoted(VANTREL_TOOL);
    for (const auto& a : args) line.append(" ").append(vtest::shellQuoted(a));
    const std::string command = "cd " + vtest::shellQuoted(cwd.string()) + " && script -qec " +
                                vtest::shellQuoted(line) + " /dev/null </dev/null";
    std::string shown;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return shown;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) shown.append(buffer, n);
    ::pclose(pipe);
    return shown;
}

TEST(Terminal, ShowsControlCharactersInNamesEscaped) {
    vtest::TempDir dir;
    vtest::writeFile(dir.path() / hostile, vtest::RleFileBuilder(1, 1, 3).row({0, 1, 0x1f, 0}).bytes());
    vtest::writeFile(dir.path() / ("bad" + hostile), {'R', 'L'});
    const std::string shown = onTerminal({"info", "-q", hostile, "bad" + hostile}, dir.path());
    EXPECT_NE(shown.find("red\\x1b[31m\\x0afake.rle: 1x1"), std::string::npos) << shown;
    EXPECT_NE(shown.find("vantrel: badred\\x1b[31m\\x0afake.rle: "), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;  // -q: no progress bar

    const auto piped = vtest::runTool({"info", hostile}, dir.path());
    EXPECT_EQ(piped.out.rfind(hostile + ": 1x1", 0), 0u) << piped.out;
}

// The lines of a batch follow the progress bar on standard output: the bar
// is cleared first, so the first line does not run on after "2/2".
TEST(Terminal, BatchLinesStartOnALineOfTheirOwn) {
    vtest::TempDir dir;
    for (const char* name : {"a.rle", "b.rle"})
        vtest::writeFile(dir.path() / name, vtest::RleFileBuilder(1, 1, 3).row({0, 1, 0x1f, 0}).bytes());
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"info", "a.rle", "b.rle"}, {"decode", "--json", "a.rle", "b.rle"}}) {
        const std::string shown = onTerminal(args, dir.path());
        const std::size_t first = shown.find(args[0] == "info" ? "a.rle: 1x1" : "{\"path\":\"a.rle\"");
        ASSERT_NE(first, std::string::npos) << shown;
        const std::size_t lineStart = shown.rfind('\r', first);
        ASSERT_NE(lineStart, std::string::npos) << shown;
        EXPECT_EQ(shown.substr(lineStart, first - lineStart), "\r\x1b[K") << shown;
    }
}

// A batch on a terminal tells its rate and the time left once a file is
// done; the same batch into a pipe shows no bar at all.
TEST(Terminal, ProgressTellsRateAndTimeLeftOnATerminalOnly) {
    vtest::TempDir dir;
    for (const char* name : {"a.rle", "b.rle", "c.rle"})
        vtest::writeFile(dir.path() / name, vtest::RleFileBuilder(1, 1, 3).row({0, 1, 0x1f, 0}).bytes());
    const std::vector<std::string> args{"decode", "-j", "1", "a.rle", "b.rle", "c.rle"};
    const std::string shown = onTerminal(args, dir.path());
    EXPECT_NE(shown.find("1/3, "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" files/s, "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" left"), std::string::npos) << shown;

    std::filesystem::remove(dir.path() / "a.png");
    std::filesystem::remove(dir.path() / "b.png");
    std::filesystem::remove(dir.path() / "c.png");
    const auto piped = vtest::runTool(args, dir.path());
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err.find("files/s"), std::string::npos) << piped.err;
    EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;
}

}  // namespace
