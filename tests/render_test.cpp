// The frame renderer: movement into staged places, the shifted two-layer drawing, the flip, the
// erase into the page just hidden, the pill blink; and the icons, the shown-page erase and the
// score digits.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "display/drawing.h"
#include "display/render.h"
#include "display_test_support.h"
#include "test_support.h"

namespace vormix {
namespace {

using namespace testing;

constexpr Frame FULL = [] {
  Frame f{};
  f.bytes.fill(0xFF);
  return f;
}();

struct Sprite {
  int16_t pos;
  int16_t shift;
  int16_t move_dir = DIR_NONE;
  int16_t heading = DIR_UP;
  const Frame* face = nullptr;
  int16_t face_colour = 15;
  const Frame* body = nullptr;
  int16_t body_colour = 4;
};

// The backgrounds hold a busy picture and both display pages start as copies of page 2, so an
// erase shows as nothing at all and any leftover pixel as a difference.
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    enter_graphics_mode(*p);
    fill_page(*p, 2, 2);
    fill_page(*p, 3, 3);
    copy_page(2, 0);
    copy_page(2, 1);
    p->game.pill_flags = 0;
    for (int a = 0; a < ACTOR_COUNT; ++a) place(a, {static_cast<int16_t>(4000 + 3 * a), 0});
  }

  void copy_page(int from, int to) {
    auto& v = p->machine.ega.vram;
    std::copy_n(v.begin() + 8192 * from, 8192, v.begin() + 8192 * to);
  }

  void place(int a, const Sprite& s) {
    ActorTable& t = p->actors;
    t.pos[a] = s.pos;
    t.shift[a] = s.shift;
    t.move_dir[a] = s.move_dir;
    t.heading[a] = s.heading;
    t.speed[a] = 1;
    t.face_frames[a] = s.face;
    t.face_colour[a] = s.face_colour;
    t.body_frame[a] = s.body;
    t.body_colour[a] = s.body_colour;
  }

  std::unique_ptr<Program> p = make_program();
};

bool bit_at(const Frame& f, int row, int sx) { return sx >= 0 && sx < 16 && (f.row(row) >> (15 - sx) & 1) != 0; }
bool bit_at(uint16_t bits, int sx) { return sx >= 0 && sx < 16 && (bits >> (15 - sx) & 1) != 0; }

// The colour one sprite gives the pixel (dx, r) of its 24-pixel-wide block over `under`.
uint8_t drawn_colour(const Sprite& s, int dx, int r, uint8_t under) {
  const int sx = dx - s.shift;
  uint8_t c = under;
  if (s.face != nullptr) {
    if (s.face == data::monster_eyes_frames.data() && (r == 6 || r == 7) && bit_at(data::PUPIL_PATTERN, sx)) c = 0;
    const Frame& f = s.face[s.move_dir == DIR_NONE ? s.heading : s.move_dir];
    if (bit_at(f, r, sx)) c = static_cast<uint8_t>(s.face_colour);
  }
  if (s.body != nullptr && bit_at(*s.body, r, sx)) c = static_cast<uint8_t>(s.body_colour);
  return c;
}

struct DrawCase {
  const char* name;
  Sprite sprite;
};
void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

class ActorDrawingTest : public RenderTest, public ::testing::WithParamInterface<DrawCase> {};

