/*
 * Checks the simulated PC: its cycle clock, timer ticks, display retraces, queued input, ports,
 * video modes and DOS calls. Time moves only when a test runs, waits, idles or reads the console.
 * Each such call steps the clock to the nearest tick, input stamp or target, runs the INT 8
 * handler or delivers the input there, and goes on. An end or break event leaves the wait as a
 * MachineHalt exception. A Host, when attached, is told of each step and delivery, and may queue
 * input itself.
 */
#include "platform/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

namespace vormix::platform {
namespace {

// A machine after power-on with a counting INT 8 handler that notes when it ran.
class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset puts the BIOS handler back on INT 8, so the test's own handler has to be installed
    // after it. A test that resets again loses on_tick.
    machine_reset(m);
    dos_set_vector(m, 8, {&on_tick, this});
  }
  static void on_tick(void* self) {
    auto* t = static_cast<MachineTest*>(self);
    t->tick_times.push_back(t->m.cycles);
    // The count is taken inside the handler, which lets a test tell whether a key with the tick's
    // own stamp came before or after it.
    t->keys_at_tick.push_back(keyboard_count(t->m.keyboard));
  }
  // Runs the callable and reports whether it ended in a MachineHalt. Other exceptions pass through
  // and fail the test.
  bool halts(auto&& wait) {
    try {
      wait();
    } catch (const MachineHalt&) {
      return true;
    }
    return false;
  }

  // Must stay declared before m, which binds to the object it owns; members are initialised in
  // declaration order.
  std::unique_ptr<Machine> owner = std::make_unique<Machine>();
  Machine& m = *owner;
  std::vector<uint64_t> tick_times;
  std::vector<int> keys_at_tick;
};

TEST_F(MachineTest, ResetGivesThePowerOnState) {
  m.cycles = 12345;
  m.ega.video_mode = 0x0D;
  keyboard_push(m.keyboard, {0x1E, 'a'});
  m.game_port.stick_x = 300;
  port_out(m, 0x61, 3);
  machine_queue_key(m, 99999, {0x1E, 'a'});
  machine_reset(m);
  EXPECT_EQ(m.cycles, 0u);
  EXPECT_EQ(m.next_tick, TICK_CYCLES);
  EXPECT_EQ(m.retraces_used, 0u);
  EXPECT_EQ(m.ega.video_mode, 0x03);
  EXPECT_EQ(keyboard_count(m.keyboard), 0);
  EXPECT_EQ(m.game_port.stick_x, AXIS_ABSENT);
  EXPECT_EQ(m.game_port.stick_y, AXIS_ABSENT);
  EXPECT_EQ(port_in(m, 0x61) & 3, 0);
  EXPECT_TRUE(m.pending.empty());
  EXPECT_EQ(m.text.x, 1);
  // The BIOS keeps the time of day on INT 8.
  machine_run_until(m, 3 * TICK_CYCLES);
  EXPECT_EQ(m.bios_tick_count, 3u);
  EXPECT_EQ(dos_get_vector(m, 8).context, &m);
}

TEST(Clock, RetraceCountsAgreeWithRetraceStarts) {
  // Sixty retraces fill exactly one second of the PIT clock. A period is therefore no whole number
  // of cycles, and the starts are rounded to one.
  EXPECT_EQ(retrace_start(1), 19886u);
  EXPECT_EQ(retrace_start(60), PIT_HZ);
  for (uint64_t k : {1u, 2u, 3u, 59u, 60u, 61u, 1000u, 123457u}) {
    // The count goes up on the start cycle itself: retraces_at(19885) is 0 and retraces_at(19886)
    // is 1. The larger values of k would show rounding that drifts between the two functions.
    EXPECT_EQ(retraces_at(retrace_start(k)), k);
    EXPECT_EQ(retraces_at(retrace_start(k) - 1), k - 1);
  }
  EXPECT_EQ(retraces_at(0), 0u);
}

