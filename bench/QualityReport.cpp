// Prints how close the palette methods come to the original images.
//
// First the targets table: on our own smooth and soft-edged art and samples
// of wesnoth's portraits, halos and icons (see SmoothArt.h), store type 9
// written with the quality quantizer against the pngquant program, with and
// without dithering: composite PSNR, the grain on flat areas and the time,
// each target of the quantizer with its verdict. Then the composite PSNR of
// every palette method on the twelve portraits (see Portraits.h), and how well
// team-colour values survive on unit sprites given masks of three levels.
//
//   vantrel_quality                  (scripts/quality builds and runs it)
//   vantrel_quality --each-image     also each image's figures, on stderr
//   VANTREL_QUALITY_SET=NAME         the targets of one set only ("smooth art")
//   vantrel_quality --crops FILE     a PNG of one portrait's crop side by side:
//                                    original, octree, octree + dither, palette
//                                    builder, palette builder + dither, pngquant
//   vantrel_quality --art-crops DIR  smooth.png and soft.png in DIR: crops of
//                                    our art and wesnoth's side by side,
//                                    original, quality quantizer (type 9),
//                                    the same dithered, pngquant, pngquant
//                                    dithered, over grey at three times their
//                                    size

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Corpus.h"
#include "PaletteMethods.h"
#include "Portraits.h"
#include "SmoothArt.h"
#include "TeamMasks.h"

