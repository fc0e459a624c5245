/*
 * Checks the emulated EGA card by driving it through port writes, memory cycles and BIOS calls,
 * then comparing video memory, registers and rendered pixels with values worked out by hand. A
 * fixture hands each of its tests a fresh card in mode 0Dh with set/reset painting enabled, so
 * tests don't depend on one another, though register changes within a test persist until it
 * changes them back. Video memory is one 32-bit word per byte address with plane 0 in the low
 * byte. Some tests write those words directly to set up a picture, so that a fault in the write
 * path cannot hide itself.
 */
#include "platform/ega.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/font.h"

namespace vormix::platform {
namespace {

// Segments count 16-byte paragraphs, so a step of 0x200 is 0x2000 = 8192 bytes, exactly one page.
constexpr uint16_t PAGE0 = 0xA000, PAGE1 = 0xA200, PAGE2 = 0xA400;

// A card just put into mode 0Dh, with the game's standing register values.
class EgaTest : public ::testing::Test {
 protected:
  // The mode set must come first because it zeroes the Graphics Controller registers. Enable
  // Set/Reset 0x0F then makes all four planes take their colour from Set/Reset, and Read Map
  // Select 3 makes ega_read return plane 3, which is set for colours 8 to 15 only.
  void SetUp() override {
    bios_set_video_mode(ega, 0x0D);
    gc(GC_ENABLE_SET_RESET, 0x0F);
    gc(GC_READ_MAP_SELECT, 3);
  }
  // Packs a word port write: the index goes in the low byte and the value in the high byte.
  void gc(uint8_t index, uint8_t value) { ega_out_gc(ega, static_cast<uint16_t>(value << 8 | index)); }

  // Sets one pixel straight in memory, bypassing the Graphics Controller.
  void put(int page, int x, int y, uint8_t colour) {
    uint32_t& w = ega.vram[page * PAGE_BYTES + y * 40 + x / 8];
    for (int plane = 0; plane < 4; ++plane) {
      // The leftmost pixel is the top bit of each plane's byte. For x = 10 and plane 1 the word is
      // y * 40 + 1 and the bit is 8 + 7 - 2 = 13.
      const uint32_t bit = 1u << (8 * plane + 7 - x % 8);
      w = (colour >> plane & 1) ? (w | bit) : (w & ~bit);
    }
  }
  // Paints a 16 x 16 mask the way the game does: Set/Reset colour, a Bit Mask per byte and a
  // read-and-write of that byte.
  void paint(uint8_t colour, const uint16_t (&rows)[16], uint16_t offset, uint16_t segment) {
    gc(GC_SET_RESET, colour);
    for (int r = 0; r < 16; ++r)
      for (int k = 0; k < 2; ++k) {
        // The high byte of the row goes first, as bit 15 is the leftmost pixel: k = 0 shifts by 8,
        // k = 1 by 0.
        gc(GC_BIT_MASK, static_cast<uint8_t>(rows[r] >> (8 - 8 * k)));
        // The read half loads the latches from this very byte, which keeps the pixels outside the
        // mask. The data 0x5A is arbitrary: with set/reset enabled on every plane it must not show
        // up in the result.
        ega_read_write(ega, segment, static_cast<uint16_t>(offset + 40 * r + k), 0x5A);
      }
  }
  std::vector<uint32_t> shown() {
    std::vector<uint32_t> px(SCREEN_WIDTH * SCREEN_HEIGHT);
    ega_render_xrgb(ega, px.data());
    return px;
  }