// Every host stamps input it takes in at a moment with this one function: the window at its wall
// clock, the page at the machine's time.
TEST(Clock, InputIsStampedAtTheNextDisplayPeriodStartStrictlyAfterItsMoment) {
  // Cycle 0 is itself a period start, so input taken in at power-on waits for cycle 19886.
  EXPECT_EQ(input_stamp(0), retrace_start(1));
  for (uint64_t k : {1ULL, 2ULL, 59ULL, 1000ULL}) {
    EXPECT_EQ(input_stamp(retrace_start(k) - 1), retrace_start(k)) << k;
    // At a period's very start its work may have run: the input waits for the next one.
    EXPECT_EQ(input_stamp(retrace_start(k)), retrace_start(k + 1)) << k;
    EXPECT_EQ(input_stamp(retrace_start(k) + 1), retrace_start(k + 1)) << k;
    EXPECT_EQ(input_stamp(retrace_start(k + 1) - 1), retrace_start(k + 1)) << k;
  }
}

TEST_F(MachineTest, TicksFallEvery65536CyclesWithTheHandlerOnceEach) {
  // The target is inclusive. Stopping at 196607 gives the ticks at 65536 and 131072, and one more
  // cycle gives the third. Running to the same target again adds none, because next_tick has
  // already moved on to 262144.
  machine_run_until(m, 3 * TICK_CYCLES - 1);
  EXPECT_EQ(tick_times, (std::vector<uint64_t>{TICK_CYCLES, 2 * TICK_CYCLES}));
  machine_run_until(m, 3 * TICK_CYCLES);
  EXPECT_EQ(tick_times.size(), 3u);
  machine_run_until(m, 3 * TICK_CYCLES);
  EXPECT_EQ(tick_times.size(), 3u) << "no tick twice";
  EXPECT_EQ(m.ticks, 3u);
  EXPECT_EQ(m.next_tick, 4 * TICK_CYCLES);
  EXPECT_EQ(m.cycles, 3 * TICK_CYCLES);
}

TEST_F(MachineTest, EveryFlipTakesARetraceOfItsOwn) {
  machine_wait_retrace(m);
  EXPECT_EQ(m.cycles, 19886u) << "the first flip waits for retrace 1";
  EXPECT_EQ(m.retraces_used, 1u);
  machine_wait_retrace(m);
  EXPECT_EQ(m.cycles, retrace_start(2)) << "a flip at a retrace start it already used waits for the next";
  // After a long pause the next retrace that has not begun is taken.
  machine_run_until(m, retrace_start(10) + 5);
  // Retrace 10 began five cycles ago, so the flip takes 11. The retraces skipped during the pause
  // are not made up.
  machine_wait_retrace(m);
  EXPECT_EQ(m.retraces_used, 11u);
  EXPECT_EQ(m.cycles, retrace_start(11));
  // A pause ending exactly on an unused retrace start: that retrace counts.
  machine_run_until(m, retrace_start(20));
  // The clock does not move here: retrace 20 starts on this very cycle and no flip has used it
  // yet.
  machine_wait_retrace(m);
  EXPECT_EQ(m.retraces_used, 20u);
  EXPECT_EQ(m.cycles, retrace_start(20));
}

TEST_F(MachineTest, RetraceBitShowsOnlyAtARetraceStart) {
  EXPECT_EQ(port_in(m, 0x3DA) & 8, 0) << "power-on is no retrace";
  machine_wait_retrace(m);
  EXPECT_EQ(port_in(m, 0x3DA) & 8, 8);
  // A single cycle is enough to leave the retrace, so the bit is seen only by code that reads the
  // port at the exact start.
  machine_run_until(m, m.cycles + 1);
  EXPECT_EQ(port_in(m, 0x3DA) & 8, 0);
}

TEST_F(MachineTest, InputArrivesWhenItsStampPassesAfterATickAtTheSameCycle) {
  machine_queue_key(m, TICK_CYCLES, {0x1E, 'a'});
  machine_queue_key(m, 500, {0x30, 'b'});
  machine_queue_key(m, 500, {0x2E, 'c'});
  machine_run_until(m, 499);
  EXPECT_EQ(keyboard_count(m.keyboard), 0);
  machine_run_until(m, 500);
  ASSERT_EQ(keyboard_count(m.keyboard), 2);
  // Taking b and c here empties the buffer before the tick, so a count of 0 in keys_at_tick can
  // only mean that 'a' had not arrived.
  EXPECT_EQ(bios_take_key(m.keyboard).ch, 'b') << "equal stamps keep their queue order";
  EXPECT_EQ(bios_take_key(m.keyboard).ch, 'c');
  machine_run_until(m, 2 * TICK_CYCLES);
  EXPECT_EQ(keys_at_tick[0], 0) << "the tick runs before the key stamped at its cycle";
  EXPECT_EQ(keyboard_count(m.keyboard), 1);
}

