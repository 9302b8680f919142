#include "SafeOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "OutputRules.h"

namespace fs = std::filesystem;

namespace cli {

namespace {

using output::failure;

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "a device";
}

// What is at the target now (nullopt when nothing is), after checking that
// it may be replaced: only a file or a link, never the device, FIFO, socket
// or folder that a mistyped -o might name, and only with force. The kind
// is told first, so that the hint to use --force is never one it refuses.
std::optional<struct stat> replaceable(int folder, const std::string& leaf, const std::string& target,
                                       bool force) {
    struct stat st {};
    if (::fstatat(folder, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        throw output::notReplaced(target, kindOf(st.st_mode));
    if (!force) throw output::alreadyExists(target);
    return st;
}

// The folder as named, made when missing (with its parents), and opened.
int openFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    const int fd = error ? -1 : ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw output::cannotCreateFolder(folder.string(),
                                         error ? error.message() : std::strerror(errno));
    return fd;
}

// The folder below `within` (which is followed as the user named it), made
// and entered one name at a time, refusing any that is a link. Anything else
// in the way fails as the folder named as a whole does.
int openFolderWithin(const fs::path& folder, const fs::path& within, const std::string& target) {
    int fd = openFolder(within);
    fs::path reached = within;
    for (const fs::path& part : folder.lexically_relative(within)) {
        reached /= part;
        if (::mkdirat(fd, part.c_str(), 0777) != 0 && errno != EEXIST) break;
        const int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        const bool link = next < 0 && ::fstatat(fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                          S_ISLNK(st.st_mode);
        ::close(fd);
        fd = next;
        if (link) throw output::linkRefused(target, reached.string(), within.string());
        if (fd < 0) break;
    }
    if (fd >= 0) return fd;
    return openFolder(folder);  // fails and says why, as without a folder to stay in
}

}  // namespace

SafeOutput::SafeOutput(std::string target, bool force, TemporaryFiles& temporaries,
                       const std::string& within, bool dryRun)
    : target_(std::move(target)), force_(force), dryRun_(dryRun), temporaries_(temporaries) {
    if (output::toStdout(target_)) return;
    leaf_ = fs::path(target_).filename().string();
    fs::path folder = fs::path(target_).parent_path();
    if (folder.empty()) folder = ".";
    if (dryRun_) {
        // A folder still to be made holds nothing to refuse.
        folder_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder_ >= 0) replaceable(folder_, leaf_, target_, force_);
        return;
    }
    const fs::path stayIn = within.empty() ? fs::path() : output::normal(within);
    const fs::path named = output::normal(folder);
    folder_ = output::inside(named, stayIn) ? openFolderWithin(named, stayIn, target_)
                                            : openFolder(folder);
    replaceable(folder_, leaf_, target_, force_);
    fd_ = temporaries_.create(folder_, folder, leaf_, target_, temp_);
}

void SafeOutput::commit() {
    if (dryRun_ || output::toStdout(target_)) return;
    const auto existing = replaceable(folder_, leaf_, target_, force_);
    const mode_t mode = existing && S_ISREG(existing->st_mode) ? existing->st_mode & 0777
                                                               : temporaries_.newFileMode();
    if (::fchmod(fd_, mode) != 0) throw failure(target_, "cannot write", errno);
    moveIntoPlace();
}

}  // namespace cli
