// Text into the three text pages, the points pop-up, the death animation and the level-clear
// flash, watched on the pixels and at every moment the clock moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "display/drawing.h"
#include "display/effects.h"
#include "display/render.h"
#include "display_test_support.h"
#include "shell/timer.h"
#include "test_support.h"

namespace vormix {
namespace {

using namespace testing;

// Keeps each new state of a watched value, as the clock is about to move.
template <typename Value>
struct Watcher : platform::Host {
  std::function<Value()> look;
  std::vector<Value> states;
  void before_advance(platform::Machine&, uint64_t) override {
    Value v = look();
    if (states.empty() || !(states.back() == v)) states.push_back(v);
  }
};

class EffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    enter_graphics_mode(*p);
    install_timer_handler(*p);
    fill_page(*p, 2, 2);
    auto& v = p->machine.ega.vram;
    std::copy_n(v.begin() + 2 * 8192, 8192, v.begin());
    std::copy_n(v.begin() + 2 * 8192, 8192, v.begin() + 8192);
    p->game.pill_flags = 0;
    const int16_t spots[5] = {2005, 2405, 3619, 4179, 5139};
    for (int a = 0; a < ACTOR_COUNT; ++a) {
      p->actors.pos[a] = spots[a];
      p->actors.shift[a] = static_cast<int16_t>(a == 2 ? 5 : a);
      p->actors.move_dir[a] = DIR_NONE;
      p->actors.heading[a] = DIR_LEFT;
      p->actors.speed[a] = 1;
      p->actors.face_frames[a] = a == HERO ? data::hero_open_frames.data() : data::monster_eyes_frames.data();
      p->actors.face_colour[a] = a == HERO ? 14 : 15;
      p->actors.body_frame[a] = a == HERO ? nullptr : &data::monster_body_frames[0];
      p->actors.body_colour[a] = data::actor_colours[a];
    }
    render_frame(*p, 0);  // the actors now stand on page 0, on screen
  }
  void TearDown() override { p->machine.host = nullptr; }

  // The 16 x 24 pixels at a plane offset of a page.
  std::vector<uint8_t> block(int page, int16_t pos) const {
    std::vector<uint8_t> out;
    for (int r = 0; r < 16; ++r)
      for (int dx = 0; dx < 24; ++dx) out.push_back(pixel(*p, page, pos % 40 * 8 + dx, pos / 40 + r));
    return out;
  }

  std::unique_ptr<Program> p = make_program();
};

bool bit_at(const data::Mask16& m, int r, int x) { return x < 16 && (m.row(r) >> (15 - x) & 1) != 0; }

TEST_F(EffectsTest, DrawTextWritesExactlyLengthCharactersIntoPagesZeroOneAndTwo) {
  enter_graphics_mode(*p);
  fill_page(*p, 3, 9);
  const auto page3 = page_words(*p, 3);
  draw_text(*p, "PLAYER 1 and more", 8, 0, 16, 15);

  auto reference = std::make_unique<platform::Ega>();
  platform::bios_set_video_mode(*reference, 0x0D);
  platform::bios_write_string(*reference, "PLAYER 1", 8, 0, 16, 0, 15);
  for (int page = 0; page < 3; ++page)
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) ASSERT_EQ(pixel(*p, page, x, y), platform::ega_pixel(*reference, 0, x, y)) << page;
  EXPECT_TRUE(changed_offsets(*p, 3, page3).empty());
  EXPECT_EQ(p->machine.ega.bit_mask, 0xFF);
  EXPECT_TRUE(standing_registers(*p));
}

// The eaten monster and the hero vanish from the screen, the number appears unshifted at the
// monster's place, the other monsters stay; nothing touches the hidden page.
TEST_F(EffectsTest, ShowPointsErasesPaintsTheNumberAndPauses) {
  const auto hidden = page_words(*p, 1);
  const auto monster1 = block(0, p->actors.pos[1]);
  p->game.score = 100;
  const uint64_t ticks = p->machine.ticks;

  show_points(*p, 1, 2);

  EXPECT_EQ(p->shell.tune_base, data::TUNE_BONUS);
  EXPECT_EQ(p->game.score, 140);
  EXPECT_GE(p->machine.ticks - ticks, 18u);
  EXPECT_LE(p->machine.ticks - ticks, 19u);
  const int16_t pos = p->actors.pos[2];
  const auto& number = data::points_masks[1];
  for (int r = 0; r < 16; ++r)
    for (int dx = 0; dx < 24; ++dx) {
      const int x = pos % 40 * 8 + dx, y = pos / 40 + r;
      ASSERT_EQ(pixel(*p, 0, x, y), bit_at(number, r, dx) ? 15 : pixel(*p, 2, x, y)) << dx << "," << r;
    }
  EXPECT_EQ(block(0, p->actors.pos[HERO]), block(2, p->actors.pos[HERO]));
  EXPECT_EQ(block(0, p->actors.pos[1]), monster1);
  EXPECT_NE(block(0, p->actors.pos[1]), block(2, p->actors.pos[1]));
  EXPECT_TRUE(changed_offsets(*p, 1, hidden).empty());
  EXPECT_TRUE(standing_registers(*p));
}