// The picture on the first shown page is exactly the sprite's two layers over the background,
// in a block 2 bytes wide at shift 0 and 3 bytes wide otherwise; the next frame erases it.
TEST_P(ActorDrawingTest, DrawsBothLayersShiftedAndErasesThemTwoFramesLater) {
  const Sprite s = GetParam().sprite;
  place(1, s);
  const auto background = page_words(*p, 2);
  render_frame(*p, 0);

  EXPECT_EQ(p->machine.ega.shown_page, 0);
  const int x0 = s.pos % 40 * 8, y0 = s.pos / 40;
  for (int r = 0; r < 16; ++r)
    for (int dx = 0; dx < 24; ++dx)
      ASSERT_EQ(pixel(*p, 0, x0 + dx, y0 + r), drawn_colour(s, dx, r, pixel(*p, 2, x0 + dx, y0 + r))) << dx << "," << r;
  const auto changed = changed_offsets(*p, 0, background);
  const auto block = block_offsets(s.pos, s.shift == 0 ? 2 : 3);
  for (int offset : changed) EXPECT_NE(std::find(block.begin(), block.end(), offset), block.end()) << offset;
  if (s.shift != 0 && s.body == &FULL) {
    int right_column = 0;
    for (int offset : changed) right_column += offset % 40 == (s.pos + 2) % 40;
    EXPECT_GT(right_column, 0);
  }
  EXPECT_TRUE(changed_offsets(*p, 1, background).empty());

  render_frame(*p, 0);
  EXPECT_TRUE(changed_offsets(*p, 0, background).empty());
  EXPECT_TRUE(standing_registers(*p));
}

const Frame* const EYES = data::monster_eyes_frames.data();

INSTANTIATE_TEST_SUITE_P(
    Sprites, ActorDrawingTest,
    ::testing::Values(DrawCase{"full_shift0", {4100, 0, DIR_NONE, DIR_UP, nullptr, 0, &FULL, 9}},
                      DrawCase{"full_shift3", {4100, 3, DIR_NONE, DIR_UP, nullptr, 0, &FULL, 9}},
                      DrawCase{"full_shift7", {4100, 7, DIR_NONE, DIR_UP, nullptr, 0, &FULL, 9}},
                      DrawCase{"monster_shift0", {3619, 0, DIR_NONE, DIR_LEFT, EYES, 15, &data::monster_body_frames[1], 1}},
                      DrawCase{"monster_shift5", {2005, 5, DIR_NONE, DIR_RIGHT, EYES, 15, &data::monster_body_frames[0], 12}},
                      DrawCase{"eyes_only_shift2", {2005, 2, DIR_NONE, DIR_DOWN, EYES, 15, nullptr, 0}},
                      DrawCase{"frightened_shift6",
                               {2005, 6, DIR_NONE, DIR_UP, data::frightened_face_frames.data(), 15,
                                &data::monster_body_frames[3], 9}},
                      DrawCase{"hero_open_shift1", {5139, 1, DIR_NONE, DIR_LEFT, data::hero_open_frames.data(), 14, nullptr, 0}},
                      DrawCase{"hero_shut_shift4", {5139, 4, DIR_NONE, DIR_RIGHT, nullptr, 14, &data::hero_shut_frames[0], 14}},
                      DrawCase{"nothing", {5139, 4, DIR_NONE, DIR_RIGHT, nullptr, 14, nullptr, 14}}),
    [](const ::testing::TestParamInfo<DrawCase>& param) { return std::string(param.param.name); });

// An actor that steps out of a byte to the left is drawn 3 bytes wide at its new place, and the
// erase two frames later takes its width from that committed shift.
TEST_F(RenderTest, MovingActorsLeaveNothingBehind) {
  place(HERO, {4100, 0, DIR_LEFT, DIR_LEFT, nullptr, 14, &FULL, 14});
  place(0, {2000, 7, DIR_RIGHT, DIR_RIGHT, EYES, 15, &data::monster_body_frames[0], 4});
  place(2, {3000, 0, DIR_DOWN, DIR_DOWN, EYES, 15, &data::monster_body_frames[1], 2});
  const auto background = page_words(*p, 2);
  render_frame(*p, 0);
  EXPECT_EQ(p->actors.pos[HERO], 4099);
  EXPECT_EQ(p->actors.shift[HERO], 7);
  EXPECT_EQ(p->actors.pos[0], 2001);
  EXPECT_EQ(p->actors.shift[0], 0);
  EXPECT_EQ(p->actors.pos[2], 3040);
  EXPECT_NE(pixel(*p, 0, 4099 % 40 * 8 + 22, 4099 / 40), pixel(*p, 2, 4099 % 40 * 8 + 22, 4099 / 40));

  for (int n = 0; n < 3; ++n) render_frame(*p, 0);
  // The hidden page holds no actor at all after each frame.
  EXPECT_TRUE(changed_offsets(*p, page_number(p->game.drawing_page), background).empty());
  erase_actors_shown(*p);
  EXPECT_TRUE(changed_offsets(*p, 0, background).empty());
  EXPECT_TRUE(changed_offsets(*p, 1, background).empty());
}

