#include "CommandLine.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <thread>

namespace cli {

namespace {

constexpr char usageLine[] =
    "usage: vantrel {info|decode|encode} [OPTIONS] FILE...  (see vantrel --help)";

// Options every sub-command shares.
void addCommonOptions(CLI::App& command, Settings& s, bool writesFiles, const std::string& files) {
    command
        .add_option("FILE", s.inputs, files + " files, folders of them, or - for standard input")
        ->required();
    command.add_flag("-r,--recursive", s.recursive, "Descend into the folders given");
    command.add_flag("-q,--quiet", s.quiet, "No progress bar, notes or summary");
    command
        .add_option("-j,--jobs", s.jobs,
                    "Files converted in parallel (default: the number of cores)")
        ->check(CLI::Range(1u, 4096u));
    if (!writesFiles) return;
    command.add_option("-o,--output", s.output,
                       "Output file for one input, else output folder; - for standard output");
    command.add_flag("--force", s.force, "Overwrite existing outputs");
}

}  // namespace

ParseOutcome parseCommandLine(int argc, const char* const* argv) {
    Settings s;
    s.jobs = std::max(1u, std::thread::hardware_concurrency());

    CLI::App app("Inspects RLE sprite files and converts them to and from PNG.", "vantrel");
    app.set_version_flag("--version", "vantrel " VANTREL_VERSION);
    app.require_subcommand(1);

    auto* info = app.add_subcommand("info", "One line per RLE file: size, store type, mask");
    addCommonOptions(*info, s, false, "RLE");
    info->add_flag("--json", s.json, "One JSON object per file instead");

    auto* decode = app.add_subcommand("decode", "RLE to NAME.png (RGBA) and NAME.mask.png (grey)");
    addCommonOptions(*decode, s, true, "RLE");
    decode->add_flag("--no-mask", s.noMask, "Do not write the mask");

    auto* encode = app.add_subcommand("encode", "PNG (with NAME.mask.png when present) to RLE");
    addCommonOptions(*encode, s, true, "PNG");
    encode->add_option("--type", s.type, "Store type")
        ->required()
        ->check(CLI::IsMember({1, 3, 6, 7, 8, 9}));
    auto* mask =
        encode->add_option("--mask", s.mask, "Greyscale or palette PNG to use as the mask");
    encode->add_flag("--no-mask", s.noMask, "Ignore NAME.mask.png siblings")->excludes(mask);
    encode->add_option("--palette-depth", s.paletteDepth, "Bits per palette entry (types 1 and 9)")
        ->check(CLI::IsMember({16, 32}))
        ->capture_default_str();
    encode->add_flag("--dither", s.dither, "Error-diffusion dithering");
    encode->add_flag("--quantize", s.quantize,
                     "Octree palette (types 1 and 9); without it more than 256 colours fail");

    // Set last: sub-commands take over the footer when they are added.
    app.footer("Run vantrel COMMAND --help for the options of one command.");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        printUsageHint(e.what());
        return 2;
    }
    s.command = info->parsed()     ? Command::Info
                : decode->parsed() ? Command::Decode
                                   : Command::Encode;
    return s;
}

void printUsageHint(const std::string& message) {
    std::cerr << "vantrel: " << message << '\n' << usageLine << '\n';
}

}  // namespace cli
