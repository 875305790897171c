// Random bytes from the operating system's cryptographic generator (getrandom(2)).
//
// generate() keeps the range of the values the server has always made: every byte is in
// 0..254, never 0xFF. The bytes become the server key and the generator state, which are
// secrets, so they are drawn from the kernel rather than from a seeded pseudo-random
// sequence; the range is reached by rejection, not by a modulo, so that the 255 values stay
// equally likely.
#pragma once

#include "IRandom.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class SoftRandom : public IRandom {
public:
    SoftRandom() = default;
    // n bytes in 0..254. Throws std::runtime_error when the kernel cannot supply them
    // (never on a working system; a server key must not be made from anything weaker).
    std::vector<std::uint8_t> generate(std::size_t n) override;
};

// Fills `data` with `length` bytes of the full 0..255 range from getrandom(2), retrying on
// interruption. Returns false (and leaves the buffer zero-filled) when the kernel fails.
bool systemRandomBytes(std::uint8_t *data, std::size_t length);
