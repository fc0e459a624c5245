// Sprites painted and erased a block at a time, beside the plain rule of one cycle per byte that
// they must match exactly (tests/ega_runs_test.cpp compares the two).
#include <bit>
#include <cstring>

#include "platform/ega.h"

namespace vormix::platform {
namespace {

using namespace ega_detail;

// Four plane words side by side (a row of a sprite with one word to spare), and as 16 bytes.
using Quad = uint32_t __attribute__((vector_size(16)));
using QuadBytes = uint8_t __attribute__((vector_size(16)));
// The vector code takes byte k of a word for its k-th byte in memory.
static_assert(std::endian::native == std::endian::little);

constexpr int ROW = 40;

// Both ends inside one whole page: no access leaves it, and two such blocks are the same or apart.
bool inside_one_page(uint32_t base, uint32_t last) { return base % PAGE_BYTES == 0 && last < PAGE_BYTES; }

// A row's cycles' Bit Masks, the left byte in bits 0-7, then 8-15 and 16-23: the row's two bytes
// as one big-endian number, shifted right across three bytes, and laid out byte by byte again.
uint32_t row_masks(const uint8_t* rows, int r, int shift) {
  uint16_t pair;
  std::memcpy(&pair, rows + 2 * r, sizeof pair);
  return __builtin_bswap32(__builtin_bswap32(pair) >> (8 + shift)) >> 8;
}

uint8_t byte_of(uint32_t masks, int k) { return static_cast<uint8_t>(masks >> (8 * k)); }

// Each of a row's three Bit Mask bytes spread over the four planes of its word.
Quad planes_of(uint32_t masks) {
  const Quad row = {masks};
  const auto bytes = reinterpret_cast<QuadBytes>(row);
  const auto pairs = __builtin_shufflevector(bytes, bytes, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  return reinterpret_cast<Quad>(__builtin_shufflevector(pairs, pairs, 0, 1, 16, 17, 2, 3, 18, 19, 4, 5, 20, 21, 6, 7, 22, 23));
}

}  // namespace

void ega_paint_sprite(Ega& ega, uint16_t segment, uint16_t offset, const uint8_t* rows, int count, int shift) {
  EgaPainter paint(ega, segment);
  if (count <= 0) return;
  // The fast path reads and writes four words a row, the fourth under a Bit Mask of 0.
  const uint32_t last = offset + ROW * static_cast<uint32_t>(count - 1) + 3;
  if (!paint.plain || !inside_one_page(paint.base, last)) {
    for (int r = 0; r < count; ++r) {
      const auto at = static_cast<uint16_t>(offset + ROW * r);
      const uint32_t m = row_masks(rows, r, shift);
      if (shift != 0) paint.cycle(static_cast<uint16_t>(at + 2), byte_of(m, 2));
      paint.cycle(at, byte_of(m, 0));
      paint.cycle(static_cast<uint16_t>(at + 1), byte_of(m, 1));
    }
    paint.finish();
    return;
  }
  uint32_t* at = &ega.vram[paint.base + offset];
  const Quad fill = {paint.fill, paint.fill, paint.fill, paint.fill};
  // The last cycle reads the middle byte of the last row: the latches keep what it held.
  ega.latches = at[ROW * (count - 1) + 1];
  uint32_t m = 0;
  for (int r = 0; r < count; ++r, at += ROW) {
    m = row_masks(rows, r, shift);
    if (m == 0) continue;  // a Bit Mask of 0 leaves every plane as it was
    const Quad bm = planes_of(m);
    Quad words;
    std::memcpy(&words, at, sizeof words);
    words = (fill & bm) | (words & ~bm);
    std::memcpy(at, &words, sizeof words);
  }
  ega.bit_mask = byte_of(m, 1);
}

void ega_copy_block(Ega& ega, uint16_t source, uint16_t destination, uint16_t offset, int count, int width) {
  EgaCopier copy(ega, source, destination);
  if (count <= 0 || width <= 0) return;
  const uint32_t last = offset + ROW * static_cast<uint32_t>(count - 1) + static_cast<uint32_t>(width - 1);
  if (!copy.latched || width > 3 || !inside_one_page(copy.from, last) || !inside_one_page(copy.to, last)) {
    for (int r = 0; r < count; ++r)
      for (int k = 0; k < width; ++k) copy.cycle(static_cast<uint16_t>(offset + ROW * r + k));
    copy.finish();
    return;
  }
  const uint32_t* from = &ega.vram[copy.from + offset];
  uint32_t* to = &ega.vram[copy.to + offset];
  const auto rows = [&]<size_t Width>() {
    for (int r = 0; r < count; ++r) std::memcpy(to + ROW * r, from + ROW * r, sizeof(uint32_t) * Width);
  };
  if (width == 3)
    rows.operator()<3>();
  else if (width == 2)
    rows.operator()<2>();
  else
    rows.operator()<1>();
  ega.latches = from[ROW * (count - 1) + width - 1];
}

}  // namespace vormix::platform