  std::unique_ptr<Ega> owner = std::make_unique<Ega>();
  // Refers into owner, so owner has to stay declared before it; members are initialised in
  // declaration order.
  Ega& ega = *owner;
};

TEST_F(EgaTest, ModeSetClearsEveryPageAndLoadsTheDefaults) {
  // Every plane of every word starts non-zero, and the calls below move the palette, page, cursor
  // and registers off their defaults, so a reset that skips one of them is noticed.
  for (uint32_t& w : ega.vram) w = 0xDEADBEEF;
  bios_set_palette_register(ega, 1, 0x17);
  bios_show_page(ega, 1);
  bios_set_cursor(ega, 2, 5, 6);
  gc(GC_BIT_MASK, 0x0F);
  gc(GC_GRAPHICS_MODE, 1);
  bios_set_video_mode(ega, 0x0D);

  for (uint32_t w : ega.vram) ASSERT_EQ(w, 0u);
  for (uint16_t seg : {PAGE0, PAGE1, PAGE2, uint16_t{0xA600}}) EXPECT_EQ(ega_read(ega, seg, 4321), 0);
  // Colours 8 to 15 map to 0x10 to 0x17, not to 8 to 15: in the 200-line modes bit 4 carries the
  // intensity.
  const uint8_t palette[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(ega.palette[i], palette[i]) << i;
  EXPECT_EQ(ega.video_mode, 0x0D);
  EXPECT_EQ(ega.shown_page, 0);
  EXPECT_EQ(ega.cursor_row[2], 0);
  EXPECT_EQ(ega.cursor_col[2], 0);
  EXPECT_EQ(ega.set_reset, 0);
  EXPECT_EQ(ega.enable_set_reset, 0);
  EXPECT_EQ(ega.data_rotate, 0);
  EXPECT_EQ(ega.read_map_select, 0);
  EXPECT_EQ(ega.graphics_mode, 0);
  EXPECT_EQ(ega.bit_mask, 0xFF);
}

TEST_F(EgaTest, TextModeKeepsTheLastPictureAndPalette) {
  put(0, 10, 10, 14);
  bios_set_palette_register(ega, 15, 0x01);
  bios_set_video_mode(ega, 0x03);
  EXPECT_EQ(ega.video_mode, 0x03);
  EXPECT_EQ(ega_pixel(ega, 0, 10, 10), 14);
  EXPECT_EQ(ega.palette[15], 0x01);
}

TEST_F(EgaTest, ReadReturnsThePlaneReadMapSelectNamesAndLoadsAllLatches) {
  // Reading bit 3 of each colour from left to right gives 1,1,0,0,1,0,1,0 = 0xCA, the plane 3
  // byte. Bit 0 gives 0,1,1,0,0,0,1,1 = 0x63 for plane 0.
  const uint8_t colours[8] = {14, 15, 1, 0, 12, 2, 9, 7};
  for (int x = 0; x < 8; ++x) put(2, 8 + x, 3, colours[x]);
  const uint16_t offset = 3 * 40 + 1;
  EXPECT_EQ(ega_read(ega, PAGE2, offset), 0xCA);
  EXPECT_EQ(ega.latches, ega.vram[2 * PAGE_BYTES + offset]);
  // Planes 0..2 of the same pixels: bit values 1, 2 and 4 of each colour.
  const uint8_t planes[3] = {0x63, 0xC5, 0xC9};
  for (uint8_t plane = 0; plane < 3; ++plane) {
    gc(GC_READ_MAP_SELECT, plane);
    EXPECT_EQ(ega_read(ega, PAGE2, offset), planes[plane]) << int(plane);
  }
}

TEST_F(EgaTest, SegmentsAddressSuccessivePagesAndFarOffsetsAreCounted) {
  put(1, 0, 0, 15);
  // The access lands on valid memory yet still counts, because the counter looks at the offset
  // exceeding its own page. The same byte reached through PAGE1 at offset 0 leaves the count
  // alone.
  EXPECT_EQ(ega_read(ega, PAGE0, 0x2000), 0x80) << "A000:2000 is byte 0 of page 1";
  EXPECT_EQ(ega.out_of_page_accesses, 1u);
  EXPECT_EQ(ega_read(ega, PAGE1, 0), 0x80);
  EXPECT_EQ(ega.out_of_page_accesses, 1u);
  // Colour 9 has its plane 3 bit set, so the wrapped read can be told from an empty byte.
  put(0, 0, 0, 9);
  EXPECT_EQ(ega_read(ega, 0xA600, 0x2000), 0x80) << "past page 3 the memory wraps to page 0";
  EXPECT_EQ(ega.out_of_page_accesses, 2u);
}

const uint16_t BLOCK[16] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                            0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
const uint16_t RING[16] = {0x0000, 0x0FF0, 0x1008, 0x2004, 0x4002, 0x4002, 0x8001, 0x8001,
                           0x8001, 0x8001, 0x4002, 0x4002, 0x2004, 0x1008, 0x0FF0, 0x0000};

TEST_F(EgaTest, PaintingSetsExactlyTheMaskBitsOverAnyColours) {
  // Background: columns of colours 1, 15 and 4 in turn under a ring mask.
  const int x0 = 80, y0 = 40;
  // Neighbouring pixels differ in several planes, so a write that disturbs a plane outside the
  // mask shows up at once.
  auto background = [](int x) -> uint8_t { return x % 3 == 0 ? 1 : x % 3 == 1 ? 15 : 4; };
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) put(0, x0 + x, y0 + y, background(x));
  // Colour 0 goes second, over the yellow ring, to prove that painting also clears plane bits and
  // does not merely add them.
  for (uint8_t colour : {uint8_t{14}, uint8_t{0}}) {
    paint(colour, RING, static_cast<uint16_t>(y0 * 40 + x0 / 8), PAGE0);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool on = RING[y] & (0x8000 >> x);
        ASSERT_EQ(ega_pixel(ega, 0, x0 + x, y0 + y), on ? colour : background(x))
            << "colour " << int(colour) << " at " << x << "," << y;
      }
    EXPECT_EQ(ega.set_reset, colour) << "painting leaves the colour in Set/Reset";
  }
  EXPECT_EQ(ega_pixel(ega, 0, x0 - 1, y0), 0);
  EXPECT_EQ(ega_pixel(ega, 0, x0 + 16, y0), 0);
}

TEST_F(EgaTest, ByteColumn39RunsOnIntoColumn0OfTheNextLine) {
  paint(12, BLOCK, 10 * 40 + 39, PAGE0);
  for (int r = 0; r < 16; ++r) {
    for (int x = 0; x < 8; ++x) {
      ASSERT_EQ(ega_pixel(ega, 0, 312 + x, 10 + r), 12);
      ASSERT_EQ(ega_pixel(ega, 0, x, 11 + r), 12) << "right byte of row " << r;
    }
    ASSERT_EQ(ega_pixel(ega, 0, 8, 11 + r), 0);
  }
  EXPECT_EQ(ega_pixel(ega, 0, 0, 10), 0);
}

// One write cycle: the register values, the byte written, the word in memory beforehand and the
// word expected after it. Both words are packed with plane 0 in the low byte, so set/reset on
// planes 0 and 2 gives 0x00FF00FF.
struct WriteCase {
  const char* name;
  // In rotate, the low three bits are the rotate count and bits 3 and 4 choose the function: 0x08
  // is and, 0x10 or, 0x18 xor. Rotating 0x81 right by 3 gives 0x30.
  uint8_t mode, enable_set_reset, set_reset, rotate, bit_mask, data;
  uint32_t latches, expected;
};

// Write modes 0 and 2 literally: Set/Reset or rotated data per plane, then the logical
// function with the latches, then the Bit Mask.
const WriteCase WRITE_CASES[] = {
    {"data to every plane", 0, 0x00, 0x0, 0x00, 0xFF, 0x3C, 0x00000000, 0x3C3C3C3C},
    {"rotated right by 3", 0, 0x00, 0x0, 0x03, 0xFF, 0x81, 0x00000000, 0x30303030},
    {"and with latches", 0, 0x00, 0x0, 0x08, 0xFF, 0xF0, 0x11223344, 0x10203040},
    {"or with latches", 0, 0x00, 0x0, 0x10, 0xFF, 0x0F, 0x11223344, 0x1F2F3F4F},
    {"xor with latches", 0, 0x00, 0x0, 0x18, 0xFF, 0xFF, 0x11223344, 0xEEDDCCBB},
    {"set/reset on planes 0 and 2", 0, 0x05, 0xF, 0x00, 0xFF, 0x00, 0x00000000, 0x00FF00FF},
    {"set/reset clearing", 0, 0x0F, 0x0, 0x00, 0xFF, 0xAA, 0xFFFFFFFF, 0x00000000},
    {"bit mask keeps latch bits", 0, 0x0F, 0xA, 0x00, 0xF0, 0x00, 0x0F0F0F0F, 0xFF0FFF0F},
    {"xor after set/reset", 0, 0x0F, 0x3, 0x18, 0x0F, 0x00, 0x0000FFFF, 0x0000F0F0},
    {"mode 2 colour from data", 2, 0x00, 0x0, 0x00, 0x3C, 0x09, 0x00000000, 0x3C00003C},
    {"mode 2 with or", 2, 0x00, 0x0, 0x10, 0xFF, 0x02, 0x01010101, 0x0101FF01},
};

// The game copies with the latches loaded by a read of one offset and a write to another: the
// bits the Bit Mask keeps out come from those latches, not from the byte written over.
TEST_F(EgaTest, BitsOutsideTheMaskComeFromLatchesLoadedElsewhere) {
  for (int x = 0; x < 8; ++x) {
    put(0, x, 0, static_cast<uint8_t>(x + 1));  // the latched byte: colours 1..8
    put(0, x, 1, 15);                           // the byte written over: all white
  }
  const uint32_t latched = ega.vram[0];
  ega_read(ega, PAGE0, 0);
  gc(GC_SET_RESET, 4);
  gc(GC_BIT_MASK, 0xF0);
  ega_write(ega, PAGE0, 40, 0);
  for (int x = 0; x < 8; ++x)
    EXPECT_EQ(ega_pixel(ega, 0, x, 1), x < 4 ? 4 : x + 1) << "pixel " << x;
  EXPECT_EQ(ega.vram[0], latched) << "the latched byte itself is left alone";
  gc(GC_BIT_MASK, 0x00);
  ega_write(ega, PAGE0, 41, 0);
  EXPECT_EQ(ega.vram[41], latched) << "with no bit in the mask the byte becomes the latches";
}

TEST_F(EgaTest, WriteModesFollowTheCard) {
  for (const WriteCase& c : WRITE_CASES) {
    // Registers carry over from one case to the next, so each case sets all five that shape a
    // write.
    gc(GC_GRAPHICS_MODE, c.mode);
    gc(GC_ENABLE_SET_RESET, c.enable_set_reset);
    gc(GC_SET_RESET, c.set_reset);
    gc(GC_DATA_ROTATE, c.rotate);
    gc(GC_BIT_MASK, c.bit_mask);
    // The value is planted in memory because the read half of the cycle below is what brings it
    // into the latches.
    ega.vram[500] = c.latches;
    ega_read_write(ega, PAGE0, 500, c.data);
    EXPECT_EQ(ega.vram[500], c.expected) << c.name << std::hex << " got " << ega.vram[500];
  }
}

TEST_F(EgaTest, WriteMode1CopiesTheLatchesWhateverTheMasks) {
  ega.vram[2 * PAGE_BYTES + 1234] = 0x12345678;
  gc(GC_GRAPHICS_MODE, 1);
  gc(GC_BIT_MASK, 0x00);
  ega_read(ega, PAGE2, 1234);
  ega_write(ega, PAGE0, 1234, 0x00);
  EXPECT_EQ(ega.vram[1234], 0x12345678u);
  EXPECT_EQ(ega.vram[2 * PAGE_BYTES + 1234], 0x12345678u) << "the source is untouched";
}

TEST_F(EgaTest, HiddenOffsetsAreKeptAndCopiedButNeverShown) {
  const std::vector<uint32_t> black = shown();
  gc(GC_SET_RESET, 15);
  // The screen shows 200 lines of 40 bytes, offsets 0 to 7999; the remaining 192 bytes of the
  // 8192-byte page are real memory that never reaches the picture.
  for (uint16_t off = 8000; off < PAGE_BYTES; ++off) {
    gc(GC_BIT_MASK, 0xFF);
    ega_read_write(ega, PAGE2, off, 0);
  }
  // Mode 1 writes back the latches, so each read must directly precede its write. Mode 0 is
  // restored afterwards.
  gc(GC_GRAPHICS_MODE, 1);
  for (uint16_t off = 8000; off < PAGE_BYTES; ++off) {
    ega_read(ega, PAGE2, off);
    ega_write(ega, PAGE0, off, 0);
  }
  gc(GC_GRAPHICS_MODE, 0);
  for (int off = 8000; off < PAGE_BYTES; ++off) ASSERT_EQ(ega.vram[off], 0xFFFFFFFFu) << off;
  EXPECT_EQ(shown(), black);
  EXPECT_EQ(ega.vram[PAGE_BYTES], 0u) << "nothing spilled into page 1";
}

TEST_F(EgaTest, PaletteSwapChangesTheColoursShownNotTheMemory) {
  put(0, 0, 0, 1);
  put(0, 1, 0, 15);
  const auto memory = ega.vram;
  EXPECT_EQ(shown()[0], 0x0000AAu);
  EXPECT_EQ(shown()[1], 0xFFFFFFu);
  bios_set_palette_register(ega, 1, 0x17);
  bios_set_palette_register(ega, 15, 0x01);
  EXPECT_EQ(shown()[0], 0xFFFFFFu);
  EXPECT_EQ(shown()[1], 0x0000AAu);
  EXPECT_EQ(ega.vram, memory);
  bios_set_palette_register(ega, 1, 0x01);
  bios_set_palette_register(ega, 15, 0x17);
  EXPECT_EQ(shown()[0], 0x0000AAu);
  EXPECT_EQ(shown()[1], 0xFFFFFFu);
  // 0xFF & 0x3F = 0x3F, since a palette register is six bits wide.
  bios_set_palette_register(ega, 2, 0xFF);
  EXPECT_EQ(ega.palette[2], 0x3F) << "six bits are kept";
}

TEST(PaletteValue, StandardColoursOfThe200LineModes) {
  // Entry 6 is brown, 0xAA5500, where its bits alone would give 0xAAAA00; its bright partner 0x16
  // is an ordinary yellow.
  const uint32_t expected[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (uint8_t i = 0; i < 8; ++i) {
    EXPECT_EQ(palette_value_rgb(i), expected[i]) << int(i);
    EXPECT_EQ(palette_value_rgb(static_cast<uint8_t>(0x10 + i)), expected[8 + i]) << int(i);
    EXPECT_EQ(palette_value_rgb(static_cast<uint8_t>(0x28 | i)), expected[i]) << "bits 3 and 5 play no part";
  }
}

TEST_F(EgaTest, RenderShowsTheShownPageThroughThePalette) {
  // The last pixel of the page catches a render that stops short or runs over, and the pixel on
  // page 0 must stay out of the picture.
  put(1, 319, 199, 6);
  put(0, 5, 5, 2);
  bios_show_page(ega, 1);
  std::vector<uint32_t> px = shown();
  EXPECT_EQ(px[199 * 320 + 319], 0xAA5500u);
  EXPECT_EQ(px[5 * 320 + 5], 0u);
  std::vector<uint8_t> rgb(SCREEN_WIDTH * SCREEN_HEIGHT * 3);
  ega_render_rgb(ega, rgb.data());
  for (size_t i = 0; i < px.size(); ++i) {
    // The three bytes per pixel are in the order red, green, blue, so joining them gives the same
    // 0xRRGGBB number as the other renderer.
    ASSERT_EQ(rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2], static_cast<int>(px[i])) << i;
  }
  bios_show_page(ega, 7);
  EXPECT_EQ(ega.shown_page, 1) << "pages beyond the four are refused";
}

// The cell at `row`, `col` of `page` holds the glyph in `colour` on colour 0.
void expect_cell(const Ega& ega, int page, int row, int col, uint8_t ch, uint8_t colour) {
  const uint8_t* glyph = font_glyph(ch);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // Bit 7 of a glyph row is its leftmost pixel. Unset bits must read 0, so leftovers of an
      // earlier picture in the cell fail too.
      const bool on = glyph[y] & (0x80 >> x);
      ASSERT_EQ(ega_pixel(ega, page, 8 * col + x, 8 * row + y), on ? colour : 0)
          << "char " << int(ch) << " pixel " << x << "," << y;
    }
}

