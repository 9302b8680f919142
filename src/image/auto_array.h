#pragma once

#include <cstdint>
#include <memory>
#include <utility>

namespace RLE {

// Carries an array pointer while ownership passes through a temporary, for
// instance from an auto_array returned by value into a named holder. It owns
// nothing: whoever receives the pointer from it becomes the owner.
template <typename T>
struct auto_array_ref {
    explicit auto_array_ref(T* p) : ptr(p) {}
    T* ptr;
};

// The single owner of an array allocated with array-new. Ownership only ever
// moves: a moved-from holder, or one that handed its array to an
// auto_array_ref, is left null.
template <typename T>
class auto_array {
public:
    auto_array() noexcept = default;
    explicit auto_array(T* p) noexcept : owned(p) {}
    auto_array(auto_array_ref<T> ref) noexcept : owned(ref.ptr) {}
    auto_array(auto_array&& other) noexcept = default;
    auto_array& operator=(auto_array&& other) noexcept = default;
    auto_array(const auto_array&) = delete;
    auto_array& operator=(const auto_array&) = delete;

    // Takes the incoming array; an array the holder already owns is kept as is.
    auto_array& operator=(auto_array_ref<T> ref) noexcept {
        if (ref.ptr != owned.get()) owned.reset(ref.ptr);
        return *this;
    }

    operator auto_array_ref<T>() noexcept { return auto_array_ref<T>(owned.release()); }

    T* get() const noexcept { return owned.get(); }
    T& operator[](std::uint32_t i) const noexcept { return owned[i]; }

private:
    std::unique_ptr<T[]> owned;
};

}  // namespace RLE
