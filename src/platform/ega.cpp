// The EGA at the level of its bit planes: every plane offset holds one 32-bit word whose byte i
// is plane i, so a latch load, a Set/Reset fill or a Bit Mask merge is one word operation.
#include "platform/ega.h"

#include <cstddef>
#include <cstring>

#include "platform/font.h"

namespace vormix::platform {
namespace {

using ega_detail::all_planes;
using ega_detail::PLANE_MASK;
using ega_detail::VRAM_WORDS;

constexpr uint8_t TEXT_CELL_ROWS = 25;
constexpr uint8_t TEXT_CELL_COLUMNS = 40;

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

// Paints one 8 x 8 character cell as the video BIOS does in mode 0Dh: glyph in the colour,
// background in colour 0, straight to the planes.
void paint_cell(Ega& ega, uint8_t ch, uint8_t page, uint8_t row, uint8_t col, uint8_t colour) {
  if (page >= EGA_PAGES) return;
  const uint8_t* glyph = font_glyph(ch);
  const uint32_t fill = PLANE_MASK[colour & 0x0F];
  // A cell of the 25 rows lies inside its page: no access leaves it.
  uint32_t* at = &ega.vram[static_cast<std::size_t>(page) * PAGE_BYTES + 320u * row + col];
  uint64_t rows;
  std::memcpy(&rows, glyph, sizeof rows);
  for (int k = 0; k < 8; ++k) at[40 * k] = fill & all_planes(static_cast<uint8_t>(rows >> (8 * k)));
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
