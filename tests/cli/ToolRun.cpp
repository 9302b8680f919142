/*
 * Runs the tool through the shell and collects its exit status, output and errors from files in a
 * temporary folder. Both runners quote each argument, build one command line, pass it to
 * std::system and read the files back before that folder goes out of scope. They throw only when
 * the shell itself cannot be run or does not exit normally; a failing tool is an ordinary result.
 */
#include "ToolRun.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/TempDir.h"

namespace vtest {

// Between single quotes only the quote itself is special, so it closes, adds an escaped one and
// reopens: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

namespace {

const auto quoted = shellQuoted;

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

ToolResult runTool(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                   const std::string& input) {
    TempDir capture;
    const auto in = capture.path() / "in", out = capture.path() / "out",
               err = capture.path() / "err";
    // The temporary stream closes at the end of this statement, so the input is complete before
    // the tool starts.
    std::ofstream(in, std::ios::binary) << input;

    std::string command = "cd " + quoted(cwd.string()) + " && " + quoted(VANTREL_TOOL);
    for (const auto& a : args) command.append(" ").append(quoted(a));
    command +=
        " <" + quoted(in.string()) + " >" + quoted(out.string()) + " 2>" + quoted(err.string());

    const int raw = std::system(command.c_str());
    if (raw == -1 || !WIFEXITED(raw)) throw std::runtime_error("cannot run " + command);
    return {WEXITSTATUS(raw), slurp(out), slurp(err)};
}

ToolResult runToolPiped(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                        const std::string& redirect, const std::string& before,
                        const std::string& wrapper) {
    TempDir capture;
    const auto out = capture.path() / "out", err = capture.path() / "err",
               status = capture.path() / "status", script = capture.path() / "run.sh";
    std::string line = wrapper + " " + quoted(VANTREL_TOOL);
    for (const auto& a : args) line.append(" ").append(quoted(a));
    // PIPESTATUS needs bash; its entry 0 is the tool's status even when the tail pipes into head.
    std::ofstream(script) << "cd " << quoted(cwd.string()) << " && " << before << " && " << line
                          << " 2>" << quoted(err.string()) << " </dev/null " << redirect
                          << "; echo ${PIPESTATUS[0]} >" << quoted(status.string()) << "\n";
    const std::string command =
        "bash " + quoted(script.string()) + " >" + quoted(out.string()) + " 2>&1";
    const int raw = std::system(command.c_str());
    if (raw == -1 || !WIFEXITED(raw)) throw std::runtime_error("cannot run " + command);
    return {std::stoi(slurp(status)), slurp(out), slurp(err)};
}

}  // namespace vtest