TEST_F(EgaTest, BiosCharactersPaintWholeCellsWhateverTheRegisters) {
  // Fills the cell at row 10, column 12 with colour 9 first, so the character has to replace its
  // background as well.
  for (int y = 80; y < 88; ++y)
    for (int x = 96; x < 104; ++x) put(2, x, y, 9);
  gc(GC_BIT_MASK, 0x0F);
  gc(GC_SET_RESET, 3);
  gc(GC_DATA_ROTATE, 0x18);
  bios_set_cursor(ega, 2, 10, 12);
  // Colour 20 is 0x14; four planes can hold only the low four bits, which leaves 4.
  bios_write_char(ega, 'A', 2, 20);
  expect_cell(ega, 2, 10, 12, 'A', 4);
  EXPECT_EQ(ega.cursor_row[2], 10);
  EXPECT_EQ(ega.cursor_col[2], 12) << "the cursor does not move";
  EXPECT_EQ(ega_pixel(ega, 2, 104, 80), 0);

  bios_write_string(ega, "HI 0\xFE", 5, 24, 35, 1, 15);
  const char* text = "HI 0\xFE";
  for (int i = 0; i < 5; ++i) expect_cell(ega, 1, 24, 35 + i, static_cast<uint8_t>(text[i]), 15);
  // The string ends in the bottom right cell, whose last byte is offset 7999, so any overrun would
  // land in the hidden bytes.
  for (int off = 8000; off < PAGE_BYTES; ++off) ASSERT_EQ(ega.vram[PAGE_BYTES + off], 0u);
  EXPECT_EQ(ega.cursor_row[1], 0);
  EXPECT_EQ(ega.vram[0], 0u) << "other pages untouched";
}

TEST_F(EgaTest, BiosStringPastColumn39GoesOnInTheNextRow) {
  bios_write_string(ega, "ABC", 3, 3, 38, 0, 10);
  expect_cell(ega, 0, 3, 38, 'A', 10);
  expect_cell(ega, 0, 3, 39, 'B', 10);
  expect_cell(ega, 0, 4, 0, 'C', 10);
}

TEST_F(EgaTest, OtherGraphicsControllerIndexesAreIgnored) {
  const Ega before = ega;
  // 0x15 shares its low four bits with index 5, Graphics Mode, so a decoder that dropped the upper
  // bits would change that register.
  for (int index : {2, 6, 7, 9, 0x15}) gc(static_cast<uint8_t>(index), 0x55);
  EXPECT_EQ(ega.set_reset, before.set_reset);
  EXPECT_EQ(ega.enable_set_reset, before.enable_set_reset);
  EXPECT_EQ(ega.data_rotate, before.data_rotate);
  EXPECT_EQ(ega.read_map_select, before.read_map_select);
  EXPECT_EQ(ega.graphics_mode, before.graphics_mode);
  EXPECT_EQ(ega.bit_mask, before.bit_mask);
}

}  // namespace
}  // namespace vormix::platform
