// The 80 x 25 colour text screen of mode 03h, with a console window as the C library's
// console routines keep it.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/digest.h"

namespace vormix::platform {

inline constexpr int TEXT_COLUMNS = 80;
inline constexpr int TEXT_ROWS = 25;

struct TextCell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;  // background in the high nibble, foreground in the low
};

struct TextConsole {
  std::array<TextCell, TEXT_COLUMNS * TEXT_ROWS> cells{};
  // Window and cursor in 1-based screen coordinates.
  int left = 1, top = 1, right = TEXT_COLUMNS, bottom = TEXT_ROWS;
  int x = 1, y = 1;
  uint8_t attr = 0x07;
  // What the program wrote since power-on, each character with its colours, whatever became of
  // it on the screen. Text written while `varying` is set is left out: what differs between the
  // builds and frontends that play the same game (the version, the frontend's own sentences and
  // the blank lines they leave), so that a run and its replay elsewhere agree.
  uint64_t written_digest = DIGEST_START;
  bool varying = false;
};

void text_reset(TextConsole& con);  // mode 03h: blank screen, default colours, whole-screen window (the digest stays)
void text_window(TextConsole& con, int left, int top, int right, int bottom);
void text_colour(TextConsole& con, uint8_t foreground);
void text_background(TextConsole& con, uint8_t background);
// Writes a string at the cursor: '\n' moves down one line (scrolling the window), '\r' to the
// window's left edge; other characters are stored as they are.
void text_puts(TextConsole& con, const char* text);
const TextCell& text_cell(const TextConsole& con, int column, int row);  // 1-based

// The screen as UTF-8 lines, up to the last row that holds something or the cursor; with ANSI
// colours when `ansi`, else plain text with trailing blanks removed.
std::string text_render(const TextConsole& con, bool ansi);

}  // namespace vormix::platform
