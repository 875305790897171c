// The computer's identity towards the devices: the description "<name>:<suffix>" (the
// suffix four hex digits drawn from the system's random source, the rest of the 64 bytes
// as given) and its id, the MAC of the description under the installation's server-id key.
// Two computers set up from one image in the same second draw different suffixes; a drawn
// id that a device present already lists belongs to another computer and is drawn again.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <exception>
#include <functional>

class ServerIdentityError : public std::exception {
public:
    enum class Code {
        NoRandomSource, // getrandom failed
        AllDrawsTaken,  // every drawn id is already listed by a device present
    };
    explicit ServerIdentityError(Code code) : code_(code) {}
    Code code() const noexcept { return code_; }
    const char *what() const noexcept override;

private:
    Code code_;
};

struct ServerIdentity {
    std::array<std::uint8_t, 64> description{};
    std::uint32_t id = 0;
};

// How many suffixes are drawn before a clash is given up as unresolvable.
inline constexpr int kServerIdentityDraws = 16;

// Draws suffixes from `suffix` until `listed` does not know the identity's id; `blank` is
// the description the text is written over. Logs each clash; throws AllDrawsTaken after
// kServerIdentityDraws clashes.
ServerIdentity drawServerIdentity(const QString &name, const std::array<std::uint8_t, 64> &blank,
                                  const std::uint8_t *serverIdKey, const std::function<std::uint16_t()> &suffix,
                                  const std::function<bool(std::uint32_t)> &listed);

// A 16-bit value from the system's random source; throws NoRandomSource when it fails.
std::uint16_t systemRandomSuffix();
