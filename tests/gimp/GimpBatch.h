#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Png.h"

namespace vtest {

// Text as a Script-Fu string literal.
std::string scheme(const std::string& text);
std::string scheme(const std::filesystem::path& path);

// Runs Script-Fu expressions, after the helpers of helpers.scm, in one batch
// of gimp-console: no display, and a fresh GIMP profile under home whose only
// plug-in of its own is the built one. Files in open are given on GIMP's
// command line, as a file manager's "Open with" does: GIMP opens them before
// the expressions run. Returns what GIMP printed.
std::string runGimp(const std::filesystem::path& home, const std::vector<std::string>& expressions,
                    const std::vector<std::filesystem::path>& open = {});

// The "key value" lines that the helpers write; a missing file reads as an
// "error" line.
using Facts = std::map<std::string, std::string>;
Facts readFacts(const std::filesystem::path& path);

// A PNG of any layout as RGBA pixels, with every fully transparent pixel
// made (0, 0, 0, 0): such a pixel has no colour to compare.
std::vector<std::uint8_t> visiblePixels(const cli::PngImage& image);

}  // namespace vtest
