// Deterministic byte generator: the cipher in counter mode, keyed by a 32-byte state that
// is re-keyed on every call.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Vorlen::Core::AuthenticationServer {

inline constexpr std::size_t GostGeneratorStateSize = 32;

// Writes `count` bytes (0..255 in every use) to `output`: the encryptions of the counter
// blocks C(0), C(1), ... under `state` (C(i): bytes 2..5 = i little-endian, others zero),
// the last one cut to count mod 8 bytes. Then replaces the state, 8 bytes at a time, by the
// encryptions of C(b) .. C(b + 3) with b = count / 8 (a block that was cut short is used
// again), each keyed by the state as already rewritten. Returns 0, or 1 with the state untouched when `output` is null.
// The caller persists the state between calls and never shares it between threads.
int gostGenerate(std::uint8_t *state, std::uint8_t *output, std::size_t count);

} // namespace Vorlen::Core::AuthenticationServer
