#pragma once

// Hints to the processor and the memory manager, and the bit operations,
// that the codec's hot loops use. The hints are only hints: where a compiler
// or system has no such thing they do nothing, and no result depends on
// them. Each is inlined always, so that the loops compile as they would with
// the compiler's builtins written out.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform {

// Starts loading the cache line at address.
[[gnu::always_inline]] inline void prefetch(const void* address) {
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    static_cast<void>(address);
#endif
}

// The four bytes of value in the opposite order (one instruction where the
// processor has it).
[[gnu::always_inline]] inline std::uint32_t byteSwap32(std::uint32_t value) {
#if defined(__GNUC__)
    return __builtin_bswap32(value);
#else
    return value >> 24 | (value >> 8 & 0xFF00u) | (value << 8 & 0xFF0000u) | value << 24;
#endif
}

// The number of zero bits below the lowest one of a nonzero value.
[[gnu::always_inline]] inline unsigned countTrailingZeros(unsigned value) {
#if defined(__GNUC__)
    return static_cast<unsigned>(__builtin_ctz(value));
#else
    unsigned n = 0;
    for (; !(value & 1u); value >>= 1) ++n;
    return n;
#endif
}

// The bytes of from as a To: std::bit_cast, which the web build's standard
// library does not have yet.
template <class To, class From>
[[gnu::always_inline]] inline To bitCast(const From& from) {
    static_assert(sizeof(To) == sizeof(From));
#if defined(__GNUC__)
    return __builtin_bit_cast(To, from);
#else
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
#endif
}

// Asks that the whole large pages inside [begin, begin + size) be backed by
// large pages when first touched.
void adviseHugePages(void* begin, std::size_t size);

}  // namespace platform
