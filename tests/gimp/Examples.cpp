/*
 * Gives the GIMP tests their sample sprites, found in an examples folder that is fixed when the
 * tests are built. A name from exampleNames leads back to its file through examplePath, and a
 * failed probe becomes an exception.
 */
#include "Examples.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "support/TempDir.h"

namespace vtest {

std::vector<std::string> exampleNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(VANTREL_EXAMPLES_DIR))
        if (entry.path().extension() == ".rle") names.push_back(entry.path().stem().string());
    // directory_iterator promises no order, so sorting keeps the list alike between runs.
    std::ranges::sort(names);
    return names;
}

std::filesystem::path examplePath(const std::string& name) {
    return std::filesystem::path(VANTREL_EXAMPLES_DIR) / (name + ".rle");
}

vantrel_info probeFile(const std::filesystem::path& path) {
    const Bytes bytes = readFile(path);
    vantrel_info info;
    vantrel_error* error = nullptr;
    if (vantrel_probe(bytes.data(), bytes.size(), nullptr, &info, &error) != VANTREL_OK) {
        // The text is copied first, because the error object is freed before the throw.
        const std::string message = vantrel_error_text(error);
        vantrel_error_free(error);
        throw std::runtime_error(message);
    }
    return info;
}

std::string testName(const std::string& text) {
    std::string name;
    for (char c : text)
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    return name;
}

}  // namespace vtest
