#include "TemporaryFiles.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace cli {

namespace {

// From the system, not std::random_device: making one probes the processor,
// which in a virtual machine costs more than writing a small sprite file.
// Without entropy the clock still tells attempts apart; O_EXCL keeps them safe.
std::string randomTag() {
    std::uint64_t value = 0;
    if (::getentropy(&value, sizeof value) != 0)
        value = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    char tag[17];
    std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(value));
    return tag;
}

mode_t readUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

TemporaryFiles::TemporaryFiles() : newFileMode_(0666 & ~readUmask()) {}

int TemporaryFiles::create(int folder, const std::filesystem::path& folderPath, const std::string& name,
                           const std::string& display, File& file) {
    std::shared_lock gate(gate_);
    for (;;) {
        const std::string leaf = "." + name + "." + randomTag() + ".tmp";
        // O_NOFOLLOW with O_EXCL: a name that someone made into a link in the
        // meantime is refused, never written through.
        const int fd = ::openat(folder, leaf.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            file = {folder, leaf, (folderPath / leaf).string()};
            enter(file.path);
            return fd;
        }
        if (errno != EEXIST)
            throw std::runtime_error(display + ": cannot create (" + std::strerror(errno) + ")");
    }
}

int TemporaryFiles::rename(const File& file, const std::string& target, bool replace) {
    std::shared_lock gate(gate_);
    const unsigned flags = replace ? 0 : RENAME_NOREPLACE;
    if (::renameat2(file.folder, file.leaf.c_str(), file.folder, target.c_str(), flags) != 0) return errno;
    leave(file.path);
    return 0;
}

void TemporaryFiles::remove(const File& file) {
    std::shared_lock gate(gate_);
    ::unlinkat(file.folder, file.leaf.c_str(), 0);
    leave(file.path);
}

}  // namespace cli
