/*
 * Checks that shown_page_update keeps a decoded picture equal to a full render and reports which
 * bytes of each row differ from the picture it held before. Each test passes one ShownPage through
 * successive updates, altering the Ega in between, so the order of calls matters: the first update
 * sets the baseline for the next.
 */
#include "sdl/shown_page.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace vormix::frontend {
namespace {

using platform::Ega;
using platform::PAGE_BYTES;
using platform::SCREEN_HEIGHT;
using platform::SCREEN_WIDTH;
using Changes = RowChanges;

// The noise goes in after the mode set, so it overwrites whatever that left in vram; a fixed seed
// gives the same picture every run.
std::unique_ptr<Ega> random_screen(uint32_t seed) {
  auto ega = std::make_unique<Ega>();
  platform::bios_set_video_mode(*ega, 0x0D);
  std::mt19937 random(seed);
  for (uint32_t& w : ega->vram) w = static_cast<uint32_t>(random());
  return ega;
}

std::vector<uint32_t> rendered(const Ega& ega) {
  std::vector<uint32_t> p(SCREEN_WIDTH * SCREEN_HEIGHT);
  platform::ega_render_xrgb(ega, p.data());
  return p;
}

int changed_rows(const Changes& c) {
  int n = 0;
  for (uint64_t r : c) n += r != 0;
  return n;
}

// One bit for each of a row's 40 bytes, bit 0 being the leftmost eight pixels.
constexpr uint64_t ALL_COLUMNS = (uint64_t{1} << 40) - 1;

TEST(ShownPage, TheFirstLookDecodesTheWholePictureAsTheCardShowsIt) {
  const auto ega = random_screen(1);
  ShownPage s;
  Changes c;
  shown_page_update(s, *ega, c);
  EXPECT_EQ(s.pixels, rendered(*ega));
  EXPECT_EQ(changed_rows(c), SCREEN_HEIGHT);
  EXPECT_EQ(c[0], ALL_COLUMNS);
}

TEST(ShownPage, OnlyTheBytesThatChangedAreReportedAndTheyStayRight) {
  const auto ega = random_screen(2);
  ShownPage s;
  Changes c;
  shown_page_update(s, *ega, c);
  // The same `c` is passed again still full from the first look, so an update has to clear old
  // bits as well as set new ones.
  shown_page_update(s, *ega, c);
  EXPECT_EQ(changed_rows(c), 0);
  // Bytes 5 and 9 of row 17 and byte 39 of row 199.
  ega->vram[17 * 40 + 5] ^= 0x00010000;
  // Word 17 * 40 + 9 = 689; its top bit is plane 3 of the leftmost pixel, yet the report is just
  // bit 9 of row 17.
  ega->vram[17 * 40 + 9] ^= 0x80000000;
  ega->vram[199 * 40 + 39] ^= 0x1;
  shown_page_update(s, *ega, c);
  EXPECT_EQ(changed_rows(c), 2);
  EXPECT_EQ(c[17], (uint64_t{1} << 5) | (uint64_t{1} << 9));
  EXPECT_EQ(c[199], uint64_t{1} << 39);
  EXPECT_EQ(s.pixels, rendered(*ega));
}

TEST(ShownPage, AFlipComparesWithThePictureShownBeforeWhicheverPageHeldIt) {
  const auto ega = random_screen(3);
  // Page 1 is page 0 but for one byte of row 100.
  std::copy(ega->vram.begin(), ega->vram.begin() + PAGE_BYTES, ega->vram.begin() + PAGE_BYTES);
  ega->vram[PAGE_BYTES + 100 * 40 + 20] ^= 0xFF;
  ShownPage s;
  Changes c;
  shown_page_update(s, *ega, c);
  platform::bios_show_page(*ega, 1);
  shown_page_update(s, *ega, c);
  EXPECT_EQ(changed_rows(c), 1);
  EXPECT_EQ(c[100], uint64_t{1} << 20);
  EXPECT_EQ(s.pixels, rendered(*ega));
}

TEST(ShownPage, APaletteChangeRedrawsEverything) {
  const auto ega = random_screen(4);
  ShownPage s;
  Changes c;
  shown_page_update(s, *ega, c);
  // No vram byte changes here, so comparing vram alone would report nothing.
  platform::bios_set_palette_register(*ega, 1, 0x3F);
  shown_page_update(s, *ega, c);
  EXPECT_EQ(changed_rows(c), SCREEN_HEIGHT);
  EXPECT_EQ(c[123], ALL_COLUMNS);
  EXPECT_EQ(s.pixels, rendered(*ega));
}

}  // namespace
}  // namespace vormix::frontend
