// Timer channel 2 and the speaker gate at port 0x61, seen as a stream of timed speaker changes.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/digest.h"

namespace vormix::platform {

struct SpeakerChange {
  uint64_t cycles;   // virtual time of the change
  uint16_t divisor;  // channel 2 count; the tone is PIT_HZ / divisor Hz (0 counts as 65,536)
  bool on;           // false: silent
};

struct Speaker {
  uint8_t port61 = 0;         // bit 0 timer 2 gate, bit 1 speaker data
  uint8_t control = 0;        // last control word written to port 0x43 for channel 2
  uint16_t divisor = 0;       // channel 2 count in force
  uint8_t pending_low = 0;    // low byte written, high byte awaited
  bool awaiting_high = false;
  bool sounding = false;      // what the last change said
  uint16_t sounding_divisor = 0;
  std::vector<SpeakerChange> changes;  // drained by the host
  // Every change since power-on, drained or not: how many, and a digest of their stamps,
  // divisors and on/off.
  uint64_t changes_made = 0;
  uint64_t changes_digest = DIGEST_START;
};

double speaker_frequency(uint16_t divisor);

// Port writes at virtual time `cycles`: 0x43 control word (only channel 2's are kept), 0x42
// channel 2 count, 0x61 gate and speaker data. Each appends a change when the audible state
// (on or off, or the divisor while on) differs from the last one reported.
void speaker_write_control(Speaker& s, uint8_t value, uint64_t cycles);
void speaker_write_count(Speaker& s, uint8_t value, uint64_t cycles);
void speaker_write_port61(Speaker& s, uint8_t value, uint64_t cycles);

}  // namespace vormix::platform
