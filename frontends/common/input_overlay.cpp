/*
 * Turns the machine's keyboard buffer and game port into a small panel drawn over the picture. A
 * look moves newly arrived keys into the tracker and returns a plain value with what to show;
 * drawing takes only that value and paints a separate layer, which is then merged onto the
 * picture. The tracker is the only state kept between looks, so one tracker must follow one
 * machine. Drawing takes its positions from the same box functions that callers can use.
 */
#include "common/input_overlay.h"

#include <algorithm>
#include <cstdlib>

#include "platform/font.h"

namespace vormix::frontend {
namespace {

using platform::SCREEN_HEIGHT;
using platform::SCREEN_WIDTH;

// The arrows, which the game's font has no glyphs for.
constexpr const char* ARROWS[4][8] = {
    {"...##...", "..####..", ".######.", "########", "...##...", "...##...", "...##...", "........"},  // up
    {"...##...", "...##...", "...##...", "########", ".######.", "..####..", "...##...", "........"},  // down
    {"...#....", "..##....", ".#######", "########", ".#######", "..##....", "...#....", "........"},  // left
    {"....#...", "....##..", "#######.", "########", "#######.", "....##..", "....#...", "........"},  // right
};
constexpr char LABELS[INPUT_KEYS] = {0, 0, 0, 0, '1', '2', 'Q', '*'};

constexpr int CELL = 10;   // a key: a 1-pixel frame around its 8 x 8 glyph
constexpr int PITCH = 11;  // from one key to the next
constexpr int INSET = 3;   // the panel's frame and the room inside it
constexpr int BUTTONS_X = 36;  // the keys 1, 2, Q and any other, right of the arrows
constexpr int STICK_X = BUTTONS_X + 4 * PITCH + 3;
constexpr int STICK_SIDE = 2 * PITCH - 1;
constexpr int INNER_H = 2 * PITCH - 1;
constexpr int STICK_REACH = 8;     // pixels from the centre to the edge of the dot's travel
constexpr int STICK_TRAVEL = 250;  // counts from the centre to full tilt
constexpr int DEAD_ZONE = 50;      // the game steers by a stick only beyond this

constexpr uint32_t PANEL_FRAME = 0xAAAAAA;
constexpr uint32_t PANEL_BACKGROUND = 0x000000;

// Clips to the screen, so the shapes built on it need no bounds checks. The mark bit makes even
// black opaque: without it the panel's background would be 0 and let the picture through.
void put(std::vector<uint32_t>& layer, int x, int y, uint32_t rgb) {
  if (x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT)
    layer[static_cast<size_t>(y * SCREEN_WIDTH + x)] = OVERLAY_PIXEL | rgb;
}

void fill(std::vector<uint32_t>& layer, const PanelBox& b, uint32_t rgb) {
  for (int y = b.y; y < b.y + b.h; ++y)
    for (int x = b.x; x < b.x + b.w; ++x) put(layer, x, y, rgb);
}

void frame(std::vector<uint32_t>& layer, const PanelBox& b, uint32_t rgb) {
  for (int x = b.x; x < b.x + b.w; ++x) {
    put(layer, x, b.y, rgb);
    put(layer, x, b.y + b.h - 1, rgb);
  }
  for (int y = b.y; y < b.y + b.h; ++y) {
    put(layer, b.x, y, rgb);
    put(layer, b.x + b.w - 1, y, rgb);
  }
}

bool glyph_bit(InputKey key, int row, int bit) {
  const auto k = static_cast<size_t>(key);
  if (k < 4) return ARROWS[k][row][bit] == '#';
  // The font keeps a row's leftmost pixel in its highest bit, while ARROWS counts from the left,
  // hence 7 - bit.
  return (platform::font_glyph(static_cast<uint8_t>(LABELS[k]))[row] >> (7 - bit) & 1) != 0;
}

void draw_key(std::vector<uint32_t>& layer, InputKey key, bool lit, bool stick) {
  const PanelBox cell = input_key_cell(key, stick);
  fill(layer, cell, lit ? INPUT_LIT : PANEL_BACKGROUND);
  if (!lit) frame(layer, cell, INPUT_UNLIT);
  for (int row = 0; row < 8; ++row)
    for (int bit = 0; bit < 8; ++bit)
      if (glyph_bit(key, row, bit)) put(layer, cell.x + 1 + bit, cell.y + 1 + row, lit ? PANEL_BACKGROUND : INPUT_GLYPH);
}

int stick_offset(uint16_t count, uint16_t rest) {
  // The division drops the fraction toward zero, so small drifts leave the dot centred: 31 counts
  // give 248 / 250 = 0, 32 give 1, and 250 or more give the full 8.
  const int off = (static_cast<int>(count) - static_cast<int>(rest)) * STICK_REACH / STICK_TRAVEL;
  return std::clamp(off, -STICK_REACH, STICK_REACH);
}

bool steering(const InputShown& s) {
  return std::abs(static_cast<int>(s.x) - static_cast<int>(s.rest_x)) > DEAD_ZONE ||
         std::abs(static_cast<int>(s.y) - static_cast<int>(s.rest_y)) > DEAD_ZONE;
}

}  // namespace

InputKey input_key(platform::KeyStroke key) {
  // The scan code decides first, so a keypad 2 (scan 0x50, character '2') lights the down arrow
  // and not the key 2.
  switch (key.scan) {
    case 0x48: return InputKey::up;
    case 0x50: return InputKey::down;
    case 0x4B: return InputKey::left;
    case 0x4D: return InputKey::right;
    default: break;
  }
  switch (key.ch) {
    case '1': return InputKey::one;
    case '2': return InputKey::two;
    case 'q':
    case 'Q': return InputKey::quit;
    default: return InputKey::other;
  }
}

InputShown input_look(InputTracker& t, const platform::Machine& m) {
  const platform::Keyboard& kb = m.keyboard;
  const platform::GamePort& port = m.game_port;
  const uint64_t period = platform::machine_retraces(m);
  // The first look starts at the current tail, so keys already in the buffer are not shown as new,
  // and it takes the stick's present position as its centre.
  if (!t.started) {
    t.started = true;
    t.tail = kb.tail;
    t.rest_x = port.stick_x;
    t.rest_y = port.stick_y;
  }
  // Follows the tail and not the head, so a key counts even if the game has already taken it. Each
  // entry is two bytes, character first and then scan code, and the tail wraps to the start of the
  // buffer.
  while (t.tail != kb.tail) {
    const size_t at = t.tail - platform::KBD_BUFFER_START;
    const platform::KeyStroke key{kb.buffer[at + 1], kb.buffer[at]};
    const auto k = static_cast<size_t>(input_key(key));
    t.arrived[k] = period;
    t.ever[k] = true;
    t.tail = static_cast<uint16_t>(t.tail + 2 == platform::KBD_BUFFER_END ? platform::KBD_BUFFER_START : t.tail + 2);
  }
  InputShown s;
  // A key that arrived in period 100 is lit through 107 and dark at 108, unless it arrives again.
  // Without the ever flag, the zeros in arrived would light all keys during periods 0 to 7.
  for (size_t k = 0; k < INPUT_KEYS; ++k)
    if (t.ever[k] && period - t.arrived[k] < INPUT_HOLD) s.lit = static_cast<uint8_t>(s.lit | 1u << k);
  s.stick = port.stick_x < platform::AXIS_ABSENT && port.stick_y < platform::AXIS_ABSENT;
  if (s.stick) {
    s.x = port.stick_x;
    s.y = port.stick_y;
    s.rest_x = t.rest_x;
    s.rest_y = t.rest_y;
  }
  return s;
}

// The panel is 110 pixels wide with a stick and 85 without, and 27 high. Only the width depends on
// the stick, so the key cells stay in place when it comes or goes.
PanelBox input_panel_box(bool stick) {
  const int w = (stick ? STICK_X + STICK_SIDE : BUTTONS_X + 4 * PITCH - 1) + 2 * INSET;
  const int h = INNER_H + 2 * INSET;
  return {INPUT_PANEL_X, INPUT_PANEL_BOTTOM - h, w, h};
}

PanelBox input_key_cell(InputKey key, bool stick) {
  const PanelBox panel = input_panel_box(stick);
  const int x0 = panel.x + INSET, y0 = panel.y + INSET;
  switch (key) {
    case InputKey::up: return {x0 + PITCH, y0, CELL, CELL};
    case InputKey::left: return {x0, y0 + PITCH, CELL, CELL};
    case InputKey::down: return {x0 + PITCH, y0 + PITCH, CELL, CELL};
    case InputKey::right: return {x0 + 2 * PITCH, y0 + PITCH, CELL, CELL};
    default: break;
  }
  const int n = static_cast<int>(key) - static_cast<int>(InputKey::one);
  return {x0 + BUTTONS_X + n * PITCH, y0 + PITCH, CELL, CELL};
}

PanelBox input_stick_box() {
  const PanelBox panel = input_panel_box(true);
  return {panel.x + INSET + STICK_X, panel.y + INSET, STICK_SIDE, STICK_SIDE};
}

PanelBox input_stick_dot(const InputShown& s) {
  const PanelBox box = input_stick_box();
  const int cx = box.x + box.w / 2, cy = box.y + box.h / 2;
  // At full tilt the 3 x 3 dot reaches 8 + 1 = 9 pixels from the centre of the 21-pixel box, just
  // inside its frame.
  return {cx + stick_offset(s.x, s.rest_x) - 1, cy + stick_offset(s.y, s.rest_y) - 1, 3, 3};
}

void draw_input_overlay(const InputShown& s, std::vector<uint32_t>& layer) {
  // Pixels already in the layer are kept, and only the panel's own area is repainted. A caller
  // reusing a layer must clear it when the stick goes away, or the right end of the wider panel
  // stays.
  layer.resize(static_cast<size_t>(SCREEN_WIDTH * SCREEN_HEIGHT), 0);
  const PanelBox panel = input_panel_box(s.stick);
  fill(layer, panel, PANEL_BACKGROUND);
  frame(layer, panel, PANEL_FRAME);
  for (int k = 0; k < INPUT_KEYS; ++k) draw_key(layer, static_cast<InputKey>(k), (s.lit >> k & 1) != 0, s.stick);
  if (!s.stick) return;
  const PanelBox box = input_stick_box();
  frame(layer, box, INPUT_UNLIT);
  const int cx = box.x + box.w / 2, cy = box.y + box.h / 2;
  put(layer, cx, cy, INPUT_UNLIT);
  fill(layer, input_stick_dot(s), steering(s) ? INPUT_LIT : INPUT_DOT);
}

// The picture must hold at least as many pixels as the layer; unmarked ones are left as they are.
void overlay_onto(const std::vector<uint32_t>& layer, uint32_t* picture) {
  for (size_t i = 0; i < layer.size(); ++i)
    if ((layer[i] & OVERLAY_PIXEL) != 0) picture[i] = layer[i] & 0xFFFFFF;
}

}  // namespace vormix::frontend
