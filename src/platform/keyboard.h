// The BIOS keyboard buffer at 0040:001E..003D with its head and tail words.
#pragma once
#include <array>
#include <cstdint>

namespace vormix::platform {

inline constexpr uint16_t KBD_BUFFER_START = 0x1E;
inline constexpr uint16_t KBD_BUFFER_END = 0x3E;

struct KeyStroke {
  uint8_t scan;
  uint8_t ch;
};

struct Keyboard {
  std::array<uint8_t, 32> buffer{};
  uint16_t head = KBD_BUFFER_START;  // word at 0040:001A
  uint16_t tail = KBD_BUFFER_START;  // word at 0040:001C
  uint32_t dropped = 0;              // keystrokes lost to a full buffer
  // DOS console (INT 21h 07h): the scan code still to be returned after an extended key's 0.
  bool dos_scan_pending = false;
  uint8_t dos_pending_scan = 0;
};

// The keyboard interrupt: enters one keystroke, or drops it when 15 are already waiting.
bool keyboard_push(Keyboard& kb, KeyStroke key);
// INT 16h AH=01h: is a key waiting (not removed)?
bool bios_key_waiting(const Keyboard& kb);
// INT 16h AH=00h on a non-empty buffer: the oldest key, removed.
KeyStroke bios_take_key(Keyboard& kb);
int keyboard_count(const Keyboard& kb);

}  // namespace vormix::platform
