/*
 * Turns the command line into a Settings value, or into an exit status when the run ends here: 2
 * after a mistake, the parser's own after help or version. parseCommandLine builds a CLI11 app
 * whose options are bound by reference to one Settings object, so parsing fills that object in
 * place. Before parsing, the arguments are rewritten (other spellings, the optional mode of
 * --quantize) and searched for an unknown command or long option, so that a near match can be
 * suggested. Names and numbers are checked by transforms that throw, and their errors end in the
 * same usage hint as the parser's. A few fields are derived after parsing, from which command and
 * options were given.
 */
#include "CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "StoreTypeHelp.h"
#include "policy/StoreTypes.h"

namespace cli {

namespace {

// The general line, which printUsageHint falls back to when the command has no entry in
// commandUsage.
constexpr char usageLine[] =
    "usage: vantrel {info|decode|encode|thumbnail} [OPTIONS] FILE...  (see vantrel --help)";

// Each command's own usage line, shown after a mistake in its arguments.
const std::map<std::string, std::string> commandUsage{
    {"info", "usage: vantrel info [OPTIONS] FILE...  (see vantrel info --help)"},
    {"decode", "usage: vantrel decode [OPTIONS] FILE...  (see vantrel decode --help)"},
    {"encode", "usage: vantrel encode [-t TYPE] [OPTIONS] FILE...  (see vantrel encode --help)"},
    {"thumbnail",
     "usage: vantrel thumbnail [-s SIZE] [--force] IN.rle OUT.png  (see vantrel thumbnail --help)"},
};

// The help writes "colour" and "quantise"; the options keep the spelling
// they have always had, and take these as the same names.
const std::map<std::string, std::string> otherSpellings{
    {"--quantise", "--quantize"}, {"--quantiser", "--quantizer"}, {"--team-colour", "--team-color"}};

constexpr char ditherHelp[] = "Error-diffusion dithering (what it changes: see below)";

// What dithering changes, by store type and by how the palette is found.
constexpr char ditherTable[] =
    "What --dither changes:\n"
    "  opacity      types 1 and 3 keep none: without --dither partly transparent pixels\n"
    "               become opaque, with it a pattern of opaque and transparent pixels\n"
    "               (except against the quality quantizer's palette, which makes them\n"
    "               opaque); either way the tool warns. 6 and 7 spread around the shadow\n"
    "               opacity 132, 8 and 9 spread the 5-bit rounding (not the quality\n"
    "               quantizer's palette); pixels at soft edges can appear or vanish\n"
    "  colour       types 3 and 8: the RGB565 rounding is spread\n"
    "  types 1, 9   exact palette (--quantize never; auto where the colours fit):\n"
    "               colours and team colour stay exact, only opacity is spread\n"
    "               quality quantizer's palette: colour is spread, capped, between visible\n"
    "               pixels of the same team-colour value; team colour stays as it is and\n"
    "               opacity is not spread\n"
    "               octree (--quantizer octree): colour and team-colour values are\n"
    "               dithered against the palette as well, and opacity is spread\n";

// The bare form is not known to the parser: withQuantizeValues rewrites it to --quantize=always
// before parsing.
constexpr char quantizeHelp[] =
    "Palette of types 1 and 9: auto (the default): exact where the colours fit, else by the "
    "quantizer (--quantizer); always (or a bare --quantize): by the quantizer also when they "
    "fit; never: exact, and more than 256 colours fail";

constexpr char quantizerHelp[] =
    "quality (default): exact when at most 256 colours, else a variance split refined by "
    "k-means, team-colour values kept; octree: the classic octree";

constexpr char sharedPaletteHelp[] =
    "One palette for every image of the run (types 1 and 9; frames shown together share "
    "colours); implies --quantize with the quality quantizer";

std::string lowerCase(std::string word) {
    // The parameter is unsigned char because std::tolower is undefined for negative values other
    // than EOF, which bytes outside ASCII would be where char is signed.
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return word;
}

// The modes --quantize takes; also how a mode after it is told from a file.
const std::map<std::string, Quantize> quantizeChoices{
    {"always", Quantize::Always}, {"auto", Quantize::Auto}, {"never", Quantize::Never}};

// A transform that takes one of the names of `choices` (any case) and
// refuses anything else by listing them; the parser then reads the enum
// from its number.
template <class Choice>
std::function<std::string(std::string)> oneOf(const std::map<std::string, Choice>& choices) {
    // The map is sorted, so the error lists the names alphabetically, as in "always, auto, never".
    std::string names;
    for (const auto& [name, choice] : choices) names += (names.empty() ? "" : ", ") + name;
    // Both are captured by copy: the transform runs during parsing, when the local maps some
    // callers pass in are already gone.
    return [choices, names](const std::string& given) {
        // Case is dropped before the lookup, so the keys of the map must be lower case; the error
        // shows the lower-cased word too.
        const std::string value = lowerCase(given);
        const auto it = choices.find(value);
        if (it == choices.end()) throw CLI::ValidationError(value + " is not one of " + names);
        return std::to_string(static_cast<int>(it->second));
    };
}

// Refuses what is not a number of 64 bits written in decimal digits alone:
// the option parser would take "-1" as the largest number, and numbers
// beyond 64 bits as that, for a limit that then limits nothing.
std::string wholeNumber(const std::string& given) {
    std::uint64_t n = 0;
    const char* end = given.data() + given.size();
    // from_chars takes no sign and no leading space for an unsigned number, so "-1" is an error.
    // "12k" parses as 12 but stops at the k, short of the end, and 18446744073709551616 is
    // reported as out of range.
    const auto [stop, error] = std::from_chars(given.data(), end, n);
    if (given.empty() || error != std::errc{} || stop != end)
        throw CLI::ValidationError(given + " is not a whole number from 0 to " +
                                   std::to_string(std::numeric_limits<std::uint64_t>::max()));
    // The text goes back unchanged; the parser does the conversion into the bound field.
    return given;
}

// Options every sub-command shares.
void addCommonOptions(CLI::App& command, Settings& s, bool writesFiles, const std::string& files) {
    // The same Settings fields are bound once for each command that calls this. That is no
    // conflict, as exactly one sub-command runs.
    command
        .add_option("FILE", s.inputs, files + " files, folders of them, or - for standard input")
        ->required();
    command.add_flag("-r,--recursive", s.recursive, "Descend into the folders given");
    command.add_flag("-q,--quiet", s.quiet, "No progress bar (on a terminal: files done, rate, time left), notes, warnings or summary");
    command.add_flag("-v,--verbose", s.verbose, "Notes too (which mask was used, ...)");
    // The range applies to a value the user gives; the default is set in parseCommandLine before
    // the options are added.
    command
        .add_option("-j,--jobs", s.jobs,
                    "Files converted in parallel (default: the number of cores)")
        ->check(CLI::Range(1u, 4096u));
    // capture_default_str reads the field as it is now, so the help shows the default only if
    // nothing has changed the field before. The transform sees the raw text, before the parser's
    // own conversion could accept a negative number.
    command
        .add_option("--max-pixels", s.maxPixels,
                    "Refuse input images of more pixels than this, before reading them "
                    "(0: no limit)")
        ->capture_default_str()
        ->transform(wholeNumber);
    command.add_flag("--json", s.json,
                     "One JSON object per file on standard output, failures included");
    // A command that writes no files ends here, so -o, --force and --dry-run are unknown options
    // for it rather than ignored ones.
    if (!writesFiles) return;
    command.add_option("-o,--output", s.output,
                       "Output file for one input, else output folder; - for standard output");
    command.add_flag("--force", s.force, "Overwrite existing outputs");
    command.add_flag("--dry-run", s.dryRun,
                     "Read, convert and check every file as without it, but write nothing");
}

void addDecodeOptions(CLI::App& decode, Settings& s) {
    const std::map<std::string, MaskFile> maskChoices{
        {"auto", MaskFile::Auto}, {"always", MaskFile::Always}, {"never", MaskFile::Never}};
    // default_str sets only what the help shows. The value used without the option is the one
    // Settings starts with, so the two must be kept in step.
    auto* mask = decode.add_option("--mask", s.maskFile,
                                   "When to write NAME.mask.png: auto (when some pixel has a "
                                   "team-colour value), always, never")
                     ->transform(oneOf(maskChoices))
                     ->type_name("auto|always|never")
                     ->default_str("auto");
    // Giving both options is a parse error. "--mask never" reaches the same noMask field later, in
    // parseCommandLine.
    decode.add_flag("--no-mask", s.noMask, "Do not write the mask (--mask never)")->excludes(mask);
    decode.add_option("--mask-output", s.maskOutput,
                      "The mask's file name (one input; also with -o -)");
    decode.add_flag("--rgba", s.rgba,
                    "Always 8-bit RGBA; without it types 1 and 9 become palette PNGs where "
                    "that is lossless (type 1, and type 9 without partial opacity)");
    decode
        .add_option("--team-color", s.teamColor,
                    "RRGGBB: tint the image by its mask with this team colour (a preview; no "
                    "mask file, RGBA); also --team-colour")
        ->type_name("RRGGBB")
        ->transform([](const std::string& value) {
            // Checked before std::stoul, which would also take a prefix, a sign or leading spaces:
            // "0x12ab" has six characters, but its x is refused here.
            const bool hex = value.size() == 6 &&
                             value.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
            if (!hex) throw CLI::ValidationError("six hex digits RRGGBB");
            // The bound field is read from decimal text, so the colour is written out again in
            // base 10: "FF8000" becomes "16744448".
            return std::to_string(std::stoul(value, nullptr, 16));
        });
}

// The numbers of the library's store types.
std::vector<int> storeTypeIds() {
    // Taken from the library's table, so --type accepts exactly the types listed there and a new
    // one needs no change here.
    std::vector<int> ids;
    for (const Policy::StoreTypeFacts& type : Policy::storeTypes()) ids.push_back(static_cast<int>(type.id));
    return ids;
}

// "RRGGBB" or "RRGGBB:TOLERANCE" as a key colour.
KeyColour keyColour(const std::string& value) {
    // "00FF00:12" splits into "00FF00" and "12". Without a colon find returns npos and substr
    // takes the whole text.
    const std::string hex = value.substr(0, value.find(':'));
    // A missing tolerance means 0, but a colon with nothing after it gives an empty string, which
    // is refused below.
    const std::string tolerance = hex.size() < value.size() ? value.substr(hex.size() + 1) : "0";
    const bool hexOk = hex.size() == 6 && hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    // The order matters: std::stoul runs only on one to three digits, so it can neither throw nor
    // overflow. "255" passes, "256" and "1:2" do not.
    const bool toleranceOk = !tolerance.empty() && tolerance.size() <= 3 &&
                             tolerance.find_first_not_of("0123456789") == std::string::npos &&
                             std::stoul(tolerance) <= 255;
    // Both parts must be valid before the conversions below, since std::stoul would throw an
    // exception that the handlers in parseCommandLine do not catch.
    if (!hexOk || !toleranceOk) throw CLI::ValidationError("RRGGBB or RRGGBB:TOLERANCE (0-255)");
    return {static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16)),
            static_cast<unsigned>(std::stoul(tolerance))};
}

