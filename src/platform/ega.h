// The EGA in mode 0Dh: four pages of four bit planes, the Graphics Controller, the latches,
// the palette and the video BIOS calls the game makes.
#pragma once
#include <array>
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

// Display memory as the processor sees it: segment 0xA000 + 0x200 * page, then a plane offset.
uint8_t ega_read(Ega& ega, uint16_t segment, uint16_t offset);
void ega_write(Ega& ega, uint16_t segment, uint16_t offset, uint8_t data);
// A read-modify-write instruction (the game's only way of writing): load the latches, then write.
void ega_read_write(Ega& ega, uint16_t segment, uint16_t offset, uint8_t data);
// Word output to port 0x3CE: register index in the low byte, value in the high byte.
void ega_out_gc(Ega& ega, uint16_t word);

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
