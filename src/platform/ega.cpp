// The EGA at the level of its bit planes: every plane offset holds one 32-bit word whose byte i
// is plane i, so a latch load, a Set/Reset fill or a Bit Mask merge is one word operation.
#include "platform/ega.h"

#include <cstddef>

#include "platform/font.h"

namespace vormix::platform {
namespace {

constexpr uint32_t VRAM_WORDS = EGA_PAGES * PAGE_BYTES;
constexpr uint8_t TEXT_CELL_ROWS = 25;
constexpr uint8_t TEXT_CELL_COLUMNS = 40;

// Colour number (4 bits) to a word with 0xFF in every plane whose bit is set.
constexpr std::array<uint32_t, 16> make_plane_masks() {
  std::array<uint32_t, 16> t{};
  for (uint32_t c = 0; c < 16; ++c)
    for (uint32_t plane = 0; plane < 4; ++plane)
      if (c & (1u << plane)) t[c] |= 0xFFu << (8 * plane);
  return t;
}
constexpr std::array<uint32_t, 16> PLANE_MASK = make_plane_masks();

constexpr uint32_t all_planes(uint8_t byte) { return byte * 0x01010101u; }

// Byte value to 8 nibbles, nibble 7 - j holding bit j: pixel x of a byte lands in nibble x
// counted from the top, so four planes combine into eight colour numbers with three shifts.
constexpr std::array<uint32_t, 256> make_bit_spread() {
  std::array<uint32_t, 256> t{};
  for (uint32_t b = 0; b < 256; ++b)
    for (uint32_t x = 0; x < 8; ++x)
      if (b & (0x80u >> x)) t[b] |= 1u << (4 * (7 - x));
  return t;
}
constexpr std::array<uint32_t, 256> BIT_SPREAD = make_bit_spread();

// Segment arithmetic folded into the 128 KB of the four pages: A000:2000 is page 1, byte 0.
uint32_t vram_index(Ega& ega, uint16_t segment, uint16_t offset) {
  if (offset >= PAGE_BYTES) ++ega.out_of_page_accesses;
  const uint32_t paragraphs = static_cast<uint16_t>(segment - VIDEO_SEGMENT);
  return (paragraphs * 16 + offset) % VRAM_WORDS;
}

uint8_t rotate_right(uint8_t v, unsigned n) {
  n &= 7;
  if (n == 0) return v;
  return static_cast<uint8_t>((v >> n) | (v << (8 - n)));
}

// The ALU stage of write modes 0 and 2, then the Bit Mask against the latches.
uint32_t combine_with_latches(const Ega& ega, uint32_t v) {
  switch ((ega.data_rotate >> 3) & 3) {
    case 1: v &= ega.latches; break;
    case 2: v |= ega.latches; break;
    case 3: v ^= ega.latches; break;
    default: break;
  }
  const uint32_t bm = all_planes(ega.bit_mask);
  return (v & bm) | (ega.latches & ~bm);
}

// Paints one 8 x 8 character cell as the video BIOS does in mode 0Dh: glyph in the colour,
// background in colour 0, straight to the planes.
void paint_cell(Ega& ega, uint8_t ch, uint8_t page, uint8_t row, uint8_t col, uint8_t colour) {
  if (page >= EGA_PAGES) return;
  const uint8_t* glyph = font_glyph(ch);
  const uint32_t fill = PLANE_MASK[colour & 0x0F];
  const auto segment = static_cast<uint16_t>(VIDEO_SEGMENT + 0x200 * page);
  const auto base = static_cast<uint16_t>(320 * row + col);
  for (int k = 0; k < 8; ++k)
    ega.vram[vram_index(ega, segment, static_cast<uint16_t>(base + 40 * k))] = fill & all_planes(glyph[k]);
}

// The shown page's 320 x 200 pixels through the palette, left to right and top to bottom.
template <typename Put>
void render_shown_page(const Ega& ega, Put put) {
  std::array<uint32_t, 16> rgb{};
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = palette_value_rgb(ega.palette[i]);
  const uint32_t* page = ega.vram.data() + static_cast<std::size_t>(ega.shown_page % EGA_PAGES) * PAGE_BYTES;
  for (int i = 0; i < VISIBLE_BYTES; ++i) {
    const uint32_t w = page[i];
    const uint32_t colours = BIT_SPREAD[w & 0xFF] | BIT_SPREAD[(w >> 8) & 0xFF] << 1 |
                             BIT_SPREAD[(w >> 16) & 0xFF] << 2 | BIT_SPREAD[w >> 24] << 3;
    for (int x = 0; x < 8; ++x) put(rgb[(colours >> (4 * (7 - x))) & 0x0F]);
  }
}

}  // namespace

uint8_t ega_read(Ega& ega, uint16_t segment, uint16_t offset) {
  ega.latches = ega.vram[vram_index(ega, segment, offset)];
  // Read mode 1 (colour compare) is not provided: the compare registers are not kept, and
  // every read returns the plane that Read Map Select names.
  return static_cast<uint8_t>(ega.latches >> (8 * (ega.read_map_select & 3)));
}

void ega_write(Ega& ega, uint16_t segment, uint16_t offset, uint8_t data) {
  uint32_t& word = ega.vram[vram_index(ega, segment, offset)];
  switch (ega.graphics_mode & 3) {
    case 0: {
      const uint32_t rotated = all_planes(rotate_right(data, ega.data_rotate));
      const uint32_t enabled = PLANE_MASK[ega.enable_set_reset & 0x0F];
      const uint32_t v = (PLANE_MASK[ega.set_reset & 0x0F] & enabled) | (rotated & ~enabled);
      word = combine_with_latches(ega, v);
      break;
    }
    case 1: word = ega.latches; break;
    case 2: word = combine_with_latches(ega, PLANE_MASK[data & 0x0F]); break;
    default: break;  // write mode 3 does not exist on the EGA: memory is left alone
  }
}

void ega_read_write(Ega& ega, uint16_t segment, uint16_t offset, uint8_t data) {
  ega_read(ega, segment, offset);
  ega_write(ega, segment, offset, data);
}

void ega_out_gc(Ega& ega, uint16_t word) {
  const auto value = static_cast<uint8_t>(word >> 8);
  switch (static_cast<uint8_t>(word & 0xFF)) {
    case GC_SET_RESET: ega.set_reset = value & 0x0F; break;
    case GC_ENABLE_SET_RESET: ega.enable_set_reset = value & 0x0F; break;
    case GC_DATA_ROTATE: ega.data_rotate = value & 0x1F; break;
    case GC_READ_MAP_SELECT: ega.read_map_select = value & 0x07; break;
    case GC_GRAPHICS_MODE: ega.graphics_mode = value & 0x3F; break;
    case GC_BIT_MASK: ega.bit_mask = value; break;
    default: break;
  }
}

void bios_set_video_mode(Ega& ega, uint8_t mode) {
  ega.video_mode = mode;
  // Leaving for text mode keeps display memory: the last picture stays readable afterwards.
  if (mode != 0x0D) return;
  ega.vram.fill(0);
  ega.latches = 0;
  for (uint8_t i = 0; i < 16; ++i) ega.palette[i] = i < 8 ? i : static_cast<uint8_t>(0x10 + (i - 8));
  ega.shown_page = 0;
  ega.cursor_row.fill(0);
  ega.cursor_col.fill(0);
  ega.set_reset = 0;
  ega.enable_set_reset = 0;
  ega.data_rotate = 0;
  ega.read_map_select = 0;
  ega.graphics_mode = 0;
  ega.bit_mask = 0xFF;
}

void bios_show_page(Ega& ega, uint8_t page) {
  if (page < EGA_PAGES) ega.shown_page = page;
}

void bios_set_cursor(Ega& ega, uint8_t page, uint8_t row, uint8_t col) {
  if (page >= ega.cursor_row.size()) return;
  ega.cursor_row[page] = row;
  ega.cursor_col[page] = col;
}

void bios_write_char(Ega& ega, uint8_t ch, uint8_t page, uint8_t colour) {
  if (page >= ega.cursor_row.size()) return;
  const uint8_t row = ega.cursor_row[page];
  const uint8_t col = ega.cursor_col[page];
  if (row < TEXT_CELL_ROWS && col < TEXT_CELL_COLUMNS) paint_cell(ega, ch, page, row, col, colour);
}

void bios_write_string(Ega& ega, const char* text, uint16_t length, uint8_t row, uint8_t col,
                       uint8_t page, uint8_t colour) {
  // A string that runs past column 39 goes on in the next row; past the last row it stops
  // (the BIOS would scroll the page instead, which no caller asks for).
  for (uint16_t i = 0; i < length; ++i) {
    if (col >= TEXT_CELL_COLUMNS) {
      col = 0;
      ++row;
    }
    if (row >= TEXT_CELL_ROWS) return;
    paint_cell(ega, static_cast<uint8_t>(text[i]), page, row, col, colour);
    ++col;
  }
}

void bios_set_palette_register(Ega& ega, uint8_t reg, uint8_t value) {
  if (reg < ega.palette.size()) ega.palette[reg] = value & 0x3F;
}

uint8_t ega_pixel(const Ega& ega, int page, int x, int y) {
  const uint32_t word = ega.vram[static_cast<uint32_t>(page * PAGE_BYTES + y * 40 + x / 8) % VRAM_WORDS];
  const int bit = 7 - (x & 7);
  uint8_t colour = 0;
  for (int plane = 0; plane < 4; ++plane) colour |= static_cast<uint8_t>(((word >> (8 * plane + bit)) & 1) << plane);
  return colour;
}

uint32_t palette_value_rgb(uint8_t value) {
  // The 200-line monitor reads red, green, blue and one intensity bit; it shows dark yellow
  // as brown by halving its green.
  if ((value & 0x17) == 0x06) return 0xAA5500;
  const uint32_t low = (value & 0x10) ? 0x55 : 0x00;
  const uint32_t r = ((value & 4) ? 0xAA : 0) + low;
  const uint32_t g = ((value & 2) ? 0xAA : 0) + low;
  const uint32_t b = ((value & 1) ? 0xAA : 0) + low;
  return r << 16 | g << 8 | b;
}

void ega_render_xrgb(const Ega& ega, uint32_t* pixels) {
  render_shown_page(ega, [&](uint32_t p) { *pixels++ = p; });
}

void ega_render_rgb(const Ega& ega, uint8_t* rgb) {
  render_shown_page(ega, [&](uint32_t p) {
    *rgb++ = static_cast<uint8_t>(p >> 16);
    *rgb++ = static_cast<uint8_t>(p >> 8);
    *rgb++ = static_cast<uint8_t>(p);
  });
}

}  // namespace vormix::platform
