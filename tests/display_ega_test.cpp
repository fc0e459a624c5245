// The drawing primitives: mode entry and exit, mask painting, block copies, the palette, the
// text bracket and the page flip, each checked on the pixels and on the register state.
#include <gtest/gtest.h>

#include "display/drawing.h"
#include "display_test_support.h"
#include "platform/machine.h"
#include "test_support.h"

namespace vormix {
namespace {

using namespace testing;
using platform::Ega;

// Each test gets its own Program, already in graphics mode. The member p is built with the fixture
// object, before SetUp runs, and ega() refers into it, so the reference is good just as long as p
// is.
class EgaTest : public ::testing::Test {
 protected:
  void SetUp() override { enter_graphics_mode(*p); }
  std::unique_ptr<Program> p = make_program();
  Ega& ega() { return p->machine.ega; }
};

// A 16 x 16 mask with a bit of everything: full bytes, single bits, empty rows, both halves.
constexpr data::Mask16 SAMPLE = data::mask_from_art(
    "################"
    "#..............#"
    "#.####....####.#"
    "................"
    "#.#.#.#.#.#.#.#."
    ".#.#.#.#.#.#.#.#"
    "........########"
    "########........"
    "...##......##..."
    "..####....####.."
    "................"
    "#..............."
    "...............#"
    ".......##......."
    "......#..#......"
    "################");

TEST_F(EgaTest, EnterGraphicsModeClearsEveryPageAndSetsTheStandingRegisters) {
  // The pages are filled and the registers moved off their standing values first. SetUp has
  // already entered the mode once, so without this the second call would have nothing to put
  // right.
  for (int page = 0; page < 4; ++page) fill_page(*p, page, 7u + page);
  p->game.drawing_page = PAGE_1;
  gc_write(*p, platform::GC_GRAPHICS_MODE, 1);
  gc_write(*p, platform::GC_READ_MAP_SELECT, 0);
  gc_write(*p, platform::GC_ENABLE_SET_RESET, 0);
  gc_write(*p, platform::GC_DATA_ROTATE, 0x18);
  bios_show_page(ega(), 1);

  enter_graphics_mode(*p);

  // An ASSERT, so that a failure stops at the first word and does not report thousands.
  for (uint32_t word : ega().vram) ASSERT_EQ(word, 0u);
  EXPECT_TRUE(standing_registers(*p));
  EXPECT_EQ(p->game.drawing_page, PAGE_0);
  EXPECT_EQ(ega().shown_page, 0);
  EXPECT_EQ(ega().palette[1], 0x01);
  EXPECT_EQ(ega().palette[15], 0x17);
  // A page shows 200 lines of 40 bytes, so 7999 is the last displayed byte, and 8191 is the last
  // byte of the page itself.
  for (uint16_t segment : {PAGE_0, PAGE_1, PAGE_2, PAGE_3})
    for (int offset : {0, 4000, 7999, 8191}) EXPECT_EQ(platform::ega_read(ega(), segment, static_cast<uint16_t>(offset)), 0);
}

TEST_F(EgaTest, ByteReadGivesThePlaneThreeBitsOfEightPixels) {
  const uint8_t colours[8] = {14, 15, 1, 0, 12, 2, 9, 7};
  for (int x = 0; x < 8; ++x) set_pixel(*p, 2, 80 + x, 33, colours[x]);
  // Plane 3 is the bit worth 8 in a colour, and the leftmost pixel is the top bit. Of these
  // colours 14, 15, 12 and 9 have it, at places 0, 1, 4 and 6: binary 11001010, or 0xCA.
  EXPECT_EQ(platform::ega_read(ega(), PAGE_2, uint16_t{33 * 40 + 10}), 0xCA);
}

TEST_F(EgaTest, LeaveGraphicsModeResetsTheRegistersAndReturnsToText) {
  // Painting first leaves colour 12 in set/reset, so the zero found afterwards comes from leaving
  // the mode.
  paint_mask(*p, 12, SAMPLE, 100, PAGE_0);
  leave_graphics_mode(*p);
  EXPECT_EQ(ega().set_reset, 0);
  EXPECT_EQ(ega().enable_set_reset, 0);
  EXPECT_EQ(ega().data_rotate, 0);
  EXPECT_EQ(ega().bit_mask, 0xFF);
  EXPECT_EQ(ega().video_mode, 0x03);
}

// Mask bits take the colour, every other pixel of the page keeps its own, whatever the colour.
TEST_F(EgaTest, PaintMaskChangesExactlyTheMaskBits) {
  constexpr uint16_t offset = 60 * 40 + 13;
  // Colour 0 has to clear all four planes and 15 has to set them all, while 14 and 9 need some of
  // each.
  for (uint8_t colour : {uint8_t{14}, uint8_t{0}, uint8_t{9}, uint8_t{15}}) {
    SCOPED_TRACE(int{colour});
    fill_page(*p, 1, colour);
    std::array<uint8_t, 256> under{};
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) under[16 * y + x] = pixel(*p, 1, 13 * 8 + x, 60 + y);
    const auto before = page_words(*p, 1);

    paint_mask(*p, colour, SAMPLE, offset, PAGE_1);

    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool on = (SAMPLE.row(y) & (0x8000 >> x)) != 0;
        ASSERT_EQ(pixel(*p, 1, 13 * 8 + x, 60 + y), on ? colour : under[16 * y + x]) << x << "," << y;
      }
    const auto block = block_offsets(offset, 2);
    // Changed bytes need only lie inside the block. Some rows of the mask are empty, and a pixel
    // may already have had the colour, so not every byte of it need change.
    for (int changed : changed_offsets(*p, 1, before))
      EXPECT_NE(std::find(block.begin(), block.end(), changed), block.end()) << changed;
    EXPECT_EQ(ega().set_reset, colour);
    EXPECT_TRUE(standing_registers(*p));
  }
}

