/*
 * Runs Script-Fu in gimp-console and turns what it leaves behind into values that tests can
 * compare. runGimp prepares a profile, writes the expressions to a batch file, runs GIMP through
 * the shell and returns its log. The expressions themselves write the facts files, so readFacts is
 * of use only after runGimp has returned.
 */
#include "GimpBatch.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace vtest {
namespace {

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// GIMP's profile folder with the plug-in in a folder of its own name, as an
// installed one would be, and the data folders GIMP writes to at exit.
std::filesystem::path freshProfile(const std::filesystem::path& home) {
    const auto profile = home / "profile";
    const auto plugins = profile / "plug-ins" / "file-vantrel";
    std::filesystem::create_directories(plugins);
    // Overwriting lets runGimp be called again with the same home.
    std::filesystem::copy_file(VANTREL_GIMP_PLUGIN, plugins / "file-vantrel",
                               std::filesystem::copy_options::overwrite_existing);
    for (const char* data :
         {"brushes", "dynamics", "gradients", "palettes", "patterns", "tool-presets"})
        std::filesystem::create_directories(profile / data);
    return profile;
}

}  // namespace

// Puts a backslash before quotes and backslashes, so a"b becomes "a\"b" and a path cannot end the
// literal early.
std::string scheme(const std::string& text) {
    std::string literal = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') literal += '\\';
        literal += c;
    }
    return literal + "\"";
}

std::string scheme(const std::filesystem::path& path) { return scheme(path.string()); }

std::string runGimp(const std::filesystem::path& home, const std::vector<std::string>& expressions,
                    const std::vector<std::filesystem::path>& open) {
    const auto profile = freshProfile(home);
    const auto batch = home / "batch.scm", log = home / "gimp.log";
    {
        // The block closes the file, and so flushes it, before GIMP loads it.
        std::ofstream out(batch);
        for (const auto& expression : expressions) out << expression << '\n';
    }
    std::string files;
    for (const auto& file : open) files.append(" ").append(shellQuoted(file.string()));
    // A hung GIMP must fail the test, not stall it.
    const std::string command =
        "GIMP2_DIRECTORY=" + shellQuoted(profile.string()) + " timeout 500 " +
        shellQuoted(VANTREL_GIMP_CONSOLE) +
        " --no-interface --no-data --no-fonts --no-splash"
        " --batch-interpreter plug-in-script-fu-eval" + files +
        // Each -b runs in a Script-Fu of its own, so one holds both loads.
        " -b " +
        shellQuoted("(begin (load " + scheme(std::string(VANTREL_GIMP_HELPERS)) + ") (load " +
                    scheme(batch) + "))") +
        " -b '(gimp-quit 0)'" + " >" + shellQuoted(log.string()) + " 2>&1";
    // When time runs out, timeout exits with 124, so a hung GIMP lands in the same exception as a
    // failed one, with the log so far as its message.
    const int raw = std::system(command.c_str());
    if (raw == -1 || !WIFEXITED(raw) || WEXITSTATUS(raw) != 0)
        throw std::runtime_error("gimp-console failed:\n" + slurp(log));
    return slurp(log);
}

// Splits each line at its first space, so a value may contain spaces: "error no such file" gives
// the key error and the value "no such file". A line without a space becomes a key with an empty
// value, and a repeated key keeps its last value.
Facts readFacts(const std::filesystem::path& path) {
    std::ifstream in(path);
    Facts facts;
    if (!in) facts["error"] = "GIMP wrote no " + path.filename().string();
    std::string line;
    while (std::getline(in, line)) {
        const auto space = line.find(' ');
        facts[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    return facts;
}

std::vector<std::uint8_t> visiblePixels(const cli::PngImage& image) {
    std::vector<std::uint8_t> rgba;
    rgba.reserve(std::size_t{4} * image.width * image.height);
    for (std::size_t pixel = 0; pixel < std::size_t{image.width} * image.height; ++pixel) {
        std::uint8_t r, g, b, a;
        if (image.layout == cli::PngImage::Layout::Indexed) {
            // Palette entries hold alpha in the top byte, and storing into 8 bits keeps only the
            // lowest byte of each shift: 0x80FF0010 gives a = 0x80, r = 0xFF, g = 0, b = 0x10. An
            // index beyond the palette throws.
            const std::uint32_t argb = image.palette.at(image.pixels[pixel]);
            a = argb >> 24, r = argb >> 16, g = argb >> 8, b = argb;
        } else if (image.layout == cli::PngImage::Layout::Grey) {
            // Grey has one byte per pixel and no alpha, so it counts as opaque.
            r = g = b = image.pixels[pixel], a = 255;
        } else {
            r = image.pixels[4 * pixel], g = image.pixels[4 * pixel + 1],
            b = image.pixels[4 * pixel + 2], a = image.pixels[4 * pixel + 3];
        }
        // Two writers may leave different colours under zero alpha, which would otherwise make
        // equal pictures compare as different.
        if (a == 0) r = g = b = 0;
        rgba.insert(rgba.end(), {r, g, b, a});
    }
    return rgba;
}

}  // namespace vtest