TEST_F(MachineTest, LateStampsCountAsNowAndSticksSetTheCounts) {
  machine_run_until(m, 1000);
  // Stamp 10 is already past at cycle 1000, so it is raised to 1000 and the clock never has to run
  // back.
  machine_queue_stick(m, 10, 250, 260);
  EXPECT_EQ(m.pending.front().stamp, 1000u);
  // A run to the current cycle takes no time but still delivers input that is due.
  machine_run_until(m, 1000);
  EXPECT_EQ(m.game_port.stick_x, 250);
  EXPECT_EQ(m.game_port.stick_y, 260);
}

TEST_F(MachineTest, EndAndBreakHaltAtTheirStamp) {
  for (bool brk : {false, true}) {
    // The second pass needs a fresh machine, since the first one leaves it halted at cycle 30000.
    machine_reset(m);
    if (brk)
      machine_queue_break(m, 30000);
    else
      machine_queue_end(m, 30000);
    EXPECT_TRUE(halts([&] { machine_run_until(m, 10 * TICK_CYCLES); }));
    EXPECT_EQ(m.cycles, 30000u);
    EXPECT_TRUE(m.halted);
    EXPECT_TRUE(halts([&] { machine_wait_retrace(m); })) << "every later wait ends at once";
    EXPECT_EQ(m.cycles, 30000u);
  }
}

TEST_F(MachineTest, MaskedTickRunsAtUnmaskAndOnlyOnce) {
  machine_mask_interrupts(m);
  machine_run_until(m, 3 * TICK_CYCLES + 7);
  EXPECT_TRUE(tick_times.empty());
  // Ticks are counted even while masked, but the handler runs once for all three, at cycle 196615.
  // Anything counted inside a handler falls behind m.ticks here.
  EXPECT_EQ(m.ticks, 3u);
  machine_unmask_interrupts(m);
  EXPECT_EQ(tick_times, (std::vector<uint64_t>{3 * TICK_CYCLES + 7}))
      << "the interrupt controller holds a single request";
  machine_unmask_interrupts(m);
  EXPECT_EQ(tick_times.size(), 1u);
}

TEST_F(MachineTest, IdleStopsAtTheNextTickOrKey) {
  // With no input queued the next event is the tick at 65536. The second idle stops 100 cycles
  // later at the key, well before the tick at 131072.
  machine_idle(m);
  EXPECT_EQ(m.cycles, TICK_CYCLES);
  EXPECT_EQ(tick_times.size(), 1u);
  machine_queue_key(m, TICK_CYCLES + 100, {0x1C, '\r'});
  machine_idle(m);
  EXPECT_EQ(m.cycles, TICK_CYCLES + 100);
  EXPECT_TRUE(bios_key_waiting(m.keyboard));
  EXPECT_EQ(tick_times.size(), 1u);
}

TEST_F(MachineTest, DosConsoleReadsExtendedKeysAsZeroThenScanCode) {
  EXPECT_FALSE(dos_char_waiting(m));
  // Three keys take five reads. A character of 0 or 0xE0 marks an extended key, which is read as 0
  // and then its scan code; '1' takes a single read.
  machine_queue_key(m, 5 * TICK_CYCLES + 3, {0x51, 0x00});  // Page Down
  machine_queue_key(m, 5 * TICK_CYCLES + 3, {0x48, 0xE0});  // grey cursor up
  machine_queue_key(m, 5 * TICK_CYCLES + 3, {0x02, '1'});
  EXPECT_EQ(dos_read_char(m), 0) << "waits for the key";
  EXPECT_EQ(m.cycles, 5 * TICK_CYCLES + 3);
  EXPECT_EQ(tick_times.size(), 5u);
  // The scan code of Page Down is still owed after its 0, and it counts as a waiting character.
  EXPECT_TRUE(dos_char_waiting(m));
  EXPECT_EQ(dos_read_char(m), 0x51);
  EXPECT_EQ(dos_read_char(m), 0);
  EXPECT_EQ(dos_read_char(m), 0x48);
  EXPECT_EQ(dos_read_char(m), '1');
  EXPECT_FALSE(dos_char_waiting(m));
}

