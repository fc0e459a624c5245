// FNV-1a, 64 bits: the running digests the devices keep of what they put out, and the state hash.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vormix::platform {

inline constexpr uint64_t DIGEST_START = 0xcbf29ce484222325ull;

constexpr uint64_t digest_byte(uint64_t h, uint8_t b) { return (h ^ b) * 0x100000001b3ull; }

inline uint64_t digest_bytes(uint64_t h, const void* data, size_t n) {
  const auto* b = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) h = digest_byte(h, b[i]);
  return h;
}

// Eight bytes a step, for display memory, which every check of a replay hashes: a multiply by an
// odd constant and a shift, each a bijection of the running hash, so that one word that differs
// always shows (FNV-1a's chain of byte steps took a fifth of a long replay's playback).
constexpr uint64_t digest_block(uint64_t h, uint64_t block) {
  h = (h ^ block) * 0x9e3779b97f4a7c15ull;
  return h ^ (h >> 29);
}

// Little-endian, whatever the host's byte order.
constexpr uint64_t digest_word(uint64_t h, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) h = digest_byte(h, static_cast<uint8_t>(v >> (8 * i)));
  return h;
}

}  // namespace vormix::platform
