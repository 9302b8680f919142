#include "MemoryBudget.h"

#include <unistd.h>

#include <algorithm>
#include <exception>

#include "InputFile.h"
#include "api/Vantrel.h"

namespace cli {

namespace {

// Decoding holds the BGRA pixels, the mask, their RGBA copy and the PNG
// made of it; encoding the PNG's pixels, the host bitmap and the RLE file.
constexpr std::uint64_t bytesPerPixel = 16;

}  // namespace

MemoryBudget::MemoryBudget(std::uint64_t bytes) : total_(bytes) {}

std::uint64_t MemoryBudget::machineDefault() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return UINT64_MAX;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 2;
}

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
            const Corvisk::RLEInfo info = Corvisk::Vantrel::ProbeRLE(job.input);
            width = info.Width;
            height = info.Height;
        }
        return width * height * bytesPerPixel;
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace cli