void addEncodeOptions(CLI::App& encode, Settings& s) {
    encode.add_option("-t,--type", s.type,
                      "Store type (see the table below). Without it, each PNG's own: what its "
                      "Description from vantrel decode says (\"type 9 (paletted 32 bit, ...)\", "
                      "palette depth too), else type 9 with a 32-bit palette, which keeps "
                      "opacity and team colour (-v tells which)")
        ->check(CLI::IsMember(storeTypeIds()));
    // The option pointers are kept because --mask, --no-mask and --team-from exclude one another,
    // so at most one of them decides where the mask comes from. With none of them, planBatch looks
    // for a NAME.mask.png beside the image.
    auto* mask = encode.add_option("--mask", s.mask,
                                   "PNG to use as the mask: greyscale (its values), 8-bit palette "
                                   "(its indices), or RGB/RGBA without colours (its grey levels)");
    auto* noMask = encode.add_flag("--no-mask", s.noMask, "Ignore NAME.mask.png siblings")->excludes(mask);
    // The callback runs during parsing and writes through the captured reference, so the Settings
    // object must still be alive then. What keyColour throws is a parse error like any other.
    encode
        .add_option_function<std::string>(
            "--team-from", [&s](const std::string& value) { s.teamFrom = keyColour(value); },
                    "RRGGBB[:TOLERANCE]: the mask from the picture itself: pixels within TOLERANCE "
                    "(0-255 per channel, default 0) of the key colour get team colour 255, the "
                    "others 0 (instead of NAME.mask.png)")
        ->type_name("RRGGBB[:TOL]")
        ->excludes(mask)
        ->excludes(noMask);
    // The default is shown in the help and stays in the field when the option is absent;
    // paletteDepthGiven tells that case from the same depth asked for explicitly.
    encode.add_option("--palette-depth", s.paletteDepth, "Bits per palette entry (types 1 and 9)")
        ->check(CLI::IsMember({16, 32}))
        ->capture_default_str();
    encode.add_flag("--dither", s.dither, ditherHelp);
    // The brackets tell the user that the mode may be left out. The parser itself always gets one,
    // joined on by withQuantizeValues.
    encode.add_option("--quantize", s.quantize, std::string(quantizeHelp) + "; also --quantise")
        ->transform(oneOf(quantizeChoices))
        ->type_name("[auto|always|never]");
    const std::map<std::string, Quantizer> quantizerChoices{{"quality", Quantizer::Quality},
                                                            {"octree", Quantizer::Octree}};
    encode.add_option("--quantizer", s.quantizer, quantizerHelp)
        ->transform(oneOf(quantizerChoices))
        ->type_name("quality|octree");
    encode.add_flag("--shared-palette", s.sharedPalette, sharedPaletteHelp);
    // The help of --type and --dither refers to text "below": it is this footer.
    encode.footer(storeTypeTable() + "\n\n" + ditherTable);
}

