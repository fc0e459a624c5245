// The EGA in mode 0Dh: four pages of four bit planes, the Graphics Controller, the latches,
// the palette and the video BIOS calls the game makes.
#pragma once
#include <array>
#include <bit>
#include <cstdint>

namespace vormix::platform {

inline constexpr int EGA_PAGES = 4;
inline constexpr int PAGE_BYTES = 8192;        // per plane
inline constexpr int VISIBLE_BYTES = 8000;     // 200 lines of 40 bytes
inline constexpr int SCREEN_WIDTH = 320;
inline constexpr int SCREEN_HEIGHT = 200;
inline constexpr uint16_t VIDEO_SEGMENT = 0xA000;

// Graphics Controller register indexes (port 0x3CE).
inline constexpr uint8_t GC_SET_RESET = 0;
inline constexpr uint8_t GC_ENABLE_SET_RESET = 1;
inline constexpr uint8_t GC_DATA_ROTATE = 3;
inline constexpr uint8_t GC_READ_MAP_SELECT = 4;
inline constexpr uint8_t GC_GRAPHICS_MODE = 5;
inline constexpr uint8_t GC_BIT_MASK = 8;

struct Ega {
  // One 32-bit word per plane offset: byte i of the word is plane i. Index = page * 8192 + offset.
  std::array<uint32_t, EGA_PAGES * PAGE_BYTES> vram{};
  uint32_t latches = 0;
  uint8_t set_reset = 0;
  uint8_t enable_set_reset = 0;
  uint8_t data_rotate = 0;
  uint8_t read_map_select = 0;
  uint8_t graphics_mode = 0;
  uint8_t bit_mask = 0xFF;
  std::array<uint8_t, 16> palette{};
  uint8_t video_mode = 0x03;
  uint8_t shown_page = 0;
  std::array<uint8_t, 8> cursor_row{};
  std::array<uint8_t, 8> cursor_col{};
  // Accesses whose offset lay outside the 8,192 bytes of their page (they wrap into the next page).
  uint32_t out_of_page_accesses = 0;
};

// The processor's access path is defined here, inline, because the game goes through it for
// every byte it draws.
namespace ega_detail {

inline constexpr uint32_t VRAM_WORDS = EGA_PAGES * PAGE_BYTES;

// Colour number (4 bits) to a word with 0xFF in every plane whose bit is set.
inline constexpr std::array<uint32_t, 16> PLANE_MASK = [] {
  std::array<uint32_t, 16> t{};
  for (uint32_t c = 0; c < 16; ++c)
    for (uint32_t plane = 0; plane < 4; ++plane)
      if (c & (1u << plane)) t[c] |= 0xFFu << (8 * plane);
  return t;
}();

constexpr uint32_t all_planes(uint8_t byte) { return byte * 0x01010101u; }

// Segment arithmetic folded into the 128 KB of the four pages: A000:2000 is page 1, byte 0.
inline uint32_t vram_index(Ega& ega, uint16_t segment, uint16_t offset) {
  static_assert((VRAM_WORDS & (VRAM_WORDS - 1)) == 0);
  ega.out_of_page_accesses += offset >= PAGE_BYTES ? 1u : 0u;
  const uint32_t paragraphs = static_cast<uint16_t>(segment - VIDEO_SEGMENT);
  return (paragraphs * 16 + offset) & (VRAM_WORDS - 1);
}

// One processor write to a plane word, with the latches as the last read left them: the
// planes' new values by write mode, the logical function with the latches, then the Bit Mask.
inline void store(const Ega& ega, uint32_t& word, uint8_t data) {
  uint32_t v = 0;
  switch (ega.graphics_mode & 3) {
    case 0: {
      const uint32_t enabled = PLANE_MASK[ega.enable_set_reset & 0x0F];
      const uint32_t rotated = all_planes(std::rotr(data, ega.data_rotate & 7));
      v = (PLANE_MASK[ega.set_reset & 0x0F] & enabled) | (rotated & ~enabled);
      break;
    }
    case 1: word = ega.latches; return;
    case 2: v = PLANE_MASK[data & 0x0F]; break;
    default: return;  // write mode 3 does not exist on the EGA: memory is left alone
  }
  switch ((ega.data_rotate >> 3) & 3) {
    case 1: v &= ega.latches; break;
    case 2: v |= ega.latches; break;
    case 3: v ^= ega.latches; break;
    default: break;
  }
  const uint32_t bm = all_planes(ega.bit_mask);
  word = (v & bm) | (ega.latches & ~bm);
}

}  // namespace ega_detail

// Display memory as the processor sees it: segment 0xA000 + 0x200 * page, then a plane offset.
// A read loads all four latches; in read mode 0 it returns the plane Read Map Select names.
// Read mode 1 (colour compare) is not provided: its compare registers are not kept, and every
// read returns that plane.
inline uint8_t ega_read(Ega& ega, uint16_t segment, uint16_t offset) {
  ega.latches = ega.vram[ega_detail::vram_index(ega, segment, offset)];
  return static_cast<uint8_t>(ega.latches >> (8 * (ega.read_map_select & 3)));
}

inline void ega_write(Ega& ega, uint16_t segment, uint16_t offset, uint8_t data) {
  ega_detail::store(ega, ega.vram[ega_detail::vram_index(ega, segment, offset)], data);
}

// A read-modify-write instruction (the game's only way of writing): load the latches, then write.
inline void ega_read_write(Ega& ega, uint16_t segment, uint16_t offset, uint8_t data) {
  uint32_t& word = ega.vram[ega_detail::vram_index(ega, segment, offset)];
  ega.latches = word;
  ega_detail::store(ega, word, data);
}

// Word output to port 0x3CE: register index in the low byte, value in the high byte. Each
// register keeps the bits the card has; other indexes are ignored.
inline void ega_out_gc(Ega& ega, uint16_t word) {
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

// The two cycles the game draws with, for runs of bytes: memory, the latches, the Bit Mask and
// the out-of-page count end as the cycles one by one leave them; a run only skips re-reading
// the registers between bytes when they stand as the game sets them. Call finish() at the end.

// Painting: the Bit Mask set to `mask`, then a read-and-write of 0.
struct EgaPainter {
  Ega& ega;
  uint32_t base;
  // Write mode 0 with Set/Reset on every plane and the replace function: data and rotation play
  // no part, each byte is the Set/Reset colour under the mask over the latched byte.
  bool plain;
  uint32_t fill;
  uint32_t latches;
  uint32_t outside = 0;
  uint8_t mask;

  EgaPainter(Ega& e, uint16_t segment)
      : ega(e),
        base(static_cast<uint16_t>(segment - VIDEO_SEGMENT) * 16u),
        plain((e.graphics_mode & 3) == 0 && (e.enable_set_reset & 0x0F) == 0x0F && (e.data_rotate & 0x18) == 0),
        fill(ega_detail::PLANE_MASK[e.set_reset & 0x0F]),
        latches(e.latches),
        mask(e.bit_mask) {}

  // `Plain` must be `plain`; a loop that tests it once can call cycle_as<true> or <false>.
  template <bool Plain>
  void cycle_as(uint16_t offset, uint8_t bit_mask) {
    using namespace ega_detail;
    outside += offset >= PAGE_BYTES ? 1u : 0u;
    uint32_t& word = ega.vram[(base + offset) & (VRAM_WORDS - 1)];
    mask = bit_mask;
    if constexpr (!Plain) {
      ega.bit_mask = bit_mask;
      ega.latches = word;
      store(ega, word, 0);
    } else {
      latches = word;
      const uint32_t bm = all_planes(bit_mask);
      word = (fill & bm) | (latches & ~bm);
    }
  }
  void cycle(uint16_t offset, uint8_t bit_mask) {
    if (plain)
      cycle_as<true>(offset, bit_mask);
    else
      cycle_as<false>(offset, bit_mask);
  }
  void finish() {
    if (plain) ega.latches = latches;
    ega.bit_mask = mask;
    ega.out_of_page_accesses += outside;
  }
};

// Copying in write mode 1: a read at the source, then a write at the same offset of the
// destination, which stores the latches in all four planes.
struct EgaCopier {
  Ega& ega;
  uint32_t from, to;
  bool latched;  // write mode 1
  uint16_t source, segment;
  uint32_t latches;
  uint32_t outside = 0;

  EgaCopier(Ega& e, uint16_t source_segment, uint16_t destination)
      : ega(e),
        from(static_cast<uint16_t>(source_segment - VIDEO_SEGMENT) * 16u),
        to(static_cast<uint16_t>(destination - VIDEO_SEGMENT) * 16u),
        latched((e.graphics_mode & 3) == 1),
        source(source_segment),
        segment(destination),
        latches(e.latches) {}

  // `Latched` must be `latched`, as for EgaPainter::cycle_as.
  template <bool Latched>
  void cycle_as(uint16_t offset) {
    using namespace ega_detail;
    if constexpr (!Latched) {
      ega_write(ega, segment, offset, ega_read(ega, source, offset));
    } else {
      outside += offset >= PAGE_BYTES ? 2u : 0u;
      latches = ega.vram[(from + offset) & (VRAM_WORDS - 1)];
      ega.vram[(to + offset) & (VRAM_WORDS - 1)] = latches;
    }
  }
  void cycle(uint16_t offset) {
    if (latched)
      cycle_as<true>(offset);
    else
      cycle_as<false>(offset);
  }
  void finish() {
    if (!latched) return;
    ega.latches = latches;
    ega.out_of_page_accesses += outside;
  }
};

// Whole sprites at once, exactly as their cycles one by one leave memory, the latches, the Bit Mask
// and the out-of-page count: the plain rule runs those cycles, and when the registers stand as the
// game paints and the sprite lies inside one page a fast path paints a row in one 128-bit operation.
//
// Painting: `count` rows 40 bytes apart from `offset`, row r the two bytes rows[2r], rows[2r+1]
// (bit 7 of the first leftmost) shifted right by `shift` pixels (0..7). A shifted row is three
// cycles, its right spill byte first and then the left two, as the game paints it; an unshifted
// row two, left then right. A cycle is the Bit Mask set to the row's byte, then a read-and-write.
void ega_paint_sprite(Ega& ega, uint16_t segment, uint16_t offset, const uint8_t* rows, int count, int shift);
// Erasing: `count` rows of `width` bytes copied by read-then-write cycles from the page at
// `source` to the same offsets of the page at `destination`, row by row, left to right.
void ega_copy_block(Ega& ega, uint16_t source, uint16_t destination, uint16_t offset, int count, int width);

// Video BIOS (INT 10h).
void bios_set_video_mode(Ega& ega, uint8_t mode);                      // AH=00h (0Dh or 03h)
void bios_show_page(Ega& ega, uint8_t page);                           // AH=05h
void bios_set_cursor(Ega& ega, uint8_t page, uint8_t row, uint8_t col);  // AH=02h
void bios_write_char(Ega& ega, uint8_t ch, uint8_t page, uint8_t colour);  // AH=0Ah, CX=1
void bios_write_string(Ega& ega, const char* text, uint16_t length, uint8_t row, uint8_t col,
                       uint8_t page, uint8_t colour);                  // AX=1300h
void bios_set_palette_register(Ega& ega, uint8_t reg, uint8_t value);  // AX=1000h

// Reading the picture back (frontends, tests).
uint8_t ega_pixel(const Ega& ega, int page, int x, int y);  // colour number 0..15
uint32_t palette_value_rgb(uint8_t value);                   // 0xRRGGBB of a 6-bit palette value
// The shown page through the palette as 320 x 200 RGB triples.
void ega_render_rgb(const Ega& ega, uint8_t* rgb);
// The shown page through the palette as 320 x 200 0xRRGGBB words.
void ega_render_xrgb(const Ega& ega, uint32_t* pixels);

}  // namespace vormix::platform
