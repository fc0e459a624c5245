// The input display: the keys and the stick the game receives, shown over the picture as players
// show them on stream, in the window and in videos, never in the game's own pixels. A key lights
// up in the display period the keyboard interrupt puts it into the BIOS buffer and stays lit for
// INPUT_HOLD periods, so that a single press can be seen; the stick is a dot in a box.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "platform/keyboard.h"
#include "platform/machine.h"

namespace vormix::frontend {

// The keys the display shows, by what the game makes of them.
enum class InputKey : uint8_t { up, down, left, right, one, two, quit, other };
inline constexpr int INPUT_KEYS = 8;

// Periods a key stays lit from the one it arrived in (8: 133 ms).
inline constexpr uint64_t INPUT_HOLD = 8;

// Where the display stands on the 320 x 200 picture: its lower left corner.
inline constexpr int INPUT_PANEL_X = 4;
inline constexpr int INPUT_PANEL_BOTTOM = 196;

// A pixel of an overlay layer: its colour with this bit set; 0 lets the picture through.
inline constexpr uint32_t OVERLAY_PIXEL = 0x01000000;

// What the display shows in one display period.
struct InputShown {
  uint8_t lit = 0;  // bit n: InputKey n
  bool stick = false;  // the game port has a stick: x and y are its counts
  uint16_t x = 0, y = 0;
  uint16_t rest_x = 0, rest_y = 0;  // its counts at start-up, the centre of the box
  bool operator==(const InputShown&) const = default;
};

// Follows the machine's keyboard buffer from one look to the next.
struct InputTracker {
  bool started = false;
  uint16_t tail = 0;  // the buffer's tail at the last look
  std::array<uint64_t, INPUT_KEYS> arrived{};  // the period each key last arrived in
  std::array<bool, INPUT_KEYS> ever{};
  uint16_t rest_x = 0, rest_y = 0;
};

InputKey input_key(platform::KeyStroke key);

// A look at the machine, once in every display period (before its picture is shown): the keys
// that arrived since the last look count as arrived in this period.
InputShown input_look(InputTracker& t, const platform::Machine& m);

// The display drawn into a 320 x 200 layer (OVERLAY_PIXEL | colour), over what it holds.
void draw_input_overlay(const InputShown& shown, std::vector<uint32_t>& layer);
// The layer's pixels over a 320 x 200 picture (0xRRGGBB).
void overlay_onto(const std::vector<uint32_t>& layer, uint32_t* picture);

// The panel's rectangle on the picture, and each key's cell in it, for tests and for what
// draws around it.
struct PanelBox {
  int x = 0, y = 0, w = 0, h = 0;
};
PanelBox input_panel_box(bool stick);
PanelBox input_key_cell(InputKey key, bool stick);
// The stick's box, and where its dot stands for the counts x, y (its top left pixel).
PanelBox input_stick_box();
PanelBox input_stick_dot(const InputShown& shown);

// Colours of the display.
inline constexpr uint32_t INPUT_LIT = 0xFFFF55;
inline constexpr uint32_t INPUT_UNLIT = 0x555555;
inline constexpr uint32_t INPUT_GLYPH = 0xAAAAAA;
inline constexpr uint32_t INPUT_DOT = 0xFFFFFF;

}  // namespace vormix::frontend
