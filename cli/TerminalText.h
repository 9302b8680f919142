#pragma once

#include <string>
#include <string_view>

namespace cli {

// Text as it may go to a terminal: control characters (a file name may hold
// escape sequences or line breaks) become \xNN, so a name can neither
// change the terminal's state nor fake a line of output.
std::string escapeControls(std::string_view text);

// The text itself, or escaped when the descriptor is a terminal.
std::string forTerminal(std::string_view text, int fd);

}  // namespace cli
