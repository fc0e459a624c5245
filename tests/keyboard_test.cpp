/*
 * Checks the BIOS keyboard ring and the game port's one-shot timers on bare structs, without a
 * machine. Keys go in with keyboard_push and come out with bios_take_key, which move the tail and
 * the head. The port is timed by reads alone: a write fires it, and each axis bit stays set for as
 * many reads as its stick count.
 */
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include "platform/game_port.h"

namespace vormix::platform {
namespace {

// Gives every index its own scan code and character, so a lost or swapped key shows up in the
// comparisons.
KeyStroke key(int i) { return {static_cast<uint8_t>(0x10 + i), static_cast<uint8_t>('a' + i)}; }

TEST(Keyboard, HoldsFifteenKeysInOrderAndDropsTheSixteenth) {
  Keyboard kb;
  EXPECT_FALSE(bios_key_waiting(kb));
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(keyboard_push(kb, key(i)));
  EXPECT_EQ(keyboard_count(kb), 15);
  EXPECT_FALSE(keyboard_push(kb, key(15)));
  EXPECT_EQ(kb.dropped, 1u);
  EXPECT_EQ(keyboard_count(kb), 15);
  for (int i = 0; i < 15; ++i) {
    const KeyStroke k = bios_take_key(kb);
    ASSERT_EQ(k.scan, key(i).scan);
    ASSERT_EQ(k.ch, key(i).ch);
  }
  EXPECT_FALSE(bios_key_waiting(kb));
}

TEST(Keyboard, EntriesAreBiosWordsAtTheBufferOffsets) {
  Keyboard kb;
  keyboard_push(kb, {0x48, 0xE0});
  EXPECT_EQ(kb.head, 0x1E);
  EXPECT_EQ(kb.tail, 0x20);
  EXPECT_EQ(kb.buffer[0], 0xE0) << "character in the low byte";
  EXPECT_EQ(kb.buffer[1], 0x48) << "scan code in the high byte";
}

TEST(Keyboard, WrapsAroundTheEndOfTheBuffer) {
  Keyboard kb;
  // Twelve keys in and out move both offsets 24 bytes on, from 0x1E to 0x36, so the next fifteen
  // must run past the end of the ring.
  for (int i = 0; i < 12; ++i) keyboard_push(kb, key(i));
  for (int i = 0; i < 12; ++i) bios_take_key(kb);
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(keyboard_push(kb, key(i)));
  EXPECT_LT(kb.tail, kb.head) << "the tail has wrapped";
  EXPECT_EQ(keyboard_count(kb), 15);
  EXPECT_FALSE(keyboard_push(kb, key(20)));
  for (int i = 0; i < 15; ++i) ASSERT_EQ(bios_take_key(kb).ch, key(i).ch);
  EXPECT_EQ(keyboard_count(kb), 0);
  EXPECT_EQ(kb.head, kb.tail);
}

TEST(Keyboard, TakingFromAnEmptyBufferChangesNothing) {
  Keyboard kb;
  const KeyStroke k = bios_take_key(kb);
  EXPECT_EQ(k.scan, 0);
  // Had the head moved past the tail, the empty ring would look as if it held fifteen keys.
  EXPECT_EQ(kb.head, KBD_BUFFER_START);
  EXPECT_EQ(kb.tail, KBD_BUFFER_START);
}

// Counts port reads the way the game's joystick loop does.
uint16_t polls_while(GamePort& port, uint8_t mask) {
  game_port_write(port);
  // The limit ends the loop for an absent axis, whose bit stays set for good.
  uint16_t n = 0;
  while ((game_port_read(port) & mask) && n < 0x8000) ++n;
  return n;
}

TEST(GamePort, AxisBitsRunForTheirCountAfterAFire) {
  GamePort port;
  port.stick_x = 312;
  port.stick_y = 0;
  EXPECT_EQ(polls_while(port, 1), 312);
  EXPECT_EQ(polls_while(port, 2), 0);
  port.stick_y = AXIS_ABSENT;
  EXPECT_EQ(polls_while(port, 2), 0x8000) << "an absent axis never answers";
  EXPECT_EQ(game_port_read(port) & 0xFC, 0xFC) << "stick B absent, buttons up";
}

TEST(GamePort, PresentAxisIsQuietUntilFiredAndCountsFromEachFire) {
  GamePort port;
  port.stick_x = 5;
  EXPECT_EQ(game_port_read(port) & 1, 0);
  game_port_write(port);
  // Three of the five reads are used up here; without a restart the next count would be 2.
  for (int i = 0; i < 3; ++i) game_port_read(port);
  EXPECT_EQ(polls_while(port, 1), 5) << "a new fire restarts the one-shot";
}

TEST(GamePort, PollCountSaturates) {
  GamePort port;
  port.stick_x = 0x7FFF;
  game_port_write(port);
  // Starting just below the 16-bit maximum, two reads reach the limit and stay there. A wrap to 0
  // would set the axis bit again without a fire.
  port.polls_since_fire = 0xFFFE;
  game_port_read(port);
  game_port_read(port);
  EXPECT_EQ(port.polls_since_fire, 0xFFFF);
  EXPECT_EQ(game_port_read(port) & 1, 0);
}

}  // namespace
}  // namespace vormix::platform