// A host that queues a key on its first call and notes every advance and delivery it is told of.
struct ScriptHost : Host {
  struct Delivery {
    uint64_t cycles;
    InputEvent::Kind kind;
    int keys_before;  // keys in the BIOS buffer as the host heard of it
    int halts_before;
  };
  // The machine's cycle and the target at each call. It also serves as the first-call flag, so a
  // test that puts in an entry beforehand gets no key from the host.
  std::vector<std::pair<uint64_t, uint64_t>> advances;
  std::vector<Delivery> deliveries;
  int shown = 0, halts = 0;
  void before_advance(Machine& m, uint64_t target) override {
    // Stamped one cycle before the target, so the step under way has to be cut short to deliver
    // it.
    if (advances.empty()) machine_queue_key(m, target - 1, {0x39, ' '});
    advances.emplace_back(m.cycles, target);
  }
  void delivered(Machine& m, const InputEvent& e) override {
    deliveries.push_back({m.cycles, e.kind, keyboard_count(m.keyboard), halts});
  }
  void page_shown(Machine&) override { ++shown; }
  void halting(Machine&) override { ++halts; }
};

TEST_F(MachineTest, TheHostHearsOfEveryDeliveryAtItsInstantBeforeItTakesEffect) {
  ScriptHost host;
  host.advances.emplace_back(0, 0);  // no key of its own
  // The host lives on this test's stack and the machine belongs to the fixture, so the pointer is
  // cleared again before the host goes away.
  m.host = &host;
  machine_queue_key(m, 500, {0x1C, 0x0D});
  machine_queue_stick(m, 500, 10, 20);
  machine_queue_key(m, 900, {0x39, ' '});
  machine_queue_end(m, 1200);
  EXPECT_TRUE(halts([&] { machine_run_until(m, 5000); }));
  m.host = nullptr;
  ASSERT_EQ(host.deliveries.size(), 4u);
  const std::vector<uint64_t> at = {500, 500, 900, 1200};
  const std::vector<InputEvent::Kind> kinds = {InputEvent::Kind::key, InputEvent::Kind::stick, InputEvent::Kind::key,
                                               InputEvent::Kind::end};
  for (size_t i = 0; i < at.size(); ++i) {
    EXPECT_EQ(host.deliveries[i].cycles, at[i]) << i;
    EXPECT_EQ(host.deliveries[i].kind, kinds[i]) << i;
  }
  EXPECT_EQ(host.deliveries[0].keys_before, 0);
  // The key from cycle 500 is in the buffer, but the one now being delivered is not. A host told
  // afterwards would have seen 2.
  EXPECT_EQ(host.deliveries[2].keys_before, 1);
  EXPECT_EQ(host.deliveries[3].halts_before, 0) << "told of the end before the run halts on it";
  EXPECT_EQ(host.halts, 1);
}

