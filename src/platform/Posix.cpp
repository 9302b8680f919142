#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <utility>

#include "platform/Files.h"
#include "platform/Hints.h"

namespace platform {

namespace {

// Every byte, at position or (position < 0) at the descriptor's offset.
bool put(int fd, std::span<const std::uint8_t> bytes, off_t position = -1) {
    while (!bytes.empty()) {
        const ssize_t n = position < 0 ? ::write(fd, bytes.data(), bytes.size())
                                       : ::pwrite(fd, bytes.data(), bytes.size(), position);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = 0;  // nothing written, and no reason given
        if (n <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        if (position >= 0) position += n;
    }
    return true;
}

// A number for a temporary file's name that others cannot guess, from the
// system. Not std::random_device: making one probes the processor, and in a
// virtual machine that costs more than writing a small sprite file. Without
// entropy the clock still tells attempts apart; O_EXCL keeps them safe.
std::uint32_t unguessable() {
    std::uint32_t value = 0;
    if (::getentropy(&value, sizeof value) != 0)
        value = static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return value;
}

// The umask, read without changing it where the system tells it; otherwise
// set and restored at once.
mode_t currentUmask() {
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned value = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &value) == 1;
        std::fclose(status);
        if (found) return static_cast<mode_t>(value);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a symbolic link leads to.
std::string linkTarget(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string result(real);
    std::free(real);
    return result;
}

int descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

OpenedFile openForReading(const std::string& path) {
    OpenedFile opened;
    opened.file = std::fopen(path.c_str(), "rb");
    struct stat info {};
    if (!opened.file) return opened;
    if (::fstat(::fileno(opened.file), &info) != 0) {
        std::fclose(std::exchange(opened.file, nullptr));
        return opened;
    }
    opened.folder = S_ISDIR(info.st_mode);
    if (S_ISREG(info.st_mode)) opened.regularSize = static_cast<std::uint64_t>(info.st_size);
    return opened;
}

OutputHandle::~OutputHandle() {
    if (handle >= 0) ::close(descriptor(handle));
    if (!temporary.empty()) ::unlink(temporary.c_str());
}

bool OutputHandle::open(const std::string& path) {
    struct stat entry;
    const bool found = ::lstat(path.c_str(), &entry) == 0;
    std::string replaced = path;
    if (found && S_ISLNK(entry.st_mode)) {
        // A link to nothing yet: creating through it is what it is there for.
        if (::stat(path.c_str(), &entry) != 0) return openInPlace(path);
        replaced = linkTarget(path);
    }
    if (found && !S_ISREG(entry.st_mode)) return openInPlace(path);
    if (found) {
        permissions = entry.st_mode & 07777;
        keepOwner = true;
        owner = entry.st_uid;
        group = entry.st_gid;
    } else {
        permissions = 0666 & ~currentUmask();
    }
    return openTemporary(replaced);
}

bool OutputHandle::openInPlace(const std::string& path) {
    handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return handle >= 0;
}

bool OutputHandle::openTemporary(const std::string& path) {
    target = path;
    const std::string prefix = folderOf(path) + "/." + nameOf(path) + ".";
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x.tmp", static_cast<unsigned>(unguessable()));
        const std::string name = prefix + suffix;
        handle = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (handle >= 0) {
            temporary = name;
            return true;
        }
        if (errno != EEXIST) break;
    }
    return false;
}

bool OutputHandle::write(std::span<const std::uint8_t> bytes) {
    return put(descriptor(handle), bytes);
}

bool OutputHandle::writeAt(std::uint64_t position, std::span<const std::uint8_t> bytes) {
    if (position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        errno = EFBIG;
        return false;
    }
    return put(descriptor(handle), bytes, static_cast<off_t>(position));
}

bool OutputHandle::finish() {
    const int fd = descriptor(std::exchange(handle, -1));
    if (!temporary.empty()) {
        // The owner first: changing it may clear set-user-ID bits that the
        // mode then restores. Only a privileged writer may give a file away,
        // so where that is refused the file keeps the writer's own.
        if (keepOwner && (owner != ::geteuid() || group != ::getegid())) {
            const int refused = ::fchown(fd, owner, group);
            static_cast<void>(refused);
        }
        if (::fchmod(fd, static_cast<mode_t>(permissions)) != 0) {
            const int reason = errno;
            ::close(fd);
            errno = reason;
            return false;
        }
    }
    if (::close(fd) != 0) return false;
    if (temporary.empty()) return true;
    if (::rename(temporary.c_str(), target.c_str()) != 0) return false;
    temporary.clear();
    return true;
}

// With 4 KiB pages the kernel maps and clears each page of a new buffer on
// its own; transparent huge pages make those faults 512 times fewer.
void adviseHugePages(void* begin, std::size_t size) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t hugePage = std::uintptr_t{2} << 20;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(begin);
    const std::uintptr_t first = (start + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t last = (start + size) & ~(hugePage - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    static_cast<void>(begin), static_cast<void>(size);
#endif
}

}  // namespace platform