namespace {

using bench::Image;

// The callback gets the portrait's index besides its pixels because pngquant works from the file
// on disk, found by that index, while the other methods use the decoded image.
struct Method {
    std::string name;
    std::function<std::vector<std::uint8_t>(std::size_t portrait, const Image&)> shown;
};

// Takes its vector by value so that sorting leaves the caller's order alone. An even count
// averages the middle two (1, 3, 5, 9 gives 4), and an empty list gives 0, which is what the table
// prints for grain when no image has a flat area.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Lists the four methods undithered, then the same four dithered. The lambdas capture by value, so
// they stay valid after this function returns. Both pngquant entries write to the one scratch
// path, so they must not run at the same time.
std::vector<Method> methods(const std::filesystem::path& scratch) {
    std::vector<Method> list;
    for (bool dither : {false, true}) {
        const std::string suffix = dither ? " + dither" : "";
        list.push_back({"octree" + suffix, [dither](std::size_t, const Image& i) { return bench::octreeShown(i, dither); }});
        list.push_back({"palette builder" + suffix,
                        [dither](std::size_t, const Image& i) { return bench::builderShown(i, dither); }});
        list.push_back({"libimagequant speed 4" + suffix,
                        [dither](std::size_t, const Image& i) { return bench::libimagequantShown(i, dither, 4); }});
        list.push_back({"pngquant --speed 4" + suffix, [dither, scratch](std::size_t p, const Image&) {
                            return bench::pngquantShown(bench::portraitPaths()[p], dither, scratch);
                        }});
    }
    return list;
}

// One image of a set through both methods, undithered or dithered.
struct Outcome {
    std::string name;
    // pngquantFiveBit is pngquant's picture with its opacity rounded as store type 9 would round
    // it; ceiling is the original with that rounding and no other change, so it shows the loss
    // from opacity alone.
    double vantrel, pngquant, pngquantFiveBit, ceiling;  // composite PSNR
    double vantrelGrain, pngquantGrain;                   // negative: no flat area
    double vantrelSeconds, pngquantSeconds;
};

// Wall time from a clock that never steps back. CPU time of this process would miss the work
// pngquant does in its child process.
double secondsOf(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Outcome measure(const bench::ArtImage& art, bool dither, const std::filesystem::path& scratch) {
    const Image& image = art.image;
    Outcome o{art.name, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<std::uint8_t> file, pngquant;
    // Covers quantizing and encoding to memory; reading the file back for the score happens later,
    // outside the timing.
    o.vantrelSeconds = secondsOf([&] { file = bench::quantizedFile(image, 9, dither); });
    // Covers starting the program, its reading and writing of PNG files, and decoding its output
    // here, so the two times do not measure equal work.
    o.pngquantSeconds = secondsOf([&] { pngquant = bench::pngquantShown(art.png, dither, scratch / "pngquant-out.png"); });
    const std::vector<std::uint8_t> shown = bench::readBack(image, file);
    o.vantrel = bench::compositePsnr(image, shown);
    o.pngquant = bench::compositePsnr(image, pngquant);
    // Puts pngquant's colours under the same opacity rounding as the store type 9 file, so that
    // this comparison is about colours only.
    o.pngquantFiveBit = bench::compositePsnr(image, bench::withFiveBitOpacity(pngquant));
    o.ceiling = bench::compositePsnr(image, bench::withFiveBitOpacity(image.rgba));
    o.vantrelGrain = bench::flatGrain(image, shown);
    o.pngquantGrain = bench::flatGrain(image, pngquant);
    return o;
}

// A target over the outcomes of one set and mode: its text, whether it holds,
// and the images that fall short of it.
struct Verdict {
    std::string target;
    bool met;
    // One line of text per image; only atLeastOn fills it, as the median targets have no single
    // image to blame. The underscore avoids the keyword.
    std::vector<std::string> short_;
};

// Two decimals, for percentages as well as decibels.
std::string decibels(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

// At least the reference on share (0..1) of the images.
Verdict atLeastOn(const std::vector<Outcome>& outcomes, double share, const char* reference,
                  double Outcome::*field) {
    // The member pointer picks which figure of each outcome serves as the reference. A share of 1
    // reads "every image", while 0.8 reads "80.00 % of images".
    Verdict v{std::string("Vantrel >= ") + reference + " on " + (share == 1 ? "every image" : decibels(100 * share) + " % of images"),
              false, {}};
    std::size_t atLeast = 0;
    for (const Outcome& o : outcomes) {
        // A tie counts as reaching the reference.
        if (o.vantrel >= o.*field) ++atLeast;
        else
            v.short_.push_back(o.name + " " + decibels(o.vantrel) + " < " + decibels(o.*field) +
                               " (original colours at 5-bit opacity: " + decibels(o.ceiling) + ")");
    }
    // With ten images and a share of 0.8, eight are enough. An empty list gives 0 / 0, which
    // compares false and leaves the target unmet.
    const double got = static_cast<double>(atLeast) / static_cast<double>(outcomes.size());
    v.met = got >= share;
    v.target += ": " + decibels(100 * got) + " %";
    return v;
}

// Leaves out negative values, the mark for an image without flat areas. PSNR figures all pass,
// since no channel can be off by more than 255 and the PSNR therefore cannot drop below 0.
std::vector<double> column(const std::vector<Outcome>& outcomes, double Outcome::*field) {
    std::vector<double> values;
    for (const Outcome& o : outcomes)
        if (o.*field >= 0) values.push_back(o.*field);
    return values;
}

Verdict medianAtLeastCeiling(const std::vector<Outcome>& outcomes) {
    // Compares two medians, each taken over the whole set, so single images may lie below their
    // own ceiling while the target still holds.
    const double v = median(column(outcomes, &Outcome::vantrel)), c = median(column(outcomes, &Outcome::ceiling));
    return {"median >= the original colours at 5-bit opacity (" + decibels(c) + " dB)", v >= c, {}};
}

Verdict grainAtMostPngquant(const std::vector<Outcome>& outcomes) {
    // Flatness is judged on the original alone, so both columns drop the same images and the
    // medians cover the same ones. If no image has a flat area both are 0 and the target counts as
    // met.
    const double v = median(column(outcomes, &Outcome::vantrelGrain)), p = median(column(outcomes, &Outcome::pngquantGrain));
    return {"flat-area grain <= pngquant's (median " + decibels(v) + " vs " + decibels(p) + ")", v <= p, {}};
}

// Measures each set undithered and dithered and prints one table row per target. A null `only`
// selects all sets; a name that matches none leaves just the table's heading.
void targetsTable(bool eachImage, const char* only) {
    const auto scratch = std::filesystem::temp_directory_path() / "vantrel-quality";
    std::printf("Store type 9 with the quality quantizer against pngquant --speed 4: composite PSNR (dB, over "
                "black, grey and white), grain on flat areas (luma error's standard deviation in 5x5 windows "
                "where the original is opaque and flat) and time (s, one core, in process against the program)\n\n");
    std::printf("| set | dither | images | Vantrel dB | pngquant dB | pngquant 5-bit dB | grain V / P | time V / P (s) | "
                "target | verdict |\n|---|---|---:|---:|---:|---:|---:|---:|---|---|\n");
    // Kept until the table is complete, because lines printed between its rows would break it.
    std::vector<std::string> shortfalls;
    for (bench::ArtSet set : {bench::ArtSet::Soft, bench::ArtSet::Smooth, bench::ArtSet::Icons}) {
        if (only && std::string(only) != bench::artSetName(set)) continue;
        // Loaded once per set and shared by both passes, so the dithered and undithered rows
        // describe the same images.
        const std::vector<bench::ArtImage> images = bench::artImages(set, scratch);
        for (bool dither : {false, true}) {
            std::vector<Outcome> outcomes;
            double vantrelTime = 0, pngquantTime = 0;
            for (const bench::ArtImage& art : images) {
                outcomes.push_back(measure(art, dither, scratch));
                const Outcome& o = outcomes.back();
                // Goes to stderr so that stdout holds nothing but the report.
                if (eachImage)
                    std::fprintf(stderr, "%s%s: %.2f %.2f %.2f ceiling %.2f grain %.2f %.2f\n", o.name.c_str(),
                                 dither ? " dithered" : "", o.vantrel, o.pngquant, o.pngquantFiveBit, o.ceiling,
                                 o.vantrelGrain, o.pngquantGrain);
                // Times are summed over the set, unlike the other figures, which are medians.
                vantrelTime += outcomes.back().vantrelSeconds;
                pngquantTime += outcomes.back().pngquantSeconds;
            }
            std::vector<Verdict> verdicts;
            // Soft art has to match pngquant at equal opacity precision on every image, and its
            // median has to reach the ceiling. The other sets are held against pngquant's
            // unrounded output on 80 % of the images, with the grain target added in the dithered
            // pass only.
            if (set == bench::ArtSet::Soft) {
                verdicts.push_back(atLeastOn(outcomes, 1.0, "pngquant at 5-bit opacity", &Outcome::pngquantFiveBit));
                verdicts.push_back(medianAtLeastCeiling(outcomes));
            } else {
                verdicts.push_back(atLeastOn(outcomes, 0.8, "pngquant", &Outcome::pngquant));
                if (dither) verdicts.push_back(grainAtMostPngquant(outcomes));
            }
            for (const Verdict& v : verdicts) {
                // The measured figures repeat on each row of a set and mode; only the target and
                // its verdict differ.
                std::printf("| %s | %s | %zu | %.2f | %.2f | %.2f | %.2f / %.2f | %.2f / %.2f | %s | %s |\n",
                            bench::artSetName(set), dither ? "yes" : "no", outcomes.size(),
                            median(column(outcomes, &Outcome::vantrel)), median(column(outcomes, &Outcome::pngquant)),
                            median(column(outcomes, &Outcome::pngquantFiveBit)),
                            median(column(outcomes, &Outcome::vantrelGrain)),
                            median(column(outcomes, &Outcome::pngquantGrain)), vantrelTime, pngquantTime,
                            v.target.c_str(), v.met ? "met" : "MISSED");
                for (const std::string& s : v.short_)
                    shortfalls.push_back(std::string(bench::artSetName(set)) + (dither ? " dithered: " : ": ") + s);
            }
            // Measuring a set can take long, so finished rows are pushed out at once even when
            // stdout is a pipe or a file.
            std::fflush(stdout);
        }
    }
    if (!shortfalls.empty()) std::printf("\nShort of their target:\n");
    for (const std::string& s : shortfalls) std::printf("- %s\n", s.c_str());
    std::printf("\n");
    // Deletes the whole folder, so nothing worth keeping may be put under this fixed name. An
    // exception on the way here leaves it behind.
    std::filesystem::remove_all(scratch);
}

void portraitTable() {
    // A single file that each pngquant run overwrites; its pixels are decoded before the next run
    // starts.
    const auto scratch = std::filesystem::temp_directory_path() / "vantrel-quality-pngquant.png";
    const auto images = bench::portraits();
    std::printf("Composite PSNR (dB) over black, grey and white, %zu portraits\n\n", images.size());
    std::printf("| method | median | min | max |\n|---|---:|---:|---:|\n");
    for (const Method& method : methods(scratch)) {
        std::vector<double> psnr;
        // The index p has to mean the same portrait here and in portraitPaths(), or pngquant's
        // output would be scored against another picture.
        for (std::size_t p = 0; p < images.size(); ++p)
            psnr.push_back(bench::compositePsnr(images[p], method.shown(p, images[p])));
        // Minimum and maximum are dereferenced directly, so there must be at least one portrait.
        std::printf("| %s | %.2f | %.2f | %.2f |\n", method.name.c_str(), median(psnr),
                    *std::min_element(psnr.begin(), psnr.end()), *std::max_element(psnr.begin(), psnr.end()));
        std::fflush(stdout);
    }
    std::filesystem::remove(scratch);
}

void teamColourTable() {
    const auto sprites = bench::images(bench::ImageSet::Corpus);
    std::printf("\nTeam colour on %zu unit sprites with masks of three levels\n\n", sprites.size());
    std::printf("| method | team-colour pixels | kept exactly | lost it | pixels that gained one |\n"
                "|---|---:|---:|---:|---:|\n");
    for (bool octree : {true, false})
        for (bool dither : {false, true}) {
            // A fresh tally for each method and dithering mode, summed over all sprites, so
            // sprites with more team-colour pixels weigh more in the percentage.
            bench::TeamTally total;
            for (const Image& sprite : sprites) total.add(bench::teamColourTally(sprite, octree, dither));
            // The percentage divides by at least 1, so a run without team-colour pixels prints
            // 0.00 instead of NaN. The casts make the 64-bit counts match %llu on platforms where
            // their type is unsigned long.
            std::printf("| %s%s | %llu | %.2f %% | %llu | %llu |\n", octree ? "octree" : "palette builder",
                        dither ? " + dither" : "", static_cast<unsigned long long>(total.teamPixels),
                        100.0 * static_cast<double>(total.kept) / static_cast<double>(std::max<std::uint64_t>(total.teamPixels, 1)),
                        static_cast<unsigned long long>(total.lost), static_cast<unsigned long long>(total.gained));
        }
}

// The crop: the face of the fourth portrait, over grey, at twice its size.
constexpr std::size_t cropPortrait = 3;
// The crop spans columns 175 to 274 and rows 10 to 109, so the chosen portrait must be at least
// 275 pixels wide and 110 high. Changing the portrait means checking these numbers again.
constexpr std::uint32_t cropX = 175, cropY = 10, cropSide = 100, zoom = 2;

// Builds a strip of enlarged crops, one panel per method in the order of the list below. The
// panels all have the portrait's dimensions, so one source offset serves them all.
void writeCrops(const std::string& file) {
    const Image& image = bench::portraits()[cropPortrait];
    const auto scratch = std::filesystem::temp_directory_path() / "vantrel-crops-pngquant.png";
    const std::vector<std::vector<std::uint8_t>> panels{
        image.rgba,
        bench::octreeShown(image, false),
        bench::octreeShown(image, true),
        bench::builderShown(image, false),
        bench::builderShown(image, true),
        bench::pngquantShown(bench::portraitPaths()[cropPortrait], true, scratch)};
    // The pngquant panel is already decoded into memory, so its file can go.
    std::filesystem::remove(scratch);
    const std::uint32_t side = cropSide * zoom, gap = 4;
    // No gap follows the last panel: six panels of 200 with gaps of 4 make 6 * 204 - 4 = 1220
    // pixels.
    const std::uint32_t width = static_cast<std::uint32_t>(panels.size()) * (side + gap) - gap;
    // Filled with opaque white. This is what shows in the gaps, and the loop below writes three
    // channels only, so the opacity stays 255.
    std::vector<std::uint8_t> strip(std::size_t{width} * side * 4, 255);
    for (std::size_t p = 0; p < panels.size(); ++p)
        for (std::uint32_t y = 0; y < side; ++y)
            for (std::uint32_t x = 0; x < side; ++x) {
                // Integer division repeats each source pixel in a 2x2 block: x = 2 and x = 3 both
                // read column 176.
                const std::uint8_t* in =
                    &panels[p][(std::size_t{cropY + y / zoom} * image.width + cropX + x / zoom) * 4];
                std::uint8_t* out = &strip[(std::size_t{y} * width + p * (side + gap) + x) * 4];
                // Composites over grey in integers: opacity 0 gives 128 * 255 / 255 = 128, and
                // opacity 255 gives the colour unchanged.
                for (int k = 0; k < 3; ++k) out[k] = static_cast<std::uint8_t>((in[k] * in[3] + 128 * (255 - in[3])) / 255);
            }
    bench::savePng(file, width, side, strip);
}

// Crops of 64x64 pixels at three times their size, placed by the fraction of
// the image's size where the crop's centre lies.
struct ArtCrop {
    bench::ArtSet set;
    // Must equal the name of an image in that set exactly; writeArtCrops throws if it finds none.
    const char* name;
    double x, y;
};

// The set decides which of the two pictures a crop goes to, and the order here is the order of the
// rows in it.
constexpr ArtCrop artCrops[] = {
    {bench::ArtSet::Smooth, "gradient-dark", 0.5, 0.5},     {bench::ArtSet::Smooth, "dark-field", 0.3, 0.6},
    {bench::ArtSet::Smooth, "wood", 0.5, 0.4},              {bench::ArtSet::Smooth, "clouds", 0.5, 0.5},
    {bench::ArtSet::Soft, "glow", 0.72, 0.5},               {bench::ArtSet::Soft, "smoke", 0.5, 0.35},
    {bench::ArtSet::Soft, "soft-blobs", 0.3, 0.3},          {bench::ArtSet::Soft, "shadow", 0.3, 0.6},
    {bench::ArtSet::Smooth, "portraits/mage-red", 0.5, 0.3}, {bench::ArtSet::Soft, "halo/elven-shield-halo-60pct", 0.5, 0.5},
};

// Writes one picture per set, with a row for each crop and five panels per row. The art is loaded
// through a scratch folder that also takes pngquant's output and is deleted at the end.
void writeArtCrops(const std::filesystem::path& dir) {
    constexpr std::uint32_t crop = 64, zoom = 3, side = crop * zoom, gap = 4, panels = 5;
    const auto scratch = std::filesystem::temp_directory_path() / "vantrel-art-crops";
    std::filesystem::create_directories(dir);
    for (bench::ArtSet set : {bench::ArtSet::Smooth, bench::ArtSet::Soft}) {
        const std::vector<bench::ArtImage> images = bench::artImages(set, scratch);
        // Pointers into the constant table above, which lives as long as the program.
        std::vector<const ArtCrop*> rows;
        for (const ArtCrop& c : artCrops)
            if (c.set == set) rows.push_back(&c);
        // Each set has five crops, so both sides come to 5 * 196 - 4 = 976 pixels. A set without
        // crops would make the unsigned height wrap around.
        const std::uint32_t width = panels * (side + gap) - gap;
        const auto height = static_cast<std::uint32_t>(rows.size()) * (side + gap) - gap;
        std::vector<std::uint8_t> strip(std::size_t{width} * height * 4, 255);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const auto art = std::find_if(images.begin(), images.end(), [&](const bench::ArtImage& a) { return a.name == rows[r]->name; });
            if (art == images.end()) throw std::runtime_error(std::string("no art named ") + rows[r]->name);
            const Image& image = art->image;
            // The entries are evaluated in order, and each pngquant run is decoded before the next
            // one overwrites the shared output file.
            const std::vector<std::vector<std::uint8_t>> shown{
                image.rgba, bench::readBack(image, bench::quantizedFile(image, 9, false)),
                bench::readBack(image, bench::quantizedFile(image, 9, true)),
                bench::pngquantShown(art->png, false, scratch / "pngquant-out.png"),
                bench::pngquantShown(art->png, true, scratch / "pngquant-out.png")};
            // Centres the crop on the given fraction, then pushes it back inside. For a width of
            // 100 and x = 0.72 the left edge would be 72 - 32 = 40, but 100 - 64 = 36 is the
            // limit. The subtraction is unsigned, so the art must measure at least 64 pixels each
            // way.
            const auto left = static_cast<std::uint32_t>(std::clamp(rows[r]->x * image.width - crop / 2.0, 0.0, double(image.width - crop)));
            const auto top = static_cast<std::uint32_t>(std::clamp(rows[r]->y * image.height - crop / 2.0, 0.0, double(image.height - crop)));
            for (std::size_t p = 0; p < shown.size(); ++p)
                for (std::uint32_t y = 0; y < side; ++y)
                    for (std::uint32_t x = 0; x < side; ++x) {
                        const std::uint8_t* in = &shown[p][(std::size_t{top + y / zoom} * image.width + left + x / zoom) * 4];
                        // Row r starts r * 196 lines down and panel p starts p * 196 pixels in;
                        // the size_t operand makes the product with the width 64 bits wide on
                        // 64-bit targets.
                        std::uint8_t* out = &strip[((r * (side + gap) + y) * std::size_t{width} + p * (side + gap) + x) * 4];
                        for (int k = 0; k < 3; ++k) out[k] = static_cast<std::uint8_t>((in[k] * in[3] + 128 * (255 - in[3])) / 255);
                    }
        }
        bench::savePng(dir / (set == bench::ArtSet::Smooth ? "smooth.png" : "soft.png"), width, height, strip);
    }
    std::filesystem::remove_all(scratch);
}

}  // namespace

// The handler belongs to the whole function body, so an exception from any of the modes ends in
// one message and exit code 1.
int main(int argc, char** argv) try {
    if (argc == 3 && std::string(argv[1]) == "--crops") {
        writeCrops(argv[2]);
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--art-crops") {
        writeArtCrops(argv[2]);
        return 0;
    }
    // Other arguments are not rejected: they lead to the full report without the figures for each
    // image.
    const bool eachImage = argc == 2 && std::string(argv[1]) == "--each-image";
    // getenv gives null when the variable is unset, which selects all sets. The variable affects
    // this table only; the two that follow are printed in full.
    targetsTable(eachImage, std::getenv("VANTREL_QUALITY_SET"));
    portraitTable();
    teamColourTable();
} catch (const std::exception& e) {
    std::fprintf(stderr, "vantrel_quality: %s\n", e.what());
    // Signals that the run itself failed. A missed target shows only in the table and still exits
    // with 0.
    return 1;
}
