#pragma once

#include <string>

#include "Png.h"

namespace cli {

// An output file that shows up under its final name only once it is
// complete. The content is written to a temporary file in the target's own
// folder (so the rename stays on one file system) and renamed into place by
// commit(); an existing target is replaced only with force. A SafeOutput
// destroyed before commit() removes its temporary file, so a failed or
// interrupted conversion leaves nothing under the final name.
//
// The target "-" stands for standard output: the temporary file lives in the
// system's temporary folder and commit() copies it to standard output.
class SafeOutput {
public:
    // Creates the target's folder when missing and reserves the temporary
    // file. Throws std::runtime_error when the target exists and force is off.
    SafeOutput(std::string target, bool force);
    ~SafeOutput();
    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;

    const std::string& target() const { return target_; }
    const std::string& tempPath() const { return temp_; }

    // Writes bytes as the whole content of the temporary file.
    void write(const Bytes& bytes) const;
    void commit();

private:
    void refuseExisting() const;
    void copyToStdout() const;

    std::string target_;
    std::string temp_;
    bool force_;
    bool committed_ = false;
};

}  // namespace cli
