// Source of random bytes for the values the server makes once: its own key and the first
// state of its byte generator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class IRandom {
public:
    virtual ~IRandom() = default;
    // n bytes.
    virtual std::vector<std::uint8_t> generate(std::size_t n) = 0;
};
