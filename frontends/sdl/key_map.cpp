/*
 * Translates an SDL key press into a scan code and a character by trying groups of keys in turn.
 * pc_keystroke reads the modifiers once, then asks for the grey keys, the keypad, the function
 * keys, the letters and the main block, and the first group that knows the key decides. Letters go
 * by keycode and the other groups by scancode, so the letters have to come before the main block.
 * Nothing is kept between calls.
 */
#include "sdl/key_map.h"

#include <array>

namespace vormix::frontend {
namespace {

using platform::KeyStroke;

// In the keypad's table a `shifted` of 0 is a mark: Num Lock and Shift then decide whether `plain`
// is entered at all.
struct PcKey {
  uint8_t scan = 0;
  char plain = 0;    // character without Shift (0: none, an extended key)
  char shifted = 0;  // with Shift
};

// The main block by position, US layout.
std::optional<PcKey> main_block(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_ESCAPE: return PcKey{0x01, 0x1B, 0x1B};
    case SDL_SCANCODE_1: return PcKey{0x02, '1', '!'};
    case SDL_SCANCODE_2: return PcKey{0x03, '2', '@'};
    case SDL_SCANCODE_3: return PcKey{0x04, '3', '#'};
    case SDL_SCANCODE_4: return PcKey{0x05, '4', '$'};
    case SDL_SCANCODE_5: return PcKey{0x06, '5', '%'};
    case SDL_SCANCODE_6: return PcKey{0x07, '6', '^'};
    case SDL_SCANCODE_7: return PcKey{0x08, '7', '&'};
    case SDL_SCANCODE_8: return PcKey{0x09, '8', '*'};
    case SDL_SCANCODE_9: return PcKey{0x0A, '9', '('};
    case SDL_SCANCODE_0: return PcKey{0x0B, '0', ')'};
    case SDL_SCANCODE_MINUS: return PcKey{0x0C, '-', '_'};
    case SDL_SCANCODE_EQUALS: return PcKey{0x0D, '=', '+'};
    case SDL_SCANCODE_BACKSPACE: return PcKey{0x0E, 0x08, 0x08};
    // With Shift, Tab enters its scan code and character 0.
    case SDL_SCANCODE_TAB: return PcKey{0x0F, 0x09, 0};
    case SDL_SCANCODE_LEFTBRACKET: return PcKey{0x1A, '[', '{'};
    case SDL_SCANCODE_RIGHTBRACKET: return PcKey{0x1B, ']', '}'};
    case SDL_SCANCODE_RETURN: return PcKey{0x1C, 0x0D, 0x0D};
    case SDL_SCANCODE_SEMICOLON: return PcKey{0x27, ';', ':'};
    case SDL_SCANCODE_APOSTROPHE: return PcKey{0x28, '\'', '"'};
    case SDL_SCANCODE_GRAVE: return PcKey{0x29, '`', '~'};
    case SDL_SCANCODE_BACKSLASH: return PcKey{0x2B, '\\', '|'};
    // Has the backslash key's scan code and characters, so the game cannot tell the two apart.
    case SDL_SCANCODE_NONUSHASH: return PcKey{0x2B, '\\', '|'};
    case SDL_SCANCODE_NONUSBACKSLASH: return PcKey{0x56, '\\', '|'};
    case SDL_SCANCODE_COMMA: return PcKey{0x33, ',', '<'};
    case SDL_SCANCODE_PERIOD: return PcKey{0x34, '.', '>'};
    case SDL_SCANCODE_SLASH: return PcKey{0x35, '/', '?'};
    case SDL_SCANCODE_SPACE: return PcKey{0x39, ' ', ' '};
    default: return std::nullopt;
  }
}

// Set 1 codes of the letters A..Z.
constexpr std::array<uint8_t, 26> LETTER_SCAN = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                                 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                                 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// The grey keys between the main block and the keypad: scan code, character 0.
std::optional<uint8_t> grey_key(SDL_Scancode sc) {
  // These are the keypad's codes with Num Lock off: Home and keypad 7 both enter 0x47 with
  // character 0.
  switch (sc) {
    case SDL_SCANCODE_HOME: return 0x47;
    case SDL_SCANCODE_UP: return 0x48;
    case SDL_SCANCODE_PAGEUP: return 0x49;
    case SDL_SCANCODE_LEFT: return 0x4B;
    case SDL_SCANCODE_RIGHT: return 0x4D;
    case SDL_SCANCODE_END: return 0x4F;
    case SDL_SCANCODE_DOWN: return 0x50;
    case SDL_SCANCODE_PAGEDOWN: return 0x51;
    case SDL_SCANCODE_INSERT: return 0x52;
    case SDL_SCANCODE_DELETE: return 0x53;
    default: return std::nullopt;
  }
}

// The keypad: scan code and the character it gives with Num Lock on (0: the same either way).
std::optional<PcKey> keypad(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_KP_7: return PcKey{0x47, '7', 0};
    case SDL_SCANCODE_KP_8: return PcKey{0x48, '8', 0};
    case SDL_SCANCODE_KP_9: return PcKey{0x49, '9', 0};
    case SDL_SCANCODE_KP_4: return PcKey{0x4B, '4', 0};
    case SDL_SCANCODE_KP_5: return PcKey{0x4C, '5', 0};
    case SDL_SCANCODE_KP_6: return PcKey{0x4D, '6', 0};
    case SDL_SCANCODE_KP_1: return PcKey{0x4F, '1', 0};
    case SDL_SCANCODE_KP_2: return PcKey{0x50, '2', 0};
    case SDL_SCANCODE_KP_3: return PcKey{0x51, '3', 0};
    case SDL_SCANCODE_KP_0: return PcKey{0x52, '0', 0};
    case SDL_SCANCODE_KP_PERIOD: return PcKey{0x53, '.', 0};
    // From here on `shifted` is filled in, so Num Lock makes no difference. The divide and Enter
    // keys share the scan codes of their twins in the main block.
    case SDL_SCANCODE_KP_MINUS: return PcKey{0x4A, '-', '-'};
    case SDL_SCANCODE_KP_PLUS: return PcKey{0x4E, '+', '+'};
    case SDL_SCANCODE_KP_MULTIPLY: return PcKey{0x37, '*', '*'};
    case SDL_SCANCODE_KP_DIVIDE: return PcKey{0x35, '/', '/'};
    case SDL_SCANCODE_KP_ENTER: return PcKey{0x1C, 0x0D, 0x0D};
    default: return std::nullopt;
  }
}

