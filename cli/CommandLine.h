#pragma once

#include <stdexcept>
#include <string>
#include <variant>

#include "Settings.h"

namespace cli {

// A command line that cannot be carried out as given; the tool answers it
// with exit status 2 and a short usage line.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What parsing decided: run with these settings, or stop at once with this
// exit status (after --help or --version, or a usage error already printed).
using ParseOutcome = std::variant<Settings, int>;

ParseOutcome parseCommandLine(int argc, const char* const* argv);

// The message and a short usage line: the command's own when one is named.
void printUsageHint(const std::string& message, const std::string& command = {});

// The command's name as typed ("encode").
std::string commandName(Command command);

}  // namespace cli
