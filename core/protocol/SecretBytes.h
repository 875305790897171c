// Byte buffers that held keys, PINs or codes, wiped when they go out of scope.
#pragma once

#include "GostWipe.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vorlen::Core::AuthenticationServer {

// A byte vector wiped on destruction. Size it once (reallocation would leave copies).
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t size) : bytes_(size, 0) {}
    SecretBytes(const std::uint8_t *data, std::size_t size) : bytes_(data, data + size) {}
    ~SecretBytes() { wipe(); }

    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;

    std::vector<std::uint8_t> &vector() { return bytes_; }
    const std::vector<std::uint8_t> &vector() const { return bytes_; }
    std::uint8_t *data() { return bytes_.data(); }
    const std::uint8_t *data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    std::uint8_t &operator[](std::size_t i) { return bytes_[i]; }

    void wipe()
    {
        gostWipe(bytes_.data(), bytes_.size());
    }

private:
    std::vector<std::uint8_t> bytes_;
};

// Wipes an object or array when the scope ends, on every path.
class WipeOnExit {
public:
    WipeOnExit(void *data, std::size_t size) : data_(data), size_(size) {}
    template <typename T>
    explicit WipeOnExit(T &object) : data_(&object), size_(sizeof(T)) {}
    ~WipeOnExit() { gostWipe(data_, size_); }

    WipeOnExit(const WipeOnExit &) = delete;
    WipeOnExit &operator=(const WipeOnExit &) = delete;

private:
    void *data_;
    std::size_t size_;
};

} // namespace Vorlen::Core::AuthenticationServer
