#include "sdl/screenshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "child_process.h"
#include "icons/hero_icon.h"

namespace vormix::frontend {
namespace {

namespace fs = std::filesystem;
using platform::Ega;

// A mode 0Dh screen with pixel (x, y) in colour `c` on page 0.
void put_pixel(Ega& ega, int x, int y, uint8_t c) {
  uint32_t& word = ega.vram[static_cast<size_t>(y * 40 + x / 8)];
  for (int plane = 0; plane < 4; ++plane)
    if (c & (1 << plane)) word |= (0x80u >> (x % 8)) << (8 * plane);
}

std::unique_ptr<Ega> test_screen() {
  auto ega = std::make_unique<Ega>();
  platform::bios_set_video_mode(*ega, 0x0D);
  put_pixel(*ega, 0, 0, 15);     // white, top left
  put_pixel(*ega, 319, 199, 14);  // yellow, bottom right
  put_pixel(*ega, 160, 100, 4);   // red, middle
  return ega;
}

uint32_t rgb_at(const std::vector<unsigned char>& rgb, int x, int y) {
  const size_t i = (static_cast<size_t>(y) * SHOT_WIDTH + x) * 3;
  return static_cast<uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
}

TEST(Screenshot, EveryPixelBecomesFourWideAndFourPointEightHigh) {
  const auto ega = test_screen();
  const auto rgb = screenshot_rgb(*ega);
  ASSERT_EQ(rgb.size(), size_t{SHOT_WIDTH} * SHOT_HEIGHT * 3);
  // Row 0 covers output rows 0..4 (4.8 of them), column 0 output columns 0..3.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(rgb_at(rgb, x, y), 0xFFFFFFu) << x << "," << y;
  EXPECT_EQ(rgb_at(rgb, 4, 0), 0u);
  EXPECT_EQ(rgb_at(rgb, 0, 5), 0u);
  EXPECT_EQ(rgb_at(rgb, SHOT_WIDTH - 1, SHOT_HEIGHT - 1), 0xFFFF55u);
  EXPECT_EQ(rgb_at(rgb, SHOT_WIDTH - 5, SHOT_HEIGHT - 1), 0u);
  // Pixel row 100 starts at output row 480.
  EXPECT_EQ(rgb_at(rgb, 640, 480), 0xAA0000u);
  EXPECT_EQ(rgb_at(rgb, 640, 479), 0u);
  EXPECT_EQ(rgb_at(rgb, 643, 484), 0xAA0000u);
}

TEST(Screenshot, EachShotGetsTheNextFreeNameInTheDosDirectory) {
  const vormix::testing::ScratchDir scratch("shots");
  const fs::path& dir = scratch.path;
  const auto ega = test_screen();
  std::string error;
  EXPECT_EQ(write_screenshot(*ega, dir.string(), error), (dir / "SHOT0001.PNG").string());
  std::ofstream(dir / "SHOT0002.PNG") << "taken";
  EXPECT_EQ(write_screenshot(*ega, dir.string(), error), (dir / "SHOT0003.PNG").string());
  EXPECT_GT(fs::file_size(dir / "SHOT0001.PNG"), 100u);
  std::ifstream taken(dir / "SHOT0002.PNG");
  std::string text;
  taken >> text;
  EXPECT_EQ(text, "taken");
  fs::remove_all(dir);
  EXPECT_EQ(write_screenshot(*ega, dir.string(), error), "");
  EXPECT_FALSE(error.empty());
}

TEST(HeroIcon, TheHeroInYellowWithAnOutlineOnClearGround) {
  const auto icon = hero_icon_argb(2);
  ASSERT_EQ(icon.size(), size_t{32 * 32});
  const auto at = [&](int x, int y) { return icon[static_cast<size_t>(y * 32 + x)]; };
  EXPECT_EQ(at(0, 0), 0u);           // corner: clear
  EXPECT_EQ(at(12, 16), 0xFFFFFF55u);  // body (pixel 6, 8 of the sprite)
  EXPECT_EQ(at(13, 17), 0xFFFFFF55u);
  EXPECT_EQ(at(0, 16), 0xFF000000u);   // left of the body: outline
  EXPECT_EQ(at(30, 16), 0u);          // the open mouth on the right reaches the edge clear
  int yellow = 0;
  for (uint32_t p : icon) yellow += p == 0xFFFFFF55u;
  EXPECT_GT(yellow, 4 * 120);
}

}  // namespace
}  // namespace vormix::frontend
