/*
 * Builds the sign layer afresh on each call: it is cleared, then the signs that are set are
 * painted one over the other, so the order in draw_signs decides which covers which. A painted
 * pixel carries SIGN_PIXEL, which tells a black background from an empty pixel that lets the
 * picture through. The boxes and their text go through put, which drops what falls outside the
 * picture.
 */
#include "sdl/signs.h"

#include <algorithm>

#include "platform/ega.h"
#include "platform/font.h"

namespace vormix::frontend {
namespace {

using platform::SCREEN_HEIGHT;
using platform::SCREEN_WIDTH;

constexpr uint32_t FRAME = 0xAAAAAA;
constexpr uint32_t BACKGROUND = 0x000000;
constexpr uint32_t TITLE = 0xFFFF55;
constexpr uint32_t TEXT = 0xFFFFFF;
constexpr int GLYPH = 8;
constexpr int MARGIN = 6;
// Comes to 38 characters, whose box is 38 * 8 + 14 = 318 columns wide and still fits the picture's
// 320.
constexpr int MAX_CHARS = (SCREEN_WIDTH - 2 * MARGIN - 2) / GLYPH;
constexpr int STATUS_HEIGHT = GLYPH + 4;  // a line in a frame one pixel inside

void put(std::vector<uint32_t>& layer, int x, int y, uint32_t rgb) {
  if (x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT)
    layer[static_cast<size_t>(y * SCREEN_WIDTH + x)] = SIGN_PIXEL | rgb;
}

// Paints only the set bits, bit 7 leftmost, and leaves the rest as it was: a box has to be filled
// before its text is drawn.
void text(std::vector<uint32_t>& layer, int x, int y, const std::string& s, uint32_t rgb) {
  for (size_t i = 0; i < s.size(); ++i) {
    const uint8_t* glyph = platform::font_glyph(static_cast<uint8_t>(s[i]));
    for (int row = 0; row < GLYPH; ++row)
      for (int bit = 0; bit < GLYPH; ++bit)
        if ((glyph[row] >> (7 - bit) & 1) != 0) put(layer, x + static_cast<int>(i) * GLYPH + bit, y + row, rgb);
  }
}

// A framed box centred across the picture at `top`, holding the lines, each centred.
void box(std::vector<uint32_t>& layer, int top, const std::vector<std::pair<std::string, uint32_t>>& lines) {
  size_t widest = 0;
  for (const auto& [s, colour] : lines) widest = std::max(widest, s.size());
  const int w = static_cast<int>(widest) * GLYPH + 2 * MARGIN + 2;
  // The last line has no gap below it, hence the - 4: two lines make 24 - 4 + 12 + 2 = 34 rows.
  const int h = static_cast<int>(lines.size()) * (GLYPH + 4) - 4 + 2 * MARGIN + 2;
  const int left = (SCREEN_WIDTH - w) / 2;
  for (int y = top; y < top + h; ++y)
    for (int x = left; x < left + w; ++x)
      put(layer, x, y, y == top || y == top + h - 1 || x == left || x == left + w - 1 ? FRAME : BACKGROUND);
  int y = top + 1 + MARGIN;
  for (const auto& [s, colour] : lines) {
    text(layer, (SCREEN_WIDTH - static_cast<int>(s.size()) * GLYPH) / 2, y, s, colour);
    y += GLYPH + 4;
  }
}

std::string fitted(const std::string& s) { return s.substr(0, MAX_CHARS); }

// One line in a thin frame in the lower right corner, beside the input display.
void status_box(std::vector<uint32_t>& layer, const std::string& line) {
  const int w = static_cast<int>(line.size()) * GLYPH + 4;
  // The top is row 188, the first below the seek bar's grip rows and place mark, so the line
  // leaves the track clear.
  const int left = SCREEN_WIDTH - w, top = SCREEN_HEIGHT - STATUS_HEIGHT;
  for (int y = top; y < SCREEN_HEIGHT; ++y)
    for (int x = left; x < SCREEN_WIDTH; ++x)
      put(layer, x, y, y == top || y == SCREEN_HEIGHT - 1 || x == left || x == SCREEN_WIDTH - 1 ? FRAME : BACKGROUND);
  text(layer, left + 2, top + 2, line, TEXT);
}

// The help: a title and one line a key, left-aligned in a box across the picture. Lines are
// "NAME KEYS" with the name padded: its keys' column lines up.
void help_box(std::vector<uint32_t>& layer, const std::vector<std::string>& lines) {
  constexpr int LINE = GLYPH + 1;
  const int h = static_cast<int>(lines.size()) * LINE + 2 * 3 + 2;
  // With 22 lines the box is 22 * 9 + 8 = 206 rows high, more than the picture: it then starts at
  // row 0 and loses its bottom edge.
  const int top = std::max(0, (SCREEN_HEIGHT - h) / 2);
  for (int y = top; y < std::min(top + h, SCREEN_HEIGHT); ++y)
    for (int x = 2; x < SCREEN_WIDTH - 2; ++x)
      put(layer, x, y, y == top || y == top + h - 1 || x == 2 || x == SCREEN_WIDTH - 3 ? FRAME : BACKGROUND);
  int y = top + 4;
  for (size_t i = 0; i < lines.size(); ++i, y += LINE)
    text(layer, 4 + 4, y, lines[i].substr(0, (SCREEN_WIDTH - 16) / GLYPH), i == 0 ? TITLE : TEXT);
}

}  // namespace

void draw_signs(const Signs& signs, std::vector<uint32_t>& layer) {
  // Has to come first: it wipes the signs drawn before and gives the layer the size that put and
  // the seek bar's fills rely on.
  layer.assign(static_cast<size_t>(SCREEN_WIDTH * SCREEN_HEIGHT), 0);
  if (signs.input) draw_input_overlay(*signs.input, layer);
  if (signs.seek_bar) draw_seek_bar(*signs.seek_bar, layer);
  if (!signs.help.empty()) help_box(layer, signs.help);
  if (!signs.note.empty()) box(layer, 24, {{fitted(signs.note), TEXT}});
  if (!signs.pause_hint.empty()) box(layer, 82, {{"PAUSED", TITLE}, {fitted(signs.pause_hint), TEXT}});
  // After the seek bar, whose black strip would otherwise cover this corner.
  if (!signs.status.empty()) status_box(layer, fitted(signs.status));
}

}  // namespace vormix::frontend
