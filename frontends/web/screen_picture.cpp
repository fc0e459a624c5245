/*
 * Turns the machine's display into canvas pixels. The video mode picks one of two renderers on
 * each call, and both fill the same static buffer. Each sets width and height first, since these
 * bound the pixels that count.
 */
#include "screen_picture.h"

#include "platform/font.h"

namespace vormix::frontend {
namespace {


ScreenPicture picture;

// Text attribute colour n on the 200-line monitor: bits 0-2 red, green, blue, bit 3 intensity.
uint32_t text_colour(int n) { return platform::palette_value_rgb(static_cast<uint8_t>((n & 7) | (n & 8) << 1)); }

}  // namespace

void render_graphics(const platform::Ega& ega, ScreenPicture& out) {
  out.width = platform::SCREEN_WIDTH;
  out.height = platform::SCREEN_HEIGHT;
  uint32_t* pixels = out.rgba.data();
  platform::ega_render_xrgb(ega, pixels);
  // Converted in place, so this must follow the EGA render; it also makes each pixel opaque.
  for (int i = 0; i < out.width * out.height; ++i) pixels[i] = canvas_pixel(pixels[i]);
}

void render_text(const platform::TextConsole& text, ScreenPicture& out) {
  out.width = TEXT_PICTURE_WIDTH;
  out.height = TEXT_PICTURE_HEIGHT;
  for (int row = 0; row < platform::TEXT_ROWS; ++row) {
    for (int col = 0; col < platform::TEXT_COLUMNS; ++col) {
      const platform::TextCell& cell = platform::text_cell(text, col + 1, row + 1);
      const uint8_t* glyph = platform::font_glyph(cell.ch);
      // Bit 7 of the attribute is blinking, not a bright background.
      const uint32_t fg = canvas_pixel(text_colour(cell.attr & 0x0F));
      // Attribute 0x1E gives background 1 and foreground 14, which text_colour turns into palette
      // value 0x16.
      const uint32_t bg = canvas_pixel(text_colour(cell.attr >> 4 & 0x07));
      for (int y = 0; y < 8; ++y) {
        uint32_t* line = &out.rgba[static_cast<size_t>((row * 8 + y) * out.width + col * 8)];
        // Bit 7 is the leftmost pixel: a glyph row of 0x18 lights x = 3 and 4.
        for (int x = 0; x < 8; ++x) line[x] = (glyph[y] << x & 0x80) ? fg : bg;
      }
    }
  }
}

const ScreenPicture& picture_of(const platform::Machine& m) {
  if (m.ega.video_mode == GRAPHICS_MODE)
    render_graphics(m.ega, picture);
  else
    render_text(m.text, picture);
  return picture;
}

}  // namespace vormix::frontend
