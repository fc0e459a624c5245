/*
 * Drives the PC speaker model through its three register writes (control word, count bytes, port
 * 0x61) and checks what it queues in `changes`. Each test starts with a fresh Speaker and gives a
 * cycle time to the writes, so an entry can be matched to the write that caused it. An entry is
 * due only when what is heard changes, so the tests count entries as well as reading them.
 */
#include "platform/speaker.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace vormix::platform {
namespace {

// The order matters: the control word selects channel 2 and restarts the byte pair, then the low
// byte must precede the high one. 2416 is 0x0970, so 0x70 goes first, then 0x09.
void set_tone(Speaker& s, uint16_t divisor, uint64_t at) {
  speaker_write_control(s, 0xB6, at);
  speaker_write_count(s, static_cast<uint8_t>(divisor & 0xFF), at);
  speaker_write_count(s, static_cast<uint8_t>(divisor >> 8), at);
}

void expect_change(const SpeakerChange& c, uint64_t cycles, uint16_t divisor, bool on) {
  EXPECT_EQ(c.cycles, cycles);
  EXPECT_EQ(c.divisor, divisor);
  EXPECT_EQ(c.on, on);
}

TEST(Speaker, ReportsOnlyAudibleChanges) {
  Speaker s;
  set_tone(s, 2416, 10);
  EXPECT_TRUE(s.changes.empty()) << "a tone with the gate closed is silent";
  speaker_write_port61(s, 0x03, 20);
  speaker_write_port61(s, 0x03, 30);
  set_tone(s, 2416, 40);
  ASSERT_EQ(s.changes.size(), 1u) << "nothing new: same state, same tone";
  expect_change(s.changes[0], 20, 2416, true);
  set_tone(s, 4555, 50);
  speaker_write_port61(s, 0x01, 60);
  // Clearing bit 0 at 60 already silenced the tone, so this write adds no entry.
  speaker_write_port61(s, 0x00, 70);
  ASSERT_EQ(s.changes.size(), 3u);
  expect_change(s.changes[1], 50, 4555, true);
  expect_change(s.changes[2], 60, 4555, false);
}

TEST(Speaker, BothGateBitsAreNeededToSound) {
  // 0xFC sets every bit except the two that matter.
  for (int value : {0x00, 0x01, 0x02, 0xFC}) {
    const auto bits = static_cast<uint8_t>(value);
    Speaker s;
    speaker_write_port61(s, bits, 5);
    EXPECT_TRUE(s.changes.empty()) << int(bits);
    EXPECT_EQ(s.port61, bits);
  }
}

TEST(Speaker, DivisorTakesEffectAfterTheHighByte) {
  Speaker s;
  set_tone(s, 1000, 0);
  speaker_write_port61(s, 0x03, 1);
  speaker_write_control(s, 0xB6, 2);
  speaker_write_count(s, 0x34, 2);
  EXPECT_EQ(s.divisor, 1000) << "half a count changes nothing";
  EXPECT_EQ(s.changes.size(), 1u);
  speaker_write_count(s, 0x12, 3);
  EXPECT_EQ(s.divisor, 0x1234);
  ASSERT_EQ(s.changes.size(), 2u);
  expect_change(s.changes[1], 3, 0x1234, true);
}

TEST(Speaker, ControlWordsOfOtherChannelsOrLatchCommandsDoNotReprogram) {
  Speaker s;
  set_tone(s, 0x0102, 0);
  speaker_write_count(s, 0x11, 1);  // low byte pending
  speaker_write_control(s, 0x36, 2);  // channel 0
  // The top two bits pick channel 2, but zero access bits make this a latch, so the pending 0x11
  // must survive and pair with 0x22.
  speaker_write_control(s, 0x80, 2);  // channel 2 latch command
  speaker_write_count(s, 0x22, 3);
  EXPECT_EQ(s.divisor, 0x2211);
  EXPECT_EQ(s.control, 0xB6);
  Speaker fresh;
  speaker_write_count(fresh, 0x55, 0);
  speaker_write_count(fresh, 0x55, 0);
  EXPECT_EQ(fresh.divisor, 0) << "an unprogrammed channel takes no count";
}

// A control word for channel 2 starts the count's low/high pair again, whatever was written.
TEST(Speaker, AControlWordResetsTheLowHighFlipFlop) {
  Speaker s;
  set_tone(s, 0x0AAA, 0);
  speaker_write_port61(s, 3, 0);
  speaker_write_control(s, 0xB6, 10);
  speaker_write_count(s, 0x55, 10);  // the low byte, the high one never comes
  speaker_write_control(s, 0xB6, 20);
  speaker_write_count(s, 0x34, 20);
  EXPECT_EQ(s.divisor, 0x0AAA) << "a low byte alone changes nothing";
  speaker_write_count(s, 0x12, 20);
  EXPECT_EQ(s.divisor, 0x1234);
  ASSERT_EQ(s.changes.size(), 2u);
  expect_change(s.changes[1], 20, 0x1234, true);
}

TEST(Speaker, FrequencyIsTheInputClockOverTheDivisor) {
  EXPECT_NEAR(speaker_frequency(2416), 493.9, 0.05);
  EXPECT_NEAR(speaker_frequency(9122), 130.8, 0.05);
  EXPECT_DOUBLE_EQ(speaker_frequency(1), static_cast<double>(PIT_HZ));
  // A count of 0 stands for 65536, the longest period, not a division by zero.
  EXPECT_DOUBLE_EQ(speaker_frequency(0), PIT_HZ / 65536.0);
}

}  // namespace
}  // namespace vormix::platform
