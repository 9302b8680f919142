/*
 * Builds the sets of test images by name: pictures computed from formulas, plus samples of
 * installed PNG files. Each formula maps a point in the unit square to a colour; paint samples it
 * into pixels, and ours also saves the result as a PNG in the scratch folder, so that picture
 * exists both in memory and on disk. Installed files are loaded where they lie and keep their own
 * path. artImages is the entry that creates the scratch folder before anything is saved and joins
 * the parts of a set in a fixed order.
 */
#include "SmoothArt.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>

#include "Portraits.h"

namespace bench {

namespace {

constexpr std::uint32_t side = 256;
constexpr const char* wesnothImages = "/usr/share/games/wesnoth/1.16/data/core/images";

// Smooth noise: values 0..1 on a lattice of the given spacing, blended with a
// smooth step between lattice points; the lattice values come from a hash of
// their place, so the noise is the same in every run.
double latticeValue(int x, int y, std::uint32_t seed) {
    // Unsigned arithmetic wraps by definition, so large products and negative coordinates cast to
    // unsigned still hash the same way everywhere. The low 16 bits divided by 65535 give 0 to 1
    // with both ends possible.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

double valueNoise(double x, double y, std::uint32_t seed) {
    // floor, unlike a plain cast, rounds down below zero too, which keeps the fractions x - x0 and
    // y - y0 in 0..1 for negative coordinates.
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    // The curve is flat at 0 and 1, so neighbouring cells join without a crease. For example t =
    // 0.25 becomes 0.0625 * 2.5 = 0.15625.
    const auto smooth = [](double t) { return t * t * (3 - 2 * t); };
    const double fx = smooth(x - x0), fy = smooth(y - y0);
    const double top = latticeValue(x0, y0, seed) * (1 - fx) + latticeValue(x0 + 1, y0, seed) * fx;
    const double bottom = latticeValue(x0, y0 + 1, seed) * (1 - fx) + latticeValue(x0 + 1, y0 + 1, seed) * fx;
    return top * (1 - fy) + bottom * fy;
}

// Octaves of value noise, 0..1.
double fractalNoise(double x, double y, std::uint32_t seed, int octaves) {
    double sum = 0, weight = 0, amplitude = 1, scale = 1;
    for (int o = 0; o < octaves; ++o) {
        // Each octave doubles the frequency, halves the strength and takes its own seed, so the
        // layers don't repeat one another.
        sum += amplitude * valueNoise(x * scale, y * scale, seed + static_cast<std::uint32_t>(o));
        weight += amplitude;
        amplitude *= 0.5;
        scale *= 2;
    }
    // Dividing by the summed amplitudes brings the result back to 0..1; three octaves weigh 1 +
    // 0.5 + 0.25 = 1.75. octaves must be at least 1, or this is 0 / 0.
    return sum / weight;
}

// Channels run from 0 to 255 but may stray outside while a picture is computed; paint clamps them
// when it makes bytes.
struct Rgba {
    double r, g, b, a;
};

Rgba mix(Rgba p, Rgba q, double t) {
    // Callers rely on this clamp: the clouds pass 1.6 * n - 0.4, so noise below 0.25 is plain blue
    // and above 0.875 plain white.
    t = std::clamp(t, 0.0, 1.0);
    return {p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t, p.a + (q.a - p.a) * t};
}

// A picture of side x side pixels from a function of the pixel's centre in
// 0..1; channels are rounded after adding noise of up to +-noise (a painting's
// or photograph's texture, which also gives smooth pictures their thousands of
// colours), opacity 0 clears the colour.
Image paint(const std::function<Rgba(double, double)>& at, double noise) {
    std::vector<std::uint8_t> rgba(std::size_t{side} * side * 4);
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            Rgba c = at((x + 0.5) / side, (y + 0.5) / side);
            const auto grain = [&](std::uint32_t channel) {
                // Multiplying y by 4 gives each channel of each pixel its own lattice row, so the
                // grain differs between red, green and blue. Opacity gets no grain, which keeps
                // opaque pictures fully opaque.
                return noise * (2 * latticeValue(static_cast<int>(x), static_cast<int>(y * 4 + channel), 99) - 1);
            };
            c = {c.r + grain(0), c.g + grain(1), c.b + grain(2), c.a};
            const auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); };
            std::uint8_t* p = &rgba[(std::size_t{y} * side + x) * 4];
            const std::uint8_t a = byte(c.a);
            p[0] = a ? byte(c.r) : 0;
            p[1] = a ? byte(c.g) : 0;
            p[2] = a ? byte(c.b) : 0;
            p[3] = a;
        }
    Image image;
    image.width = image.height = side;
    image.rgba = std::move(rgba);
    // The pixels have already moved into the image, so the bitmap must be made from image.rgba and
    // not from the local vector.
    image.bitmap = makeBitmap(side, side, image.rgba);
    return image;
}