// Input queued in any order arrives in stamp order, and at one stamp in the order it was queued.
TEST_F(MachineTest, InputQueuedOutOfOrderArrivesByStampThenQueueOrder) {
  struct Noting : Host {
    std::vector<std::pair<uint64_t, uint16_t>> got;  // cycles, the stick's x that names the event
    void before_advance(Machine&, uint64_t) override {}
    void delivered(Machine& m, const InputEvent& e) override { got.emplace_back(m.cycles, e.x); }
  } host;
  m.host = &host;
  const uint64_t stamps[] = {900, 300, 300, 1200, 100, 900, 300, 50, 1200, 600, 100, 2000};
  std::vector<std::pair<uint64_t, uint16_t>> wanted;
  for (uint16_t i = 0; i < std::size(stamps); ++i) {
    // The index travels as the stick's x, which tells events with equal stamps apart.
    machine_queue_stick(m, stamps[i], i, 0);
    wanted.emplace_back(stamps[i], i);
  }
  // The sort has to be stable to keep queue order within a stamp: the three events at 300 must
  // come out as 1, 2, 6.
  std::stable_sort(wanted.begin(), wanted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  machine_run_until(m, 3000);
  m.host = nullptr;
  EXPECT_EQ(host.got, wanted);
}

// The window waits for this instant; the machine steps to it.
TEST_F(MachineTest, TheNextStopIsTheTargetTheNextTickOrTheNextInput) {
  m.cycles = 1000;
  EXPECT_EQ(machine_next_stop(m, 20000), 20000u);
  // The tick at 65536 comes before the target of 90000, so it is the next stop.
  EXPECT_EQ(machine_next_stop(m, 90000), TICK_CYCLES);
  EXPECT_EQ(machine_next_stop(m, 500), 1000u) << "never back in time";
  machine_queue_key(m, 5000, {0x1C, 0x0D});
  EXPECT_EQ(machine_next_stop(m, 20000), 5000u);
  // Input already due: no time passes before it is taken.
  m.cycles = 6000;
  EXPECT_EQ(machine_next_stop(m, 20000), 6000u);
}

TEST_F(MachineTest, HostIsAskedBeforeEveryStepAndCanQueueInput) {
  ScriptHost host;
  m.host = &host;
  machine_wait_retrace(m);
  EXPECT_EQ(host.shown, 1);
  // The host's first call queues a key for 19885. The machine stops there, delivers it, and asks
  // the host again before the last cycle to the retrace.
  ASSERT_EQ(host.advances.size(), 2u) << "one step to the key, one to the retrace";
  EXPECT_EQ(host.advances[0], (std::pair<uint64_t, uint64_t>{0, 19886}));
  EXPECT_EQ(host.advances[1], (std::pair<uint64_t, uint64_t>{19885, 19886}));
  EXPECT_EQ(keyboard_count(m.keyboard), 1);
  machine_queue_end(m, m.cycles);
  EXPECT_TRUE(halts([&] { machine_run_until(m, m.cycles); }));
  EXPECT_EQ(host.halts, 1);
  m.host = nullptr;
}

TEST_F(MachineTest, PortsReachTheirDevices) {
  port_out(m, 0x43, 0xB6);
  port_out(m, 0x42, 0x70);
  port_out(m, 0x42, 0x09);
  port_out(m, 0x61, 0x4F);
  EXPECT_EQ(port_in(m, 0x61), 0x4F);
  ASSERT_EQ(m.speaker.changes.size(), 1u);
  // The divisor arrives as two bytes, low one first: 0x70 and then 0x09 make 0x0970. All the
  // writes together leave one speaker change.
  EXPECT_EQ(m.speaker.changes[0].divisor, 0x0970);
  m.game_port.stick_x = 2;
  port_out(m, 0x201, 0xFF);
  // The write to 0x201 fired the one-shots. With a count of 2, X stays set for two reads and
  // clears on the third, so the low bits go 3, 3, 2.
  EXPECT_EQ(port_in(m, 0x201) & 3, 3);
  EXPECT_EQ(port_in(m, 0x201) & 3, 3);
  EXPECT_EQ(port_in(m, 0x201) & 3, 2) << "X has run out, absent Y never does";
}

TEST_F(MachineTest, TextModeClearsTheTextScreenGraphicsModeLeavesIt) {
  text_puts(m.text, "HELLO");
  machine_set_video_mode(m, 0x0D);
  EXPECT_EQ(text_cell(m.text, 1, 1).ch, 'H');
  EXPECT_EQ(m.ega.video_mode, 0x0D);
  // Only the switch back to text mode blanks the cells, and it also returns the cursor to column
  // 1.
  machine_set_video_mode(m, 0x03);
  EXPECT_EQ(text_cell(m.text, 1, 1).ch, ' ');
  EXPECT_EQ(m.text.x, 1);
}

TEST_F(MachineTest, OnlyTheTimerVectorIsKept) {
  // The context is null and on_tick would dereference it, so this test must not let the clock
  // reach a tick once the vector is set.
  const InterruptVector v{&on_tick, nullptr};
  dos_set_vector(m, 9, v);
  EXPECT_EQ(dos_get_vector(m, 9), InterruptVector{});
  dos_set_vector(m, 8, v);
  EXPECT_EQ(dos_get_vector(m, 8), v);
}

}  // namespace
}  // namespace vormix::platform
