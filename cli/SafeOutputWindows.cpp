#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "OutputRules.h"
#include "SafeOutput.h"
#include "System.h"
#include "platform/Win32.h"

// Windows works on names: the target's folder is checked and then held open
// (so it cannot be moved or replaced while the output is written), and the
// temporary file is made and renamed by its path within it. Links are
// reparse points there: symbolic links and junctions alike.
namespace fs = std::filesystem;

namespace cli {

namespace {

bool isLink(DWORD attributes) { return attributes & FILE_ATTRIBUTE_REPARSE_POINT; }

// Whether the existing path is a file on a disk, not a device or a pipe.
bool onDisk(const fs::path& path) {
    const HANDLE file = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return true;
    const bool disk = ::GetFileType(file) == FILE_TYPE_DISK;
    ::CloseHandle(file);
    return disk;
}

// What is at the target now, after checking that it may be replaced: only
// a file or a link, and only with force (see SafeOutput.cpp).
void replaceable(const fs::path& path, const std::string& target, bool force) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    const char* kind = nullptr;
    if (!isLink(attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY)) kind = "a folder";
    else if (!isLink(attributes) && !onDisk(path)) kind = "a device";
    if (kind) throw output::notReplaced(target, kind);
    if (!force) throw output::alreadyExists(target);
}

// The folder, opened so that it cannot be deleted or renamed meanwhile, as
// a descriptor.
int holdFolder(const fs::path& folder) {
    const HANDLE handle = ::CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), 0);
    if (fd < 0) ::CloseHandle(handle);
    return fd;
}

int openFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    const int fd = error ? -1 : holdFolder(folder);
    if (fd < 0)
        throw output::cannotCreateFolder(system::nameOf(folder),
                                         error ? error.message() : std::strerror(errno));
    return fd;
}

// The folder below `within`, made one name at a time, refusing any that is
// a link (a symbolic link or a junction).
int openFolderWithin(const fs::path& folder, const fs::path& within, const std::string& target) {
    fs::path reached = within;
    for (const fs::path& part : folder.lexically_relative(within)) {
        reached /= part;
        ::CreateDirectoryW(reached.c_str(), nullptr);
        const DWORD attributes = ::GetFileAttributesW(reached.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && isLink(attributes))
            throw output::linkRefused(target, system::nameOf(reached), system::nameOf(within));
    }
    return openFolder(folder);
}

}  // namespace

SafeOutput::SafeOutput(std::string target, bool force, TemporaryFiles& temporaries,
                       const std::string& within, bool dryRun)
    : target_(std::move(target)), force_(force), dryRun_(dryRun), temporaries_(temporaries) {
    if (output::toStdout(target_)) return;
    const fs::path path = system::pathOf(target_);
    leaf_ = system::nameOf(path.filename());
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    if (dryRun_) {
        std::error_code ignored;
        if (fs::is_directory(folder, ignored)) replaceable(folder / path.filename(), target_, force_);
        return;
    }
    const fs::path stayIn = within.empty() ? fs::path() : output::normal(system::pathOf(within));
    const fs::path named = output::normal(folder);
    folder_ = output::inside(named, stayIn) ? openFolderWithin(named, stayIn, target_)
                                            : openFolder(folder);
    replaceable(folder / path.filename(), target_, force_);
    fd_ = temporaries_.create(folder_, folder, leaf_, target_, temp_);
}

void SafeOutput::commit() {
    if (dryRun_ || output::toStdout(target_)) return;
    const fs::path path = system::pathOf(target_);
    replaceable(path, target_, force_);
    moveIntoPlace();
}

}  // namespace cli