double smoothEdge(double distance, double width) { return std::clamp(0.5 - distance / width, 0.0, 1.0); }

std::vector<std::pair<std::string, std::function<Rgba(double, double)>>> smoothPictures() {
    return {
        {"gradient-dusk", [](double x, double y) { return mix({20, 30, 90, 255}, {250, 150, 60, 255}, 0.7 * y + 0.3 * x); }},
        {"gradient-dark", [](double x, double y) { return mix({12, 14, 20, 255}, {66, 50, 72, 255}, (x + y) / 2); }},
        {"radial-sky", [](double x, double y) {
             const double r = std::hypot(x - 0.3, y - 0.2);
             // Both ramps have the same colour at r = 0.5, so no edge shows where they meet.
             return r < 0.5 ? mix({255, 240, 200, 255}, {110, 160, 220, 255}, r / 0.5)
                            : mix({110, 160, 220, 255}, {20, 40, 100, 255}, (r - 0.5) / 0.6);
         }},
        {"flat-grey", [](double x, double y) { return Rgba{80 + 24 * x, 84 + 16 * y, 88, 255}; }},
        {"clouds", [](double x, double y) {
             return mix({60, 110, 200, 255}, {245, 245, 250, 255}, 1.6 * fractalNoise(6 * x, 6 * y, 11, 5) - 0.4);
         }},
        {"wood", [](double x, double y) {
             // The rings centre on a point above the picture, so only arcs are seen; the noise
             // shifts their phase by up to 6 radians, nearly a full turn, which makes them waver.
             const double rings = std::sin(40 * std::hypot(x - 0.5, y + 0.3) + 6 * fractalNoise(4 * x, 4 * y, 3, 4));
             return mix({90, 52, 24, 255}, {170, 112, 60, 255}, 0.5 + 0.5 * rings);
         }},
        {"dark-field", [](double x, double y) {
             return mix({8, 10, 16, 255}, {40, 36, 30, 255}, fractalNoise(3 * x, 3 * y, 5, 3));
         }},
        {"hue-wheel", [](double x, double y) {
             const double angle = std::atan2(y - 0.5, x - 0.5);
             return Rgba{128 + 100 * std::cos(angle), 128 + 100 * std::cos(angle + 2.094), 128 + 100 * std::cos(angle + 4.189), 255};
         }},
    };
}

std::vector<std::pair<std::string, std::function<Rgba(double, double)>>> softPictures() {
    return {
        {"blurred-disc", [](double x, double y) {
             return Rgba{220, 60, 40, 255 * smoothEdge(std::hypot(x - 0.5, y - 0.5) - 0.3, 0.12)};
         }},
        {"glow", [](double x, double y) {
             const double r = std::hypot(x - 0.5, y - 0.5) / 0.45;
             Rgba c = mix({255, 250, 200, 255}, {255, 120, 20, 255}, r);
             c.a = 255 * std::clamp(1 - r, 0.0, 1.0) * std::clamp(1 - r, 0.0, 1.0);
             return c;
         }},
        {"feathered-panel", [](double x, double y) {
             // The larger of the two axis distances makes the outline a square rather than a
             // circle.
             const double d = std::max(std::abs(x - 0.5), std::abs(y - 0.5)) - 0.32;
             Rgba c = mix({40, 90, 160, 255}, {90, 200, 140, 255}, y);
             c.a = 255 * smoothEdge(d, 0.1);
             return c;
         }},
        {"smoke", [](double x, double y) {
             const double n = fractalNoise(5 * x, 5 * y, 21, 5);
             const double fade = smoothEdge(std::hypot(x - 0.5, y - 0.5) - 0.35, 0.25);
             return Rgba{150 + 60 * n, 150 + 60 * n, 160 + 50 * n, 255 * std::clamp(1.5 * n - 0.3, 0.0, 1.0) * fade};
         }},
        {"soft-blobs", [](double x, double y) {
             const Rgba blobs[3] = {{230, 40, 60, 0}, {40, 200, 90, 0}, {50, 80, 230, 0}};
             const double centres[3][2] = {{0.35, 0.4}, {0.62, 0.38}, {0.5, 0.65}};
             Rgba out{0, 0, 0, 0};
             for (int i = 0; i < 3; ++i) {
                 const double a = smoothEdge(std::hypot(x - centres[i][0], y - centres[i][1]) - 0.14, 0.16);
                 // Here opacity runs from 0 to 1, and each blob is laid over the earlier ones.
                 // With a = 0.5 over 0.5 the total is 0.75, and the new colour counts for two
                 // thirds. A total of 0 is skipped because over divides by it.
                 const double total = a + out.a * (1 - a);
                 if (total <= 0) continue;
                 const auto over = [&](double c, double o) { return (c * a + o * out.a * (1 - a)) / total; };
                 out = {over(blobs[i].r, out.r), over(blobs[i].g, out.g), over(blobs[i].b, out.b), total};
             }
             out.a *= 255;
             return out;
         }},
        {"ring", [](double x, double y) {
             // The inner abs measures the distance from the circle of radius 0.3, so the band
             // fades both inwards and outwards.
             return Rgba{250, 210, 80, 255 * smoothEdge(std::abs(std::hypot(x - 0.5, y - 0.5) - 0.3) - 0.03, 0.03)};
         }},
        {"shadow", [](double x, double y) {
             return Rgba{0, 0, 0, 150 * smoothEdge(std::hypot((x - 0.5) * 0.8, (y - 0.6) * 2) - 0.18, 0.2)};
         }},
        {"beam", [](double x, double y) {
             Rgba c = mix({180, 220, 255, 255}, {255, 255, 255, 255}, 1 - std::abs(x - 0.5) * 4);
             c.a = 255 * std::clamp(1 - std::abs(x - 0.5) * 4, 0.0, 1.0) * (1 - y);
             return c;
         }},
    };
}