// Takes an int so that callers can pass sums such as 'a' + n, and narrows it in one place.
KeyStroke stroke(uint8_t scan, int ch) { return KeyStroke{scan, static_cast<uint8_t>(ch)}; }

// F1..F10 and their Shift, Ctrl and Alt forms; F11 and F12 belong to the host.
std::optional<KeyStroke> function_key(SDL_Scancode sc, bool shift, bool ctrl, bool alt) {
  // SDL numbers F1 to F10 consecutively, which the range test and the offset both rely on. For F3
  // n is 2, which gives 0x3D plain, 0x56 with Shift, 0x60 with Ctrl and 0x6A with Alt. When
  // several are held, Alt goes before Ctrl and Ctrl before Shift.
  if (sc < SDL_SCANCODE_F1 || sc > SDL_SCANCODE_F10) return std::nullopt;
  const int n = sc - SDL_SCANCODE_F1;
  if (alt) return stroke(static_cast<uint8_t>(0x68 + n), 0);
  if (ctrl) return stroke(static_cast<uint8_t>(0x5E + n), 0);
  if (shift) return stroke(static_cast<uint8_t>(0x54 + n), 0);
  return stroke(static_cast<uint8_t>(0x3B + n), 0);
}

}  // namespace

std::optional<KeyStroke> pc_keystroke(const SDL_Keysym& key) {
  const SDL_Scancode sc = key.scancode;
  const bool shift = (key.mod & KMOD_SHIFT) != 0;
  const bool ctrl = (key.mod & KMOD_CTRL) != 0;
  const bool alt = (key.mod & KMOD_ALT) != 0;
  const bool num_lock = (key.mod & KMOD_NUM) != 0;
  const bool caps_lock = (key.mod & KMOD_CAPS) != 0;

  // Modifiers do not count for these keys: Ctrl+Home enters the same as Home.
  if (const auto grey = grey_key(sc)) return stroke(*grey, 0);
  // For keypad 8, Num Lock alone or Shift alone gives '8'; both or neither give 0x48 with
  // character 0, the up arrow.
  if (const auto pad = keypad(sc)) {
    if (pad->shifted != 0) return stroke(pad->scan, pad->plain);
    // Shift inverts Num Lock on the keypad, as on the PC.
    return stroke(pad->scan, num_lock != shift ? pad->plain : 0);
  }
  if (const auto f = function_key(sc, shift, ctrl, alt)) return f;

  // Letters by the host layout: the key that prints "q" is Q wherever it sits.
  if (key.sym >= SDLK_a && key.sym <= SDLK_z) {
    // On a French layout the key at the place of the US semicolon types M. Caught here by its
    // keycode, it enters M's code 0x32 and not the semicolon's 0x27.
    const int n = static_cast<int>(key.sym - SDLK_a);
    const uint8_t scan = LETTER_SCAN[static_cast<size_t>(n)];
    if (alt) return stroke(scan, 0);
    // Control characters count from 1 for A: C has n = 2, so Ctrl+C enters 3.
    if (ctrl) return stroke(scan, n + 1);
    // Shift and Caps Lock cancel out: with both on the letter is small.
    return stroke(scan, (shift != caps_lock ? 'A' : 'a') + n);
  }
  if (const auto k = main_block(sc)) {
    // Alt is tested before Ctrl, as for the letters, so Ctrl+Alt counts as Alt: the scan code
    // stays and the character is 0.
    if (alt) return stroke(k->scan, 0);
    if (ctrl) {
      // With Ctrl only Esc, Backspace, Enter and Space enter anything from the main block; Ctrl+1,
      // for one, enters nothing.
      switch (k->scan) {
        case 0x01: return stroke(0x01, 0x1B);
        case 0x0E: return stroke(0x0E, 0x7F);
        case 0x1C: return stroke(0x1C, 0x0A);
        case 0x39: return stroke(0x39, ' ');
        default: return std::nullopt;
      }
    }
    return stroke(k->scan, shift ? k->shifted : k->plain);
  }
  // F11, F12 and the modifier keys themselves end here.
  return std::nullopt;
}

}  // namespace vormix::frontend
