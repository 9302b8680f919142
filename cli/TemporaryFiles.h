#pragma once

#include <sys/types.h>

#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <set>
#include <string>

namespace cli {

// The temporary outputs that exist at this moment, so that an interrupted
// run can remove every one of them. Creating, renaming into place and
// removing run side by side on many threads: each holds the gate shared
// across its system call and the registry's lock only to update the set.
// removeAllAndHold() takes the gate exclusively, so it waits for the calls
// under way: it never misses a file that is being created nor removes one
// that has just become a real output.
class TemporaryFiles {
public:
    // The umask is read here, once, before any thread runs: reading it means
    // setting it, which is not safe while other threads create files.
    TemporaryFiles();
    TemporaryFiles(const TemporaryFiles&) = delete;
    TemporaryFiles& operator=(const TemporaryFiles&) = delete;

    // A temporary file: its name in the folder open as `folder`, and its
    // path (folderPath/leaf), by which an interrupted run removes it.
    struct File {
        int folder = -1;
        std::string leaf;
        std::string path;
    };

    // Creates a fresh file ".NAME.RANDOM.tmp" in the open folder with O_EXCL
    // and O_NOFOLLOW, mode 0600, and returns its descriptor. Throws
    // std::runtime_error "DISPLAY: cannot create (reason)".
    int create(int folder, const std::filesystem::path& folderPath, const std::string& name,
               const std::string& display, File& file);
    // Renames file to target in the same folder (refusing an existing target
    // unless replace), returning 0 or the errno of the failure.
    int rename(const File& file, const std::string& target, bool replace);
    void remove(const File& file);
    // Removes every temporary file and keeps the gate closed, so no new one
    // appears before the process ends.
    void removeAllAndHold();

    // The mode a new file gets: 0666 less the umask.
    mode_t newFileMode() const { return newFileMode_; }

private:
    void enter(const std::string& path);
    void leave(const std::string& path);

    std::shared_mutex gate_;
    std::mutex registry_;
    std::set<std::string> paths_;
    mode_t newFileMode_;
};

}  // namespace cli