TEST_F(RenderTest, MovementIsStagedAndHeadingFollowsMoveDir) {
  struct Probe {
    int captured_pos, captured_shift, captured_heading;
  };
  struct Host : platform::Host {
    Program* program = nullptr;
    std::vector<Probe> seen;
    void before_advance(platform::Machine&, uint64_t) override {}
    void page_shown(platform::Machine&) override {
      seen.push_back({program->actors.pos[3], program->actors.shift[3], program->actors.heading[3]});
    }
  } host;
  host.program = p.get();
  p->machine.host = &host;
  place(3, {4100, 6, DIR_RIGHT, DIR_LEFT, EYES, 15, nullptr, 0});
  p->actors.speed[3] = 2;
  place(4, {4200, 2, DIR_NONE, DIR_DOWN, data::hero_open_frames.data(), 14, nullptr, 0});
  p->game.frame_counter = 32767;

  render_frame(*p, 0);
  p->machine.host = nullptr;

  ASSERT_EQ(host.seen.size(), 1u);
  // On screen already, but the committed place is the old one until the flip is done.
  EXPECT_EQ(host.seen[0].captured_pos, 4100);
  EXPECT_EQ(host.seen[0].captured_shift, 6);
  EXPECT_EQ(host.seen[0].captured_heading, DIR_RIGHT);
  EXPECT_EQ(p->actors.pos[3], 4101);
  EXPECT_EQ(p->actors.shift[3], 0);
  EXPECT_EQ(p->actors.pos[4], 4200);
  EXPECT_EQ(p->actors.shift[4], 2);
  EXPECT_EQ(p->actors.heading[4], DIR_DOWN);
  EXPECT_EQ(p->game.frame_counter, -32768);
}

TEST_F(RenderTest, LaterActorsLieOnTopMonsterZeroOnTopOfAll) {
  for (int a : {HERO, 2, 0}) place(a, {4100, 0, DIR_NONE, DIR_UP, nullptr, 0, &FULL, static_cast<int16_t>(10 + a)});
  render_frame(*p, 0);
  EXPECT_EQ(pixel(*p, 0, 4100 % 40 * 8 + 5, 4100 / 40 + 5), 10);
  place(0, {4000, 0});
  render_frame(*p, 0);
  EXPECT_EQ(pixel(*p, 1, 4100 % 40 * 8 + 5, 4100 / 40 + 5), 12);
}

// Moving up from pixel row 9 of the tunnel, the actor is drawn at row 188 in the same frame;
// its last four rows go into the undisplayed bytes of the page.
TEST_F(RenderTest, TunnelActorMovingUpFromRowNineIsDrawnAtRow188) {
  place(0, {9 * 40 + 19, 0, DIR_UP, DIR_UP, nullptr, 0, &FULL, 13});
  render_frame(*p, 0);
  EXPECT_EQ(p->actors.pos[0], 7539);
  for (int y = 188; y < 200; ++y) EXPECT_EQ(pixel(*p, 0, 19 * 8 + 3, y), 13) << y;
  for (int r = 12; r < 16; ++r)
    for (int k = 0; k < 2; ++k)  // colour 13: planes 0, 2 and 3
      EXPECT_EQ(p->machine.ega.vram[7539 + 40 * r + k], 0xFFFF00FFu) << r;
  for (int r = 0; r < 16; ++r)
    for (int k = 0; k < 2; ++k) EXPECT_EQ(p->machine.ega.vram[379 + 40 * r + k], p->machine.ega.vram[2 * 8192 + 379 + 40 * r + k]);
  EXPECT_EQ(p->machine.ega.out_of_page_accesses, 0u);
}