TEST_F(EgaTest, PaintMaskOverMazeColoursGivesTheNewColourOnlyUnderTheBits) {
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) set_pixel(*p, 0, x, 20 + y, (x + y) % 2 ? 1 : 15);
  paint_mask(*p, 14, SAMPLE, 20 * 40, PAGE_0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool on = (SAMPLE.row(y) & (0x8000 >> x)) != 0;
      EXPECT_EQ(pixel(*p, 0, x, 20 + y), on ? 14 : ((x + y) % 2 ? 1 : 15));
    }
}

TEST_F(EgaTest, PaintMaskAtColumn39WrapsIntoTheNextLine) {
  data::Mask16 full{};
  full.bytes.fill(0xFF);
  // Byte 39 is the last of its line, so the mask's right half goes to the next byte in memory: the
  // first of the line below. That is why it shows at x 0 to 7, one line lower.
  paint_mask(*p, 10, full, 20 * 40 + 39, PAGE_0);
  for (int y = 20; y < 36; ++y)
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(pixel(*p, 0, 312 + x, y), 10);
      EXPECT_EQ(pixel(*p, 0, x, y + 1), 10);
      EXPECT_EQ(pixel(*p, 0, 8 + x, y + 1), 0);
    }
  EXPECT_EQ(pixel(*p, 0, 0, 20), 0);
}

TEST_F(EgaTest, PaintMaskTouchesOnlyItsPage) {
  const auto others = std::array{page_words(*p, 0), page_words(*p, 1), page_words(*p, 2)};
  paint_mask(*p, 13, SAMPLE, 4000, PAGE_3);
  for (int page = 0; page < 3; ++page) EXPECT_TRUE(changed_offsets(*p, page, others[page]).empty()) << page;
  EXPECT_EQ(pixel(*p, 3, 0, 100), 13);
}

// The expected width follows from the shift: two bytes for a 16-pixel block at shift 0 or with no
// actor, three when a shift moves it off the byte boundary. The background is given as a page
// segment, not a page number.
struct BlockCase {
  int actor;
  int16_t shift;
  uint16_t offset;
  uint16_t background;
  int width;
};

// A case's name in the test's name and in what the test prints of it.
std::string name_of(const BlockCase& c) {
  // Test names may hold only letters, digits and underscores, and must differ within the suite, so
  // these parts have to tell the cases apart.
  return (c.actor == NO_ACTOR ? std::string("none") : "actor" + std::to_string(c.actor)) + "_shift" + std::to_string(c.shift) +
         "_at" + std::to_string(c.offset) + "_from" + std::to_string(page_number(c.background));
}
// The test library finds this by argument lookup, so it must stay in the namespace of BlockCase.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << name_of(c); }

class RestoreBlockTest : public EgaTest, public ::testing::WithParamInterface<BlockCase> {};

// The destination's block equals the background page's; nothing else anywhere changes.
TEST_P(RestoreBlockTest, CopiesTheBlockFromTheBackgroundPage) {
  const BlockCase c = GetParam();
  for (int page = 0; page < 4; ++page) fill_page(*p, page, 100u + page);
  p->game.background_page = c.background;
  // All the other actors get shift 5, so using the wrong actor's shift, or any shift for NO_ACTOR,
  // would copy three bytes where a case expects two.
  p->actors.shift.fill(5);
  if (c.actor != NO_ACTOR) p->actors.shift[c.actor] = c.shift;
  const auto before = std::array{page_words(*p, 0), page_words(*p, 1), page_words(*p, 2), page_words(*p, 3)};

  // In write mode 1 a write stores what the last read latched, so one byte access copies all four
  // planes. restore_block is called with this mode already set, and the caller puts mode 0 back.
  gc_write(*p, platform::GC_GRAPHICS_MODE, 1);
  restore_block(*p, c.actor, c.offset, PAGE_1);
  gc_write(*p, platform::GC_GRAPHICS_MODE, 0);

  const auto block = block_offsets(c.offset, c.width);
  // This is equality, not containment, so the copy must change each byte of the block. That relies
  // on the pages having been filled differently.
  EXPECT_EQ(changed_offsets(*p, 1, before[1]), block);
  const int source = page_number(c.background);
  // A vram word holds the four planes of one byte offset, and pages are 8192 words apart. The
  // destination is page 1.
  for (int offset : block) EXPECT_EQ(ega().vram[8192 + offset], ega().vram[8192 * source + offset]) << offset;
  for (int page : {0, 2, 3}) EXPECT_TRUE(changed_offsets(*p, page, before[page]).empty()) << page;
  EXPECT_TRUE(standing_registers(*p));
}

