#include "InputFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "FileError.h"
#include "ImageLimits.h"
#include "System.h"
#include "api/RLEException.h"
#include "api/Vantrel.h"
#include "policy/Limits.h"

namespace cli {

namespace {

// Streams are read in pieces of this size, and the end of a file checked.
constexpr std::size_t tailStep = std::size_t{64} << 10;

// PNG: signature, then IHDR's length and type, width and height (the rest
// of IHDR and its checksum follow, so that the decoder can read the header
// from pngHeadBytes).
constexpr std::uint8_t pngStart[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                     0,    0,   0,   13,  'I',  'H',  'D',  'R'};
// Room for the ancillary chunks the decoder keeps, and for the framing of
// image data split into many chunks.
constexpr std::uint64_t pngSlack = std::uint64_t{80} << 20;

// RLE: the header and palette block (Corvisk::Vantrel::ProbeRLE).
constexpr std::size_t rleHeadBytes = 1048;

class Descriptor {
public:
    explicit Descriptor(int fd, bool owned) : fd_(fd), owned_(owned) {}
    ~Descriptor() {
        if (owned_ && fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
    bool owned_;
};

FileError cannotRead(const std::string& name, int error) {
    return FileError(name, std::string("cannot read (") + std::strerror(error) + ")");
}

// Appends up to `wanted` more bytes, fewer at the end of the input. A
// regular file of `expected` bytes is read in one piece and its end checked
// with a small one; streams come in modest pieces. So no read zero-fills
// much more than it receives.
void readMore(int fd, Bytes& bytes, std::uint64_t wanted, std::uint64_t expected,
              const std::string& name) {
    while (wanted > 0) {
        const std::uint64_t step =
            expected > bytes.size() ? expected - bytes.size() : std::uint64_t{tailStep};
        const auto size = static_cast<std::size_t>(std::min(wanted, step));
        const std::size_t at = bytes.size();
        bytes.resize(at + size);
        const ssize_t got = ::read(fd, bytes.data() + at, size);
        bytes.resize(at + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw cannotRead(name, errno);
        if (got == 0) return;
        wanted -= static_cast<std::uint64_t>(got);
    }
}

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

FileError tooLong(const std::string& name, std::uint64_t bound) {
    return FileError(name, "longer than any file of the picture its header announces (" + std::to_string(bound) +
                               " bytes at most); not read further");
}

// A regular file: its head from the descriptor it was opened with, the rest
// by the library's reader in one read of its size, refused unread when the
// header's bound does not allow that size.
Bytes readRegularFile(const std::string& path, int fd, const ReadBound& limit,
                      const std::string& name) {
    Bytes head;
    // One byte at least, so that what cannot be read says so from here.
    readMore(fd, head, std::max<std::size_t>(limit.headBytes, 1), 0, name);
    const std::uint64_t bound = limit.bound ? limit.bound(head) : 0;
    if (bound != 0 && bound <= head.size()) return head;
    try {
        return Corvisk::Vantrel::ReadFileContent(system::pathOf(path), bound);
    } catch (const Corvisk::RLEException& e) {
        if (e.Kind() == Corvisk::RLEErrorKind::LimitExceeded) throw tooLong(name, bound);
        if (e.Kind() == Corvisk::RLEErrorKind::Io)  // changed since its head was read
            throw FileError(name, "cannot read (" + e.Message() + ")");
        throw;
    }
}

// Standard input and other streams, which can be read only once: the head,
// then no further than its bound and the one byte that shows a stream going
// on beyond it.
Bytes readStream(int fd, std::uint64_t expected, const ReadBound& limit, const std::string& name) {
    Bytes bytes;
    readMore(fd, bytes, limit.headBytes, 0, name);
    const std::uint64_t bound = limit.bound ? limit.bound(bytes) : 0;
    const std::uint64_t rest = bound == 0 ? UINT64_MAX : bound - std::min<std::uint64_t>(bound, bytes.size());
    if (rest == 0) return bytes;
    if (bound > bytes.size() && expected > bound) throw tooLong(name, bound);
    if (expected > 0) bytes.reserve(static_cast<std::size_t>(expected) + tailStep);
    readMore(fd, bytes, rest == UINT64_MAX ? rest : rest + 1, expected, name);
    if (bound != 0 && bytes.size() > bound) throw tooLong(name, bound);
    return bytes;
}

}  // namespace

Bytes readInput(const std::string& path, const ReadBound& limit) {
    const std::string name = displayName(path);
    const bool standardInput = path == "-";
    const Descriptor fd(standardInput ? STDIN_FILENO : system::openForReading(path),
                        !standardInput);
    if (fd.get() < 0) throw cannotRead(name, errno);
    const std::optional<std::uint64_t> size = system::regularFileSize(fd.get());
    if (size && !standardInput) return readRegularFile(path, fd.get(), limit, name);
    return readStream(fd.get(), size.value_or(0), limit, name);
}

void checkReadable(const std::string& path) {
    const Descriptor fd(system::openForReading(path, true), true);
    if (fd.get() < 0) throw cannotRead(displayName(path), errno);
}

ReadBound pngBound(std::uint64_t maxPixels) {
    if (maxPixels == 0) return {};
    return {pngHeadBytes, [maxPixels](std::span<const std::uint8_t> head) -> std::uint64_t {
                const auto size = pngDimensions(head);
                if (!size) return head.size();
                const std::uint64_t width = size->first, height = size->second;
                // A picture beyond the limit is refused from the header alone.
                if (width * height > maxPixels) return head.size();
                // Rows of 16-bit RGBA behind their filter bytes, stored without
                // compression in deflate blocks of 65535 bytes of 5 bytes' framing.
                const std::uint64_t raw = height * (1 + 8 * width);
                return raw + raw / 65535 * 5 + pngSlack;
            }};
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> pngDimensions(
    std::span<const std::uint8_t> head) {
    if (head.size() < 24 || !std::equal(std::begin(pngStart), std::end(pngStart), head.begin()))
        return std::nullopt;
    return std::pair(bigEndian32(&head[16]), bigEndian32(&head[20]));
}

ReadBound rleBound(std::uint64_t maxPixels) {
    return {rleHeadBytes, [maxPixels](std::span<const std::uint8_t> head) -> std::uint64_t {
                Corvisk::RLEInfo info;
                try {
                    info = Corvisk::Vantrel::ProbeRLE({}, head);
                } catch (const std::exception&) {
                    return head.size();  // the decoder tells what is wrong
                }
                checkPixels(info.Width, info.Height, maxPixels);
                return Policy::largestFileBytes(info.Width, info.Height);
            }};
}

bool isStream(const std::string& path) {
    return path == "-" || system::isSpecialFile(path);
}

std::string displayName(const std::string& path) { return path == "-" ? "<stdin>" : path; }

}  // namespace cli
