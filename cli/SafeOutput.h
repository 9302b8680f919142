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
// The target "-" stands for standard output: write() sends the bytes there
// directly, nothing is staged in a file.
class SafeOutput {
public:
    // Creates the target's folder when missing and the temporary file.
    // Throws std::runtime_error when the target exists and cannot or may not
    // be replaced.
    SafeOutput(std::string target, bool force, TemporaryFiles& temporaries);
    ~SafeOutput();
    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;

    const std::string& target() const { return target_; }

    // Writes bytes as the whole content. Failures name the target and carry
    // the system's reason.
    void write(std::span<const std::uint8_t> bytes);
    void commit();

private:
    void closeTemporary();

    std::string target_;
    bool force_;
    TemporaryFiles& temporaries_;
    std::string temp_;
    int fd_ = -1;
    bool committed_ = false;
};

}  // namespace cli