void addThumbnailCommand(CLI::App& app, Settings& s) {
    // Does not use addCommonOptions: it takes exactly one input and one output, so folders,
    // parallel jobs and JSON have no place here.
    auto* thumbnail = app.add_subcommand(
        "thumbnail", "IN.rle OUT.png: a PNG preview no larger than SIZE (for file managers)");
    thumbnail->add_option("IN.rle", s.thumbnailInput, "The RLE file to show")->required();
    thumbnail->add_option("OUT.png", s.thumbnailOutput, "The PNG to write")->required();
    thumbnail->add_option("-s,--size", s.thumbnailSize, "Longest side at most")
        ->check(CLI::Range(1u, 4096u))
        ->capture_default_str();
    thumbnail->add_flag("--force", s.force, "Overwrite OUT.png when it exists");
}

// Levenshtein distance, for suggesting the option a mistyped one meant.
std::size_t editDistance(const std::string& a, const std::string& b) {
    // A single row of the table is enough: after round i, row[j] is the distance between the first
    // i characters of a and the first j of b.
    std::vector<std::size_t> row(b.size() + 1);
    // Round 0: turning an empty string into the first j characters of b takes j insertions.
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Keeps the previous round's value at j - 1, which the loop has overwritten in row by the
        // time it is needed.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // The cheapest of dropping a character of a, inserting one of b, or going on from the
            // diagonal, which costs 1 only when the characters differ. row[j] is still the
            // previous round's value here, row[j - 1] already this round's.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// "--dithr": the command's long option it is closest to, when that is
// close enough to be what was meant; else empty.
std::string closestOption(const CLI::App& command, const std::string& given) {
    std::string best;
    // One more than the largest distance accepted, because the comparison is strict: two edits
    // still count as a typing mistake, three do not. On a tie the option found first stays.
    // "--dithr" is one insertion away from "--dither".
    std::size_t bestDistance = 3;
    for (const CLI::Option* option : command.get_options())
        for (const std::string& name : option->get_lnames())
            if (const std::size_t d = editDistance(given, "--" + name); d < bestDistance) {
                best = "--" + name;
                bestDistance = d;
            }
    return best;
}

// The first argument of the command that is no option of it, with the
// option it most likely meant; empty when every one is known.
std::string unknownOptionHint(const CLI::App& command, const std::vector<std::string>& args) {
    // Starts at 1 because args[0] is the command's name, and stops at "--", after which everything
    // is a file name. So it needs the arguments in their given order, before they are reversed for
    // the parser.
    for (std::size_t i = 1; i < args.size() && args[i] != "--"; ++i) {
        // "--jobs=4" is looked up as "--jobs"; this also drops a mode that withQuantizeValues has
        // joined on.
        const std::string name = args[i].substr(0, args[i].find('='));
        // File names and short options are left to the parser, as is a name that is nothing but
        // the two dashes.
        if (name.rfind("--", 0) != 0 || name.size() == 2) continue;
        bool known = false;
        // CLI11 stores long names without their dashes, hence the substr.
        for (const CLI::Option* option : command.get_options())
            known = known || option->check_lname(name.substr(2));
        if (known) continue;
        const std::string meant = closestOption(command, name);
        // Gives, for instance, "--dithr: unknown option; did you mean --dither?", or only the
        // first half when nothing is close enough.
        return name + ": unknown option" + (meant.empty() ? "" : "; did you mean " + meant + "?");
    }
    return {};
}

// The other spelling of an option ("--team-colour=..." too) as the parser's.
std::string usualSpelling(const std::string& arg) {
    // Without "=" this is npos, so the whole argument is looked up. "--team-colour=FF0000" becomes
    // "--team-color=FF0000", and whatever is not in the table, file names included, comes back as
    // it was.
    const std::size_t end = arg.find('=');
    const auto it = otherSpellings.find(arg.substr(0, end));
    return it == otherSpellings.end() ? arg : it->second + (end == std::string::npos ? "" : arg.substr(end));
}

// "--quantize" takes an optional mode, in any case as every choice. The
// parser wants a value, so a mode right after it is joined to it and a bare
// one becomes "--quantize=always"; a file name after a bare --quantize stays
// a file name.
std::vector<std::string> withQuantizeValues(int argc, const char* const* argv) {
    std::vector<std::string> args;
    // Starts after the program's name, so the command's name ends up first in the result.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = usualSpelling(argv[i]);
        if (arg == "--") {
            // Copied straight from argv, the "--" included: a file named "--quantise" after it
            // must not be respelled.
            args.insert(args.end(), argv + i, argv + argc);
            break;
        }
        // A mode already joined with "=" makes the argument differ from the bare name, so it
        // passes through here untouched.
        if (arg != "--quantize") {
            args.push_back(arg);
        } else if (i + 1 < argc && quantizeChoices.count(lowerCase(argv[i + 1]))) {
            // The increment consumes the mode, so it is not also read as a file. "--quantize Never
            // a.png" becomes "--quantize=Never" and "a.png"; the case is left for the option's
            // transform to drop.
            args.push_back(arg + "=" + argv[++i]);
        } else {
            // Reached at the end of the arguments or before anything that is no mode: "--quantize
            // a.png" becomes "--quantize=always" and "a.png".
            args.push_back(arg + "=always");
        }
    }
    return args;
}

}  // namespace