INSTANTIATE_TEST_SUITE_P(Widths, RestoreBlockTest,
                         ::testing::Values(BlockCase{NO_ACTOR, 0, 3854, PAGE_2, 2},
                                           BlockCase{2, 0, 5139, PAGE_2, 2},
                                           BlockCase{2, 1, 5139, PAGE_2, 3},
                                           BlockCase{HERO, 7, 5139, PAGE_3, 3},
                                           BlockCase{0, 0, 40 * 40 + 39, PAGE_3, 2},
                                           // bottom of the tunnel: the last rows lie beyond line 199
                                           BlockCase{HERO, 3, 7539, PAGE_2, 3}),
                         [](const ::testing::TestParamInfo<BlockCase>& param) { return name_of(param.param); });

TEST_F(EgaTest, RestoreBlockCopiesTheUndisplayedBytesLikeAnyOthers) {
  fill_page(*p, 2, 1);
  p->actors.shift[HERO] = 0;
  gc_write(*p, platform::GC_GRAPHICS_MODE, 1);
  restore_block(*p, HERO, 7539, PAGE_0);
  gc_write(*p, platform::GC_GRAPHICS_MODE, 0);
  for (int offset : {7539 + 40 * 12, 7539 + 40 * 15 + 1})
    EXPECT_EQ(ega().vram[offset], ega().vram[2 * 8192 + offset]);
  EXPECT_EQ(ega().out_of_page_accesses, 0u);
}

TEST_F(EgaTest, PaletteRegistersChangeColoursWithoutTouchingMemory) {
  paint_mask(*p, 1, SAMPLE, 0, PAGE_0);
  const auto before = page_words(*p, 0);
  set_palette_register(*p, 1, 0x17);
  set_palette_register(*p, 15, 0x01);
  EXPECT_EQ(ega().palette[1], 0x17);
  EXPECT_EQ(ega().palette[15], 0x01);
  EXPECT_TRUE(changed_offsets(*p, 0, before).empty());
  std::vector<uint8_t> rgb(320 * 200 * 3);
  platform::ega_render_rgb(ega(), rgb.data());
  // rgb[0] is the red part of the first pixel. Blue has no red in it, so 0xFF can come only from
  // the changed palette.
  EXPECT_EQ(rgb[0], 0xFF);  // the blue pixel at the top left shows white
}

TEST_F(EgaTest, TextBracketOpensAndClosesSetReset) {
  paint_mask(*p, 3, SAMPLE, 0, PAGE_0);
  text_bracket_begin(*p);
  EXPECT_EQ(ega().bit_mask, 0xFF);
  // While set/reset is enabled, the planes take the set/reset colour in place of the data written.
  // Text drawing that writes its own bytes needs it off and the bit mask fully open.
  EXPECT_EQ(ega().enable_set_reset, 0);
  text_bracket_end(*p);
  EXPECT_TRUE(standing_registers(*p));
}

// Counts the host's notices and what stood on screen at each.
struct FlipWatcher : platform::Host {
  std::vector<std::pair<uint8_t, uint64_t>> shown;  // shown page, cycles
  void before_advance(platform::Machine&, uint64_t) override {}
  void page_shown(platform::Machine& m) override { shown.emplace_back(m.ega.shown_page, m.cycles); }
};

TEST_F(EgaTest, FlipShowsTheDrawingPageSwapsAndWaitsForAFreshRetrace) {
  FlipWatcher host;
  p->machine.host = &host;
  flip_page(*p);
  EXPECT_EQ(ega().shown_page, 0);
  EXPECT_EQ(p->game.drawing_page, PAGE_1);
  const uint64_t first = p->machine.retraces_used;
  // The retrace the flip used is the latest one to have begun, so the flip returned during it and
  // not later.
  EXPECT_EQ(platform::machine_retraces(p->machine), first);

  flip_page(*p);
  EXPECT_EQ(ega().shown_page, 1);
  EXPECT_EQ(p->game.drawing_page, PAGE_0);
  // The second flip must wait for the next retrace. Accepting the one still in progress would
  // leave this number unchanged.
  EXPECT_EQ(p->machine.retraces_used, first + 1);

  flip_page(*p);
  EXPECT_EQ(ega().shown_page, 0);
  // The host is a local of this test and is destroyed before the fixture's p, so the machine must
  // not keep pointing at it.
  p->machine.host = nullptr;

  // One notice per flip, given with the new page already on screen and before the wait.
  ASSERT_EQ(host.shown.size(), 3u);
  EXPECT_EQ(host.shown[0].first, 0);
  EXPECT_EQ(host.shown[1].first, 1);
  EXPECT_EQ(host.shown[2].first, 0);
  // The notice for the second flip carries a time before the retrace it then waited for.
  EXPECT_LT(host.shown[1].second, platform::retrace_start(first + 1));
  EXPECT_TRUE(standing_registers(*p));
}

}  // namespace
}  // namespace vormix
