#include "GostHash.h"

#include "GostKernel.h"
#include "GostWipe.h"

#include <cstring>

namespace Vorlen::Core::AuthenticationServer {

using namespace GostKernel;

namespace {

// A 256-bit value as four little-endian 64-bit words (word 0 = bytes 0..7).
using Block256 = std::uint64_t[4];

void load256(const std::uint8_t *p, Block256 w)
{
    for (int i = 0; i < 4; ++i)
        w[i] = load64(p + 8 * i);
}

void store256(std::uint8_t *p, const Block256 w)
{
    for (int i = 0; i < 4; ++i)
        store64(p + 8 * i, w[i]);
}

// Constant C3 of the key generation (C2 = C4 = 0).
constexpr Block256 C3 = {0xff00ff00ff00ff00ull, 0x00ff00ff00ff00ffull, 0xff0000ff00ffff00ull,
                         0xff00ffff000000ffull};

// A(y4 || y3 || y2 || y1) = (y1 ^ y2) || y4 || y3 || y2 on 64-bit parts.
void transformA(Block256 y)
{
    const std::uint64_t top = y[0] ^ y[1];
    y[0] = y[1];
    y[1] = y[2];
    y[2] = y[3];
    y[3] = top;
}

// Key word q of P(w) holds byte q of each 64-bit part of w: P sends byte 8i + q to 4q + i.
void transformP(const Block256 w, std::uint32_t key[8])
{
    for (int q = 0; q < 8; ++q) {
        key[q] = static_cast<std::uint32_t>((w[0] >> (8 * q)) & 0xff)
            | static_cast<std::uint32_t>((w[1] >> (8 * q)) & 0xff) << 8
            | static_cast<std::uint32_t>((w[2] >> (8 * q)) & 0xff) << 16
            | static_cast<std::uint32_t>((w[3] >> (8 * q)) & 0xff) << 24;
    }
}

// psi(y16 || ... || y1) = (y1 ^ y2 ^ y3 ^ y4 ^ y13 ^ y16) || y16 || ... || y2 on 16-bit parts.
void psi(Block256 y)
{
    const std::uint64_t a = y[0], d = y[3];
    const std::uint64_t x = (a ^ (a >> 16) ^ (a >> 32) ^ (a >> 48) ^ d ^ (d >> 48)) & 0xffff;
    y[0] = (a >> 16) | (y[1] << 48);
    y[1] = (y[1] >> 16) | (y[2] << 48);
    y[2] = (y[2] >> 16) | (d << 48);
    y[3] = (d >> 16) | (x << 48);
}

// psi applied four times: the value moves down by one 64-bit part and the four new 16-bit
// parts z1..z4 form the top part. zk = y(k) ^ y(k+1) ^ y(k+2) ^ y(k+3) ^ y(k+12) ^ y(k+15),
// where y(16+k) = zk: all four "t" terms come from shifted parts at once, and the chain
// through the previous z is a prefix XOR over the 16-bit lanes.
void psi4(Block256 y)
{
    const std::uint64_t a = y[0], b = y[1], d = y[3];
    const std::uint64_t t = a ^ ((a >> 16) | (b << 48)) ^ ((a >> 32) | (b << 32)) ^ ((a >> 48) | (b << 16))
        ^ d ^ (d >> 48);
    std::uint64_t z = t ^ (t << 16);
    z ^= z << 32;
    y[0] = b;
    y[1] = y[2];
    y[2] = d;
    y[3] = z;
}

void psiPower(Block256 y, int n)
{
    for (; n >= 4; n -= 4)
        psi4(y);
    for (; n > 0; --n)
        psi(y);
}

// The step keys reveal the message block (K1 = P(H ^ M)); callers keep them in one scratch
// array and wipe it once after their steps.
using StepKeys = std::uint32_t[4][8];

// One step H <- f(H, M) of the compression function.
void step(const GostSboxes &s, Block256 h, const Block256 m, StepKeys keys)
{
    // Key generation: K1 = P(H ^ M); then U <- A(U) ^ Cj, V <- A(A(V)), Kj = P(U ^ V).
    Block256 u = {h[0], h[1], h[2], h[3]};
    Block256 v = {m[0], m[1], m[2], m[3]};
    for (int j = 0; j < 4; ++j) {
        if (j > 0) {
            transformA(u);
            if (j == 2) {
                for (int i = 0; i < 4; ++i)
                    u[i] ^= C3[i];
            }
            transformA(v);
            transformA(v);
        }
        const Block256 w = {u[0] ^ v[0], u[1] ^ v[1], u[2] ^ v[2], u[3] ^ v[3]};
        transformP(w, keys[j]);
    }

    // The four 64-bit parts of H encrypted side by side, each under its own key.
    std::uint32_t n1[4], n2[4];
    for (int l = 0; l < 4; ++l) {
        n1[l] = static_cast<std::uint32_t>(h[l]);
        n2[l] = static_cast<std::uint32_t>(h[l] >> 32);
    }
    cycle32<4, 8, EncryptOrder>(s, &keys[0][0], n1, n2);

    // Mixing: H <- psi^61(H ^ psi(M ^ psi^12(S))).
    Block256 x;
    for (int l = 0; l < 4; ++l)
        x[l] = static_cast<std::uint64_t>(n1[l]) | static_cast<std::uint64_t>(n2[l]) << 32;
    psiPower(x, 12);
    for (int i = 0; i < 4; ++i)
        x[i] ^= m[i];
    psi(x);
    for (int i = 0; i < 4; ++i)
        x[i] ^= h[i];
    psiPower(x, 61);
    for (int i = 0; i < 4; ++i)
        h[i] = x[i];
}

// sigma += m modulo 2^256.
void addTo(Block256 sigma, const Block256 m)
{
    std::uint64_t carry = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint64_t sum = sigma[i] + m[i];
        const std::uint64_t out = sum + carry;
        carry = static_cast<std::uint64_t>(sum < m[i]) | static_cast<std::uint64_t>(out < sum);
        sigma[i] = out;
    }
}

// Message blocks: sum, chaining value.
void absorbBlocks(const GostSboxes &s, Block256 h, Block256 sigma, const std::uint8_t *p, std::size_t blocks,
                  StepKeys keys)
{
    for (; blocks > 0; --blocks, p += 32) {
        Block256 m;
        load256(p, m);
        addTo(sigma, m);
        step(s, h, m, keys);
    }
}

} // namespace

