/*
 * Words the errors for outputs, compares folder names, and holds the part of SafeOutput that works
 * on open descriptors. Bytes are written to fd_, moveIntoPlace closes it and renames the temporary
 * file to its final name, and the destructor removes a temporary file that never got there.
 * Writing must be finished before moveIntoPlace, which gives fd_ up.
 */
#include "OutputRules.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "SafeOutput.h"
#include "StandardOutput.h"

namespace fs = std::filesystem;

namespace cli {

namespace output {

bool toStdout(const std::string& target) { return target == "-"; }

std::runtime_error failure(const std::string& target, const std::string& what, int error) {
    return std::runtime_error(target + ": " + what + " (" + std::strerror(error) + ")");
}

std::runtime_error cannotCreateFolder(const std::string& folder, const std::string& reason) {
    return std::runtime_error(folder + ": cannot create folder (" + reason + ")");
}

std::runtime_error alreadyExists(const std::string& target) {
    return std::runtime_error(target + ": already exists (use --force to overwrite)");
}

std::runtime_error notReplaced(const std::string& target, const char* kind) {
    return std::runtime_error(target + ": is " + kind +
                              ", not replaced (--force replaces files and links only)");
}

std::runtime_error linkRefused(const std::string& target, const std::string& reached,
                               const std::string& within) {
    return std::runtime_error(target + ": " + reached +
                              " is a symbolic link, not followed (outputs stay inside " + within +
                              ")");
}

fs::path normal(const fs::path& folder) {
    fs::path n = folder.lexically_normal();
    // "out/" has an empty last part, so its parent "out" is taken; a bare "/" stays as it is.
    return n.has_filename() || !n.has_relative_path() ? n : n.parent_path();
}

bool inside(const fs::path& folder, const fs::path& within) {
    if (within.empty()) return false;
    const fs::path relative = folder.lexically_relative(within);
    // For within "out", "out/a" gives "a" and "out" itself gives ".", both inside; "other" gives
    // "../other", which is not. An absolute name against a relative one gives an empty path, so
    // false.
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace output

// Writing and closing are the same on every system: both work through
// descriptors.
SafeOutput::~SafeOutput() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.leaf.empty() && !committed_) temporaries_.remove(temp_);
    if (folder_ >= 0) ::close(folder_);
}

void SafeOutput::moveIntoPlace() {
    const int fd = fd_;
    // Cleared before closing, so that the destructor does not close the same number again when
    // this function throws.
    fd_ = -1;
    // Some file systems report a full disk only when the file is closed.
    if (::close(fd) != 0) throw output::failure(target_, "cannot write", errno);
    // Without force the rename itself refuses an existing target, so a file
    // that appeared while we converted is not lost either.
    if (const int error = temporaries_.rename(temp_, leaf_, force_)) {
        if (error == EEXIST) throw output::alreadyExists(target_);
        throw output::failure(target_, "cannot write", error);
    }
    // Set only after the rename worked; any earlier throw leaves the temporary file for the
    // destructor to remove.
    committed_ = true;
}

void SafeOutput::write(std::span<const std::uint8_t> bytes) {
    // Tested before standard output, so a dry run prints no image there either.
    if (dryRun_) return;
    if (output::toStdout(target_)) {
        writeStandardOutput(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return;
    }
    if (const int error = writeAll(fd_, bytes.data(), bytes.size()))
        throw output::failure(target_, "cannot write", error);
}

}  // namespace cli
