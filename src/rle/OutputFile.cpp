#include "rle/OutputFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "image/Error.h"

namespace RLE {

namespace {

// Large enough for nearly every sprite file, small enough not to matter
// beside the image being written.
constexpr std::size_t pieceSize = std::size_t{1} << 20;
// The first room a buffer gets: most sprite files fit into it.
constexpr std::size_t minimumRoom = std::size_t{8} << 10;

// With the system's reason: errno of the call that failed, or the one given.
[[noreturn]] void failCreate(int number = errno) {
    throw Error::ofSystem(ErrorKind::Io, "Unable to create file.", number);
}
[[noreturn]] void failWrite(int number = errno) {
    throw Error::ofSystem(ErrorKind::Io, "Unable to write file.", number);
}

// Every byte, at position or (position < 0) at the descriptor's offset.
void put(int fd, std::span<const std::uint8_t> bytes, off_t position = -1) {
    while (!bytes.empty()) {
        const ssize_t n = position < 0 ? ::write(fd, bytes.data(), bytes.size())
                                       : ::pwrite(fd, bytes.data(), bytes.size(), position);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) failWrite(n < 0 ? errno : 0);
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        if (position >= 0) position += n;
    }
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

}  // namespace

OutputFile::OutputFile(const std::string& path) {
    struct stat entry;
    const bool found = ::lstat(path.c_str(), &entry) == 0;
    std::string replaced = path;
    if (found && S_ISLNK(entry.st_mode)) {
        // A link to nothing yet: creating through it is what it is there for.
        if (::stat(path.c_str(), &entry) != 0) {
            openInPlace(path);
            return;
        }
        replaced = linkTarget(path);
    }
    if (found && !S_ISREG(entry.st_mode)) {
        openInPlace(path);
        return;
    }
    if (found) {
        mode = entry.st_mode & 07777;
        keepOwner = true;
        owner = entry.st_uid;
        group = entry.st_gid;
    } else {
        mode = 0666 & ~currentUmask();
    }
    openTemporary(replaced);
    pending.reserve(pieceSize);
}

OutputFile::~OutputFile() {
    if (fd >= 0) ::close(fd);
    if (!temporary.empty()) ::unlink(temporary.c_str());
}

void OutputFile::openInPlace(const std::string& path) {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) failCreate();
    pending.reserve(pieceSize);
}

void OutputFile::openTemporary(const std::string& path) {
    target = path;
    const std::string prefix = folderOf(path) + "/." + nameOf(path) + ".";
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x.tmp", static_cast<unsigned>(unguessable()));
        const std::string name = prefix + suffix;
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            temporary = name;
            return;
        }
        if (errno != EEXIST) break;
    }
    failCreate();
}

void OutputFile::write(std::span<const std::uint8_t> bytes) {
    if (fd >= 0 && used + bytes.size() > pieceSize) flush();
    if (fd < 0 || bytes.size() < pieceSize) {
        makeRoom(bytes.size());
        if (!bytes.empty()) std::memcpy(pending.data() + used, bytes.data(), bytes.size());
        used += bytes.size();
        return;
    }
    put(fd, bytes);
    flushed += bytes.size();
}

std::uint8_t* OutputFile::spare(std::size_t size) {
    if (fd >= 0 && used + size > pieceSize) flush();
    makeRoom(size);
    return pending.data() + used;
}

// The buffer grows at least twofold, so each of its bytes is cleared once
// however many rows are encoded into it.
void OutputFile::makeRoom(std::size_t size) {
    if (pending.size() - used >= size) return;
    std::size_t grown = std::max(pending.size() * 2, minimumRoom);
    if (fd >= 0) grown = std::min(grown, pieceSize);  // a file's buffer stays one piece
    pending.resize(std::max(used + size, grown));
}

void OutputFile::writeZeros(std::uint64_t count) {
    static constexpr std::uint8_t zeros[4096] = {};
    while (count > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof zeros));
        write(std::span(zeros, n));
        count -= n;
    }
}

void OutputFile::writeAt(std::uint64_t position, std::span<const std::uint8_t> bytes) {
    if (position + bytes.size() > flushed + used) failWrite(0);
    // The part still in memory is patched there, the rest in the file.
    const std::uint64_t inFile = position < flushed ? std::min<std::uint64_t>(flushed - position, bytes.size()) : 0;
    if (inFile > 0) {
        if (position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) failWrite(EFBIG);
        put(fd, bytes.first(static_cast<std::size_t>(inFile)), static_cast<off_t>(position));
    }
    const std::span<const std::uint8_t> rest = bytes.subspan(static_cast<std::size_t>(inFile));
    if (!rest.empty())
        std::memcpy(pending.data() + (position + inFile - flushed), rest.data(), rest.size());
}

void OutputFile::flush() {
    put(fd, std::span(pending.data(), used));
    flushed += used;
    used = 0;
}

void OutputFile::close() {
    if (fd < 0) return;
    flush();
    if (!temporary.empty()) {
        // The owner first: changing it may clear set-user-ID bits that the
        // mode then restores. Only a privileged writer may give a file away,
        // so where that is refused the file keeps the writer's own.
        if (keepOwner && (owner != ::geteuid() || group != ::getegid())) {
            const int refused = ::fchown(fd, owner, group);
            static_cast<void>(refused);
        }
        if (::fchmod(fd, mode) != 0) failWrite();
    }
    const int closed = ::close(std::exchange(fd, -1));
    if (closed != 0) failWrite();
    if (temporary.empty()) return;
    if (::rename(temporary.c_str(), target.c_str()) != 0) failWrite();
    temporary.clear();
}

}  // namespace RLE
