#include "SafeOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace cli {

namespace {

bool toStdout(const std::string& target) { return target == "-"; }

std::string randomTag() {
    std::random_device device;
    const auto value = std::uint64_t{device()} << 32 | device();
    char tag[17];
    std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(value));
    return tag;
}

// Creates a fresh, empty temporary file beside the target and returns its
// name. O_EXCL makes the name ours alone; mode 0666 lets the umask decide the
// final file's permissions as for any new file.
std::string reserveTemporary(const fs::path& folder, const std::string& name) {
    for (;;) {
        const fs::path temp = folder / ("." + name + "." + randomTag() + ".tmp");
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return temp.string();
        }
        if (errno != EEXIST)
            throw std::runtime_error(temp.string() + ": cannot create (" + std::strerror(errno) +
                                     ")");
    }
}

std::string existsMessage(const std::string& target) {
    return target + ": already exists (use --force to overwrite)";
}

}  // namespace

SafeOutput::SafeOutput(std::string target, bool force) : target_(std::move(target)), force_(force) {
    if (toStdout(target_)) {
        temp_ = reserveTemporary(fs::temp_directory_path(), "vantrel-stdout");
        return;
    }
    refuseExisting();
    fs::path folder = fs::path(target_).parent_path();
    if (folder.empty()) folder = ".";
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw std::runtime_error(folder.string() + ": cannot create folder (" + error.message() +
                                 ")");
    temp_ = reserveTemporary(folder, fs::path(target_).filename().string());
}

SafeOutput::~SafeOutput() {
    if (!committed_) std::remove(temp_.c_str());
}

void SafeOutput::refuseExisting() const {
    std::error_code ignored;
    if (!force_ && fs::exists(fs::symlink_status(target_, ignored)))
        throw std::runtime_error(existsMessage(target_));
}

void SafeOutput::write(const Bytes& bytes) const {
    std::ofstream out(temp_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error(target_ + ": cannot write");
}

void SafeOutput::commit() {
    if (toStdout(target_)) {
        copyToStdout();
        return;  // the destructor removes the temporary file
    }
    // Without force the rename itself refuses an existing target, so a file
    // that appeared while we converted is not lost either.
    const unsigned flags = force_ ? 0 : RENAME_NOREPLACE;
    if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), flags) != 0) {
        if (errno == EEXIST) throw std::runtime_error(existsMessage(target_));
        throw std::runtime_error(target_ + ": cannot write (" + std::strerror(errno) + ")");
    }
    committed_ = true;
}

void SafeOutput::copyToStdout() const {
    std::ifstream in(temp_, std::ios::binary);
    if (!(std::cout << in.rdbuf()) || !std::cout.flush())
        throw std::runtime_error("-: cannot write to standard output");
}

}  // namespace cli