// Every step-th PNG under the folder of wesnoth's images, sorted.
std::vector<ArtImage> wesnoth(const char* folder, std::size_t step, std::size_t count) {
    std::vector<std::filesystem::path> paths;
    const std::filesystem::path dir = std::filesystem::path(wesnothImages) / folder;
    if (!std::filesystem::is_directory(dir)) throw std::runtime_error("no " + dir.string() + " (install wesnoth-1.16-data)");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().extension() == ".png") paths.push_back(entry.path());
    // Directory iteration has no fixed order; without sorting, the step could pick different files
    // on another machine.
    std::sort(paths.begin(), paths.end());
    std::vector<ArtImage> images;
    // count limits the images kept, not the files tried: one that fails to load or is too small is
    // passed over and the walk goes on by step. step must not be 0, or the index would stand
    // still.
    for (std::size_t i = 0; i < paths.size() && images.size() < count; i += step) {
        ArtImage art{std::string(folder) + "/" + paths[i].stem().string(), paths[i], {}};
        if (loadPng(paths[i], art.image) && art.image.pixels() >= 64) images.push_back(std::move(art));
    }
    return images;
}

// Names double as file names, so two pictures of one list must not share a name. The scratch
// folder has to exist already.
std::vector<ArtImage> ours(const std::vector<std::pair<std::string, std::function<Rgba(double, double)>>>& pictures,
                           double noise, const std::filesystem::path& scratch) {
    std::vector<ArtImage> images;
    for (const auto& [name, at] : pictures) {
        ArtImage art{name, scratch / (name + ".png"), paint(at, noise)};
        savePng(art.png, art.image.width, art.image.height, art.image.rgba);
        images.push_back(std::move(art));
    }
    return images;
}

}  // namespace

const char* artSetName(ArtSet set) {
    switch (set) {
    case ArtSet::Soft: return "soft-edged sprites";
    case ArtSet::Smooth: return "smooth art";
    case ArtSet::Icons: return "icons";
    }
    // Reached only by a value that is none of the enumerators.
    return "";
}

std::vector<ArtImage> artImages(ArtSet set, const std::filesystem::path& scratch) {
    std::filesystem::create_directories(scratch);
    std::vector<ArtImage> images;
    const auto append = [&images](std::vector<ArtImage> more) {
        for (ArtImage& a : more) images.push_back(std::move(a));
    };
    switch (set) {
    case ArtSet::Soft:
        append(ours(softPictures(), 0, scratch));
        append(wesnoth("halo", 8, 40));
        break;
    case ArtSet::Smooth:
        append(ours(smoothPictures(), 1.5, scratch));
        // A portrait that doesn't load is left out silently, whereas a missing image folder in the
        // other sets throws.
        for (std::size_t p = 0; p < portraitPaths().size(); ++p) {
            ArtImage art{"portraits/" + portraitPaths()[p].stem().string(), portraitPaths()[p], {}};
            if (loadPng(art.png, art.image)) images.push_back(std::move(art));
        }
        break;
    case ArtSet::Icons:
        append(wesnoth("attacks", 6, 30));
        append(wesnoth("items", 10, 20));
        break;
    }
    return images;
}

void savePng(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
             const std::vector<std::uint8_t>& rgba) {
    // libpng's simplified interface expects the structure zeroed, with the version set, before the
    // call.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = width;
    png.height = height;
    png.format = PNG_FORMAT_RGBA;
    // The second 0 is the row stride and means tightly packed rows, so rgba must hold width *
    // height * 4 bytes; the size isn't checked here.
    if (!png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr))
        throw std::runtime_error("cannot write " + path.string());
}

}  // namespace bench
