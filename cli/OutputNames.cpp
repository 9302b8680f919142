/*
 * Tests the settings of a decode or encode for output names that clash with the rest of the
 * command, and throws at the first clash. The mask name comes first, then standard output, then
 * -o, whose rules depend on whether the inputs count as several. The file system is asked only
 * whether a name is a folder.
 */
#include "OutputNames.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "CommandLine.h"
#include "System.h"

namespace fs = std::filesystem;

namespace cli {

namespace {

std::string lowerExtension(const std::string& name) {
    std::string ext = system::nameOf(system::pathOf(name).extension());
    // The cast to unsigned char matters: tolower is undefined for negative values, which bytes
    // above 127 can be.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// A name that is missing or cannot be examined counts as no folder instead of throwing.
bool isFolder(const std::string& name) {
    std::error_code ignored;
    return fs::is_directory(system::pathOf(name), ignored);
}

bool severalInputs(const Settings& s) {
    // A single folder counts as several inputs, since it can hold many files.
    return s.inputs.size() > 1 || std::any_of(s.inputs.begin(), s.inputs.end(), [](auto& in) {
               return in != "-" && isFolder(in);
           });
}

void refuseOptionAsName(const char* option, const std::string& name) {
    // A lone "-" passes, as it stands for standard output.
    if (name.size() > 1 && name[0] == '-')
        throw UsageError(std::string(option) + " " + name +
                         ": that looks like an option; write ./" + name +
                         " for a file of that name");
}

}  // namespace

void checkOutputNames(const Settings& s) {
    if (s.command != Command::Decode && s.command != Command::Encode) return;
    if (s.maskOutput) refuseOptionAsName("--mask-output", *s.maskOutput);
    if (s.maskOutput && severalInputs(s))
        throw UsageError("--mask-output takes exactly one input file");
    if (s.json && s.output == "-")
        throw UsageError("--json prints to standard output, so -o - cannot write there too");
    if (!s.output || s.output->empty() || *s.output == "-") return;
    const std::string& out = *s.output;
    refuseOptionAsName("-o", out);

    const bool encoding = s.command == Command::Encode;
    const std::string written = encoding ? ".rle" : ".png", other = encoding ? ".png" : ".rle";
    const std::string ext = lowerExtension(out);
    if (severalInputs(s)) {
        // Other endings pass as folder names: "out.v2" is accepted, "out.PNG" only if that folder
        // exists.
        if ((ext == ".png" || ext == ".rle") && !isFolder(out))
            throw UsageError("-o " + out + " looks like a file name, but several inputs need " +
                             "an output folder; name a folder or give one input");
        return;
    }
    if (ext == other && !isFolder(out))
        throw UsageError("-o " + out + ": " + (encoding ? "encode" : "decode") + " writes " +
                         (encoding ? "RLE" : "PNG") + " files; name the output NAME" + written);
    if (s.maskOutput && system::pathOf(*s.maskOutput) == system::pathOf(out))
        throw UsageError("--mask-output names the image's own output " + out);
}

}  // namespace cli
