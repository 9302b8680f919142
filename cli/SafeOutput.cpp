#include "SafeOutput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "StandardOutput.h"

namespace fs = std::filesystem;

namespace cli {

namespace {

bool toStdout(const std::string& target) { return target == "-"; }

std::runtime_error failure(const std::string& target, const std::string& what, int error) {
    return std::runtime_error(target + ": " + what + " (" + std::strerror(error) + ")");
}

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "a device";
}

// What is at the target now (nullopt when nothing is), after checking that
// it may be replaced: only with force, and only a file or a link, never the
// device, FIFO, socket or folder that a mistyped -o might name.
std::optional<struct stat> replaceable(const std::string& target, bool force) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) return std::nullopt;
    if (!force) throw std::runtime_error(target + ": already exists (use --force to overwrite)");
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        throw std::runtime_error(target + ": is " + kindOf(st.st_mode) +
                                 ", not replaced (--force replaces files and links only)");
    return st;
}

}  // namespace

SafeOutput::SafeOutput(std::string target, bool force, TemporaryFiles& temporaries)
    : target_(std::move(target)), force_(force), temporaries_(temporaries) {
    if (toStdout(target_)) return;
    replaceable(target_, force_);
    fs::path folder = fs::path(target_).parent_path();
    if (folder.empty()) folder = ".";
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw std::runtime_error(folder.string() + ": cannot create folder (" + error.message() +
                                 ")");
    fd_ = temporaries_.create(folder, fs::path(target_).filename().string(), target_, temp_);
}

SafeOutput::~SafeOutput() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty() && !committed_) temporaries_.remove(temp_);
}

void SafeOutput::write(std::span<const std::uint8_t> bytes) {
    if (toStdout(target_)) {
        writeStandardOutput(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return;
    }
    if (const int error = writeAll(fd_, bytes.data(), bytes.size()))
        throw failure(target_, "cannot write", error);
}

void SafeOutput::closeTemporary() {
    const int fd = fd_;
    fd_ = -1;
    // Some file systems report a full disk only when the file is closed.
    if (::close(fd) != 0) throw failure(target_, "cannot write", errno);
}

void SafeOutput::commit() {
    if (toStdout(target_)) return;
    const auto existing = replaceable(target_, force_);
    const mode_t mode = existing && S_ISREG(existing->st_mode) ? existing->st_mode & 0777
                                                               : temporaries_.newFileMode();
    if (::fchmod(fd_, mode) != 0) throw failure(target_, "cannot write", errno);
    closeTemporary();
    // Without force the rename itself refuses an existing target, so a file
    // that appeared while we converted is not lost either.
    if (const int error = temporaries_.rename(temp_, target_, force_)) {
        if (error == EEXIST)
            throw std::runtime_error(target_ + ": already exists (use --force to overwrite)");
        throw failure(target_, "cannot write", error);
    }
    committed_ = true;
}

}  // namespace cli
