// Runs of painting and copying cycles against the same cycles one by one: memory, latches, Bit
// Mask and out-of-page count must end alike in every register state, not only the game's.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>

#include "platform/ega.h"

namespace {

using namespace vormix::platform;

struct Pair {
  std::unique_ptr<Ega> runs = std::make_unique<Ega>();
  std::unique_ptr<Ega> single = std::make_unique<Ega>();
};

// Two identical cards with random memory and random register values (the game's painting
// state now and then, so that both ways through a run are taken).
Pair random_cards(std::mt19937& rng) {
  Pair c;
  for (uint32_t& w : c.runs->vram) w = static_cast<uint32_t>(rng());
  c.runs->latches = static_cast<uint32_t>(rng());
  c.runs->set_reset = static_cast<uint8_t>(rng() & 0x0F);
  const bool painting = rng() % 2 == 0;
  c.runs->enable_set_reset = painting ? 0x0F : static_cast<uint8_t>(rng() & 0x0F);
  c.runs->data_rotate = painting ? static_cast<uint8_t>(rng() & 0x07) : static_cast<uint8_t>(rng() & 0x1F);
  c.runs->graphics_mode = static_cast<uint8_t>(rng() & (painting ? 0x3C : 0x3F));
  c.runs->bit_mask = static_cast<uint8_t>(rng());
  c.runs->out_of_page_accesses = static_cast<uint32_t>(rng() % 5);
  *c.single = *c.runs;
  return c;
}

void expect_same(const Ega& a, const Ega& b, int trial) {
  EXPECT_TRUE(a.vram == b.vram) << trial;
  EXPECT_EQ(a.latches, b.latches) << trial;
  EXPECT_EQ(a.bit_mask, b.bit_mask) << trial;
  EXPECT_EQ(a.out_of_page_accesses, b.out_of_page_accesses) << trial;
}

// Sprite-like offsets: rows 40 apart, some near and past the end of a page.
uint16_t random_offset(std::mt19937& rng) {
  return static_cast<uint16_t>(rng() % 4 == 0 ? 8100 + rng() % 200 : rng() % 8192);
}

uint16_t random_segment(std::mt19937& rng) { return static_cast<uint16_t>(VIDEO_SEGMENT + 0x200 * (rng() % 4)); }

TEST(EgaRuns, PaintingRunsEndAsTheCyclesOneByOne) {
  std::mt19937 rng(1);
  for (int trial = 0; trial < 300; ++trial) {
    Pair c = random_cards(rng);
    const uint16_t segment = random_segment(rng);
    const int count = static_cast<int>(rng() % 50);
    EgaPainter paint(*c.runs, segment);
    for (int i = 0; i < count; ++i) {
      const uint16_t offset = random_offset(rng);
      const auto mask = static_cast<uint8_t>(rng());
      paint.cycle(offset, mask);
      ega_out_gc(*c.single, static_cast<uint16_t>(GC_BIT_MASK | mask << 8));
      ega_read_write(*c.single, segment, offset, 0);
    }
    paint.finish();
    expect_same(*c.runs, *c.single, trial);
  }
}

TEST(EgaRuns, CopyingRunsEndAsTheCyclesOneByOne) {
  std::mt19937 rng(2);
  for (int trial = 0; trial < 300; ++trial) {
    Pair c = random_cards(rng);
    const uint16_t source = random_segment(rng);
    const uint16_t segment = random_segment(rng);
    const int count = static_cast<int>(rng() % 50);
    EgaCopier copy(*c.runs, source, segment);
    for (int i = 0; i < count; ++i) {
      const uint16_t offset = random_offset(rng);
      copy.cycle(offset);
      ega_write(*c.single, segment, offset, ega_read(*c.single, source, offset));
    }
    copy.finish();
    expect_same(*c.runs, *c.single, trial);
  }
}

// Sprites painted whole against their cycles one by one: random sprites, shifts, row counts and
// registers, at offsets near and past a page's end and on segments off a page's start, so that
// both the fast path and the plain rule are taken.
TEST(EgaBlocks, SpritesPaintedWholeEndAsTheirCyclesOneByOne) {
  std::mt19937 rng(3);
  int fast = 0;
  for (int trial = 0; trial < 2000; ++trial) {
    Pair c = random_cards(rng);
    const uint16_t segment = rng() % 8 == 0 ? static_cast<uint16_t>(VIDEO_SEGMENT + rng() % 0x800) : random_segment(rng);
    const uint16_t offset = random_offset(rng);
    const int count = 1 + static_cast<int>(rng() % 16);
    const int shift = static_cast<int>(rng() % 8);
    std::array<uint8_t, 32> rows{};
    for (uint8_t& b : rows) b = rng() % 4 == 0 ? 0 : static_cast<uint8_t>(rng());
    const bool plain = (c.runs->graphics_mode & 3) == 0 && c.runs->enable_set_reset == 0x0F &&
                       (c.runs->data_rotate & 0x18) == 0;
    fast += plain && offset + 40 * (count - 1) + 3 < PAGE_BYTES && (segment - VIDEO_SEGMENT) % 0x200 == 0;

    ega_paint_sprite(*c.runs, segment, offset, rows.data(), count, shift);
    for (int r = 0; r < count; ++r) {
      const uint32_t bits = (uint32_t{rows[2 * r]} << 16 | uint32_t{rows[2 * r + 1]} << 8) >> shift;
      const auto at = static_cast<uint16_t>(offset + 40 * r);
      const auto cycle = [&](uint16_t where, uint32_t mask) {
        ega_out_gc(*c.single, static_cast<uint16_t>(GC_BIT_MASK | (mask & 0xFF) << 8));
        ega_read_write(*c.single, segment, where, 0);
      };
      if (shift != 0) cycle(static_cast<uint16_t>(at + 2), bits);
      cycle(at, bits >> 16);
      cycle(static_cast<uint16_t>(at + 1), bits >> 8);
    }
    expect_same(*c.runs, *c.single, trial);
  }
  EXPECT_GT(fast, 400);  // the fast path was taken often enough to count
}

TEST(EgaBlocks, BlocksCopiedWholeEndAsTheirCyclesOneByOne) {
  std::mt19937 rng(4);
  for (int trial = 0; trial < 2000; ++trial) {
    Pair c = random_cards(rng);
    if (rng() % 2 == 0) c.runs->graphics_mode = c.single->graphics_mode = 1;  // the erase's write mode
    const uint16_t source = rng() % 8 == 0 ? static_cast<uint16_t>(VIDEO_SEGMENT + rng() % 0x800) : random_segment(rng);
    const uint16_t segment = random_segment(rng);
    const uint16_t offset = random_offset(rng);
    const int count = 1 + static_cast<int>(rng() % 16);
    const int width = 1 + static_cast<int>(rng() % 3);
    ega_copy_block(*c.runs, source, segment, offset, count, width);
    for (int r = 0; r < count; ++r)
      for (int k = 0; k < width; ++k) {
        const auto at = static_cast<uint16_t>(offset + 40 * r + k);
        ega_write(*c.single, segment, at, ega_read(*c.single, source, at));
      }
    expect_same(*c.runs, *c.single, trial);
  }
}

}  // namespace
