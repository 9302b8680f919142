#pragma once

#include <span>
#include <string>

#include "Png.h"
#include "TemporaryFiles.h"

namespace cli {

// An output file that shows up under its final name only once it is
// complete. The content goes into a temporary file of mode 0600 in the
// target's own folder (so the rename stays on one file system), written only
// through the descriptor it was created with; commit() gives it the mode of
// the file it replaces (or 0666 less the umask) and renames it into place.
// An existing target is replaced only with force, and only when it is a
// regular file or a symbolic link (the link itself is replaced). A SafeOutput
// destroyed before commit() removes its temporary file, and so does an
// interrupted run (see TemporaryFiles), so neither leaves anything behind.
//
// Given the folder a batch writes within (-o FOLDER), the folders from it
// down to the target are made where missing and never followed where they
// are links: whatever a link inside the output folder points to, no output
// lands there. Every step below works on the folder opened that way.
//
// The target "-" stands for standard output: write() sends the bytes there
// directly, nothing is staged in a file.
//
// A dry run refuses an existing target as a real one would, but creates no
// folder or file, and write() and commit() do nothing.
class SafeOutput {
public:
    // Creates the target's folder when missing and the temporary file.
    // Throws std::runtime_error when the target exists and cannot or may not
    // be replaced, or a folder within `within` (empty: none) is a link.
    SafeOutput(std::string target, bool force, TemporaryFiles& temporaries,
               const std::string& within = {}, bool dryRun = false);
    ~SafeOutput();
    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;

    const std::string& target() const { return target_; }

    // Writes bytes as the whole content. Failures name the target and carry
    // the system's reason.
    void write(std::span<const std::uint8_t> bytes);
    void commit();

private:
    // Closes the temporary file and renames it to the target, which only
    // force lets it replace.
    void moveIntoPlace();

    std::string target_;
    std::string leaf_;  // the target's name in its folder
    bool force_;
    bool dryRun_;
    TemporaryFiles& temporaries_;
    int folder_ = -1;  // the target's folder, open
    TemporaryFiles::File temp_;
    int fd_ = -1;
    bool committed_ = false;
};

}  // namespace cli
