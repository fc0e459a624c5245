// The BIOS keyboard buffer: a ring of 16 words in the BIOS data area, each word the character
// in its low byte and the scan code in its high byte, as INT 16h hands them out in AL and AH.
// One entry always stays free so that head == tail means empty.
#include "platform/keyboard.h"

namespace vormix::platform {
namespace {

uint16_t next_entry(uint16_t offset) {
  offset = static_cast<uint16_t>(offset + 2);
  return offset >= KBD_BUFFER_END ? KBD_BUFFER_START : offset;
}

}  // namespace

bool keyboard_push(Keyboard& kb, KeyStroke key) {
  const uint16_t next = next_entry(kb.tail);
  if (next == kb.head) {
    ++kb.dropped;
    return false;
  }
  kb.buffer[kb.tail - KBD_BUFFER_START] = key.ch;
  kb.buffer[kb.tail - KBD_BUFFER_START + 1] = key.scan;
  kb.tail = next;
  return true;
}

bool bios_key_waiting(const Keyboard& kb) { return kb.head != kb.tail; }

KeyStroke bios_take_key(Keyboard& kb) {
  if (!bios_key_waiting(kb)) return {};
  const KeyStroke key{kb.buffer[kb.head - KBD_BUFFER_START + 1], kb.buffer[kb.head - KBD_BUFFER_START]};
  kb.head = next_entry(kb.head);
  return key;
}

int keyboard_count(const Keyboard& kb) {
  const int bytes = static_cast<int>(kb.tail) - static_cast<int>(kb.head);
  return (bytes < 0 ? bytes + (KBD_BUFFER_END - KBD_BUFFER_START) : bytes) / 2;
}

}  // namespace vormix::platform
