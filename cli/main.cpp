/*
 * Prepares the process and its arguments, then leaves the exit status to runTool.
 */
#include <string>
#include <vector>

#include "System.h"
#include "Tool.h"

// The arguments as UTF-8 whatever the system handed over.
int main(int argc, char** argv) {
    cli::system::keepFreedMemory();
    cli::system::binaryStandardStreams();
    const std::vector<std::string> arguments = cli::system::arguments(argc, argv);
    std::vector<const char*> pointers;
    // These pointers refer into arguments, which must stay unchanged while runTool uses them.
    for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
    return cli::runTool(static_cast<int>(pointers.size()), pointers.data());
}
