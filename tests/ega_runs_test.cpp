// Runs of painting and copying cycles against the same cycles one by one: memory, latches, Bit
// Mask and out-of-page count must end alike in every register state, not only the game's.
#include <gtest/gtest.h>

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

}  // namespace
