// Numbers written as fixed-width text, zero-padded on the left the way "%0*ld" and "%016llx"
// pad them, with std::to_chars rather than the printf family (a size the page pays for).
#pragma once
#include <charconv>
#include <cstdint>
#include <cstring>

namespace vormix::platform {

// Writes `value` in decimal with at least `width` characters, the sign counted, zeros after the
// sign, and a terminating NUL; `out` holds at least max(width, 20) + 1 characters.
inline void write_padded(char* out, int64_t value, int width) {
  char digits[24];
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  const auto end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
  const int count = static_cast<int>(end - digits);
  if (value < 0) {
    *out++ = '-';
    --width;
  }
  for (int i = count; i < width; ++i) *out++ = '0';
  std::memcpy(out, digits, static_cast<size_t>(count));
  out[count] = '\0';
}

// The 16 lower-case hexadecimal digits of a 64-bit word and a NUL.
inline void write_hex16(char (&out)[17], uint64_t value) {
  const auto end = std::to_chars(out, out + 16, value, 16).ptr;
  const auto count = static_cast<size_t>(end - out);
  std::memmove(out + (16 - count), out, count);
  std::memset(out, '0', 16 - count);
  out[16] = '\0';
}

}  // namespace vormix::platform