ParseOutcome parseCommandLine(int argc, const char* const* argv) {
    Settings s;
    // hardware_concurrency may return 0 when the number is not known; at least one job must
    // remain. Set before parsing, so that -j overrides it.
    s.jobs = std::max(1u, std::thread::hardware_concurrency());

    CLI::App app("Inspects RLE sprite files and converts them to and from PNG.", "vantrel");
    app.set_version_flag("--version", "vantrel " VANTREL_VERSION);
    // Exactly one: none or two are parse errors. The choice of s.command below relies on this.
    app.require_subcommand(1);
    // Options start with "-" on every system: on Windows "/" starts a path.
    app.allow_windows_style_options(false);

    auto* info = app.add_subcommand(
        "info", "One line per RLE file: size, store type, team colour (some pixel has a team-colour value) or no team colour");
    addCommonOptions(*info, s, false, "RLE");

    auto* decode = app.add_subcommand(
        "decode", "RLE to NAME.png (palette or RGBA) and NAME.mask.png (grey, when not empty)");
    addCommonOptions(*decode, s, true, "RLE");
    addDecodeOptions(*decode, s);

    auto* encode = app.add_subcommand("encode", "PNG (with NAME.mask.png when present) to RLE");
    addCommonOptions(*encode, s, true, "PNG");
    addEncodeOptions(*encode, s);

    addThumbnailCommand(app, s);

    // Set last: sub-commands take over the footer when they are added.
    app.footer("Run vantrel COMMAND --help for the options of one command.");

    std::vector<std::string> args = withQuantizeValues(argc, argv);
    // Empty without arguments, and an option when one comes first, as in "vantrel --help"; both
    // cases skip the checks below and go to the parser. The name hides the function commandName
    // within this function.
    const std::string commandName = args.empty() ? std::string() : args.front();
    // The parser would call a mistyped command a missing one.
    if (!commandName.empty() && commandName[0] != '-' &&
        app.get_subcommands([&](const CLI::App* c) { return c->get_name() == commandName; }).empty()) {
        printUsageHint(commandName + ": unknown command");
        return 2;
    }
    // Guards get_subcommand, which throws for a name it does not know. The keys of commandUsage
    // must therefore match the sub-commands added above.
    if (commandUsage.count(commandName)) {
        if (const std::string hint = unknownOptionHint(*app.get_subcommand(commandName), args); !hint.empty()) {
            printUsageHint(hint, commandName);
            return 2;
        }
    }
    std::reverse(args.begin(), args.end());  // the parser takes them from the back
    // The calls for help and version are themselves kinds of ParseError, so their handlers have to
    // come before the general one; otherwise --help would be reported as a mistake with status 2.
    try {
        app.parse(args);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Values refused by the transforms and checks arrive here as well, and are shown with the
        // usage line of the command they were given to.
        printUsageHint(e.what(), commandName);
        return 2;
    }
    // Thumbnail needs no test of its own: a successful parse has seen one of the four commands, so
    // it is the one left.
    s.command = info->parsed()     ? Command::Info
                : decode->parsed() ? Command::Decode
                : encode->parsed() ? Command::Encode
                                   : Command::Thumbnail;
    // Makes "--mask never" the same as --no-mask, so that planBatch has to look at noMask alone
    // when it names the mask files.
    if (s.maskFile == MaskFile::Never) s.noMask = true;
    // The other commands fill inputs through FILE; this one has a positional of its own, copied so
    // that its input is found in the same place.
    if (s.command == Command::Thumbnail) s.inputs = {s.thumbnailInput};
    // The fields alone cannot tell a default from the same value typed by the user, but the
    // parser's counts can. For the other commands both counts are 0, as the options of encode were
    // not parsed.
    s.paletteDepthGiven = encode->get_option("--palette-depth")->count() > 0;
    s.quantizeGiven = encode->get_option("--quantize")->count() > 0;
    return s;
}

void printUsageHint(const std::string& message, const std::string& command) {
    // An empty name, a mistyped command or a leading option is not in the map and gets the general
    // line.
    const auto it = commandUsage.find(command);
    // Goes to standard error, since standard output may carry JSON or a converted file.
    std::cerr << "vantrel: " << message << '\n'
              << (it == commandUsage.end() ? std::string(usageLine) : it->second) << '\n';
}

std::string commandName(Command command) {
    // There is no default case, so a compiler that checks enum switches can point out a missing
    // command. The words must stay those of the sub-commands in parseCommandLine.
    switch (command) {
    case Command::Info: return "info";
    case Command::Decode: return "decode";
    case Command::Encode: return "encode";
    case Command::Thumbnail: return "thumbnail";
    }
    // Reached only for a value that is none of the enumerators above.
    return {};
}

}  // namespace cli