// The next frame's erase of the shown page removes the pop-up when the actor has not moved.
TEST_F(EffectsTest, PopUpGoesWithTheNextFrame) {
  show_points(*p, 11, HERO);
  EXPECT_EQ(p->game.score, 900);
  render_frame(*p, 0);
  render_frame(*p, 0);
  erase_actors_shown(*p);
  EXPECT_TRUE(changed_offsets(*p, 0, page_words(*p, 2)).empty());
}

TEST_F(EffectsTest, DeathAnimationShowsEachStageAndLeavesNoActorOnScreen) {
  Watcher<std::vector<uint8_t>> watcher;
  watcher.look = [&] { return block(0, p->actors.pos[HERO]); };
  p->machine.host = &watcher;
  const auto hidden = page_words(*p, 1);
  const uint64_t ticks = p->machine.ticks;

  death_animation(*p);
  p->machine.host = nullptr;

  EXPECT_EQ(p->shell.tune_base, data::TUNE_DEATH);
  EXPECT_GE(p->machine.ticks - ticks, 35u);
  EXPECT_LE(p->machine.ticks - ticks, 36u);
  // The shown page is the background page again; the hidden one was never touched.
  EXPECT_TRUE(changed_offsets(*p, 0, page_words(*p, 2)).empty());
  EXPECT_TRUE(changed_offsets(*p, 1, hidden).empty());
  EXPECT_TRUE(standing_registers(*p));

  // Each stage in yellow over the background, earlier stages' pixels black.
  const auto background = block(2, p->actors.pos[HERO]);
  const data::Mask16* stages[5] = {&data::hero_open_frames[DIR_UP], &data::hero_shut_frames[1],
                                   &data::hero_shut_frames[2], &data::hero_shut_frames[3], &data::hero_shut_frames[4]};
  std::vector<std::vector<uint8_t>> expected;
  std::vector<uint8_t> black(16 * 24, 0);
  for (int s = 0; s < 5; ++s) {
    std::vector<uint8_t> picture = background;
    for (int r = 0; r < 16; ++r)
      for (int dx = 0; dx < 16; ++dx) {
        if (black[24 * r + dx]) picture[24 * r + dx] = 0;
        if (bit_at(*stages[s], r, dx)) picture[24 * r + dx] = 14;
      }
    expected.push_back(picture);
    for (int r = 0; r < 16; ++r)
      for (int dx = 0; dx < 16; ++dx)
        if (bit_at(*stages[s], r, dx) || (s == 0 && bit_at(data::hero_shut_frames[0], r, dx))) black[24 * r + dx] = 1;
  }
  ASSERT_EQ(watcher.states.size(), 6u);  // the hero as drawn, then the five stages
  EXPECT_NE(watcher.states[0], background);
  for (int s = 0; s < 5; ++s) EXPECT_EQ(watcher.states[s + 1], expected[s]) << "stage " << s;
}

TEST_F(EffectsTest, DeathAnimationWaitsEmptyACrowdedKeyBuffer) {
  for (int k = 0; k < 9; ++k) platform::keyboard_push(p->machine.keyboard, {0x1E, 'a'});
  death_animation(*p);
  EXPECT_EQ(platform::keyboard_count(p->machine.keyboard), 0);
}

TEST_F(EffectsTest, LevelClearFlashSwapsBlueAndWhiteFourTimesAndRestoresThem) {
  using Pair = std::pair<uint8_t, uint8_t>;
  Watcher<std::array<uint8_t, 16>> watcher;
  watcher.look = [&] { return p->machine.ega.palette; };
  p->machine.host = &watcher;
  const auto palette = p->machine.ega.palette;
  const auto pages = std::array{page_words(*p, 0), page_words(*p, 1), page_words(*p, 2), page_words(*p, 3)};
  for (int k = 0; k < 9; ++k) platform::keyboard_push(p->machine.keyboard, {0x1E, 'a'});
  const uint64_t ticks = p->machine.ticks;

  level_clear_flash(*p);
  p->machine.host = nullptr;

  ASSERT_EQ(watcher.states.size(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    auto swapped = palette;
    if (i % 2 == 0) swapped[1] = 0x17, swapped[15] = 0x01;
    EXPECT_EQ(watcher.states[i], swapped) << i;
  }
  EXPECT_EQ(Pair(p->machine.ega.palette[1], p->machine.ega.palette[15]), Pair(0x01, 0x17));
  EXPECT_EQ(p->machine.ega.palette, palette);
  EXPECT_GE(p->machine.ticks - ticks, 40u);
  EXPECT_LE(p->machine.ticks - ticks, 41u);
  for (int page = 0; page < 4; ++page) EXPECT_TRUE(changed_offsets(*p, page, pages[page]).empty()) << page;
  EXPECT_EQ(platform::keyboard_count(p->machine.keyboard), 7);  // trimmed, not emptied
  EXPECT_TRUE(standing_registers(*p));
}

}  // namespace
}  // namespace vormix
