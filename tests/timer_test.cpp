/*
 * Runs the emulated machine tick by tick with the game's timer handler installed, and checks the
 * tunes through the speaker's change queue. A test starts a tune, advances some ticks, then
 * compares the latest or all queued changes with the expected divisors. The handler must be
 * installed before any tick runs, since it fetches the notes and also passes ticks on to the BIOS
 * handler.
 */
#include "shell/timer.h"

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "test_support.h"

namespace vormix {
namespace {

using platform::TICK_CYCLES;

class TunePlayer : public ::testing::Test {
 protected:
  void SetUp() override { install_timer_handler(*p); }
  // The first tick is at `next_tick` itself, so n ticks end n - 1 periods later; n starts at 1.
  void run_ticks(uint64_t n) { platform::machine_run_until(p->machine, p->machine.next_tick + (n - 1) * TICK_CYCLES); }
  // The divisor sounding now, or 0 when silent.
  uint16_t sounding() const {
    // Reading the last entry works because nothing here drains the queue.
    const auto& c = p->machine.speaker.changes;
    if (c.empty() || !c.back().on) return 0;
    return c.back().divisor;
  }
  std::unique_ptr<Program> p = testing::make_program();
};

TEST_F(TunePlayer, LevelTunePlaysItsSeventeenNotesInFortySevenTicks) {
  start_tune(*p, data::TUNE_LEVEL_START);
  run_ticks(1);
  EXPECT_EQ(sounding(), 2416);
  EXPECT_NEAR(platform::speaker_frequency(2416), 493.9, 0.05);
  run_ticks(46);
  EXPECT_NE(sounding(), 0) << "the last note still sounds in tick 47";
  EXPECT_FALSE(tune_finished(*p) && p->shell.note_ticks_left != 0);
  run_ticks(1);
  EXPECT_EQ(sounding(), 0);
  EXPECT_TRUE(tune_finished(*p));
}

// What the speaker puts out, change by change: at the tick a note starts its divisor is loaded,
// then the speaker switched on, so only the new tone is heard; the end switches it off.
TEST_F(TunePlayer, TheSpeakerHearsEachNoteOnceAtTheTickItStarts) {
  // The notes last 2, 2, 2, 3, 2 and 5 ticks, 16 in all, so the switch-off comes at tick 17 and
  // still carries the last divisor, 1522.
  start_tune(*p, data::TUNE_BONUS);
  run_ticks(16);
  const struct {
    uint64_t tick;
    uint16_t divisor;
    bool on;
  } expected[] = {{1, 2282, true}, {3, 2033, true}, {5, 1811, true}, {7, 1522, true},
                  {10, 1811, true}, {12, 1522, true}, {17, 1522, false}};
  const auto& changes = p->machine.speaker.changes;
  ASSERT_EQ(changes.size(), std::size(expected) - 1) << "nothing yet at the end";
  run_ticks(1);
  ASSERT_EQ(changes.size(), std::size(expected));
  for (size_t i = 0; i < changes.size(); ++i) {
    EXPECT_EQ(changes[i].cycles, expected[i].tick * TICK_CYCLES) << "change " << i;
    EXPECT_EQ(changes[i].divisor, expected[i].divisor) << "change " << i;
    EXPECT_EQ(changes[i].on, expected[i].on) << "change " << i;
  }
}

TEST_F(TunePlayer, NewTuneWaitsForTheNoteUnderWay) {
  start_tune(*p, data::TUNE_LEVEL_START);
  run_ticks(1);  // note 1 (3 ticks) starts
  start_tune(*p, data::TUNE_BONUS);
  // Ticks 2 and 3 finish the first note's three; the bonus tune can only start at tick 4.
  run_ticks(2);
  EXPECT_EQ(sounding(), 2416) << "the rest of the level note runs first";
  run_ticks(1);
  EXPECT_EQ(sounding(), 2282) << "then the bonus tune from its first note";
  EXPECT_EQ(p->shell.tune_base, data::TUNE_BONUS);
}

TEST_F(TunePlayer, IdlePlayerKeepsTheSpeakerOffEveryTick) {
  run_ticks(5);
  EXPECT_EQ(platform::port_in(p->machine, 0x61) & 3, 0);
  // Switching off a speaker that is already off queues nothing.
  EXPECT_TRUE(p->machine.speaker.changes.empty());
  EXPECT_TRUE(tune_finished(*p));
}

TEST_F(TunePlayer, DotTuneOnlyFinishesAfterItsSecondFetch) {
  start_tune(*p, data::TUNE_DOT);
  EXPECT_FALSE(tune_finished(*p));
  run_ticks(1);
  EXPECT_FALSE(tune_finished(*p));
  run_ticks(1);
  // Finished means that no note is left to fetch, not that the speaker is silent.
  EXPECT_TRUE(tune_finished(*p)) << "both notes fetched; the second may still sound";
  EXPECT_EQ(sounding(), 3419);
}

TEST_F(TunePlayer, RemovingTheHandlerSilencesAtOnceAndRestoresTheVector) {
  const platform::InterruptVector bios = p->shell.old_timer_vector;
  start_tune(*p, data::TUNE_DEATH);
  run_ticks(1);
  // Without a sounding note here, the silence checked after removal would prove nothing.
  ASSERT_NE(sounding(), 0);
  remove_timer_handler(*p);
  EXPECT_EQ(sounding(), 0);
  EXPECT_EQ(platform::dos_get_vector(p->machine, 8), bios);
  const uint32_t before = p->machine.bios_tick_count;
  run_ticks(3);
  EXPECT_EQ(p->machine.bios_tick_count, before + 3) << "the BIOS handler keeps the time of day";
}

TEST_F(TunePlayer, EveryTickIsPassedOnToTheBiosHandler) {
  const uint32_t before = p->machine.bios_tick_count;
  p->shell.tick_countdown = 3;
  run_ticks(5);
  EXPECT_EQ(p->machine.bios_tick_count, before + 5);
  // Five ticks take the countdown from 3 to 0, where it stops instead of going negative.
  EXPECT_EQ(p->shell.tick_countdown, 0);
}

}  // namespace
}  // namespace vormix