struct BlinkCase {
  int16_t counter_before;
  uint8_t colour;
};
std::string name_of(const BlinkCase& c) {
  return (c.counter_before < 0 ? "counter_minus" : "counter_") + std::to_string(std::abs(c.counter_before)) + "_colour" +
         std::to_string(c.colour);
}
void PrintTo(const BlinkCase& c, std::ostream* os) { *os << name_of(c); }

class PillBlinkTest : public RenderTest, public ::testing::WithParamInterface<BlinkCase> {};

// Set pills take the blink colour in the new drawing page; clear ones are left as they are.
TEST_P(PillBlinkTest, PillsBlinkByFrameCounter) {
  const BlinkCase c = GetParam();
  for (uint16_t spot : data::PILL_SPOTS) paint_mask(*p, 9, FULL, spot, PAGE_1);
  p->game.pill_flags = 0b0101;
  p->game.frame_counter = c.counter_before;
  render_frame(*p, 0);
  ASSERT_EQ(p->game.drawing_page, PAGE_1);
  for (int bit = 0; bit < 4; ++bit) {
    const uint16_t spot = data::PILL_SPOTS[bit];
    const int x = spot % 40 * 8, y = spot / 40;
    for (int r = 0; r < 16; ++r)
      for (int dx = 0; dx < 16; ++dx) {
        const bool inside = bit_at(data::pill_mask, r, dx);
        const uint8_t expected = (bit % 2 == 0 && inside) ? c.colour : 9;
        ASSERT_EQ(pixel(*p, 1, x + dx, y + r), expected) << bit << ": " << dx << "," << r;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Counter, PillBlinkTest,
                         ::testing::Values(BlinkCase{-1, 0}, BlinkCase{14, 0}, BlinkCase{15, 14}, BlinkCase{30, 14},
                                           BlinkCase{31, 0}, BlinkCase{47, 14}, BlinkCase{32766, 14},
                                           BlinkCase{32767, 0}),
                         [](const ::testing::TestParamInfo<BlinkCase>& param) { return name_of(param.param); });

// A pill uncovered by an erased actor gets its blink colour in the same frame.
TEST_F(RenderTest, PillUnderAnErasedActorIsBlinkedAfterTheErase) {
  paint_mask(*p, 14, data::pill_mask, 967, PAGE_2);
  copy_page(2, 0);
  copy_page(2, 1);
  p->game.pill_flags = 1;
  p->game.frame_counter = 1;
  place(HERO, {967, 0, DIR_NONE, DIR_UP, nullptr, 0, &FULL, 10});
  render_frame(*p, 0);  // page 0: the hero over the pill
  EXPECT_EQ(pixel(*p, 0, 7 * 8 + 7, 24 + 7), 10);
  render_frame(*p, 0);  // page 0: the hero erased, the pill put back and then blinked black
  EXPECT_EQ(pixel(*p, 0, 7 * 8 + 7, 24 + 7), 0);
  EXPECT_EQ(pixel(*p, 0, 7 * 8 + 1, 24 + 1), pixel(*p, 2, 7 * 8 + 1, 24 + 1));
}

TEST_F(RenderTest, ScoreIsPrintedOnlyWhenAskedAndOnlyIntoTheDrawingPage) {
  print_score(*p, 11, 0);
  print_score(*p, 11, 1);
  const auto page0 = page_words(*p, 0), page1 = page_words(*p, 1);
  p->game.score = 1234;
  render_frame(*p, 0);
  render_frame(*p, 0);
  EXPECT_TRUE(changed_offsets(*p, 0, page0).empty());
  EXPECT_TRUE(changed_offsets(*p, 1, page1).empty());

  render_frame(*p, 1);  // draws page 0
  auto reference = make_program();
  enter_graphics_mode(*reference);
  print_score(*reference, 1234, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 17 * 8; x < 23 * 8; ++x) ASSERT_EQ(pixel(*p, 0, x, y), pixel(*reference, 0, x, y));
  EXPECT_TRUE(changed_offsets(*p, 1, page1).empty());
  EXPECT_TRUE(standing_registers(*p));
}

struct ScoreCase {
  uint16_t value;
  const char* digits;
};
std::string name_of(const ScoreCase& c) { return "tens_" + std::to_string(c.value) + "_shown_" + c.digits; }
void PrintTo(const ScoreCase& c, std::ostream* os) { *os << name_of(c); }

class PrintScoreTest : public RenderTest, public ::testing::WithParamInterface<ScoreCase> {};

// The six cells hold exactly the glyphs the BIOS writes for the digits, nothing else changes.
TEST_P(PrintScoreTest, SixDigitsOfTheValueInTens) {
  const ScoreCase c = GetParam();
  const auto before = page_words(*p, 1);
  print_score(*p, c.value, 1);

  auto reference = std::make_unique<platform::Ega>();
  platform::bios_set_video_mode(*reference, 0x0D);
  for (uint8_t i = 0; i < 6; ++i) {
    platform::bios_set_cursor(*reference, 1, 0, static_cast<uint8_t>(17 + i));
    platform::bios_write_char(*reference, static_cast<uint8_t>(c.digits[i]), 1, 7);
  }
  for (int y = 0; y < 8; ++y)
    for (int x = 17 * 8; x < 23 * 8; ++x) ASSERT_EQ(pixel(*p, 1, x, y), platform::ega_pixel(*reference, 1, x, y));
  for (int offset : changed_offsets(*p, 1, before)) {
    EXPECT_LT(offset, 320);
    EXPECT_GE(offset % 40, 17);
    EXPECT_LE(offset % 40, 22);
  }
  EXPECT_EQ(p->machine.ega.bit_mask, 0xFF);
  EXPECT_TRUE(standing_registers(*p));
}

INSTANTIATE_TEST_SUITE_P(Values, PrintScoreTest,
                         ::testing::Values(ScoreCase{1234, "012340"}, ScoreCase{0, "000000"},
                                           ScoreCase{65535, "655350"}, ScoreCase{10, "000100"}),
                         [](const ::testing::TestParamInfo<ScoreCase>& param) { return name_of(param.param); });

TEST_F(RenderTest, DrawIconPaintsPagesZeroOneAndTheBackgroundPageOnly) {
  enter_graphics_mode(*p);
  p->game.background_page = PAGE_3;
  const data::Icon& cherries = data::icon_sprites[0];
  draw_icon(*p, 1, 0, 2, 4);
  for (int page : {0, 1, 3})
    for (int r = 0; r < 16; ++r)
      for (int x = 0; x < 16; ++x) {
        const uint8_t expected = bit_at(cherries.layer2, r, x) ? 4 : bit_at(cherries.layer1, r, x) ? 2 : 0;
        ASSERT_EQ(pixel(*p, page, x, r), expected) << page << ": " << x << "," << r;
      }
  for (uint32_t word : page_words(*p, 2)) ASSERT_EQ(word, 0u);

  draw_icon(*p, 1, 0, 0, 0);
  for (int page = 0; page < 4; ++page)
    for (uint32_t word : page_words(*p, page)) ASSERT_EQ(word, 0u);
  EXPECT_TRUE(standing_registers(*p));
}

TEST_F(RenderTest, EraseActorsShownUsesTheCommittedShift) {
  place(1, {3000, 3, DIR_NONE, DIR_UP, nullptr, 0, &FULL, 6});
  place(HERO, {3100, 0, DIR_NONE, DIR_UP, nullptr, 0, &FULL, 14});
  const auto background = page_words(*p, 2);
  render_frame(*p, 0);
  EXPECT_FALSE(changed_offsets(*p, 0, background).empty());
  erase_actors_shown(*p);
  EXPECT_TRUE(changed_offsets(*p, 0, background).empty());
  EXPECT_TRUE(standing_registers(*p));
}

}  // namespace
}  // namespace vormix
