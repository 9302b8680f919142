#pragma once

namespace cli {

// The whole tool: parses the command line, plans the batch, runs it and
// returns the exit status (0 all done, 1 some file failed, 2 usage error).
int runTool(int argc, const char* const* argv);

}  // namespace cli
