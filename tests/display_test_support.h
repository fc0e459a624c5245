// Helpers for the display tests: pages filled with known pictures, page snapshots and the
// standing register values.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/ega.h"
#include "program.h"

namespace vormix::testing {

inline uint8_t pixel(const Program& p, int page, int x, int y) { return platform::ega_pixel(p.machine.ega, page, x, y); }

// Sets one pixel straight in display memory (offsets past 7999 included: y up to 204).
inline void set_pixel(Program& p, int page, int x, int y, uint8_t colour) {
  uint32_t& word = p.machine.ega.vram[static_cast<size_t>(page) * platform::PAGE_BYTES + y * 40 + x / 8];
  const int bit = 7 - x % 8;
  for (int plane = 0; plane < 4; ++plane) {
    const uint32_t m = 1u << (8 * plane + bit);
    word = (colour >> plane & 1) ? word | m : word & ~m;
  }
}

// Every byte of a page, all four planes, with a picture of all 16 colours that differs by `seed`.
inline void fill_page(Program& p, int page, uint32_t seed) {
  for (int i = 0; i < platform::PAGE_BYTES; ++i)
    p.machine.ega.vram[static_cast<size_t>(page) * platform::PAGE_BYTES + i] =
        (static_cast<uint32_t>(i) * 2654435761u) ^ (seed * 0x9E3779B9u);
}

inline std::vector<uint32_t> page_words(const Program& p, int page) {
  const auto* first = p.machine.ega.vram.data() + static_cast<size_t>(page) * platform::PAGE_BYTES;
  return {first, first + platform::PAGE_BYTES};
}

// Plane offsets at which a page differs from a snapshot of it.
inline std::vector<int> changed_offsets(const Program& p, int page, const std::vector<uint32_t>& before) {
  std::vector<int> changed;
  const auto now = page_words(p, page);
  for (int i = 0; i < platform::PAGE_BYTES; ++i)
    if (now[i] != before[i]) changed.push_back(i);
  return changed;
}

// The plane offsets of a block of 16 rows of `width` bytes.
inline std::vector<int> block_offsets(int offset, int width) {
  std::vector<int> offsets;
  for (int r = 0; r < 16; ++r)
    for (int k = 0; k < width; ++k) offsets.push_back(offset + 40 * r + k);
  return offsets;
}

// Enable Set/Reset 0x0F, Data Rotate 0, Read Map Select 3, Graphics Mode 0.
inline ::testing::AssertionResult standing_registers(const Program& p) {
  const platform::Ega& e = p.machine.ega;
  if (e.enable_set_reset == 0x0F && e.data_rotate == 0 && e.read_map_select == 3 && e.graphics_mode == 0)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "enable_set_reset " << int{e.enable_set_reset} << ", data_rotate "
                                       << int{e.data_rotate} << ", read_map_select " << int{e.read_map_select}
                                       << ", graphics_mode " << int{e.graphics_mode};
}

}  // namespace vormix::testing
