/*
 * Copies text for a message, keeping printable ASCII and whole UTF-8 sequences and spelling any
 * other byte in hex.
 */
#include "common/printable.h"

#include <cstdint>

namespace vormix::frontend {
namespace {

// The length of the well-formed UTF-8 sequence at `at`, 0 when there is none.
size_t utf8_length(std::string_view s, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  const uint8_t lead = byte(at);
  size_t n = 0;
  uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) n = 2, code = lead & 0x1Fu;
  else if (lead >= 0xE0 && lead <= 0xEF) n = 3, code = lead & 0x0Fu;
  else if (lead >= 0xF0 && lead <= 0xF4) n = 4, code = lead & 0x07u;
  else return 0;
  if (at + n > s.size()) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(at + i) & 0x3Fu);
  }
  // Indexed by the sequence's length: a code below its entry is an overlong spelling, as E0 80 80
  // is for 0. Surrogates and codes past 10FFFF are refused with it.
  const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  if (code >= 0x80 && code <= 0x9F) return 0;  // C1 controls: CSI and friends on some terminals
  return n;
}

}  // namespace

std::string printable(std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    if (const size_t n = c >= 0x80 ? utf8_length(text, i) : 0; n > 0) {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    // Only this one byte is escaped and the scan resumes right after it, so a broken sequence
    // cannot swallow its neighbour: C3 41 comes out as \xc3 followed by A.
    out += "\\x";
    out += HEX[c >> 4];
    out += HEX[c & 15];
    ++i;
  }
  return out;
}

}  // namespace vormix::frontend
