#include "MemoryBudget.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>

#include "InputFile.h"
#include "System.h"
#include "api/Vantrel.h"

namespace cli {

namespace {

// Decoding holds the BGRA pixels, the mask, their RGBA copy and the PNG
// made of it; encoding the PNG's pixels, the host bitmap and the RLE file.
constexpr std::uint64_t bytesPerPixel = 16;

// A limit file's number; nullopt for "max" (v2) or anything unreadable.
// v1 writes "no limit" as a number near 2^63, which min() then ignores.
std::optional<std::uint64_t> readLimit(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string word;
    if (!(in >> word)) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc{} || end != word.data() + word.size()) return std::nullopt;
    return value;
}

// Where each kind of control group keeps the memory limit: the line of
// /proc/self/cgroup that names the process's group holds `line` (at its
// start where `atStart`: v2's line is all of "0::PATH", v1's "N:memory:PATH"),
// its groups lie under `folder` and hold the limit in `file`.
struct GroupKind {
    const char* line;
    bool atStart;
    const char* folder;
    const char* file;
};
constexpr GroupKind groupKinds[] = {
    {"0::", true, "sys/fs/cgroup", "memory.max"},
    {":memory:", false, "sys/fs/cgroup/memory", "memory.limit_in_bytes"},
};

void keepSmallest(std::optional<std::uint64_t>& smallest, std::optional<std::uint64_t> limit) {
    if (limit) smallest = std::min(smallest.value_or(*limit), *limit);
}

// The smallest limit along the group's path, from the top group down.
std::optional<std::uint64_t> limitAlong(const std::filesystem::path& top, const std::string& group,
                                        const char* file) {
    std::filesystem::path folder = top;
    std::optional<std::uint64_t> smallest = readLimit(folder / file);
    for (const auto& part : std::filesystem::path(group).relative_path()) {
        folder /= part;
        keepSmallest(smallest, readLimit(folder / file));
    }
    return smallest;
}

}  // namespace

std::optional<std::uint64_t> MemoryBudget::groupLimit(const std::filesystem::path& root) {
    std::optional<std::uint64_t> smallest;
    std::ifstream groups(root / "proc/self/cgroup");
    // A system may have both kinds (v1 controllers beside the v2 tree).
    for (std::string entry; std::getline(groups, entry);) {
        for (const GroupKind& kind : groupKinds) {
            const std::size_t at = entry.find(kind.line);
            if (at == std::string::npos || (kind.atStart && at != 0)) continue;
            const std::string group = entry.substr(at + std::strlen(kind.line));
            keepSmallest(smallest, limitAlong(root / kind.folder, group, kind.file));
        }
    }
    return smallest;
}

MemoryBudget::MemoryBudget(std::uint64_t bytes) : total_(bytes) {}

std::uint64_t MemoryBudget::machineDefault() { return system::usableMemory() / 2; }

MemoryBudget::Share MemoryBudget::reserve(std::uint64_t bytes) {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return used_ == 0 || used_ + bytes <= total_; });
    used_ += bytes;
    return Share(*this, bytes);
}

void MemoryBudget::release(std::uint64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        used_ -= bytes;
    }
    freed_.notify_all();
}

std::uint64_t memoryNeed(const Job& job, Command command) {
    if (!job.error.empty() || isStream(job.input)) return 0;
    try {
        std::uint64_t width = 0, height = 0;
        if (command == Command::Encode) {
            const ReadBound headOnly{pngHeadBytes, [](std::span<const std::uint8_t> head) {
                                         return std::uint64_t{head.size()};
                                     }};
            const auto size = pngDimensions(readInput(job.input, headOnly));
            if (!size) return 0;
            width = size->first;
            height = size->second;
        } else {
            const Corvisk::RLEInfo info = Corvisk::Vantrel::ProbeRLE(system::pathOf(job.input));
            width = info.Width;
            height = info.Height;
        }
        return width * height * bytesPerPixel;
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace cli
