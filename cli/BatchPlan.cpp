#include "BatchPlan.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "CommandLine.h"
#include "System.h"

namespace fs = std::filesystem;
using cli::system::nameOf;
using cli::system::pathOf;

namespace cli {

namespace {

constexpr char maskSuffix[] = ".mask.png";

bool endsWithNoCase(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() &&
           std::equal(tail.rbegin(), tail.rend(), s.rbegin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// The file system is asked without exceptions: a path that cannot be
// examined is taken as a plain file, whose reading then reports why.
bool isFolder(const fs::path& p) {
    std::error_code ignored;
    return fs::is_directory(p, ignored);
}

bool isFile(const fs::path& p) {
    std::error_code ignored;
    return fs::is_regular_file(p, ignored);
}

bool isMaskName(const fs::path& p) { return endsWithNoCase(nameOf(p.filename()), maskSuffix); }

// NAME.png (any case) becomes NAME.mask.png.
std::string maskNameFor(const fs::path& image) {
    fs::path stem = image;
    if (endsWithNoCase(nameOf(image.filename()), ".png")) stem.replace_extension();
    return nameOf(stem) + maskSuffix;
}

// A path relative to a folder that names something inside it.
bool staysInside(const fs::path& relative) {
    return !relative.empty() && relative.is_relative() && *relative.begin() != "..";
}

// One file to convert: where it is, and where its output goes relative to
// the output folder.
struct Found {
    fs::path input;
    fs::path relative;
    bool scanned = false;  // found in a folder's listing, not named by the user
};

// The order of paths, component by component, on the names as strings: a
// separator sorts before every other character, as the end of a component
// does. The same order as comparing the paths, without splitting them.
bool pathBefore(const Found& a, const Found& b) {
    using Char = fs::path::value_type;
    const fs::path::string_type &x = a.input.native(), &y = b.input.native();
    const auto [i, j] = std::mismatch(x.begin(), x.end(), y.begin(), y.end());
    if (j == y.end()) return false;
    if (i == x.end()) return true;
    const auto rank = [](Char c) {
        return c == Char('/') || c == fs::path::preferred_separator
                   ? 0u
                   : static_cast<unsigned>(static_cast<std::make_unsigned_t<Char>>(c)) + 1u;
    };
    return rank(*i) < rank(*j);
}

class Planner {
public:
    explicit Planner(const Settings& s) : s_(s) {}

    BatchPlan plan() {
        checkCombinations();
        for (const auto& input : s_.inputs) add(input);
        if (jobs_.empty()) throw UsageError("nothing to encode: files named *.mask.png are masks");
        return {std::move(jobs_), std::move(notes_)};
    }

private:
    bool encoding() const { return s_.command == Command::Encode; }
    std::string inputExtension() const { return encoding() ? ".png" : ".rle"; }
    std::string outputExtension() const { return encoding() ? ".rle" : ".png"; }

    bool anyFolder() const {
        return std::any_of(s_.inputs.begin(), s_.inputs.end(),
                           [](const std::string& p) { return p != "-" && isFolder(pathOf(p)); });
    }

    // Decides once whether -o names a file or a folder.
    void checkCombinations() {
        const bool several = s_.inputs.size() > 1 || anyFolder();
        const bool readsStdin =
            std::find(s_.inputs.begin(), s_.inputs.end(), "-") != s_.inputs.end();
        if (s_.output && s_.output->empty()) throw UsageError("-o needs a file or folder name");
        if (s_.maskOutput && s_.maskOutput->empty()) throw UsageError("--mask-output needs a file name");
        if (readsStdin && s_.inputs.size() > 1)
            throw UsageError("- (standard input) can only be the one input");
        if (readsStdin && s_.command != Command::Info && !s_.output)
            throw UsageError("reading standard input needs -o FILE or -o -");
        if (s_.output == "-" && several) throw UsageError("-o - takes exactly one input file");
        if (s_.mask && several) throw UsageError("--mask takes exactly one input image");
        outputIsFolder_ = s_.output && *s_.output != "-" &&
                          (several || isFolder(pathOf(*s_.output)) || s_.output->back() == '/');
    }

    void add(const std::string& input) {
        if (input != "-" && isFolder(pathOf(input))) {
            addFolder(pathOf(input));
            return;
        }
        if (encoding() && isMaskName(input)) return;  // a mask, used by its image
        addFile({pathOf(input), pathOf(input).filename()});
    }

    void addFolder(const fs::path& folder) {
        std::vector<Found> found;
        const std::size_t failuresBefore = jobs_.size();
        skippedFolders_ = 0;
        scan(folder, found);
        if (skippedFolders_ > 0)
            notes_.push_back(nameOf(folder) + ": " + std::to_string(skippedFolders_) +
                             (skippedFolders_ == 1 ? " sub-folder" : " sub-folders") +
                             " not entered (-r descends into sub-folders)");
        if (found.empty() && jobs_.size() == failuresBefore) {
            fail(nameOf(folder), "no " + inputExtension() + " files found" +
                                      (s_.recursive ? "" : " (-r descends into sub-folders)"));
            return;
        }
        std::sort(found.begin(), found.end(), pathBefore);
        for (const auto& f : found) addFile(f);
    }

    // Walks the tree one folder at a time, so a deep tree holds one open
    // folder, not one per level. A folder that cannot be read is reported as
    // a failure of its own and the rest of the tree is still converted.
    // Output names come from the paths as found, without resolving links: a
    // link in the tree gives an output under the link's own name.
    void scan(const fs::path& root, std::vector<Found>& found) {
        std::vector<Found> pending{{root, {}}};  // folders, and where they are below root
        while (!pending.empty()) {
            const Found folder = std::move(pending.back());
            pending.pop_back();
            std::error_code error;
            for (fs::directory_iterator it(folder.input, error), end; !error && it != end;
                 it.increment(error))
                take(*it, folder.relative, found, pending);
            if (error)
                fail(nameOf(folder.input), "cannot read folder (" + error.message() + ")");
        }
    }

    void take(const fs::directory_entry& e, const fs::path& below, std::vector<Found>& found,
              std::vector<Found>& pending) {
        std::error_code ignored;
        const auto& p = e.path();
        const fs::path relative = below / p.filename();
        // Linked folders are not entered: they may lead anywhere, even in circles.
        // The entry's type comes with the listing, so asking costs no call.
        if (!e.is_symlink(ignored) && e.is_directory(ignored)) {
            if (s_.recursive)
                pending.push_back({p, relative});
            else
                ++skippedFolders_;
            return;
        }
        if (!e.is_regular_file(ignored) ||
            !endsWithNoCase(nameOf(p.filename()), inputExtension()))
            return;
        if (encoding() && isMaskName(p)) {
            scannedMasks_.insert(nameOf(p));
            return;
        }
        found.push_back({p, relative, true});
    }

    void addFile(const Found& f) {
        Job job;
        job.input = nameOf(f.input);
        if (s_.command != Command::Info) nameOutputs(job, f);
        if (encoding()) findMask(job, f.scanned);
        if (!job.output.empty() && job.output != "-") {
            refuseOwnInput(job);
            claim(job, job.output);
        }
        if (!job.maskOutput.empty()) claim(job, job.maskOutput);
        jobs_.push_back(std::move(job));
    }

    void nameOutputs(Job& job, const Found& f) const {
        fs::path out;
        if (!s_.output) {
            out = fs::path(f.input).replace_extension(outputExtension());
        } else if (outputIsFolder_) {
            if (!staysInside(f.relative)) {
                job.error = job.input + ": its output would land outside " + *s_.output;
                return;
            }
            out = (pathOf(*s_.output) / f.relative).replace_extension(outputExtension());
            job.outputFolder = *s_.output;
        } else {
            out = pathOf(*s_.output);
        }
        job.output = nameOf(out);
        if (s_.command == Command::Decode && !s_.noMask && job.output != "-")
            job.maskOutput = maskNameFor(out);
    }

    // A scanned image's sibling is in the listing the scan has just read, so
    // the file system is asked only about images the user named.
    void findMask(Job& job, bool scanned) const {
        if (s_.mask) {
            job.maskInput = *s_.mask;
        } else if (!s_.noMask && !s_.teamFrom && job.input != "-") {
            const std::string sibling = maskNameFor(job.input);
            if (scanned ? scannedMasks_.count(sibling) != 0 : isFile(pathOf(sibling))) {
                job.maskInput = sibling;
                job.siblingMask = true;
            }
        }
    }

    // An input whose name already ends as its output's does (an RLE file
    // named x.png), or -o naming the input: --force would replace the
    // file being read, so it is refused whatever the options.
    void refuseOwnInput(Job& job) const {
        if (job.error.empty() && job.input != "-" && normalName(job.output) == normalName(job.input))
            job.error = job.input + ": the output would be the input itself; name another with -o";
    }

    std::string normalName(const std::string& path) const {
        return nameOf((workingFolder_ / pathOf(path)).lexically_normal());
    }

    // Two inputs that would write the same output (x.rle from two folders
    // into one -o folder) would overwrite each other; the later one fails.
    // Names are compared as written, made absolute and normal without asking
    // the file system: two names for one file through a link are caught by
    // the rename, which never replaces an output without --force.
    void claim(Job& job, const std::string& output) {
        const auto [it, fresh] = outputs_.emplace(normalName(output), job.input);
        if (!fresh && job.error.empty())
            job.error = job.input + ": " + output + " is also the output of " + it->second;
    }

    void fail(const std::string& input, const std::string& message) {
        Job job;
        job.input = input;
        job.error = input + ": " + message;
        jobs_.push_back(std::move(job));
    }

    const Settings& s_;
    const fs::path workingFolder_ = fs::current_path();
    bool outputIsFolder_ = false;
    std::vector<Job> jobs_;
    std::unordered_map<std::string, std::string> outputs_;  // normal absolute name -> input
    std::unordered_set<std::string> scannedMasks_;         // *.mask.png files the scan saw
    std::vector<std::string> notes_;
    std::size_t skippedFolders_ = 0;  // in the folder being scanned, without -r
};

}  // namespace

BatchPlan planBatch(const Settings& settings) { return Planner(settings).plan(); }

}  // namespace cli
