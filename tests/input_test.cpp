/*
 * Checks how the shell reads keys, waits on timer ticks and detects the joystick. Every test gets
 * its own simulated Program; keys and stick counts are put straight into its machine, or queued by
 * cycle, and the results are read back from the same machine or from the shell's fields. No real
 * time passes: a wait moves the machine's cycle and tick counters, so durations compare exactly.
 */
#include "shell/input.h"

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "shell/timer.h"
#include "test_support.h"

namespace vormix {
namespace {

using platform::KeyStroke;

class Input : public ::testing::Test {
 protected:
  void SetUp() override { install_timer_handler(*p); }
  void press(KeyStroke k) { platform::keyboard_push(p->machine.keyboard, k); }
  std::unique_ptr<Program> p = testing::make_program();
};

// The scan code settles the arrows, so the keypad's {0x48, '8'} is still DIR_UP. Quit goes by
// character, in either case. Each read takes one key, which is why the final read finds KEY_NONE.
TEST_F(Input, ReadKeyTranslatesByScanCodeThenCharacter) {
  struct Case {
    KeyStroke key;
    int16_t code;
  };
  const Case cases[] = {
      {{0x48, 0}, DIR_UP},    {{0x4B, 0}, DIR_LEFT},    {{0x4D, 0}, DIR_RIGHT},   {{0x50, 0}, DIR_DOWN},
      {{0x48, '8'}, DIR_UP},  {{0x50, '2'}, DIR_DOWN},  {{0x10, 'q'}, KEY_QUIT},  {{0x10, 'Q'}, KEY_QUIT},
      {{0x01, 27}, KEY_OTHER}, {{0x1C, 13}, KEY_OTHER}, {{0x02, '1'}, KEY_OTHER},
  };
  for (const Case& c : cases) {
    press(c.key);
    EXPECT_EQ(read_key(*p), c.code) << int(c.key.scan);
  }
  EXPECT_EQ(read_key(*p), KEY_NONE);
}

TEST_F(Input, WaitsLastTheirTicksAndZeroReturnsAtOnce) {
  const uint64_t start = p->machine.cycles;
  wait_ticks(*p, 0);
  EXPECT_EQ(p->machine.cycles, start);
  wait_ticks(*p, 18);
  EXPECT_EQ(p->machine.ticks, 18u);
  EXPECT_EQ(p->machine.cycles, 18 * platform::TICK_CYCLES);
  wait_ticks_trim(*p, 36);
  EXPECT_EQ(p->machine.ticks, 54u);
}

TEST_F(Input, CrowdedBufferIsEmptiedOrTrimmedToItsNewestSeven) {
  struct Case {
    int keys;
    bool trim;
    int left;
  };
  const Case cases[] = {{7, false, 7}, {7, true, 7}, {10, false, 0}, {10, true, 7}, {15, false, 0}, {15, true, 7}};
  for (const Case& c : cases) {
    // A new program for each case keeps leftover keys and ticks from reaching the next one.
    auto q = testing::make_program();
    install_timer_handler(*q);
    for (int i = 0; i < c.keys; ++i)
      platform::keyboard_push(q->machine.keyboard, {static_cast<uint8_t>(0x10 + i), static_cast<uint8_t>('a' + i)});
    if (c.trim)
      wait_ticks_trim(*q, 1);
    else
      wait_ticks(*q, 1);
    EXPECT_EQ(platform::keyboard_count(q->machine.keyboard), c.left) << c.keys << (c.trim ? " trim" : "");
    // Ten keys are 'a' to 'j'; trimming to seven drops three, so the next key out is 'a' + 10 - 7
    // = 'd'.
    if (c.left == 7 && c.keys > 7) {
      EXPECT_EQ(platform::bios_take_key(q->machine.keyboard).ch, 'a' + c.keys - 7) << "the oldest go first";
    }
  }
}

TEST_F(Input, WrappedBufferCountsAsCrowdedToo) {
  // Move head and tail near the end of the buffer so that 15 keys wrap round.
  for (int i = 0; i < 12; ++i) {
    press({0x1E, 'a'});
    platform::bios_take_key(p->machine.keyboard);
  }
  for (int i = 0; i < 15; ++i) press({0x1E, 'a'});
  // With the tail below the head, a plain tail minus head is negative, so a crowding check must
  // allow for the wrap.
  ASSERT_LT(p->machine.keyboard.tail, p->machine.keyboard.head);
  wait_ticks(*p, 1);
  EXPECT_EQ(platform::keyboard_count(p->machine.keyboard), 0);
}

TEST_F(Input, KeysArrivingDuringAWaitAreKeptWhenFew) {
  platform::machine_queue_key(p->machine, 5 * platform::TICK_CYCLES, {0x10, 'q'});
  wait_ticks_trim(*p, 10);
  EXPECT_EQ(read_key(*p), KEY_QUIT);
}

TEST_F(Input, JoystickCountsAndDetection) {
  struct Case {
    int16_t option;
    uint16_t x, y;
    uint16_t in_use;
  };
  const Case cases[] = {
      {-1, 300, 320, 1},                                              // both below 1000
      {-1, 300, platform::AXIS_ABSENT, 0},                            // only X connected
      {-1, platform::AXIS_ABSENT, platform::AXIS_ABSENT, 0},          // none
      {1, platform::AXIS_ABSENT, platform::AXIS_ABSENT, 1},           // "jon" regardless
      {0, 300, 320, 0},                                               // "joff"
      {-1, 999, 999, 1},  {-1, 1000, 10, 0},
  };
  for (const Case& c : cases) {
    auto q = testing::make_program();
    q->machine.game_port.stick_x = c.x;
    q->machine.game_port.stick_y = c.y;
    q->shell.joystick_option = c.option;
    detect_joystick(*q);
    // An absent axis never answers, so its centre is the poll limit JOYSTICK_TIMEOUT. The centres
    // are stored whatever the option says, even for "joff".
    EXPECT_EQ(q->shell.joystick_centre_x, c.x >= platform::AXIS_ABSENT ? JOYSTICK_TIMEOUT : c.x);
    EXPECT_EQ(q->shell.joystick_centre_y, c.y >= platform::AXIS_ABSENT ? JOYSTICK_TIMEOUT : c.y);
    EXPECT_EQ(q->shell.joystick_in_use, c.in_use) << c.option << " " << c.x << " " << c.y;
  }
}

}  // namespace
}  // namespace vormix
