#include "sdl/key_map.h"

#include <gtest/gtest.h>

#include <vector>

#include "sdl/keysym_support.h"

namespace vormix::frontend {
namespace {

struct Case {
  const char* name;
  SDL_Keysym key;
  int scan;  // -1: nothing enters the buffer
  int ch;
};

TEST(PcKeystroke, KeysEnterTheBufferWithTheirPcScanCodeAndCharacter) {
  const std::vector<Case> cases = {
      // The four directions, grey keys, keypad with Num Lock on and off.
      {"up", key(SDL_SCANCODE_UP, SDLK_UP), 0x48, 0},
      {"left", key(SDL_SCANCODE_LEFT, SDLK_LEFT), 0x4B, 0},
      {"right", key(SDL_SCANCODE_RIGHT, SDLK_RIGHT), 0x4D, 0},
      {"down", key(SDL_SCANCODE_DOWN, SDLK_DOWN), 0x50, 0},
      {"kp8 num lock off", key(SDL_SCANCODE_KP_8, SDLK_KP_8), 0x48, 0},
      {"kp8 num lock on", key(SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM), 0x48, '8'},
      {"kp4 num lock on", key(SDL_SCANCODE_KP_4, SDLK_KP_4, KMOD_NUM), 0x4B, '4'},
      {"kp6 num lock off", key(SDL_SCANCODE_KP_6, SDLK_KP_6), 0x4D, 0},
      {"kp2 num lock on", key(SDL_SCANCODE_KP_2, SDLK_KP_2, KMOD_NUM), 0x50, '2'},
      {"kp2 num lock on, shift", key(SDL_SCANCODE_KP_2, SDLK_KP_2, KMOD_NUM | KMOD_LSHIFT), 0x50, 0},
      {"kp minus", key(SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS), 0x4A, '-'},
      {"kp enter", key(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER), 0x1C, 0x0D},
      // W A S D steer through their default bindings; by themselves they are letters.
      {"w", key(SDL_SCANCODE_W, SDLK_w), 0x11, 'w'},
      {"s shifted", key(SDL_SCANCODE_S, SDLK_s, KMOD_LSHIFT), 0x1F, 'S'},
      // The keys of the title and the game.
      {"1", key(SDL_SCANCODE_1, SDLK_1), 0x02, '1'},
      {"2", key(SDL_SCANCODE_2, SDLK_2), 0x03, '2'},
      {"q", key(SDL_SCANCODE_Q, SDLK_q), 0x10, 'q'},
      {"Q with shift", key(SDL_SCANCODE_Q, SDLK_q, KMOD_RSHIFT), 0x10, 'Q'},
      {"Q with caps lock", key(SDL_SCANCODE_Q, SDLK_q, KMOD_CAPS), 0x10, 'Q'},
      {"q with caps lock and shift", key(SDL_SCANCODE_Q, SDLK_q, KMOD_CAPS | KMOD_LSHIFT), 0x10, 'q'},
      // A layout that puts "q" where US has "a": the character and the letter's code follow it.
      {"q on another layout", key(SDL_SCANCODE_A, SDLK_q), 0x10, 'q'},
      {"a on another layout", key(SDL_SCANCODE_Q, SDLK_a), 0x1E, 'a'},
      {"z", key(SDL_SCANCODE_Z, SDLK_z), 0x2C, 'z'},
      {"m", key(SDL_SCANCODE_M, SDLK_m), 0x32, 'm'},
      {"ctrl+a", key(SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL), 0x1E, 0x01},
      {"alt+x", key(SDL_SCANCODE_X, SDLK_x, KMOD_LALT), 0x2D, 0},
      // Digits and punctuation by position, with Shift.
      {"0", key(SDL_SCANCODE_0, SDLK_0), 0x0B, '0'},
      {"shift+1", key(SDL_SCANCODE_1, SDLK_1, KMOD_LSHIFT), 0x02, '!'},
      {"shift+2", key(SDL_SCANCODE_2, SDLK_2, KMOD_LSHIFT), 0x03, '@'},
      {"minus", key(SDL_SCANCODE_MINUS, SDLK_MINUS), 0x0C, '-'},
      {"slash shifted", key(SDL_SCANCODE_SLASH, SDLK_SLASH, KMOD_LSHIFT), 0x35, '?'},
      {"quote shifted", key(SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, KMOD_LSHIFT), 0x28, '"'},
      // Control keys.
      {"enter", key(SDL_SCANCODE_RETURN, SDLK_RETURN), 0x1C, 0x0D},
      {"escape", key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), 0x01, 0x1B},
      {"space", key(SDL_SCANCODE_SPACE, SDLK_SPACE), 0x39, ' '},
      {"backspace", key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), 0x0E, 0x08},
      {"tab", key(SDL_SCANCODE_TAB, SDLK_TAB), 0x0F, 0x09},
      {"shift+tab", key(SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT), 0x0F, 0},
      {"page up", key(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP), 0x49, 0},
      {"page down", key(SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN), 0x51, 0},
      {"home", key(SDL_SCANCODE_HOME, SDLK_HOME), 0x47, 0},
      {"delete", key(SDL_SCANCODE_DELETE, SDLK_DELETE), 0x53, 0},
      {"f1", key(SDL_SCANCODE_F1, SDLK_F1), 0x3B, 0},
      {"f10", key(SDL_SCANCODE_F10, SDLK_F10), 0x44, 0},
      {"shift+f1", key(SDL_SCANCODE_F1, SDLK_F1, KMOD_LSHIFT), 0x54, 0},
      {"ctrl+f2", key(SDL_SCANCODE_F2, SDLK_F2, KMOD_LCTRL), 0x5F, 0},
      {"alt+f10", key(SDL_SCANCODE_F10, SDLK_F10, KMOD_LALT), 0x71, 0},
      // Keys that enter nothing by themselves.
      {"left shift", key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT), -1, 0},
      {"right ctrl", key(SDL_SCANCODE_RCTRL, SDLK_RCTRL), -1, 0},
      {"caps lock", key(SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK), -1, 0},
      {"num lock", key(SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR), -1, 0},
      {"menu", key(SDL_SCANCODE_APPLICATION, SDLK_APPLICATION), -1, 0},
      {"ctrl+1", key(SDL_SCANCODE_1, SDLK_1, KMOD_LCTRL), -1, 0},
  };
  for (const Case& c : cases) {
    const auto stroke = pc_keystroke(c.key);
    if (c.scan < 0) {
      EXPECT_FALSE(stroke.has_value()) << c.name;
      continue;
    }
    ASSERT_TRUE(stroke.has_value()) << c.name;
    EXPECT_EQ(stroke->scan, c.scan) << c.name;
    EXPECT_EQ(stroke->ch, c.ch) << c.name;
  }
}

TEST(PcKeystroke, EveryLetterAndDigitKeyEntersSomething) {
  // Any key ends the demonstration game: none of the ordinary keys may fall through.
  for (int sc = SDL_SCANCODE_A; sc <= SDL_SCANCODE_SLASH; ++sc) {
    const auto scancode = static_cast<SDL_Scancode>(sc);
    // A US layout: the letters' symbols by position, the rest found by position anyway.
    const SDL_Keycode sym = sc <= SDL_SCANCODE_Z ? SDLK_a + (sc - SDL_SCANCODE_A) : SDLK_UNKNOWN;
    const SDL_Keysym k = key(scancode, sym);
    const auto stroke = pc_keystroke(k);
    ASSERT_TRUE(stroke.has_value()) << SDL_GetScancodeName(scancode);
    EXPECT_NE(stroke->scan, 0) << SDL_GetScancodeName(scancode);
  }
}

}  // namespace
}  // namespace vormix::frontend
