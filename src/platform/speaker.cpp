// Timer channel 2 feeding the speaker through the gate bits of port 0x61. Only what is heard
// is reported: a change of on/off, or of the tone while it sounds.
#include "platform/speaker.h"

#include "platform/clock.h"

namespace vormix::platform {
namespace {

constexpr uint8_t CHANNEL_2 = 0x80;  // control word bits 7-6 = 10
constexpr uint8_t ACCESS_LOW = 1, ACCESS_HIGH = 2, ACCESS_LOW_HIGH = 3;

uint8_t access_mode(const Speaker& s) { return (s.control >> 4) & 3; }

void report(Speaker& s, uint64_t cycles) {
  const bool on = (s.port61 & 3) == 3;
  if (on == s.sounding && (!on || s.divisor == s.sounding_divisor)) return;
  s.sounding = on;
  if (on) s.sounding_divisor = s.divisor;
  s.changes.push_back({cycles, s.divisor, on});
  ++s.changes_made;
  s.changes_digest = digest_word(s.changes_digest, cycles, 8);
  s.changes_digest = digest_word(s.changes_digest, s.divisor, 2);
  s.changes_digest = digest_byte(s.changes_digest, on ? 1 : 0);
}

void load_count(Speaker& s, uint16_t count, uint64_t cycles) {
  s.divisor = count;
  report(s, cycles);
}

}  // namespace

double speaker_frequency(uint16_t divisor) {
  return static_cast<double>(PIT_HZ) / (divisor == 0 ? 65536.0 : static_cast<double>(divisor));
}

void speaker_write_control(Speaker& s, uint8_t value, uint64_t) {
  if ((value & 0xC0) != CHANNEL_2) return;
  // Access mode 0 latches the count for reading; the programming stays as it was.
  if (((value >> 4) & 3) == 0) return;
  s.control = value;
  s.awaiting_high = false;
}

void speaker_write_count(Speaker& s, uint8_t value, uint64_t cycles) {
  switch (access_mode(s)) {
    case ACCESS_LOW: load_count(s, value, cycles); break;
    case ACCESS_HIGH: load_count(s, static_cast<uint16_t>(value << 8), cycles); break;
    case ACCESS_LOW_HIGH:
      if (!s.awaiting_high) {
        s.pending_low = value;
        s.awaiting_high = true;
      } else {
        s.awaiting_high = false;
        load_count(s, static_cast<uint16_t>(value << 8 | s.pending_low), cycles);
      }
      break;
    default: break;  // channel 2 not programmed yet
  }
}

void speaker_write_port61(Speaker& s, uint8_t value, uint64_t cycles) {
  s.port61 = value;
  report(s, cycles);
}

}  // namespace vormix::platform
