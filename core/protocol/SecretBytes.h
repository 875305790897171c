// Containers for keys, PINs and registration codes that wipe their own storage.
//
// SecretBytes is a byte vector whose allocator wipes every block it gives back, so neither
// destruction nor a reallocation (growth, shrink_to_fit, assignment) leaves a copy behind.
// SecretArray is a fixed-size byte array wiped by its destructor; PinBlock is the 16-byte
// block of a PIN or code. Copies are fine: every copy wipes itself.
#pragma once

#include "GostWipe.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Vorlen::Core::AuthenticationServer {

template <typename T>
struct WipingAllocator {
    using value_type = T;

    WipingAllocator() noexcept = default;
    template <typename U>
    WipingAllocator(const WipingAllocator<U> &) noexcept
    {
    }

    T *allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T *p, std::size_t n) noexcept
    {
        gostWipe(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }

    template <typename U>
    bool operator==(const WipingAllocator<U> &) const noexcept
    {
        return true;
    }
};

using SecretBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

template <std::size_t N>
class SecretArray : public std::array<std::uint8_t, N> {
public:
    using Base = std::array<std::uint8_t, N>;

    SecretArray() noexcept : Base{} {}
    SecretArray(const Base &bytes) noexcept : Base(bytes) {}
    SecretArray(const SecretArray &) noexcept = default;
    SecretArray &operator=(const SecretArray &) noexcept = default;
    SecretArray &operator=(const Base &bytes) noexcept
    {
        Base::operator=(bytes);
        return *this;
    }
    ~SecretArray() { wipe(); }

    void wipe() noexcept { gostWipe(this->data(), N); }
};

// The characters of a PIN or code followed by 0xFF bytes. Sixteen 0xFF bytes: none given
// (or: generate one); sixteen zero bytes: the device works without a PIN.
using PinBlock = SecretArray<16>;
using SecretKey = SecretArray<32>;

// Wipes a plain record (a database row with key fields, an engine context) when the scope
// ends, on every path.
class WipeOnExit {
public:
    template <typename T>
    explicit WipeOnExit(T &object) noexcept : data_(&object), size_(sizeof(T))
    {
    }
    ~WipeOnExit() { gostWipe(data_, size_); }

    WipeOnExit(const WipeOnExit &) = delete;
    WipeOnExit &operator=(const WipeOnExit &) = delete;

private:
    void *data_;
    std::size_t size_;
};

} // namespace Vorlen::Core::AuthenticationServer
