#include "sdl/screenshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>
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
  DosDrive folder;
  ASSERT_TRUE(open_dos_drive(folder, dir.string(), error)) << error;
  EXPECT_EQ(write_screenshot(*ega, folder, error), (dir / "SHOT0001.PNG").string());
  std::ofstream(dir / "SHOT0002.PNG") << "taken";
  EXPECT_EQ(write_screenshot(*ega, folder, error), (dir / "SHOT0003.PNG").string());
  EXPECT_GT(fs::file_size(dir / "SHOT0001.PNG"), 100u);
  std::ifstream taken(dir / "SHOT0002.PNG");
  std::string text;
  taken >> text;
  EXPECT_EQ(text, "taken");
  fs::remove_all(dir);
  EXPECT_EQ(write_screenshot(*ega, folder, error), "");
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

// Whatever already has a SHOT name is passed over and never written through: a link to a file
// outside, a dangling link out, a directory. The directory is the one held when the run began,
// even once its name leads elsewhere.
TEST(Screenshot, NeverWritesThroughWhatHasTheName) {
  const fs::path top = fs::temp_directory_path() / ("vormix-shot-links-" + std::to_string(::getpid()));
  fs::remove_all(top);
  fs::create_directories(top / "dos");
  fs::create_directories(top / "outside");
  std::ofstream(top / "outside" / "kept.png") << "outside";
  struct Taken {
    const char* what;
    std::function<void(const fs::path&)> make;
  };
  const std::vector<Taken> cases = {
      {"a link to a file outside", [&](const fs::path& p) { fs::create_symlink(top / "outside" / "kept.png", p); }},
      {"a dangling link out", [&](const fs::path& p) { fs::create_symlink("../outside/made.png", p); }},
      {"a directory", [&](const fs::path& p) { fs::create_directory(p); }},
  };
  const auto ega = test_screen();
  std::string error;
  DosDrive folder;
  ASSERT_TRUE(open_dos_drive(folder, (top / "dos").string(), error)) << error;
  for (const Taken& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(top / "dos")) fs::remove_all(entry.path());
    c.make(top / "dos" / "SHOT0001.PNG");
    EXPECT_EQ(write_screenshot(*ega, folder, error), (top / "dos" / "SHOT0002.PNG").string()) << error;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(top / "dos" / "SHOT0002.PNG")));
    std::ifstream in(top / "outside" / "kept.png");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "outside");
    EXPECT_FALSE(fs::exists(top / "outside" / "made.png"));
  }
  // The DOS directory renamed and a link put where it was: the pictures still go into it.
  fs::rename(top / "dos", top / "moved");
  fs::create_directory_symlink(top / "outside", top / "dos");
  EXPECT_FALSE(write_screenshot(*ega, folder, error).empty()) << error;
  EXPECT_TRUE(fs::exists(top / "moved" / "SHOT0003.PNG"));
  EXPECT_FALSE(fs::exists(top / "outside" / "SHOT0003.PNG"));
  EXPECT_EQ(std::distance(fs::directory_iterator(top / "outside"), fs::directory_iterator()), 1);
  fs::remove_all(top);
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