void gostHashInit(GostHashContext &ctx, const GostSboxes &table)
{
    std::memset(ctx.block, 0, sizeof ctx.block);
    std::memset(ctx.h, 0, sizeof ctx.h);
    std::memset(ctx.sigma, 0, sizeof ctx.sigma);
    ctx.length = 0;
    ctx.table = &table;
    ctx.pending = 0;
}

void gostHashUpdate(GostHashContext &ctx, const std::uint8_t *data, std::size_t length)
{
    if (length == 0)
        return;
    Block256 h, sigma;
    StepKeys keys;
    load256(ctx.h, h);
    load256(ctx.sigma, sigma);
    if (ctx.pending != 0) {
        const std::size_t take = length < 32u - ctx.pending ? length : 32u - ctx.pending;
        std::memcpy(ctx.block + ctx.pending, data, take);
        ctx.pending = static_cast<std::uint8_t>(ctx.pending + take);
        data += take;
        length -= take;
        if (ctx.pending == 32) {
            absorbBlocks(*ctx.table, h, sigma, ctx.block, 1, keys);
            ctx.length += 32;
            ctx.pending = 0;
        }
    }
    const std::size_t blocks = length / 32;
    absorbBlocks(*ctx.table, h, sigma, data, blocks, keys);
    ctx.length += 32 * static_cast<std::uint64_t>(blocks);
    const std::size_t rest = length % 32;
    if (rest != 0) {
        std::memcpy(ctx.block, data + 32 * blocks, rest);
        ctx.pending = static_cast<std::uint8_t>(rest);
    }
    store256(ctx.h, h);
    store256(ctx.sigma, sigma);
    gostWipe(keys, sizeof keys);
}

void gostHashFinal(GostHashContext &ctx, std::uint8_t *digest)
{
    Block256 h, sigma;
    StepKeys keys;
    load256(ctx.h, h);
    load256(ctx.sigma, sigma);
    if (ctx.pending != 0) {
        std::memset(ctx.block + ctx.pending, 0, 32u - ctx.pending);
        absorbBlocks(*ctx.table, h, sigma, ctx.block, 1, keys);
        ctx.length += ctx.pending;
        ctx.pending = 0;
    }
    // The length block carries the message length in bits as a 256-bit number.
    const Block256 lengthBlock = {ctx.length << 3, ctx.length >> 61, 0, 0};
    step(*ctx.table, h, lengthBlock, keys);
    step(*ctx.table, h, sigma, keys);
    store256(ctx.h, h);
    store256(ctx.sigma, sigma);
    gostWipe(keys, sizeof keys);
    if (digest != nullptr)
        std::memcpy(digest, ctx.h, GostDigestSize);
}

void gostHashWipe(GostHashContext &ctx)
{
    gostWipe(&ctx, sizeof ctx);
}

void protocolDigest(const std::uint8_t *data, std::size_t length, std::uint8_t *digest)
{
    GostHashContext ctx;
    gostHashInit(ctx, ProtocolSboxes);
    gostHashUpdate(ctx, data, length);
    gostHashFinal(ctx, digest);
    gostHashWipe(ctx);
}

} // namespace Vorlen::Core::AuthenticationServer
