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

}  // namespace vtest
