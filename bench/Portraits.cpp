/*
 * Finds the PNG files below a portrait folder, picks a fixed sample of them and decodes that
 * sample once per process. portraits() loads its images in the order of portraitPaths(), so one
 * index names the same portrait in both lists.
 */
#include "Portraits.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace bench {

namespace {

constexpr const char* defaultPortraitDir = "/usr/share/games/wesnoth/1.16/data/core/images/portraits";
constexpr std::size_t step = 20;
constexpr std::size_t count = 12;

std::filesystem::path portraitDir() {
    const char* dir = std::getenv("VANTREL_BENCH_PORTRAITS");
    // An unset variable and an empty one both fall back to the default folder.
    return dir && *dir ? dir : defaultPortraitDir;
}

std::vector<std::filesystem::path> findPortraits() {
    std::vector<std::filesystem::path> paths;
    if (std::filesystem::is_directory(portraitDir()))
        for (const auto& entry : std::filesystem::recursive_directory_iterator(portraitDir()))
            if (entry.is_regular_file() && entry.path().extension() == ".png") paths.push_back(entry.path());
    if (paths.empty())
        throw std::runtime_error("no portraits in " + portraitDir().string() +
                                 " (install wesnoth-1.16-data or set VANTREL_BENCH_PORTRAITS)");
    // Directory iteration has no specified order, so sorting must come before sampling.
    std::sort(paths.begin(), paths.end());
    std::vector<std::filesystem::path> chosen;
    // Takes indices 0, 20, 40 and so on up to 220. A list of 50 files gives three.
    for (std::size_t i = 0; i < paths.size() && chosen.size() < count; i += step) chosen.push_back(paths[i]);
    return chosen;
}

}  // namespace

const std::vector<std::filesystem::path>& portraitPaths() {
    static const std::vector<std::filesystem::path> paths = findPortraits();
    return paths;
}

std::span<const Image> portraits() {
    static const std::vector<Image> images = [] {
        std::vector<Image> loaded;
        for (const auto& path : portraitPaths()) {
            Image image;
            if (!loadPng(path, image)) throw std::runtime_error("unreadable portrait " + path.string());
            loaded.push_back(std::move(image));
        }
        return loaded;
    }();
    return images;
}

}  // namespace bench
