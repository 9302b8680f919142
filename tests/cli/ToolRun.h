#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vtest {

// What one run of the built vantrel program gave back.
struct ToolResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the tool with these arguments in the folder `cwd`, feeding `input` to
// its standard input.
ToolResult runTool(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                   const std::string& input = {});

// Runs the tool under bash with its standard output going into `redirect`,
// a shell tail such as "> /dev/full" or "| head -c 1"; `before` runs first
// in the same shell ("umask 027", "ulimit -n 16"), and `wrapper` is a
// command that runs the tool ("setpriv ..."). status is the tool's own,
// out is empty unless the tail leaves it for the shell's standard output.
ToolResult runToolPiped(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                        const std::string& redirect, const std::string& before = "true",
                        const std::string& wrapper = "");

// Quotes s for the shell.
std::string shellQuoted(const std::string& s);

}  // namespace vtest
