// The picture on display as canvas pixels (bytes R, G, B, A): the shown EGA page in the
// graphics mode, the 80 x 25 text screen drawn with the machine's 8 x 8 font otherwise.
#pragma once
#include <array>
#include <cstdint>

#include "platform/machine.h"

namespace vormix::frontend {

inline constexpr uint8_t GRAPHICS_MODE = 0x0D;  // BIOS mode 0Dh; anything else shows the text screen
inline constexpr int TEXT_PICTURE_WIDTH = platform::TEXT_COLUMNS * 8;
inline constexpr int TEXT_PICTURE_HEIGHT = platform::TEXT_ROWS * 8;

struct ScreenPicture {
  int width = 0, height = 0;
  std::array<uint32_t, TEXT_PICTURE_WIDTH * TEXT_PICTURE_HEIGHT> rgba{};
};

// A 0xRRGGBB colour as one canvas pixel read as a little-endian word.
constexpr uint32_t canvas_pixel(uint32_t rgb) {
  return 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}

// The picture of this moment, in a buffer that the next call overwrites.
const ScreenPicture& picture_of(const platform::Machine& m);

void render_graphics(const platform::Ega& ega, ScreenPicture& out);
void render_text(const platform::TextConsole& text, ScreenPicture& out);

}  // namespace vormix::frontend
