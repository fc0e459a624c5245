#include "sdl/shown_page.h"

#include <cstring>

namespace vormix::frontend {
namespace {

using platform::SCREEN_HEIGHT;
using platform::SCREEN_WIDTH;
constexpr int ROW_BYTES = SCREEN_WIDTH / 8;

// Byte b's eight bits, one to a nibble, leftmost pixel in the top nibble.
constexpr std::array<uint32_t, 256> spread_bits() {
  std::array<uint32_t, 256> t{};
  for (uint32_t b = 0; b < 256; ++b)
    for (int bit = 0; bit < 8; ++bit)
      if (b & (0x80u >> bit)) t[b] |= 1u << (4 * (7 - bit));
  return t;
}
constexpr std::array<uint32_t, 256> SPREAD = spread_bits();

// The eight pixels of one plane offset: byte i of the word is plane i, bit 7 the leftmost pixel.
void decode(uint32_t word, const std::array<uint32_t, 16>& rgb, uint32_t* out) {
  const uint32_t colours = SPREAD[word & 0xFF] | SPREAD[(word >> 8) & 0xFF] << 1 | SPREAD[(word >> 16) & 0xFF] << 2 |
                           SPREAD[word >> 24] << 3;
  for (int x = 0; x < 8; ++x) out[x] = rgb[(colours >> (4 * (7 - x))) & 0x0F];
}

}  // namespace

void shown_page_update(ShownPage& s, const platform::Ega& ega, RowChanges& changes) {
  const int page = ega.shown_page % platform::EGA_PAGES;
  // Flips alternate between two pages: the words are compared with the picture last shown,
  // whichever page held it.
  const bool all = s.page < 0 || ega.palette != s.palette;
  s.page = page;
  s.palette = ega.palette;
  std::array<uint32_t, 16> rgb{};
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = platform::palette_value_rgb(ega.palette[i]);
  const uint32_t* memory = ega.vram.data() + static_cast<size_t>(page) * platform::PAGE_BYTES;
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    const uint32_t* now = memory + y * ROW_BYTES;
    uint32_t* was = s.words.data() + y * ROW_BYTES;
    uint64_t& changed = changes[static_cast<size_t>(y)];
    changed = 0;
    if (!all && std::memcmp(now, was, ROW_BYTES * sizeof(uint32_t)) == 0) continue;
    for (int i = 0; i < ROW_BYTES; ++i) {
      if (!all && now[i] == was[i]) continue;
      was[i] = now[i];
      decode(now[i], rgb, &s.pixels[static_cast<size_t>(y * SCREEN_WIDTH + 8 * i)]);
      changed |= uint64_t{1} << i;
    }
  }
}

}  // namespace vormix::frontend
